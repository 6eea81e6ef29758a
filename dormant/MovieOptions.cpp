/*
 * Keeps playback options inside a movie and passes them on to its controller. Most options are
 * user data items: a setter replaces all items of its type, and a getter starts from the absent
 * value and overwrites it if an item can be read. High quality is instead a hint bit on the
 * enabled visual tracks, reached through ForEachVisualTrack. The two by-name commands resolve the
 * movie and choose the typed function. Setters do not touch a controller, so a changed item takes
 * effect there once ApplyMovieOptions has read it back.
 */
#include "MovieOptions.h"

#include <string.h>

#include "FourD.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "Movie.h"
#include "MoviePlayback.h"
#include "PStrings.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"

namespace {

// The first flag makes GetMovieIndTrackType take its type argument as a media characteristic
// instead of a media type; the second leaves disabled tracks out of both counting and indexing.
enum { kVisualTrackFlags = movieTrackCharacteristic | movieTrackEnabledOnly };

// Returns a number whose bytes in memory are big-endian, ready to be stored as an item. On a
// little-endian machine 1 becomes 0x01000000; on a big-endian one the value is unchanged.
UInt32 ToBig(UInt32 v) {
  UInt32 out;
  unsigned char* b = reinterpret_cast<unsigned char*>(&out);
  b[0] = UInt8(v >> 24);
  b[1] = UInt8(v >> 16);
  b[2] = UInt8(v >> 8);
  b[3] = UInt8(v);
  return out;
}
UInt32 FromBig(UInt32 v) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
  return (UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | b[3];
}
UInt16 Swap16(UInt16 v) {
  UInt16 out;
  unsigned char* b = reinterpret_cast<unsigned char*>(&out);
  b[0] = UInt8(v >> 8);
  b[1] = UInt8(v);
  return out;
}
// The inverse of Swap16: reads the two bytes in memory as high, then low.
UInt16 From16(UInt16 v) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
  return UInt16((b[0] << 8) | b[1]);
}

// Reads the first item of a type into a block of a known size (zeroed first; a longer item is
// cut to it). The user data error: userDataItemNotFound when there is none.
OSErr ReadItem(UserData ud, OSType type, void* into, long size) {
  // Zeroing first means that an item shorter than asked leaves zeros behind it: of a 4-byte item
  // read into 8 bytes, the last 4 stay 0. A failed read leaves the whole block 0 too.
  memset(into, 0, size_t(size));
  Handle h = NewHandle(0);
  if (h == nullptr) return memFullErr;
  SOwnedHandle owner(h);
  const OSErr err = GetUserData(ud, h, type, 0);
  if (err != noErr) return err;
  const long have = GetHandleSize(h);
  memcpy(into, *h, size_t(have < size ? have : size));
  return noErr;
}

OSErr RemoveItems(UserData ud, OSType type) {
  // Later items move down as one is removed, so index 1 is removed until none is left. Returning
  // on an error also keeps the loop from running forever on an item that will not go.
  while (CountUserDataType(ud, type) > 0) {
    const OSErr err = RemoveUserData(ud, type, 1);
    if (err != noErr) return err;
  }
  return noErr;
}

// Every item of the type replaced by one item of those bytes (none for size 0).
OSErr ReplaceItems(Movie movie, OSType type, const void* data, long size) {
  UserData ud = GetMovieUserData(movie);
  if (ud == nullptr) return paramErr;
  // Old items go first because setting one item would leave further items of the type in place.
  // With size 0 the work ends here, which is how the setters store "off".
  OSErr err = RemoveItems(ud, type);
  if (err == noErr && size > 0) err = SetUserDataItem(ud, const_cast<void*>(data), size, type, 0);
  return err;
}

// Calls visit on every enabled visual track, from the last to the first.
template <typename Visit>
void ForEachVisualTrack(Movie movie, Visit visit) {
  long count = 0;
  while (GetMovieIndTrackType(movie, count + 1, VisualMediaCharacteristic, kVisualTrackFlags) != nullptr) count++;
  // Indexes count only matching tracks. Going downwards, a visit that made its track stop matching
  // would shift only the tracks already visited.
  for (long i = count; i >= 1; i--) {
    Track track = GetMovieIndTrackType(movie, i, VisualMediaCharacteristic, kVisualTrackFlags);
    if (track != nullptr) visit(track);
  }
}

bool ReadLoadSettings(Track track, TimeValue* time, TimeValue* duration, long* flags, long* hints) {
  // The call returns nothing itself; its result has to be fetched with GetMoviesError before
  // another toolbox call replaces it.
  GetTrackLoadSettings(track, time, duration, flags, hints);
  return GetMoviesError() == noErr;
}

}  // namespace

// ---- booleans and longs ----

