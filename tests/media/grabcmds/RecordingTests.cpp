// Recordings through the host: the preview after a recording, the charger process's life, the
// recording going on while the 4D method that started it waits, failures that end a recording
// (the grabber's idle, a full disk, the output's largest size) and what they leave, and one run
// of the example form in the runner, its movie checked with ffprobe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <vector>

#include "GrabberTest.h"
#include "MacOSTesting.h"
#include "ScratchFiles.h"

using namespace grabtest;

namespace {

class GrabberRecording : public CGrabberTest {
 protected:
  // A video and a sound channel recording into `name`, from the preview when asked.
  void StartRecording(const std::string& name, bool fromPreview) {
    NewChannel("vide");
    NewChannel("soun");
    SetOutput(name);
    if (fromPreview) {
      ASSERT_EQ(0, Call("TL_StartPreview", {A()}));
    }
    ASSERT_EQ(0, Call("TL_StartRecording", {A()}));
  }
};

// ffprobe's view of a movie file: one "type,duration" line per stream.
std::vector<std::string> Streams(const std::string& path) {
  std::istringstream lines(tltest::Shell("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 '" +
                                         path + "' 2>&1"));
  std::vector<std::string> streams;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) streams.push_back(line);
  return streams;
}

void ExpectVideoAndSoundOf(const std::string& path, double seconds) {
  if (!tltest::HaveFFprobe()) GTEST_SKIP() << "no ffprobe";
  const std::vector<std::string> streams = Streams(path);
  ASSERT_EQ(2u, streams.size()) << path;
  bool video = false, sound = false;
  for (const std::string& s : streams) {
    const size_t comma = s.find(',');
    ASSERT_NE(std::string::npos, comma) << s;
    const std::string type = s.substr(0, comma);
    video = video || type == "video";
    sound = sound || type == "audio";
    EXPECT_NEAR(seconds, atof(s.c_str() + comma + 1), 0.1) << s;
  }
  EXPECT_TRUE(video && sound) << streams[0] << " / " << streams[1];
}

TEST_F(GrabberRecording, StopRecordingGoesBackToTheModeBeforeIt) {
  OpenForm();
  StartRecording("modes.mov", true);
  CMode m = Mode();
  EXPECT_EQ(1, m.previewing);  // the preview comes back afterwards
  EXPECT_EQ(1, m.recording);
  LetTicksPass(10);
  ASSERT_EQ(0, Call("TL_StopRecording", {A()}));
  m = Mode();
  EXPECT_EQ(1, m.previewing);
  EXPECT_EQ(0, m.recording);

  ASSERT_EQ(0, Call("TL_StopPreview", {A()}));
  ASSERT_EQ(0, Call("TL_StartRecording", {A()}));
  m = Mode();
  EXPECT_EQ(0, m.previewing);
  EXPECT_EQ(1, m.recording);
  ASSERT_EQ(0, Call("TL_StopRecording", {A()}));
  m = Mode();
  EXPECT_EQ(0, m.previewing);
  EXPECT_EQ(0, m.recording);
}

// Each start and stop redraws the area: the preview appears or goes, the picture changes.
TEST_F(GrabberRecording, StartsAndStopsInvalidateTheArea) {
  OpenForm();
  NewChannel("vide");
  SetOutput("drawn.mov");
  WindowRef window = (WindowRef)fWindow->Window();
  for (const char* command : {"TL_StartPreview", "TL_StartRecording", "TL_StopRecording", "TL_StopPreview"}) {
    TLWin_ClearInval(window);
    ASSERT_EQ(0, Call(command, {A()})) << command;
    Rect r = {0, 0, 0, 0};
    ASSERT_TRUE(TLWin_GetInval(window, TLWin_InvalCount(window) - 1, &r)) << command;
    EXPECT_TRUE(r.left <= 10 && r.top <= 10 && r.right >= 330 && r.bottom >= 250)  // the area, maybe with its frame
        << command << ": " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
  }
}

