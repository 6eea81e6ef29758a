// The atoms of the plug-in's form resources: the walk, the font patch and the flags.
#include <string.h>

#include "BigEndian.h"
#include "FourD.h"
#include "MacMemory.h"
#include "ScopeGuards.h"
#include "SXDialog.h"

namespace {

// Walks the atoms of a form resource held in a handle and passes each one to a callback, which may
// rewrite the bytes in place or collect values through its userData. WalkFO4DAtoms checks the
// header and keeps every atom inside the handle, while each callback checks the type and the
// minimum length it needs. The SXDialog methods run the same walk over fFormResource.
enum {
  kFormHeader = 12,      // 'FORM', length, 'LAYO'
  kAtomHeader = 8,       // type, length
  kFONTStyleOffset = 8,  // font +0, size +2, style id +8
  kFONTMinLength = 10,
  kFLAGFirstOffset = 13,
  kFLAGSecondOffset = 15,
  kFLAGMinLength = 17,
};

const OSType kFORMTag = 'FORM';
const OSType kLAYOTag = 'LAYO';
const OSType kFONTAtom = 'FONT';
const OSType kFLAGAtom = 'FLAG';

short Read16(const unsigned char* p) { return (short)GetBigEndian16(p); }
void Write16(unsigned char* p, short value) { PutBigEndian16(p, (UInt16)value); }

struct CPatch {
  short fStyleList;
};

// Replaces a style reference by the font and size it stands for, written into the atom itself.
// Returning 0 in every case keeps the walk going, so all matching atoms are handled.
long PatchFONTAtom(OSType type, unsigned char* data, long length, void* userData) {
  if (type != kFONTAtom || length < kFONTMinLength) return 0;
  short style = Read16(data + kFONTStyleOffset);
  if (style < 0) return 0;
  short font = 0, size = 0;
  if (FourD::GetPlatformStyleByID(((CPatch*)userData)->fStyleList, style, &font, &size, nullptr) == noErr) {
    Write16(data, font);
    Write16(data + 2, size);
  }
  // The id becomes -1 even when the lookup failed, in which case the old font and size stay. A
  // later pass sees a negative id and skips the atom.
  Write16(data + kFONTStyleOffset, -1);
  return 0;
}

struct CFlags {
  bool fFound;
  short fFirst;
  short fSecond;
};

long ReadFLAG(OSType type, unsigned char* data, long length, void* userData) {
  CFlags* flags = (CFlags*)userData;
  // Once fFound is set, further atoms are passed over, so the first one long enough wins. The
  // minimum of 17 covers the second value, 2 bytes at offset 15.
  if (type != kFLAGAtom || flags->fFound || length < kFLAGMinLength) return 0;
  flags->fFound = true;
  flags->fFirst = Read16(data + kFLAGFirstOffset);
  flags->fSecond = Read16(data + kFLAGSecondOffset);
  return 0;
}

}  // namespace

void WalkFO4DAtoms(Handle form, FO4DAtomProc proc, void* userData) {
  if (!form || !*form || !proc) return;
  const long size = GetHandleSize(form);
  if (size < kFormHeader) return;
  // The callbacks receive pointers into this block, so it has to stay in place until the walk
  // ends.
  SHandleLocker lock(form);
  unsigned char* bytes = (unsigned char*)*form;
  const uint32_t length = GetBigEndian32(bytes + 4);
  // The length is compared unsigned, so a value with its top bit set is refused before the cast to
  // long below.
  if (GetBigEndian32(bytes) != kFORMTag || length > (uint32_t)size || GetBigEndian32(bytes + 8) != kLAYOTag) return;
  // The form ends at L + 8; a handle shorter than that ends the walk at its own end.
  long end = (long)length + 8;
  if (end > size) end = size;
  long at = kFormHeader;
  while (at + kAtomHeader < end) {
    const OSType type = GetBigEndian32(bytes + at);
    const uint32_t n = GetBigEndian32(bytes + at + 4);
    const long data = at + kAtomHeader;
    // The loop condition makes end - data positive, so the cast is sound; an atom claiming more
    // bytes than remain ends the walk before its callback runs.
    if (n > (uint32_t)(end - data)) break;
    if (proc(type, bytes + data, (long)n, userData) != 0) break;
    // Atoms start on even offsets: 5 data bytes at offset 20 are followed by one pad byte, and the
    // next atom begins at 26.
    at = data + (long)n + (long)(n & 1);
  }
}

void PatchFO4DFONTAtoms(Handle form, short styleList) {
  if (styleList < 1) return;
  CPatch patch = {styleList};
  WalkFO4DAtoms(form, &PatchFONTAtom, &patch);
}

void SXDialog::ScanFO4DAtoms(FO4DAtomProc proc, void* userData) { WalkFO4DAtoms(fFormResource, proc, userData); }

void SXDialog::PatchFONTAtoms() {
  if (fStyleResID < 1) return;
  CPatch patch = {fStyleResID};
  ScanFO4DAtoms(&PatchFONTAtom, &patch);
}

void SXDialog::ReadFLAGAtom() {
  CFlags flags = {false, 0, 0};
  ScanFO4DAtoms(&ReadFLAG, &flags);
  // Without a usable atom the dialog's two flags keep their earlier values.
  if (flags.fFound) {
    fFlag1 = flags.fFirst;
    fFlag2 = flags.fSecond;
  }
}
