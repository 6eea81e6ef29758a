// File Manager stand-in: open forks. A data fork is the file itself; a resource fork is the
// resource-fork entry of the file's AppleDouble side file, found again at every call so that a
// change of the side file by another call (Finder information, another path) is seen.
//
// Each open fork remembers the file it belongs to by device and inode, so that the file is found
// busy under any of its names (a hard link, the target of a symbolic link) and after a rename.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "FilesInternal.h"
#include "MacOSTesting.h"

using namespace tlfs;

namespace {

// A file on disk, whatever its name.
struct CFileIdentity {
  dev_t fDevice;
  ino_t fInode;
  bool operator==(const CFileIdentity& other) const { return fDevice == other.fDevice && fInode == other.fInode; }
};

CFileIdentity IdentityOf(const struct stat& st) { return CFileIdentity{st.st_dev, st.st_ino}; }

// The file a directory entry is (a symbolic link is a file of its own), or the file it leads to.
bool IdentityOfEntry(const std::string& path, bool followLink, CFileIdentity* identity) {
  struct stat st;
  if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return false;
  *identity = IdentityOf(st);
  return true;
}

struct COpenFork {
  int fFD = -1;  // -1: a resource fork whose side file does not exist (yet)
  long fNodeID = 0;
  // The file whose fork this is: for a data fork the file read (a symbolic link's target), for
  // a resource fork the item whose side file holds it.
  CFileIdentity fFile{};
  bool fResource = false;
  bool fWrite = false;
  long fMark = 0;
  std::string fSidePath;  // resource forks: where the side file is (or would be)
};

std::map<short, COpenFork>& Forks() {
  static auto* forks = new std::map<short, COpenFork>;
  return *forks;
}

constexpr short kFirstRefNum = 1000;

short NextRefNum() {
  std::map<short, COpenFork>& forks = Forks();
  for (short n = kFirstRefNum; n < 0x7FFF; ++n)
    if (forks.find(n) == forks.end()) return n;
  return 0;
}

COpenFork* Find(short refNum) {
  auto it = Forks().find(refNum);
  return it == Forks().end() ? nullptr : &it->second;
}

// Where the bytes of a fork are: start offset and length inside its file.
OSErr Extent(COpenFork* fork, bool forWriting, long* start, long* length, long* lengthField) {
  *lengthField = -1;
  if (!fork->fResource) {
    struct stat st;
    if (fstat(fork->fFD, &st) != 0) return ErrnoToOSErr(errno);
    *start = 0;
    *length = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<long>(st.st_size);
    return noErr;
  }
  if (fork->fFD < 0) OpenRegularFile(fork->fSidePath, O_RDONLY, &fork->fFD);
  if (fork->fFD < 0) {
    *start = 0;
    *length = 0;
    return noErr;
  }
  return LocateResourceFork(fork->fFD, forWriting, start, length, lengthField);
}

OSErr OpenFork(const FSSpec* theSpec, SInt8 permission, short* refNum, bool resource) {
  TLFS_LOCKED;
  if (!refNum) return paramErr;
  *refNum = 0;
  CResolved r;
  ResolveSpec(theSpec, &r);
  if (r.fErr != noErr) return r.fErr;
  if (r.fIsFolder) return notAFileErr;
  if (permission < fsCurPerm || permission > fsRdWrShPerm) return paramErr;
  const long id = IdOfPath(r.fPath);
  bool write = permission != fsRdPerm;
  if (write && permission != fsRdWrShPerm && IsForkOpen(r.fPath, resource, true)) {
    if (permission != fsCurPerm) return opWrErr;
    write = false;  // current permission: read only when another path writes
  }
  const short n = NextRefNum();
  if (n == 0) return tmfoErr;
  COpenFork fork;
  fork.fNodeID = id;
  fork.fResource = resource;
  OSErr err;
  if (!resource) {
    err = OpenRegularFile(r.fPath, write ? O_RDWR : O_RDONLY, &fork.fFD);
    if (err == afpAccessDenied && write && permission == fsCurPerm) {
      write = false;
      err = OpenRegularFile(r.fPath, O_RDONLY, &fork.fFD);
    }
    if (err != noErr) return err;
    struct stat st;
    if (fstat(fork.fFD, &st) != 0) {
      const int error = errno;
      close(fork.fFD);
      return ErrnoToOSErr(error);
    }
    fork.fFile = IdentityOf(st);
  } else {
    if (!IdentityOfEntry(r.fPath, false, &fork.fFile)) return ErrnoToOSErr(errno);
    fork.fSidePath = SideFilePath(r.fPath);
    if (write) {
      bool created = false;
      err = OpenRegularFile(fork.fSidePath, O_RDWR | O_CREAT, &fork.fFD, &created);
      if (err == afpAccessDenied && permission == fsCurPerm) {
        write = false;
      } else if (err != noErr) {
        return err;
      } else {
        long start, length, field;
        if ((err = LocateResourceFork(fork.fFD, true, &start, &length, &field)) != noErr) {
          close(fork.fFD);
          if (created) unlink(fork.fSidePath.c_str());  // no empty side file is left behind
          return err;
        }
      }
    }
    // Read only: a missing side file is an empty fork until another path makes it.
    if (!write && (err = OpenRegularFile(fork.fSidePath, O_RDONLY, &fork.fFD)) != noErr && err != fnfErr) return err;
  }
  fork.fWrite = write;
  Forks()[n] = fork;
  *refNum = n;
  return noErr;
}

}  // namespace

