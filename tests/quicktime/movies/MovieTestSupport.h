// Helpers of the Movie Toolbox tests: the fixtures, data references, a description of a movie
// that two ways of opening it must share, the natural size as the plug-in computes it, and a
// small atom tree for making variants and damaged copies of the fixtures.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Aliases.h"
#include "FixMath.h"
#include "LeakGuard.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QuickTimeTesting.h"
#include "ShellCommands.h"

namespace qttest {

typedef std::vector<UInt8> Bytes;

inline std::string FixturePath(const std::string& name) { return std::string(TLQT_FIXTURES) + "/" + name; }

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixture's bytes, read once.
inline const Bytes& FixtureBytes(const std::string& name) {
  static std::map<std::string, Bytes> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, ReadBytes(FixturePath(name))).first;
  return it->second;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline const std::vector<std::string>& FixtureNames() {
  static const std::vector<std::string> names = {"video.mov", "sound.mov", "both.mov",  "rotated.mov",
                                                 "late.mov",  "co64.mov",  "tagged.mov"};
  return names;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

// The bytes the process has allocated on its heap now, as the allocator counts them.
inline size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

inline std::string Type(OSType t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; i++) s[size_t(i)] = char((t >> (24 - 8 * i)) & 0xFF);
  return s;
}

inline UInt32 Get32(const UInt8* p) { return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]; }
inline void Put32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}

using tltest::HaveFFprobe;
using tltest::Shell;

// The Movie Toolbox started for the test, and every movie and handle it made gone at the end.
class CMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EnterMovies(), noErr);
    fMovies = TLQT_LiveMovieCount();
    fLeaks.Arm();
  }
  void TearDown() override {
    for (Movie m : fOpened) DisposeMovie(m);
    for (Handle h : fHandlesMade) DisposeHandle(h);
    EXPECT_EQ(TLQT_LiveMovieCount(), fMovies) << "movies left";
    fLeaks.Check();
    ExitMovies();
  }

  // Handles the test keeps until its end.
  Handle Keep(Handle h) {
    fHandlesMade.push_back(h);
    return h;
  }
  Handle HandleOf(const Bytes& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return Keep(h);
  }
  Handle HandleOf(const std::string& text) {
    Handle h = NewHandle(Size(text.size()));
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    return Keep(h);
  }
  // A 'hndl' data reference to a handle holding the bytes.
  Handle HandleRef(Handle data) {
    Handle ref = NewHandle(sizeof(Handle));
    std::memcpy(*ref, &data, sizeof data);
    return Keep(ref);
  }
  Handle URLRef(const std::string& url) {
    Handle h = NewHandle(Size(url.size() + 1));
    std::memcpy(*h, url.c_str(), url.size() + 1);
    return Keep(h);
  }
  Handle AliasRef(const std::string& path) {
    // An alias of a file that is not there is made all the same (fnfErr).
    FSSpec theSpec;
    const OSErr made = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
    EXPECT_TRUE(made == noErr || made == fnfErr) << path;
    AliasHandle alias = nullptr;
    const OSErr aliased = QTNewAlias(&theSpec, &alias, true);
    EXPECT_TRUE(aliased == noErr || aliased == fnfErr) << path;
    return Keep(Handle(alias));
  }
  // An image description of a format and size, kept until the test's end.
  SampleDescriptionHandle ImageDescriptionOf(OSType format, short width, short height) {
    Handle h = Keep(NewHandleClear(sizeof(ImageDescription)));
    auto* d = reinterpret_cast<ImageDescription*>(*h);
    d->idSize = sizeof(ImageDescription);
    d->cType = format;
    d->width = width;
    d->height = height;
    return reinterpret_cast<SampleDescriptionHandle>(h);
  }
  // Opens a movie from a data reference; the test disposes of it at its end.
  OSErr Open(Handle ref, OSType type, Movie* movie) {
    short id = 0;
    *movie = nullptr;
    const OSErr err = NewMovieFromDataRef(movie, newMovieActive, &id, ref, type);
    if (err == noErr) {
      EXPECT_EQ(id, movieInDataForkResID);
      fOpened.push_back(*movie);
    } else {
      EXPECT_EQ(*movie, nullptr);
    }
    return err;
  }
  OSErr OpenBytes(const Bytes& bytes, Movie* movie) { return Open(HandleRef(HandleOf(bytes)), 'hndl', movie); }
  Movie OpenFixture(const std::string& name) {
    Movie m = nullptr;
    EXPECT_EQ(Open(AliasRef(FixturePath(name)), 'alis', &m), noErr) << name;
    return m;
  }
  void Forget(Movie m) {
    for (auto it = fOpened.begin(); it != fOpened.end(); ++it)
      if (*it == m) {
        fOpened.erase(it);
        return;
      }
  }

  std::vector<Movie> fOpened;
  std::vector<Handle> fHandlesMade;
  long fMovies = 0;
  tltest::SLeakGuard fLeaks;
};

