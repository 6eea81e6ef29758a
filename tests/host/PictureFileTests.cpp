// The runner's WRITE PICTURE FILE and READ PICTURE FILE: a method reads an image file into a
// picture and saves it in each codec, with paths of the database folder; ImageMagick reads what
// was written with the pixels of the image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFiles.h"
#include "TavlinHost.h"

namespace {

struct CRun {
  // The runner's exit code, or -1 when the command could not be started or did not end by a normal
  // exit.
  int status;
  std::string out;
};

// The database folder: the image and an out folder.
std::string Folder(const tltest::CScratchFolder& scratch) {
  const std::string folder = scratch.Path();
  mkdir((folder + "/out").c_str(), 0755);
  std::ifstream in(std::string(TL_IMAGES) + "/rgb.png", std::ios::binary);
  // The temporary stream closes at the end of the statement, so the copy is complete on disk
  // before the runner opens it.
  std::ofstream(folder + "/rgb.png", std::ios::binary) << in.rdbuf();
  return folder;
}

CRun RunMethod(const std::string& folder, const std::string& method) {
  std::ofstream(folder + "/m.4dm") << method;
  // Starting from / keeps the current folder apart from the database folder, so a relative path
  // works only if the runner resolves it against the method's folder. Folding stderr into stdout
  // puts error messages in CRun::out, where the failure cases look for them.
  const std::string command =
      "cd / && " + std::string(TL_RUNNER) + " run --bundle " + TL_FAKE_BUNDLE + " " + folder + "/m.4dm 2>&1";
  CRun r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Collects the raw bytes a command prints. A command that cannot start gives an empty vector,
// which Difference turns into a failure.
std::vector<unsigned char> Read(const std::string& command) {
  std::vector<unsigned char> bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return bytes;
  unsigned char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  pclose(pipe);
  return bytes;
}

// The largest difference of a component between ImageMagick's decoding of the file and the image.
int Difference(const std::string& file) {
  // Raw RGBA has no header, four bytes to a pixel, so both vectors line up byte for byte. A file
  // that cannot be decoded shows up as missing bytes, and its message is dropped.
  const std::vector<unsigned char> got = Read("/usr/bin/convert '" + file + "' -depth 8 rgba:- 2>/dev/null");
  const std::vector<unsigned char> want = Read("cat '" + std::string(TL_IMAGES) + "/rgb.png.rgba'");
  // 256 is one more than two bytes can differ, so it fails the exact checks and the JPEG tolerance
  // alike. The test for empty matters: two empty vectors have equal sizes and would otherwise
  // report a difference of 0.
  if (got.size() != want.size() || got.empty()) return 256;
  int most = 0;
  for (size_t i = 0; i < got.size(); i++) most = std::max(most, std::abs(int(got[i]) - int(want[i])));
  return most;
}

TEST(PictureFiles, AMethodSavesAPictureInEachCodecAndReadsItBack) {
  const tltest::CScratchFolder scratch;
  const std::string folder = Folder(scratch);
  // $p goes out as PNG, JPEG and, with no codec given, PICT. The PICT is then read into $q and
  // saved as again.png, so that last file covers a full write and read. The colon path names the
  // same out folder as the slash paths.
  const CRun run = RunMethod(folder,
                             "C_PICTURE($p;$q)\n"
                             "READ PICTURE FILE(\"rgb.png\";$p)\n"
                             "ALERT(String(OK))\n"
                             "WRITE PICTURE FILE(\"out/frame.png\";$p;\".png\")\n"
                             "WRITE PICTURE FILE(\":out:frame.jpg\";$p;\".jpg\")\n"
                             "WRITE PICTURE FILE(\"out/frame.pict\";$p)\n"
                             "READ PICTURE FILE(\"out/frame.pict\";$q)\n"
                             "WRITE PICTURE FILE(\"out/again.png\";$q)\n");
  EXPECT_EQ(0, run.status) << run.out;
  // The method alerts once, with OK at 1 after the read. Comparing the whole output also catches
  // any error text a later command prints.
  EXPECT_EQ("1\n", run.out);
  EXPECT_EQ(Difference(folder + "/out/frame.png"), 0);
  EXPECT_LE(Difference(folder + "/out/frame.jpg"), 16);  // high quality (75 of 100)
  EXPECT_EQ(Difference(folder + "/out/frame.pict"), 0);
  EXPECT_EQ(Difference(folder + "/out/again.png"), 0);
  // A PICT file: its 512-byte header, then the picture.
  std::ifstream pict(folder + "/out/frame.pict", std::ios::binary);
  // Filled with 'x' so that a missing or short file leaves wrong bytes behind and the comparison
  // with zeros fails.
  std::string head(512, 'x');
  pict.read(&head[0], 512);
  EXPECT_EQ(head, std::string(512, '\0'));
}

TEST(PictureFiles, TheCommandsHaveTheirNumbers) {
  tlhost::CHost host;
  EXPECT_EQ(host.CommandName(680), "WRITE PICTURE FILE");
  EXPECT_EQ(host.CommandName(678), "READ PICTURE FILE");
}

TEST(PictureFiles, FailuresStopTheMethodWithTheirError) {
  const tltest::CScratchFolder scratch;
  const std::string folder = Folder(scratch);
  struct Case {
    const char* method;
    // A part of the output to look for. The empty picture's case stops at the word "error", so it
    // does not pin the number.
    const char* message;
  } cases[] = {
      {"C_PICTURE($p)\nREAD PICTURE FILE(\"nothing.png\";$p)\n", "READ PICTURE FILE: nothing.png: error -43"},
      {"C_PICTURE($p)\nREAD PICTURE FILE(\"rgb.png\";$p)\nWRITE PICTURE FILE(\"no/x.png\";$p)\n",
       "WRITE PICTURE FILE: no/x.png: error -120"},
      {"C_PICTURE($p)\nWRITE PICTURE FILE(\"out/empty.png\";$p)\n", "WRITE PICTURE FILE: out/empty.png: error"},
      {"C_PICTURE($p)\nREAD PICTURE FILE(\"rgb.png\";$p)\nWRITE PICTURE FILE(\"out/x\";$p;\".gif\")\n",
       "no exporter for .gif"},
      {"C_LONGINT($n)\nWRITE PICTURE FILE(\"out/x.png\";$n)\n", "needs a picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const CRun run = RunMethod(folder, c.method);
    // A method stopped by an error makes the runner exit with 1, where the successful run above
    // gives 0.
    EXPECT_EQ(1, run.status) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(c.message)) << run.out;
  }
}

}  // namespace
