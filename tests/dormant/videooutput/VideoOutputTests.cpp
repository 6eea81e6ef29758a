// Video output sessions on the dormant library, bound to the host stand-in: the outputs and their
// modes, sessions opened and closed, a copy of a movie played on an output (its sound device, its
// clock, how the playing ends), and the selection dialog on the plug-in's form.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "CarbonEvents.h"
#include "FourD.h"
#include "FrameworkFixture.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "PlaybackTesting.h"
#include "QTAtomUtils.h"
#include "QuickTimeTesting.h"
#include "TavlinPlug.h"
#include "VideoOutputSessions.h"

namespace {

std::vector<std::string> PlaybackLog() {
  std::vector<std::string> calls;
  for (long i = 0; i < TLQT_PlaybackLogCount(); i++) {
    char entry[128];
    TLQT_GetPlaybackLogEntry(i, entry, sizeof entry);
    calls.push_back(entry);
  }
  return calls;
}

std::string Text(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p) + 1, p[0]); }

const TLQTVideoMode kModes[] = {
    {10, "NTSC", 720, 480, 72 << 16, 72 << 16, 0x1DF853},  // 29.97 Hz
    {20, "PAL", 720, 576, 96 << 16, 96 << 16, 25 << 16},
};
const UnsignedFixed kRates[] = {32000u << 16, 44100u << 16, 48000u << 16};

class VideoOutput : public tltest::CFrameworkTest {
 protected:
  void SetUp() override {
    tltest::CFrameworkTest::SetUp();
    UsePluginResFile(TL_PLUGIN_RSRC);
    TLQT_Reset();
    TLQT_ResetComponents();
    TLQT_ResetPlaybackLog();
    ASSERT_EQ(EnterMovies(), noErr);
    gTavlinPlug.fQuickTimeError = 0;
    CMovie::InitCMovie();
    InitVideoOutput();
    ASSERT_NE(gVideoOutputSessions, nullptr);
    fInstancesBefore = TLQT_LiveComponentInstances();
  }
  void TearDown() override {
    for (CMovie* m : fMovies) CMovieFactory::DestroyMovie(m);
    DeinitVideoOutput();
    EXPECT_EQ(gVideoOutputSessions, nullptr);
    EXPECT_EQ(TLQT_LiveComponentInstances(), fInstancesBefore) << "every instance is closed";
    CMovie::DeinitCMovie();
    ExitMovies();
    TLQT_SetMoviesTaskTicks(0);
    tltest::CFrameworkTest::TearDown();
  }

  Component Register(long implemented, const UnsignedFixed* rates = kRates, long rateCount = 3,
                     const char* name = "Studio Out", OSType subType = 'stdo', long clockTicks = 1) {
    TLQTVideoOutputSetup setup = {subType, name, kModes, 2, implemented, rates, rateCount, clockTicks};
    Component c = TLQT_RegisterVideoOutput(&setup);
    EXPECT_NE(c, nullptr);
    return c;
  }
  TLQTVideoOutputRecord Record(Component c) {
    TLQTVideoOutputRecord r;
    EXPECT_TRUE(TLQT_GetVideoOutputRecord(c, &r));
    return r;
  }

  // A movie of one second: a sound track (one sample a frame at the rate) and an empty video
  // track.
  long NewMovie(long soundRate = 44100) {
    CMovie* movie = nullptr;
    EXPECT_EQ(CMovieFactory::CreateMovie(&movie), noErr);
    fMovies.push_back(movie);
    Movie m = movie->GetMovie();
    NewTrackMedia(NewMovieTrack(m, 320 << 16, 240 << 16, 0), VideoMediaType, 600, nullptr, 0);
    if (soundRate > 0) AddSound(m, soundRate);
    return reinterpret_cast<long>(movie);
  }
  void AddSound(Movie m, long rate) {
    Track sound = NewMovieTrack(m, 0, 0, kFullVolume);
    Media tone = NewTrackMedia(sound, SoundMediaType, rate, nullptr, 0);
    Handle description = NewHandleClear(sizeof(SoundDescription));
    auto* d = reinterpret_cast<SoundDescription*>(*description);
    d->descSize = sizeof(SoundDescription);
    d->dataFormat = 'raw ';
    d->numChannels = 1;
    d->sampleSize = 8;
    d->sampleRate = UnsignedFixed(rate) << 16;
    Handle data = NewHandleClear(rate);
    ASSERT_EQ(BeginMediaEdits(tone), noErr);
    ASSERT_EQ(AddMediaSample(tone, data, 0, rate, 1, reinterpret_cast<SampleDescriptionHandle>(description), rate, 0,
                             nullptr),
              noErr);
    ASSERT_EQ(EndMediaEdits(tone), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(sound, 0, 0, GetMediaDuration(tone), fixed1), noErr);
    DisposeHandle(data);
    DisposeHandle(description);
  }

