// AppleDouble side files ("._name" beside the item): Finder information and resource forks, as
// Mac OS X keeps them on volumes without forks. Numbers in the file are big-endian.
//
// Layout written here: the 26-byte header (magic 0x00051607, version 0x00020000, 16 filler
// bytes, entry count), the entry descriptors (id, offset, length; 12 bytes each), the Finder-info
// entry (id 9, 32 bytes: FInfo then FXInfo, as on a Mac) when the file has Finder information,
// any other entries that were already in the file, and the resource fork (id 2) last so that it
// can grow in place. Entries never overlap; a file whose entries do is damaged and not written.
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "FilesInternal.h"

namespace tlfs {

namespace {

// Turns side files into CAppleDouble records and back, and lets an open resource fork be edited
// inside its file. ReadAppleDouble and WriteAppleDouble handle the file as a whole, through Parse
// and Serialize. LocateResourceFork instead returns offsets within the open file, and
// WriteResourceForkLength keeps the fork's descriptor in step with later edits. Both ways rest on
// the checks in ParseDescriptors. FinderInfoOfFile answers from the side file when it can and
// otherwise derives a type from the item itself.
constexpr UInt32 kAppleDoubleMagic = 0x00051607;
constexpr UInt32 kVersion1 = 0x00010000;
constexpr UInt32 kVersion2 = 0x00020000;
constexpr UInt32 kResourceForkEntry = 2;
constexpr UInt32 kFinderInfoEntry = 9;
constexpr long kHeaderSize = 26;
constexpr long kDescriptorSize = 12;
// ReadAll takes the whole file into memory, so it refuses anything above 64 MiB and its callers
// report an I/O error.
constexpr long kMaxSideFile = 64L * 1024 * 1024;

// The casts come before the shifts: a plain byte would become a signed int, and a high byte of
// 0x80 or more shifted by 24 would reach its sign bit.
UInt32 Get32(const UInt8* p) { return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]; }
void Put32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}
void Put16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}

bool ReadAll(int fd, std::vector<UInt8>* bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size > kMaxSideFile) return false;
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    // Zero means the file has become shorter since fstat; part of an image is not worth parsing.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct CDescriptor {
  UInt32 fID, fOffset, fLength;
  long fAt;  // where the descriptor lies
};

// The descriptors of an AppleDouble image, every one checked against the image's size. An entry
// that lies in the header or across another is damage: writing one would change the other.
bool ParseDescriptors(const std::vector<UInt8>& bytes, std::vector<CDescriptor>* out) {
  if (bytes.size() < static_cast<size_t>(kHeaderSize)) return false;
  const UInt8* p = bytes.data();
  const UInt32 version = Get32(p + 4);
  if (Get32(p) != kAppleDoubleMagic || (version != kVersion1 && version != kVersion2)) return false;
  // The count has 16 bits, so at most 65535 descriptors of 12 bytes follow and the sum below stays
  // small.
  const long count = (long(p[24]) << 8) | p[25];
  const long headerEnd = kHeaderSize + count * kDescriptorSize;
  if (headerEnd > static_cast<long>(bytes.size())) return false;
  out->clear();
  for (long k = 0; k < count; ++k) {
    const UInt8* d = p + kHeaderSize + k * kDescriptorSize;
    CDescriptor e{Get32(d), Get32(d + 4), Get32(d + 8), kHeaderSize + k * kDescriptorSize};
    // Written as a subtraction because the sum could wrap in 32 bits: offset 0x20 with length
    // 0xFFFFFFF0 would add up to 0x10 and pass.
    if (e.fOffset > bytes.size() || e.fLength > bytes.size() - e.fOffset) return false;
    out->push_back(e);
  }
  std::vector<CDescriptor> byOffset;
  // An empty entry covers no bytes, so it cannot overlap anything and its offset is not held
  // against it.
  for (const CDescriptor& e : *out)
    if (e.fLength > 0) byOffset.push_back(e);
  std::sort(byOffset.begin(), byOffset.end(),
            [](const CDescriptor& a, const CDescriptor& b) { return a.fOffset < b.fOffset; });
  // Starting at the end of the descriptors makes an entry that reaches into the header fail the
  // same test as an overlap.
  UInt32 used = static_cast<UInt32>(headerEnd);
  for (const CDescriptor& e : byOffset) {
    // After an entry of 32 bytes at 50, used is 82: the next may start at 82, but one at 80 is
    // damage.
    if (e.fOffset < used) return false;
    used = e.fOffset + e.fLength;
  }
  return true;
}

