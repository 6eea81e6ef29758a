// The sequence grabber: channels by type, the modes on the tick clock, the preview of the moving
// test pattern, settings as flattened user data, still pictures, injected failures, and
// recordings into movie files that this Movie Toolbox, ffprobe and ffmpeg read back.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Events.h"
#include "GWorlds.h"
#include "MovieTestSupport.h"
#include "ScratchFiles.h"
#include "SequenceGrabber.h"
#include "ShellCommands.h"

using namespace qttest;
using tltest::Shell;

namespace {

// The shell answers 0 only if both programs are found. Without them the tests skip the ffprobe and
// ffmpeg checks and still run those of the Movie Toolbox.
bool HaveFFmpeg() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

// Fixture with an initialised grabber that draws into an offscreen port of 320 by 240. Time is the
// tick clock: nothing is captured by waiting, a test advances the ticks and calls SGIdle, mostly
// through Record. Output names the file to record to, and OpenRecorded reads it back once SGStop
// has finished it.
class GrabberTest : public CMovieTest {
 protected:
  void SetUp() override {
    CMovieTest::SetUp();
    TLQT_ResetGrabber();
    // A source of 160 by 120 at 15 frames per second; the rate is a 16.16 fixed-point number,
    // hence the shift.
    TLQT_SetGrabberVideoSource(160, 120, 15 << 16);
    // Top, left, bottom, right: 240 high and 320 wide.
    const Rect r = {0, 0, 240, 320};
    ASSERT_EQ(NewGWorld(&fPort, 32, &r, nullptr, nullptr, 0), noErr);
    // The pixels stay locked for the whole test, so that Pixel can read them through their base
    // address.
    LockPixels(GetGWorldPixMap(fPort));
    ASSERT_EQ(OpenADefaultComponent(SeqGrabComponentType, 0, &fGrabber), noErr);
    ASSERT_EQ(SGInitialize(fGrabber), noErr);
    ASSERT_EQ(SGSetGWorld(fGrabber, fPort, nullptr), noErr);
  }
  void TearDown() override {
    // Null if SetUp stopped early or the test closed the grabber itself. The grabber is closed
    // before the port it draws into is disposed of.
    if (fGrabber != nullptr) CloseComponent(fGrabber);
    if (fPort != nullptr) DisposeGWorld(fPort);
    TLQT_ResetGrabber();
    CMovieTest::TearDown();
  }

  // The default bounds run from 20 to 180 across and from 10 to 130 down, which is 160 by 120, the
  // size of the source. Only video channels are given bounds.
  SGChannel NewChannel(OSType type, const Rect& bounds = {10, 20, 130, 180}) {
    SGChannel c = nullptr;
    EXPECT_EQ(SGNewChannel(fGrabber, type, &c), noErr);
    if (type == VideoMediaType) {
      EXPECT_EQ(SGSetChannelBounds(c, &bounds), noErr);
    }
    return c;
  }
  // The port's pixel at a point, as 0xAARRGGBB.
  UInt32 Pixel(short h, short v) {
    PixMapHandle pm = GetGWorldPixMap(fPort);
    // Rows are rowBytes apart, which may be more than the width times 4, and each pixel takes four
    // bytes with alpha first.
    const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + long(v) * GetPixRowBytes(pm) + h * 4;
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
  }
  // An empty file of the scratch folder (as the capture commands make it before recording).
  FSSpec EmptyFile(const std::string& name) {
    // Opening for writing creates the file or cuts an existing one to nothing.
    if (FILE* f = fopen(fFolder.Path(name).c_str(), "wb")) fclose(f);
    FSSpec theSpec;
    EXPECT_EQ(TLFS_MakeFSSpecFromPath(fFolder.Path(name).c_str(), &theSpec), noErr);
    return theSpec;
  }
  // Sets the data output to a file of the scratch folder.
  FSSpec Output(const std::string& name) {
    FSSpec theSpec;
    // fnfErr is the normal answer for a file that is not there yet; the specification is used all
    // the same, and recording creates the file.
    const OSErr made = TLFS_MakeFSSpecFromPath(fFolder.Path(name).c_str(), &theSpec);
    EXPECT_TRUE(made == noErr || made == fnfErr) << made;
    EXPECT_EQ(SGSetDataOutput(fGrabber, &theSpec, seqGrabToDisk), noErr);
    return theSpec;
  }
  // Records for a number of ticks, idling every step; answers the first idle error.
  OSErr Record(long ticks, long step = 4) {
    // The loop goes on idling after an error, so the full time passes whatever happens, and later
    // answers do not replace the first error.
    OSErr first = noErr;
    for (long t = 0; t < ticks; t += step) {
      // The last step is shortened to hit the total exactly: 120 ticks in steps of 7 are 17 steps,
      // or 119 ticks, and then one of 1.
      TLEvt_AdvanceTicks(UInt32(std::min(step, ticks - t)));
      const OSErr err = SGIdle(fGrabber);
      if (first == noErr) first = err;
    }
    return first;
  }
  Movie OpenRecorded(const FSSpec& theSpec) {
    short ref = 0;
    Movie m = nullptr;
    EXPECT_EQ(OpenMovieFile(&theSpec, &ref, fsRdPerm), noErr);
    EXPECT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), noErr);
    // The movie does not need the file reference once it is made. fOpened keeps the movie for the
    // base fixture, so tests do not dispose of it.
    CloseMovieFile(ref);
    if (m != nullptr) fOpened.push_back(m);
    return m;
  }
  // A duration counts units of the movie's time scale, so dividing by the scale gives seconds.
  double Seconds(Movie m) { return double(GetMovieDuration(m)) / GetMovieTimeScale(m); }

  tltest::CScratchFolder fFolder;
  GWorldPtr fPort = nullptr;
  SeqGrabComponent fGrabber = nullptr;
};