  // Counts the host yields of a play loop; at `endAt` runs `end` (the scripted end). The movie's
  // own length caps the loop: a playing that ignores the scripted end goes on to it.
  void CountYields(long endAt = 0, std::function<void()> end = nullptr) {
    fYields = 0;
    host.OnSelector(kFDSel_YieldToOthers, [this, endAt, end](tlhost::CHost&, ParameterBlock&) {
      if (++fYields == endAt && end) end();
    });
  }

  std::vector<CMovie*> fMovies;
  long fInstancesBefore = 0;
  long fYields = 0;
};

TEST_F(VideoOutput, OutputsModesAndTheirInformation) {
  Component a = Register(0);
  Component b = Register(kTLQTVOClock, kRates, 3, "Projector", 'proj');
  CArray outputs(kValueArrayLongint);
  ASSERT_EQ(TL_GetVideoOutputs(&outputs), noErr);
  ASSERT_EQ(outputs.GetArraySize(), 2);
  long first = 0, second = 0;
  outputs.At(1, first);
  outputs.At(2, second);
  EXPECT_EQ(first, reinterpret_cast<long>(a));
  EXPECT_EQ(second, reinterpret_cast<long>(b));

  Str255 type, name;
  CArray modes(kValueArrayLongint);
  ASSERT_EQ(TL_GetVideoOutputInfo(second, type, name, &modes), noErr);
  EXPECT_EQ(Text(type), "proj");
  EXPECT_EQ(Text(name), "Projector");
  ASSERT_EQ(modes.GetArraySize(), 2);
  long id = 0;
  modes.At(2, id);
  EXPECT_EQ(id, 20);
  CArray undefined(kValueUndefined);
  EXPECT_EQ(TL_GetVideoOutputInfo(first, type, name, &undefined), noErr);
  CArray reals(kValueArrayReal);
  EXPECT_EQ(TL_GetVideoOutputInfo(first, type, name, &reals), paramErr);
  EXPECT_EQ(TL_GetVideoOutputs(&reals), paramErr);
  EXPECT_EQ(TL_GetVideoOutputInfo(0, type, name, &modes), invalidComponentID);

  long w, h, hr, vr;
  double rate;
  ASSERT_EQ(TL_GetVideoOutputModeInfo(first, 10, name, &w, &h, &hr, &vr, &rate), noErr);
  EXPECT_EQ(Text(name), "NTSC");
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(hr, 72);
  EXPECT_EQ(vr, 72);
  EXPECT_NEAR(rate, 29.97, 0.001);
  // A mode the output does not have: every value empty, and no error.
  ASSERT_EQ(TL_GetVideoOutputModeInfo(first, 99, name, &w, &h, &hr, &vr, &rate), noErr);
  EXPECT_EQ(Text(name), "");
  EXPECT_EQ(w + h + hr + vr, 0);
  EXPECT_EQ(rate, 0.0);
  EXPECT_EQ(TL_GetVideoOutputModeInfo(first, 0, name, &w, &h, &hr, &vr, &rate), paramErr);
  EXPECT_EQ(TL_GetVideoOutputModeInfo(0, 10, name, &w, &h, &hr, &vr, &rate), paramErr);

  EXPECT_EQ(GetVideoOutputModeID(a, reinterpret_cast<ConstStr255Param>("\003PAL")), 20);
  EXPECT_EQ(GetVideoOutputModeID(a, reinterpret_cast<ConstStr255Param>("\004SECAM")), 0);
}