// The record is reset only once the descriptors have passed, so a damaged image leaves it as it
// was. If an id for Finder information or the resource fork occurs twice, the later entry replaces
// the earlier.
bool Parse(const std::vector<UInt8>& bytes, CAppleDouble* ad) {
  std::vector<CDescriptor> entries;
  if (!ParseDescriptors(bytes, &entries)) return false;
  *ad = CAppleDouble();
  for (const CDescriptor& e : entries) {
    const UInt8* data = bytes.data() + e.fOffset;
    if (e.fID == kFinderInfoEntry) {
      // Mac OS X's own files carry extended attributes after the 32 bytes: they are dropped.
      ad->fHasFinderInfo = true;
      // A shorter entry fills just the bytes it has, so nothing past its end is read.
      std::memcpy(ad->fFinderInfo, data, e.fLength < 32 ? e.fLength : 32);
    } else if (e.fID == kResourceForkEntry) {
      ad->fResourceFork.assign(data, data + e.fLength);
    } else {
      // Entries of other kinds are kept byte for byte, so that rewriting the file does not lose
      // them.
      ad->fOthers.push_back({e.fID, std::vector<UInt8>(data, data + e.fLength)});
    }
  }
  return true;
}

std::vector<UInt8> Serialize(const CAppleDouble& ad) {
  // The resource fork gets a descriptor even when it is empty, which LocateResourceFork depends on
  // after a rebuild.
  const long count = (ad.fHasFinderInfo ? 2 : 1) + static_cast<long>(ad.fOthers.size());
  // Data starts behind all the descriptors. With Finder information and no other entries that is
  // 26 + 2 * 12 = 50, which puts the fork at 82.
  long offset = kHeaderSize + count * kDescriptorSize;
  std::vector<UInt8> out(static_cast<size_t>(offset), 0);
  Put32(&out[0], kAppleDoubleMagic);
  Put32(&out[4], kVersion2);
  Put16(&out[24], static_cast<UInt16>(count));
  long at = kHeaderSize;
  // Writes one descriptor at `at` and appends its data at `offset`. Both are indexes, not
  // pointers, because the insert may move the vector's memory. The number of calls must match
  // count, or the descriptors would run into the data.
  auto add = [&](UInt32 id, const UInt8* data, size_t length) {
    Put32(&out[at], id);
    Put32(&out[at + 4], static_cast<UInt32>(offset));
    Put32(&out[at + 8], static_cast<UInt32>(length));
    at += kDescriptorSize;
    out.insert(out.end(), data, data + length);
    offset += static_cast<long>(length);
  };
  // Without Finder information the file has none on disk either, and its type still follows
  // its extension.
  if (ad.fHasFinderInfo) add(kFinderInfoEntry, ad.fFinderInfo, 32);
  for (const CAppleDouble::Entry& e : ad.fOthers) add(e.fID, e.fData.data(), e.fData.size());
  add(kResourceForkEntry, ad.fResourceFork.data(), ad.fResourceFork.size());
  return out;
}

OSErr WriteImage(int fd, const std::vector<UInt8>& image) {
  size_t done = 0;
  while (done < image.size()) {
    const ssize_t n = pwrite(fd, image.data() + done, image.size() - done, static_cast<off_t>(done));
    if (n <= 0) return ErrnoToOSErr(errno);
    done += static_cast<size_t>(n);
  }
  // The new image may be shorter than the old file; without the cut, old bytes would remain behind
  // the resource fork and it would no longer end the file.
  if (ftruncate(fd, static_cast<off_t>(image.size())) != 0) return ErrnoToOSErr(errno);
  return noErr;
}

}  // namespace

std::string SideFilePath(const std::string& path) { return JoinPath(ParentOfPath(path), "._" + LeafOfPath(path)); }

// A name of just "._" has no item to belong to, so it counts as an ordinary file.
bool IsSideFileName(const std::string& diskName) { return diskName.size() > 2 && diskName.compare(0, 2, "._") == 0; }

