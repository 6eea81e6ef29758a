// Access keys: two registries (the system's and the application's) of key types and their keys,
// and the system's keys as QuickTime's access-key preference.
#include <string>
#include <vector>

#include "AccessKeys.h"
#include "MacMemory.h"
#include "MovieModel.h"
#include "QuickTimeTesting.h"
#include "TextUtils.h"

using namespace tlqt;

namespace {

// One key type with its keys, which are distinct byte strings in the order they were registered. A
// new entry starts with one key and is removed along with its last, so a listed type has at least
// one. The name keeps the spelling of its first registration, because later lookups go through
// SameName, which ignores case.
struct CKeyType {
  std::string fName;
  std::vector<CBytes> fKeys;
};

struct CAccessKeys {
  std::vector<CKeyType> fScopes[2];  // the application's, the system's
  // Injected error for the next valid register or unregister call; Check clears it as it reads it.
  OSErr fNextError = noErr;
};

CAccessKeys& Keys() {
  static CAccessKeys keys;
  return keys;
}

std::vector<CKeyType>& Scope(long flags) { return Keys().fScopes[(flags & kAccessKeySystemFlag) ? 1 : 0]; }

// Rebuilds the stored name as a Pascal string for EqualString, which here ignores case but not
// diacritical marks. Stored names came from Pascal strings, so their length fits the single length
// byte.
bool SameName(const std::string& name, ConstStr255Param type) {
  Str255 stored;
  stored[0] = UInt8(name.size());
  std::copy(name.begin(), name.end(), stored + 1);
  return EqualString(stored, type, false, true);
}

// The checks both calls make, then the injected error; the key's bytes into *key.
OSErr Check(ConstStr255Param type, Handle accessKey, CBytes* key) {
  if (!type || type[0] == 0 || !accessKey || !TLMem_IsHandle(accessKey) || GetHandleSize(accessKey) <= 0)
    return paramErr;
  // The injected error is taken only after the arguments pass, so a call refused with paramErr
  // leaves it waiting for the next one.
  const OSErr injected = Keys().fNextError;
  Keys().fNextError = noErr;
  if (injected != noErr) return injected;
  *key = HandleBytes(accessKey);
  return noErr;
}

}  // namespace

OSErr QTRegisterAccessKey(ConstStr255Param accessKeyType, long flags, Handle accessKey) {
  return Guarded([&]() -> OSErr {
    CBytes key;
    const OSErr err = Check(accessKeyType, accessKey, &key);
    if (err != noErr) return err;
    std::vector<CKeyType>& scope = Scope(flags);
    for (CKeyType& t : scope) {
      if (!SameName(t.fName, accessKeyType)) continue;
      for (const CBytes& k : t.fKeys)
        if (k == key) return noErr;
      t.fKeys.push_back(key);
      return noErr;
    }
    // Byte 0 is the length and the characters follow it: a type with length 3 is copied from
    // positions 1 to 3.
    scope.push_back(CKeyType{std::string(accessKeyType + 1, accessKeyType + 1 + accessKeyType[0]), {key}});
    return noErr;
  });
}

OSErr QTUnregisterAccessKey(ConstStr255Param accessKeyType, long flags, Handle accessKey) {
  return Guarded([&]() -> OSErr {
    CBytes key;
    const OSErr err = Check(accessKeyType, accessKey, &key);
    if (err != noErr) return err;
    std::vector<CKeyType>& scope = Scope(flags);
    for (size_t i = 0; i < scope.size(); i++) {
      if (!SameName(scope[i].fName, accessKeyType)) continue;
      std::vector<CBytes>& keys = scope[i].fKeys;
      for (size_t k = 0; k < keys.size(); k++) {
        if (keys[k] != key) continue;
        keys.erase(keys.begin() + long(k));
        // Erasing shifts the later entries, so the function returns at once instead of going on
        // with the old indices.
        if (keys.empty()) scope.erase(scope.begin() + long(i));
        return noErr;
      }
    }
    return paramErr;
  });
}

OSErr GetQuickTimePreference(OSType preferenceType, QTAtomContainer* preferenceAtom) {
  if (!preferenceAtom) return paramErr;
  *preferenceAtom = nullptr;
  if (preferenceType != kQTPreferenceAccessKeys) return paramErr;
  // The container is built in a local and handed over only when complete; on an error it is
  // disposed of and the caller's pointer stays null.
  QTAtomContainer c = nullptr;
  OSErr err = QTNewAtomContainer(&c);
  if (err != noErr) return err;
  QTAtom parent = 0;
  err = QTInsertChild(c, kParentAtomIsContainer, kQTPreferenceAccessKeys, 1, 0, 0, nullptr, &parent);
  // The n-th type gets a type atom and a keys atom that share ID n, which is what pairs them. Two
  // types with 2 and 1 keys give IDs 1 and 2 here, with key atoms 1 and 2 under the first keys
  // atom and 1 under the second.
  QTAtomID id = 1;
  for (const CKeyType& t : Scope(kAccessKeySystemFlag)) {
    if (err != noErr) break;
    // QTInsertChild takes a non-const pointer, so the name is passed from a copy.
    std::string name = t.fName;
    err = QTInsertChild(c, parent, kAccessKeyTypeAtomType, id, 0, long(name.size()), name.data(), nullptr);
    QTAtom keys = 0;
    if (err == noErr) err = QTInsertChild(c, parent, kAccessKeysAtomType, id, 0, 0, nullptr, &keys);
    QTAtomID keyID = 1;
    for (const CBytes& k : t.fKeys) {
      if (err != noErr) break;
      CBytes bytes = k;
      err = QTInsertChild(c, keys, kAccessKeyAtomType, keyID++, 0, long(bytes.size()), bytes.data(), nullptr);
    }
    id++;
  }
  if (err != noErr) {
    QTDisposeAtomContainer(c);
    return err;
  }
  *preferenceAtom = c;
  return noErr;
}

void TLQT_ResetAccessKeys(void) {
  for (std::vector<CKeyType>& scope : Keys().fScopes) scope.clear();
  Keys().fNextError = noErr;
}

void TLQT_FailNextAccessKeyCall(OSErr err) { Keys().fNextError = err; }

long TLQT_CountAccessKeys(ConstStr255Param accessKeyType, long flags) {
  for (const CKeyType& t : Scope(flags))
    if (SameName(t.fName, accessKeyType)) return long(t.fKeys.size());
  return 0;
}