TEST_F(VideoOutput, SessionsOpenInTheirModeAndCloseOnce) {
  Component c = Register(0);
  TLProc_SetProcessName("Playout");
  long session = -1;
  ASSERT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 20, &session), noErr);
  ASSERT_NE(session, 0);
  EXPECT_TRUE(IsAVideoOutputSession(reinterpret_cast<void*>(session)));
  auto* s = reinterpret_cast<VideoOutputSession*>(session);
  EXPECT_EQ(s->component, c);
  EXPECT_EQ(s->modeID, 20);
  EXPECT_EQ(Record(c).lastModeSet, 20);
  EXPECT_EQ(Text(Record(c).lastClientName), "Playout");
  EXPECT_EQ(TLQT_LiveComponentInstances(), fInstancesBefore + 1);

  long copy = session;
  EXPECT_EQ(TL_CloseVideoOutput(&session), noErr);
  EXPECT_EQ(session, 0);
  EXPECT_EQ(TL_CloseVideoOutput(&copy), paramErr) << "a session closes once";
  EXPECT_EQ(TLQT_LiveComponentInstances(), fInstancesBefore);

  // No name from the process: the host's.
  TLProc_SetProcessName("");
  ASSERT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 10, &session), noErr);
  EXPECT_EQ(Text(Record(c).lastClientName), "4th Dimension");
  // A mode the output lacks, no component or no mode: nothing stays open.
  long other = -1;
  EXPECT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 30, &other), paramErr);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(TL_OpenVideoOutput(0, 10, &other), paramErr);
  EXPECT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 0, &other), paramErr);
  EXPECT_EQ(TLQT_LiveComponentInstances(), fInstancesBefore + 1);
  // The end closes the sessions left open (checked in TearDown).
}

// The sound device takes the wanted rate when it offers it, else the last of its rates; a device
// that lists none keeps its own rate instead of being set to 0.
TEST_F(VideoOutput, SoundDeviceRateIsTheWantedOneOrTheLastOffered_EmptyListKeepsItsRate_MendedFault) {
  struct {
    const char* what;
    long offered;  // how many of kRates the device lists
    UnsignedFixed wanted, set;
    long sets;
  } cases[] = {
      {"offered", 3, 44100u << 16, 44100u << 16, 1},
      {"not offered: the last", 3, 22050u << 16, 48000u << 16, 1},
      {"one rate", 1, 44100u << 16, 32000u << 16, 1},
      {"no rate: left alone", 0, 44100u << 16, 0, 0},
  };
  OSType sub = 'sdA0';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Component vout = Register(kTLQTVOSound, kRates, c.offered, "Out", sub++);
    EXPECT_EQ(SetupSoundOutputForVideoOutputComponent(TLQT_GetVideoOutputSoundDevice(vout), c.wanted), noErr);
    EXPECT_EQ(Record(vout).soundRate, c.set);
    EXPECT_EQ(Record(vout).soundRateSets, c.sets);
  }
}

// With the sound and clock calls implemented: the copy plays on the output's world, its sound on
// the output's device at the movie's rate, timed by the output's clock, until it is done; then
// everything set is given back and the output ended.
TEST_F(VideoOutput, PlayingUsesTheOutputsSoundAndClockAndGivesThemBack) {
  Component c = Register(kTLQTVOSound | kTLQTVOClock);
  const long movie = NewMovie(48000);
  long session = 0;
  ASSERT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 10, &session), noErr);
  const long moviesBefore = TLQT_LiveMovieCount();
  CountYields();
  ASSERT_EQ(TL_PlayMovieOnVideoOutput(session, movie), noErr);
  EXPECT_EQ(fYields, 60) << "one second of movie, one tick of the output's clock a task";
  const TLQTVideoOutputRecord r = Record(c);
  EXPECT_EQ(r.begins, 1);
  EXPECT_EQ(r.ends, 1);
  EXPECT_EQ(r.soundRate, 48000u << 16);
  EXPECT_EQ(PlaybackLog(), (std::vector<std::string>{"SetMovieVideoOutput 1", "SetMovieMasterClock 1", "ChooseMovieClock",
                                             "SetMovieVideoOutput 0"}));
  EXPECT_EQ(TLQT_LiveMovieCount(), moviesBefore) << "the copy is gone";
  auto* s = reinterpret_cast<VideoOutputSession*>(session);
  EXPECT_EQ(s->soundOutput, nullptr);
  EXPECT_EQ(s->clock, nullptr);
  // The movie itself was never touched.
  EXPECT_EQ(GetMovieTime(reinterpret_cast<CMovie*>(movie)->GetMovie(), nullptr), 0);

  EXPECT_EQ(TL_PlayMovieOnVideoOutput(session, 0), paramErr);
  EXPECT_EQ(TL_PlayMovieOnVideoOutput(session + 4, movie), paramErr);
}

