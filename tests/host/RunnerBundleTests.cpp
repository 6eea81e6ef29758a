// The runner with the real plug-in: relative paths are taken from the database folder, and an
// actions file beside the method answers the dialogs the method opens and plays a person's use
// of a form holding a movie area.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string.h>

#include <fstream>
#include <vector>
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

// The person opens a form with a movie area, plays the fixture movie, lets 30 ticks go by, stops
// it, steps once and looks at the window: the method hears the clicks' codes, the movie stops at
// 0.6 s, and the window's PNG shows the frame in the movie's rectangle and the bar under it.
TEST(RunnerWithThePlugin, PersonUsesAFormWithAMovieArea) {
  std::string folder = Folder("tavlin-runner-form");
  std::ifstream in(std::string(TL_MOVIE_FIXTURES) + "/video.mov", std::ios::binary);
  std::ofstream(folder + "/video.mov", std::ios::binary) << in.rdbuf();
  std::ofstream(folder + "/Player.form") << "form 340 280 Player\nmethod Player_Form\n"
                                            "area movieArea TLMovie_Area 10 10 330 270\n";
  std::ofstream(folder + "/Player_Form.4dm")
      << "C_LONGINT($err;$time)\n"
         "If (Form event=1)\n"
         "  $err:=TL_NewMovieFromFile(<>movie;\":video.mov\")\n"
         "  $err:=TL_SetAreaMovie(movieArea;<>movie)\n"
         "  $err:=TL_SetEventHandler(movieArea;\"Player_Events\";2+8+64)\n"
         "End if\n"
         "If (Form event=24)\n"
         "  $err:=TL_GetCurrentTime(<>movie;$time)\n"
         "  ALERT(\"time \"+String($time))\n"
         "End if\n";
  std::ofstream(folder + "/Player_Events.4dm") << "C_LONGINT($1;$2;$3;$0)\nALERT(\"event \"+String($3))\n$0:=0\n";
  CRun run = RunMethod(folder, "DIALOG(\"Player\")\n",
                       "click 101 200\nwait 30\nclick 101 200\nclick 243 200\nsnapshot shot.png\nclose\n");
  EXPECT_EQ(0, run.status) << run.out;
  EXPECT_EQ("event 1\nevent 3\nevent 1\nevent 3\nevent 1\nevent 6\ntime 600\n", run.out);

  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder + "/shot.png").c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  ASSERT_EQ(340u, image.width);
  ASSERT_EQ(280u, image.height);
  auto at = [&](int h, int v) { return &pixels[(size_t(v) * image.width + size_t(h)) * 3]; };
  // The frame of testsrc: a yellow bar around a third of the way across the movie rectangle
  // (90,72 - 250,192), then green further right.
  for (int v = 76; v < 84; ++v) {
    const unsigned char* p = at(178, v);
    EXPECT_GT(p[0], 200);
    EXPECT_GT(p[1], 200);
    EXPECT_LT(p[2], 80);
  }
  // The controller's bar under the movie, and the form around the area.
  EXPECT_EQ(0xC8, at(160, 195)[0]);
  EXPECT_EQ(0xEE, at(5, 5)[0]);
  EXPECT_EQ(0xEE, at(50, 130)[1]);

  CRun bad = RunMethod(folder, "DIALOG(\"Player\")\n", "wait soon\n");
  EXPECT_EQ(2, bad.status);
  EXPECT_NE(std::string::npos, bad.out.find("m.actions:1: wait needs a number of ticks")) << bad.out;
}

}  // namespace