// The sequence grabber's error numbers are QuickTime's: the capture commands answer them as
// they are.
TEST(GrabberErrors, NumbersAreQuickTimes) {
  const struct {
    long got, want;
  } numbers[] = {{noDeviceForChannel, -9400},       {grabTimeComplete, -9401},
                 {cantDoThatInCurrentMode, -9402},  {notEnoughMemoryToGrab, -9403},
                 {notEnoughDiskSpaceToGrab, -9404}, {couldntGetRequiredComponent, -9405},
                 {badSGChannel, -9406},             {seqGrabInfoNotAvailable, -9407},
                 {deviceCantMeetRequest, -9408}};
  for (const auto& n : numbers) EXPECT_EQ(n.got, n.want);
}

// ---- channels ----

TEST_F(GrabberTest, ChannelsByTypeWithTheirBoundsUsageAndSource) {
  SGChannel video = NewChannel(VideoMediaType), sound = NewChannel(SoundMediaType);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(sound, nullptr);
  // An invalid value that is not null, so the check below shows that a failing call sets the
  // channel to null.
  SGChannel other = reinterpret_cast<SGChannel>(1);
  EXPECT_EQ(SGNewChannel(fGrabber, 'text', &other), noDeviceForChannel);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(SGNewChannel(fGrabber, 0, &other), noDeviceForChannel);

  Rect r;
  ASSERT_EQ(SGGetSrcVideoBounds(video, &r), noErr);
  EXPECT_EQ(r.right, 160);
  EXPECT_EQ(r.bottom, 120);
  // A sound channel has no picture source, so the call is refused as being for the wrong kind of
  // channel.
  EXPECT_EQ(SGGetSrcVideoBounds(sound, &r), badSGChannel);
  ASSERT_EQ(SGGetChannelBounds(video, &r), noErr);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.bottom, 130);
  Boolean screen = false;
  ASSERT_EQ(SGGetUseScreenBuffer(video, &screen), noErr);
  // Using the screen buffer is the state a new video channel starts in.
  EXPECT_TRUE(screen);
  ASSERT_EQ(SGSetUseScreenBuffer(video, false), noErr);
  ASSERT_EQ(SGGetUseScreenBuffer(video, &screen), noErr);
  EXPECT_FALSE(screen);
  long usage = 0;
  ASSERT_EQ(SGSetChannelUsage(sound, seqGrabPreview | seqGrabRecord | seqGrabPlayDuringRecord), noErr);
  ASSERT_EQ(SGGetChannelUsage(sound, &usage), noErr);
  EXPECT_EQ(usage, seqGrabPreview | seqGrabRecord | seqGrabPlayDuringRecord);
  long refCon = 0;
  ASSERT_EQ(SGSetChannelRefCon(video, 1234), noErr);
  ASSERT_EQ(SGGetChannelRefCon(video, &refCon), noErr);
  EXPECT_EQ(refCon, 1234);

  // A channel of another grabber, or one disposed of, is refused.
  SeqGrabComponent second = nullptr;
  ASSERT_EQ(OpenADefaultComponent(SeqGrabComponentType, 0, &second), noErr);
  ASSERT_EQ(SGInitialize(second), noErr);
  // The channel is alive but belongs to fGrabber, so the second grabber must not dispose of it.
  // Asking for its settings is refused too, but with paramErr.
  EXPECT_EQ(SGDisposeChannel(second, video), badSGChannel);
  EXPECT_EQ(SGGetChannelSettings(second, video, nullptr, 0), paramErr);
  CloseComponent(second);
  ASSERT_EQ(SGDisposeChannel(fGrabber, sound), noErr);
  EXPECT_NE(SGGetChannelUsage(sound, &usage), noErr);
  EXPECT_EQ(SGDisposeChannel(fGrabber, sound), badSGChannel);
  // Closing the grabber closes the channels it still has.
  const long live = TLQT_LiveComponentInstances();
  // Two instances go: the grabber and its video channel. The sound channel and the second grabber
  // were closed before the count was taken.
  CloseComponent(fGrabber);
  // Keeps TearDown from closing the grabber a second time.
  fGrabber = nullptr;
  EXPECT_EQ(TLQT_LiveComponentInstances(), live - 2);
  // The channel reference is stale now, and a call on it is answered with an error.
  EXPECT_EQ(SGGetChannelUsage(video, &usage), badComponentInstance);
}

