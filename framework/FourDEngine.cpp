// Host services of the second entry point (hosts from 0x1100 on): compiled-mode flags, host
// Unicode strings, host pictures, host memory, statements given as Unicode text and main-thread
// calls; and the conversions between host strings and the system text encoding.
#include <stdlib.h>
#include <string.h>

#include "BigEndian.h"
#include "FourD.h"
#include "CFString.h"
#include "MacMemory.h"
#include "ValueBlock.h"

namespace {

// Wraps host services in methods that fill a zeroed FDEngineBlock, pass it to CallFourD11 with a
// selector and read fError and the answer fields back. Text goes out in two steps: bytes in the
// system encoding become zero-ended UniChars, then SetFDString turns those into a host string
// block. Text coming back is encoded through a CFString, and the block is released with
// DisposeFDStringBlock. Host handles are a separate kind of memory from the plug-in's own handles,
// so token data is copied across whenever it changes sides. Picture searches work on the textual
// description of each representation, numbered from 1.
enum {
  kCompiledFlags = 0x08800000,
  kV11HostCompiled = 1L << 23,
  kV11CallerCompiled = 1L << 27,
  kPictureRepNotFound = -8960,
  kMaxPictureReps = 1000,          // a host that never ends the list is not followed further
  kPictureInfoBufferSize = 512,
};

FDEngineBlock NewBlock() {
  FDEngineBlock block;
  memset(&block, 0, sizeof block);
  return block;
}

// When the call fails the answer is 0, so the flag tests built on it come out false without
// looking at ok.
long CompiledFlags(bool* ok) {
  FDEngineBlock eb = NewBlock();
  FourD::CallFourD11(kFDEngSel_GetCompiledFlags, eb);
  *ok = eb.fError == noErr;
  return *ok ? eb.fLong1 : 0;
}

// The whole block is returned because callers need different fields of it: fError for success,
// fHandle for a new handle, fLong2 for a size.
FDEngineBlock HostMemory(long operation, Handle h, long size) {
  FDEngineBlock eb = NewBlock();
  eb.fLong1 = operation;
  eb.fHandle = h;
  eb.fLong2 = size;
  FourD::CallFourD11(kFDEngSel_HostMemory, eb);
  return eb;
}

// The characters of a host string as a CFString (null when it cannot be made).
CFStringRef StringOfBlock(const FDStringBlock* block) {
  return CFStringCreateWithCharacters(nullptr, block->fChars, (CFIndex)block->fLength);
}

// Encodes a string into at most max - 1 bytes of the system encoding and ends it with a NUL.
void EncodeInto(CFStringRef string, char* out, long max) {
  CFIndex used = 0;
  // Characters the encoding lacks become '?'. The limit of max - 1 leaves room for the NUL, so
  // used is at most max - 1 and the write after the call stays inside the buffer.
  CFStringGetBytes(string, CFRange{0, CFStringGetLength(string)}, CFStringGetSystemEncoding(), '?', false,
                   (UInt8*)out, max - 1, &used);
  out[used] = 0;
}

bool DescriptionHasCode(const char* description, OSType code) {
  char text[5] = {};
  OSTypeToChars(code, text);
  if (text[3] == ' ') text[3] = 0;  // a trailing blank is not searched for
  // An empty search text must be refused here, since strstr finds it in every description.
  if (text[0] == 0) return false;
  return strstr(description, text) != nullptr;
}

}  // namespace

// ---- compiled mode ----

bool FourD::IsCompiled() {
  if (HostVersion() < 0x1100) return (fProgramInfo & kFDProgram_Compiled) != 0;
  bool ok;
  // The mask 0x08800000 is bit 23 (0x00800000) plus bit 27 (0x08000000), so this is true when
  // either the host flag or the caller flag is set.
  return (CompiledFlags(&ok) & kCompiledFlags) != 0;
}

bool FourD::IsV11HostCompiled() {
  bool ok;
  return (CompiledFlags(&ok) & kV11HostCompiled) != 0;
}

bool FourD::IsV11CallerCompiled() {
  bool ok;
  return (CompiledFlags(&ok) & kV11CallerCompiled) != 0;
}

// ---- host strings ----

