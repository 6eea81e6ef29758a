/*
 * Adds, removes and lists access keys, grouped by category, in QuickTime atom containers. The TL_
 * calls that change a key go through ChangeKey, which asks QuickTime first and edits
 * gLocalMediaKeys afterwards; those that list go through ReadScopeList, which picks the container
 * for the scope and disposes of it when it was made for the call. Both paths end in the same atom
 * helpers, which work on the container and parent they are given. InitMediaKeys has to succeed
 * before the application's list is used: until then it is null and the helpers answer paramErr.
 */
#include "MediaKeys.h"

#include <string.h>

#include "MacMemory.h"
#include "QTAtomUtils.h"
#include "ScopeGuards.h"
#include "TavlinPlug.h"
#include "TextUtils.h"

QTAtomContainer gLocalMediaKeys = nullptr;

namespace {

bool IsEmpty(ConstStr255Param s) { return s == nullptr || s[0] == 0; }

// The 'acks' atom of a category atom's id (0 when none).
QTAtom KeyListOf(QTAtomContainer container, QTAtom parent, QTAtom category) {
  QTAtomType type = 0;
  QTAtomID id = 0;
  if (QTGetAtomTypeAndID(container, category, &type, &id) != noErr) return 0;
  return QTFindChildByID(container, parent, kAccessKeysAtomType, id, nullptr);
}

// Sizes are compared before bytes, so a key that is only the start of a longer one does not match,
// and two empty ones are equal without memcmp. The container stays locked while data is in use,
// because data points inside the container's own handle.
bool SameKey(QTAtomContainer container, QTAtom atom, Handle key) {
  long size = 0;
  Ptr data = nullptr;
  QTLockContainer(container);
  const bool same = QTGetAtomDataPtr(container, atom, &size, &data) == noErr && size == GetHandleSize(key) &&
                    (size == 0 || memcmp(data, *key, (size_t)size) == 0);
  QTUnlockContainer(container);
  return same;
}

// The list a scope reads, and its parent: the system's from a new container the caller disposes
// of (*owned), the application's as it is.
long ScopeList(long scope, QTAtomContainer* list, QTAtom* parent, QTAtomContainer* owned) {
  *owned = nullptr;
  *parent = kParentAtomIsContainer;
  if (scope != 1) {
    *list = gLocalMediaKeys;
    // *owned is still null here, so ReadScopeList disposes of nothing and the application's list
    // outlives the call.
    return noErr;
  }
  const OSErr err = GetQuickTimePreference(kQTPreferenceAccessKeys, owned);
  if (err != noErr) return err;
  *list = *owned;
  *parent = QTFindChildByIndex(*owned, kParentAtomIsContainer, kQTPreferenceAccessKeys, 1, nullptr);
  return noErr;
}

// Runs read on a scope's list and its parent; the read's error, or that of getting the list.
template <typename Read>
long ReadScopeList(long scope, Read read) {
  QTAtomContainer list = nullptr, owned = nullptr;
  QTAtom parent = 0;
  long err = ScopeList(scope, &list, &parent, &owned);
  if (err == noErr) err = read(list, parent);
  // Waits until read has returned, since the atoms it works with are offsets into this container,
  // and runs after a failed read as well.
  if (owned != nullptr) QTDisposeAtomContainer(owned);
  return err;
}

// Registers or unregisters a key with QuickTime, then changes the application's list after a
// success in its scope.
template <typename Register, typename Mirror>
long ChangeKey(long scope, unsigned char* category, CTextBlock* key, Register registerKey, Mirror mirror) {
  if (IsEmpty(category) || key->GetLength() < 1) return paramErr;
  Handle h = NewHandleClear(key->GetLength());
  if (h == nullptr) return memFullErr;
  SOwner<Handle, DisposeHandleOfType<Handle>> owner(h);
  {
    // CopyTo writes through the bare pointer *h, so the block must not move meanwhile.
    SQTMLHandleLocker lock(h);
    key->CopyTo((void*)*h);
  }
  long err = registerKey(category, scope == 1 ? kAccessKeySystemFlag : 0, h);
  // A key that QuickTime refused leaves the list unchanged. Scope 1 is not mirrored, because
  // ScopeList reads those keys back from QuickTime's preferences.
  if (err == noErr && scope != 1) err = mirror(gLocalMediaKeys, kParentAtomIsContainer, category, h);
  return err;
}

}  // namespace