// The charger starts with the first recording, records while the main process only yields,
// freezes once nothing records, is woken (not started again) by the next recording, and ends
// when the host ends it; a recording after that starts a new one.
TEST_F(GrabberRecording, ChargerStartsOnceFreezesAndIsWokenByTheNextRecording) {
  OpenForm();
  EXPECT_EQ(0, Charger());
  StartRecording("charged.mov", false);
  const long charger = Charger();
  ASSERT_NE(0, charger);
  const long empty = FileSize("charged.mov");
  LetTicksPass(30);
  EXPECT_GT(FileSize("charged.mov"), empty + 20000);  // its idle turns wrote the samples
  EXPECT_FALSE(host.IsFrozen(charger));

  ASSERT_EQ(0, Call("TL_StopRecording", {A()}));
  LetTicksPass(2);
  EXPECT_TRUE(host.IsFrozen(charger));
  const long processes = host.CountProcesses();
  ASSERT_EQ(0, Call("TL_StartRecording", {A()}));
  EXPECT_FALSE(host.IsFrozen(charger));
  EXPECT_EQ(processes, host.CountProcesses());
  EXPECT_EQ(charger, Charger());
  LetTicksPass(5);
  ASSERT_EQ(0, Call("TL_StopRecording", {A()}));

  host.AbortProcess(charger);
  host.RunUntilIdle();
  EXPECT_EQ(tlhost::kProcessAborted, host.ProcessState(charger));
  ASSERT_EQ(0, Call("TL_StartRecording", {A()}));
  const long next = Charger();
  EXPECT_NE(0, next);
  EXPECT_NE(charger, next);
  ASSERT_EQ(0, Call("TL_StopRecording", {A()}));
  // At shut-down the host ends it (a process that would not end is a problem of the test).
  host.Shutdown();
  EXPECT_EQ(tlhost::kProcessAborted, host.ProcessState(next));
}

class GrabberRecordingOnServer : public GrabberRecording {
 protected:
  void Configure(tlhost::CHost& h) override { h.SetServer(true); }
};

TEST_F(GrabberRecordingOnServer, NoChargerOn4DServer) {
  OpenForm();
  StartRecording("server.mov", false);
  EXPECT_EQ(1, Mode().recording);
  EXPECT_EQ(0, Charger());
  EXPECT_EQ(1, host.CountProcesses());
  ASSERT_EQ(0, Call("TL_StopRecording", {A()}));
}

// The 4D method that started the recording waits two seconds of ticks; the charger keeps the
// recording going meanwhile. The file holds a video and a sound stream of two seconds.
TEST_F(GrabberRecording, RecordingGoesOnWhileThe4DMethodWaits) {
  OpenForm();
  StartRecording("waited.mov", true);
  const long start = host.Ticks();
  Run4D("DELAY PROCESS(Current process;120)");
  EXPECT_EQ(start + 120, host.Ticks());
  // Two seconds of 22050 Hz 16-bit sound and 30 frames are in the file before the stop.
  EXPECT_GT(FileSize("waited.mov"), 88200);
  ASSERT_EQ(0, Call("TL_StopRecording", {A()}));
  double seconds = 0;
  long tracks = 0;
  OpenRecorded("waited.mov", &seconds, &tracks);
  EXPECT_EQ(2, tracks);
  EXPECT_NEAR(2.0, seconds, 0.07);
  ExpectVideoAndSoundOf(PathInRoot("waited.mov"), 2.0);
}

