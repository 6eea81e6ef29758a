// The runner with the real plug-in: relative paths are taken from the database folder, and an
// actions file beside the method answers the dialogs the method opens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CRun {
  int status;
  std::string out;
};

std::string Folder(const std::string& name) {
  std::string folder = ::testing::TempDir() + name + "-" + std::to_string(getpid());
  mkdir(folder.c_str(), 0755);
  std::ifstream in(std::string(TL_MOVIE_FIXTURES) + "/both.mov", std::ios::binary);
  std::ofstream(folder + "/both.mov", std::ios::binary) << in.rdbuf();
  return folder;
}

// Runs `method` saved in `folder`, from another current folder, with `actions` beside it when given.
CRun RunMethod(const std::string& folder, const std::string& method, const std::string& actions = "",
         const std::string& options = "") {
  std::ofstream(folder + "/m.4dm") << method;
  remove((folder + "/m.actions").c_str());
  if (!actions.empty()) std::ofstream(folder + "/m.actions") << actions;
  std::string command = "cd / && " + std::string(TL_RUNNER) + " run --bundle " + TL_REAL_BUNDLE + " " + options +
                        " " + folder + "/m.4dm 2>&1";
  CRun r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const char* kOpenAndShow =
    "C_LONGINT($movie;$err)\nC_TEXT($path)\n$path:=\"%PATH%\"\n"
    "$err:=TL_NewMovieFromFile($movie;$path)\nALERT(String($err))\n"
    "If ($err=0)\n  ALERT($path)\n  $err:=TL_FreeMovie($movie)\nEnd if\n";

std::string OpenMethod(const std::string& path) {
  std::string method = kOpenAndShow;
  method.replace(method.find("%PATH%"), 6, path);
  return method;
}

TEST(RunnerWithThePlugin, RelativePathsAreTakenFromTheDatabaseFolder) {
  std::string folder = Folder("tavlin-runner-db");
  CRun beside = RunMethod(folder, OpenMethod(":both.mov"));
  EXPECT_EQ(0, beside.status) << beside.out;
  EXPECT_EQ(0u, beside.out.find("0\n")) << beside.out;

  // With --root the root is the database folder: the movie is not there.
  std::string root = ::testing::TempDir() + "tavlin-runner-root-" + std::to_string(getpid());
  mkdir(root.c_str(), 0755);
  CRun rooted = RunMethod(folder, OpenMethod(":both.mov"), "", "--root " + root);
  EXPECT_EQ("-43\n", rooted.out);
  std::string name = folder.substr(folder.find_last_of('/') + 1);
  CRun up = RunMethod(folder, OpenMethod("::" + name + ":both.mov"), "", "--root " + root);
  EXPECT_EQ(0u, up.out.find("0\n")) << up.out;
}

TEST(RunnerWithThePlugin, TheActionsFileAnswersTheOpenDialog) {
  std::string folder = Folder("tavlin-runner-actions");
  CRun cancelled = RunMethod(folder, OpenMethod(""));
  EXPECT_EQ("-128\n", cancelled.out);

  CRun chosen = RunMethod(folder, OpenMethod(""), "# the person picks the movie\nchoose both.mov\n");
  EXPECT_EQ(0, chosen.status);
  EXPECT_NE(std::string::npos, chosen.out.find("0\n")) << chosen.out;
  EXPECT_NE(std::string::npos, chosen.out.find("both.mov\n")) << chosen.out;

  CRun pickedCancel = RunMethod(folder, OpenMethod(""), "cancel\n");
  EXPECT_EQ("-128\n", pickedCancel.out);

  CRun bad = RunMethod(folder, OpenMethod(""), "choose both.mov\nwave hello\n");
  EXPECT_EQ(2, bad.status);
  EXPECT_NE(std::string::npos, bad.out.find("m.actions:2: unknown action \"wave\"")) << bad.out;
}

}  // namespace