OSErr ReadAppleDouble(const std::string& sidePath, CAppleDouble* ad) {
  int fd;
  const OSErr err = OpenRegularFile(sidePath, O_RDONLY, &fd);
  if (err != noErr) return err;
  std::vector<UInt8> bytes;
  const bool read = ReadAll(fd, &bytes);
  close(fd);
  if (!read) return ioErr;
  // An empty file is treated like a missing one, so FSpSetFInfo may fill it, whereas a damaged one
  // gives ioErr and is left alone.
  if (bytes.empty()) return fnfErr;
  return Parse(bytes, ad) ? OSErr(noErr) : OSErr(ioErr);
}

OSErr WriteAppleDouble(const std::string& sidePath, const CAppleDouble& ad) {
  // The image first: nothing is made on disk when it cannot be.
  std::vector<UInt8> image;
  try {
    image = Serialize(ad);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  int fd;
  bool created = false;
  OSErr err = OpenRegularFile(sidePath, O_RDWR | O_CREAT, &fd, &created);
  if (err != noErr) return err;
  err = WriteImage(fd, image);
  close(fd);
  // Only a file made by this call is removed after a failed write; one that was there before is
  // not deleted.
  if (err != noErr && created) unlink(sidePath.c_str());
  return err;
}

// Finds where the fork lies in an open side file, for code that reads or writes it in place. For
// writing, the fork must exist and end the file; if not, the file is rebuilt first, so fd must
// then allow both reading and writing.
OSErr LocateResourceFork(int fd, bool forWriting, long* offset, long* length, long* lengthFieldOffset) {
  std::vector<UInt8> bytes;
  if (!ReadAll(fd, &bytes)) return ioErr;
  std::vector<CDescriptor> entries;
  // An empty file fails this check too, but it passes the next line and is treated as one with no
  // entries yet.
  bool valid = ParseDescriptors(bytes, &entries);
  if (!valid && !bytes.empty()) return ioErr;  // not ours to overwrite
  const CDescriptor* fork = nullptr;
  UInt32 end = 0;
  for (const CDescriptor& e : entries) {
    if (e.fID == kResourceForkEntry) fork = &e;
    if (e.fOffset + e.fLength > end) end = e.fOffset + e.fLength;
  }
  // The fork can grow only if no entry and no stray bytes follow it; otherwise longer contents
  // would run over them.
  const bool isLast = fork && fork->fOffset + fork->fLength == end && end == bytes.size();
  if (!fork || (forWriting && !isLast)) {
    // A reader changes nothing on disk: a missing fork is simply empty, and -1 says that there is
    // no length field to update.
    if (!forWriting) {
      *offset = 0;
      *length = 0;
      *lengthFieldOffset = -1;
      return noErr;
    }
    CAppleDouble ad;
    // Carries the existing entries over into the rebuilt file; for an empty file the record stays
    // blank and only an empty fork is written.
    if (valid) Parse(bytes, &ad);
    const OSErr err = WriteImage(fd, Serialize(ad));
    if (err != noErr) return err;
    // The offsets found before no longer hold. The second pass asks as a reader, so it cannot
    // rebuild again, and it finds the fork that Serialize has just written.
    return LocateResourceFork(fd, false, offset, length, lengthFieldOffset);
  }
  *offset = fork->fOffset;
  *length = fork->fLength;
  *lengthFieldOffset = fork->fAt + 8;
  return noErr;
}

// The offset must come from LocateResourceFork and not be -1. With Finder information and no other
// entries, the fork's descriptor is at 38 and its length field at 46. Order matters when a fork
// shrinks: if the file were cut before this field is lowered, the entry would reach past the end
// and ParseDescriptors would refuse the file.
OSErr WriteResourceForkLength(int fd, long lengthFieldOffset, long length) {
  UInt8 field[4];
  Put32(field, static_cast<UInt32>(length));
  if (pwrite(fd, field, 4, lengthFieldOffset) != 4) return ErrnoToOSErr(errno);
  return noErr;
}

OSType TypeOfExtension(const std::string& diskName) {
  static const struct {
    const char* fExtension;
    OSType fType;
  } kTypes[] = {
      {"mov", 'MooV'},  {"qt", 'MooV'},   {"mp4", 'mpg4'},  {"m4v", 'M4V '},  {"m4a", 'M4A '},  {"3gp", '3gpp'},
      {"mpg", 'MPEG'},  {"mpeg", 'MPEG'}, {"mp3", 'MPG3'},  {"avi", 'VfW '},  {"dv", 'dvc!'},   {"jpg", 'JPEG'},
      {"jpeg", 'JPEG'}, {"png", 'PNGf'},  {"gif", 'GIFf'},  {"bmp", 'BMPf'},  {"tif", 'TIFF'},  {"tiff", 'TIFF'},
      {"pict", 'PICT'}, {"pct", 'PICT'},  {"pic", 'PICT'},  {"psd", '8BPS'},  {"aif", 'AIFF'},  {"aiff", 'AIFF'},
      {"aifc", 'AIFC'}, {"wav", 'WAVE'},  {"au", 'ULAW'},   {"snd", 'ULAW'},  {"txt", 'TEXT'},  {"text", 'TEXT'},
      {"rsrc", 'rsrc'}, {"swf", 'SWFL'},  {"flc", 'FLI '},  {"fli", 'FLI '},  {"sgi", '.SGI'},  {"tga", 'TPIC'},
  };
  // Only the part after the last dot counts, in either case: "clip.old.MOV" gives 'MooV'. A name
  // without a dot or ending in one gives 0.
  const size_t dot = diskName.rfind('.');
  if (dot == std::string::npos || dot + 1 >= diskName.size()) return 0;
  const std::string ext = diskName.substr(dot + 1);
  for (const auto& t : kTypes)
    if (strcasecmp(ext.c_str(), t.fExtension) == 0) return t.fType;
  return 0;
}

// Tries three sources in turn: the side file, then the fixed codes for a symbolic link, then the
// extension. Either output may be null, and both start zeroed, so fields that no source supplies
// are zero.
void FinderInfoOfFile(const std::string& path, FInfo* info, FXInfo* xinfo) {
  CAppleDouble ad;
  if (info) std::memset(info, 0, sizeof *info);
  if (xinfo) std::memset(xinfo, 0, sizeof *xinfo);
  // Stored information wins even if its type is zero; the extension is not consulted then.
  if (ReadAppleDouble(SideFilePath(path), &ad) == noErr && ad.fHasFinderInfo) {
    const UInt8* f = ad.fFinderInfo;
    auto get16 = [](const UInt8* p) { return static_cast<UInt16>((p[0] << 8) | p[1]); };
    if (info) {
      info->fdType = Get32(f);
      info->fdCreator = Get32(f + 4);
      info->fdFlags = get16(f + 8);
      info->fdLocation.v = static_cast<short>(get16(f + 10));
      info->fdLocation.h = static_cast<short>(get16(f + 12));
      info->fdFldr = static_cast<short>(get16(f + 14));
    }
    if (xinfo) {
      // The extended half follows the 16 bytes of FInfo. Its fields are picked out one by one,
      // which avoids depending on the struct's padding or the machine's byte order.
      const UInt8* x = f + 16;
      xinfo->fdIconID = static_cast<short>(get16(x));
      for (int k = 0; k < 3; ++k) xinfo->fdReserved[k] = static_cast<short>(get16(x + 2 + 2 * k));
      xinfo->fdScript = static_cast<SInt8>(x[8]);
      xinfo->fdXFlags = static_cast<SInt8>(x[9]);
      xinfo->fdComment = static_cast<short>(get16(x + 10));
      xinfo->fdPutAway = static_cast<SInt32>(Get32(x + 12));
    }
    return;
  }
  struct stat st;
  // lstat looks at the link itself; stat would describe its target and never report a link.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (info) {
      info->fdType = 'slnk';
      info->fdCreator = 'rhap';
    }
    return;
  }
  if (info) info->fdType = TypeOfExtension(LeafOfPath(path));
}

// Writes exactly 16 bytes, at the offsets FinderInfoOfFile reads from, and leaves the extended
// half behind them untouched. A change to one layout must be made in the other.
void EncodeFInfo(const FInfo* info, UInt8* out) {
  Put32(out, info->fdType);
  Put32(out + 4, info->fdCreator);
  Put16(out + 8, info->fdFlags);
  Put16(out + 10, static_cast<UInt16>(info->fdLocation.v));
  Put16(out + 12, static_cast<UInt16>(info->fdLocation.h));
  Put16(out + 14, static_cast<UInt16>(info->fdFldr));
}

// Mac dates count from 1904 and Unix dates from 1970. The 66 years between have 17 leap days:
// 24107 days of 86400 seconds are 2082844800. The cast keeps the low 32 bits.
UInt32 MacDateOf(long long unixSeconds) { return static_cast<UInt32>(unixSeconds + 2082844800LL); }

}  // namespace tlfs
