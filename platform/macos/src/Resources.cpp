// Resource Manager stand-in: open files, the chain, resource handles and strings (Resources.h).
#include "Resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CallLog.h"
#include "Files.h"
#include "MacRoman.h"
#include "ResourceFormat.h"
#include "ResourcesInternal.h"
#include "MacOSTesting.h"

namespace {

using tlcalls::TypeText;

// ---- where a file's bytes live ----

class CFork {
 public:
  // The virtual destructor closes the underlying file, so dropping the unique_ptr that holds a
  // fork is enough to release it on success and error paths alike.
  virtual ~CFork() = default;
  virtual OSErr Read(std::vector<uint8_t>* bytes) = 0;
  virtual OSErr Write(const std::vector<uint8_t>& bytes) = 0;
};

// A fork held open through the File Manager (resource fork or data fork of an FSSpec).
class CFileManagerFork : public CFork {
 public:
  // Takes ownership of an already open refNum; callers must not FSClose it once this object
  // exists.
  explicit CFileManagerFork(short refNum) : fRefNum(refNum) {}
  ~CFileManagerFork() override { FSClose(fRefNum); }
  OSErr Read(std::vector<uint8_t>* bytes) override {
    long eof = 0;
    OSErr err = GetEOF(fRefNum, &eof);
    // The file mark is shared by reads and writes on this refNum, so both Read and Write move it
    // back to the start before transferring.
    if (err == noErr) err = SetFPos(fRefNum, fsFromStart, 0);
    if (err != noErr) return err;
    bytes->assign(static_cast<size_t>(eof), 0);
    long count = eof;
    // An empty fork skips FSRead and comes back as noErr with an empty vector; it is Install that
    // turns emptiness into eofErr.
    err = eof > 0 ? FSRead(fRefNum, &count, bytes->data()) : static_cast<OSErr>(noErr);
    if (err != noErr) return err;
    // FSRead rewrites count with what was delivered, so a short read becomes ioErr instead of a
    // vector with a zero-filled tail.
    return count == eof ? static_cast<OSErr>(noErr) : static_cast<OSErr>(ioErr);
  }
  OSErr Write(const std::vector<uint8_t>& bytes) override {
    OSErr err = SetFPos(fRefNum, fsFromStart, 0);
    long count = static_cast<long>(bytes.size());
    if (err == noErr && count > 0) err = FSWrite(fRefNum, &count, bytes.data());
    // The length is set last. Writing 300 bytes over a 500-byte fork leaves 200 old bytes at the
    // end until SetEOF cuts them off.
    if (err == noErr) err = SetEOF(fRefNum, static_cast<long>(bytes.size()));
    return err;
  }

 private:
  short fRefNum;
};

// The data fork of a POSIX path, held open as a descriptor.
class CPosixFork : public CFork {
 public:
  explicit CPosixFork(int fd) : fFD(fd) {}
  ~CPosixFork() override { close(fFD); }
  // Sizes the buffer from the end offset, then loops because pread may deliver less than asked.
  // Each call gets an explicit offset, so the position moved by lseek doesn't matter. A return of
  // 0 before the buffer is full means the file shrank meanwhile and counts as ioErr.
  OSErr Read(std::vector<uint8_t>* bytes) override {
    const off_t end = lseek(fFD, 0, SEEK_END);
    if (end < 0 || end > LONG_MAX) return ioErr;
    bytes->assign(static_cast<size_t>(end), 0);
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = pread(fFD, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
      if (n <= 0) return ioErr;
      done += static_cast<size_t>(n);
    }
    return noErr;
  }
  OSErr Write(const std::vector<uint8_t>& bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(fFD, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) return ioErr;
      done += static_cast<size_t>(n);
    }
    // Trims what is left of a longer earlier version, and runs only after all bytes are written.
    return ftruncate(fFD, static_cast<off_t>(bytes.size())) == 0 ? static_cast<OSErr>(noErr) : static_cast<OSErr>(ioErr);
  }

 private:
  int fFD;
};

// ---- the model ----

struct CFile;

// One resource, with or without a handle. Its bytes can exist twice: in fData and in the handle
// the program edits. The two may differ until Commit copies the handle back. fFile is a plain back
// pointer to the owning file.
struct CRes {
  CFile* fFile = nullptr;
  ResType fType = 0;
  ResID fID = 0;
  bool fHasName = false;
  std::string fName;
  UInt8 fAttrs = 0;            // with resChanged
  std::vector<uint8_t> fData;  // the data as last read or committed
  bool fCommitted = false;     // fData is the resource's data (false for an added, unwritten one)
  Handle fHandle = nullptr;
};

// Resources are held by unique_ptr so that their addresses stay fixed while the vector grows or
// shrinks; the handle map stores those addresses.
struct CTypeList {
  ResType fType;
  std::vector<std::unique_ptr<CRes>> fRes;
};

// An open file and all its resources, read in full when opened. Pending changes show in three
// places, which HasChanges checks together: fDirty, mapChanged in fMapAttrs, and resChanged on a
// single resource.
struct CFile {
  ResFileRefNum fRef = 0;
  std::unique_ptr<CFork> fFork;  // null for the system file
  std::string fIdentity;         // canonical path and fork, to find a file opened again
  UInt16 fMapAttrs = 0;
  bool fWritable = false;
  bool fDirty = false;  // data committed since the file was last written
  std::vector<CTypeList> fTypes;

  // The pointer goes into the fTypes vector, so adding a type to the file may invalidate it.
  CTypeList* FindType(ResType type) {
    for (CTypeList& t : fTypes)
      if (t.fType == type) return &t;
    return nullptr;
  }
};

