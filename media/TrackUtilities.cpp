/*
 * Keeps a track's name in its user data as bare characters, converting from and to strings with a
 * leading length byte.
 */
#include "TrackUtilities.h"

#include <string.h>

#include "MacMemory.h"

namespace {

enum { kTrackNameUserData = 'name' };

}  // namespace

OSErr QTUtils_SetTrackName(Track track, ConstStr255Param name) {
  UserData data = GetTrackUserData(track);
  if (data == nullptr) return GetMoviesError() != noErr ? GetMoviesError() : (OSErr)paramErr;
  // Removing item 1 moves the next one into its place, so the index stays 1 until no item is left.
  while (RemoveUserData(data, kTrackNameUserData, 1) == noErr) {
  }
  Handle characters = NewHandle(name[0]);
  if (characters == nullptr) return MemError() != noErr ? MemError() : (OSErr)memFullErr;
  if (name[0] > 0) memcpy(*characters, name + 1, name[0]);
  const OSErr err = AddUserData(data, characters, kTrackNameUserData);
  // AddUserData copies the characters, so this handle goes whether or not the call succeeded.
  DisposeHandle(characters);
  return err;
}

void QTUtils_GetTrackName(Track track, Str255 name) {
  name[0] = 0;
  UserData data = GetTrackUserData(track);
  if (data == nullptr) return;
  Handle characters = NewHandle(0);
  if (characters == nullptr) return;
  if (GetUserData(data, characters, kTrackNameUserData, 1) == noErr) {
    const long size = GetHandleSize(characters);
    // The length byte holds at most 255: an item of 300 characters is cut to 255.
    const long count = size < 255 ? size : 255;
    if (count > 0) memcpy(name + 1, *characters, (size_t)count);
    name[0] = (unsigned char)count;
  }
  DisposeHandle(characters);
}