long FourD::SetFDString(FDStringBlock* block, const UniChar* text) {
  if (!block || !text) return paramErr;
  FDEngineBlock eb = NewBlock();
  eb.fString = *block;
  eb.fHandle = (void*)text;
  CallFourD11(kFDEngSel_SetFDString, eb);
  if (eb.fError == noErr) *block = eb.fString;
  return eb.fError;
}

void FourD::DisposeFDStringBlock(FDStringBlock* block) {
  if (!block) return;
  FDEngineBlock eb = NewBlock();
  eb.fString = *block;
  CallFourD11(kFDEngSel_DisposeFDString, eb);
  *block = FDStringBlock{};
}

// ---- host pictures ----

long FourD::GetPictureInfo(FDPictureBlock* picture, long n, FDStringBlock* description) {
  if (!picture) return paramErr;
  FDEngineBlock eb = NewBlock();
  eb.fPicture = picture;
  eb.fLong1 = n;
  eb.fHandle = nullptr;
  CallFourD11(kFDEngSel_GetPictureRep, eb);
  if (eb.fError == noErr && description) *description = eb.fString;
  return eb.fError;
}

long FourD::GetPictureData(FDPictureBlock* picture, long n, Handle data) {
  if (!picture || !data) return paramErr;
  FDEngineBlock eb = NewBlock();
  eb.fPicture = picture;
  eb.fLong1 = n;
  eb.fHandle = data;
  CallFourD11(kFDEngSel_GetPictureRep, eb);
  // Both 1 and -1 are turned into the one code kPictureRepNotFound; other results pass through
  // unchanged.
  if (eb.fError == 1 || eb.fError == -1) return kPictureRepNotFound;
  return eb.fError;
}

void* FourD::CreateNativeBitmapImage(FDPictureBlock* picture) {
  FDEngineBlock eb = NewBlock();
  eb.fPicture = picture;
  CallFourD11(kFDEngSel_CreateNativeBitmap, eb);
  return eb.fError == noErr ? eb.fHandle : nullptr;
}

void FourD::DisposePictureV11(FDPictureBlock* picture) {
  FDEngineBlock eb = NewBlock();
  eb.fPicture = picture;
  CallFourD11(kFDEngSel_DisposePicture, eb);
}

// Probes representations from 1 upward until one fails, so the count is the last number that
// answered. If 1 and 2 succeed and 3 fails, the result is 2; if 1 fails, it is 0.
long FourD::CountPictureReps(FDPictureBlock* picture) {
  if (!picture) return 0;
  long last = 0;
  for (long n = 1; n <= kMaxPictureReps; n++) {
    FDStringBlock description = {};
    if (GetPictureInfo(picture, n, &description) != noErr) break;
    DisposeFDStringBlock(&description);
    last = n;
  }
  return last;
}

void FourD::GetFDPictureReprInfoCString(FDPictureBlock* picture, long n, char* text, long max) {
  FDStringBlock description = {};
  long err = GetPictureInfo(picture, n, &description);
  if (err == noErr) {
    err = CopyFDStringToCString(&description, text, max);
    DisposeFDStringBlock(&description);
  }
  // CopyFDStringToCString leaves the buffer untouched on an error, so it is emptied here. The type
  // search relies on this: it reads the buffer without seeing an error code.
  if (err != noErr && text && max > 0) text[0] = 0;
}

long FourD::FindFDPictureReprForType(FDPictureBlock* picture, const OSType* types, long count,
                                     OSType* found) {
  if (found) *found = 0;
  if (!picture || !types || count <= 0) return 0;
  long reps = CountPictureReps(picture);
  // Representations form the outer loop, so the lowest number wins and the order of types matters
  // only within one representation. If number 1 matches types[1] and number 2 matches types[0],
  // the answer is 1 and found is types[1].
  for (long n = 1; n <= reps; n++) {
    char description[kPictureInfoBufferSize];
    GetFDPictureReprInfoCString(picture, n, description, sizeof description);
    for (long i = 0; i < count; i++) {
      if (DescriptionHasCode(description, types[i])) {
        if (found) *found = types[i];
        return n;
      }
    }
  }
  return 0;
}

long FourD::FindFDPictureReprForType(FDPictureBlock* picture, OSType type) {
  OSType found;
  return FindFDPictureReprForType(picture, &type, 1, &found);
}

// ---- host memory ----