// ---- modes ----

TEST_F(GrabberTest, ModesAndWhatEachAllows) {
  SGChannel video = NewChannel(VideoMediaType);
  // Both start as true, so reading false shows that SGGetMode wrote them.
  Boolean preview = true, record = true;
  ASSERT_EQ(SGGetMode(fGrabber, &preview, &record), noErr);
  EXPECT_FALSE(preview);
  EXPECT_FALSE(record);
  EXPECT_EQ(SGIdle(fGrabber), noErr);  // idle: nothing to do

  ASSERT_EQ(SGStartPreview(fGrabber), noErr);
  ASSERT_EQ(SGGetMode(fGrabber, &preview, &record), noErr);
  EXPECT_TRUE(preview);
  EXPECT_FALSE(record);
  SGChannel more = nullptr;
  // Channels can be added only while the grabber is stopped; a preview is enough to refuse them.
  EXPECT_EQ(SGNewChannel(fGrabber, SoundMediaType, &more), cantDoThatInCurrentMode);
  Byte paused = 1;
  ASSERT_EQ(SGGetPause(fGrabber, &paused), noErr);
  EXPECT_EQ(paused, 0);
  ASSERT_EQ(SGPause(fGrabber, 1), noErr);
  ASSERT_EQ(SGGetPause(fGrabber, &paused), noErr);
  EXPECT_EQ(paused, 1);
  ASSERT_EQ(SGPause(fGrabber, 0), noErr);

  // Record from the preview; the preview is over while recording.
  Output("modes.mov");
  // Recording starts straight from the preview, with no SGStop in between.
  ASSERT_EQ(SGStartRecord(fGrabber), noErr);
  ASSERT_EQ(SGGetMode(fGrabber, &preview, &record), noErr);
  EXPECT_FALSE(preview);
  EXPECT_TRUE(record);
  EXPECT_EQ(SGStartRecord(fGrabber), cantDoThatInCurrentMode);
  EXPECT_EQ(SGStartPreview(fGrabber), cantDoThatInCurrentMode);
  EXPECT_EQ(SGDisposeChannel(fGrabber, video), cantDoThatInCurrentMode);
  UserData ud = nullptr;
  // While recording, settings may be read but not set, as the next line shows.
  ASSERT_EQ(SGGetChannelSettings(fGrabber, video, &ud, 0), noErr);
  EXPECT_EQ(SGSetChannelSettings(fGrabber, video, ud, 0), cantDoThatInCurrentMode);
  DisposeUserData(ud);
  // One SGStop ends the recording and leaves both modes off.
  ASSERT_EQ(SGStop(fGrabber), noErr);
  ASSERT_EQ(SGGetMode(fGrabber, &preview, &record), noErr);
  EXPECT_FALSE(preview);
  EXPECT_FALSE(record);

  // Without a data output there is nothing to record to; before SGInitialize nothing runs.
  SeqGrabComponent fresh = nullptr;
  ASSERT_EQ(OpenADefaultComponent(SeqGrabComponentType, 0, &fresh), noErr);
  // This grabber is open but not initialised, so even a preview is refused.
  EXPECT_EQ(SGStartPreview(fresh), paramErr);
  ASSERT_EQ(SGInitialize(fresh), noErr);
  // Now initialised, it still has no file to write to, since SGSetDataOutput was not called on it.
  EXPECT_EQ(SGStartRecord(fresh), paramErr);
  CloseComponent(fresh);
}

