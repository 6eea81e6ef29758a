// The capture area's channels through the capture commands: where a video channel is placed in
// the area (and again after a resize or a scroll), the four slots and references of other areas,
// the preview drawn into the window, the still picture Copy puts on the scrap, and what becomes of
// a recording when the grabber's idle fails or the area is closed.
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GrabberAreaTest.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Scrap.h"

using namespace grabbertest;

namespace {

class GrabberChannels : public CGrabberAreaTest {
 protected:
  long NewChannel(const std::string& type, tlhost::CLongint& channel, long area = 0) {
    return Call("TL_NewChannel", {area ? area : fArea, channel, type});
  }
  // The channel's rectangle relative to the area: left, top, right, bottom.
  std::vector<long> ChannelRect(long channel, long* error = nullptr, long area = 0) {
    tlhost::CLongint l, t, r, b;
    const long err = Call("TL_GetChannelRect", {area ? area : fArea, channel, l, t, r, b});
    if (error) *error = err;
    return {l.Long(), t.Long(), r.Long(), b.Long()};
  }
  // Previewing, recording, paused.
  std::vector<long> Mode() {
    tlhost::CLongint p, r, z;
    EXPECT_EQ(0, Call("TL_GetGrabberMode", {fArea, p, r, z}));
    return {p.Long(), r.Long(), z.Long()};
  }
  // The output file of the recording, in the test's folder.
  std::string SetOutput(const std::string& name) {
    tlhost::CText path(HFSPath(PathInRoot(name)));
    EXPECT_EQ(0, Call("TL_SetGrabberOutput", {fArea, path}));
    return PathInRoot(name);
  }
  // The recorded movie's length in seconds and its tracks; -1 when the file does not open.
  double RecordedSeconds(const std::string& posixPath, long* tracks = nullptr) {
    tlhost::CLongint movie, duration, scale, count;
    tlhost::CText path(HFSPath(posixPath));
    if (Call("TL_NewMovieFromFile", {movie, path}) != 0) return -1;
    EXPECT_EQ(0, Call("TL_GetDuration", {movie, duration}));
    EXPECT_EQ(0, Call("TL_GetTimeScale", {movie, scale}));
    if (tracks) {
      tlhost::CLongintArray ids;
      tlhost::CTextArray kinds;
      EXPECT_EQ(0, Call("TL_GetTracks", {movie, ids, kinds}));
      *tracks = ids.Size();
    }
    EXPECT_EQ(0, Call("TL_FreeMovie", {movie}));
    return scale.Long() ? double(duration.Long()) / scale.Long() : -1;
  }
};

// A video channel is fitted into the area: a source that fits is shown at its own size, a
// larger one at half or a quarter of its size (fractions dropped) when that fits, else scaled
// down to the area; always centred (half pixels rounded up), never enlarged.
TEST_F(GrabberChannels, VideoChannelIsFittedIntoTheArea) {
  const struct {
    short sourceWidth, sourceHeight, areaWidth, areaHeight;
    long left, top, right, bottom;  // relative to the area
  } kCases[] = {
      {640, 480, 400, 300, 40, 30, 360, 270},   // half: 320 x 240
      {640, 480, 200, 150, 20, 15, 180, 135},   // a quarter: 160 x 120
      {640, 480, 100, 100, 0, 13, 100, 88},     // neither: scaled down in proportion, 100 x 75
      {640, 480, 319, 239, 80, 60, 240, 180},   // half just too large: a quarter
      {640, 480, 640, 480, 0, 0, 640, 480},     // fits exactly
      {160, 120, 400, 300, 120, 90, 280, 210},  // smaller: its own size, not enlarged
      {321, 241, 160, 120, 0, 0, 160, 120},     // half of an odd size drops the fractions
      {640, 480, 120, 300, 0, 105, 120, 195},   // a tall narrow area: 120 x 90
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " in " +
                 std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight));
    TLQT_SetGrabberVideoSource(c.sourceWidth, c.sourceHeight, 15 << 16);
    OpenForm(c.areaWidth, c.areaHeight);
    tlhost::CLongint video;
    ASSERT_EQ(0, NewChannel("vide", video));
    EXPECT_EQ((std::vector<long>{c.left, c.top, c.right, c.bottom}), ChannelRect(video.Long()));
    fWindow->Close();
  }
}