long InitMediaKeys() {
  gLocalMediaKeys = nullptr;
  // After a start-up error the list stays null and no container is requested from QuickTime.
  const long err = gTavlinPlug.GetQuickTimeStartupError();
  if (err != noErr) return err;
  return QTNewAtomContainer(&gLocalMediaKeys);
}

void DeinitMediaKeys() {
  if (gLocalMediaKeys != nullptr) QTDisposeAtomContainer(gLocalMediaKeys);
  gLocalMediaKeys = nullptr;
}

long GetMediaCategoryAtom(QTAtomContainer container, QTAtom parent, ConstStr255Param category, Boolean create,
                          QTAtom* atom) {
  *atom = 0;
  if (container == nullptr || IsEmpty(category)) return paramErr;
  const short count = QTCountChildrenOfType(container, parent, kAccessKeyTypeAtomType);
  for (short i = 1; i <= count; i++) {
    QTAtom child = QTFindChildByIndex(container, parent, kAccessKeyTypeAtomType, i, nullptr);
    Str255 name;
    // An unreadable name is passed over, so that one such atom does not hide the categories behind
    // it.
    if (QTAtomUtils::GetString(container, child, name) != noErr) continue;
    // The last two arguments ignore case but respect accents: "Music" finds "MUSIC", while "Café"
    // does not find "Cafe".
    if (EqualString(name, category, false, true)) {
      *atom = child;
      return noErr;
    }
  }
  if (!create) return noErr;
  return QTAtomUtils::InsertString(container, parent, kAccessKeyTypeAtomType, 0, 0, category, atom);
}

long GetMediaKeyAtom(QTAtomContainer container, QTAtom parent, ConstStr255Param category, Handle key, Boolean create,
                     QTAtom* atom) {
  *atom = 0;
  if (container == nullptr || key == nullptr || IsEmpty(category)) return paramErr;
  QTAtom categoryAtom = 0;
  long err = GetMediaCategoryAtom(container, parent, category, create, &categoryAtom);
  // Without create, a missing category is no error: the result is noErr and *atom stays 0.
  // RemoveMediaKey tells "not there" from a failure this way.
  if (err != noErr || categoryAtom == 0) return err;
  QTAtom keys = KeyListOf(container, parent, categoryAtom);
  if (keys == 0) {
    if (!create) return noErr;
    // The key list takes the category's id, which is how it is found again.
    QTAtomType type = 0;
    QTAtomID id = 0;
    err = QTGetAtomTypeAndID(container, categoryAtom, &type, &id);
    if (err == noErr) err = QTInsertChild(container, parent, kAccessKeysAtomType, id, 0, 0, nullptr, &keys);
    if (err != noErr) return err;
  }
  const short count = QTCountChildrenOfType(container, keys, kAccessKeyAtomType);
  for (short i = 1; i <= count; i++) {
    QTAtom child = QTFindChildByIndex(container, keys, kAccessKeyAtomType, i, nullptr);
    // A key already present is returned instead of inserted, so adding the same key twice leaves
    // one atom.
    if (SameKey(container, child, key)) {
      *atom = child;
      return noErr;
    }
  }
  if (!create) return noErr;
  // The insertion reads through the bare pointer *key while it enlarges the container, and
  // allocating memory can move unlocked blocks.
  SQTMLHandleLocker lock(key);
  return QTInsertChild(container, keys, kAccessKeyAtomType, 0, 0, GetHandleSize(key), *key, atom);
}

long AddMediaKey(QTAtomContainer container, QTAtom parent, ConstStr255Param category, Handle key) {
  QTAtom atom = 0;
  return GetMediaKeyAtom(container, parent, category, key, true, &atom);
}

long RemoveMediaKey(QTAtomContainer container, QTAtom parent, ConstStr255Param category, Handle key) {
  QTAtom atom = 0;
  long err = GetMediaKeyAtom(container, parent, category, key, false, &atom);
  if (err != noErr || atom == 0) return err;
  err = QTRemoveAtom(container, atom);
  if (err != noErr) return err;
  // Offsets are stale after a removal: the category is looked up again, and goes only with its
  // last key.
  QTAtom categoryAtom = 0;
  err = GetMediaCategoryAtom(container, parent, category, false, &categoryAtom);
  if (err != noErr || categoryAtom == 0) return err;
  QTAtom keys = KeyListOf(container, parent, categoryAtom);
  // With keys A and B in a category, removing A stops here with B left. Removing B then finds a
  // count of 0 and goes on to take out the key list, then the category.
  if (keys != 0 && QTCountChildrenOfType(container, keys, kAccessKeyAtomType) > 0) return noErr;
  if (keys != 0) {
    err = QTRemoveAtom(container, keys);
    if (err != noErr) return err;
    // Removing the list may have shifted the category's offset. The lookup zeroes categoryAtom
    // before it searches, so if it fails nothing is removed at an old offset.
    GetMediaCategoryAtom(container, parent, category, false, &categoryAtom);
  }
  return categoryAtom != 0 ? QTRemoveAtom(container, categoryAtom) : OSErr(noErr);
}