// The natural size as the plug-in computes it: the enabled tracks with the characteristic
// 'eyes', each box (0, 0, width, height) through its matrix, united.
inline void NaturalSize(Movie movie, Fixed* width, Fixed* height) {
  FixedRect all = {0, 0, 0, 0};
  for (long i = 1;; i++) {
    Track t =
        GetMovieIndTrackType(movie, i, VisualMediaCharacteristic, movieTrackCharacteristic | movieTrackEnabledOnly);
    if (!t) break;
    Fixed w = 0, h = 0;
    GetTrackDimensions(t, &w, &h);
    if (w <= 0 || h <= 0) continue;
    FixedRect r = {0, 0, w, h};
    MatrixRecord m;
    SetIdentityMatrix(&m);
    GetTrackMatrix(t, &m);
    TransformFixedRect(&m, &r, nullptr);
    const bool allEmpty = all.left >= all.right || all.top >= all.bottom;
    const bool rEmpty = r.left >= r.right || r.top >= r.bottom;
    if (!allEmpty && !rEmpty) {
      all.left = std::min(all.left, r.left);
      all.top = std::min(all.top, r.top);
      all.right = std::max(all.right, r.right);
      all.bottom = std::max(all.bottom, r.bottom);
    } else if (allEmpty) {
      all = r;
    }
  }
  *width = all.right - all.left;
  *height = all.bottom - all.top;
}

// Every sample's bytes, one sample after another (reads the whole media; a checksum keeps the
// description short).
inline std::string SampleChecksum(Media media, OSErr* readError) {
  *readError = noErr;
  UInt32 sum = 2166136261u;
  Handle data = NewHandle(0);
  long samples = 0;
  for (TimeValue t = 0; t < GetMediaDuration(media);) {
    long size = 0, count = 0;
    TimeValue start = 0, duration = 0;
    const OSErr err = GetMediaSample(media, data, 0, &size, t, &start, &duration, nullptr, nullptr, 0, &count, nullptr);
    if (err != noErr) {
      *readError = err;
      break;
    }
    for (long i = 0; i < size; i++) sum = (sum ^ UInt8((*data)[i])) * 16777619u;
    samples += count;
    if (duration <= 0 || count <= 0) break;
    t = start + duration * count;
  }
  DisposeHandle(data);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%08x", samples, unsigned(sum));
  return text;
}

// What opening the same movie two ways must agree on (no data offsets: a variant may move them).
inline std::string Describe(Movie movie) {
  std::ostringstream s;
  s << "scale " << GetMovieTimeScale(movie) << " duration " << GetMovieDuration(movie) << " rate "
    << GetMoviePreferredRate(movie) << " volume " << GetMoviePreferredVolume(movie) << " next "
    << TLQT_GetMovieNextTrackID(movie) << "\n";
  UserData ud = GetMovieUserData(movie);
  Handle item = NewHandle(0);
  auto describeUserData = [&](UserData u) {
    for (OSType t = GetNextUserDataType(u, 0); t; t = GetNextUserDataType(u, t))
      for (long i = 1; i <= CountUserDataType(u, t); i++) {
        GetUserData(u, item, t, i);
        s << " ud " << Type(t) << " " << GetHandleSize(item);
      }
  };
  describeUserData(ud);
  s << "\n";
  for (long i = 1; i <= GetMovieTrackCount(movie); i++) {
    Track t = GetMovieIndTrack(movie, i);
    Fixed w, h;
    GetTrackDimensions(t, &w, &h);
    MatrixRecord m;
    GetTrackMatrix(t, &m);
    s << "track " << GetTrackID(t) << " enabled " << int(GetTrackEnabled(t)) << " usage " << GetTrackUsage(t)
      << " size " << w << "x" << h << " layer " << GetTrackLayer(t) << " volume " << GetTrackVolume(t) << " duration "
      << GetTrackDuration(t) << " matrix";
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) s << " " << m.matrix[r][c];
    s << " edits";
    for (long e = 1; e <= TLQT_GetTrackEditCount(t); e++) {
      TimeValue d, mt;
      Fixed rate;
      TLQT_GetTrackEdit(t, e, &d, &mt, &rate);
      s << " (" << d << "," << mt << "," << rate << ")";
    }
    describeUserData(GetTrackUserData(t));
    Media media = GetTrackMedia(t);
    OSType type = 0;
    Str255 name;
    GetMediaHandlerDescription(media, &type, name, nullptr);
    s << "\n  media " << Type(type) << " '" << std::string(reinterpret_cast<char*>(name + 1), name[0]) << "' scale "
      << GetMediaTimeScale(media) << " duration " << GetMediaDuration(media) << " samples "
      << GetMediaSampleCount(media) << " runs " << TLQT_GetMediaRunCount(media);
    Handle desc = NewHandle(0);
    for (long d = 1; d <= GetMediaSampleDescriptionCount(media); d++) {
      GetMediaSampleDescription(media, d, reinterpret_cast<SampleDescriptionHandle>(desc));
      s << " desc " << Type(OSType(reinterpret_cast<SampleDescription*>(*desc)->dataFormat)) << " "
        << GetHandleSize(desc);
    }
    DisposeHandle(desc);
    OSErr readError;
    s << " data " << SampleChecksum(media, &readError) << " " << readError << "\n";
  }
  DisposeHandle(item);
  return s.str();
}

