// Keys and modifiers, the mouse button, bit arrays and the busy cursor.
#include "Events.h"
#include "MacMemory.h"
#include "QuickDraw.h"
#include "SystemUtils.h"

// ---- keys ----

Boolean KeyPressed(UInt16 keyCode) {
  if (keyCode >= 128) return false;  // the map holds 128 keys
  KeyMap keys;
  GetKeys(keys);
  const UInt8* bytes = reinterpret_cast<const UInt8*>(keys);
  // Keys are numbered from the low bit of each byte: key 55 is byte 6, bit 7. Reading the map as
  // bytes keeps this independent of the machine's word order.
  return (bytes[keyCode / 8] >> (keyCode % 8)) & 1;
}

// The bits are those of an event record's modifiers field. Each test reads the keyboard afresh, so
// the result is not one single snapshot.
UInt16 GetModifiers(void) {
  UInt16 modifiers = 0;
  if (KeyPressed(kTLCommandKeyCode)) modifiers |= 0x0100;
  if (KeyPressed(kTLShiftKeyCode)) modifiers |= 0x0200;
  if (KeyPressed(kTLCapsLockKeyCode)) modifiers |= 0x0400;
  if (KeyPressed(kTLOptionKeyCode)) modifiers |= 0x0800;
  if (KeyPressed(kTLControlKeyCode)) modifiers |= 0x1000;
  return modifiers;
}

void WaitUntilButtonIsPressedAndReleased(void) {
  // A button already down on entry ends this loop at once, and only its release is awaited.
  while (!Button()) {
  }
  while (Button()) {
  }
}

// ---- bit arrays ----

namespace {

// Bit 0 is the highest bit of the first word, the reverse of the key map's order: bit 33 is mask
// 0x40000000 in word 1.
inline UInt32 BitMask(long bitNumber) { return 0x80000000u >> (bitNumber % 32); }

}  // namespace

// The array's size is not known here, so the caller must keep bitNumber within it.
Boolean LongBitTst(const UInt32* bits, long bitNumber) {
  if (bits == nullptr || bitNumber < 0) return false;
  return (bits[bitNumber / 32] & BitMask(bitNumber)) != 0;
}

void LongBitSet(UInt32* bits, long bitNumber) {
  if (bits != nullptr && bitNumber >= 0) bits[bitNumber / 32] |= BitMask(bitNumber);
}

void LongBitClear(UInt32* bits, long bitNumber) {
  if (bits != nullptr && bitNumber >= 0) bits[bitNumber / 32] &= ~BitMask(bitNumber);
}

void LongBitChange(UInt32* bits, long bitNumber) {
  if (bits != nullptr && bitNumber >= 0) bits[bitNumber / 32] ^= BitMask(bitNumber);
}

// ---- busy cursor ----

CBusyCursor* CBusyCursor::fCurrentTask = nullptr;

CBusyCursor::CBusyCursor(short /*unused*/, short delayTicks, short stepTicks)
    : fReserved(0), fStep(0), fNextTick(0), fCursorList(nullptr) {
  if (fCurrentTask != nullptr) return;
  fStep = stepTicks;
  fNextTick = TickCount() + delayTicks;
  fCursorList = nullptr;
  CursHandle watch = GetCursor(watchCursor);
  // GetCursor can return null, and a purged resource leaves a null master pointer, so both are
  // tested before the dereference.
  if (watch != nullptr && *watch != nullptr) SetCursor(*watch);
}

CBusyCursor::~CBusyCursor() {
  // This runs for every object, even one whose constructor returned early.
  InitCursor();
  if (fCurrentTask == this) {
    if (fCursorList != nullptr) DisposeHandle(fCursorList);
    fCursorList = nullptr;
    fCurrentTask = nullptr;
  }
}
