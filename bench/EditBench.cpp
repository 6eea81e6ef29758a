// tavlin-bench-edit: pasting segments into a movie one by one, as 4D code does it (TL_SetSelection
// then TL_Paste through FourDPack), with the time of each paste as the movie's edit list grows.
//
//   tavlin-bench-edit BUNDLE MOVIE [PASTES]
//
// One frame of MOVIE goes to the clipboard (TL_Copy); a new movie gets it pasted PASTES times
// (1000 by default), each time at its start, so that every paste adds one edit to its track.
// Prints "paste_at N edits E median_us M" for N = 100, 500 and 1000 (the median of the 41
// pastes around N, the best of five runs), then "ratio R" (the time at the last mark over the
// time at 100).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Files.h"
#include "Movie.h"
#include "Movies.h"
#include "QuickTimeTesting.h"
#include "TavlinHost.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string HFS(const std::string& posix) {
  char out[1024];
  return TLFS_PosixPathToHFSPath(posix.c_str(), out, sizeof out) == noErr ? out : posix;
}

struct CRun {
  std::vector<double> seconds;  // of each paste
  std::vector<long> edits;      // of the track after it
};

bool PasteRun(tlhost::CHost& host, const std::string& path, long pastes, CRun* run) {
  tlhost::CLongint source, pasted;
  tlhost::CText file(tlhost::UTF8ToMacRoman(HFS(path)));
  tlhost::CText fresh(std::string(1, '\x01'));
  if (host.Call("TL_NewMovieFromFile", {source, file}) != 0) return false;
  if (host.Call("TL_NewMovieFromFile", {pasted, fresh}) != 0) return false;
  if (host.Call("TL_SetSelection", {source.Long(), 0, 100}) != 0 || host.Call("TL_Copy", {source.Long()}) != 0)
    return false;
  const long select = host.Command("TL_SetSelection")->slot, paste = host.Command("TL_Paste")->slot;
  long reference = pasted.Long(), zero = 0;
  void* selection[] = {&reference, &zero, &zero, nullptr};
  void* one[] = {&reference, nullptr};
  for (long i = 0; i < pastes; i++) {
    if (host.CallSlots(select, selection) != 0) return false;
    const auto start = Clock::now();
    const long err = host.CallSlots(paste, one);
    run->seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (err != 0) {
      fprintf(stderr, "tavlin-bench-edit: TL_Paste answered %ld at paste %ld\n", err, i + 1);
      return false;
    }
    run->edits.push_back(TLQT_GetTrackEditCount(GetMovieIndTrack(reinterpret_cast<CMovie*>(reference)->fMovie, 1)));
  }
  host.Call("TL_FreeMovie", {pasted});
  host.Call("TL_FreeMovie", {source});
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tavlin-bench-edit BUNDLE MOVIE [PASTES]\n");
    return 2;
  }
  const long pastes = argc > 3 ? std::max(100L, atol(argv[3])) : 1000;
  tlhost::CHost host;
  char pattern[] = "/tmp/tavlin-bench-edit-XXXXXX";
  if (!mkdtemp(pattern) || !host.SetRoot(pattern) || !host.Load(argv[1])) {
    fprintf(stderr, "tavlin-bench-edit: %s\n", host.LoadError().c_str());
    return 1;
  }
  host.SetLogging(false);
  host.Init();
  const long marks[] = {100, pastes / 2, pastes};
  double best[3] = {1e30, 1e30, 1e30};
  long edits[3] = {0, 0, 0};
  for (int round = 0; round < 5; round++) {
    CRun run;
    if (!PasteRun(host, argv[2], pastes, &run)) return 1;
    for (int k = 0; k < 3; k++) {
      const long end = std::min(marks[k] + 20, pastes), begin = std::max(0L, end - 41);
      best[k] = std::min(best[k], Median(std::vector<double>(run.seconds.begin() + begin, run.seconds.begin() + end)));
      edits[k] = run.edits[size_t(marks[k] - 1)];
    }
  }
  for (int k = 0; k < 3; k++) printf("paste_at %ld edits %ld median_us %.2f\n", marks[k], edits[k], best[k] * 1e6);
  printf("ratio %.2f\n", best[2] / best[0]);
  host.Shutdown();
  return 0;
}