namespace tlfs {

bool IsForkOpen(const std::string& path, bool resourceFork, bool forWriting) {
  CFileIdentity file;
  if (!IdentityOfEntry(path, !resourceFork, &file)) return false;
  for (const auto& [n, fork] : Forks())
    if (fork.fFile == file && fork.fResource == resourceFork && (!forWriting || fork.fWrite)) return true;
  return false;
}

bool IsBusy(const std::string& path) {
  CFileIdentity entry;
  if (!IdentityOfEntry(path, false, &entry)) return false;
  for (const auto& [n, fork] : Forks())
    if (fork.fFile == entry) return true;
  return false;
}

}  // namespace tlfs

TL_API OSErr FSpOpenDF(const FSSpec* theSpec, SInt8 permission, short* refNum) {
  return OpenFork(theSpec, permission, refNum, false);
}

TL_API OSErr FSpOpenRF(const FSSpec* theSpec, SInt8 permission, short* refNum) {
  return OpenFork(theSpec, permission, refNum, true);
}

TL_API OSErr FSRead(short refNum, long* count, void* buffPtr) {
  TLFS_LOCKED;
  COpenFork* fork = Find(refNum);
  if (!fork) return rfNumErr;
  if (!count || *count < 0 || (*count > 0 && !buffPtr)) return paramErr;
  long start, length, field;
  const OSErr err = Extent(fork, false, &start, &length, &field);
  if (err != noErr) return err;
  const long wanted = *count;
  long available = length - fork->fMark;
  if (available < 0) available = 0;
  const long todo = wanted < available ? wanted : available;
  long done = 0;
  while (done < todo) {
    const ssize_t n = pread(fork->fFD, static_cast<char*>(buffPtr) + done, static_cast<size_t>(todo - done),
                            start + fork->fMark + done);
    if (n < 0) {
      *count = done;
      fork->fMark += done;
      return ioErr;
    }
    if (n == 0) break;
    done += n;
  }
  fork->fMark += done;
  *count = done;
  return done < wanted ? OSErr(eofErr) : OSErr(noErr);
}

