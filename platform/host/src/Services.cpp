// The services behind the selectors of the classic callback entry: binding and program facts,
// processes, events and windows, variables, value formatting, methods and statements, alerts,
// editors, tips, printing, the drawing environment and numbers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Files.h"
#include "HostInternal.h"
#include "MacMemory.h"
#include "TextEdit.h"

extern "C" {
// The weak attribute lets the program link without this function. Its address is then null, so
// HFSPathOf tests the address before it calls.
OSErr TLFS_PosixPathToHFSPath(const char* posixPath, char* out, long size) __attribute__((weak));
}

namespace tlhost {

// ---------------------------------------------------------------------------------------------
// Block strings

std::string BPStr(const void* b, size_t o, size_t capacity) {
  // Reads a Pascal string inside a block: the byte at o is the length and the characters follow
  // it. The capacity counts the length byte too, so a field of 82 yields at most 81 characters
  // even when its length byte claims more; without that limit the read would run into the fields
  // behind it.
  const unsigned char* p = (const unsigned char*)b + o;
  size_t n = p[0];
  if (n > capacity - 1) n = capacity - 1;
  return std::string((const char*)p + 1, n);
}

// Writes the counterpart of BPStr. The text is cut to what the field holds and to 255, the largest
// value a length byte can carry: 100 characters into a field of 82 are stored with length 81.
// Bytes behind the text keep their old content, so readers must go by the length.
void SetBPStr(void* b, size_t o, const std::string& s, size_t capacity) {
  unsigned char* p = (unsigned char*)b + o;
  size_t n = s.size();
  if (n > capacity - 1) n = capacity - 1;
  if (n > 255) n = 255;
  p[0] = (unsigned char)n;
  memcpy(p + 1, s.data(), n);
}

// A null pointer gives an empty string. No capacity applies here, so the length byte must be true
// for the memory behind it.
std::string PStr(const unsigned char* p) { return p ? std::string((const char*)p + 1, p[0]) : ""; }

void CopyToPStr(const std::string& s, unsigned char* out, size_t capacity) { SetBPStr(out, 0, s, capacity); }

namespace {

constexpr size_t kSecondString = 82;  // the string at +310 holds at most 81 characters

#ifndef _WIN32
// The HFS path of a POSIX file or folder, in MacRoman (the stand-in speaks UTF-8; the host's
// strings are MacRoman).
std::string HFSPathOf(const std::string& posix) {
  char buffer[1024];
  if (TLFS_PosixPathToHFSPath && TLFS_PosixPathToHFSPath(posix.c_str(), buffer, sizeof buffer) == noErr)
    return UTF8ToMacRoman(buffer);
  std::string hfs = "Macintosh HD";
  for (size_t i = 1; i < posix.size(); ++i) hfs += posix[i] == '/' ? ':' : posix[i] == ':' ? '/' : posix[i];
  return UTF8ToMacRoman(hfs);
}
#endif

// Turns a caller's record into a value for the interpreter. Text, pictures and blobs are copied
// out as bytes; scalar kinds pass through a temporary variable. An array record is not converted
// and gives a default value.
CValue RecordToValue(CHost& host, const HostValueRecord& r) {
  CVar v;
  // A copy so that the record's handles stay the caller's.
  HostValueRecord copy = r;
  switch (r.kind) {
    case kText:
      if (r.u.text.text && r.u.text.length > 0) {
        long n = r.u.text.length;
        // The length comes from the caller, so the handle's real size bounds the copy: a length of
        // 50 on a 20-byte handle gives 20 bytes.
        if (n > GetHandleSize(r.u.text.text)) n = GetHandleSize(r.u.text.text);
        return CValue::Text(std::string(*r.u.text.text, (size_t)n));
      }
      return CValue::Text("");
    case kPicture:
      // From version 0x1100 on, the picture field is a reference that only the host can resolve to
      // data. Below that version it is a plain handle holding the picture's bytes, and reading one
      // as the other would misinterpret the field.
      if ((host.Version() & 0xFFFF) >= 0x1100) return CValue::Picture(host.HostPictureData(r.u.picture));
      return CValue::Picture(HandleBytes(r.u.handle.handle));
    case kBlob: return CValue::Blob(HandleBytes(r.u.handle.handle));
    default:
      if (IsArrayKind(r.kind)) return CValue();
      v.AdoptRecord(copy, &host);
      return v.Get();
  }
}

// Writes a value into a record with handles of its own (the receiver owns them). A record whose
// kind is preset (not 0 or 5) receives the value converted to that kind when it converts.
bool ValueToRecord(CHost& host, const CValue& value, HostValueRecord* r) {
  // The kind must be read before anything is written, because the record serves as both request
  // and answer. Kinds 0 and 5 mean no wish, and the value's own kind is used.
  EKind kind = (EKind)r->kind;
  if (kind == kNoKind || kind == kUndefined) kind = value.kind;
  if (kind == kUndefined) {
    memset(r, 0, sizeof *r);
    r->kind = kUndefined;
    return true;
  }
  CVar v(kind);
  CVar own(value.kind);
  if (v.Set(value)) {
    v.ToRecord(r, &host);
  } else {
    // The preset kind did not accept the value, so the record gets the value's own kind instead.
    // True therefore does not promise the preset kind; a caller that needs it has to check for
    // itself, as the variable getter does with its probe.
    if (!own.Set(value)) return false;
    own.ToRecord(r, &host);
  }
  // Give the record its own copies of the handles the variable lent.
  if (r->kind == kText && r->u.text.text) {
    // The variables v and own are locals of this function, so the record must not go on using
    // handles that belong to them.
    r->u.text.text = NewHandleWith(*r->u.text.text, GetHandleSize(r->u.text.text));
    // When the copy cannot be allocated, the length is zeroed too, so that the record never
    // announces characters it has no handle for.
    if (!r->u.text.text) r->u.text.length = 0;
  } else if ((r->kind == kBlob || (r->kind == kPicture && (host.Version() & 0xFFFF) < 0x1100)) && r->u.handle.handle) {
    // Pictures are duplicated only below version 0x1100, where the field holds a handle. Later it
    // holds a reference, which must not be dereferenced as one.
    r->u.handle.handle = NewHandleWith(*r->u.handle.handle, GetHandleSize(r->u.handle.handle));
  }
  return true;
}

// Gives the handle's bytes up to the first NUL, or all of them when there is none. Anything behind
// the NUL is not part of the statement.
std::string HandleText(Handle h) {
  std::string s = HandleBytes(h);
  // Statements may arrive NUL-terminated.
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

// The text of a token handle, or false when it is none of the host's.
bool TokenText(Handle tokens, std::string* text) {
  // A token handle is a 4-byte tag followed by the source text. Fewer than 4 bytes or another tag
  // means it did not come from NewTokens, and the output text is left untouched; exactly 4 bytes
  // is a valid, empty statement.
  std::string bytes = HandleBytes(tokens);
  if (bytes.size() < 4) return false;
  uint32_t tag;
  memcpy(&tag, bytes.data(), 4);
  if (tag != (uint32_t)kTokenTag) return false;
  *text = bytes.substr(4);
  return true;
}

// Tokens here are the source text itself behind the tag, so running them parses the text again.
// Ten characters make a 14-byte handle. The tag is stored in the machine's byte order, which
// TokenText relies on. The handle belongs to the receiver.
Handle NewTokens(const std::string& text) {
  std::string bytes(4, '\0');
  uint32_t tag = kTokenTag;
  memcpy(&bytes[0], &tag, 4);
  bytes += text;
  return NewHandleWith(bytes.data(), (long)bytes.size());
}

// Folds every nonzero result of Execute into -1, the one failure code callers of these selectors
// see.
short RunStatements(CHost& host, const std::string& text) {
  return host.Execute(text) == 0 ? 0 : -1;
}

// Evaluates the text even when there is no record to fill; the result is then dropped and the call
// succeeds. A failed conversion is reported after the evaluation, so the expression's side effects
// have already happened.
short EvaluateInto(CHost& host, const std::string& text, HostValueRecord* record) {
  CValue v;
  if (host.Evaluate(text, &v) != 0) return -1;
  if (!record) return 0;
  if (!ValueToRecord(host, v, record)) {
    host.SetStatementError("the result does not convert to kind " + std::to_string(record->kind));
    return -1;
  }
  return 0;
}

}  // namespace

// A folder as the host names it to 4D code: HFS-style with its trailing ":" in the Mac OS X build,
// and in the Windows host the native path of Wine's drive Z: (the Unix root) with its trailing
// backslash. Host characters (MacRoman).
std::string NativeFolderPath(const std::string& posix) {
#ifdef _WIN32
  // A folder of another drive keeps its letter.
  std::string native = posix.size() >= 2 && posix[1] == ':' ? "" : "Z:";
  // "/home/x" becomes "Z:\home\x\", while "C:/data" keeps its letter and becomes "C:\data\". The
  // string holds at least two characters by now, so looking at its last one is valid.
  for (char c : posix) native += c == '/' ? '\\' : c;
  if (native.back() != '\\') native += '\\';
  return UTF8ToMacRoman(native);
#else
  std::string hfs = HFSPathOf(posix);
  // A path that already ends in a colon is not given a second one, since a doubled colon means the
  // parent folder in HFS paths.
  if (hfs.empty() || hfs.back() != ':') hfs += ':';
  return hfs;
#endif
}

std::string NativeFilePath(const std::string& posix) {
#ifdef _WIN32
  std::string native = NativeFolderPath(posix);
  // NativeFolderPath ends its result with a backslash in every case, so exactly one character has
  // to go.
  native.pop_back();  // a file has no trailing backslash
  return native;
#else
  return HFSPathOf(posix);
#endif
}

OSErr PosixPathOfHostPath(const std::string& path, std::string* posix) {
#ifdef _WIN32
  // Setting bit 0x20 folds an ASCII capital to its small letter, so one range test covers both
  // cases. Two characters are enough to match, so on Windows a volume with a one-letter name is
  // read as a drive.
  const bool drive = path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
  if (drive || path.find('\\') != std::string::npos) {
    std::string p = MacRomanToUTF8(path);
    for (char& c : p)
      if (c == '\\') c = '/';
    // "Z:\tmp\a" becomes "/tmp/a", and a bare "Z:" becomes empty and then "/". Other drives keep
    // their letter: "C:\x" becomes "C:/x".
    if (drive && (p[0] == 'Z' || p[0] == 'z')) p.erase(0, 2);  // Wine's drive Z: is the Unix root
    *posix = p.empty() ? "/" : p;
    return noErr;
  }
#endif
  char converted[1024];
  // Everything else is treated as an HFS path. On an error the output string is left as it was, so
  // callers must check the result before they use it.
  const OSErr err = TLFS_HFSPathToPosixPath(path.c_str(), converted, sizeof converted);
  if (err == noErr) *posix = converted;
  return err;
}

// Shared with the engine services.
bool HostTokenize(CHost& host, const std::string& text, Handle* tokens) {
  // Parsing serves only as a syntax check; the parsed code is thrown away. The text is tried as
  // statements first and then as an expression, because a formula alone need not be a valid
  // statement. The error text is taken from the first attempt, before the second parse runs.
  CMethodCode code;
  if (!host.Interpreter().Parse(text, "", &code)) {
    host.SetStatementError(host.Interpreter().Error());
    std::unique_ptr<CExpr> expr;
    if (!host.Interpreter().ParseExpression(text, &expr)) return false;
  }
  *tokens = NewTokens(text);
  return *tokens != nullptr;
}

// Answers -50 for a handle without the token tag, otherwise the 0 or -1 of EvaluateInto. A null
// record still runs the tokens.
short HostExecTokensFunc(CHost& host, Handle tokens, HostValueRecord* record) {
  std::string text;
  if (!TokenText(tokens, &text)) return -50;
  return EvaluateInto(host, text, record);
}

// ---------------------------------------------------------------------------------------------

void RegisterFormServices(CHost& host);  // Forms.cpp

// Binds each selector to a handler that takes its arguments from the parameter block and writes
// its answers into the same block. Several fields serve both ways, so a handler has to read an
// argument before it stores an answer over it.
void CHost::RegisterDefaultServices() {
  using P = ParameterBlock;

  // ---- binding and program information ----
  OnSelector(kFDSel_GetProcResID, [](CHost& h, P& b) { b.fLong1 = (uint16_t)h.fProcResId; });
  OnSelector(kFDSel_GetProgramInfo, [](CHost& h, P& b) {
    b.fLong1 = (int32_t)h.ProgramFlags();
    uint32_t v = h.fVersion & 0xFFFF;
    // Splits the version into hexadecimal digits and packs them in another order above the
    // original. Version 0x1123 has major 0x11, minor 2 and fix 3, which gives 0x32111123.
    uint32_t major = (v >> 8) & 0xFF, minor = (v >> 4) & 0xF, fix = v & 0xF;
    b.fLong2 = (int32_t)((fix << 28) | (minor << 24) | (major << 16) | v);
    SetBPStr(&b, 10, UTF16ToMacRoman(MacRomanToUTF16(h.fStructureName)));
    SetBI16(&b, 280, (int16_t)-100);  // the boot volume
  });
  OnSelector(kFDSel_GetPlatformInterface, [](CHost& h, P& b) { b.fLong1 = (int32_t)h.fPlatformInterface; });
  OnSelector(kFDSel_GetStructureFolderPath, [](CHost& h, P& b) {
    if (h.fRoot.empty()) {
      b.fError = -43;
      return;
    }
    SetBPStr(&b, 10, NativeFolderPath(h.StructureFolder()));
  });
  OnSelector(kFDSel_GetFolderPath, [](CHost& h, P& b) {
    // The caller passes the buffer at +280 and its size in fLong4, and gets the number of bytes
    // written back in fLong4.
    char* buffer = (char*)BPtr(&b, 280);
    long size = b.fLong4;
    if (b.fLong2 != (int32_t)'PATH' || !buffer || size < 1 || h.fRoot.empty()) {
      b.fError = -50;
      return;
    }
    std::string path = NativeFolderPath(h.PreferencesFolder());
    // A longer path is cut to the buffer, and no NUL is added: a 40-byte path in a 32-byte buffer
    // stores 32 bytes and answers 32. The caller has to go by the count.
    long n = (long)path.size() < size ? (long)path.size() : size;
    memcpy(buffer, path.data(), (size_t)n);
    b.fLong4 = n;
  });

  // ---- processes and events ----
  OnSelector(kFDSel_CurrentProcess, [](CHost& h, P& b) { b.fLong1 = h.CurrentProcess(); });
  OnSelector(kFDSel_GetProcessInfo, [](CHost& h, P& b) {
    SetBPStr(&b, 310, h.ProcessName(b.fLong1), kSecondString);
    b.fLong2 = h.ProcessState(b.fLong1);
  });
  OnSelector(kFDSel_GetNumProcesses, [](CHost& h, P& b) {
    b.fLong1 = h.CountProcesses();
    b.fLong2 = h.CountLiveProcesses();
  });
  // A process that freezes itself is switched away inside this call, which returns only after it
  // has been unfrozen and scheduled again.
  OnSelector(kFDSel_FreezeProcess, [](CHost& h, P& b) { h.fProcesses->Freeze(b.fLong1); });
  OnSelector(kFDSel_UnfreezeProcess, [](CHost& h, P& b) { h.fProcesses->Unfreeze(b.fLong1); });
  // Putting the current process to sleep returns after it wakes. For another process this only
  // sets the wake-up tick. Zero or fewer ticks clear a pending sleep without yielding.
  OnSelector(kFDSel_PutProcessToSleep, [](CHost& h, P& b) { h.fProcesses->Sleep(b.fLong1, b.fLong2); });
  OnSelector(kFDSel_BringProcessToFront, [](CHost&, P&) {});
  OnSelector(kFDSel_KillProcess, [](CHost& h, P&) {
    // Process 1 is the thread that drives the host and has no coroutine to leave, so the request
    // is only recorded as a problem.
    if (h.CurrentProcess() == 1) {
      h.AddProblem("the main process was asked to end itself");
      return;
    }
    // EndCurrent switches to another process for good. Control never returns to the plug-in code
    // that asked, and its frames are not unwound.
    h.fProcesses->EndCurrent();
  });
  // Other processes may run before this returns, so host state read before a yield can be out of
  // date after it.
  OnSelector(kFDSel_YieldToOthers, [](CHost& h, P&) { h.fProcesses->Reschedule(); });
  OnSelector(kFDSel_YieldAbsolute, [](CHost& h, P&) { h.fProcesses->Reschedule(); });
  OnSelector(kFDSel_IsProcessDying, [](CHost& h, P& b) {
    auto* p = h.fProcesses->Current();
    b.fFlag1 = p && p->dying ? 1 : 0;
  });
  OnSelector(kFDSel_CheckFreeStack, [](CHost& h, P& b) {
    auto* p = h.fProcesses->Current();
    // A value of zero or more in fFreeStack overrides the measurement. The default of 262144 bytes
    // serves the main process, which has no stack of its own in the table.
    long free = h.fFreeStack >= 0 ? h.fFreeStack : 256 * 1024;
    if (h.fFreeStack < 0 && p && p->stack) {
      // What is left below this frame on the process's own stack.
      char here;
      // The address of a local stands for the stack pointer. Stacks grow downward here, so the
      // distance to the lowest address is what remains: a local 0x40000 above the bottom means
      // 262144 bytes. The range test keeps the default when the local lies outside this stack.
      uintptr_t at = (uintptr_t)&here, bottom = (uintptr_t)p->stack.get();
      if (at > bottom && at < bottom + p->stackSize) free = (long)(at - bottom);
    }
    // The free amount is answered whether or not the request fits.
    if (b.fLong1 > free) b.fError = -1;
    b.fLong2 = free;
  });
  OnSelector(kFDSel_GetNextEvent, [](CHost& h, P& b) {
    auto* event = (EventRecord*)b.fHandle;
    auto* p = h.fProcesses->Current();
    uint16_t mask = (uint16_t)b.fLong1;
    // Cleared first, so that every early exit reports that no event was found.
    b.fLong4 = 0;
    if (!event) return;
    if (p) {
      for (auto it = p->events.begin(); it != p->events.end(); ++it) {
        // The mask has 16 bits, one for each event kind below 16: kind 3 needs bit 0x0008. Higher
        // kinds have no bit and always match. The oldest match is taken, and events that do not
        // match stay queued in order.
        bool matches = it->what >= 16 || (mask & (1u << it->what)) != 0;
        if (matches) {
          *event = *it;
          p->events.erase(it);
          b.fLong4 = 1;
          return;
        }
      }
    }
    // Without a match the caller gets an event of kind 0 that still carries the current tick, as
    // code that only wants the time expects.
    memset(event, 0, sizeof *event);
    event->when = (UInt32)h.Ticks();
  });
  OnSelector(kFDSel_PostProcessEvent, [](CHost& h, P& b) {
    auto* p = h.fProcesses->Find(b.fLong1);
    if (!p || p->ended || !b.fHandle) {
      b.fError = -1;
      return;
    }
    // The event is copied, so the caller may reuse its record at once. Posting does not wake a
    // target that sleeps or is frozen.
    p->events.push_back(*(const EventRecord*)b.fHandle);
  });
  OnSelector(kFDSel_NewProcess, [](CHost& h, P& b) {
    void* procedure = b.fHandle;
    if (!procedure || b.fLong1 != (int32_t)kFDCodeType_Native) {
      b.fError = -50;
      return;
    }
    std::string name = BPStr(&b, 310, kSecondString);
    auto run = reinterpret_cast<void (*)()>(procedure);
    // fLong1 changes its meaning here: on entry it gave the code type, on return it is the new
    // process's number.
    b.fLong1 = h.NewProcess(name, [run]() { run(); }, b.fLong3);
  });
  OnSelector(kFDSel_ExecIndProc, [](CHost& h, P& b) {
    if (!h.CallMethodID(b.fLong1, {}, nullptr)) b.fError = -1;
  });

  // ---- windows ----
  OnSelector(kFDSel_GetWindowProcess, [](CHost& h, P& b) { b.fLong1 = h.WindowProcess(b.fHandle); });
  OnSelector(kFDSel_SetWindowProcess, [](CHost& h, P& b) { h.SetWindowProcessOf(b.fHandle, b.fLong1); });
  OnSelector(kFDSel_SetExWindowTitle, [](CHost& h, P& b) { h.SetWindowTitleOf(b.fHandle, BPStr(&b, 10)); });
  OnSelector(kFDSel_FloatingWindow, [](CHost&, P&) {});
  OnSelector(kFDSel_SetWindowFocusable, [](CHost& h, P& b) { h.fWindowFocus[b.fHandle].first = b.fFlag1 != 0; });
  OnSelector(kFDSel_IsWindowFocusable, [](CHost& h, P& b) {
    // Uses find so that a mere question adds no entry. A window without an entry counts as
    // focusable.
    auto it = h.fWindowFocus.find(b.fHandle);
    b.fFlag1 = it == h.fWindowFocus.end() ? 1 : it->second.first;
  });
  OnSelector(kFDSel_SetWindowFocused, [](CHost& h, P& b) {
    h.fWindowFocus[b.fHandle].second = b.fFlag1 != 0;
    if (b.fFlag1) h.fFocusedWindow = b.fHandle;
    else if (h.fFocusedWindow == b.fHandle) h.fFocusedWindow = nullptr;
  });
  OnSelector(kFDSel_IsWindowFocused, [](CHost& h, P& b) { b.fFlag1 = b.fHandle && h.fFocusedWindow == b.fHandle; });
  OnSelector(kFDSel_GetFocusedWindow, [](CHost& h, P& b) { b.fHandle = h.fFocusedWindow; });
  OnSelector(kFDSel_GetProcEditTE, [](CHost&, P& b) { b.fLong1 = 0; });
  OnSelector(kFDSel_CalcProcEditLine, [](CHost&, P& b) { b.fError = 0; });
  OnSelector(kFDSel_GetDialogFromWindow, [](CHost& h, P& b) {
    b.fLong1 = (int32_t)(uintptr_t)h.DialogOfWindow(BPtr(&b, 276));
  });
  OnSelector(kFDSel_GetWindowFromDialog, [](CHost& h, P& b) {
    SetBPtr(&b, 276, h.WindowOfDialog(BPtr(&b, 272)));
  });

  // ---- variables ----
  auto getVariable = [](bool interprocess) {
    // One body serves the process and the interprocess selectors; the captured flag only decides
    // whether the name gets its prefix.
    return [interprocess](CHost& h, P& b) {
      auto* record = (HostValueRecord*)b.fHandle;
      if (!record) {
        b.fError = -50;
        return;
      }
      std::string name = BPStr(&b, 10);
      // "vCount" becomes "<>vCount", while a name that already has the prefix is left alone.
      if (interprocess && name.compare(0, 2, "<>") != 0) name = "<>" + name;
      // Looking a variable up must not create it. A missing one is answered with kind kUndefined
      // and is no error.
      CVar* v = h.FindVariable(name, 0, false, kNoKind, 255);
      if (!v) {
        memset(record, 0, 2);
        record->kind = kUndefined;
        return;
      }
      // A record preset to another single kind (a string, say) receives the value converted to
      // it, with handles of its own; otherwise the variable's own kind, with its handles lent.
      uint8_t preset = record->kind;
      if (!v->IsArray() && preset != kNoKind && preset != kUndefined && preset != v->Kind() && !IsArrayKind(preset)) {
        HostValueRecord r;
        memset(&r, 0, sizeof r);
        r.kind = preset;
        // The probe is needed because ValueToRecord falls back to the value's own kind and still
        // succeeds. Without it, a record preset to a string could come back as something else; a
        // failed probe leads on to the variable's own kind below.
        CVar probe((EKind)preset);
        if (probe.Set(v->Get()) && ValueToRecord(h, v->Get(), &r)) {
          memcpy(record, &r, sizeof r);
          return;
        }
      }
      HostValueRecord r;
      v->ToRecord(&r, &h);
      // An array goes into the caller's array record (12 bytes); any other value fills the record.
      memcpy(record, &r, v->IsArray() ? sizeof(HostArrayRecord) : sizeof r);
    };
  };
  auto setVariable = [](bool interprocess) {
    return [interprocess](CHost& h, P& b) {
      auto* record = (HostValueRecord*)b.fHandle;
      std::string name = BPStr(&b, 10);
      if (!record || name.empty()) {
        b.fError = -50;
        return;
      }
      if (interprocess && name.compare(0, 2, "<>") != 0) name = "<>" + name;
      // Unlike the getter, this creates a variable that does not exist yet.
      CVar* v = h.FindVariable(name, 0, true, kNoKind, 255);
      if (!v) {
        b.fError = -1;
        return;
      }
      HostValueRecord r;
      // An array record fills only the first 12 bytes of r, so the rest is zeroed rather than left
      // undefined.
      memset(&r, 0, sizeof r);
      memcpy(&r, record, IsArrayKind(record->kind) ? sizeof(HostArrayRecord) : sizeof r);
      if (!v->AdoptRecord(r, &h)) b.fError = -1;
    };
  };
  OnSelector(kFDSel_GetVariable, getVariable(false));
  OnSelector(kFDSel_SetVariable, setVariable(false));
  OnSelector(kFDSel_GetVariableIP, getVariable(true));
  OnSelector(kFDSel_SetVariableIP, setVariable(true));
  OnSelector(kFDSel_GetProcessVariable, getVariable(false));
  OnSelector(kFDSel_SetProcessVariable, setVariable(false));
  OnSelector(kFDSel_GetIPVariable, getVariable(true));
  OnSelector(kFDSel_UpdateVariables, [](CHost&, P&) {});

  // ---- value formatting ----
  OnSelector(kFDSel_FormatValue, [](CHost&, P& b) {
    // The format and the formatted answer share the field at +310, so the format has to be read
    // out before the answer is stored.
    std::string format = BPStr(&b, 310, kSecondString);
    std::string text;
    // fLong1 names the kind of the value, and 0 stands for the string at +10. Dates and times take
    // their format as a number in fLong2; the other kinds use the format string.
    switch (b.fLong1) {
      case kLongint: text = FormatLong(b.fValue, format); break;
      case kBoolean: text = FormatBoolean(b.fShort != 0, format); break;
      case kReal: {
        double d;
        // Copied bytewise, since the 8 bytes in the block need not be aligned for a double.
        memcpy(&d, b.fReal, 8);
        text = FormatRealWith(d, format);
        break;
      }
      case kDate: {
        HostDateRecord date;
        memcpy(&date, (const char*)&b + 298, 6);
        text = FormatDate(date, b.fLong2);
        break;
      }
      case kTime: text = FormatTime(b.fValue, b.fLong2); break;
      case 0: text = FormatString(BPStr(&b, 10), format); break;
      default: b.fError = -50; return;
    }
    SetBPStr(&b, 310, text, kSecondString);
  });

  // ---- methods and statements ----
  OnSelector(kFDSel_GetMethodID, [](CHost& h, P& b) { b.fLong1 = h.MethodID(BPStr(&b, 10)); });
  OnSelector(kFDSel_CallMethodID, [](CHost& h, P& b) {
    Handle records = (Handle)b.fHandle;
    long count = b.fLong2;
    // Record 0 is for the result and records 1 to count are the parameters, so two parameters need
    // a handle of at least three records.
    if (count < 0 || !records || GetHandleSize(records) < (count + 1) * (long)sizeof(HostValueRecord)) {
      b.fError = -50;
      return;
    }
    std::vector<CValue> params;
    for (long i = 1; i <= count; ++i) {
      HostValueRecord r;
      memcpy(&r, *records + i * sizeof(HostValueRecord), sizeof r);
      params.push_back(RecordToValue(h, r));
    }
    CValue result;
    if (!h.CallMethodID(b.fLong1, params, &result)) {
      b.fError = -1;
      return;
    }
    if (result.kind != kUndefined) {
      HostValueRecord r0;
      // The record is read for its preset kind, which asks for a conversion of the result. The
      // handle is dereferenced again because the method ran in between and its block may have
      // moved. A method without a result leaves record 0 as it was.
      memcpy(&r0, *records, sizeof r0);
      if (ValueToRecord(h, result, &r0)) memcpy(*records, &r0, sizeof r0);
    }
  });
  OnSelector(kFDSel_TokenizeProc, [](CHost& h, P& b) {
    Handle tokens = nullptr;
    if (!b.fHandle || !HostTokenize(h, HandleText((Handle)b.fHandle), &tokens)) {
      b.fError = -1;
      return;
    }
    SetBPtr(&b, 272, tokens);
  });
  OnSelector(kFDSel_ExecTokenizedProc, [](CHost& h, P& b) {
    std::string text;
    if (!TokenText((Handle)b.fHandle, &text)) {
      b.fError = -50;
      return;
    }
    b.fError = RunStatements(h, text);
  });
  OnSelector(kFDSel_ExecTokenizedFunc, [](CHost& h, P& b) {
    b.fError = HostExecTokensFunc(h, (Handle)b.fHandle, (HostValueRecord*)BPtr(&b, 272));
  });
  OnSelector(kFDSel_ByteSwapTokens, [](CHost&, P&) {});
  // Detokenizing answers a new TextEdit record holding the statement's text; the plug-in disposes
  // of it.
  OnSelector(kFDSel_DetokenizeProc, [](CHost&, P& b) {
    std::string text;
    b.fHandle = nullptr;
    if (!TokenText((Handle)BPtr(&b, 272), &text)) {
      b.fError = -50;
      return;
    }
    TEHandle te = TENew(nullptr, nullptr);
    if (te) TESetText(text.data(), (long)text.size(), te);
    // TESetText returns no error, so a missing text or a length that differs is the sign that the
    // text did not fit in memory.
    if (!te || TEGetText(te) == nullptr || (**te).teLength != (short)text.size()) {
      TEDispose(te);
      b.fError = memFullErr;
      return;
    }
    b.fHandle = te;
  });
  OnSelector(kFDSel_ExecProc, [](CHost& h, P& b) {
    if (!b.fHandle) {
      b.fError = -50;
      return;
    }
    b.fError = RunStatements(h, HandleText((Handle)b.fHandle));
  });
  auto execFunc = [](CHost& h, P& b) {
    if (!b.fHandle) {
      b.fError = -50;
      return;
    }
    b.fError = EvaluateInto(h, HandleText((Handle)b.fHandle), (HostValueRecord*)BPtr(&b, 272));
  };
  OnSelector(kFDSel_ExecFunc, execFunc);
  OnSelector(kFDSel_ExecFuncReal, execFunc);
  OnSelector(kFDSel_GetCommandName, [](CHost& h, P& b) {
    std::string name = h.CommandName(b.fShort);
    if (name.empty()) {
      b.fError = -1;
      return;
    }
    SetBPStr(&b, 310, name, kSecondString);
  });

  // ---- alerts, editors, tips ----
  OnSelector(kFDSel_AlertV6, [](CHost& h, P& b) {
    std::string text = PStr((const unsigned char*)BPtr(&b, 272));
    h.ShowAlert(text, CShown::kAlert);
    if (h.fLogging && !h.fLog.empty()) h.fLog.back().note = text;
  });
  OnSelector(kFDSel_Confirm, [](CHost& h, P& b) {
    std::string text = PStr((const unsigned char*)BPtr(&b, 272));
    // The answer comes from the host's prepared answers, not from a dialog: 1 stands for OK and 2
    // for Cancel, both in the record of what was shown and in fLong2.
    bool ok = h.TakeConfirmAnswer();
    h.RecordShown(CShown::kConfirm, text).answer = ok ? 1 : 2;
    if (h.fEcho) *h.fEcho << "[confirm] " << text << (ok ? " -> OK\n" : " -> Cancel\n");
    b.fLong2 = ok ? 1 : 2;
  });
  OnSelector(kFDSel_DoAbout, [](CHost& h, P&) { h.RecordShown(CShown::kAbout, ""); });
  // The request is only counted; the host itself goes on running.
  OnSelector(kFDSel_Quit, [](CHost& h, P&) { ++h.fQuitRequests; });
  OnSelector(kFDSel_EditPict, [](CHost& h, P& b) {
    h.RecordShown(CShown::kPictureEditor, BPStr(&b, 10));
    std::string data;
    b.fLong1 = 0;
    if (h.TakeEditedPicture(&data)) SetBPtr(&b, 272, NewHandleWith(data.data(), (long)data.size()));
  });
  OnSelector(kFDSel_EditFormula, [](CHost& h, P& b) {
    h.RecordShown(CShown::kFormulaEditor, HandleBytes((Handle)b.fHandle));
    std::string text;
    b.fLong1 = 0;
    // No prepared formula counts as a cancelled editor: fLong1 stays 0 and the caller's handle
    // keeps its text.
    if (!h.TakeEditedFormula(&text)) return;
    Handle t = (Handle)b.fHandle;
    if (t) {
      // The caller's own handle is resized, so its other references to it stay valid.
      // SetHandleSize reports failure only through MemError, which has to be checked before the
      // copy.
      SetHandleSize(t, (long)text.size());
      if (MemError() != noErr) {
        b.fError = MemError();
        return;
      }
      if (!text.empty()) memcpy(*t, text.data(), text.size());
    } else {
      t = NewHandleWith(text.data(), (long)text.size());
      b.fHandle = t;
    }
    b.fLong1 = 1;
  });
  OnSelector(kFDSel_CreateTip, [](CHost& h, P& b) {
    std::string text = BPStr(&b, 10);
    // The tag says that fLong3 and fLong4 carry a position. It is added to the recorded text, so
    // "Save" at 10 and 20 is recorded as "Save @10,20".
    if (b.fLong2 == (int32_t)'WHER')
      text += " @" + std::to_string(b.fLong3) + "," + std::to_string(b.fLong4);
    h.RecordShown(CShown::kTip, text);
  });
  OnSelector(kFDSel_TipsEnabled, [](CHost& h, P& b) { b.fLong1 = h.TipsEnabled() ? 1 : 0; });
  OnSelector(kFDSel_SetTipsEnabled, [](CHost& h, P& b) { h.fTipsEnabled = b.fLong1 != 0; });
  OnSelector(kFDSel_GetCurrentTE, [](CHost&, P& b) { b.fHandle = nullptr; });

  // ---- printing, environment, numbers, texts ----
  OnSelector(kFDSel_IsPrinterBusy, [](CHost& h, P& b) { b.fLong1 = h.fPrinterBusy || h.fPrinterAcquired ? 1 : 0; });
  OnSelector(kFDSel_AcquirePrinter, [](CHost& h, P& b) {
    if (!h.AcquirePrinterFlag()) b.fError = -1;
  });
  OnSelector(kFDSel_ReleasePrinter, [](CHost& h, P&) { h.fPrinterAcquired = false; });
  OnSelector(kFDSel_SetupMacOSEnv, [](CHost& h, P&) { h.SetMacEnv(true); });
  OnSelector(kFDSel_Setup4DEnv, [](CHost& h, P&) { h.SetMacEnv(false); });
  OnSelector(kFDSel_SetMessages, [](CHost& h, P& b) { h.fMessages = b.fLong1 != 0; });
  OnSelector(kFDSel_Reals64, [](CHost&, P& b) {
    // The plug-in must ask with the tag 'real'. The answer 8 is the size in bytes of the reals
    // exchanged in the block.
    if (b.fValue != (int32_t)'real') {
      b.fError = -50;
      return;
    }
    b.fShort = 8;
  });
  // Converts in place: the 64-bit result replaces the 80-bit number in the same field, and the
  // next selector does the reverse.
  OnSelector(kFDSel_SwapReal80To64, [](CHost&, P& b) { Real80To64(b.fReal); });
  OnSelector(kFDSel_SwapReal64To80, [](CHost&, P& b) { Real64To80(b.fReal); });
  OnSelector(kFDSel_StringsEqual, [](CHost&, P& b) {
    b.fFlag1 = EqualIgnoringCaseAndMarks(BPStr(&b, 310, kSecondString), BPStr(&b, 10)) ? 1 : 0;
  });
  OnSelector(kFDSel_ConvertCharset, [](CHost&, P& b) {
    const char* source = (const char*)BPtr(&b, 280);
    char* destination = (char*)BPtr(&b, 284);
    // Direction 2 converts Mac text to ANSI and 3 converts it back; any other direction, or an
    // fLong2 other than 4, is refused before memory is touched.
    if (!source || !destination || b.fLong2 != 4 || (b.fLong1 != 2 && b.fLong1 != 3)) {
      b.fError = -50;
      return;
    }
    std::string s = source;
    std::string d = b.fLong1 == 2 ? MacToAnsi(s) : AnsiToMac(s);
    // The terminating NUL is copied too. The destination must have room for the whole converted
    // text and that byte, as no size is read from the block.
    memcpy(destination, d.c_str(), d.size() + 1);
  });

  // ---- tables, fields, records, server data and database files (Tables.cpp) ----
  RegisterTableServices();

  // ---- host forms and dialogs (Forms.cpp) ----
  RegisterFormServices(*this);

  // ---- client and server in one host (ClientServer.cpp; after the server data services) ----
  RegisterClientServerServices();
}

}  // namespace tlhost
