// The movie file writer's second part, the files: movie files made (the file they replace kept
// until the new one is settled), movie atoms saved into them, self-contained copies written.
// Files that replace others are written under another name first and exchanged with the old one
// only when they are whole, and the old contents stay until the new file has been read back,
// so that a failure never leaves half a file, or none, where a good one was.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Aliases.h"
#include "Files.h"
#include "MovieWriting.h"
#include "QuickTimeTesting.h"

using namespace tlqt;

namespace {

constexpr OSType kMovieFileType = kQTFileTypeMovie;

// ---- files ----
bool Exists(const FSSpec& theSpec) {
  FInfo info;
  return FSpGetFInfo(&theSpec, &info) == noErr;
}

// A name beside the file for writing its replacement (the File Manager names it).
OSErr SiblingSpec(const FSSpec& theSpec, FSSpec* sibling) {
  const OSErr err = TLFS_TemporarySiblingSpec(&theSpec, sibling);
  return err == fnfErr ? OSErr(noErr) : err;
}

// Makes a new, empty movie file beside the target (an old leftover of that name is removed).
OSErr CreateSibling(const FSSpec& target, OSType creator, ScriptCode script, FSSpec* sibling) {
  OSErr err = SiblingSpec(target, sibling);
  if (err != noErr) return err;
  if (Exists(*sibling)) FSpDelete(sibling);
  err = FSpCreate(sibling, creator, kMovieFileType, script);
  if (err != noErr) return err;
  FInfo info;
  if (FSpGetFInfo(sibling, &info) == noErr) {
    info.fdType = kMovieFileType;
    info.fdCreator = creator;
    err = FSpSetFInfo(sibling, &info);
    if (err != noErr) FSpDelete(sibling);
  }
  return err;
}

// A file put in another's place (or made where there was none) that can still be taken back:
// the old contents wait in the sibling until Keep, and Undo gives them back or removes the new
// file. One left unsettled (an error on the way) is undone when it goes.
class CReplacement {
 public:
  CReplacement() = default;
  CReplacement(const CReplacement&) = delete;
  CReplacement& operator=(const CReplacement&) = delete;
  ~CReplacement() { Undo(); }

  // Puts a finished sibling in the target's place: exchanged with an old file, or renamed. On
  // failure the sibling is removed and the target is as it was.
  OSErr PutInPlace(const FSSpec& sibling, const FSSpec& target) {
    fTarget = target;
    fSibling = sibling;
    fHadOld = Exists(target);
    const OSErr err = fHadOld ? FSpExchangeFiles(&sibling, &target) : FSpRename(&sibling, target.name);
    if (err != noErr) FSpDelete(&sibling);
    fPlaced = err == noErr;
    return err;
  }
  // A new file made in the target's place (there was none).
  void Made(const FSSpec& target) {
    fTarget = target;
    fHadOld = false;
    fPlaced = true;
  }
  void Keep() {
    if (fPlaced && fHadOld) FSpDelete(&fSibling);  // the old contents
    fPlaced = false;
  }
  void Undo() {
    if (!fPlaced) return;
    if (fHadOld && FSpExchangeFiles(&fSibling, &fTarget) == noErr)
      FSpDelete(&fSibling);
    else if (!fHadOld)
      FSpDelete(&fTarget);
    fPlaced = false;
  }
  const FSSpec& Target() const { return fTarget; }

 private:
  FSSpec fTarget = {};
  FSSpec fSibling = {};
  bool fHadOld = false;
  bool fPlaced = false;
};

// A movie file CreateMovieFile made and left open: until a movie atom is written into it, a
// failed write of its movie atom followed by closing the file gives back what was there.
struct CPendingFile {
  explicit CPendingFile(short ref) : fRef(ref) {}
  void Settle() {
    if (fFailed && !fWritten)
      fReplacement.Undo();
    else
      fReplacement.Keep();
  }