// The preview shows the pattern at the time the tick clock says: still while no tick passes or
// while paused, moving otherwise; outside the channel's bounds nothing is drawn.
TEST_F(GrabberTest, PreviewMovesWithTheTickClockOnly) {
  NewChannel(VideoMediaType);
  // Taken before the preview starts, to compare with afterwards. The point (5, 5) lies outside the
  // channel's bounds, which begin at (20, 10).
  const UInt32 outside = Pixel(5, 5);
  ASSERT_EQ(SGStartPreview(fGrabber), noErr);
  auto row = [&]() {
    std::vector<UInt32> pixels;
    // One row of 160 pixels across the whole width of the bounds, at a height between 10 and 130.
    for (short h = 20; h < 180; h++) pixels.push_back(Pixel(h, 70));
    return pixels;
  };
  const std::vector<UInt32> first = row();
  // SGStartPreview already draws the first frame; no SGIdle has been called yet.
  EXPECT_NE(first[0], 0u);
  EXPECT_EQ(Pixel(5, 5), outside);  // outside the bounds
  ASSERT_EQ(SGIdle(fGrabber), noErr);
  // No tick has passed, so idling draws the same frame again.
  EXPECT_EQ(row(), first);
  // Half a second at 60 ticks per second, enough for the pattern to move visibly.
  TLEvt_AdvanceTicks(30);
  ASSERT_EQ(SGIdle(fGrabber), noErr);
  const std::vector<UInt32> later = row();
  EXPECT_NE(later, first);
  ASSERT_EQ(SGPause(fGrabber, 1), noErr);
  TLEvt_AdvanceTicks(30);
  ASSERT_EQ(SGIdle(fGrabber), noErr);
  // The clock went on by 30 ticks during the pause, but the picture stands still.
  EXPECT_EQ(row(), later);
}

// ---- failures ----

TEST_F(GrabberTest, OpenInitialiseAndIdleFailuresAreInjected) {
  // The first argument is the error for opening, the second the one for SGInitialize.
  TLQT_SetGrabberFailures(notEnoughMemoryToGrab, noErr);
  SeqGrabComponent g = reinterpret_cast<SeqGrabComponent>(1);
  EXPECT_EQ(OpenADefaultComponent(SeqGrabComponentType, 0, &g), notEnoughMemoryToGrab);
  EXPECT_EQ(g, nullptr);
  TLQT_SetGrabberFailures(noErr, noDeviceForChannel);
  ASSERT_EQ(OpenADefaultComponent(SeqGrabComponentType, 0, &g), noErr);
  EXPECT_EQ(SGInitialize(g), noDeviceForChannel);
  // Opening succeeded, so the instance has to be closed although it could not be initialised.
  CloseComponent(g);
  TLQT_SetGrabberFailures(noErr, noErr);

  NewChannel(VideoMediaType);
  ASSERT_EQ(SGStartPreview(fGrabber), noErr);
  // Counts from here: the second SGIdle fails, and the ones before and after it succeed.
  TLQT_FailGrabberIdle(2, ioErr);
  EXPECT_EQ(SGIdle(fGrabber), noErr);
  EXPECT_EQ(SGIdle(fGrabber), ioErr);
  EXPECT_EQ(SGIdle(fGrabber), noErr);  // once
}

// ---- outputs ----

TEST_F(GrabberTest, OutputsKeepTheirSixtyFourBitMaximumOffset) {
  const FSSpec theSpec = EmptyFile("out.mov");
  AliasHandle alias = nullptr;
  ASSERT_EQ(QTNewAlias(&theSpec, &alias, true), noErr);
  SGOutput out = nullptr;
  ASSERT_EQ(SGNewOutput(fGrabber, reinterpret_cast<Handle>(alias), 'alis', seqGrabToDisk, &out), noErr);
  // The output is used further down without this handle, so it must not depend on it.
  DisposeHandle(reinterpret_cast<Handle>(alias));
  wide w = {0, 0};
  ASSERT_EQ(SGGetOutputMaximumOffset(fGrabber, out, &w), noErr);
  // Without a limit set, the maximum is the largest signed 64-bit number, 0x7FFFFFFF in the high
  // half and all ones in the low half.
  EXPECT_EQ(w.hi, 0x7FFFFFFF);
  EXPECT_EQ(w.lo, 0xFFFFFFFFu);
  // The low half comes first here: 1 in the high half is 4294967296, plus 0x400, which is 1024.
  const wide big = {0x00000400, 0x1};  // 4 GB + 1 KB: past 32 bits
  ASSERT_EQ(SGSetOutputMaximumOffset(fGrabber, out, &big), noErr);
  ASSERT_EQ(SGGetOutputMaximumOffset(fGrabber, out, &w), noErr);
  EXPECT_EQ(w.hi, 1);
  EXPECT_EQ(w.lo, 0x400u);
  SGChannel video = NewChannel(VideoMediaType);
  EXPECT_EQ(SGSetChannelOutput(fGrabber, video, out), noErr);
  // The address of a local variable stands for an output that this grabber never made.
  EXPECT_EQ(SGSetChannelOutput(fGrabber, video, reinterpret_cast<SGOutput>(&w)), paramErr);
  ASSERT_EQ(SGDisposeOutput(fGrabber, out), noErr);
  // A disposed output is recognised as unknown, not read again.
  EXPECT_EQ(SGGetOutputMaximumOffset(fGrabber, out, &w), paramErr);
}

