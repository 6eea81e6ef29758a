// Media keys: QuickTime access keys registered for the whole system (scope 1) or for the running
// application (any other scope), and the lists of their categories and keys. QuickTime cannot
// list the application's keys, so they are mirrored in gLocalMediaKeys.
//
// A key list under a parent atom: each category is an 'ackt' child holding the category's
// characters (QuickTime chooses its id), and its keys are the 'acky' children of the 'acks' child
// with the category's id. Categories compare ignoring case (not diacritical marks), keys by size
// and bytes.
#pragma once

#include "AccessKeys.h"
#include "HostArray.h"
#include "TextBlock.h"

extern QTAtomContainer gLocalMediaKeys;

// Makes the application's list (the QuickTime start-up error kept by the plug-in, when there is
// one, is answered instead), and disposes of it.
long InitMediaKeys();
void DeinitMediaKeys();

long TL_GetMediaKeyCategories(long scope, CArray* names);
long TL_GetMediaKeys(long scope, unsigned char* category, CArray* keys);
long TL_RegisterMediaKey(long scope, unsigned char* category, CTextBlock* key);
long TL_UnregisterMediaKey(long scope, unsigned char* category, CTextBlock* key);

// The helpers on a list (*atom is 0 first, and 0 when nothing is found and nothing made).
long GetMediaCategoryAtom(QTAtomContainer container, QTAtom parent, ConstStr255Param category, Boolean create,
                          QTAtom* atom);
long GetMediaKeyAtom(QTAtomContainer container, QTAtom parent, ConstStr255Param category, Handle key, Boolean create,
                     QTAtom* atom);
long AddMediaKey(QTAtomContainer container, QTAtom parent, ConstStr255Param category, Handle key);
// Removes a key; the category ('ackt' and 'acks') goes with its last key.
long RemoveMediaKey(QTAtomContainer container, QTAtom parent, ConstStr255Param category, Handle key);
long GetMediaKeyCategories(QTAtomContainer container, QTAtom parent, CArray* names);
long GetMediaKeys(QTAtomContainer container, QTAtom parent, ConstStr255Param category, CArray* keys);