  short fRef;
  CReplacement fReplacement;
  bool fWritten = false;
  bool fFailed = false;
};

std::vector<std::unique_ptr<CPendingFile>>& PendingFiles() {
  static std::vector<std::unique_ptr<CPendingFile>> files;
  return files;
}

// The pending file an open reference writes (null when it writes none: a reference number
// used again for another file does not count).
CPendingFile* PendingFileOf(short ref) {
  FSSpec theSpec;
  Boolean resourceFork = false;
  if (TLFS_SpecOfRefNum(ref, &theSpec, &resourceFork) != noErr || resourceFork) return nullptr;
  const std::string path = PathOf(theSpec);
  for (const auto& f : PendingFiles())
    if (f->fRef == ref && PathOf(f->fReplacement.Target()) == path) return f.get();
  return nullptr;
}

// Settles and forgets the pending files of a reference number (closed, or given again).
void ForgetPendingFiles(short ref) {
  auto& all = PendingFiles();
  for (auto it = all.begin(); it != all.end();) {
    if ((*it)->fRef != ref) {
      ++it;
      continue;
    }
    (*it)->Settle();
    it = all.erase(it);
  }
}

OSErr WriteAll(short ref, const void* bytes, size_t count) {
  if (count > 0x7FFFFFFF) return dskFulErr;
  long n = long(count);
  const OSErr err = count ? FSWrite(ref, &n, bytes) : OSErr(noErr);
  return err == noErr && n != long(count) ? OSErr(ioErr) : err;
}

// Whether a top-level atom is room that holds nothing.
bool IsFreeSpace(OSType type) { return type == 'free' || type == 'skip'; }

// Writes a movie atom into an open data fork: where the last movie atom is when it fits there
// with the free space after it, else where the free space before it begins; the room left over
// becomes a 'free' atom. A movie atom that fits in neither goes to the end of the fork, and the
// old one with the free space around it becomes one 'free' atom. Every other movie atom becomes
// a 'free' atom too. A failed write at the end cuts the fork back to what it was.
OSErr PutMovieAtom(short ref, const CBytes& moov) {
  long eof = 0;
  OSErr err = GetEOF(ref, &eof);
  if (err != noErr) return err;
  struct CTop {
    long pos;
    long size;
    OSType type;
    bool toTheEnd;  // a size of 0
  };
  std::vector<CTop> atoms;
  err = Guarded([&]() -> OSErr {
    for (long pos = 0; eof - pos >= 8;) {
      UInt8 bytes[16];
      long n = long(std::min<long>(eof - pos, sizeof bytes));
      OSErr e = SetFPos(ref, fsFromStart, pos);
      if (e == noErr) e = FSRead(ref, &n, bytes);
      if (e != noErr) return e;
      CAtomHead head;
      if (ReadAtomHead(bytes, size_t(n), UInt64(eof - pos), &head) != EAtomHead::kAtom) break;
      atoms.push_back(CTop{pos, long(head.size), head.type, Get32(bytes) == 0});
      pos += long(head.size);
    }
    return noErr;
  });
  if (err != noErr) return err;
  const SInt64 size = SInt64(moov.size());
  auto fits = [&](SInt64 room) { return size == room || size + 8 <= room; };
  size_t last = atoms.size();  // the last movie atom
  for (size_t i = atoms.size(); i-- > 0 && last == atoms.size();)
    if (atoms[i].type == 'moov') last = i;
  long at = eof, room = 0;
  long regionStart = 0, regionSize = 0;  // the last movie atom and the free space around it
  if (last < atoms.size()) {
    size_t before = last, after = last;
    while (before > 0 && IsFreeSpace(atoms[before - 1].type)) before--;
    while (after + 1 < atoms.size() && IsFreeSpace(atoms[after + 1].type)) after++;
    const long end = atoms[after].pos + atoms[after].size;
    regionStart = atoms[before].pos;
    regionSize = end - regionStart;
    if (fits(end - atoms[last].pos)) {
      at = atoms[last].pos;
      room = end - at;
    } else if (fits(regionSize)) {
      at = regionStart;
      room = regionSize;
    }
  }
  if (at == eof) {
    if (SInt64(eof) + size > 0x7FFFFFFF) return dskFulErr;
    // An atom that ran to the end of the fork now ends where the new one begins.
    if (!atoms.empty() && atoms.back().toTheEnd) {
      UInt8 bytes[4];
      Put32(bytes, UInt32(atoms.back().size));
      err = SetFPos(ref, fsFromStart, atoms.back().pos);
      if (err == noErr) err = WriteAll(ref, bytes, 4);
      if (err != noErr) return err;
    }
  }
  err = SetFPos(ref, fsFromStart, at);
  if (err == noErr) err = WriteAll(ref, moov.data(), moov.size());
  if (err != noErr) {
    if (at == eof) SetEOF(ref, eof);
    return err;
  }
  UInt8 head[16];
  if (at != eof && room > size) {
    err = WriteAll(ref, head, PutAtomHead(head, 'free', UInt64(room - size - 8)));
  } else if (at == eof && regionSize > 0) {
    err = SetFPos(ref, fsFromStart, regionStart);
    if (err == noErr) err = WriteAll(ref, head, PutAtomHead(head, 'free', UInt64(regionSize - 8)));
  }
  for (size_t i = 0; i < atoms.size() && err == noErr; i++) {
    if (atoms[i].type != 'moov' || i == last) continue;
    UInt8 type[4];
    Put32(type, 'free');
    err = SetFPos(ref, fsFromStart, atoms[i].pos + 4);
    if (err == noErr) err = WriteAll(ref, type, 4);
  }
  return err;
}

// Writes the movie atom of a movie into the open data fork of its file; a file CreateMovieFile
// left pending notes whether that worked.
OSErr SaveMovieInFork(CQTMovie* movie, short resRefNum) {
  // The pending file is found before anything is written (when the looking runs out of memory,
  // nothing is written and every pending file of the reference learns of the failure), and learns
  // of a write that runs out of memory as of any other failure.
  CPendingFile* pending = nullptr;
  if (Guarded([&]() -> OSErr {
        pending = PendingFileOf(resRefNum);
        return noErr;
      }) != noErr) {
    for (const auto& f : PendingFiles())
      if (f->fRef == resRefNum) f->fFailed = true;
    return memFullErr;
  }
  const OSErr err = Guarded([&]() -> OSErr {
    FSSpec theSpec;
    Boolean resourceFork = false;
    OSErr e = TLFS_SpecOfRefNum(resRefNum, &theSpec, &resourceFork);
    if (e == noErr && resourceFork) e = paramErr;
    CMoviePlan plan;
    if (e == noErr) e = PlanAsItIs(*movie, PathOf(theSpec), &plan);
    CBytes moov;
    if (e == noErr) e = BuildMovieAtom(*movie, plan, &moov);
    if (e == noErr) e = PutMovieAtom(resRefNum, moov);
    return e;
  });
  if (pending) (err == noErr ? pending->fWritten : pending->fFailed) = true;
  return err;
}

// ---- flattening ----
constexpr size_t kCopyBlock = 4 << 20;         // sample data is copied through a buffer this large
constexpr SInt64 kProgressStep = 256ll << 20;  // the work between two progress updates
constexpr SInt64 kSampleWork = 4096;           // the work of a sample, besides its bytes

Fixed Fraction(SInt64 done, SInt64 total) {
  if (total <= 0 || done >= total) return fixed1;
  return Fixed((done << 16) / total);
}

// The movie's progress procedure during a flatten: open, updates at most every kProgressStep of
// work (bytes copied and samples written; a few times a second at the speed of a copy), the
// last one 1.0, and close.
class CProgress {
 public:
  CProgress(CQTMovie* movie, SInt64 total) : fMovie(movie), fTotal(total) {}
  // false when the procedure asks to stop.
  bool Say(short message, Fixed fraction) {
    if (!fMovie->fProgressProc) return true;
    return fMovie->fProgressProc(ToRef(fMovie), message, progressOpFlatten, fraction, fMovie->fProgressRefcon) == 0;
  }
  bool Done(SInt64 work) {
    fDone += work;
    if (fDone - fSaid < kProgressStep || fDone >= fTotal) return true;  // the end is said by Finish
    fSaid = fDone;
    return Say(movieProgressUpdatePercent, Fraction(fDone, fTotal));
  }
  bool Finish() { return Say(movieProgressUpdatePercent, fixed1); }