// ---- settings ----

std::vector<char> Flattened(UserData ud) {
  Handle h = NewHandle(0);
  EXPECT_EQ(PutUserDataIntoHandle(ud, h), noErr);
  std::vector<char> bytes(*h, *h + GetHandleSize(h));
  DisposeHandle(h);
  return bytes;
}

// The reverse of Flattened; the caller disposes of the result. The copy is skipped for no bytes,
// where there is nothing to read from.
UserData Unflattened(const std::vector<char>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  UserData ud = nullptr;
  EXPECT_EQ(NewUserDataFromHandle(h, &ud), noErr);
  DisposeHandle(h);
  return ud;
}

// Builds settings as the video channel reads them: one 'vset' item of 12 bytes holding codec,
// quality and frame rate as 32-bit numbers. The caller disposes of the result.
UserData VideoSettings(OSType codec, Fixed rate) {
  UserData ud = nullptr;
  NewUserData(&ud);
  Handle item = NewHandle(12);
  const UInt32 values[3] = {UInt32(codec), UInt32(codecHighQuality), UInt32(rate)};
  // Writes each number with its highest byte first, whatever the machine's own order: a rate of 10
  // << 16 is 0x000A0000 and becomes the bytes 0, 10, 0, 0.
  for (int i = 0; i < 3; i++)
    for (int b = 0; b < 4; b++) (*item)[i * 4 + b] = char(values[i] >> (24 - 8 * b));
  AddUserData(ud, item, 'vset');
  DisposeHandle(item);
  return ud;
}

TEST_F(GrabberTest, SettingsRoundTripAsFlattenedUserData) {
  SGChannel video = NewChannel(VideoMediaType), sound = NewChannel(SoundMediaType);
  // For each channel: save the settings, change them, see that the bytes differ, put the saved
  // ones back and see that the bytes are the same again.
  for (SGChannel c : {video, sound}) {
    UserData ud = nullptr;
    ASSERT_EQ(SGGetChannelSettings(fGrabber, c, &ud, 0), noErr);
    const std::vector<char> saved = Flattened(ud);
    DisposeUserData(ud);
    ASSERT_FALSE(saved.empty());
    if (c == video) {
      UserData changed = VideoSettings('png ', 10 << 16);
      ASSERT_EQ(SGSetChannelSettings(fGrabber, c, changed, 0), noErr);
      DisposeUserData(changed);
      Fixed rate = 0;
      ASSERT_EQ(SGGetFrameRate(c, &rate), noErr);
      EXPECT_EQ(rate, 10 << 16);
    } else {
      ASSERT_EQ(SGSetSoundInputRate(c, Fixed(44100 << 16)), noErr);
    }
    ASSERT_EQ(SGGetChannelSettings(fGrabber, c, &ud, 0), noErr);
    // Without this check a channel that ignored the change would pass the round trip.
    EXPECT_NE(Flattened(ud), saved);
    DisposeUserData(ud);
    UserData back = Unflattened(saved);
    ASSERT_EQ(SGSetChannelSettings(fGrabber, c, back, 0), noErr);
    DisposeUserData(back);
    ASSERT_EQ(SGGetChannelSettings(fGrabber, c, &ud, 0), noErr);
    EXPECT_EQ(Flattened(ud), saved);
    DisposeUserData(ud);
  }
  // A codec that does not exist, or a short item, is refused and changes nothing.
  UserData bad = VideoSettings('zzzz', 10 << 16);
  // The item pairs an unknown codec with a rate of 10. The rate read at the end is still 15, so
  // the item is refused whole and its valid rate is not taken over.
  EXPECT_EQ(SGSetChannelSettings(fGrabber, video, bad, 0), paramErr);
  DisposeUserData(bad);
  UserData empty = nullptr;
  ASSERT_EQ(NewUserData(&empty), noErr);
  EXPECT_EQ(SGSetChannelSettings(fGrabber, video, empty, 0), noErr);  // nothing of its kind: unchanged
  DisposeUserData(empty);
  Fixed rate = 0;
  ASSERT_EQ(SGGetFrameRate(video, &rate), noErr);
  // The rate the loop above restored, which neither the refused nor the empty settings changed.
  EXPECT_EQ(rate, 15 << 16);
}