// ---- a small atom tree of a movie file ----
struct CAtomNode {
  UInt32 type = 0;
  bool container = false;
  bool large = false;  // written with a 64-bit size
  Bytes payload;       // the body of a leaf
  std::vector<CAtomNode> children;
};

inline bool IsContainer(UInt32 type) {
  static const UInt32 kContainers[] = {'moov', 'trak', 'mdia', 'minf', 'stbl', 'edts', 'dinf', 'udta', 'tref', 'gmhd'};
  for (UInt32 c : kContainers)
    if (c == type) return true;
  return false;
}

// Parses well-formed atoms (the fixtures); containers are split into children.
inline std::vector<CAtomNode> ParseAtoms(const UInt8* p, size_t size) {
  std::vector<CAtomNode> atoms;
  size_t pos = 0;
  while (pos + 8 <= size) {
    UInt64 atomSize = Get32(p + pos);
    size_t header = 8;
    CAtomNode node;
    node.type = Get32(p + pos + 4);
    if (atomSize == 1) {
      atomSize = (UInt64(Get32(p + pos + 8)) << 32) | Get32(p + pos + 12);
      header = 16;
      node.large = true;
    } else if (atomSize == 0) {
      atomSize = size - pos;
    }
    const UInt8* body = p + pos + header;
    const size_t bodySize = size_t(atomSize) - header;
    if (IsContainer(node.type) && node.type != 'udta') {
      node.container = true;
      node.children = ParseAtoms(body, bodySize);
    } else {
      node.payload.assign(body, body + bodySize);
    }
    atoms.push_back(std::move(node));
    pos += size_t(atomSize);
  }
  return atoms;
}

inline void WriteAtoms(const std::vector<CAtomNode>& atoms, Bytes* out);

inline void WriteAtom(const CAtomNode& node, Bytes* out) {
  Bytes body;
  if (node.container)
    WriteAtoms(node.children, &body);
  else
    body = node.payload;
  const size_t header = node.large ? 16 : 8;
  const UInt64 size = body.size() + header;
  UInt8 head[16];
  Put32(head, node.large ? 1 : UInt32(size));
  Put32(head + 4, node.type);
  if (node.large) {
    Put32(head + 8, UInt32(size >> 32));
    Put32(head + 12, UInt32(size));
  }
  out->insert(out->end(), head, head + header);
  out->insert(out->end(), body.begin(), body.end());
}

inline void WriteAtoms(const std::vector<CAtomNode>& atoms, Bytes* out) {
  for (const CAtomNode& a : atoms) WriteAtom(a, out);
}

// Calls visit on every atom of a type, depth first.
inline void EachAtom(std::vector<CAtomNode>& atoms, UInt32 type, const std::function<void(CAtomNode&)>& visit) {
  for (CAtomNode& a : atoms) {
    if (a.type == type) visit(a);
    if (a.container) EachAtom(a.children, type, visit);
  }
}

// Where each atom lies in a well-formed file: the offset of its header, depth first. The first
// one of a type is what the mutations change.
inline bool FindAtom(const UInt8* p, size_t size, size_t base, UInt32 type, size_t* offset) {
  size_t pos = 0;
  while (pos + 8 <= size) {
    UInt64 atomSize = Get32(p + pos);
    size_t header = 8;
    const UInt32 t = Get32(p + pos + 4);
    if (atomSize == 1) {
      atomSize = (UInt64(Get32(p + pos + 8)) << 32) | Get32(p + pos + 12);
      header = 16;
    } else if (atomSize == 0) {
      atomSize = size - pos;
    }
    if (t == type) {
      *offset = base + pos;
      return true;
    }
    if (IsContainer(t) && t != 'mdat' &&
        FindAtom(p + pos + header, size_t(atomSize) - header, base + pos + header, type, offset))
      return true;
    pos += size_t(atomSize);
  }
  return false;
}

}  // namespace qttest
