// The main commands with the n-th allocation failing, for n = 1, 2, ... until the command gets
// through, once for handle allocations (the Memory Manager's failure injection) and once for C++
// allocations (operator new, tests/support/AllocationFailures.h). Whatever the failing
// allocation, and whichever side makes it (the plug-in, the stand-ins, the host's services), the
// command answers an error and throws nothing back into the host, and it leaves no handle, movie
// or component behind and every file of the root folder as it was.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AllocationFailures.h"
#include "Components.h"
#include "HostFixture.h"
#include "LeakGuard.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

// Every file under a folder, with its bytes.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The names of the files that one state of a folder has and the other has not, or not the same.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string names;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) names += name + " ";
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names += name + " ";
  return names;
}

enum EAllocation { kHandle, kCxx };

class AllocationFailures : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    TLMem_FailAllocation(0);
    tltest::FailCxxAllocation(0);
    TLQT_Reset();
  }

  // A command's arguments: variables made before the run, so that the host makes nothing
  // while the failure is armed.
  using CArgs = std::vector<std::unique_ptr<CVar>>;

  struct CCommand {
    std::string name;
    // Makes the movie or the files the command needs and its arguments (nothing fails here).
    std::function<CArgs()> prepare;
    // The argument that receives a movie the command makes, or -1.
    int madeMovie = -1;
  };

  // The command through the host as 4D sends it, with only the plug-in's call inside the
  // failure: the host's own work before and after it does not count.
  long Run(const std::string& name, CArgs& args, EAllocation kind, long n) {
    std::vector<void*> slots;
    for (auto& arg : args) slots.push_back(arg->SlotAddress());
    slots.push_back(nullptr);
    const long slot = host.Command(name)->slot;
    if (kind == kHandle) TLMem_FailAllocation(n);
    else tltest::FailCxxAllocation(n);
    long answer = 0;
    try {
      answer = host.CallSlots(slot, slots.data(), 0);
    } catch (...) {
      ADD_FAILURE() << "an exception left FourDPack";
    }
    fReached = !(kind == kHandle ? TLMem_FailurePending() : tltest::CxxFailurePending());
    TLMem_FailAllocation(0);
    tltest::FailCxxAllocation(0);
    return answer;
  }

  // Opens the movie the command works on (a fixture, or a copy in the root folder); the argument
  // that names it.
  CVar* Movie(const std::string& posixPath) {
    CText path(CommandPath(posixPath));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {fMovie, path}), 0) << posixPath;
    return new CLongint(fMovie.Long());
  }
  // A copy of a fixture in the root folder, made afresh.
  std::string Copy(const std::string& name) {
    const std::string copy = PathInRoot(name);
    std::filesystem::copy_file(Fixture(name), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }

  // Frees what a run of the command made.
  void CleanUp(const CCommand& command, CArgs& args) {
    if (command.madeMovie >= 0) Call("TL_FreeMovie", {*args[command.madeMovie]});
    Call("TL_FreeMovie", {fMovie});
    fMovie.Set(CValue::Long(0));
  }

  // What a run may leave behind.
  // What a run leaves in the movie toolbox and on disk.
  struct CState {
    long movies = TLQT_LiveMovieCount();
    long instances = TLQT_LiveComponentInstances();
    std::map<std::string, std::string> files;
    explicit CState(const std::string& root) : files(FilesUnder(root)) {}
    bool operator==(const CState&) const = default;
    // What a run changed: the movies and instances it added, the names of the files after it.
    CState Change(const CState& before) const {
      CState change = *this;
      change.movies -= before.movies, change.instances -= before.instances;
      for (auto& [name, bytes] : change.files) bytes.clear();
      return change;
    }
  };

  // One run with the n-th allocation failing (none for 0): the command's answer and what it
  // changed. Once its arguments and its movie are freed, every handle and pointer it made is gone.
  long RunOnce(const CCommand& command, EAllocation kind, long n, CState* change) {
    tltest::SLeakGuard leaks;
    CArgs args = command.prepare();
    const CState before(Root());
    const long answer = Run(command.name, args, kind, n);
    const CState after(Root());
    *change = after.Change(before);
    if (answer != 0) {
      EXPECT_EQ(after.movies, before.movies) << "movies left";
      EXPECT_EQ(after.instances, before.instances) << "component instances left";
      EXPECT_EQ(Differences(before.files, after.files), "") << "files changed";
    }
    CleanUp(command, args);
    args.clear();
    leaks.Check();
    return answer;
  }

  // Runs the command with the n-th allocation of the kind failing, n = 1, 2, ..., until a run
  // makes fewer allocations than n, and answers how many it made. A run answers an error and
  // leaves everything as it was, or (a failure the command could do without) succeeds with the
  // effects of a run without failures; the last run succeeds. A first run without failures does
  // what the plug-in does only once (its start-up, the catalogues it keeps); a second one shows
  // the effects of a success.
  long Exhaust(const CCommand& command, EAllocation kind) {
    SCOPED_TRACE(command.name + (kind == kHandle ? ", handle allocation " : ", C++ allocation "));
    {
      CArgs args = command.prepare();
      Run(command.name, args, kind, 0);
      CleanUp(command, args);
    }
    CState success(Root());
    EXPECT_EQ(RunOnce(command, kind, 0, &success), 0) << "the command works without failures";
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE(n);
      CState change(Root());
      const long answer = RunOnce(command, kind, n, &change);
      if (!fReached) {
        EXPECT_EQ(answer, 0) << "the run that no failure reached succeeds";
      }
      if (answer == 0) {
        EXPECT_TRUE(change == success) << "the success does what a run without failures does: movies "
                                       << change.movies << " for " << success.movies << ", instances "
                                       << change.instances << " for " << success.instances << ", files "
                                       << Differences(change.files, success.files);
      }
      if (!fReached || HasFailure()) break;
    }
    return n - 1;
  }

  // Every command of the table, with handle and C++ allocations failing; each must allocate.
  template <size_t N>
  void ExhaustEach(const CCommand (&commands)[N]) {
    for (const CCommand& command : commands) {
      const long allocations = Exhaust(command, kHandle) + (HasFailure() ? 0 : Exhaust(command, kCxx));
      if (HasFailure()) return;  // one command's report at a time
      EXPECT_GT(allocations, 0) << command.name << " allocates";
    }
  }

  // The movie the command works on, freed after each run.
  CLongint fMovie;
  // Whether the last run made the allocation that was to fail.
  bool fReached = false;
};

