// Movie options: playback preferences kept in a movie's own user data, where QuickTime players
// read them too (looping, auto-play, play selection only, play every frame, no-save, the
// full-screen presentation), and the high-quality hint kept in the load settings of the movie's
// visual tracks. Set and read by 4-character name, and applied to a movie controller.
//
// Items (index 0 of their type, numbers big-endian): 'LOOP' 32-bit (1 loop, 2 back and forth);
// 'play', 'SelO', 'AllF' one byte (1); 'nsav' 32-bit; 'ptv ' the FullScreenAtom; 'ptvc' the
// full-screen back colour as three 16-bit channels.
#pragma once

#include "MacTypes.h"
#include "MovieController.h"
#include "Movies.h"

#pragma pack(push, 1)
// The 'ptv ' item: display size (0 normal, 1 double, 2 half, 3 full screen, 4 current size),
// 4 reserved bytes, the slide-show flag and the play-on-open flag (1 whenever written here).
struct FullScreenAtom {
  SInt16 size;
  UInt8 reserved[4];
  UInt8 slideShow;
  UInt8 playOnOpen;
};
#pragma pack(pop)
static_assert(sizeof(FullScreenAtom) == 8, "FullScreenAtom");

enum {
  kMovieOptionLooping = 'LOOP',
  kMovieOptionAutoPlay = 'play',
  kMovieOptionSelection = 'SelO',
  kMovieOptionAllFrames = 'AllF',
  kMovieOptionNoSave = 'nsav',
  kMovieOptionFullScreen = 'ptv ',
  kMovieOptionFullScreenSize = 'ptvS',
  kMovieOptionFullScreenFlags = 'ptvF',
  kMovieOptionFullScreenColor = 'ptvc',
  kMovieOptionHighQuality = 'HIQU',
};
// ApplyMovieOptions' mask.
enum {
  kApplyHighQuality = 0x10000,
  kApplyLooping = 0x20000,
  kApplyPlaySelection = 0x100000,
  kApplyAllFrames = 0x200000,
};

// By name: -2010 for a reference that is no live movie; -50 for a name not in the table.
long TL_SetMovieOption(long movie, unsigned char* option, long value);
long TL_GetMovieOption(long movie, unsigned char* option, long* value);

// Each answers -50 (setters, GetFullScreenAtom) or 0 with the absent value (the other getters)
// for a movie without a user data list; a getter answers the error of reading its item
// (userDataItemNotFound when it is absent, the value then keeping its start value).
OSErr SetBooleanMovieOption(Movie movie, OSType type, Boolean value);
OSErr GetBooleanMovieOption(Movie movie, OSType type, Boolean* value);
OSErr SetAutoPlayMovieOption(Movie movie, Boolean value);
OSErr GetAutoPlayMovieOption(Movie movie, Boolean* value);
OSErr SetSelectionMovieOption(Movie movie, Boolean value);
OSErr GetSelectionMovieOption(Movie movie, Boolean* value);
OSErr SetAllFramesMovieOption(Movie movie, Boolean value);
OSErr GetAllFramesMovieOption(Movie movie, Boolean* value);
OSErr SetLongMovieOption(Movie movie, OSType type, long value);
OSErr GetLongMovieOption(Movie movie, OSType type, long* value);
OSErr SetNoSaveMovieOption(Movie movie, long value);
OSErr GetNoSaveMovieOption(Movie movie, long* value);
// -50 unless 0 to 2.
OSErr SetLoopingMovieOption(Movie movie, long value);
OSErr GetLoopingMovieOption(Movie movie, long* value);
OSErr GetFullScreenAtom(Movie movie, FullScreenAtom* atom);
OSErr SetFullScreenAtom(Movie movie, const FullScreenAtom* atom);
OSErr RemoveFullScreenAtom(Movie movie);
// -1 removes the 'ptv ' item; a movie without one gets a new item (zeroed but for the value).
OSErr SetFullScreenSizeMovieOption(Movie movie, long size);
OSErr GetFullScreenSizeMovieOption(Movie movie, long* size);
OSErr SetFullScreenFlagsMovieOption(Movie movie, long flags);
OSErr GetFullScreenFlagsMovieOption(Movie movie, long* flags);
// Host colours (FourD::GetRGBColor on the way in, 0x00RRGGBB on the way out).
OSErr SetFullScreenColorMovieOption(Movie movie, long color);
OSErr GetFullScreenColorMovieOption(Movie movie, long* color);
OSErr SetHighQualityMovieOption(Movie movie, Boolean on);
OSErr GetHighQualityMovieOption(Movie movie, Boolean* on);

// Applies the options the mask names (high quality, looping, play selection, all frames, in
// that order) to the movie and its controller; the first error ends it.
OSErr ApplyMovieOptions(Movie movie, MovieController controller, long mask);
