// Video effects: the installed effects, the standard parameter dialog over a settings BLOB, an
// effect track whose one sample plays an effect over source tracks, and further effect samples
// on such a track. Track mattes and clip masks are not supported (the four functions answer 0).
//
// Effect parameters are an atom container held by 4D code as a BLOB: the root 'what' atom of
// ID 1 names the effect, and a 'src ' atom of ID n names the effect's source n. The names tie
// the sources to the effect track's input map: an 'in' atom per 'ssrc' reference of the effect
// track holds 'ty' ('vide') and 'dtst' (the name). TL_AddEffect names its sources 'srcA' to
// 'srcF'; TL_AddEffectSample names a new source by its track id and reuses the name the map
// already has for a source an earlier sample named, so every sample keeps its sources.
#pragma once

#include "AtomContainers.h"
#include "Effects.h"
#include "HostArray.h"
#include "Movies.h"

// Types (string or text array), names (string or text array) and, when the third array is a
// longint array, the number of sources of each installed effect.
long TL_GetEffects(CArray* types, CArray* names, CArray* sourceCounts);
// The standard parameter dialog over the settings (an atom container BLOB, or a new one), with
// the effects taking minSources to maxSources sources (-1: any), kept to the types of the filter
// when it has elements, and the pictures of a picture array as the sources' previews. On
// confirmation the settings hold the chosen parameters and effectType the chosen effect;
// -128 when cancelled, -8961 when no effect fits.
long TL_DoEffectSettingsDialog(Handle* settings, unsigned char* effectType, long minSources, long maxSources,
                               long dialogFlags, CArray* pictures, CArray* filter);
// A new video track (its id in *track; 0 when anything fails: no track is left behind) whose one
// sample plays the effect from start for duration over the source tracks, each of which must
// start at start and last duration; it is as large as the largest source (the movie with none).
long TL_AddEffect(long movie, long* track, long start, long duration, Handle params, CArray* sources);
// One more effect sample on an effect track at *time (-1: the end of the track, written back).
long TL_AddEffectSample(long movie, long trackID, long* time, long duration, Handle params, CArray* sources);
long TL_SetTrackMatte(long movie, long trackID, PicHandle matte);
long TL_GetTrackMatte(long movie, long trackID, PicHandle* matte);
long TL_SetTrackClipMask(long movie, long trackID, PicHandle mask);
long TL_GetTrackClipMask(long movie, long trackID, PicHandle* mask);

// The effect type of a parameter container: its root 'what' atom of ID 1 (at most 4 bytes,
// big-endian), 0 when absent.
OSType GetWhatFromEffectParams(QTAtomContainer params);
// The number of sources the effect takes (0 first): its parameter description's 'srcs' atom of
// ID 1. cantFindHandler when no effect of that type is installed.
long GetMaxEffectSources(OSType effectType, long* maxSources);
// The 1-based index of refTrack among track's references of that type; 0 when it has none, or
// for a null argument.
long FindTrackReference(Track track, Track refTrack, OSType refType);
// Whether the effects list holds its types big-endian (it does).
bool EffectsListTypeAtomIsInBigEndian();