TEST_F(GrabberTest, TheSettingsDialogTakesTheScriptedAnswer) {
  SGChannel video = NewChannel(VideoMediaType);
  // With no answer queued, the dialog ends as if the user had cancelled it.
  EXPECT_EQ(SGSettingsDialog(fGrabber, video, 0, nullptr, 0, nullptr, 0), userCanceledErr);  // nobody answers
  UserData chosen = VideoSettings('raw ', 5 << 16);
  // Answers are used up in the order they are queued: the first cancels, the second accepts. Both
  // carry the same settings, so only the accepting one may change the channel.
  TLQT_QueueGrabberSettingsAnswer(true, chosen);
  TLQT_QueueGrabberSettingsAnswer(false, chosen);
  // Disposed of before any dialog runs, so the queue must not rely on this user data.
  DisposeUserData(chosen);
  EXPECT_EQ(SGSettingsDialog(fGrabber, video, 0, nullptr, 0, nullptr, 0), userCanceledErr);
  Fixed rate = 0;
  ASSERT_EQ(SGGetFrameRate(video, &rate), noErr);
  // Still the source's 15, since the cancelled dialog takes nothing over.
  EXPECT_EQ(rate, 15 << 16);
  EXPECT_EQ(SGSettingsDialog(fGrabber, video, 0, nullptr, 0, nullptr, 0), noErr);
  ASSERT_EQ(SGGetFrameRate(video, &rate), noErr);
  EXPECT_EQ(rate, 5 << 16);
}

// ---- still pictures ----

TEST_F(GrabberTest, GrabPictGivesAVersionTwoPictureOfTheFrame) {
  PicHandle p = reinterpret_cast<PicHandle>(1);
  // Without a video channel there is no frame to grab, and the picture is set to null.
  EXPECT_EQ(SGGrabPict(fGrabber, &p, nullptr, 0, grabPictOffScreen), noDeviceForChannel);
  EXPECT_EQ(p, nullptr);
  NewChannel(VideoMediaType);
  // Half the source's size each way, so the frame is scaled down to 80 by 60.
  const Rect want = {0, 0, 60, 80};
  ASSERT_EQ(SGGrabPict(fGrabber, &p, &want, 0, grabPictOffScreen), noErr);
  ASSERT_NE(p, nullptr);
  {
    // It draws back as the pattern: the fifth bar is magenta.
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, 32, &want, nullptr, nullptr, 0), noErr);
    LockPixels(GetGWorldPixMap(w));
    {
      // DrawPicture draws into the current port, so w has to be current for this block.
      tltest::SCurrentGWorld current(w);
      DrawPicture(p, &want);
    }
    // Row 30 and column 45, at four bytes a pixel in the order alpha, red, green, blue. Bytes 1 to
    // 3 are then 192, 0, 192, which is magenta.
    const UInt8* px = reinterpret_cast<const UInt8*>(GetPixBaseAddr(GetGWorldPixMap(w))) +
                      30 * GetPixRowBytes(GetGWorldPixMap(w)) + 45 * 4;
    EXPECT_EQ(px[1], 192);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 192);
    DisposeGWorld(w);
  }
  // A picture starts with a 16-bit size and then its frame as top, left, bottom, right, all
  // big-endian. Bottom is therefore at byte 6, right at byte 8, and the version opcode at byte 10.
  const UInt8* b = reinterpret_cast<const UInt8*>(*p);
  ASSERT_GT(GetHandleSize(reinterpret_cast<Handle>(p)), 200);
  EXPECT_EQ((b[6] << 8) | b[7], 60);   // bottom
  EXPECT_EQ((b[8] << 8) | b[9], 80);   // right
  EXPECT_EQ((b[10] << 8) | b[11], 0x0011);  // version 2
  EXPECT_EQ((b[12] << 8) | b[13], 0x02FF);
  KillPicture(p);
  const Rect empty = {0, 0, 0, 0};
  ASSERT_EQ(SGGrabPict(fGrabber, &p, &empty, 0, grabPictOffScreen), noErr);  // the channel's bounds
  // The first picture was killed, so b has to be set anew from the second one.
  b = reinterpret_cast<const UInt8*>(*p);
  EXPECT_EQ((b[6] << 8) | b[7], 120);
  EXPECT_EQ((b[8] << 8) | b[9], 160);
  KillPicture(p);
}

// ---- recording ----

struct CProbe {
  std::string streams;  // "codec_type,codec_name" lines
  bool decodes = false;
  long streamChanges = 0;  // how often the packets change stream in file order
};