// The channels follow the area: placed again when it is resized, and kept relative to it when
// the form scrolls. A sound channel has no rectangle.
TEST_F(GrabberChannels, PlacementFollowsResizeAndScroll) {
  OpenForm();
  tlhost::CLongint sound, video;
  ASSERT_EQ(0, NewChannel("soun", sound));
  ASSERT_EQ(0, NewChannel("vide", video));
  EXPECT_EQ((std::vector<long>{0, 0, 0, 0}), ChannelRect(sound.Long()));
  EXPECT_EQ((std::vector<long>{40, 30, 360, 270}), ChannelRect(video.Long()));
  Resize(200, 150);
  EXPECT_EQ((std::vector<long>{20, 15, 180, 135}), ChannelRect(video.Long()));
  Resize(100, 100);
  EXPECT_EQ((std::vector<long>{0, 13, 100, 88}), ChannelRect(video.Long()));
  Step(tlhost::CFormAction::kScroll, 5, 7);
  EXPECT_EQ((std::vector<long>{0, 13, 100, 88}), ChannelRect(video.Long()));
  tlhost::CLongint left, top, right, bottom;
  ASSERT_EQ(0, Call("TL_GetAreaRect", {fArea, left, top, right, bottom}));
  EXPECT_EQ((std::vector<long>{15, 17, 115, 117}),
            (std::vector<long>{left.Long(), top.Long(), right.Long(), bottom.Long()}));
  EXPECT_EQ((std::vector<long>{0, 0, 0, 0}), ChannelRect(sound.Long()));
}

// Four slots: a fifth channel is refused with -9405 and a reference of 0; an unknown type takes
// no slot; a disposed channel's slot is the next one used.
TEST_F(GrabberChannels, FourSlotsAndAFifthChannelIsRefused) {
  OpenForm();
  tlhost::CLongint channels[4], fifth;
  const char* kTypes[4] = {"vide", "soun", "vide", "soun"};
  tlhost::CLongint unknown;
  EXPECT_EQ(-9400, NewChannel("abcd", unknown));
  EXPECT_EQ(0, unknown.Long());
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(0, NewChannel(kTypes[i], channels[i]));
    ASSERT_NE(0, channels[i].Long());
    for (int j = 0; j < i; ++j) EXPECT_NE(channels[j].Long(), channels[i].Long());
  }
  EXPECT_EQ(-9405, NewChannel("vide", fifth));
  EXPECT_EQ(0, fifth.Long());
  const long second = channels[1].Long();
  ASSERT_EQ(0, Call("TL_DisposeChannel", {fArea, channels[1]}));
  EXPECT_EQ(0, channels[1].Long());
  ASSERT_EQ(0, NewChannel("vide", fifth));
  EXPECT_EQ(second, fifth.Long());
}

// A channel reference is the address of a slot of its own area: one of another area, 0, or an
// address inside a slot answers -9406 and changes nothing.
TEST_F(GrabberChannels, ReferencesOfOtherAreasAreRefused) {
  OpenForm(400, 300, "area otherArea TLGrabber_Area 10 320 410 620\n");
  const long other = host.Variable("otherArea")->Long();
  ASSERT_NE(0, other);
  tlhost::CLongint mine, theirs;
  ASSERT_EQ(0, NewChannel("vide", mine));
  ASSERT_EQ(0, NewChannel("vide", theirs, other));
  for (long foreign : {theirs.Long(), 0L, mine.Long() + 4, fArea}) {
    SCOPED_TRACE(foreign);
    long err = 0;
    EXPECT_EQ((std::vector<long>{0, 0, 0, 0}), ChannelRect(foreign, &err));
    EXPECT_EQ(-9406, err);
    tlhost::CLongint reference(foreign);
    EXPECT_EQ(-9406, Call("TL_DisposeChannel", {fArea, reference}));
    EXPECT_EQ(foreign, reference.Long());
  }
  EXPECT_EQ((std::vector<long>{40, 30, 360, 270}), ChannelRect(mine.Long()));
  EXPECT_EQ((std::vector<long>{40, 30, 360, 270}), ChannelRect(theirs.Long(), nullptr, other));
}

