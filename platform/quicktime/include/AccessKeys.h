// QuickTime 7 stand-in: access keys, the byte strings registered under a key type (a category
// name) with which QuickTime opens media that require them, for the whole system
// (kAccessKeySystemFlag) or for the running application.
//
// The system's keys are QuickTime's access-key preference ('akey', GetQuickTimePreference): a
// container whose root holds one 'akey' atom (id 1); under it each key type is an 'ackt' atom
// (ids from 1 in the order the types were first registered) holding the type's characters, and
// the type's keys are the 'acky' children (ids from 1) of the 'acks' atom of the same id. The
// application's keys cannot be listed.
#pragma once

#include "AtomContainers.h"
#include "MacTypes.h"

enum { kAccessKeySystemFlag = 1 };

enum {
  kQTPreferenceAccessKeys = 'akey',
  kAccessKeyTypeAtomType = 'ackt',
  kAccessKeysAtomType = 'acks',
  kAccessKeyAtomType = 'acky',
};

// Registers a key (the handle's bytes) under a key type; key types compare ignoring case (not
// diacritical marks), keys by their bytes. A key already registered under the type is kept once.
// paramErr for an empty type, or a key that is not a handle or has no bytes.
TL_API OSErr QTRegisterAccessKey(ConstStr255Param accessKeyType, long flags, Handle accessKey);
// Removes a registered key: paramErr as above, and for a key that is not registered under the
// type. A type without keys is forgotten.
TL_API OSErr QTUnregisterAccessKey(ConstStr255Param accessKeyType, long flags, Handle accessKey);
// A new container (the caller disposes of it) holding a QuickTime preference; only the
// access-key preference exists (paramErr for any other type or no output).
TL_API OSErr GetQuickTimePreference(OSType preferenceType, QTAtomContainer* preferenceAtom);