// The state shared by all calls. The system file is pushed first and is not removed, so fChain has
// at least one entry.
struct CManager {
  std::vector<std::unique_ptr<CFile>> fChain;  // [0] is the system file, the top is last
  ResFileRefNum fCurrent = kSystemResFile;
  ResFileRefNum fNextRef = 1000;
  OSErr fErr = noErr;
  bool fResLoad = true;
  // Maps handles back to resources with non-owning pointers. An entry has to go before its CRes is
  // destroyed, or ResOf would follow a dangling pointer.
  std::unordered_map<Handle, CRes*> fHandles;

  CManager() {
    auto system = std::make_unique<CFile>();
    system->fRef = kSystemResFile;
    system->fWritable = true;
    fChain.push_back(std::move(system));
  }
};

// The single manager, built on the first call, so no initialising call is needed before using the
// API.
CManager& M() {
  static CManager manager;
  return manager;
}

inline void SetErr(OSErr err) { M().fErr = err; }

long IndexOfFile(ResFileRefNum ref) {
  const auto& chain = M().fChain;
  for (size_t i = 0; i < chain.size(); ++i)
    if (chain[i]->fRef == ref) return static_cast<long>(i);
  return -1;
}

CFile* FileOf(ResFileRefNum ref) {
  const long i = IndexOfFile(ref);
  return i < 0 ? nullptr : M().fChain[static_cast<size_t>(i)].get();
}

// The files a search visits: the current one, then every file below it.
std::vector<CFile*> SearchOrder(bool oneDeep) {
  std::vector<CFile*> files;
  // With the chain system, A, B, C and B current, the result is B, A, system; C is above the
  // current file and is not visited. One deep gives just B. If the current ref is not in the
  // chain, the search starts at the top.
  long i = IndexOfFile(M().fCurrent);
  if (i < 0) i = static_cast<long>(M().fChain.size()) - 1;
  for (; i >= 0; --i) {
    files.push_back(M().fChain[static_cast<size_t>(i)].get());
    if (oneDeep) break;
  }
  return files;
}

// The order of the tests matters: HGetState is asked only about a value that TLMem_IsHandle has
// accepted as a handle. The resource bit then separates it from an ordinary handle that reuses the
// same value.
bool IsLiveResourceHandle(Handle h) {
  return h && TLMem_IsHandle(h) && (HGetState(h) & kHandleIsResourceMask) != 0;
}

// The resource a handle belongs to, or null.
CRes* ResOf(Handle h) {
  if (!h) return nullptr;
  auto it = M().fHandles.find(h);
  if (it == M().fHandles.end()) return nullptr;
  if (!IsLiveResourceHandle(h)) {  // disposed of behind the manager's back
    it->second->fHandle = nullptr;
    M().fHandles.erase(it);
    return nullptr;
  }
  return it->second;
}

// Cuts the link in both directions but leaves the memory and the handle's resource bit alone. The
// caller decides whether to dispose of the handle or hand it over with MarkNotResource.
void ForgetHandle(CRes* r) {
  if (r->fHandle) M().fHandles.erase(r->fHandle);
  r->fHandle = nullptr;
}

// Clears one bit and keeps the rest of the state, so a locked or purgeable handle stays so.
void MarkNotResource(Handle h) { HSetState(h, static_cast<SInt8>(HGetState(h) & ~kHandleIsResourceMask)); }

// The resource's handle, made when needed and filled when `load` is set and it is empty.
Handle Materialize(CRes* r, bool load) {
  // A handle the program disposed of itself is dropped here, so that a new one is made below from
  // fData.
  if (r->fHandle && !IsLiveResourceHandle(r->fHandle)) ForgetHandle(r);
  const Size size = static_cast<Size>(r->fData.size());
  if (!r->fHandle) {
    // Without load the caller gets an empty handle, which still identifies the resource and can be
    // filled later by LoadResource.
    Handle h = load ? NewHandle(size) : NewEmptyHandle();
    if (!h) {
      SetErr(memFullErr);
      return nullptr;
    }
    if (load && size > 0) std::memcpy(*h, r->fData.data(), r->fData.size());
    SInt8 state = static_cast<SInt8>(HGetState(h) | kHandleIsResourceMask);
    HSetState(h, state);
    // The attributes shape the handle at this point, when it is made. The copy is already done, so
    // making it purgeable now can't lose the source of the data.
    if (r->fAttrs & resLocked) HLock(h);
    if (r->fAttrs & resPurgeable) HPurge(h);
    r->fHandle = h;
    M().fHandles[h] = r;
  } else if (load && *r->fHandle == nullptr) {
    // The handle exists but has no block, because it was made without loading or has been purged.
    // Reallocating in place keeps the Handle value, so copies of it held by the program stay good.
    ReallocateHandle(r->fHandle, size);
    if (MemError() != noErr || (size > 0 && *r->fHandle == nullptr)) {
      SetErr(memFullErr);
      return nullptr;
    }
    if (size > 0) std::memcpy(*r->fHandle, r->fData.data(), r->fData.size());
  }
  SetErr(noErr);
  return r->fHandle;
}

// Returns the first match in file order. Nothing in AddResource or SetResInfo rejects a duplicate
// ID, so with two equal IDs the earlier entry hides the later one.
CRes* FindIn(CFile* f, ResType type, ResID id) {
  CTypeList* t = f->FindType(type);
  if (!t) return nullptr;
  for (auto& r : t->fRes)
    if (r->fID == id) return r.get();
  return nullptr;
}

// b is a Pascal string: b[0] is the length and the characters start at b[1], hence the i + 1.
// Lengths are compared first, and both sides are folded with the same flags.
bool NameEquals(const std::string& a, ConstStr255Param b) {
  if (a.size() != b[0]) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (macroman::Fold(static_cast<unsigned char>(a[i]), false, true) != macroman::Fold(b[i + 1], false, true))
      return false;
  return true;
}