// The preview is drawn into the window, in the channel's rectangle: the test pattern's bars at
// their places (a PNG of the window shows it). The stopped grabber's area is erased. Mended
// fault: an update, which paints the form over the area, asks the running grabber to draw its
// frame again; without it the area stayed blank until the next idle, and a window drawn right
// after an update never showed the preview.
TEST_F(GrabberChannels, PreviewIsDrawnIntoTheWindow_MendedFaultRedrawnOnUpdateInsteadOfLeftBlank) {
  OpenForm();
  tlhost::CLongint video;
  ASSERT_EQ(0, NewChannel("vide", video));
  ASSERT_EQ(0, Call("TL_StartPreview", {fArea}));
  Wait(30);  // the sweeping white bar is a quarter of the way across, over the second bar
  // The channel is at 50,40 - 370,280 in the window; eight bars of 40 pixels.
  EXPECT_EQ(0xC0C0C0u, fWindow->Pixel(60, 150));   // the first bar
  EXPECT_EQ(0x00C000u, fWindow->Pixel(190, 150));  // the fourth
  EXPECT_EQ(0xC00000u, fWindow->Pixel(270, 150));  // the sixth
  EXPECT_EQ(0xFFFFFFu, fWindow->Pixel(135, 150));  // the white bar
  EXPECT_EQ(0xEEEEEEu, fWindow->Pixel(30, 150));   // the form beside the channel
  const std::string png = PathInRoot("preview.png");
  ASSERT_EQ(0, fWindow->WritePNG(png));
  struct stat written;
  ASSERT_EQ(0, stat(png.c_str(), &written));
  EXPECT_GT(written.st_size, 1000);

  ASSERT_EQ(0, Call("TL_StopPreview", {fArea}));
  fWindow->Update();
  EXPECT_EQ(0xFFFFFFu, fWindow->Pixel(190, 150));
  EXPECT_EQ(0xFFFFFFu, fWindow->Pixel(30, 150));
  // Hidden, the area draws nothing: the form shows through.
  ASSERT_EQ(0, Call("TL_SetAreaVisible", {fArea, 0L}));
  fWindow->Update();
  EXPECT_EQ(0xEEEEEEu, fWindow->Pixel(190, 150));
}

// The picture Copy puts on the scrap: the frame of the first slot with a placed channel, as a
// 'PICT' of that size (the sound channel before it has no rectangle), with the grabber's pause
// state as it was. With no video channel the grab has an empty rectangle, no picture comes back,
// and the scrap keeps what it held.
TEST_F(GrabberChannels, CopyPutsAStillPictureOnTheScrap) {
  OpenForm();
  ASSERT_EQ(noErr, ClearCurrentScrap());
  ScrapRef scrap = nullptr;
  ASSERT_EQ(noErr, GetCurrentScrap(&scrap));
  ASSERT_EQ(noErr, PutScrapFlavor(scrap, 'TEXT', kScrapFlavorMaskNone, 4, "kept"));
  tlhost::CLongint sound, video;
  ASSERT_EQ(0, NewChannel("soun", sound));
  ASSERT_TRUE(CopyEnabled());
  Edit(32);
  ASSERT_EQ(noErr, GetCurrentScrap(&scrap));
  Size size = 0;
  EXPECT_NE(noErr, GetScrapFlavorSize(scrap, 'PICT', &size));
  EXPECT_EQ(noErr, GetScrapFlavorSize(scrap, 'TEXT', &size));

  ASSERT_EQ(0, NewChannel("vide", video));
  ASSERT_EQ(0, Call("TL_StartPreview", {fArea}));
  Wait(10);
  Edit(32);
  ASSERT_EQ(noErr, GetCurrentScrap(&scrap));
  EXPECT_NE(noErr, GetScrapFlavorSize(scrap, 'TEXT', &size));
  ASSERT_EQ(noErr, GetScrapFlavorSize(scrap, 'PICT', &size));
  ASSERT_GT(size, 10);
  std::vector<unsigned char> pict((size_t)size);
  ASSERT_EQ(noErr, GetScrapFlavorData(scrap, 'PICT', &size, pict.data()));
  auto word = [&](int at) { return short(pict[at] << 8 | pict[at + 1]); };
  EXPECT_EQ((std::vector<short>{0, 0, 240, 320}), (std::vector<short>{word(2), word(4), word(6), word(8)}));
  EXPECT_EQ((std::vector<long>{1, 0, 0}), Mode());
  // The area keeps no picture: copying again replaces the scrap's and leaves no handle more.
  const long handles = TLMem_LiveHandles();
  Edit(32);
  EXPECT_EQ(handles, TLMem_LiveHandles());
}