// Without those calls the movie keeps its own clock and its sound, and still plays to its end.
TEST_F(VideoOutput, PlayingWithoutSoundAndClockCalls) {
  Component c = Register(0);
  const long movie = NewMovie();
  long session = 0;
  ASSERT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 10, &session), noErr);
  TLQT_SetMoviesTaskTicks(6);
  CountYields();
  ASSERT_EQ(TL_PlayMovieOnVideoOutput(session, movie), noErr);
  EXPECT_EQ(fYields, 10);
  EXPECT_EQ(Record(c).soundRateSets, 0);
  EXPECT_EQ(PlaybackLog(), (std::vector<std::string>{"SetMovieVideoOutput 1", "SetMovieVideoOutput 0"}));
  EXPECT_EQ(Record(c).ends, 1);
}

// A playing that would go on (a long movie, a stream) ends when the person types Command-period
// or when the host asks the process to end, instead of only at the movie's end.
TEST_F(VideoOutput, PlayingEndsOnUserAbortOrWhenTheProcessIsAskedToEnd_MendedFault) {
  Component c = Register(kTLQTVOClock);
  const long movie = NewMovie();
  long session = 0;
  ASSERT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 10, &session), noErr);
  CountYields(5, [] { TLEvt_QueueCommandPeriod(); });
  EXPECT_EQ(TL_PlayMovieOnVideoOutput(session, movie), userCanceledErr);
  EXPECT_EQ(fYields, 5);
  EXPECT_EQ(Record(c).ends, 1);
  TLEvt_Reset();
  CountYields(7, [this] { host.AbortProcess(host.CurrentProcess()); });
  EXPECT_EQ(TL_PlayMovieOnVideoOutput(session, movie), userCanceledErr);
  EXPECT_EQ(fYields, 7);
  EXPECT_EQ(Record(c).ends, 2);
}

// An output another client has begun: the playing stops there, sets nothing and ends nothing.
TEST_F(VideoOutput, PlayingStopsAtTheFirstFailureAndUndoesWhatWasSet_MendedFault) {
  Component c = Register(kTLQTVOSound | kTLQTVOClock);
  const long movie = NewMovie();
  long session = 0;
  ASSERT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 10, &session), noErr);
  ComponentInstance other = OpenComponent(c);
  ASSERT_EQ(QTVideoOutputSetDisplayMode(other, 20), noErr);
  ASSERT_EQ(QTVideoOutputBegin(other), noErr);
  CountYields();
  EXPECT_EQ(TL_PlayMovieOnVideoOutput(session, movie), videoOutputInUseErr);
  EXPECT_EQ(fYields, 0);
  EXPECT_TRUE(PlaybackLog().empty());
  EXPECT_EQ(Record(c).soundRateSets, 0);
  EXPECT_EQ(Record(c).ends, 0);
  QTVideoOutputEnd(other);
  CloseComponent(other);
}

// No memory for the copy: an error, never a playing of nothing.
TEST_F(VideoOutput, ACopyThatCannotBeMadeIsAnError_MendedFault) {
  Component c = Register(0);
  const long movie = NewMovie();
  long session = 0;
  ASSERT_EQ(TL_OpenVideoOutput(reinterpret_cast<long>(c), 10, &session), noErr);
  Movie clone = reinterpret_cast<Movie>(1);
  TLMem_FailAllocation(1);
  EXPECT_EQ(CloneMovie(reinterpret_cast<CMovie*>(movie)->GetMovie(), &clone), memFullErr);
  EXPECT_EQ(clone, nullptr);
  TLMem_FailAllocation(1);
  CountYields();
  EXPECT_EQ(TL_PlayMovieOnVideoOutput(session, movie), memFullErr);
  EXPECT_EQ(Record(c).begins, 0);
  TLMem_FailAllocation(0);
}