Handle FourD::NewHandleV11(long size) {
  FDEngineBlock eb = HostMemory(kFDHostMem_New, nullptr, size);
  return eb.fError == noErr ? (Handle)eb.fHandle : nullptr;
}

void FourD::DisposeHandleV11(Handle h) {
  if (h) HostMemory(kFDHostMem_Dispose, h, 0);
}

bool FourD::SetHandleSizeV11(Handle h, long size) {
  if (!h) return false;
  return HostMemory(kFDHostMem_SetSize, h, size).fError == noErr;
}

// The size comes back in fLong2. A result of 0 can mean a null handle, a failed call or an empty
// block.
long FourD::GetHandleSizeV11(Handle h) {
  if (!h) return 0;
  FDEngineBlock eb = HostMemory(kFDHostMem_GetSize, h, 0);
  return eb.fError == noErr ? eb.fLong2 : 0;
}

void FourD::LockHandleV11(Handle h) {
  if (h) HostMemory(kFDHostMem_Lock, h, 0);
}

void FourD::UnlockHandleV11(Handle h) {
  if (h) HostMemory(kFDHostMem_Unlock, h, 0);
}

// ---- main thread ----

void FourD::ExecuteOnMainThreadV11(FourDMainThreadProc procedure, void* data) {
  FDEngineBlock eb = NewBlock();
  eb.fProc = (void*)procedure;
  eb.fProcData = data;
  CallFourD11(kFDEngSel_ExecuteOnMainThread, eb);
}

// ---- statements as Unicode text ----

long FourD::TokenizeProcV12(FDStringBlock* statement, Handle* tokens) {
  if (!tokens) return paramErr;
  *tokens = nullptr;
  if (!statement) return paramErr;
  FDEngineBlock eb = NewBlock();
  eb.fString = *statement;
  CallFourD11(kFDEngSel_TokenizeProc, eb);
  // Going through UInt32 keeps a value with its top bit set from being sign-extended where
  // uintptr_t is wider than 32 bits.
  Handle hostTokens = (Handle)(uintptr_t)(UInt32)eb.fLong1;  // answered at +1344
  if (eb.fError != noErr || !hostTokens) return eb.fError;
  // The tokens become a handle of the plug-in's own; the host's is released.
  long size = GetHandleSizeV11(hostTokens);
  Handle copy = NewHandleClear(size);
  long err = noErr;
  if (copy) {
    if (size > 0) memcpy(*copy, *hostTokens, (size_t)size);
    *tokens = copy;
  } else {
    err = memFullErr;
  }
  // Reached whether or not the copy could be made, so the host's handle is released in both cases.
  DisposeHandleV11(hostTokens);
  return err;
}

long FourD::TokenizeProcV12(const char* statement, long length, Handle* tokens) {
  if (!tokens) return paramErr;
  *tokens = nullptr;
  FDStringBlock text = {};
  long err = CopyStringBufferToFDString(statement, length, &text);
  if (err != noErr) return err;
  err = TokenizeProcV12(&text, tokens);
  DisposeFDStringBlock(&text);
  return err;
}

// The reverse of TokenizeProcV12: the tokens are copied into a host handle for the call. The
// caller keeps its own handle, and the host copy is released even when execution fails. The error
// survives that release because HostMemory uses a block of its own.
long FourD::ExecTokenizedFuncV12(Handle tokens, ValueBlock* result) {
  if (!tokens) return paramErr;
  long size = GetHandleSize(tokens);
  Handle hostCopy = NewHandleV11(size);
  if (!hostCopy) return memFullErr;
  if (size > 0) memcpy(*hostCopy, *tokens, (size_t)size);
  FDEngineBlock eb = NewBlock();
  eb.fHandle = hostCopy;
  eb.fLong1 = (int32_t)(uintptr_t)result;
  CallFourD11(kFDEngSel_ExecTokenizedFunc, eb);
  DisposeHandleV11(hostCopy);
  return eb.fError;
}

// ---- host strings and the system text encoding ----

long FourD::CopyFDStringToCString(FDStringBlock* block, char* text, long max) {
  if (!block || !text || max < 1) return paramErr;
  if (block->fLength == 0 || !block->fChars) {
    text[0] = 0;
    return noErr;
  }
  CFStringRef string = StringOfBlock(block);
  if (!string) return memFullErr;
  EncodeInto(string, text, max);
  CFRelease(string);
  return noErr;
}