 private:
  CQTMovie* fMovie;
  SInt64 fTotal;
  SInt64 fDone = 0;
  SInt64 fSaid = 0;
};

// The movie atom of a plan, compressed when asked.
OSErr MovieAtomOf(const CQTMovie& movie, const CMoviePlan& plan, bool compress, CBytes* moov) {
  OSErr err = BuildMovieAtom(movie, plan, moov);
  if (err != noErr || !compress) return err;
  CBytes compressed;
  err = CompressMovieAtom(*moov, &compressed);
  if (err == noErr) moov->swap(compressed);
  return err;
}

// Where copied samples go: a buffer written to the fork whenever it is full.
class CCopyOut {
 public:
  CCopyOut(short ref, CBytes& buffer) : fRef(ref), fBuffer(buffer) {}
  // Reads bytes of a source straight into the buffer.
  OSErr Read(CDataSource* source, SInt64 at, SInt64 size) {
    for (SInt64 left = size; left > 0;) {
      OSErr err = Room();
      if (err != noErr) return err;
      const long n = long(std::min<SInt64>(left, SInt64(fBuffer.size() - fUsed)));
      if ((err = source->Read(at, n, fBuffer.data() + fUsed)) != noErr) return err;
      fUsed += size_t(n);
      left -= n;
      at += n;
    }
    return noErr;
  }
  OSErr Append(const UInt8* bytes, size_t size) {
    while (size > 0) {
      const OSErr err = Room();
      if (err != noErr) return err;
      const size_t n = std::min(size, fBuffer.size() - fUsed);
      std::memcpy(fBuffer.data() + fUsed, bytes, n);
      fUsed += n;
      bytes += n;
      size -= n;
    }
    return noErr;
  }
  OSErr Flush() {
    const OSErr err = fUsed > 0 ? WriteAll(fRef, fBuffer.data(), fUsed) : OSErr(noErr);
    fUsed = 0;
    return err;
  }