// A resource without a name is skipped, so it doesn't match even an empty search name.
CRes* FindNamedIn(CFile* f, ResType type, ConstStr255Param name) {
  CTypeList* t = f->FindType(type);
  if (!t) return nullptr;
  for (auto& r : t->fRes)
    if (r->fHasName && NameEquals(r->fName, name)) return r.get();
  return nullptr;
}

// The bytes of a resource without loading it: its handle's when loaded, else its file data.
bool PeekBytes(CRes* r, const uint8_t** bytes, size_t* size) {
  // The handle wins because it may hold edits not yet committed. If it is missing or empty, fData
  // is used; the result is false for an added resource that was never committed, where fData has
  // nothing in it yet.
  if (r->fHandle && IsLiveResourceHandle(r->fHandle) && *r->fHandle) {
    *bytes = reinterpret_cast<const uint8_t*>(*r->fHandle);
    *size = static_cast<size_t>(GetHandleSize(r->fHandle));
    return true;
  }
  *bytes = r->fData.data();
  *size = r->fData.size();
  return r->fCommitted;
}

// ---- reading and writing whole files ----

void LoadImage(CFile* f, const tlres::CImage& image) {
  // Copies the parsed image into the model. No handles are made here; they appear on demand in
  // Materialize. Each resource counts as committed, since its data has just come from the file.
  f->fMapAttrs = image.fMapAttrs;
  for (const tlres::CType& t : image.fTypes) {
    CTypeList list{t.fType, {}};
    for (const tlres::CEntry& e : t.fEntries) {
      auto r = std::make_unique<CRes>();
      r->fFile = f;
      r->fType = t.fType;
      r->fID = e.fID;
      r->fHasName = e.fHasName;
      r->fName = e.fName;
      r->fAttrs = e.fAttrs;
      r->fData = e.fData;
      r->fCommitted = true;
      list.fRes.push_back(std::move(r));
    }
    f->fTypes.push_back(std::move(list));
  }
}

// Update relies on this to skip the write for an untouched file, which also spares a read-only
// file from wrPermErr.
bool HasChanges(CFile* f) {
  if (f->fDirty || (f->fMapAttrs & mapChanged)) return true;
  for (auto& t : f->fTypes)
    for (auto& r : t.fRes)
      if (r->fAttrs & resChanged) return true;
  return false;
}

// Takes the handle data of a changed resource as its data.
void Commit(CRes* r) {
  if (!(r->fAttrs & resChanged)) return;
  // A changed resource whose handle is gone or purged has no newer bytes to take, so fData keeps
  // the last committed ones.
  if (r->fHandle && IsLiveResourceHandle(r->fHandle) && *r->fHandle) {
    const char* p = *r->fHandle;
    r->fData.assign(p, p + GetHandleSize(r->fHandle));
    r->fCommitted = true;
  }
  // The change moves from the resource to the file: resChanged goes off and fDirty goes on. That
  // way a later failed write still leaves the file marked as needing one.
  r->fAttrs = static_cast<UInt8>(r->fAttrs & ~resChanged);
  r->fFile->fDirty = true;
}

// Rewrites the file as a whole. All resources are committed first, then the model is copied into
// an image, serialized and handed to the fork in one piece. Serialization happens before the fork
// is touched, so a failure there leaves the stored file as it was.
OSErr WriteFile(CFile* f) {
  for (auto& t : f->fTypes)
    for (auto& r : t.fRes) Commit(r.get());
  if (!f->fFork) {  // the system file lives in memory only
    f->fDirty = false;
    f->fMapAttrs = static_cast<UInt16>(f->fMapAttrs & ~mapChanged);
    return noErr;
  }
  tlres::CImage image;
  image.fMapAttrs = f->fMapAttrs;
  for (auto& t : f->fTypes) {
    tlres::CType& type = image.TypeFor(t.fType);
    for (auto& r : t.fRes) {
      tlres::CEntry e;
      e.fID = r->fID;
      e.fHasName = r->fHasName;
      e.fName = r->fName;
      e.fAttrs = r->fAttrs;
      e.fData = r->fData;
      type.fEntries.push_back(std::move(e));
    }
  }
  std::vector<uint8_t> bytes;
  if (!tlres::Serialize(image, &bytes)) return dskFulErr;
  const OSErr err = f->fFork->Write(bytes);
  // The flags are cleared only after a successful write. On an error fDirty stays set, and the
  // next Update tries again.
  if (err == noErr) {
    f->fDirty = false;
    f->fMapAttrs = static_cast<UInt16>(f->fMapAttrs & ~mapChanged);
  }
  return err;
}

