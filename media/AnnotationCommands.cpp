/*
 * Lists, reads, replaces and deletes the user data items of movies and tracks. Each command first
 * turns its references into a user data list through MovieUserData or TrackUserData and returns
 * their error as it stands. It then hands the list to one of four functions that movie and track
 * commands share. The type decides between the Movie Toolbox's text calls and its raw calls, and
 * reading, adding and removing must agree on that choice, or an item written one way would not be
 * found the other way.
 */
#include "AnnotationCommands.h"

#include <string.h>

#include "Commands.h"
#include "GlueBinding.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "Movie.h"
#include "PStrings.h"
#include "ScopeGuards.h"
#include "TextBlock.h"

namespace {

enum {
  kTextAnnotationMark = 0xA9,  // the copyright sign: the first character of text annotation types
  kLargestReadableItem = 32767,
};

// The first character sits in the top byte: 0xA96E616D shifted right by 24 gives 0xA9.
bool IsTextType(OSType type) { return (type >> 24) == kTextAnnotationMark; }

// The user data that a missing list answers: the Movie Toolbox's error.
long NoUserData() { return MoviesErrorOr(paramErr); }

// Removes the items of the type one by one until that fails.
void RemoveAll(UserData data, OSType type) {
  // Index 1 is removed each time because the remaining items move down by one. The error that ends
  // the loop is the normal way out, so it is not reported.
  if (IsTextType(type)) {
    while (RemoveUserDataText(data, type, 1, 0) == noErr) {
    }
  } else {
    while (RemoveUserData(data, type, 1) == noErr) {
    }
  }
}

// The movie's user data (-2010 for a bad reference).
long MovieUserData(long movie, UserData* data) {
  *data = nullptr;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  *data = GetMovieUserData(object->GetMovie());
  return *data != nullptr ? (long)noErr : NoUserData();
}

// The user data of the movie's track of an id (-2010, then the lookup's error).
long TrackUserData(long movie, long trackID, UserData* data) {
  *data = nullptr;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  *data = GetTrackUserData(track);
  return *data != nullptr ? (long)noErr : NoUserData();
}

}  // namespace

// ---- on a user data list ----

short AnnTypesToArray(UserData data, CArray* types) {
  if (types == nullptr || !types->IsArrayStringOrText()) return paramErr;
  short err = types->SetArraySize(0);
  if (err != noErr) return err;
  long count = 0;
  // Starting from 0 yields the first type, and each type found is the key to the next. A result of
  // 0 ends the list.
  for (OSType type = GetNextUserDataType(data, 0); type != 0; type = GetNextUserDataType(data, type)) {
    if (CountUserDataType(data, type) < 1) continue;
    Handle scratch = NewHandle(0);
    if (scratch == nullptr) return MemError() != noErr ? MemError() : (OSErr)memFullErr;
    // Reading the first item as text is the test itself; the characters are thrown away with the
    // scratch handle.
    const bool isText = GetUserDataText(data, scratch, type, 1, 0) == noErr;
    DisposeHandle(scratch);
    if (!isText) continue;
    // The count moves on only once the array has grown, and then serves as the 1-based index of
    // the new element. An error here leaves the types found so far in the array.
    err = types->SetArraySize(count + 1);
    if (err != noErr) return err;
    count++;
    Str255 name;
    OSTypeToString(type, name);
    err = types->PutString(count, name);
    if (err != noErr) return err;
  }
  return noErr;
}

short GetAnnotation(UserData data, OSType type, CTextBlock* text) {
  Handle item = NewHandle(0);
  if (item == nullptr) return MemError() != noErr ? MemError() : (OSErr)memFullErr;
  // A missing item reads as an empty text; running out of memory is answered, not taken for one.
  const OSErr read = IsTextType(type) ? GetUserDataText(data, item, type, 1, 0) : GetUserData(data, item, type, 1);
  // Other read errors fall through with the handle still empty, which gives the empty text.
  if (read == memFullErr) {
    DisposeHandle(item);
    return read;
  }
  // Items over 32767 bytes read as empty texts, whatever their size.
  const long size = GetHandleSize(item);
  // An item of 500 bytes is read whole, one of 32500 is cut to kMaxTextLength, and one of 40000
  // counts as length 0.
  const long length = size < 0 || size > kLargestReadableItem ? 0 : (size < kMaxTextLength ? size : kMaxTextLength);
  short err = noErr;
  if (length == 0) {
    text->SetLength(0);
  } else {
    // SetTo receives the bare pointer, so the block must not move while it is read. The lock ends
    // with this scope, before the handle is disposed.
    SQTMLHandleLocker lock(item);
    err = text->SetTo(*item, (short)length);
  }
  DisposeHandle(item);
  return err;
}