// The grabber fails while it idles for the charger or for the area: the recording stops, the
// movie of what was recorded is written, and the preview comes back. Mended fault: the failure
// was lost (TL_StopRecording then said only that no recording runs); it now answers it once.
TEST_F(GrabberRecording, IdleFailureStopsTheRecordingAndRestoresThePreview_MendedFaultFailureAnswered) {
  OpenForm();
  StartRecording("failed.mov", true);
  LetTicksPass(20);
  TLQT_FailGrabberIdle(1, -9403);
  LetTicksPass(5);
  CMode m = Mode();
  EXPECT_EQ(1, m.previewing);
  EXPECT_EQ(0, m.recording);
  EXPECT_EQ(-9403, Call("TL_StopRecording", {A()}));
  EXPECT_EQ(-9402, Call("TL_StopRecording", {A()}));
  double seconds = 0;
  long tracks = 0;
  OpenRecorded("failed.mov", &seconds, &tracks);
  EXPECT_EQ(2, tracks);
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 0.5);

  // The same through the area's own idle events, with the form idle.
  ASSERT_EQ(0, Call("TL_StartRecording", {A()}));
  TLQT_FailGrabberIdle(10, -9403);
  tlhost::CFormAction wait;
  wait.verb = tlhost::CFormAction::kWait;
  wait.a = 15;
  fWindow->Run(wait);
  m = Mode();
  EXPECT_EQ(1, m.previewing);
  EXPECT_EQ(0, m.recording);
  OpenRecorded("failed.mov", &seconds, &tracks);
  EXPECT_EQ(2, tracks);
}

// A recording whose disk fills, or whose output reaches its largest size, stops by itself with
// dskFulErr told to the next TL_StopRecording, and leaves a movie file of what fitted.
TEST_F(GrabberRecording, FullDiskOrFullOutputStopsCleanlyAndLeavesAMovie) {
  OpenForm();
  const struct {
    const char* what;
    long maxKilobytes;
    SInt64 disk;
    long limit;
  } cases[] = {{"output", 40, -1, 40 * 1024}, {"disk", -1, 50000, 50000}};
  NewChannel("vide");
  NewChannel("soun");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TLQT_SetGrabberDiskSpace(c.disk);
    const std::string name = std::string(c.what) + ".mov";
    SetOutput(name);
    ASSERT_EQ(0, Call("TL_SetMaxGrabberOutputSize", {A(), c.maxKilobytes}));
    ASSERT_EQ(0, Call("TL_StartRecording", {A()}));
    LetTicksPass(120);
    EXPECT_EQ(0, Mode().recording);
    EXPECT_EQ(-34, Call("TL_StopRecording", {A()}));
    EXPECT_LE(FileSize(name), c.limit);
    EXPECT_GT(FileSize(name), c.limit / 2);
    double seconds = 0;
    long tracks = 0;
    OpenRecorded(name, &seconds, &tracks);
    EXPECT_EQ(2, tracks);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 1.5);
    if (tltest::HaveFFprobe()) {
      EXPECT_EQ(2u, Streams(PathInRoot(name)).size());
    }
  }
}

// ---- the example in the runner ----

// examples/capture.4dm opens the Capture form: its method previews, records two seconds of ticks
// into capture.mov while it waits, stops, and the window (the preview again) goes to a picture.
TEST(GrabberRunner, TheCaptureExampleRecordsTwoSecondsOfVideoAndSound) {
  const std::string build = getenv("TAVLIN_BUILD") ? getenv("TAVLIN_BUILD") : "";
  const std::string source = getenv("TAVLIN_SOURCE") ? getenv("TAVLIN_SOURCE") : "";
  ASSERT_FALSE(build.empty() || source.empty());
  // The database folder is one level below a folder that holds the examples, as in a clone.
  tltest::CScratchFolder scratch;
  const std::string database = scratch.Path("database");
  ASSERT_EQ(0, mkdir(database.c_str(), 0755));
  ASSERT_EQ(0, symlink((source + "/examples").c_str(), scratch.Path("examples").c_str()));
  const std::string out = tltest::Shell("'" + std::string(TAVLIN_HOST_RUNNER) + "' run --bundle '" + build +
                                        "/Tavlin.bundle' --root '" + database + "' '" + source +
                                        "/examples/capture.4dm' 2>&1; echo \"status $?\"");
  EXPECT_NE(std::string::npos, out.find("status 0")) << out;
  EXPECT_NE(std::string::npos, out.find("Recorded 2.00 s into capture.mov; previewing again: 1")) << out;
  EXPECT_EQ(std::string::npos, out.find("host noticed")) << out;
  struct stat st;
  EXPECT_EQ(0, stat((database + "/capture.png").c_str(), &st));
  ExpectVideoAndSoundOf(database + "/capture.mov", 2.0);
}

}  // namespace