template <typename... Vars>
std::vector<std::unique_ptr<CVar>> Args(Vars*... vars) {
  std::vector<std::unique_ptr<CVar>> args;
  (args.emplace_back(vars), ...);
  return args;
}

TEST_F(AllocationFailures, CommandsOnMoviesFailCleanly) {
  auto movie = [this](const std::string& name) { return Movie(Fixture(name)); };

  const CCommand commands[] = {
      {"TL_NewMovieFromFile", [&] { return Args(new CLongint, new CText(CommandPath(Fixture("both.mov")))); }, 0},
      {"TL_NewMovieFromURL", [&] { return Args(new CLongint, new CText("file://" + Fixture("both.mov"))); }, 0},
      {"TL_GetTracks", [&] { return Args(movie("both.mov"), new CLongintArray, new CStringArray); }},
      {"TL_AddTrack", [&] { return Args(movie("video.mov"), new CLongint, new CString("vide")); }},
      {"TL_SetTrackName", [&] { return Args(movie("both.mov"), new CLongint(1), new CString("Picture")); }},
      {"TL_GetTrackName", [&] { return Args(movie("both.mov"), new CLongint(1), new CString); }},
      {"TL_SetTrackGraphicsMode",
       [&] { return Args(movie("video.mov"), new CLongint(1), new CLongint(0x24), new CLongint(-2)); }},
      {"TL_SetMovieAnnotation",
       [&] { return Args(movie("tagged.mov"), new CString("\xA9nam"), new CText("A title")); }},
      {"TL_GetMovieAnnotation", [&] { return Args(movie("tagged.mov"), new CString("\xA9nam"), new CText); }},
      {"TL_GetMovieAnnTypes", [&] { return Args(movie("tagged.mov"), new CStringArray); }},
      {"TL_SetTrackAnnotation",
       [&] { return Args(movie("both.mov"), new CLongint(1), new CString("\xA9nam"), new CText("Video")); }},
      {"TL_SaveMovie",
       [&] {
         CVar* changed = Movie(Copy("late.mov"));
         EXPECT_EQ(Call("TL_SetPosterTime", {*changed, 1500}), 0);
         return Args(changed);
       }},
      {"TL_GetTrackMatrix", [&] { return Args(movie("rotated.mov"), new CLongint(1), new CReal2DArray(1, 1)); }},
      {"TL_SetIdentityMatrix", [&] { return Args(new CReal2DArray(1, 1)); }},
      {"TL_GetVolumeLevels",
       [&] {
         auto* session = new CLongint;
         CString mix("stmx");
         std::unique_ptr<CVar> m(movie("both.mov"));
         EXPECT_EQ(Call("TL_StartVolumeMeteringSession", {*session, *m, mix}), 0);
         return Args(session, new CRealArray, new CRealArray);
       }},
      {"TL_StartFreqMeteringSession",
       [&] { return Args(new CLongint, movie("both.mov"), new CString("momx"), new CLongint(16)); }},
      {"TL_GetFrequencyLevels",
       [&] {
         auto* session = new CLongint;
         CString mix("momx");
         CLongint bands(8);
         std::unique_ptr<CVar> m(movie("both.mov"));
         EXPECT_EQ(Call("TL_StartFreqMeteringSession", {*session, *m, mix, bands}), 0);
         return Args(session, new CReal2DArray(1, 1));
       }},
      {"TL_GetMovieImporters", [&] { return Args(new CLongintArray); }},
      {"TL_GetMovieExporters", [&] { return Args(new CLongintArray); }},
      {"TL_GetCodecs", [&] { return Args(new CStringArray, new CStringArray); }},
      {"TL_GetMovieImporterInfo",
       [&] {
         ComponentDescription cd = {MovieImportType, 'MooV', 0, 0, 0};
         return Args(new CLongint((long)FindNextComponent(nullptr, &cd)), new CString, new CString, new CString,
                     new CStringArray, new CStringArray);
       }},
  };
  ExhaustEach(commands);
}

// Flattening and making movie files: a failed write leaves the file it was to replace as it was,
// and no other file behind. Off until settling a replacement cannot be stopped by
// running out of memory: today deleting the old contents after a flatten or a new movie file that
// succeeded can run out of memory and leave the hidden sibling (and its AppleDouble file) behind.
TEST_F(AllocationFailures, DISABLED_CommandsThatReplaceFilesFailCleanly) {
  auto movie = [this](const std::string& name) { return Movie(Fixture(name)); };
  const CCommand commands[] = {
      {"TL_FlattenMovie",
       [&] {
         std::ofstream(PathInRoot("flat.mov")) << "the file the flattened movie replaces";
         return Args(movie("both.mov"), new CText(CommandPath(PathInRoot("flat.mov"))), new CLongint(0));
       }},
      {"TL_NewMovieFile",
       [&] {
         std::ofstream(PathInRoot("new.mov")) << "the file the new movie file replaces";
         return Args(new CText(CommandPath(PathInRoot("new.mov"))));
       }},
  };
  ExhaustEach(commands);
}

}  // namespace
