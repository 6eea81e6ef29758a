// Time-code tracks: samples of timers and counters, the definition new samples take, the display
// style, the time code at a movie time, and the track a time-code track describes.
#pragma once

#include "Movies.h"
#include "TextBlock.h"
#include "TimeCodeMedia.h"

// Adds one time-code sample at a movie time (-1: the end of the track, written back) lasting a
// movie duration: mediaTypesDontMatch (-2018) unless the track is a time-code track.
long TL_AddTimeCodeMediaSample(Movie movie, Track track, long* time, long duration, Handle name, TimeCodeDef* def,
                               TimeCodeRecord* record);
long TL_AddTimeCodeMediaTimer(long movie, long trackID, long* time, long duration, CTextBlock* name, long seconds,
                              long frames, long negative);
long TL_AddTimeCodeMediaCounter(long movie, long trackID, long* time, long duration, CTextBlock* name, long counter);
long TL_SetTimeCodeMediaDefinition(long movie, long trackID, long flags, long timeScale, long frameDuration,
                                   long frames);
long TL_GetTimeCodeMediaDefinition(long movie, long trackID, long* flags, long* timeScale, long* frameDuration,
                                   long* frames);
long TL_SetTimeCodeMediaStyle(long movie, long trackID, unsigned char* fontName, long size, long face,
                              long textColor, long backColor);
long TL_GetTimeCodeMediaStyle(long movie, long trackID, unsigned char* fontName, long* size, long* face,
                              long* textColor, long* backColor);
long TL_GetTimeCodeFrameAtTime(long movie, long trackID, long time, long* frame);
long TL_GetTimeCodeAtTime(long movie, long trackID, long time, long* seconds, long* frames, long* negative);
long TL_GetTimeCodeAtTimeAsString(long movie, long trackID, long time, unsigned char* string);
long TL_GetTimeCodeSourceRefAtTime(long movie, long trackID, long time, CTextBlock* text);
long TL_GetTimeCodeDefAtTime(long movie, long trackID, long time, long* flags, long* timeScale, long* frameDuration,
                             long* frames);
long TL_SetTimeCodeFlags(long movie, long trackID, long flags);
long TL_GetTimeCodeFlags(long movie, long trackID, long* flag);
long TL_SetTimeCodeRefTrack(long movie, long timeCodeTrackID, long referenceTrackID);
long TL_GetTimeCodeRefTrack(long movie, long timeCodeTrackID, long* referenceTrackID);