 private:
  OSErr Room() { return fUsed == fBuffer.size() ? Flush() : OSErr(noErr); }

  short fRef;
  CBytes& fBuffer;
  size_t fUsed = 0;
};

// Copies the samples of the flattened chunks, in the order of the file, into an open fork. The
// pieces of a chunk that lie close together in one source (small samples between those of other
// tracks) are read at once, and taken from what was read.
OSErr CopySamples(const CMoviePlan& plan, short ref, CProgress& progress) {
  constexpr SInt64 kSpan = 1 << 20;  // read at once: at most this much
  constexpr SInt64 kGap = 64 << 10;  // with at most this much between two pieces
  CBytes buffer, span;
  OSErr err = Guarded([&] {
    buffer.resize(size_t(std::clamp<SInt64>(plan.dataBytes, 1, SInt64(kCopyBlock))));
    return OSErr(noErr);
  });
  if (err != noErr) return err;
  CCopyOut out(ref, buffer);
  for (const CChunkPlace& place : plan.order) {
    const CTrackPlan& t = plan.tracks[place.track];
    const CChunkOut& chunk = t.chunks[place.chunk];
    const size_t end = chunk.firstPiece + chunk.pieces;
    for (size_t i = chunk.firstPiece; i < end;) {
      const CPiece& first = t.pieces[i];
      size_t j = i + 1;
      SInt64 spanEnd = first.offset + first.size, bytes = first.size;
      for (; j < end; j++) {
        const CPiece& p = t.pieces[j];
        if (p.source != first.source || p.offset < spanEnd || p.offset - spanEnd > kGap ||
            p.offset + p.size - first.offset > kSpan)
          break;
        spanEnd = p.offset + p.size;
        bytes += p.size;
      }
      if (j == i + 1) {
        err = out.Read(first.source, first.offset, first.size);
      } else {
        err = Guarded([&] {
          span.resize(size_t(spanEnd - first.offset));
          return OSErr(noErr);
        });
        if (err == noErr) err = first.source->Read(first.offset, long(span.size()), span.data());
        for (size_t k = i; k < j && err == noErr; k++)
          err = out.Append(span.data() + (t.pieces[k].offset - first.offset), size_t(t.pieces[k].size));
      }
      if (err != noErr) return err;
      if (!progress.Done(bytes)) return progressProcAborted;
      i = j;
    }
    if (!progress.Done(SInt64(chunk.samples) * kSampleWork)) return progressProcAborted;
  }
  if ((err = out.Flush()) != noErr) return err;
  return progress.Finish() ? OSErr(noErr) : OSErr(progressProcAborted);
}

// Writes the flattened file into an open fork: the movie atom (compressed when asked) before
// the media data or after it.
OSErr WriteFlattened(const CQTMovie& movie, CMoviePlan& plan, short ref, bool moovFirst, bool compress,
                     CProgress& progress) {
  UInt8 mdatHead[16];
  const SInt64 mdatHeader = SInt64(PutAtomHead(mdatHead, 'mdat', UInt64(plan.dataBytes)));
  CBytes moov;
  OSErr err = noErr;
  SInt64 room = 0;  // before the media data, for the movie atom
  if (moovFirst) {
    // The movie atom's size follows from the width of the offsets (and, compressed, a little
    // from their values): it is built again until it fits the room left for it, what it leaves
    // becoming a 'free' atom.
    for (int tries = 0;; tries++) {
      PlaceChunks(&plan, room + mdatHeader);
      if ((err = MovieAtomOf(movie, plan, compress, &moov)) != noErr) return err;
      const SInt64 size = SInt64(moov.size());
      if (size == room || size + 8 <= room) break;
      if (tries == 16) return ioErr;
      room = size + (compress ? 256 : 0);
    }
  } else {
    PlaceChunks(&plan, mdatHeader);
    if ((err = MovieAtomOf(movie, plan, compress, &moov)) != noErr) return err;
  }
  if (room + mdatHeader + plan.dataBytes + (moovFirst ? 0 : SInt64(moov.size())) > 0x7FFFFFFF) return dskFulErr;
  if (moovFirst) {
    if ((err = WriteAll(ref, moov.data(), moov.size())) != noErr) return err;
    if (room > SInt64(moov.size())) {
      static const UInt8 kZeros[1024] = {};
      UInt8 head[16];
      const SInt64 body = room - SInt64(moov.size()) - 8;
      if ((err = WriteAll(ref, head, PutAtomHead(head, 'free', UInt64(body)))) != noErr) return err;
      for (SInt64 left = body; left > 0; left -= SInt64(sizeof kZeros))
        if ((err = WriteAll(ref, kZeros, size_t(std::min<SInt64>(left, sizeof kZeros)))) != noErr) return err;
    }
  }
  if ((err = WriteAll(ref, mdatHead, size_t(mdatHeader))) != noErr) return err;
  if ((err = CopySamples(plan, ref, progress)) != noErr) return err;
  if (!moovFirst) err = WriteAll(ref, moov.data(), moov.size());
  return err;
}

OSErr OpenWrittenMovie(const FSSpec& theSpec, Movie* out) {
  short ref = 0;
  OSErr err = OpenMovieFile(&theSpec, &ref, fsRdPerm);
  if (err != noErr) return err;
  err = NewMovieFromFile(out, ref, nullptr, nullptr, newMovieActive, nullptr);
  CloseMovieFile(ref);
  return err;
}

OSErr Flatten(CQTMovie* movie, long flags, const FSSpec& target, OSType creator, ScriptCode script, long createFlags,
              Movie* out) {
  const bool existed = Exists(target);
  if (existed && !(createFlags & createMovieFileDeleteCurFile)) return dupFNErr;
  const std::string path = PathOf(target);
  if (path.empty()) return dirNFErr;
  CMoviePlan plan;
  OSErr err = PlanFlatten(*movie, flags, path, &plan);
  if (err != noErr) return err;
  SInt64 samples = 0;
  for (const CTrackPlan& t : plan.tracks)
    for (const CChunkOut& chunk : t.chunks) samples += chunk.samples;

  CProgress progress(movie, plan.dataBytes + samples * kSampleWork);
  if (!progress.Say(movieProgressOpen, 0)) {
    progress.Say(movieProgressClose, fixed1);
    return progressProcAborted;
  }
  // The old file comes back when the new one cannot be read back.
  CReplacement replacement;
  FSSpec sibling;
  err = CreateSibling(target, creator, script, &sibling);
  if (err == noErr) {
    short ref = 0;
    err = FSpOpenDF(&sibling, fsRdWrPerm, &ref);
    if (err == noErr) {
      err = WriteFlattened(*movie, plan, ref, (flags & flattenForceMovieResourceBeforeMovieData) != 0,
                           (flags & flattenCompressMovieResource) != 0, progress);
      const OSErr closed = FSClose(ref);
      if (err == noErr) err = closed;
    }
    if (err == noErr)
      err = replacement.PutInPlace(sibling, target);
    else
      FSpDelete(&sibling);
  }
  progress.Say(movieProgressClose, fixed1);
  if (err == noErr) err = OpenWrittenMovie(target, out);
  if (err == noErr)
    replacement.Keep();
  else
    replacement.Undo();
  return err;
}

}  // namespace