long FourD::CopyFDStringToPStr(FDStringBlock* block, Str255 text) {
  if (!text) return paramErr;
  // 255 bytes plus the NUL, so the length found below always fits the length byte of a Pascal
  // string.
  char buffer[256];
  long err = CopyFDStringToCString(block, buffer, sizeof buffer);
  if (err != noErr) {
    text[0] = 0;
    return err;
  }
  size_t length = strlen(buffer);
  text[0] = (unsigned char)length;
  memcpy(text + 1, buffer, length);
  return noErr;
}

long FourD::CopyStringBufferToFDString(const char* chars, long length, FDStringBlock* block) {
  if (!chars || !block || length < 0) return paramErr;
  // Counts on at most one UniChar per input byte, plus one for the ending zero: 3 bytes of text
  // get room for 4 units.
  UniChar* units = (UniChar*)malloc(sizeof(UniChar) * (size_t)(length + 1));
  if (!units) return memFullErr;
  long err = CopyCharsBuffToUniChars(chars, length, units);
  if (err == noErr) err = SetFDString(block, units);
  free(units);
  return err;
}

long FourD::CopyCStringToFDString(const char* text, FDStringBlock* block) {
  if (!text || !block) return paramErr;
  if (text[0] == 0) {
    static const UniChar kEmpty[1] = {0};
    return SetFDString(block, kEmpty);
  }
  return CopyStringBufferToFDString(text, (long)strlen(text), block);
}

// The length is in bytes and need not stop at a NUL. The output must have room for the converted
// units and one more, because a zero is written after them.
long FourD::CopyCharsBuffToUniChars(const char* chars, long length, UniChar* out) {
  if (!chars || !out || length < 0) return paramErr;
  CFStringRef string = CFStringCreateWithBytes(nullptr, (const UInt8*)chars, length, CFStringGetSystemEncoding(), false);
  if (!string) return memFullErr;
  CFIndex count = CFStringGetLength(string);
  CFStringGetCharacters(string, CFRange{0, count}, out);
  out[count] = 0;
  CFRelease(string);
  return noErr;
}

long FourD::CopyCharsToUniChars(const char* text, UniChar* out) {
  if (!text) return paramErr;
  return CopyCharsBuffToUniChars(text, (long)strlen(text), out);
}

long FourD::CopyPStrToUniChars(ConstStr255Param text, UniChar* out) {
  if (!text) return paramErr;
  // The first byte of a Pascal string is its length, so the characters start one byte later.
  return CopyCharsBuffToUniChars((const char*)text + 1, text[0], out);
}

long FourD::CopyUniCharsToChars(const UniChar* text, char* out) {
  if (!text || !out) return paramErr;
  CFIndex count = 0;
  while (text[count]) count++;
  if (count == 0) {
    out[0] = 0;
    return noErr;
  }
  CFStringRef string = CFStringCreateWithCharacters(nullptr, text, count);
  if (!string) return memFullErr;
  // This is the largest size the text can need, not the size of the caller's buffer. The caller
  // must provide that many bytes, as CopyUniCharsToPStr does with its malloc.
  CFIndex size = CFStringGetMaximumSizeForEncoding(count, CFStringGetSystemEncoding()) + 1;
  EncodeInto(string, out, size);
  CFRelease(string);
  return noErr;
}

long FourD::CopyUniCharsToPStr(const UniChar* text, Str255 out) {
  if (!text || !out) return paramErr;
  // Cleared first, so a failed allocation or conversion leaves an empty string.
  out[0] = 0;
  CFIndex count = 0;
  while (text[count]) count++;
  char* buffer = (char*)malloc((size_t)CFStringGetMaximumSizeForEncoding(count, CFStringGetSystemEncoding()) + 1);
  if (!buffer) return memFullErr;
  long err = CopyUniCharsToChars(text, buffer);
  if (err == noErr) {
    size_t length = strlen(buffer);
    // A Pascal string holds at most 255 bytes: 300 encoded bytes are cut to the first 255.
    if (length > 255) length = 255;
    out[0] = (unsigned char)length;
    memcpy(out + 1, buffer, length);
  }
  free(buffer);
  return err;
}