TEST_F(VideoOutput, CopyKeepsTheActiveSegmentLoadSettingsAndSamples) {
  const long ref = NewMovie(8000);
  Movie m = reinterpret_cast<CMovie*>(ref)->GetMovie();
  SetMovieActiveSegment(m, 100, 200);
  SetTrackLoadSettings(GetMovieIndTrack(m, 1), 5, 10, 0, hintsHighQuality);
  Movie clone = nullptr;
  ASSERT_EQ(CloneMovie(m, &clone), noErr);
  ASSERT_NE(clone, nullptr);
  TimeValue start = 0, duration = 0;
  GetMovieActiveSegment(clone, &start, &duration);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(duration, 200);
  EXPECT_EQ(GetMovieTrackCount(clone), 2);
  TimeValue preload = 0;
  long hints = 0;
  GetTrackLoadSettings(GetMovieIndTrack(clone, 1), &preload, nullptr, nullptr, &hints);
  EXPECT_EQ(preload, 5);
  EXPECT_EQ(hints, hintsHighQuality) << "the high-quality option goes with the copy";
  Handle handlers = nullptr;
  UnsignedFixed rate = 0;
  ASSERT_EQ(CollectAudioMediaHandlers(clone, &handlers, &rate), noErr);
  EXPECT_EQ(rate, 8000u << 16);
  ASSERT_NE(handlers, nullptr);
  EXPECT_EQ(GetHandleSize(handlers), (long)sizeof(MediaHandler));
  long size = 0;
  ASSERT_EQ(GetMediaSample(GetTrackMedia(GetMovieIndTrack(clone, 2)), nullptr, 0, &size, 0, nullptr, nullptr, nullptr,
                           nullptr, 0, nullptr, nullptr),
            noErr)
      << "the copy reads the original's samples";
  Component device = Register(kTLQTVOSound);
  ASSERT_EQ(SetupSoundOutputComponentForMediaHandlers(handlers, TLQT_GetVideoOutputSoundDevice(device)), noErr);
  EXPECT_EQ(TLQT_GetMediaSoundOutput(GetTrackMedia(GetMovieIndTrack(clone, 2))),
            TLQT_GetVideoOutputSoundDevice(device));
  DisposeHandle(handlers);
  DisposeMovie(clone);
}

// ---- the dialog ----

class VideoOutputDialog : public VideoOutput {
 protected:
  void Hit(const std::string& object, bool done = false, bool cancelled = false,
           std::function<void(tlhost::CHostDialog&)> action = nullptr) {
    tlhost::CDialogStep step;
    step.object = object;
    step.done = done;
    step.cancelled = cancelled;
    step.action = action;
    forms().QueueStep(step);
  }
  // Selects element `i` of a dialog array, as a click in the list does.
  static std::function<void(tlhost::CHostDialog&)> Select(const std::string& array, long i) {
    return [array, i](tlhost::CHostDialog& d) {
      tlhost::CVar* v = d.Variable(array);
      ASSERT_NE(v, nullptr) << array;
      v->ArrayRecord()->current = int16_t(i);
    };
  }
  static long Long(tlhost::CHostDialog& d, const std::string& name) {
    tlhost::CVar* v = d.Variable(name);
    if (v == nullptr) return -1;
    return v->IsArray() ? v->Current() : v->Long();  // an array: its selected element
  }
  Handle Blob(const std::string& bytes) {
    Handle h = NewHandle(long(bytes.size()));
    memcpy(*h, bytes.data(), bytes.size());
    return h;
  }
};

