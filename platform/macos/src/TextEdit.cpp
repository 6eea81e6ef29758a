/*
 * Keeps each edit record as two Memory Manager blocks, the TERec and a text handle, which TENew
 * makes together and TEDispose frees together. TESetText replaces the bytes, length and selection,
 * and TESetSelect keeps later selections within that length. TEGetText returns the record's own
 * text handle, not a copy.
 */
#include "TextEdit.h"

#include <cstring>

#include "MacMemory.h"

namespace {

const long kMaxTextLength = 32767;  // teLength is a short

}  // namespace

TEHandle TENew(const Rect* destRect, const Rect* viewRect) {
  Handle record = NewHandleClear(sizeof(TERec));
  if (!record) return nullptr;
  Handle text = NewHandle(0);
  if (!text) {
    DisposeHandle(record);
    return nullptr;
  }
  TEHandle te = reinterpret_cast<TEHandle>(record);
  if (destRect) (**te).destRect = *destRect;
  if (viewRect) (**te).viewRect = *viewRect;
  (**te).hText = text;
  return te;
}

void TEDispose(TEHandle hTE) {
  if (!hTE || !*hTE) return;
  if ((**hTE).hText) DisposeHandle((**hTE).hText);
  DisposeHandle(reinterpret_cast<Handle>(hTE));
}

void TESetText(const void* text, long length, TEHandle hTE) {
  if (!hTE || !*hTE || length < 0) return;
  if (length > kMaxTextLength) length = kMaxTextLength;
  Handle chars = (**hTE).hText;
  // Resizing may move the block, so *chars is read only afterwards, in the copy.
  SetHandleSize(chars, length);
  if (MemError() != noErr) return;  // the old text stays
  if (length > 0 && text) std::memcpy(*chars, text, (size_t)length);
  (**hTE).teLength = (short)length;
  (**hTE).selStart = (**hTE).selEnd = (short)length;
}

Handle TEGetText(TEHandle hTE) { return hTE && *hTE ? (**hTE).hText : nullptr; }

void TESetSelect(long selStart, long selEnd, TEHandle hTE) {
  if (!hTE || !*hTE) return;
  const short n = (**hTE).teLength;
  // With teLength 5, a selection from -1 to 99 becomes 0 to 5.
  auto clamp = [n](long v) { return (short)(v < 0 ? 0 : v > n ? n : v); };
  (**hTE).selStart = clamp(selStart);
  (**hTE).selEnd = clamp(selEnd);
}
