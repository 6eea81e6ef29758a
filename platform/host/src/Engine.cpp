// The services of the second callback entry (hosts from 0x1100): compiled-mode flags, host
// Unicode strings, host pictures and their representations, host memory, statements given as
// Unicode text, and procedures run on the main thread.
#include <string.h>

#include "HostInternal.h"
#include "MacMemory.h"

namespace tlhost {

// Answers the plug-in's requests through one parameter block, from which a handler takes its
// inputs and into which it writes its results; a failure is a nonzero fError. The host keeps track
// of its strings and pictures, so releasing one that is not alive is noted as a problem. Running a
// statement takes two requests: one turns the text into tokens, the other executes the tokens with
// a value record.
bool HostTokenize(CHost& host, const std::string& text, Handle* tokens);
short HostExecTokensFunc(CHost& host, Handle tokens, HostValueRecord* record);

namespace {

// Stops at the closing zero or after 1 << 20 (1,048,576) units, so a text without an end cannot
// run on without limit; null gives an empty text.
std::u16string UniText(const UniChar* chars) {
  std::u16string s;
  if (!chars) return s;
  for (size_t i = 0; chars[i] && i < 1 << 20; ++i) s += (char16_t)chars[i];
  return s;
}

}  // namespace

void CHost::RegisterEngineServices() {
  using E = FDEngineBlock;
  OnEngineSelector(kFDEngSel_GetCompiledFlags, [](CHost& h, E& b) {
    // Both bits or neither: the value is 0x08800000 when compiled.
    b.fLong1 = h.fCompiled ? (int32_t)((1L << 23) | (1L << 27)) : 0;
  });
  OnEngineSelector(kFDEngSel_SetFDString, [](CHost& h, E& b) {
    // A block that already holds a host string gets the new text; the old string is released.
    if (b.fString.fChars && h.HostStringAlive(b.fString.fChars)) h.DisposeHostString(b.fString.fChars);
    uint32_t words[4];
    h.NewHostString(UniText((const UniChar*)b.fHandle), words);
    memcpy(&b.fString, words, sizeof words);
  });
  OnEngineSelector(kFDEngSel_DisposeFDString, [](CHost& h, E& b) {
    if (!b.fString.fChars) return;
    if (!h.DisposeHostString(b.fString.fChars)) {
      h.AddProblem("a host string that is not alive was released");
      b.fError = -50;
    }
  });
  OnEngineSelector(kFDEngSel_GetPictureRep, [](CHost& h, E& b) {
    auto& store = h.fPictures->pictures;
    auto it = store.find(b.fPicture);
    if (!b.fPicture || it == store.end()) {
      b.fError = -50;
      return;
    }
    // Representations count from 1. Past the last one the error is -1, against -50 for an unknown
    // picture, so a caller can count up until it gets -1.
    long n = b.fLong1;
    auto& reps = it->second->reps;
    if (n < 1 || n > (long)reps.size()) {
      b.fError = -1;
      return;
    }
    const CHostPictureStore::CRep& rep = reps[(size_t)n - 1];
    Handle data = (Handle)b.fHandle;
    // Without a handle the request answers the description; with one it answers the data, resizing
    // the handle to fit exactly.
    if (!data) {
      uint32_t words[4];
      h.NewHostString(MacRomanToUTF16(rep.description), words);
      memcpy(&b.fString, words, sizeof words);
      return;
    }
    SetHandleSize(data, (long)rep.data.size());
    if (MemError() != noErr) {
      b.fError = MemError();
      return;
    }
    // The handle is dereferenced only now, because resizing may move its block.
    if (!rep.data.empty()) memcpy(*data, rep.data.data(), rep.data.size());
  });
  OnEngineSelector(kFDEngSel_CreateNativeBitmap, [](CHost&, E& b) { b.fHandle = nullptr; });
  OnEngineSelector(kFDEngSel_DisposePicture, [](CHost& h, E& b) {
    if (!b.fPicture) return;
    if (!h.fPictures->pictures.erase(b.fPicture)) {
      h.AddProblem("a host picture that is not alive was released");
      b.fError = -50;
    }
  });
  OnEngineSelector(kFDEngSel_HostMemory, [](CHost&, E& b) {
    Handle handle = (Handle)b.fHandle;
    switch (b.fLong1) {
      case kFDHostMem_New:
        // A negative size and a failed allocation both end as a null handle with -108.
        b.fHandle = b.fLong2 >= 0 ? NewHandle(b.fLong2) : nullptr;
        if (!b.fHandle) b.fError = -108;
        break;
      case kFDHostMem_Dispose:
        if (handle) DisposeHandle(handle);
        break;
      case kFDHostMem_SetSize:
        if (!handle) {
          b.fError = -109;
          break;
        }
        SetHandleSize(handle, b.fLong2);
        b.fError = MemError();
        break;
      case kFDHostMem_GetSize: b.fLong2 = handle ? GetHandleSize(handle) : 0; break;
      case kFDHostMem_Lock:
        if (handle) HLock(handle);
        break;
      case kFDHostMem_Unlock:
        if (handle) HUnlock(handle);
        break;
      default: b.fError = -50; break;
    }
  });
  OnEngineSelector(kFDEngSel_ExecuteOnMainThread, [](CHost&, E& b) {
    if (!b.fProc) return;
    auto proc = reinterpret_cast<void (*)(void*)>(b.fProc);
    // Runs at once on the calling thread, so the procedure has finished when the request returns.
    proc(b.fProcData);
  });
  OnEngineSelector(kFDEngSel_TokenizeProc, [](CHost& h, E& b) {
    if (!b.fString.fChars) {
      b.fError = -50;
      return;
    }
    // The length comes from fLength, so the text needs no closing zero.
    std::u16string text(reinterpret_cast<const char16_t*>(b.fString.fChars), b.fString.fLength);
    Handle tokens = nullptr;
    if (!HostTokenize(h, UTF16ToMacRoman(text), &tokens)) {
      b.fError = -1;
      return;
    }
    // The tokens go back in fLong1, but the request that executes them takes them in fHandle and
    // reads fLong1 as the record's address.
    b.fLong1 = (int32_t)(uintptr_t)tokens;
  });
  OnEngineSelector(kFDEngSel_ExecTokenizedFunc, [](CHost& h, E& b) {
    b.fError = HostExecTokensFunc(h, (Handle)b.fHandle, (HostValueRecord*)(uintptr_t)b.fLong1);
  });
}

}  // namespace tlhost