long GetMediaKeyCategories(QTAtomContainer container, QTAtom parent, CArray* names) {
  if (container == nullptr || names == nullptr || !names->IsArrayStringOrText()) return paramErr;
  long err = names->SetArraySize(0);
  const short count = QTCountChildrenOfType(container, parent, kAccessKeyTypeAtomType);
  for (short i = 1; i <= count && err == noErr; i++) {
    Str255 name;
    err = QTAtomUtils::GetString(container, QTFindChildByIndex(container, parent, kAccessKeyTypeAtomType, i, nullptr),
                                 name);
    // The array grows one element per name read. If the third of five names cannot be read, the
    // loop ends with that error and the array keeps the first two.
    if (err == noErr) err = names->SetArraySize(i);
    if (err == noErr) err = names->PutString(i, name);
  }
  return err;
}

long GetMediaKeys(QTAtomContainer container, QTAtom parent, ConstStr255Param category, CArray* keys) {
  if (container == nullptr || IsEmpty(category) || keys == nullptr || !keys->IsArrayText()) return paramErr;
  long err = keys->SetArraySize(0);
  if (err != noErr) return err;
  QTAtom categoryAtom = 0;
  err = GetMediaCategoryAtom(container, parent, category, false, &categoryAtom);
  if (err != noErr || categoryAtom == 0) return err;
  QTAtom list = KeyListOf(container, parent, categoryAtom);
  if (list == 0) return noErr;
  const short count = QTCountChildrenOfType(container, list, kAccessKeyAtomType);
  err = keys->SetArraySize(count);
  Handle h = NewHandle(0);
  if (h == nullptr) return memFullErr;
  SOwner<Handle, DisposeHandleOfType<Handle>> owner(h);
  for (short i = 1; i <= count && err == noErr; i++) {
    // The one handle is reused for each key and takes the size of the atom's data. It has to be
    // unlocked here to be resized, which is why the lock below lasts for a single SetTo.
    err = QTCopyAtomDataToHandle(container, QTFindChildByIndex(container, list, kAccessKeyAtomType, i, nullptr), h);
    CTextBlock* text = nullptr;
    if (err == noErr) keys->At(i, &text);
    if (err == noErr && text != nullptr) {
      SQTMLHandleLocker lock(h);
      err = text->SetTo(*h, (short)GetHandleSize(h));
    }
  }
  return err;
}

long TL_GetMediaKeyCategories(long scope, CArray* names) {
  if (!names->IsArrayStringOrText()) return paramErr;
  // Emptied before the list is fetched, so a failure to get the system's list leaves no names from
  // an earlier call.
  const long err = names->SetArraySize(0);
  if (err != noErr) return err;
  return ReadScopeList(scope,
                       [&](QTAtomContainer list, QTAtom parent) { return GetMediaKeyCategories(list, parent, names); });
}

long TL_GetMediaKeys(long scope, unsigned char* category, CArray* keys) {
  if (IsEmpty(category)) return paramErr;
  // A wrong output array is an error, as it is for every other list.
  if (!keys->IsArrayText()) return paramErr;
  const long err = keys->SetArraySize(0);
  if (err != noErr) return err;
  return ReadScopeList(
      scope, [&](QTAtomContainer list, QTAtom parent) { return GetMediaKeys(list, parent, category, keys); });
}

long TL_RegisterMediaKey(long scope, unsigned char* category, CTextBlock* key) {
  return ChangeKey(scope, category, key, QTRegisterAccessKey, AddMediaKey);
}

long TL_UnregisterMediaKey(long scope, unsigned char* category, CTextBlock* key) {
  return ChangeKey(scope, category, key, QTUnregisterAccessKey, RemoveMediaKey);
}