// The order gives an unchanged file noErr whatever its permissions; wrPermErr is reported only
// when there is something to write. The catch keeps the C++ exception from reaching callers that
// expect an OSErr.
OSErr Update(CFile* f) {
  if (!HasChanges(f)) return noErr;
  if (!f->fWritable || (f->fMapAttrs & mapReadOnly)) return wrPermErr;
  try {
    return WriteFile(f);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

// Puts a freshly read file on top of the chain and makes it current.
ResFileRefNum Install(std::unique_ptr<CFork> fork, const std::string& identity, bool writable,
                      const std::vector<uint8_t>& bytes) {
  tlres::CImage image;
  // Both early returns destroy fork, which closes the file. The chain and the current file have
  // not been touched at that point.
  if (bytes.empty()) {
    SetErr(eofErr);
    return kResFileNotOpened;
  }
  if (tlres::Parse(bytes.data(), bytes.size(), &image) != tlres::EParse::kOK) {
    SetErr(mapReadErr);
    return kResFileNotOpened;
  }
  CManager& m = M();
  auto f = std::make_unique<CFile>();
  // Finds a ref no open file uses. If 1000 and 1001 are open and the counter stands at 1000, it
  // steps to 1002. A counter in use at 32000 or above, or one below 1000, goes back to 1000, which
  // keeps new refs clear of small and negative values.
  for (int tries = 0; tries < 40000 && (m.fNextRef < 1000 || IndexOfFile(m.fNextRef) >= 0); ++tries)
    m.fNextRef = static_cast<ResFileRefNum>(m.fNextRef >= 32000 || m.fNextRef < 1000 ? 1000 : m.fNextRef + 1);
  f->fRef = m.fNextRef++;
  f->fFork = std::move(fork);
  f->fIdentity = identity;
  f->fWritable = writable;
  // Resources store the raw CFile pointer, which stays valid when the unique_ptr is moved into the
  // chain because the object itself does not move.
  LoadImage(f.get(), image);
  const ResFileRefNum ref = f->fRef;
  m.fChain.push_back(std::move(f));
  m.fCurrent = ref;
  SetErr(noErr);
  return ref;
}

// The open file with this identity made current, or -1.
ResFileRefNum ReopenExisting(const std::string& identity) {
  // Opening a file twice gives the same ref and the same in-memory resources, with any unsaved
  // changes. The file keeps its place in the chain; only the current file changes. The system file
  // has an empty identity and is passed over.
  for (auto& f : M().fChain)
    if (!f->fIdentity.empty() && f->fIdentity == identity) {
      M().fCurrent = f->fRef;
      SetErr(noErr);
      return f->fRef;
    }
  return kResFileNotOpened;
}

// Resolves symbolic links and relative parts so that different spellings of one path compare equal
// in ReopenExisting. An empty result means failure, such as a path that does not exist, and
// callers report it as fnfErr.
std::string CanonicalPath(const char* path) {
  char buffer[PATH_MAX];
  if (!realpath(path, buffer)) return std::string();
  return buffer;
}

void DisposeFileHandles(CFile* f) {
  for (auto& t : f->fTypes)
    for (auto& r : t.fRes)
      if (r->fHandle) {
        // Liveness is read before the link is cut, and the handle is disposed of last. A handle
        // the program already disposed of is just forgotten, not disposed of twice.
        const bool live = IsLiveResourceHandle(r->fHandle);
        Handle h = r->fHandle;
        ForgetHandle(r.get());
        if (live) DisposeHandle(h);
      }
}

// Needs an index of at least 1, since the file below takes over as current and the system file at
// 0 has none below it. Closing index 2 while it is current makes index 1 current.
void CloseFile(long index) {
  CManager& m = M();
  CFile* f = m.fChain[static_cast<size_t>(index)].get();
  // Must come before the handles are disposed of, because Commit reads edited data from them. An
  // error here doesn't stop the close; it is kept and reported at the end.
  const OSErr err = Update(f);
  DisposeFileHandles(f);
  const bool wasCurrent = m.fCurrent == f->fRef;
  m.fChain.erase(m.fChain.begin() + index);
  if (wasCurrent) m.fCurrent = m.fChain[static_cast<size_t>(index - 1)]->fRef;
  SetErr(err);
}

std::string RefText(long ref) { return std::to_string(ref); }

}  // namespace

// ---- files and the chain ----

namespace {

ResFileRefNum OpenSpec(const FSSpec* theSpec, SInt8 permission) {
  // The logged name is capped at 63 characters, the room an FSSpec name has, in case the length
  // byte claims more.
  tlcalls::Record("FSpOpenResFile", theSpec ? std::string(reinterpret_cast<const char*>(theSpec->name + 1),
                                                       theSpec->name[0] > 63 ? 63 : theSpec->name[0])
                                         : std::string());
  if (!theSpec) {
    SetErr(paramErr);
    return kResFileNotOpened;
  }
  char path[PATH_MAX];
  OSErr err = TLFS_PosixPathOfSpec(theSpec, path, sizeof path);
  if (err != noErr) {
    SetErr(err);
    return kResFileNotOpened;
  }
  const std::string canonical = CanonicalPath(path);
  if (canonical.empty()) {
    SetErr(fnfErr);
    return kResFileNotOpened;
  }
  // An earlier open may have settled on either fork, so both identities are tried before anything
  // is opened.
  for (const char* fork : {":rsrc", ":data"}) {
    const ResFileRefNum ref = ReopenExisting(canonical + fork);
    if (ref != kResFileNotOpened) return ref;
  }
  const bool writable = permission != fsRdPerm;
  // The resource fork when it holds anything, else the data fork.
  short refNum = 0;
  long rsrcSize = 0;
  // A read-only probe, closed again at once, to learn the size of the resource fork. eofErr is the
  // one failure taken to mean that there is no such fork; other errors end the open.
  err = FSpOpenRF(theSpec, fsRdPerm, &refNum);
  if (err == noErr) {
    GetEOF(refNum, &rsrcSize);
    FSClose(refNum);
  } else if (err != eofErr) {
    SetErr(err);
    return kResFileNotOpened;
  }
  const bool useResourceFork = rsrcSize > 0;
  err = useResourceFork ? FSpOpenRF(theSpec, permission, &refNum) : FSpOpenDF(theSpec, permission, &refNum);
  if (err != noErr) {
    SetErr(err);
    return kResFileNotOpened;
  }
  // From here on the fork object owns refNum, so the error returns below close it.
  auto fork = std::make_unique<CFileManagerFork>(refNum);
  std::vector<uint8_t> bytes;
  err = fork->Read(&bytes);
  if (err != noErr) {
    SetErr(err);
    return kResFileNotOpened;
  }
  return Install(std::move(fork), canonical + (useResourceFork ? ":rsrc" : ":data"), writable, bytes);
}

}  // namespace

// Reading a whole file may need more memory than there is: the open fails with memFullErr.
ResFileRefNum FSpOpenResFile(const FSSpec* theSpec, SInt8 permission) {
  try {
    return OpenSpec(theSpec, permission);
  } catch (const std::bad_alloc&) {
    SetErr(memFullErr);
    return kResFileNotOpened;
  }
}

void FSpCreateResFile(const FSSpec* theSpec, OSType creator, OSType fileType, ScriptCode scriptTag) {
  tlcalls::Record("FSpCreateResFile", theSpec ? std::string(reinterpret_cast<const char*>(theSpec->name + 1),
                                                         theSpec->name[0] > 63 ? 63 : theSpec->name[0])
                                           : std::string());
  if (!theSpec) return SetErr(paramErr);
  OSErr err = FSpCreate(theSpec, creator, fileType, scriptTag);
  // An existing file is accepted here, so a resource fork can be added to it. dupFNErr is reported
  // further down only if that fork already holds something.
  if (err != noErr && err != dupFNErr) return SetErr(err);
  short refNum = 0;
  err = FSpOpenRF(theSpec, fsRdWrPerm, &refNum);
  if (err != noErr) return SetErr(err);
  long eof = 0;
  err = GetEOF(refNum, &eof);
  if (err == noErr && eof > 0) err = dupFNErr;
  if (err == noErr) {
    std::vector<uint8_t> bytes;
    // Writes an image with no types instead of leaving the fork empty: OpenSpec would pass over a
    // zero-length resource fork, and Install refuses empty bytes.
    tlres::Serialize(tlres::CImage{}, &bytes);
    err = CFileManagerFork(refNum).Write(bytes);  // closes the fork
    return SetErr(err);
  }
  // Reached when no CFileManagerFork was made for refNum, so it has to be closed by hand.
  FSClose(refNum);
  SetErr(err);
}

namespace {

ResFileRefNum OpenPath(const char* posixPath, SInt8 permission) {
  tlcalls::Record("TLRes_OpenPath", posixPath ? posixPath : "");
  if (!posixPath || !*posixPath) {
    SetErr(paramErr);
    return kResFileNotOpened;
  }
  const std::string canonical = CanonicalPath(posixPath);
  if (canonical.empty()) {
    SetErr(fnfErr);
    return kResFileNotOpened;
  }
  // This call works on the data fork alone, so only that identity can match. The same file opened
  // earlier through its resource fork is a separate entry in the chain.
  const ResFileRefNum ref = ReopenExisting(canonical + ":data");
  if (ref != kResFileNotOpened) return ref;
  const bool writable = permission != fsRdPerm;
  int fd = open(canonical.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  // Only fsCurPerm gets a second, read-only try; an explicit request for writing fails instead.
  if (fd < 0 && permission == fsCurPerm) fd = open(canonical.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetErr(errno == EACCES ? static_cast<OSErr>(permErr) : static_cast<OSErr>(fnfErr));
    return kResFileNotOpened;
  }
  auto fork = std::make_unique<CPosixFork>(fd);
  std::vector<uint8_t> bytes;
  const OSErr err = fork->Read(&bytes);
  if (err != noErr) {
    SetErr(err);
    return kResFileNotOpened;
  }
  return Install(std::move(fork), canonical + ":data", writable, bytes);
}

}  // namespace

// Catches running out of memory while the file is read or parsed, so that callers see memFullErr
// and kResFileNotOpened instead of an exception.
ResFileRefNum TLRes_OpenPath(const char* posixPath, SInt8 permission) {
  try {
    return OpenPath(posixPath, permission);
  } catch (const std::bad_alloc&) {
    SetErr(memFullErr);
    return kResFileNotOpened;
  }
}

void CloseResFile(ResFileRefNum refNum) {
  tlcalls::Record("CloseResFile", RefText(refNum));
  // Closing the system file is accepted and does nothing, which also keeps CloseFile from being
  // called with index 0.
  if (refNum == kSystemResFile) return SetErr(noErr);
  const long i = IndexOfFile(refNum);
  if (i < 0) return SetErr(resFNotFound);
  CloseFile(i);
}

// Closes from the top down, saving each changed file on the way, then empties the system file.
// Errors from those saves are not kept: ResError gives noErr afterwards. fNextRef is not reset, so
// refs from before are not handed out again at once.
void TLRes_CloseAll(void) {
  CManager& m = M();
  while (m.fChain.size() > 1) CloseFile(static_cast<long>(m.fChain.size()) - 1);
  CFile* system = m.fChain[0].get();
  // Has to precede the clear, since the handle map still points at these resources.
  DisposeFileHandles(system);
  system->fTypes.clear();
  system->fMapAttrs = 0;
  system->fDirty = false;
  m.fCurrent = kSystemResFile;
  m.fResLoad = true;
  SetErr(noErr);
}

long TLRes_OpenFileCount(void) { return static_cast<long>(M().fChain.size()) - 1; }

// Writes pending changes and leaves the file open, with its handles still valid.
void UpdateResFile(ResFileRefNum refNum) {
  tlcalls::Record("UpdateResFile", RefText(refNum));
  CFile* f = FileOf(refNum);
  if (!f) return SetErr(resFNotFound);
  SetErr(Update(f));
}

// An unknown ref leaves the current file as it was. The chain order doesn't change either; only
// the starting point of searches moves.
void UseResFile(ResFileRefNum refNum) {
  tlcalls::Record("UseResFile", RefText(refNum));
  if (!FileOf(refNum)) return SetErr(resFNotFound);
  M().fCurrent = refNum;
  SetErr(noErr);
}

ResFileRefNum CurResFile(void) { return M().fCurrent; }

// Reading the error doesn't clear it; it stands until another call sets it.
OSErr ResError(void) { return M().fErr; }

void LMSetResErr(OSErr value) { M().fErr = value; }

// A result of 0 can mean no attributes or an unknown file; ResError tells the two apart.
ResFileAttributes GetResFileAttrs(ResFileRefNum refNum) {
  CFile* f = FileOf(refNum);
  if (!f) {
    SetErr(resFNotFound);
    return 0;
  }
  SetErr(noErr);
  return static_cast<ResFileAttributes>(f->fMapAttrs);
}

void SetResFileAttrs(ResFileRefNum refNum, ResFileAttributes attrs) {
  CFile* f = FileOf(refNum);
  if (!f) return SetErr(resFNotFound);
  // Replaces the whole attribute byte. Setting mapReadOnly makes later updates with changes fail
  // with wrPermErr, and setting mapChanged forces a write at the next update.
  f->fMapAttrs = static_cast<UInt16>(attrs & 0xFF);
  SetErr(noErr);
}

// Affects the Get calls, which pass this flag to Materialize. With it off they return an empty
// handle for a resource not yet loaded, and LoadResource fills it regardless of the flag.
void SetResLoad(Boolean load) { M().fResLoad = load != 0; }

// ---- finding resources ----

namespace {

// The first file in search order that has the resource wins, so a file nearer the top overrides
// those below it. Materialize sets the error on a hit.
Handle Get(ResType type, ResID id, bool oneDeep, const char* call) {
  tlcalls::Record(call, TypeText(type) + " " + std::to_string(id));
  for (CFile* f : SearchOrder(oneDeep))
    if (CRes* r = FindIn(f, type, id)) return Materialize(r, M().fResLoad);
  SetErr(resNotFound);
  return nullptr;
}

Handle GetNamed(ResType type, ConstStr255Param name, bool oneDeep, const char* call) {
  tlcalls::Record(call, TypeText(type) + " " + (name ? std::string(reinterpret_cast<const char*>(name + 1), name[0])
                                                     : std::string()));
  if (name)
    for (CFile* f : SearchOrder(oneDeep))
      if (CRes* r = FindNamedIn(f, type, name)) return Materialize(r, M().fResLoad);
  SetErr(resNotFound);
  return nullptr;
}

// Lists resources file by file in search order. The same ID in two files appears twice: overriding
// is not applied here, so the counts include both.
std::vector<CRes*> AllOfType(ResType type, bool oneDeep) {
  std::vector<CRes*> all;
  for (CFile* f : SearchOrder(oneDeep))
    if (CTypeList* t = f->FindType(type))
      for (auto& r : t->fRes) all.push_back(r.get());
  return all;
}

std::vector<ResType> AllTypes(bool oneDeep) {
  std::vector<ResType> types;
  for (CFile* f : SearchOrder(oneDeep))
    for (CTypeList& t : f->fTypes) {
      // Removing the last resource of a type leaves its empty list in the file; such a type must
      // not be counted.
      if (t.fRes.empty()) continue;
      bool seen = false;
      for (ResType x : types) seen = seen || x == t.fType;
      if (!seen) types.push_back(t.fType);
    }
  return types;
}

// The index starts at 1 and runs across files. With 3 resources in the current file and 2 in the
// next, index 4 is the first one of the second file.
Handle GetInd(ResType type, SInt16 index, bool oneDeep, const char* call) {
  tlcalls::Record(call, TypeText(type) + " " + std::to_string(index));
  const std::vector<CRes*> all = AllOfType(type, oneDeep);
  if (index < 1 || static_cast<size_t>(index) > all.size()) {
    SetErr(resNotFound);
    return nullptr;
  }
  return Materialize(all[static_cast<size_t>(index - 1)], M().fResLoad);
}

void GetIndTypeOf(ResType* theType, SInt16 index, bool oneDeep) {
  if (!theType) return SetErr(paramErr);
  const std::vector<ResType> types = AllTypes(oneDeep);
  if (index < 1 || static_cast<size_t>(index) > types.size()) {
    *theType = 0;
    return SetErr(resNotFound);
  }
  *theType = types[static_cast<size_t>(index - 1)];
  SetErr(noErr);
}

// Finds the lowest free ID from 128 up: with 128, 129 and 131 taken it gives 130. Only the files
// searched count, so the one-deep form may return an ID used further down. The counter is a long
// so that it can pass 32767 and end the loop.
ResID Unique(ResType type, bool oneDeep) {
  const std::vector<CRes*> all = AllOfType(type, oneDeep);
  for (long id = 128; id <= 32767; ++id) {
    bool used = false;
    for (CRes* r : all) used = used || r->fID == id;
    if (!used) {
      SetErr(noErr);
      return static_cast<ResID>(id);
    }
  }
  SetErr(addResFailed);
  return -1;
}

}  // namespace

Handle GetResource(ResType theType, ResID theID) { return Get(theType, theID, false, "GetResource"); }
Handle Get1Resource(ResType theType, ResID theID) { return Get(theType, theID, true, "Get1Resource"); }
Handle GetNamedResource(ResType theType, ConstStr255Param name) {
  return GetNamed(theType, name, false, "GetNamedResource");
}
Handle Get1NamedResource(ResType theType, ConstStr255Param name) {
  return GetNamed(theType, name, true, "Get1NamedResource");
}
Handle GetIndResource(ResType theType, SInt16 index) { return GetInd(theType, index, false, "GetIndResource"); }
Handle Get1IndResource(ResType theType, SInt16 index) { return GetInd(theType, index, true, "Get1IndResource"); }

SInt16 CountResources(ResType theType) {
  SetErr(noErr);
  return static_cast<SInt16>(AllOfType(theType, false).size());
}
SInt16 Count1Resources(ResType theType) {
  SetErr(noErr);
  return static_cast<SInt16>(AllOfType(theType, true).size());
}
SInt16 CountTypes(void) {
  SetErr(noErr);
  return static_cast<SInt16>(AllTypes(false).size());
}
SInt16 Count1Types(void) {
  SetErr(noErr);
  return static_cast<SInt16>(AllTypes(true).size());
}
void GetIndType(ResType* theType, SInt16 index) { GetIndTypeOf(theType, index, false); }
void Get1IndType(ResType* theType, SInt16 index) { GetIndTypeOf(theType, index, true); }
ResID UniqueID(ResType theType) { return Unique(theType, false); }
ResID Unique1ID(ResType theType) { return Unique(theType, true); }

// ---- resource handles ----

void LoadResource(Handle theResource) {
  tlcalls::Record("LoadResource");
  CRes* r = ResOf(theResource);
  if (!r) return SetErr(resNotFound);
  // Loads whatever SetResLoad says. A handle that already has its block is left untouched, so
  // edits in it survive.
  Materialize(r, true);
}

void ReleaseResource(Handle theResource) {
  CRes* r = ResOf(theResource);
  tlcalls::Record("ReleaseResource", r ? TypeText(r->fType) + " " + std::to_string(r->fID) : std::string());
  if (!r) return SetErr(resNotFound);
  // Releasing now would throw away edits that exist only in the handle, so a changed resource is
  // refused until it has been written.
  if (r->fAttrs & resChanged) return SetErr(resAttrErr);
  ForgetHandle(r);
  DisposeHandle(theResource);
  SetErr(noErr);
}

// Hands the handle to the caller, who must dispose of it. The resource stays in its file, and the
// next Get makes a fresh handle from fData.
void DetachResource(Handle theResource) {
  CRes* r = ResOf(theResource);
  tlcalls::Record("DetachResource", r ? TypeText(r->fType) + " " + std::to_string(r->fID) : std::string());
  if (!r) return SetErr(resNotFound);
  if (r->fAttrs & resChanged) return SetErr(resAttrErr);
  ForgetHandle(r);
  MarkNotResource(theResource);
  SetErr(noErr);
}

ResFileRefNum HomeResFile(Handle theResource) {
  CRes* r = ResOf(theResource);
  if (!r) {
    SetErr(resNotFound);
    return kResFileNotOpened;
  }
  SetErr(noErr);
  return r->fFile->fRef;
}

void GetResInfo(Handle theResource, ResID* theID, ResType* theType, Str255 name) {
  CRes* r = ResOf(theResource);
  if (!r) return SetErr(resNotFound);
  // Each output pointer may be null when the caller doesn't want that value.
  if (theID) *theID = r->fID;
  if (theType) *theType = r->fType;
  if (name) {
    name[0] = static_cast<unsigned char>(r->fHasName ? r->fName.size() : 0);
    if (r->fHasName) std::memcpy(name + 1, r->fName.data(), r->fName.size());
  }
  SetErr(noErr);
}

void SetResInfo(Handle theResource, ResID theID, ConstStr255Param name) {
  CRes* r = ResOf(theResource);
  // Logged before the change, so the entry shows the old ID and the new one.
  tlcalls::Record("SetResInfo", (r ? TypeText(r->fType) + " " + std::to_string(r->fID) + " -> " : std::string()) +
                                    std::to_string(theID));
  if (!r) return SetErr(resNotFound);
  if (r->fAttrs & resProtected) return SetErr(resAttrErr);
  r->fID = theID;
  // A null name keeps the present one, while an empty string removes it.
  if (name) {
    r->fHasName = name[0] > 0;
    r->fName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  }
  r->fFile->fMapAttrs |= mapChanged;
  SetErr(noErr);
}

ResAttributes GetResAttrs(Handle theResource) {
  CRes* r = ResOf(theResource);
  if (!r) {
    SetErr(resNotFound);
    return 0;
  }
  SetErr(noErr);
  return r->fAttrs;
}

void SetResAttrs(Handle theResource, ResAttributes attrs) {
  CRes* r = ResOf(theResource);
  if (!r) return SetErr(resNotFound);
  // Replaces the whole byte, resChanged included, so callers should start from GetResAttrs to keep
  // a pending change. An existing handle's lock and purge state is not adjusted.
  r->fAttrs = static_cast<UInt8>(attrs);
  r->fFile->fMapAttrs |= mapChanged;
  SetErr(noErr);
}

long GetResourceSizeOnDisk(Handle theResource) {
  CRes* r = ResOf(theResource);
  if (!r) {
    SetErr(resNotFound);
    return -1;
  }
  SetErr(noErr);
  // The last committed size, which may differ from the handle's after edits. An added resource not
  // yet committed has no such size, so its handle's is used.
  if (r->fCommitted) return static_cast<long>(r->fData.size());
  return *theResource ? GetHandleSize(theResource) : 0;
}

// Covers both the stored data and an edited handle: 100 bytes committed and a handle grown to 160
// give 160. The -1 for a handle that isn't a resource is passed through.
long GetMaxResourceSize(Handle theResource) {
  const long onDisk = GetResourceSizeOnDisk(theResource);
  if (onDisk < 0) return onDisk;
  const long inMemory = *theResource ? GetHandleSize(theResource) : 0;
  return inMemory > onDisk ? inMemory : onDisk;
}

// ---- changing files ----

void AddResource(Handle theData, ResType theType, ResID theID, ConstStr255Param name) {
  tlcalls::Record("AddResource", TypeText(theType) + " " + std::to_string(theID));
  // A handle that already belongs to a resource is refused; it must be detached first, or two
  // resources would share one block.
  if (!theData || !TLMem_IsHandle(theData) || ResOf(theData)) return SetErr(addResFailed);
  CFile* f = FileOf(M().fCurrent);
  if (!f) return SetErr(addResFailed);
  CTypeList* t = f->FindType(theType);
  if (!t) {
    f->fTypes.push_back(CTypeList{theType, {}});
    // Fetched after push_back, which may have moved the vector's elements.
    t = &f->fTypes.back();
  }
  auto r = std::make_unique<CRes>();
  r->fFile = f;
  r->fType = theType;
  r->fID = theID;
  r->fHasName = name && name[0] > 0;
  if (r->fHasName) r->fName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  // Marks the data as existing only in the handle. fData stays empty and fCommitted false until
  // Commit copies it.
  r->fAttrs = resChanged;
  // The caller's handle is adopted, not copied. The manager now disposes of it when the file
  // closes.
  r->fHandle = theData;
  HSetState(theData, static_cast<SInt8>(HGetState(theData) | kHandleIsResourceMask));
  M().fHandles[theData] = r.get();
  t->fRes.push_back(std::move(r));
  f->fMapAttrs |= mapChanged;
  SetErr(noErr);
}

void RemoveResource(Handle theResource) {
  CRes* r = ResOf(theResource);
  tlcalls::Record("RemoveResource", r ? TypeText(r->fType) + " " + std::to_string(r->fID) : std::string());
  // Only the current file may lose a resource, even if the handle is found in another open file.
  if (!r || r->fFile->fRef != M().fCurrent || (r->fAttrs & resProtected)) return SetErr(rmvResFailed);
  CFile* f = r->fFile;
  // The map entry must go before the erase below destroys r. The handle itself survives as an
  // ordinary one, and the caller has to dispose of it.
  ForgetHandle(r);
  MarkNotResource(theResource);
  CTypeList* t = f->FindType(r->fType);
  for (size_t i = 0; t && i < t->fRes.size(); ++i)
    if (t->fRes[i].get() == r) {
      t->fRes.erase(t->fRes.begin() + static_cast<long>(i));
      break;
    }
  f->fMapAttrs |= mapChanged;
  // The removed resource can no longer carry a resChanged flag, so the file itself records that it
  // needs writing.
  f->fDirty = true;
  SetErr(noErr);
}

// Only sets flags; the bytes are copied later by Commit, so edits made between this call and the
// next update are saved too.
void ChangedResource(Handle theResource) {
  CRes* r = ResOf(theResource);
  tlcalls::Record("ChangedResource", r ? TypeText(r->fType) + " " + std::to_string(r->fID) : std::string());
  if (!r) return SetErr(resNotFound);
  if (r->fAttrs & resProtected) return SetErr(resAttrErr);
  r->fAttrs |= resChanged;
  r->fFile->fMapAttrs |= mapChanged;
  SetErr(noErr);
}

void WriteResource(Handle theResource) {
  CRes* r = ResOf(theResource);
  tlcalls::Record("WriteResource", r ? TypeText(r->fType) + " " + std::to_string(r->fID) : std::string());
  if (!r) return SetErr(resNotFound);
  if (!(r->fAttrs & resChanged)) return SetErr(noErr);
  // The system file has no fork and so skips the permission test; its data is only committed in
  // memory.
  if (r->fFile->fFork && (!r->fFile->fWritable || (r->fFile->fMapAttrs & mapReadOnly))) return SetErr(wrPermErr);
  // Takes the data into the model without touching the disk. The file is written by UpdateResFile
  // or on closing.
  Commit(r);
  SetErr(noErr);
}

// ---- strings ----

void GetIndString(Str255 theString, SInt16 strListID, SInt16 index) {
  if (!theString) return;
  // Set before the search, so the caller gets an empty string on each failure below.
  theString[0] = 0;
  CRes* list = nullptr;
  // Stops at the first list with this ID; an index it lacks is not looked for in files further
  // down.
  for (CFile* f : SearchOrder(false))
    if ((list = FindIn(f, 'STR#', strListID)) != nullptr) break;
  if (!list) return SetErr(resNotFound);
  SetErr(noErr);
  const uint8_t* p = nullptr;
  size_t size = 0;
  PeekBytes(list, &p, &size);
  // An index outside 1 to the stored count gives an empty string with noErr, not an error.
  if (size < 2 || index < 1 || index > tlres::Get16(p)) return;
  // Two count bytes come first, then Pascal strings end to end, so reaching one means stepping
  // over those before it. With "ab" and "c", the second starts at 2 + 3 = 5.
  size_t at = 2;
  for (SInt16 i = 1; i <= index; ++i) {
    // Checks that the whole string fits. With size 7 and at 5, one byte remains after the length
    // byte, so a length of 1 passes and 2 stops the walk.
    if (at >= size || p[at] > size - at - 1) return;  // damaged list: nothing
    if (i == index) std::memcpy(theString, p + at, static_cast<size_t>(p[at]) + 1);
    at += static_cast<size_t>(p[at]) + 1;
  }
}

// Gives the caller a copy, without making a handle or logging a call, and sees uncommitted edits
// through PeekBytes.
bool tlresmgr::Peek(ResType type, ResID id, std::vector<uint8_t>* bytes) {
  for (CFile* f : SearchOrder(false))
    if (CRes* r = FindIn(f, type, id)) {
      const uint8_t* p = nullptr;
      size_t size = 0;
      PeekBytes(r, &p, &size);
      bytes->assign(p, p + size);
      SetErr(noErr);
      return true;
    }
  SetErr(resNotFound);
  return false;
}

// Returns a real resource handle and follows SetResLoad, unlike GetIndString, which copies the
// text out.
StringHandle GetString(SInt16 stringID) {
  return reinterpret_cast<StringHandle>(Get('STR ', stringID, false, "GetString"));
}