short SetAnnotation(UserData data, OSType type, const CTextBlock* text) {
  // The old items go first, so the new one becomes item 1, the one GetAnnotation reads. If a later
  // step fails, they are not put back.
  RemoveAll(data, type);
  const short length = text->GetLength();
  Handle item = NewHandle(length);
  if (item == nullptr) return MemError() != noErr ? MemError() : (OSErr)memFullErr;
  if (length > 0) text->CopyTo((void*)*item);
  const OSErr err = IsTextType(type) ? AddUserDataText(data, item, type, 1, 0) : AddUserData(data, item, type);
  // The Toolbox keeps its own copy of the data, so the handle is freed after success and failure
  // alike.
  DisposeHandle(item);
  return err;
}

// Finding nothing to remove is a success, so the answer does not depend on what RemoveAll met.
short DelAnnotation(UserData data, OSType type) {
  RemoveAll(data, type);
  return noErr;
}

// ---- the commands ----

long TL_GetMovieAnnTypes(long movie, CArray* types) {
  // Emptied before the lookup, so that a bad reference does not leave old types behind.
  EmptyArray(types);
  UserData data = nullptr;
  const long err = MovieUserData(movie, &data);
  if (err != noErr) return err;
  return AnnTypesToArray(data, types);
}

long TL_GetMovieAnnotation(long movie, unsigned char* type, CTextBlock* text) {
  // Cleared first, so the text is empty whenever the lookup fails.
  text->SetLength(0);
  UserData data = nullptr;
  const long err = MovieUserData(movie, &data);
  if (err != noErr) return err;
  return GetAnnotation(data, StringToOSType(type), text);
}

long TL_SetMovieAnnotation(long movie, unsigned char* type, CTextBlock* text) {
  UserData data = nullptr;
  const long err = MovieUserData(movie, &data);
  // A bad reference returns here, before any item is removed.
  if (err != noErr) return err;
  return SetAnnotation(data, StringToOSType(type), text);
}

long TL_DeleteMovieAnnotation(long movie, unsigned char* type) {
  UserData data = nullptr;
  const long err = MovieUserData(movie, &data);
  if (err != noErr) return err;
  return DelAnnotation(data, StringToOSType(type));
}

// The track commands differ from the movie commands only in the lookup, which can also fail on the
// track id.
long TL_GetTrackAnnTypes(long movie, long track, CArray* types) {
  EmptyArray(types);
  UserData data = nullptr;
  const long err = TrackUserData(movie, track, &data);
  if (err != noErr) return err;
  return AnnTypesToArray(data, types);
}

long TL_SetTrackAnnotation(long movie, long track, unsigned char* type, CTextBlock* text) {
  UserData data = nullptr;
  const long err = TrackUserData(movie, track, &data);
  if (err != noErr) return err;
  return SetAnnotation(data, StringToOSType(type), text);
}

long TL_GetTrackAnnotation(long movie, long track, unsigned char* type, CTextBlock* text) {
  text->SetLength(0);
  UserData data = nullptr;
  const long err = TrackUserData(movie, track, &data);
  if (err != noErr) return err;
  return GetAnnotation(data, StringToOSType(type), text);
}

long TL_DeleteTrackAnnotation(long movie, long track, unsigned char* type) {
  UserData data = nullptr;
  const long err = TrackUserData(movie, track, &data);
  if (err != noErr) return err;
  return DelAnnotation(data, StringToOSType(type));
}

TL_GLUE(TL_GetMovieAnnTypes)
TL_GLUE(TL_GetMovieAnnotation)
TL_GLUE(TL_SetMovieAnnotation)
TL_GLUE(TL_DeleteMovieAnnotation)
TL_GLUE(TL_GetTrackAnnTypes)
TL_GLUE(TL_SetTrackAnnotation)
TL_GLUE(TL_GetTrackAnnotation)
TL_GLUE(TL_DeleteTrackAnnotation)