OSErr SetBooleanMovieOption(Movie movie, OSType type, Boolean value) {
  const UInt8 one = 1;
  // False stores no item at all, so reading it back gives false together with
  // userDataItemNotFound.
  return ReplaceItems(movie, type, &one, value ? 1 : 0);
}

OSErr GetBooleanMovieOption(Movie movie, OSType type, Boolean* value) {
  *value = false;
  UserData ud = GetMovieUserData(movie);
  if (ud == nullptr) return noErr;
  UInt8 byte = 0;
  const OSErr err = ReadItem(ud, type, &byte, 1);
  if (err == noErr) *value = byte != 0;
  return err;
}

OSErr SetAutoPlayMovieOption(Movie movie, Boolean value) { return SetBooleanMovieOption(movie, kMovieOptionAutoPlay, value); }
OSErr GetAutoPlayMovieOption(Movie movie, Boolean* value) { return GetBooleanMovieOption(movie, kMovieOptionAutoPlay, value); }
OSErr SetSelectionMovieOption(Movie movie, Boolean value) { return SetBooleanMovieOption(movie, kMovieOptionSelection, value); }
OSErr GetSelectionMovieOption(Movie movie, Boolean* value) { return GetBooleanMovieOption(movie, kMovieOptionSelection, value); }
OSErr SetAllFramesMovieOption(Movie movie, Boolean value) { return SetBooleanMovieOption(movie, kMovieOptionAllFrames, value); }
OSErr GetAllFramesMovieOption(Movie movie, Boolean* value) { return GetBooleanMovieOption(movie, kMovieOptionAllFrames, value); }

OSErr SetLongMovieOption(Movie movie, OSType type, long value) {
  const UInt32 big = ToBig(UInt32(value));
  // 0 is stored as absence, like false above; 2 is stored as the bytes 00 00 00 02.
  return ReplaceItems(movie, type, &big, value != 0 ? 4 : 0);
}

OSErr GetLongMovieOption(Movie movie, OSType type, long* value) {
  *value = 0;
  UserData ud = GetMovieUserData(movie);
  if (ud == nullptr) return noErr;
  UInt32 big = 0;
  const OSErr err = ReadItem(ud, type, &big, 4);
  if (err == noErr) *value = long(FromBig(big));
  return err;
}

OSErr SetNoSaveMovieOption(Movie movie, long value) { return SetLongMovieOption(movie, kMovieOptionNoSave, value); }
OSErr GetNoSaveMovieOption(Movie movie, long* value) { return GetLongMovieOption(movie, kMovieOptionNoSave, value); }

OSErr SetLoopingMovieOption(Movie movie, long value) {
  // The range is checked before ReplaceItems can remove anything, so a refused value leaves the
  // old setting alone.
  if (GetMovieUserData(movie) == nullptr || value < 0 || value > 2) return paramErr;
  return SetLongMovieOption(movie, kMovieOptionLooping, value);
}

OSErr GetLoopingMovieOption(Movie movie, long* value) { return GetLongMovieOption(movie, kMovieOptionLooping, value); }

// ---- full screen ----

OSErr GetFullScreenAtom(Movie movie, FullScreenAtom* atom) {
  memset(atom, 0, sizeof *atom);
  UserData ud = GetMovieUserData(movie);
  if (ud == nullptr) return paramErr;
  const OSErr err = ReadItem(ud, kMovieOptionFullScreen, atom, sizeof *atom);
  // Only size spans more than one byte, so it alone needs converting: on a little-endian machine
  // the stored bytes 00 03 arrive as 0x0300 and become 3. After a failed read it is 0 and stays 0.
  atom->size = SInt16(From16(UInt16(atom->size)));
  return err;
}

OSErr SetFullScreenAtom(Movie movie, const FullScreenAtom* atom) {
  // Converted in a copy, so the caller's atom keeps its size in machine order.
  FullScreenAtom item = *atom;
  item.size = SInt16(Swap16(UInt16(atom->size)));
  return ReplaceItems(movie, kMovieOptionFullScreen, &item, sizeof item);
}

OSErr RemoveFullScreenAtom(Movie movie) {
  UserData ud = GetMovieUserData(movie);
  if (ud == nullptr) return paramErr;
  return RemoveItems(ud, kMovieOptionFullScreen);
}

namespace {

// The 'ptv ' item changed by `change` and written back: -1 removes it. A movie without the item
// starts from a zeroed one, so that the option can be set at all.
template <typename Change>
OSErr ChangeFullScreenAtom(Movie movie, long value, Change change) {
  // Size and slide-show flag share one item, so each change reads it, alters its own field and
  // writes it all back. Setting size 3 and then flags 1 ends with both. For the same reason -1 for
  // either option removes both.
  if (GetMovieUserData(movie) == nullptr) return paramErr;
  if (value == -1) return RemoveFullScreenAtom(movie);
  FullScreenAtom atom;
  OSErr err = GetFullScreenAtom(movie, &atom);
  if (err == userDataItemNotFound) {
    memset(&atom, 0, sizeof atom);
    err = noErr;
  }
  if (err != noErr) return err;
  change(&atom);
  // Set on each write, so an item that had 0 here gets 1 when its size or flag is changed.
  atom.playOnOpen = 1;
  return SetFullScreenAtom(movie, &atom);
}

}  // namespace