// Asks ffprobe for the streams, lets ffmpeg decode the whole file, and measures how well the
// streams are interleaved from the file positions of their packets.
CProbe Probe(const std::string& path) {
  CProbe probe;
  probe.streams = Shell("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + path + "'");
  // Error messages are merged into the output, so only a run that exits with 0 and prints nothing
  // else matches.
  probe.decodes = Shell("ffmpeg -v error -i '" + path + "' -f null - 2>&1; echo rc=$?") == "rc=0\n";
  const std::string packets = Shell("ffprobe -v error -show_entries packet=stream_index,pos -of csv=p=0 '" + path + "'");
  std::vector<std::pair<long, long>> byPos;
  std::istringstream in(packets);
  for (std::string line; std::getline(in, line);) {
    long index = 0, pos = 0;
    // A line without two numbers, such as a packet of unknown position, is skipped.
    if (sscanf(line.c_str(), "%ld,%ld", &index, &pos) == 2) byPos.push_back({pos, index});
  }
  // The position comes first in each pair, so this sorts by place in the file. ffprobe may list
  // the packets in another order.
  std::sort(byPos.begin(), byPos.end());
  // Counts neighbours from different streams: the order 0, 0, 1, 0 gives 2.
  for (size_t i = 1; i < byPos.size(); i++) probe.streamChanges += byPos[i].second != byPos[i - 1].second;
  return probe;
}

// Two seconds of ticks recorded from a video and a sound source, for each codec: a movie of two
// seconds with a video track of 30 frames and a sound track of 44100 samples, interleaved,
// that ffprobe reads with both streams and ffmpeg decodes.
TEST_F(GrabberTest, RecordingWritesAnInterleavedMovieFileOfTheRecordedLength) {
  struct {
    OSType codec;
    const char* ffmpegName;
  } const cases[] = {{'jpeg', "mjpeg"}, {'png ', "png"}, {'raw ', "rawvideo"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ffmpegName);
    // The grabber serves all three codecs, so each pass makes its channels and disposes of them at
    // the end.
    SGChannel video = NewChannel(VideoMediaType), sound = NewChannel(SoundMediaType);
    UserData settings = VideoSettings(c.codec, 15 << 16);
    ASSERT_EQ(SGSetChannelSettings(fGrabber, video, settings, 0), noErr);
    DisposeUserData(settings);
    const std::string name = std::string(c.ffmpegName) + ".mov";
    const FSSpec theSpec = Output(name);
    ASSERT_EQ(SGStartRecord(fGrabber), noErr);
    // 120 ticks are two seconds. A frame lasts 60 / 15 = 4 ticks, so steps of 7 do not fall on
    // frame times and some idles have to catch up with more than one frame.
    EXPECT_EQ(Record(120, 7), noErr);
    ASSERT_EQ(SGStop(fGrabber), noErr);

    Movie m = OpenRecorded(theSpec);
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(Seconds(m), 2.0);
    ASSERT_EQ(GetMovieTrackCount(m), 2);
    // Index 1 is the first track of the media type, whatever its place among all the tracks.
    Media frames = GetTrackMedia(GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType));
    Media tone = GetTrackMedia(GetMovieIndTrackType(m, 1, SoundMediaType, movieTrackMediaType));
    ASSERT_NE(frames, nullptr);
    ASSERT_NE(tone, nullptr);
    // Two seconds at 15 frames: none lost or doubled by the uneven steps.
    EXPECT_EQ(GetMediaSampleCount(frames), 30);
    // Two seconds at the 22050 samples per second that the sound channel has unless told
    // otherwise.
    EXPECT_EQ(GetMediaSampleCount(tone), 44100);
    // The frames show the pattern at their time: one second in, the white bar has moved.
    PicHandle first = GetMoviePict(m, 0), later = GetMoviePict(m, GetMovieTimeScale(m));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_NE(std::string(*reinterpret_cast<Handle>(first), GetHandleSize(reinterpret_cast<Handle>(first))),
              std::string(*reinterpret_cast<Handle>(later), GetHandleSize(reinterpret_cast<Handle>(later))));
    KillPicture(first);
    KillPicture(later);
    if (HaveFFmpeg()) {
      const CProbe probe = Probe(fFolder.Path(name));
      // ffprobe prints the codec name before the type. The video track comes first in the file.
      EXPECT_EQ(probe.streams, std::string(c.ffmpegName) + ",video\npcm_s16be,audio\n");
      EXPECT_TRUE(probe.decodes);
      // A file with all the video first and all the sound after it would have a single change.
      EXPECT_GE(probe.streamChanges, 20);
    }
    ASSERT_EQ(SGDisposeChannel(fGrabber, video), noErr);
    ASSERT_EQ(SGDisposeChannel(fGrabber, sound), noErr);
  }
}

