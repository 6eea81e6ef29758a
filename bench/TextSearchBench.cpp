// tavlin-bench-text: TL_SearchText over a text track of 100 000 samples beside grep -c over the
// same text, one line per sample.
//
//   tavlin-bench-text BUNDLE DIR
//
// Makes DIR/text-100k.mov (the samples written by the Movie Toolbox stand-in into a movie file) and
// DIR/text-100k.txt once, then times, best of fifteen, a search through the plug-in that reads every
// sample (the text is only in the last one; case-sensitive, and ignoring case) and grep -c (and
// grep -ci) over the text file. Prints lines "name value unit" and the ratios.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "Files.h"
#include "MacMemory.h"
#include "Movies.h"
#include "TavlinHost.h"
#include "TextMedia.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kSamples = 100000;
const char kNeedle[] = "Zanzibar";

double Best(const std::function<void()>& work, int tries = 15) {
  work();
  double best = 1e30;
  for (int t = 0; t < tries; ++t) {
    const auto start = Clock::now();
    work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}

// The text of sample i (0-based): only the last one holds the needle.
std::string Line(long i) {
  static const char* words[] = {"harbour", "lantern", "meadow", "quartz", "saffron", "timber", "velvet", "willow"};
  std::string s = "Line " + std::to_string(i) + ":";
  for (int w = 0; w < 6; ++w) s += std::string(" ") + words[(i * 7 + w * 3) % 8];
  if (i == kSamples - 1) s += std::string(" ") + kNeedle;
  return s;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The movie of kSamples text samples of 1/30 s each, in a movie file (the samples are appended
// to the file as they are added: a memory handle would be copied whole at each sample).
bool MakeMovie(const std::string& path) {
  if (EnterMovies() != noErr) return false;
  FSSpec theSpec;
  const OSErr made = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
  short file = 0;
  Movie movie = nullptr;
  bool ok = (made == noErr || made == fnfErr) &&
            CreateMovieFile(&theSpec, 'TVOD', -1, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile,
                            &file, &movie) == noErr;
  Track track = ok ? NewMovieTrack(movie, 320 << 16, 40 << 16, 0) : nullptr;
  Media media = track ? NewTrackMedia(track, TextMediaType, 600, nullptr, 0) : nullptr;
  MediaHandler handler = media ? GetMediaHandler(media) : nullptr;
  Rect box = {0, 0, 40, 320};
  ok = media != nullptr && BeginMediaEdits(media) == noErr;
  for (long i = 0; i < kSamples && ok; ++i) {
    std::string text = Line(i);
    ok = TextMediaAddTextSample(handler, &text[0], text.size(), 0, 12, 0, nullptr, nullptr, teFlushDefault, &box, 0,
                                0, 0, 0, nullptr, 20, nullptr) == noErr;
  }
  ok = ok && EndMediaEdits(media) == noErr && InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1) == noErr;
  short id = movieInDataForkResID;
  ok = ok && AddMovieResource(movie, file, &id, nullptr) == noErr;
  if (file) ok = CloseMovieFile(file) == noErr && ok;
  if (movie) DisposeMovie(movie);
  ExitMovies();
  if (!ok) DeleteMovieFile(&theSpec);
  return ok;
}

bool MakeText(const std::string& path) {
  std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
  for (long i = 0; i < kSamples; ++i) out << Line(i) << '\n';
  out.close();
  return out && rename((path + ".part").c_str(), path.c_str()) == 0;
}

// Runs grep -c (with an option) and answers its count (-1 when it failed).
long Grep(const char* option, const std::string& path) {
  int pipes[2];
  if (pipe(pipes) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipes[0]);
  const char* argv[] = {"grep", option, kNeedle, path.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipes[1]);
  char out[64] = {0};
  const ssize_t n = spawned == 0 ? read(pipes[0], out, sizeof out - 1) : -1;
  close(pipes[0]);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  return n > 0 ? atol(out) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: tavlin-bench-text BUNDLE DIR\n");
    return 2;
  }
  const std::string bundle = argv[1], dir = argv[2];
  const std::string moviePath = dir + "/text-100k.mov", textPath = dir + "/text-100k.txt";
  if (!Exists(moviePath) && !MakeMovie(moviePath)) {
    fprintf(stderr, "tavlin-bench-text: the movie could not be made\n");
    return 1;
  }
  if (!Exists(textPath) && !MakeText(textPath)) return 1;

  tlhost::CHost host;
  char root[] = "/tmp/tavlin-bench-XXXXXX";
  if (!mkdtemp(root) || !host.SetRoot(root) || !host.Load(bundle)) {
    fprintf(stderr, "tavlin-bench-text: %s\n", host.LoadError().c_str());
    return 1;
  }
  host.SetLogging(false);
  host.Init();
  char hfs[1024];
  if (TLFS_PosixPathToHFSPath(moviePath.c_str(), hfs, sizeof hfs) != noErr) return 1;
  tlhost::CLongint movie;
  tlhost::CText path(tlhost::UTF8ToMacRoman(hfs));
  if (host.Call("TL_NewMovieFromFile", {movie, path}) != 0) return 1;

  struct {
    const char* name;
    long flags;
    const char* grepOption;
  } rows[] = {{"search-text", findTextCaseSensitive, "-c"}, {"search-text-any-case", 0, "-ci"}};
  int failed = 0;
  for (const auto& row : rows) {
    long answer = 0, foundTime = -1;
    const double search = Best([&] {
      tlhost::CLongint time(0), offset(0), track(0);
      answer = host.Call("TL_SearchText", {movie, tlhost::CValue::String(kNeedle), row.flags, time, offset, track});
      foundTime = time.Long();
    });
    long count = -1;
    const double grep = Best([&] { count = Grep(row.grepOption, textPath); });
    const bool right = answer == 0 && foundTime == (kSamples - 1) * 20 && count == 1;
    if (!right) failed = 1;
    printf("%s %.6g s\n", row.name, search);
    printf("grep%s %.6g s\n", row.grepOption + 1, grep);
    printf("%s/grep %.3g x (aim at most 2)%s\n", row.name, search / grep, right ? "" : "  WRONG RESULT");
  }
  host.Call("TL_FreeMovie", {movie});
  return failed;
}