OSErr SetFullScreenSizeMovieOption(Movie movie, long size) {
  return ChangeFullScreenAtom(movie, size, [size](FullScreenAtom* a) { a->size = SInt16(size); });
}

// The absent value is -1 because 0 is a real size (normal).
OSErr GetFullScreenSizeMovieOption(Movie movie, long* size) {
  *size = -1;
  // Tested here because GetFullScreenAtom answers paramErr for a missing list, while this getter
  // has to answer noErr with -1.
  if (GetMovieUserData(movie) == nullptr) return noErr;
  FullScreenAtom atom;
  const OSErr err = GetFullScreenAtom(movie, &atom);
  if (err == noErr) *size = atom.size;
  return err;
}

OSErr SetFullScreenFlagsMovieOption(Movie movie, long flags) {
  // Only bit 0 is kept: flags 3 stores 1, and flags 2 stores 0.
  return ChangeFullScreenAtom(movie, flags, [flags](FullScreenAtom* a) { a->slideShow = UInt8(flags & 1); });
}

OSErr GetFullScreenFlagsMovieOption(Movie movie, long* flags) {
  *flags = -1;
  if (GetMovieUserData(movie) == nullptr) return noErr;
  FullScreenAtom atom;
  const OSErr err = GetFullScreenAtom(movie, &atom);
  if (err == noErr) *flags = atom.slideShow != 0 ? 1 : 0;
  return err;
}

OSErr SetFullScreenColorMovieOption(Movie movie, long color) {
  if (GetMovieUserData(movie) == nullptr) return paramErr;
  RGBColor rgb = {0, 0, 0};
  FourD::GetRGBColor(color, &rgb);
  // Each channel is put in big-endian order on its own, giving a 6-byte item of red, green, blue.
  const UInt16 item[3] = {Swap16(rgb.red), Swap16(rgb.green), Swap16(rgb.blue)};
  return ReplaceItems(movie, kMovieOptionFullScreenColor, item, sizeof item);
}

OSErr GetFullScreenColorMovieOption(Movie movie, long* color) {
  *color = 0;
  UserData ud = GetMovieUserData(movie);
  if (ud == nullptr) return noErr;
  UInt16 item[3] = {0, 0, 0};
  // Black also reads as 0, so for a movie with a user data list only the returned error tells a
  // stored black from no colour.
  const OSErr err = ReadItem(ud, kMovieOptionFullScreenColor, item, sizeof item);
  if (err != noErr) return err;
  const RGBColor rgb = {From16(item[0]), From16(item[1]), From16(item[2])};
  *color = RGB2FourDColor(&rgb);
  return noErr;
}

// ---- high quality ----

OSErr SetHighQualityMovieOption(Movie movie, Boolean on) {
  ForEachVisualTrack(movie, [on](Track track) {
    TimeValue time = 0, duration = 0;
    long flags = 0, hints = 0;
    // A track whose settings cannot be read is passed over and the others are still handled; the
    // option as a whole answers noErr.
    if (!ReadLoadSettings(track, &time, &duration, &flags, &hints)) return;
    const long changed = on ? (hints | hintsHighQuality) : (hints & ~long(hintsHighQuality));
    if (changed == hints) return;
    // This call sets all four values at once, so the three just read are passed back unchanged;
    // only the quality bit of the hints differs.
    SetTrackLoadSettings(track, time, duration, flags, changed);
    // The load settings are the stored form. This also sets the hint on the media in use, and the
    // mask limits the change to that one bit.
    SetMediaPlayHints(GetTrackMedia(track), changed, hintsHighQuality);
  });
  return noErr;
}

OSErr GetHighQualityMovieOption(Movie movie, Boolean* on) {
  *on = false;
  ForEachVisualTrack(movie, [on](Track track) {
    TimeValue time = 0, duration = 0;
    long flags = 0, hints = 0;
    // One hinted track is enough for true, and later tracks cannot turn it back. A movie without
    // enabled visual tracks reads as false.
    if (ReadLoadSettings(track, &time, &duration, &flags, &hints) && (hints & hintsHighQuality)) *on = true;
  });
  return noErr;
}

// ---- applied to a controller ----

