// tavlin-bench-imaging: the Image Compression Manager's measurements that scripts/bench-imaging
// puts beside ffmpeg's.
//
//   tavlin-bench-imaging compress FRAMES COUNT OUT.jpg   PNG frames FRAMES/frame001.png ... each
//       decoded into a 32-bit graphics world and compressed as 'jpeg' at normal quality through
//       CompressSequenceFrame; the first frame's JPEG goes to OUT.jpg for ffmpeg to read
//   tavlin-bench-imaging decode MOVIE                    every frame of a movie file drawn into a
//       32-bit graphics world of its box: by MoviesTask, and by a decompression sequence over its
//       samples
//
// Each prints lines "name value unit" that the script reads; times are CPU seconds.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ImageCompression.h"
#include "MacMemory.h"
#include "Movies.h"
#include "QDOffscreen.h"

namespace {

// The process's CPU seconds: the machine may be shared, and a peer's CPU time is measured too.
double CPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct CStart {
  double fCPU = CPUSeconds();
};

double Since(const CStart& start) { return CPUSeconds() - start.fCPU; }

void Print(const char* name, double value, const char* unit) { printf("%s %.6g %s\n", name, value, unit); }

bool ReadFile(const std::string& path, std::vector<char>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Fail(const char* what, long err) {
  fprintf(stderr, "tavlin-bench-imaging: %s (%ld)\n", what, err);
  return 1;
}

int Compress(const std::string& folder, int count, const std::string& out) {
  if (EnterMovies() != noErr) return Fail("EnterMovies", 0);
  const short width = 1920, height = 1080;
  const Rect bounds = {0, 0, height, width};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return Fail("NewGWorld", QDError());
  PixMapHandle pm = GetGWorldPixMap(world);
  LockPixels(pm);
  ImageDescriptionHandle png = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**png).idSize = sizeof(ImageDescription);
  (**png).cType = 'png ';
  (**png).width = width;
  (**png).height = height;
  (**png).depth = 24;
  ImageDescriptionHandle jpeg = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  ImageSequence seq = 0;
  OSErr err = CompressSequenceBegin(&seq, pm, nullptr, &bounds, nullptr, 0, 'jpeg', nullptr, codecNormalQuality, 0,
                                    0, nullptr, 0, jpeg);
  if (err != noErr) return Fail("CompressSequenceBegin", err);
  long max = 0;
  GetMaxCompressionSize(pm, &bounds, 0, codecNormalQuality, 'jpeg', nullptr, &max);
  Handle data = NewHandle(max);
  HLock(data);
  double decoding = 0, compressing = 0, bytes = 0;
  std::vector<char> file;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "/frame%03d.png", i);
    if (!ReadFile(folder + name, &file)) return Fail("cannot read a frame", i);
    Handle h = NewHandle(long(file.size()));
    memcpy(*h, file.data(), file.size());
    HLock(h);
    CStart start;
    err = DecompressImage(*h, png, pm, nullptr, nullptr, srcCopy, nullptr);
    decoding += Since(start);
    DisposeHandle(h);
    if (err != noErr) return Fail("DecompressImage of a PNG frame", err);
    long size = 0;
    start = CStart();
    err = CompressSequenceFrame(seq, nullptr, nullptr, 0, *data, &size, nullptr, nullptr);
    compressing += Since(start);
    if (err != noErr) return Fail("CompressSequenceFrame", err);
    bytes += size;
    if (i == 1) {
      std::ofstream first(out, std::ios::binary | std::ios::trunc);
      first.write(*data, size);
    }
  }
  CDSequenceEnd(seq);
  Print("frames", count, "frames");
  Print("png-decoding", decoding, "s");
  Print("jpeg-compression", compressing, "s");
  Print("jpeg-bytes", bytes / count, "bytes/frame");
  DisposeHandle(data);
  DisposeGWorld(world);
  return 0;
}

int Decode(const std::string& path) {
  if (EnterMovies() != noErr) return Fail("EnterMovies", 0);
  const std::string url = "file://" + path;
  Handle ref = NewHandle(long(url.size() + 1));
  memcpy(*ref, url.c_str(), url.size() + 1);
  Movie movie = nullptr;
  short id = 0;
  OSErr err = NewMovieFromDataRef(&movie, newMovieActive, &id, ref, 'url ');
  if (err != noErr) return Fail("NewMovieFromDataRef", err);
  Rect box;
  GetMovieBox(movie, &box);
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &box, nullptr, nullptr, 0) != noErr) return Fail("NewGWorld", QDError());
  LockPixels(GetGWorldPixMap(world));
  Track track = GetMovieIndTrackType(movie, 1, 'vide', 0);
  Media media = GetTrackMedia(track);
  const long samples = GetMediaSampleCount(media);

  // Through the Movie Toolbox: each frame's time, then MoviesTask.
  SetMovieGWorld(movie, world, nullptr);
  CStart start;
  long drawn = 0;
  for (TimeValue t = 0; t >= 0 && drawn < samples; ++drawn) {
    SetMovieTimeValue(movie, t);
    MoviesTask(movie, 0);
    if ((err = GetMoviesError()) != noErr) return Fail("MoviesTask", err);
    TimeValue next = -1;
    GetTrackNextInterestingTime(track, nextTimeMediaSample, t, fixed1, &next, nullptr);
    t = next;
  }
  const double byTask = Since(start);

  // Through a decompression sequence over the samples.
  Handle sample = NewHandle(0);
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
  ImageSequence seq = 0;
  err = DecompressSequenceBeginS(&seq, desc, nullptr, 0, world, nullptr, nullptr, nullptr, srcCopy, nullptr, 0,
                                 codecNormalQuality, nullptr);
  if (err != noErr) return Fail("DecompressSequenceBeginS", err);
  start = CStart();
  for (long n = 1; n <= samples; ++n) {
    TimeValue time = 0;
    SampleNumToMediaTime(media, n, &time, nullptr);
    long size = 0;
    err = GetMediaSample(media, sample, 0, &size, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
    if (err == noErr) {
      HLock(sample);
      err = DecompressSequenceFrameS(seq, *sample, size, 0, nullptr, nullptr);
      HUnlock(sample);
    }
    if (err != noErr) return Fail("a frame of the sequence", err);
  }
  const double bySequence = Since(start);
  CDSequenceEnd(seq);
  Print("frames", double(samples), "frames");
  Print("drawn-by-MoviesTask", double(drawn), "frames");
  Print("movies-task", byTask, "s");
  Print("sequence", bySequence, "s");
  DisposeHandle(sample);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  DisposeMovie(movie);
  DisposeGWorld(world);
  DisposeHandle(ref);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "compress" && argc == 5) return Compress(argv[2], atoi(argv[3]), argv[4]);
  if (what == "decode" && argc == 3) return Decode(argv[2]);
  fprintf(stderr, "usage: tavlin-bench-imaging compress FRAMES COUNT OUT.jpg | decode MOVIE\n");
  return 2;
}
