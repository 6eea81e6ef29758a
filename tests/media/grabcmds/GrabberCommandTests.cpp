// The capture commands through the host: area and channel checks, the modes that forbid a
// change, the output file and its largest size, channels and their arrays, usage, placement,
// settings as a BLOB and through the dialog, and still pictures.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GrabberTest.h"
#include "Movies.h"
#include "Navigation.h"

using namespace grabtest;

namespace {

class GrabberCommands : public CGrabberTest {};

// Every command on something that is no capture area, or on a capture area whose sequence
// grabber could not be opened, answers -50 and clears its outputs.
TEST_F(GrabberCommands, NoCaptureAreaOrNoGrabberAnswersParamErr) {
  TLQT_SetGrabberFailures(noErr, -9400);  // SGInitialize fails: the area keeps no grabber
  OpenForm();
  tlhost::CLongint out(7), w(7), h(7), l(7), t(7), r(7), b(7), channel(7);
  tlhost::CText path("x");
  tlhost::CPicture picture("old picture");
  tlhost::CBlob blob("old settings");
  tlhost::CLongintArray refs(2);
  tlhost::CStringArray types(2, 4);
  for (long area : {A(), A() + 4, 0L}) {
    const std::vector<std::pair<std::string, std::function<long()>>> calls = {
        {"TL_SetGrabberOutput", [&] { return Call("TL_SetGrabberOutput", {area, path}); }},
        {"TL_GetGrabberOutput", [&] { return Call("TL_GetGrabberOutput", {area, path}); }},
        {"TL_StartPreview", [&] { return Call("TL_StartPreview", {area}); }},
        {"TL_StopPreview", [&] { return Call("TL_StopPreview", {area}); }},
        {"TL_StartRecording", [&] { return Call("TL_StartRecording", {area}); }},
        {"TL_StopRecording", [&] { return Call("TL_StopRecording", {area}); }},
        {"TL_SetMaxGrabberOutputSize", [&] { return Call("TL_SetMaxGrabberOutputSize", {area, 10L}); }},
        {"TL_GetMaxGrabberOutputSize", [&] { return Call("TL_GetMaxGrabberOutputSize", {area, out}); }},
        {"TL_GetGrabberMode", [&] { return Call("TL_GetGrabberMode", {area, l, t, r}); }},
        {"TL_GrabPict", [&] { return Call("TL_GrabPict", {area, picture}); }},
        {"TL_NewChannel", [&] { return Call("TL_NewChannel", {area, channel, "vide"}); }},
        {"TL_DisposeChannel", [&] { return Call("TL_DisposeChannel", {area, out}); }},
        {"TL_GetGrabberChannels", [&] { return Call("TL_GetGrabberChannels", {area, refs, types}); }},
        {"TL_GetSourceDimensions", [&] { return Call("TL_GetSourceDimensions", {area, 1L, w, h}); }},
        {"TL_GetChannelRect", [&] { return Call("TL_GetChannelRect", {area, 1L, l, t, r, b}); }},
        {"TL_SetChannelUsage", [&] { return Call("TL_SetChannelUsage", {area, 1L, 1L}); }},
        {"TL_GetChannelUsage", [&] { return Call("TL_GetChannelUsage", {area, 1L, out}); }},
        {"TL_ChannelSettingsDialog", [&] { return Call("TL_ChannelSettingsDialog", {area, 1L}); }},
        {"TL_SetChannelSettings", [&] { return Call("TL_SetChannelSettings", {area, 1L, blob}); }},
        {"TL_GetChannelSettings", [&] { return Call("TL_GetChannelSettings", {area, 1L, blob}); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(-50, call()) << name << " on area " << area;
  }
  EXPECT_EQ(0, out.Long() | w.Long() | h.Long() | l.Long() | t.Long() | r.Long() | b.Long() | channel.Long());
  EXPECT_EQ("", path.Text());
  EXPECT_EQ("", picture.Bytes());
  EXPECT_EQ("", blob.Bytes());
  EXPECT_EQ(2, refs.Size());  // arrays are left alone when the area is no capture area
}

// What each mode forbids: channels change only in neither preview nor recording; the output,
// the settings and their dialog only outside a recording; each start and stop in its own mode.
TEST_F(GrabberCommands, ModeGatesAnswerCantDoThatInCurrentMode) {
  OpenForm();
  const long video = NewChannel("vide");
  SetOutput("gates.mov");
  tlhost::CLongint channel(5), ref(video);
  tlhost::CText path(HFSPath(PathInRoot("other.mov")));
  tlhost::CBlob settings;
  ASSERT_EQ(0, Call("TL_GetChannelSettings", {A(), video, settings}));
  TLQT_QueueGrabberSettingsAnswer(false, nullptr);
  TLQT_QueueGrabberSettingsAnswer(false, nullptr);

  enum EState { kIdle, kPreview, kRecording };
  struct CCase {
    EState state;
    const char* what;
    std::function<long()> call;
    long answer;
  };
  const std::vector<CCase> cases = {
      {kIdle, "stop preview", [&] { return Call("TL_StopPreview", {A()}); }, -9402},
      {kIdle, "stop recording", [&] { return Call("TL_StopRecording", {A()}); }, -9402},
      {kPreview, "start preview", [&] { return Call("TL_StartPreview", {A()}); }, -9402},
      {kPreview, "new channel", [&] { return Call("TL_NewChannel", {A(), channel, "soun"}); }, -9402},
      {kPreview, "dispose of a channel", [&] { return Call("TL_DisposeChannel", {A(), ref}); }, -9402},
      {kPreview, "settings", [&] { return Call("TL_SetChannelSettings", {A(), video, settings}); }, 0},
      {kPreview, "settings dialog", [&] { return Call("TL_ChannelSettingsDialog", {A(), video}); }, 0},
      {kPreview, "output", [&] { return Call("TL_SetGrabberOutput", {A(), path}); }, 0},
      {kRecording, "start recording", [&] { return Call("TL_StartRecording", {A()}); }, -9402},
      {kRecording, "start preview", [&] { return Call("TL_StartPreview", {A()}); }, -9402},
      {kRecording, "stop preview", [&] { return Call("TL_StopPreview", {A()}); }, -9402},
      {kRecording, "new channel", [&] { return Call("TL_NewChannel", {A(), channel, "soun"}); }, -9402},
      {kRecording, "dispose of a channel", [&] { return Call("TL_DisposeChannel", {A(), ref}); }, -9402},
      {kRecording, "output", [&] { return Call("TL_SetGrabberOutput", {A(), path}); }, -9402},
      {kRecording, "settings", [&] { return Call("TL_SetChannelSettings", {A(), video, settings}); }, -9402},
      {kRecording, "settings dialog", [&] { return Call("TL_ChannelSettingsDialog", {A(), video}); }, -9402},
  };
  EState now = kIdle;
  for (const CCase& c : cases) {
    if (c.state != now) {
      if (c.state == kPreview) {
        ASSERT_EQ(0, Call("TL_StartPreview", {A()}));
      }
      if (c.state == kRecording) {
        ASSERT_EQ(0, Call("TL_StopPreview", {A()}));
        ASSERT_EQ(0, Call("TL_StartRecording", {A()}));
      }
      now = c.state;
    }
    channel.Set(tlhost::CValue::Long(5));
    EXPECT_EQ(c.answer, c.call()) << c.what << " in state " << now;
    if (std::string(c.what) == "new channel") {
      EXPECT_EQ(0, channel.Long()) << "a refused channel has no reference";
    }
    EXPECT_EQ(video, ref.Long()) << c.what;  // a refused disposal keeps it
  }
  ASSERT_EQ(0, Call("TL_StopRecording", {A()}));
  tlhost::CText output;
  ASSERT_EQ(0, Call("TL_GetGrabberOutput", {A(), output}));
  EXPECT_EQ(path.Text(), output.Text());  // set during the preview; the recording's change refused
}

TEST_F(GrabberCommands, StartRecordingWithoutAnOutputFileAnswersNoSuchVolume) {
  OpenForm();
  NewChannel("vide");
  EXPECT_EQ(-35, Call("TL_StartRecording", {A()}));
  EXPECT_EQ(0, Mode().recording);
  EXPECT_EQ(0, Charger());
}

// A fifth channel is refused; the channel type is the first four characters of the text.
TEST_F(GrabberCommands, ChannelsByTypeUpToFour) {
  OpenForm();
  const struct {
    const char* type;
    long answer;
  } types[] = {{"vide", 0}, {"soundtrack", 0}, {"vid", -9400}, {"text", -9400}, {"", -9400}};
  for (const auto& t : types) {
    tlhost::CLongint channel(9);
    EXPECT_EQ(t.answer, Call("TL_NewChannel", {A(), channel, t.type})) << t.type;
    EXPECT_EQ(t.answer == 0, channel.Long() != 0) << t.type;
  }
  NewChannel("vide");
  NewChannel("soun");
  tlhost::CLongint fifth(9);
  EXPECT_EQ(-9405, Call("TL_NewChannel", {A(), fifth, "vide"}));
  EXPECT_EQ(0, fifth.Long());
}

// The channel arrays list the used slots in slot order; arrays of the wrong kinds answer -50.
TEST_F(GrabberCommands, GrabberChannelsFillArraysOfTheRightKinds) {
  OpenForm();
  const long video = NewChannel("vide"), sound = NewChannel("soun");
  tlhost::CLongintArray refs(3);
  tlhost::CTextArray texts(3);
  tlhost::CStringArray strings(1, 4);
  tlhost::CRealArray reals(1);
  tlhost::CLongintArray longs(1);
  EXPECT_EQ(-50, Call("TL_GetGrabberChannels", {A(), reals, strings}));
  EXPECT_EQ(-50, Call("TL_GetGrabberChannels", {A(), refs, longs}));
  ASSERT_EQ(0, Call("TL_GetGrabberChannels", {A(), refs, texts}));
  ASSERT_EQ(2, refs.Size());
  EXPECT_EQ(video, refs.At(1).AsLong());
  EXPECT_EQ(sound, refs.At(2).AsLong());
  EXPECT_EQ("vide", texts.At(1).AsText());
  EXPECT_EQ("soun", texts.At(2).AsText());

  tlhost::CLongint ref(video);
  ASSERT_EQ(0, Call("TL_DisposeChannel", {A(), ref}));
  EXPECT_EQ(0, ref.Long());
  ASSERT_EQ(0, Call("TL_GetGrabberChannels", {A(), refs, strings}));
  ASSERT_EQ(1, refs.Size());
  EXPECT_EQ(sound, refs.At(1).AsLong());
  EXPECT_EQ("soun", strings.At(1).AsText());
  // The freed slot is the first one again.
  EXPECT_EQ(video, NewChannel("vide"));
}

// A channel reference must name a slot of the area that holds a channel. Mended fault: a slot
// whose channel was disposed of used to pass the check, and the commands then worked on no
// channel (its rectangle read as empty with 0 answered).
TEST_F(GrabberCommands, ChannelReferenceThatIsNoChannelOfTheArea_MendedFaultFreedSlotIsNoChannel) {
  OpenForm(true);
  const long video = NewChannel("vide");
  const long others = NewChannel("vide", fOther);
  const long freed = NewChannel("soun");
  tlhost::CLongint ref(freed);
  ASSERT_EQ(0, Call("TL_DisposeChannel", {A(), ref}));
  tlhost::CLongint w(7), h(7), l(7), t(7), r(7), b(7), usage(7);
  tlhost::CBlob blob("kept?");
  for (long channel : {0L, 12345L, video + 2, others, freed}) {
    const std::vector<std::pair<std::string, std::function<long()>>> calls = {
        {"TL_GetSourceDimensions", [&] { return Call("TL_GetSourceDimensions", {A(), channel, w, h}); }},
        {"TL_GetChannelRect", [&] { return Call("TL_GetChannelRect", {A(), channel, l, t, r, b}); }},
        {"TL_SetChannelUsage", [&] { return Call("TL_SetChannelUsage", {A(), channel, 1L}); }},
        {"TL_GetChannelUsage", [&] { return Call("TL_GetChannelUsage", {A(), channel, usage}); }},
        {"TL_ChannelSettingsDialog", [&] { return Call("TL_ChannelSettingsDialog", {A(), channel}); }},
        {"TL_SetChannelSettings", [&] { return Call("TL_SetChannelSettings", {A(), channel, blob}); }},
        {"TL_GetChannelSettings", [&] { return Call("TL_GetChannelSettings", {A(), channel, blob}); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(-9406, call()) << name << " with " << channel;
  }
  EXPECT_EQ(0, w.Long() | h.Long() | l.Long() | t.Long() | r.Long() | b.Long() | usage.Long());
  EXPECT_EQ("", blob.Bytes());
  for (long channel : {0L, 12345L, others}) {
    tlhost::CLongint cell(channel);
    EXPECT_EQ(-9406, Call("TL_DisposeChannel", {A(), cell})) << channel;
    EXPECT_EQ(channel, cell.Long());
  }
  // The other area's channel is still its own.
  ASSERT_EQ(0, Call("TL_GetSourceDimensions", {fOther, others, w, h}));
  EXPECT_EQ(160, w.Long());
}

TEST_F(GrabberCommands, SourceDimensionsRectAndUsageOfAChannel) {
  OpenForm();
  const long video = NewChannel("vide"), sound = NewChannel("soun");
  tlhost::CLongint w, h, l, t, r, b, usage;
  ASSERT_EQ(0, Call("TL_GetSourceDimensions", {A(), video, w, h}));
  EXPECT_EQ(160, w.Long());
  EXPECT_EQ(120, h.Long());
  EXPECT_EQ(-9406, Call("TL_GetSourceDimensions", {A(), sound, w, h}));  // a sound source has no size
  EXPECT_EQ(0, w.Long() | h.Long());
  // A 160 x 120 source in the 320 x 240 area: its own size, centred; relative to the area.
  ASSERT_EQ(0, Call("TL_GetChannelRect", {A(), video, l, t, r, b}));
  EXPECT_EQ(80, l.Long());
  EXPECT_EQ(60, t.Long());
  EXPECT_EQ(240, r.Long());
  EXPECT_EQ(180, b.Long());
  ASSERT_EQ(0, Call("TL_GetChannelRect", {A(), sound, l, t, r, b}));
  EXPECT_EQ(0, l.Long() | t.Long() | r.Long() | b.Long());
  // Usage flags go to the channel unchanged.
  ASSERT_EQ(0, Call("TL_SetChannelUsage", {A(), sound, 7L}));
  ASSERT_EQ(0, Call("TL_GetChannelUsage", {A(), sound, usage}));
  EXPECT_EQ(7, usage.Long());
}

// ---- the output file and its largest size ----

TEST_F(GrabberCommands, OutputFileIsMadeEmptyAndItsFullPathKept) {
  OpenForm();
  tlhost::CText path;
  ASSERT_EQ(0, Call("TL_GetGrabberOutput", {A(), path}));
  EXPECT_EQ("", path.Text());

  // An existing file is replaced by an empty one.
  if (FILE* f = fopen(PathInRoot("old.mov").c_str(), "wb")) {
    fputs("what was there before", f);
    fclose(f);
  }
  const std::string full = SetOutput("old.mov");
  EXPECT_EQ(HFSPath(PathInRoot("old.mov")), full);
  EXPECT_EQ(0, FileSize("old.mov"));
  FSSpec theSpec;
  FInfo info;
  ASSERT_EQ(0, TLFS_MakeFSSpecFromPath(PathInRoot("old.mov").c_str(), &theSpec));
  ASSERT_EQ(0, FSpGetFInfo(&theSpec, &info));
  EXPECT_EQ(OSType('MooV'), info.fdType);
  EXPECT_EQ(OSType('TVOD'), info.fdCreator);

  // An empty path asks the person where to save; a cancel keeps the file set before.
  TLNav_QueueSaveAs(Root().c_str(), "asked.mov", false);
  tlhost::CText asked("");
  ASSERT_EQ(0, Call("TL_SetGrabberOutput", {A(), asked}));
  EXPECT_EQ(HFSPath(PathInRoot("asked.mov")), asked.Text());
  EXPECT_EQ(0, FileSize("asked.mov"));
  TLNav_QueueCancel();
  tlhost::CText cancelled("");
  EXPECT_EQ(-128, Call("TL_SetGrabberOutput", {A(), cancelled}));
  tlhost::CText missing(HFSPath(PathInRoot("no folder/x.mov")));
  EXPECT_EQ(-120, Call("TL_SetGrabberOutput", {A(), missing}));
  ASSERT_EQ(0, Call("TL_GetGrabberOutput", {A(), path}));
  EXPECT_EQ(asked.Text(), path.Text());
}

// The largest output size: kilobytes, -1 for no limit, below -1 refused; a recording gives the
// output that many bytes (the largest 64-bit value for -1).
TEST_F(GrabberCommands, MaximumOutputSizeBecomesTheOutputsMaximumOffset) {
  OpenForm();
  NewChannel("vide");
  SetOutput("limit.mov");
  tlhost::CLongint size;
  ASSERT_EQ(0, Call("TL_GetMaxGrabberOutputSize", {A(), size}));
  EXPECT_EQ(-1, size.Long());
  const struct {
    long kilobytes;
    SInt64 offset;
  } cases[] = {{100, 102400}, {-1, 0x7FFFFFFFFFFFFFFFLL}, {3000000, SInt64(3000000) * 1024}, {0, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(0, Call("TL_SetMaxGrabberOutputSize", {A(), c.kilobytes}));
    ASSERT_EQ(0, Call("TL_StartRecording", {A()}));
    SInt64 offset = -5;
    EXPECT_TRUE(TLQT_GetLastGrabberMaximumOffset(&offset));
    EXPECT_EQ(c.offset, offset) << c.kilobytes;
    ASSERT_EQ(0, Call("TL_StopRecording", {A()}));
  }
  ASSERT_EQ(0, Call("TL_SetMaxGrabberOutputSize", {A(), 100L}));
  EXPECT_EQ(-50, Call("TL_SetMaxGrabberOutputSize", {A(), -2L}));
  ASSERT_EQ(0, Call("TL_GetMaxGrabberOutputSize", {A(), size}));
  EXPECT_EQ(100, size.Long());
}

// ---- settings ----

// The settings BLOB gives a channel back the settings it held; the dialog changes them (and a
// cancelled dialog answers -128); the pause state is the same after the dialog.
TEST_F(GrabberCommands, SettingsBlobRoundTripsThroughTheDialogsChange) {
  OpenForm();
  const long video = NewChannel("vide");
  tlhost::CBlob before, changed, after;
  ASSERT_EQ(0, Call("TL_GetChannelSettings", {A(), video, before}));
  ASSERT_GT(before.Bytes().size(), 12u);

  UserData wanted = nullptr;
  ASSERT_EQ(0, NewUserData(&wanted));
  Handle item = NewHandle(12);
  const unsigned char bytes[12] = {'p', 'n', 'g', ' ', 0, 0, 2, 0, 0, 5, 0, 0};  // png, quality 512, 5 fps
  memcpy(*item, bytes, sizeof bytes);
  ASSERT_EQ(0, AddUserData(wanted, item, 'vset'));
  DisposeHandle(item);
  TLQT_QueueGrabberSettingsAnswer(false, wanted);
  TLQT_QueueGrabberSettingsAnswer(true, nullptr);
  DisposeUserData(wanted);

  ASSERT_EQ(0, Call("TL_StartPreview", {A()}));
  ASSERT_EQ(0, Call("TL_ChannelSettingsDialog", {A(), video}));
  EXPECT_EQ(0, Mode().paused);
  ASSERT_EQ(0, Call("TL_GetChannelSettings", {A(), video, changed}));
  EXPECT_NE(before.Bytes(), changed.Bytes());
  EXPECT_NE(std::string::npos, changed.Bytes().find("png "));
  EXPECT_EQ(-128, Call("TL_ChannelSettingsDialog", {A(), video}));

  ASSERT_EQ(0, Call("TL_SetChannelSettings", {A(), video, before}));
  ASSERT_EQ(0, Call("TL_GetChannelSettings", {A(), video, after}));
  EXPECT_EQ(before.Bytes(), after.Bytes());

  // Damaged settings are refused and change nothing; an empty BLOB holds no settings.
  tlhost::CBlob damaged(std::string("\x00\x00\x00\x0cvsetxx", 10));
  EXPECT_NE(0, Call("TL_SetChannelSettings", {A(), video, damaged}));
  tlhost::CBlob empty;
  EXPECT_EQ(0, Call("TL_SetChannelSettings", {A(), video, empty}));
  ASSERT_EQ(0, Call("TL_GetChannelSettings", {A(), video, after}));
  EXPECT_EQ(before.Bytes(), after.Bytes());
}

// ---- still pictures ----

// A still picture of the video channel's rectangle, as a host picture: PICT version 2 data
// with the host's trailer after it. Without a video channel there is no picture.
TEST_F(GrabberCommands, GrabPictGivesAPictureWithTheHostTrailer) {
  OpenForm();
  tlhost::CPicture picture("something before");
  NewChannel("soun");
  EXPECT_EQ(-9400, Call("TL_GrabPict", {A(), picture}));
  EXPECT_EQ("", picture.Bytes());

  NewChannel("vide");
  ASSERT_EQ(0, Call("TL_StartPreview", {A()}));
  ASSERT_EQ(0, Call("TL_GrabPict", {A(), picture}));
  const std::string data = picture.Bytes();
  ASSERT_GT(data.size(), 40u);
  auto word = [&](size_t at) { return (uint8_t(data[at]) << 8) | uint8_t(data[at + 1]); };
  EXPECT_EQ(120, word(6) - word(2));   // picture frame: the channel's 160 x 120
  EXPECT_EQ(160, word(8) - word(4));
  EXPECT_EQ(0x0011, word(10));         // version opcode
  EXPECT_EQ(0x02FF, word(12));         // version 2
  EXPECT_EQ(std::string(6, '\0'), data.substr(data.size() - 6));
  EXPECT_EQ(0x00FF, word(data.size() - 8));  // the picture's end just before the trailer
  EXPECT_EQ(0, Mode().paused);  // paused for the grab only
}

}  // namespace