OSErr ApplyMovieOptions(Movie movie, MovieController controller, long mask) {
  // The getters' errors are ignored throughout: an absent item leaves the value off or 0, and that
  // is applied too, so an option named in the mask but not stored is switched off in the
  // controller.
  if (mask & kApplyHighQuality) {
    Boolean on = false;
    GetHighQualityMovieOption(movie, &on);
    SetMoviePlayHints(movie, on ? hintsHighQuality : 0, hintsHighQuality);
    const OSErr err = GetMoviesError();
    if (err != noErr) return err;
  }
  if (mask & kApplyLooping) {
    long loop = 0;
    GetLoopingMovieOption(movie, &loop);
    // These actions take the value itself in the pointer argument, not an address. Loop 0 sends
    // off and off, 1 sends looping only, and 2 sends both, since back-and-forth play also needs
    // looping on.
    OSErr err = OSErr(MCDoAction(controller, mcActionSetLooping, reinterpret_cast<void*>(long(loop == 1 || loop == 2))));
    if (err == noErr)
      err = OSErr(MCDoAction(controller, mcActionSetLoopIsPalindrome, reinterpret_cast<void*>(long(loop == 2))));
    if (err != noErr) return err;
  }
  if (mask & kApplyPlaySelection) {
    Boolean on = false;
    GetSelectionMovieOption(movie, &on);
    const OSErr err = OSErr(MCDoAction(controller, mcActionSetPlaySelection, reinterpret_cast<void*>(long(on))));
    if (err != noErr) return err;
  }
  if (mask & kApplyAllFrames) {
    Boolean on = false;
    GetAllFramesMovieOption(movie, &on);
    const OSErr err = OSErr(MCDoAction(controller, mcActionSetPlayEveryFrame, reinterpret_cast<void*>(long(on))));
    if (err != noErr) return err;
  }
  return noErr;
}

// ---- by name ----

long TL_SetMovieOption(long movie, unsigned char* option, long value) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  Movie m = object->GetMovie();
  // A null name becomes 0, matches no case and ends as paramErr. The item type 'ptv ' is not
  // accepted as a name either; its parts go by 'ptvS' and 'ptvF'.
  switch (option != nullptr ? StringToOSType(option) : 0) {
    case kMovieOptionLooping:
      return SetLoopingMovieOption(m, value);
    case kMovieOptionAutoPlay:
      return SetAutoPlayMovieOption(m, value != 0);
    case kMovieOptionSelection:
      return SetSelectionMovieOption(m, value != 0);
    case kMovieOptionAllFrames:
      return SetAllFramesMovieOption(m, value != 0);
    case kMovieOptionNoSave:
      return SetNoSaveMovieOption(m, value);
    case kMovieOptionFullScreenSize:
      return SetFullScreenSizeMovieOption(m, value);
    case kMovieOptionFullScreenFlags:
      return SetFullScreenFlagsMovieOption(m, value);
    case kMovieOptionFullScreenColor:
      return SetFullScreenColorMovieOption(m, value);
    case kMovieOptionHighQuality:
      return SetHighQualityMovieOption(m, value != 0);
    default:
      return paramErr;
  }
}

long TL_GetMovieOption(long movie, unsigned char* option, long* value) {
  const OSType type = option != nullptr ? StringToOSType(option) : 0;
  // These two answer -1 when nothing is stored, so the start value depends on the name and is set
  // before the movie is looked up.
  const bool fullScreen = type == kMovieOptionFullScreenSize || type == kMovieOptionFullScreenFlags;
  *value = fullScreen ? -1 : 0;
  CMovie* object = LiveMovie(movie);
  // A dead reference gives 0 for all names, the full-screen ones included.
  if (object == nullptr) {
    *value = 0;
    return invalidMovie;
  }
  Movie m = object->GetMovie();
  Boolean on = false;
  OSErr err = noErr;
  // Number options write *value themselves and return. Booleans fill `on` and share the conversion
  // at the end, where an absent item gives 0 along with its error.
  switch (type) {
    case kMovieOptionLooping:
      return GetLoopingMovieOption(m, value);
    case kMovieOptionNoSave:
      return GetNoSaveMovieOption(m, value);
    case kMovieOptionFullScreenSize:
      return GetFullScreenSizeMovieOption(m, value);
    case kMovieOptionFullScreenFlags:
      return GetFullScreenFlagsMovieOption(m, value);
    case kMovieOptionFullScreenColor:
      return GetFullScreenColorMovieOption(m, value);
    case kMovieOptionAutoPlay:
      err = GetAutoPlayMovieOption(m, &on);
      break;
    case kMovieOptionSelection:
      err = GetSelectionMovieOption(m, &on);
      break;
    case kMovieOptionAllFrames:
      err = GetAllFramesMovieOption(m, &on);
      break;
    case kMovieOptionHighQuality:
      err = GetHighQualityMovieOption(m, &on);
      break;
    default:
      return paramErr;
  }
  *value = on ? 1 : 0;
  return err;
}