// The person picks the second output and its second mode, opens its options, and confirms: the
// component and the output's state come back, and the dialog's instances are closed.
TEST_F(VideoOutputDialog, PickingAnOutputAndAModeGivesItsComponentAndState) {
  Component a = Register(0);
  Component b = Register(kTLQTVOConfigure, kRates, 3, "Projector", 'proj');
  struct Seen {
    long modes = -1, width = -1, options = -1;
  } afterOutput, afterMode;
  Hit("__tl_vo_output_names", false, false, Select("__tl_vo_output_names", 2));
  Hit("__tl_vo_mode_names", false, false, [&](tlhost::CHostDialog& d) {
    afterOutput.modes = d.Variable("__tl_vo_mode_names")->Size();
    afterOutput.width = Long(d, "__tl_vo_width");
    afterOutput.options = d.Object("__tl_vo_options")->enabled;
    Select("__tl_vo_mode_names", 2)(d);
  });
  Hit("__tl_vo_options", false, false, [&](tlhost::CHostDialog& d) {
    afterMode.width = Long(d, "__tl_vo_width");
  });
  Hit("__tl_vo_ok", true, false);
  long component = reinterpret_cast<long>(a);
  Handle settings = nullptr;
  ASSERT_EQ(TL_DoVideoOutputSettingsDialog(&component, &settings), noErr);
  EXPECT_EQ(component, reinterpret_cast<long>(b));
  EXPECT_EQ(afterOutput.modes, 2);
  EXPECT_EQ(afterOutput.width, 720);
  EXPECT_EQ(afterOutput.options, 1);
  EXPECT_EQ(afterMode.width, 720);
  EXPECT_EQ(Record(b).lastModeSet, 20);
  EXPECT_EQ(Record(b).configureDialogs, 1);
  ASSERT_NE(settings, nullptr);
  long mode = 0;
  ASSERT_EQ(QTAtomUtils::GetLong(settings, "/mode?1", &mode), noErr);
  EXPECT_EQ(mode, 20);
  EXPECT_EQ(forms().Last()->title, "Select Video Output");
  EXPECT_EQ(forms().CountOpen(), 0);
  EXPECT_EQ(TLQT_LiveComponentInstances(), fInstancesBefore) << "the dialog's instances are closed";

  // Shown again with that choice: the output is selected and its state restored into it.
  Hit("__tl_vo_ok", true, false, [&](tlhost::CHostDialog& d) {
    EXPECT_EQ(Long(d, "__tl_vo_output_names"), 2);
    EXPECT_EQ(Long(d, "__tl_vo_mode_names"), 2);
  });
  ASSERT_EQ(TL_DoVideoOutputSettingsDialog(&component, &settings), noErr);
  EXPECT_EQ(Record(b).restores, 1);
  DisposeHandle(settings);
}

TEST_F(VideoOutputDialog, CancelAndSettingsThatHoldNoState) {
  Component a = Register(0);
  long component = 0;
  Handle settings = nullptr;
  Hit("__tl_vo_cancel", true, true);
  EXPECT_EQ(TL_DoVideoOutputSettingsDialog(&component, &settings), userCanceledErr);
  EXPECT_EQ(component, 0);
  // Without a chosen output before, the first is selected with its first mode.
  Hit("__tl_vo_ok", true, false, [&](tlhost::CHostDialog& d) {
    EXPECT_EQ(Long(d, "__tl_vo_output_names"), 1);
    EXPECT_EQ(Long(d, "__tl_vo_mode_names"), 1);
    EXPECT_EQ(Long(d, "__tl_vo_height"), 480);
    EXPECT_FALSE(d.Object("__tl_vo_options")->enabled);
  });
  settings = NewHandle(0);  // an empty BLOB: no state to start from
  ASSERT_EQ(TL_DoVideoOutputSettingsDialog(&component, &settings), noErr);
  EXPECT_EQ(component, reinterpret_cast<long>(a));
  EXPECT_EQ(Record(a).restores, 0);
  DisposeHandle(settings);
}

// A BLOB too short for a container is not read as one (its header would be read past its end).
TEST_F(VideoOutputDialog, ShortSettingsAreNoState_MendedFault) {
  Component a = Register(0);
  long component = reinterpret_cast<long>(a);
  QTAtomContainer state = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&state), noErr);
  EXPECT_TRUE(HoldsAtomContainer(state));
  for (long size : {1L, 12L, 19L, 20L, 31L}) {
    SCOPED_TRACE(size);
    Handle h = Blob(std::string(*state, size_t(size)));
    EXPECT_FALSE(HoldsAtomContainer(h));
    DisposeHandle(h);
  }
  Handle h = Blob(std::string(*state, 19));
  Hit("__tl_vo_ok", true, false);
  ASSERT_EQ(TL_DoVideoOutputSettingsDialog(&component, &h), noErr);
  EXPECT_EQ(Record(a).restores, 0);
  DisposeHandle(h);
  QTDisposeAtomContainer(state);
}

TEST_F(VideoOutputDialog, WithoutOutputsOrWithoutTheFormNothingIsChosen) {
  Component chosen = reinterpret_cast<Component>(1);
  QTAtomContainer state = reinterpret_cast<QTAtomContainer>(1);
  Hit("__tl_vo_ok", true, false);
  EXPECT_FALSE(DoVideoOutputSelectionDialog(nullptr, nullptr, &chosen, &state));
  EXPECT_EQ(chosen, nullptr);
  EXPECT_EQ(state, nullptr);
}

}  // namespace