// An idle failure while recording, in the area's own idle turns with the form idle, ends the
// recording (the file holds what was recorded up to then) and brings back the preview that ran
// before it; one started without the preview leaves the grabber idle. A disk that fills ends it
// alike. The next TL_StopRecording answers the failure, as it does when the charger's turn met it.
TEST_F(GrabberChannels, IdleFailureWhileRecordingStopsItAndRestartsThePreview) {
  const struct {
    const char* what;
    bool preview, diskFull;
  } kCases[] = {{"failure with preview", true, false}, {"failure without preview", false, false},
                {"disk full", true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenForm();
    tlhost::CLongint video, sound;
    ASSERT_EQ(0, NewChannel("vide", video));
    ASSERT_EQ(0, NewChannel("soun", sound));
    const std::string file = SetOutput(std::string(c.what) + ".mov");
    if (c.preview) {
      ASSERT_EQ(0, Call("TL_StartPreview", {fArea}));
    }
    ASSERT_EQ(0, Call("TL_StartRecording", {fArea}));
    EXPECT_EQ((std::vector<long>{c.preview, 1, 0}), Mode());
    if (c.diskFull) {
      TLQT_SetGrabberDiskSpace(150000);
      Wait(600);
    } else {
      Wait(60);
      TLQT_FailGrabberIdle(1, -108);
      Wait(1);
    }
    EXPECT_EQ((std::vector<long>{c.preview, 0, 0}), Mode());
    // The 4D code learns why the recording is over, once.
    EXPECT_EQ(c.diskFull ? -34 : -108, Call("TL_StopRecording", {fArea}));
    EXPECT_EQ(-9402, Call("TL_StopRecording", {fArea}));
    fWindow->Close();
    TLQT_SetGrabberDiskSpace(-1);
    long tracks = 0;
    const double seconds = RecordedSeconds(file, &tracks);
    if (c.diskFull) {
      EXPECT_GT(seconds, 0.1);
      EXPECT_LT(seconds, 10.0);
    } else {
      EXPECT_GE(seconds, 1.0);
      EXPECT_LE(seconds, 1.1);
    }
    EXPECT_EQ(2, tracks);
  }
}

// A capture area closed while it records stops the recording first: the file is a movie of what
// was recorded, and nothing of the grabber is left. The same at the plug-in's shut-down.
TEST_F(GrabberChannels, AreaClosedWhileRecordingStopsTheRecordingFirst) {
  for (bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "shut-down" : "form closed");
    const long before = TLQT_LiveComponentInstances();
    OpenForm();
    tlhost::CLongint video, sound;
    ASSERT_EQ(0, NewChannel("vide", video));
    ASSERT_EQ(0, NewChannel("soun", sound));
    const std::string file = SetOutput(shutdown ? "shutdown.mov" : "closed.mov");
    ASSERT_EQ(0, Call("TL_StartRecording", {fArea}));
    Wait(60);
    if (shutdown) {
      host.Shutdown();
      EXPECT_EQ(before, TLQT_LiveComponentInstances());
    }
    fWindow->Close();
    EXPECT_EQ(before, TLQT_LiveComponentInstances());
    long tracks = 0;
    const double seconds = RecordedSeconds(file, &tracks);
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, 1.1);
    EXPECT_EQ(2, tracks);
  }
}

}  // namespace