TL_API OSErr FSWrite(short refNum, long* count, const void* buffPtr) {
  TLFS_LOCKED;
  COpenFork* fork = Find(refNum);
  if (!fork) return rfNumErr;
  if (!count || *count < 0 || (*count > 0 && !buffPtr)) return paramErr;
  if (!fork->fWrite) return wrPermErr;
  long start, length, field;
  OSErr err = Extent(fork, true, &start, &length, &field);
  if (err != noErr) return err;
  const long wanted = *count;
  long done = 0;
  while (done < wanted) {
    const ssize_t n = pwrite(fork->fFD, static_cast<const char*>(buffPtr) + done, static_cast<size_t>(wanted - done),
                             start + fork->fMark + done);
    if (n <= 0) {
      err = ErrnoToOSErr(n < 0 ? errno : ENOSPC);
      break;
    }
    done += n;
  }
  fork->fMark += done;
  *count = done;
  if (fork->fResource && fork->fMark > length) {
    const OSErr lengthErr = WriteResourceForkLength(fork->fFD, field, fork->fMark);
    if (err == noErr) err = lengthErr;
  }
  return err;
}

TL_API OSErr FSClose(short refNum) {
  TLFS_LOCKED;
  auto it = Forks().find(refNum);
  if (it == Forks().end()) return rfNumErr;
  if (it->second.fFD >= 0) close(it->second.fFD);
  Forks().erase(it);
  return noErr;
}

TL_API OSErr GetEOF(short refNum, long* logEOF) {
  TLFS_LOCKED;
  COpenFork* fork = Find(refNum);
  if (!fork) return rfNumErr;
  if (!logEOF) return paramErr;
  long start, length, field;
  const OSErr err = Extent(fork, false, &start, &length, &field);
  if (err == noErr) *logEOF = length;
  return err;
}

TL_API OSErr SetEOF(short refNum, long logEOF) {
  TLFS_LOCKED;
  COpenFork* fork = Find(refNum);
  if (!fork) return rfNumErr;
  if (!fork->fWrite) return wrPermErr;
  if (logEOF < 0) return paramErr;
  long start, length, field;
  OSErr err = Extent(fork, true, &start, &length, &field);
  if (err != noErr) return err;
  if (ftruncate(fork->fFD, start + logEOF) != 0) return ErrnoToOSErr(errno);
  if (fork->fResource) err = WriteResourceForkLength(fork->fFD, field, logEOF);
  if (fork->fMark > logEOF) fork->fMark = logEOF;
  return err;
}

TL_API OSErr GetFPos(short refNum, long* filePos) {
  TLFS_LOCKED;
  COpenFork* fork = Find(refNum);
  if (!fork) return rfNumErr;
  if (!filePos) return paramErr;
  *filePos = fork->fMark;
  return noErr;
}

TL_API OSErr SetFPos(short refNum, short posMode, long posOff) {
  TLFS_LOCKED;
  COpenFork* fork = Find(refNum);
  if (!fork) return rfNumErr;
  long start, length, field;
  const OSErr err = Extent(fork, false, &start, &length, &field);
  if (err != noErr) return err;
  long long position;
  switch (posMode & 3) {
    case fsAtMark: position = fork->fMark; break;
    case fsFromStart: position = posOff; break;
    case fsFromLEOF: position = static_cast<long long>(length) + posOff; break;
    default: position = static_cast<long long>(fork->fMark) + posOff; break;
  }
  if (position < 0) return posErr;
  if (position > length) {
    fork->fMark = length;
    return eofErr;
  }
  fork->fMark = static_cast<long>(position);
  return noErr;
}

TL_API OSErr TLFS_SpecOfRefNum(short refNum, FSSpec* theSpec, Boolean* isResourceFork) {
  TLFS_LOCKED;
  COpenFork* fork = Find(refNum);
  if (!fork) return rfNumErr;
  std::string path;
  if (!PathOfId(fork->fNodeID, &path)) return fnfErr;
  if (isResourceFork) *isResourceFork = fork->fResource;
  if (!theSpec) return noErr;
  return SpecOfPath(path, theSpec);
}

TL_API long TLFS_OpenForkCount(void) {
  TLFS_LOCKED;
  return static_cast<long>(Forks().size());
}
