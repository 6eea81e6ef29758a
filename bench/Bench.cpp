// tavlin-bench: the measurements scripts/bench puts side by side with their peers.
//
//   tavlin-bench pixels                      4K 32-bit flips and quarter turn against a memcpy
//   tavlin-bench dispatch BUNDLE MOVIE       commands through FourDPack against their Toolbox call
//   tavlin-bench open BUNDLE MOVIE           open a movie file: seconds, heap, and the movie atom
//   tavlin-bench flatten BUNDLE MOVIE OUT    open and flatten: CPU seconds and peak memory
//
// Each prints lines "name value unit" that the script reads.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Files.h"
#include "ImageCompression.h"
#include "Movies.h"
#include "OffscreenUtils.h"
#include "TavlinHost.h"

namespace {

using Clock = std::chrono::steady_clock;

// The best of a few rounds of `rounds` calls, in seconds per call: the least disturbed run.
double Time(const std::function<void()>& work, int rounds = 1, int tries = 5) {
  work();  // warm the caches and the allocator
  double best = 1e30;
  for (int t = 0; t < tries; ++t) {
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) work();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
    if (seconds < best) best = seconds;
  }
  return best;
}

double CPUSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Print(const char* name, double value, const char* unit) { printf("%s %.6g %s\n", name, value, unit); }

int Pixels() {
  const int width = 3840, height = 2160;
  std::vector<UInt8> a((size_t)width * height * 4), b(a.size());
  for (size_t i = 0; i < a.size(); ++i) a[i] = (UInt8)(i * 7);
  PixInfo src{a.data(), width * 4, {0, 0, (short)height, (short)width}, 32};
  PixInfo turned{b.data(), height * 4, {0, 0, (short)width, (short)height}, 32};
  Print("memcpy", Time([&] { memcpy(b.data(), a.data(), a.size()); }), "s");
  Print("flip-horizontal", Time([&] { COffscreenUtils::FlipPixelsHorz(&src); }), "s");
  Print("flip-vertical", Time([&] { COffscreenUtils::FlipPixelsVert(&src); }), "s");
  Print("flip-both", Time([&] { COffscreenUtils::FlipPixelsBoth(&src); }), "s");
  Print("quarter-turn", Time([&] { COffscreenUtils::RotatePixels90(&src, &turned); }), "s");
  // The same through graphics worlds: the pixel map wrappers lock, describe and call the routines.
  GWorldPtr world = nullptr, turnedWorld = nullptr;
  if (COffscreenUtils::NewOffscreen(&world, 32, width, height, false) != noErr ||
      COffscreenUtils::NewOffscreen(&turnedWorld, 32, height, width, false) != noErr)
    return 1;
  Print("offscreen-flip-horizontal", Time([&] { COffscreenUtils::FlipOffscreenHorz(world); }), "s");
  Print("offscreen-flip-vertical", Time([&] { COffscreenUtils::FlipOffscreenVert(world); }), "s");
  Print("offscreen-flip-both", Time([&] { COffscreenUtils::FlipOffscreenBoth(world); }), "s");
  Print("offscreen-quarter-turn", Time([&] { COffscreenUtils::RotateOffscreen90(world, turnedWorld); }), "s");
  DisposeGWorld(world);
  DisposeGWorld(turnedWorld);
  return 0;
}

// A host with the bundle loaded and initialised; logging off, as in a real run.
struct CBenchHost {
  tlhost::CHost host;
  bool ok = false;
  explicit CBenchHost(const std::string& bundle) {
    char pattern[] = "/tmp/tavlin-bench-XXXXXX";
    if (!mkdtemp(pattern) || !host.SetRoot(pattern) || !host.Load(bundle)) {
      fprintf(stderr, "tavlin-bench: %s\n", host.LoadError().c_str());
      return;
    }
    host.SetLogging(false);
    host.Init();
    ok = true;
  }
  long Open(const std::string& path, tlhost::CLongint& movie) {
    tlhost::CText text(tlhost::UTF8ToMacRoman(HFS(path)));
    return host.Call("TL_NewMovieFromFile", {movie, text});
  }
  static std::string HFS(const std::string& posix) {
    char out[1024];
    return TLFS_PosixPathToHFSPath(posix.c_str(), out, sizeof out) == noErr ? out : posix;
  }
};

Movie OpenDirect(const std::string& path) {
  FSSpec theSpec;
  short file = 0;
  Movie movie = nullptr;
  if (TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec) != noErr) return nullptr;
  if (OpenMovieFile(&theSpec, &file, fsRdPerm) != noErr) return nullptr;
  NewMovieFromFile(&movie, file, nullptr, nullptr, newMovieActive, nullptr);
  CloseMovieFile(file);
  return movie;
}

