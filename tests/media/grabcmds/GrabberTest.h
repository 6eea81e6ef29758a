// The fixture of the capture command tests: a form window holding a capture area (and a second
// one when asked), the synthetic sources at 160 x 120 and 15 frames a second, and the steps 4D
// code takes: an output file, channels, the grabber's mode, the charger's turns.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "HostFixture.h"
#include "QuickTimeTesting.h"
#include "ShellCommands.h"
#include "TavlinHost.h"

namespace grabtest {

constexpr const char* kChargerName = "$TavlinCharger";

struct CMode {
  long previewing = -1, recording = -1, paused = -1;
};

class CGrabberTest : public tltest::CHostTest {
 protected:
  void SetUp() override {
    TLQT_ResetGrabber();
    TLQT_SetGrabberVideoSource(160, 120, 15 << 16);
    tltest::CHostTest::SetUp();
  }
  void TearDown() override {
    fWindow.reset();
    tltest::CHostTest::TearDown();
    TLQT_ResetGrabber();
  }

  // A 340 x 260 form with the capture area grabArea at 10,10 - 330,250 (320 x 240) and, when
  // asked, a second one otherArea at 10,250 - 90,310 below it.
  void OpenForm(bool second = false) {
    fWindow = std::make_unique<tlhost::CFormWindow>(host);
    std::string form = "form 340 320 Capture\narea grabArea TLGrabber_Area 10 10 330 250\n";
    if (second) form += "area otherArea TLGrabber_Area 10 250 90 310\n";
    std::string why;
    ASSERT_TRUE(fWindow->Parse(form, &why)) << why;
    ASSERT_TRUE(fWindow->Open());
    fArea = host.Variable("grabArea")->Long();
    ASSERT_NE(0, fArea);
    if (second) fOther = host.Variable("otherArea")->Long();
  }
  long A() const { return fArea; }

  long NewChannel(const std::string& type, long area = 0) {
    tlhost::CLongint channel;
    EXPECT_EQ(0, Call("TL_NewChannel", {area != 0 ? area : fArea, channel, type})) << type;
    return channel.Long();
  }
  // The output file: a file of the test's folder (its path as 4D passes it).
  std::string SetOutput(const std::string& name) {
    tlhost::CText path(HFSPath(PathInRoot(name)));
    EXPECT_EQ(0, Call("TL_SetGrabberOutput", {A(), path}));
    return path.Text();
  }
  CMode Mode() {
    CMode m;
    tlhost::CLongint p, r, s;
    EXPECT_EQ(0, Call("TL_GetGrabberMode", {A(), p, r, s}));
    m.previewing = p.Long();
    m.recording = r.Long();
    m.paused = s.Long();
    return m;
  }
  // The charger's number, 0 when no live process has its name.
  long Charger() {
    for (long n = 1; n <= host.CountProcesses(); ++n)
      if (host.ProcessName(n) == kChargerName && host.ProcessState(n) != tlhost::kProcessGone &&
          host.ProcessState(n) != tlhost::kProcessAborted)
        return n;
    return 0;
  }
  // What the host does while the main process waits: `ticks` ticks go by and the other processes
  // get a turn after each.
  void LetTicksPass(long ticks) {
    for (long i = 0; i < ticks; ++i) {
      host.AdvanceTicks(1);
      host.Yield();
    }
  }
  long FileSize(const std::string& name) {
    struct stat st;
    return stat(PathInRoot(name).c_str(), &st) == 0 ? long(st.st_size) : -1;
  }
  // The duration in seconds and the track count of a movie file, opened through the plug-in.
  void OpenRecorded(const std::string& name, double* seconds, long* tracks) {
    *seconds = -1;
    *tracks = -1;
    tlhost::CLongint movie, duration, scale;
    tlhost::CText path(HFSPath(PathInRoot(name)));
    ASSERT_EQ(0, Call("TL_NewMovieFromFile", {movie, path}));
    ASSERT_EQ(0, Call("TL_GetDuration", {movie, duration}));
    ASSERT_EQ(0, Call("TL_GetTimeScale", {movie, scale}));
    tlhost::CLongintArray ids;
    tlhost::CStringArray types(0, 4);
    ASSERT_EQ(0, Call("TL_GetTracks", {movie, ids, types}));
    *seconds = double(duration.Long()) / double(scale.Long());
    *tracks = ids.Size();
    ASSERT_EQ(0, Call("TL_FreeMovie", {movie}));
  }

  std::unique_ptr<tlhost::CFormWindow> fWindow;
  long fArea = 0, fOther = 0;
};

}  // namespace grabtest