// ---- movie files ----
namespace {

// A movie made for the caller, disposed of unless it is handed over.
class SNewMovie {
 public:
  explicit SNewMovie(Movie movie) : fMovie(movie) {}
  SNewMovie(const SNewMovie&) = delete;
  SNewMovie& operator=(const SNewMovie&) = delete;
  ~SNewMovie() {
    if (fMovie) DisposeMovie(fMovie);
  }
  Movie Get() const { return fMovie; }
  Movie Release() {
    Movie m = fMovie;
    fMovie = nullptr;
    return m;
  }

 private:
  Movie fMovie;
};

OSErr CreateFile(const FSSpec& fileSpec, OSType creator, ScriptCode scriptTag, long flags, short* resRefNum,
                 Movie* newmovie) {
  const bool wantMovie = !(flags & createMovieFileDontCreateMovie);
  const bool open = !(flags & createMovieFileDontOpenFile);
  if ((wantMovie && !newmovie) || (open && !resRefNum)) return paramErr;
  const bool existed = Exists(fileSpec);
  if (existed && !(flags & createMovieFileDeleteCurFile)) return dupFNErr;

  // The movie first: nothing is touched when it cannot be made.
  SNewMovie movie(wantMovie ? NewMovie(newMovieActive) : nullptr);
  if (wantMovie && !movie.Get()) return GetMoviesError();
  // The old file's contents wait beside it until the new file is settled: at once when it is
  // not opened, else when CloseMovieFile closes it. A file whose movie atom failed to be written
  // (and none was written) gives the old contents back then, or is removed when it is new.
  auto pending = std::make_unique<CPendingFile>(0);
  CReplacement& replacement = pending->fReplacement;
  OSErr err;
  if (existed) {
    FSSpec sibling;
    err = CreateSibling(fileSpec, creator, scriptTag, &sibling);
    if (err == noErr) err = replacement.PutInPlace(sibling, fileSpec);
  } else {
    err = FSpCreate(&fileSpec, creator, kMovieFileType, scriptTag);
    if (err == noErr) replacement.Made(fileSpec);
  }
  if (err == noErr && movie.Get()) {
    AliasHandle alias = nullptr;
    err = QTNewAlias(&fileSpec, &alias, true);
    if (err == noErr) {
      err = SetMovieDefaultDataRef(movie.Get(), Handle(alias), AliasDataHandlerSubType);
      DisposeHandle(Handle(alias));
    }
  }
  if (err != noErr) return err;  // the replacement is undone as it goes
  if (open) {
    short ref = 0;
    if ((err = FSpOpenDF(&fileSpec, fsRdWrPerm, &ref)) != noErr) return err;
    err = Guarded([&] {
      ForgetPendingFiles(ref);
      pending->fRef = ref;
      PendingFiles().push_back(std::move(pending));
      return OSErr(noErr);
    });
    if (err != noErr) {
      FSClose(ref);
      return err;
    }
    *resRefNum = ref;
  } else {
    replacement.Keep();
  }
  if (newmovie) *newmovie = movie.Release();
  return noErr;
}

}  // namespace