int Dispatch(const std::string& bundle, const std::string& path) {
  CBenchHost b(bundle);
  tlhost::CLongint movie;
  if (!b.ok || b.Open(path, movie) != 0) return 1;
  Movie direct = OpenDirect(path);
  if (direct == nullptr) return 1;
  auto slot = [&](const char* name) { return b.host.Command(name)->slot; };
  const int rounds = 20000;

  long reference = movie.Long(), out = 0, time = 100;
  void* two[2] = {&reference, &out};
  void* times[2] = {&reference, &time};
  tlhost::CReal2DArray matrix(3, 3);
  void* one[1] = {matrix.SlotAddress()};
  MatrixRecord record;
  struct {
    const char* name;
    long slot;
    void** slots;
    std::function<void()> direct;
  } rows[] = {
      {"TL_SetIdentityMatrix", slot("TL_SetIdentityMatrix"), one, [&] { SetIdentityMatrix(&record); }},
      {"TL_GetDuration", slot("TL_GetDuration"), two, [&] { out = GetMovieDuration(direct); }},
      {"TL_GetTimeScale", slot("TL_GetTimeScale"), two, [&] { out = GetMovieTimeScale(direct); }},
      {"TL_GetSoundVolume", slot("TL_GetSoundVolume"), two, [&] { out = GetMovieVolume(direct); }},
      {"TL_SetCurrentTime", slot("TL_SetCurrentTime"), times, [&] { SetMovieTimeValue(direct, time); }},
  };
  for (auto& row : rows) {
    double through = Time([&] { b.host.CallSlots(row.slot, row.slots); }, rounds);
    double toolbox = Time(row.direct, rounds);
    printf("%s %.6g s %.6g s\n", row.name, through, toolbox);
  }
  DisposeMovie(direct);
  b.host.Call("TL_FreeMovie", {movie});
  return 0;
}

// The size of the file's movie atom: the top-level 'moov'.
long MovieAtomSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[16];
  long long at = 0;
  while (in.seekg(at) && in.read((char*)header, 8)) {
    long long size = ((long long)header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    if (size == 1 && in.read((char*)header + 8, 8)) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | header[i];
    }
    if (memcmp(header + 4, "moov", 4) == 0) return (long)size;
    if (size < 8) return 0;
    at += size;
  }
  return 0;
}

int Open(const std::string& bundle, const std::string& path) {
  CBenchHost b(bundle);
  if (!b.ok) return 1;
  tlhost::CLongint movie;
  struct mallinfo2 start0 = mallinfo2();
  size_t before = start0.uordblks + start0.hblkhd;
  auto start = Clock::now();
  long err = b.Open(path, movie);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  struct mallinfo2 end0 = mallinfo2();
  size_t after = end0.uordblks + end0.hblkhd;
  if (err != 0) {
    fprintf(stderr, "tavlin-bench: TL_NewMovieFromFile answered %ld\n", err);
    return 1;
  }
  Print("open", seconds, "s");
  Print("heap", (double)(after - before), "bytes");
  Print("movie-atom", (double)MovieAtomSize(path), "bytes");
  b.host.Call("TL_FreeMovie", {movie});
  return 0;
}

int Flatten(const std::string& bundle, const std::string& path, const std::string& output) {
  CBenchHost b(bundle);
  if (!b.ok) return 1;
  unlink(output.c_str());
  double start = CPUSeconds();
  auto wall = Clock::now();
  tlhost::CLongint movie;
  long err = b.Open(path, movie);
  if (err == 0) {
    tlhost::CText target(tlhost::UTF8ToMacRoman(CBenchHost::HFS(output)));
    tlhost::CLongint options(0);
    err = b.host.Call("TL_FlattenMovie", {movie, target, options});
  }
  if (err != 0) {
    fprintf(stderr, "tavlin-bench: flattening answered %ld\n", err);
    return 1;
  }
  Print("cpu", CPUSeconds() - start, "s");
  Print("wall", std::chrono::duration<double>(Clock::now() - wall).count(), "s");
  Print("peak", (double)PeakKiB(), "KiB");
  b.host.Call("TL_FreeMovie", {movie});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "pixels") return Pixels();
  if (what == "dispatch" && argc == 4) return Dispatch(argv[2], argv[3]);
  if (what == "open" && argc == 4) return Open(argv[2], argv[3]);
  if (what == "flatten" && argc == 5) return Flatten(argv[2], argv[3], argv[4]);
  fprintf(stderr, "usage: tavlin-bench pixels | dispatch BUNDLE MOVIE | open BUNDLE MOVIE | flatten BUNDLE MOVIE OUT\n");
  return 2;
}
