#include "AtomBlobs.h"

#include "MacMemory.h"
#include "QTAtomUtils.h"

namespace {

void PutBigEndian(UInt8* bytes, UInt32 value) {
  bytes[0] = UInt8(value >> 24);
  bytes[1] = UInt8(value >> 16);
  bytes[2] = UInt8(value >> 8);
  bytes[3] = UInt8(value);
}

}  // namespace

bool IsAtomContainerBlob(Handle h, long minimumSize) {
  if (h == nullptr || *h == nullptr) return false;
  const long size = GetHandleSize(h);
  return size >= minimumSize && size >= 20 && QTAtomUtils::IsValidContainerHeader(*h, size);
}

long InsertBigEndianChild(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id, UInt32 value) {
  UInt8 bytes[4];
  PutBigEndian(bytes, value);
  return QTInsertChild(container, parent, type, id, 0, 4, bytes, nullptr);
}

long ReplaceBigEndianChild(QTAtomContainer container, QTAtom parent, QTAtomType type, UInt32 value) {
  const QTAtom atom = QTFindChildByID(container, parent, type, 1, nullptr);
  if (atom == 0) return InsertBigEndianChild(container, parent, type, 1, value);
  UInt8 bytes[4];
  PutBigEndian(bytes, value);
  return QTSetAtomData(container, atom, 4, bytes);
}

UInt32 GetBigEndianChild(QTAtomContainer container, QTAtom parent, QTAtomType type) {
  const QTAtom atom = QTFindChildByID(container, parent, type, 1, nullptr);
  long value = 0;
  if (atom != 0) QTAtomUtils::GetLong(container, atom, &value);
  return UInt32(value);
}