// Paused time is not recorded.
TEST_F(GrabberTest, APausedRecordingLeavesThePauseOut) {
  NewChannel(VideoMediaType);
  NewChannel(SoundMediaType);
  const FSSpec theSpec = Output("paused.mov");
  ASSERT_EQ(SGStartRecord(fGrabber), noErr);
  EXPECT_EQ(Record(60), noErr);
  ASSERT_EQ(SGPause(fGrabber, 1), noErr);
  // Idling while paused is no error; it just writes nothing.
  EXPECT_EQ(Record(60), noErr);
  ASSERT_EQ(SGPause(fGrabber, 0), noErr);
  EXPECT_EQ(Record(30), noErr);
  ASSERT_EQ(SGStop(fGrabber), noErr);
  Movie m = OpenRecorded(theSpec);
  ASSERT_NE(m, nullptr);
  // 60 ticks before the pause and 30 after it are 90, or 1.5 seconds; with the pause it would be
  // 2.5.
  EXPECT_DOUBLE_EQ(Seconds(m), 1.5);
}

// A full disk, or an output's maximum offset reached, ends the writing: SGIdle answers
// dskFulErr, SGStop still writes the movie atom, and the file opens with what was recorded up to
// then, within the room there was.
TEST_F(GrabberTest, AFullOutputStopsTheRecordingAndLeavesAMovieThatOpens) {
  // The same recording is stopped by two different limits of equal size, and everything after
  // SGStartRecord must come out alike.
  for (bool disk : {true, false}) {
    SCOPED_TRACE(disk ? "disk full" : "maximum offset");
    SGChannel video = NewChannel(VideoMediaType), sound = NewChannel(SoundMediaType);
    // The file has to exist before the recording, because the second pass makes an alias to it.
    EmptyFile(disk ? "disk.mov" : "offset.mov");
    const FSSpec theSpec = Output(disk ? "disk.mov" : "offset.mov");
    const SInt64 room = 120000;
    SGOutput out = nullptr;
    if (disk) {
      TLQT_SetGrabberDiskSpace(room);
    } else {
      AliasHandle alias = nullptr;
      ASSERT_EQ(QTNewAlias(&theSpec, &alias, true), noErr);
      ASSERT_EQ(SGNewOutput(fGrabber, reinterpret_cast<Handle>(alias), 'alis', seqGrabToDisk, &out), noErr);
      DisposeHandle(reinterpret_cast<Handle>(alias));
      // Low half first, then the high half.
      const wide max = {UInt32(room), 0};
      ASSERT_EQ(SGSetOutputMaximumOffset(fGrabber, out, &max), noErr);
      // Both channels write to the one output, so they share its room.
      ASSERT_EQ(SGSetChannelOutput(fGrabber, video, out), noErr);
      ASSERT_EQ(SGSetChannelOutput(fGrabber, sound, out), noErr);
    }
    ASSERT_EQ(SGStartRecord(fGrabber), noErr);
    // Up to ten seconds are tried; the first error on the way has to be dskFulErr and no other.
    EXPECT_EQ(Record(600), dskFulErr);
    EXPECT_EQ(SGIdle(fGrabber), dskFulErr);  // and stays so
    // Stopping succeeds even though the recording had failed, and it is what makes the file a
    // movie that can be opened.
    ASSERT_EQ(SGStop(fGrabber), noErr);
    struct stat st;
    ASSERT_EQ(stat(fFolder.Path(disk ? "disk.mov" : "offset.mov").c_str(), &st), 0);
    // The size includes the movie atom written by SGStop, so the recording has to leave room for
    // it before the limit is reached.
    EXPECT_LE(st.st_size, room);
    Movie m = OpenRecorded(theSpec);
    ASSERT_NE(m, nullptr);
    // Something was recorded, and less than the ten seconds tried, so the limit did cut it short.
    EXPECT_GT(Seconds(m), 0.2);
    EXPECT_LT(Seconds(m), 10.0);
    EXPECT_EQ(GetMovieTrackCount(m), 2);
    if (HaveFFmpeg()) {
      const CProbe probe = Probe(fFolder.Path(disk ? "disk.mov" : "offset.mov"));
      EXPECT_EQ(probe.streams, "mjpeg,video\npcm_s16be,audio\n");
      EXPECT_TRUE(probe.decodes);
    }
    // Takes the disk limit away, so that the second pass is stopped by the maximum offset alone.
    TLQT_SetGrabberDiskSpace(-1);
    ASSERT_EQ(SGDisposeChannel(fGrabber, video), noErr);
    ASSERT_EQ(SGDisposeChannel(fGrabber, sound), noErr);
    // Only the second pass made an output of its own; it is disposed of after the channels that
    // used it.
    if (out != nullptr) {
      ASSERT_EQ(SGDisposeOutput(fGrabber, out), noErr);
    }
  }
}

}  // namespace