OSErr CreateMovieFile(const FSSpec* fileSpec, OSType creator, ScriptCode scriptTag, long createMovieFileFlags,
                      short* resRefNum, Movie* newmovie) {
  if (resRefNum) *resRefNum = 0;
  if (newmovie) *newmovie = nullptr;
  if (!fileSpec) return Result(paramErr);
  if (!TLQT_IsStarted()) return Result(movieToolboxUninitialized);
  return Result(
      Guarded([&] { return CreateFile(*fileSpec, creator, scriptTag, createMovieFileFlags, resRefNum, newmovie); }));
}

OSErr CloseMovieFile(short resRefNum) {
  // The file is closed whatever runs out of memory: a pending file of it is looked for first (all
  // of the reference's count when the looking runs out of memory) and settled after.
  bool pending = true;
  Guarded([&]() -> OSErr {
    pending = PendingFileOf(resRefNum) != nullptr;
    return noErr;
  });
  const OSErr err = FSClose(resRefNum);
  OSErr settled = noErr;
  if (pending) settled = Guarded([&]() -> OSErr {
    ForgetPendingFiles(resRefNum);
    return noErr;
  });
  return Result(err != noErr ? err : settled);
}

OSErr AddMovieResource(Movie theMovie, short resRefNum, short* resId, ConstStr255Param) {
  if (resId) *resId = 0;
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) return Result(invalidMovie);
  const OSErr err = Guarded([&] { return SaveMovieInFork(movie, resRefNum); });
  if (err == noErr && resId) *resId = movieInDataForkResID;
  return Result(err);
}

OSErr UpdateMovieResource(Movie theMovie, short resRefNum, short resId, ConstStr255Param) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) return Result(invalidMovie);
  if (resId != movieInDataForkResID && resId != 0) return Result(resNotFound);
  return Result(Guarded([&] { return SaveMovieInFork(movie, resRefNum); }));
}

OSErr DeleteMovieFile(const FSSpec* fileSpec) {
  if (!fileSpec) return Result(paramErr);
  return Result(FSpDelete(fileSpec));
}

Movie FlattenMovieData(Movie theMovie, long movieFlattenFlags, const FSSpec* theFile, OSType creator,
                       ScriptCode scriptTag, long createMovieFileFlags) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) {
    Result(invalidMovie);
    return nullptr;
  }
  if (!theFile) {
    Result(paramErr);
    return nullptr;
  }
  Movie made = nullptr;
  const OSErr err = Guarded(
      [&] { return Flatten(movie, movieFlattenFlags, *theFile, creator, scriptTag, createMovieFileFlags, &made); });
  Result(err);
  return err == noErr ? made : nullptr;
}
