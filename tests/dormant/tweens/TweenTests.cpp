// Tween samples: a tween track's samples and the input they give the track they drive, the tween
// entry helpers on containers of their own, and the saved movie.
#include <string.h>

#include <string>
#include <vector>

#include "DormantMovies.h"
#include "Files.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "Movies.h"
#include "QTAtomUtils.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"
#include "ShellCommands.h"
#include "TavlinPlug.h"
#include "TrackCommands.h"
#include "TweenSamples.h"
#include "gtest/gtest.h"

namespace {

typedef std::vector<UInt8> Bytes;

Bytes BytesOf(Handle h) { return h == nullptr ? Bytes() : Bytes((UInt8*)*h, (UInt8*)*h + GetHandleSize(h)); }

// The data of a child of the input atom of a reference index.
Bytes InputChild(QTAtomContainer map, long index, OSType type) {
  QTAtom in = QTFindChildByID(map, kParentAtomIsContainer, 'in', index, nullptr);
  QTAtom child = in == 0 ? 0 : QTFindChildByID(map, in, type, 1, nullptr);
  if (child == 0) return Bytes();
  long size = 0;
  Ptr data = nullptr;
  QTLockContainer(map);
  QTGetAtomDataPtr(map, child, &size, &data);
  Bytes out((UInt8*)data, (UInt8*)data + size);
  QTUnlockContainer(map);
  return out;
}

Bytes Be(UInt32 v) { return Bytes{UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)}; }

// A tween container of one volume ramp entry.
Handle Tween(QTAtomID id) {
  QTAtomContainer c = nullptr;
  EXPECT_EQ(QTNewAtomContainer(&c), noErr);
  const UInt8 ramp[] = {0x01, 0x00, 0x00, 0x40};
  EXPECT_EQ(QTSndTween_AddTweenEntryToSample(c, id, 'shrt', ramp, sizeof ramp), noErr);
  return c;
}

class Tweens : public tltest::CDormantMovieTest {
 protected:
  void SetUp() override {
    CDormantMovieTest::SetUp();
    ASSERT_EQ(TL_AddTrack(fRef, &fSound, (unsigned char*)"\x04soun"), noErr);
    ASSERT_EQ(TL_AddTrack(fRef, &fTween, (unsigned char*)"\x04twen"), noErr);
  }
  QTAtomContainer DrivenMap() {
    QTAtomContainer map = nullptr;
    EXPECT_EQ(GetMediaInputMap(GetTrackMedia(T(fSound)), &map), noErr);
    return map;
  }
  long fSound = 0, fTween = 0;
};

TEST_F(Tweens, SampleDrivesTheTrackThroughItsInputMap) {
  Handle tween = Tween(5);
  long at = -1;
  ASSERT_EQ(TL_AddTweenSample(fRef, fTween, &at, 600, fSound, 'vlum', tween), noErr);
  EXPECT_EQ(at, 0);
  Media media = GetTrackMedia(T(fTween));
  ASSERT_EQ(GetMediaSampleCount(media), 1);
  Handle data = NewHandle(0), desc = NewHandle(0);
  long size = 0;
  ASSERT_EQ(GetMediaSample(media, data, 0, &size, 0, nullptr, nullptr, (SampleDescriptionHandle)desc, nullptr, 1,
                           nullptr, nullptr),
            noErr);
  EXPECT_EQ(BytesOf(data), BytesOf(tween));
  // The description: its size (16), no data format; the media gave it its data reference.
  ASSERT_EQ(GetHandleSize(desc), 16);
  EXPECT_EQ(((SInt32*)*desc)[0], 16);
  EXPECT_EQ(Bytes((UInt8*)*desc + 4, (UInt8*)*desc + 14), Bytes(10, 0));
  EXPECT_EQ(GetTrackReferenceCount(T(fSound), 'ssrc'), 1);
  EXPECT_EQ(GetTrackReference(T(fSound), 'ssrc', 1), T(fTween));
  QTAtomContainer map = DrivenMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(InputChild(map, 1, 'ty'), Be('vlum'));
  EXPECT_EQ(InputChild(map, 1, 'subi'), Be(5));
  QTDisposeAtomContainer(map);

  // The next sample at the end of the tween track.
  at = -1;
  ASSERT_EQ(TL_AddTweenSample(fRef, fTween, &at, 300, fSound, 'vlum', tween), noErr);
  EXPECT_EQ(at, 600);
  EXPECT_EQ(GetTrackDuration(T(fTween)), 900);
  for (Handle h : {data, desc, tween}) DisposeHandle(h);
}

// A further sample for the same tween track and driven track finds the input the first made,
// 'subi' included: it is replaced, not inserted twice (which failed after the sample was added).
TEST_F(Tweens, FurtherSampleReplacesTheTweenID_MendedFault) {
  Handle first = Tween(5), second = Tween(9);
  long at = 0;
  ASSERT_EQ(TL_AddTweenSample(fRef, fTween, &at, 600, fSound, 'vlum', first), noErr);
  at = 600;
  ASSERT_EQ(TL_AddTweenSample(fRef, fTween, &at, 600, fSound, 'vlum', second), noErr);
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(T(fTween))), 2);
  EXPECT_EQ(GetTrackReferenceCount(T(fSound), 'ssrc'), 1);
  QTAtomContainer map = DrivenMap();
  EXPECT_EQ(QTCountChildrenOfType(map, kParentAtomIsContainer, 'in'), 1);
  QTAtom in = QTFindChildByID(map, kParentAtomIsContainer, 'in', 1, nullptr);
  EXPECT_EQ(QTCountChildrenOfType(map, in, 'subi'), 1);
  EXPECT_EQ(InputChild(map, 1, 'subi'), Be(9));
  QTDisposeAtomContainer(map);
  DisposeHandle(first);
  DisposeHandle(second);
}

TEST_F(Tweens, ChecksComeBeforeAnySample) {
  Handle tween = Tween(1);
  Handle noEntry = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&noEntry), noErr);
  ASSERT_EQ(QTAtomUtils::InsertLong(noEntry, "", 'othr', 1, 0, 1), noErr);
  Handle tooShort = NewHandleClear(31);
  struct Case {
    const char* what;
    long movie, tween, driven;
    Handle container;
    long err;
  } cases[] = {
      {"no movie", 0, fTween, fSound, tween, invalidMovie},
      {"no tween track", fRef, 99, fSound, tween, invalidTrack},
      {"a tween track that is no tween track", fRef, fSound, fSound, tween, mediaTypesDontMatch},
      {"no driven track", fRef, fTween, 0, tween, invalidTrack},
      {"a container under 32 bytes", fRef, fTween, fSound, tooShort, paramErr},
      {"no tween entry", fRef, fTween, fSound, noEntry, paramErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    long at = -1;
    EXPECT_EQ(TL_AddTweenSample(c.movie, c.tween, &at, 600, c.driven, 'vlum', c.container), c.err);
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(T(fTween))), 0);
    EXPECT_EQ(GetTrackReferenceCount(T(fSound), 'ssrc'), 0);
  }
  for (Handle h : {tween, noEntry, tooShort}) DisposeHandle(h);
}

TEST_F(Tweens, EntryHelpersWriteTheirAtoms) {
  Handle sample = Tween(3);
  QTAtom entry = QTFindChildByID(sample, kParentAtomIsContainer, 'twen', 3, nullptr);
  ASSERT_NE(entry, 0);
  long type = 0;
  EXPECT_EQ(QTAtomUtils::GetLong(sample, "/twen?3/twnt?1/", &type), noErr);
  EXPECT_EQ(type, long('shrt'));
  long size = 0;
  EXPECT_EQ(QTAtomUtils::GetSize(sample, "/twen?3/data?1/", &size), noErr);
  EXPECT_EQ(size, 4);
  const UInt8 none[] = {0};
  EXPECT_EQ(QTSndTween_AddTweenEntryToSample(sample, 3, 'shrt', none, 1), duplicateAtomTypeAndIDErr);
  DisposeHandle(sample);

  QTAtomContainer map = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&map), noErr);
  ASSERT_EQ(QTSndTween_AddTweenEntryToInputMap(map, 2, 7, 'vlum', nullptr), noErr);
  EXPECT_EQ(InputChild(map, 2, 'ty'), Be('vlum'));
  EXPECT_EQ(InputChild(map, 2, 'subi'), Be(7));
  EXPECT_EQ(InputChild(map, 2, 'name'), Bytes());
  QTDisposeAtomContainer(map);
}

// The name is stored as its UTF-16 units big-endian with the zero unit, from a copy: the
// caller's units stay in the machine's order, and a name without a zero unit in reach is refused.
TEST_F(Tweens, EntryNameIsBigEndianFromACopy_MendedFault) {
  QTAtomContainer map = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&map), noErr);
  const UniChar vol[] = {'V', 'o', 0x00E9, 0};
  UniChar copy[4];
  memcpy(copy, vol, sizeof vol);
  ASSERT_EQ(QTSndTween_AddTweenEntryToInputMap(map, 1, 7, 'vlum', copy), noErr);
  EXPECT_EQ(InputChild(map, 1, 'name'), (Bytes{0x00, 'V', 0x00, 'o', 0x00, 0xE9, 0x00, 0x00}));
  EXPECT_EQ(memcmp(copy, vol, sizeof vol), 0);
  std::vector<UniChar> endless(300, 'a');
  EXPECT_EQ(QTSndTween_AddTweenEntryToInputMap(map, 2, 7, 'vlum', endless.data()), paramErr);
  EXPECT_EQ(QTFindChildByID(map, kParentAtomIsContainer, 'in', 2, nullptr), 0);
  QTDisposeAtomContainer(map);
}

// The saved movie keeps the tween track, the reference and the input map for our reader;
// ffprobe shows the tween track only as a data stream of no codec, named by its handler.
TEST_F(Tweens, SavedMovieKeepsTheTweenTrack) {
  Handle tween = Tween(5);
  long at = 0;
  ASSERT_EQ(TL_AddTweenSample(fRef, fTween, &at, 600, fSound, 'vlum', tween), noErr);
  tltest::CScratchFolder scratch;
  FSSpec theSpec;
  const std::string path = Flatten(scratch, "tween.mov", &theSpec);

  CMovie* read = nullptr;
  ASSERT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &read), noErr);
  Track driven = GetMovieTrack(read->fMovie, fSound);
  Track tweenTrack = GetMovieTrack(read->fMovie, fTween);
  ASSERT_NE(driven, nullptr);
  EXPECT_EQ(GetTrackReference(driven, 'ssrc', 1), tweenTrack);
  QTAtomContainer map = nullptr;
  ASSERT_EQ(GetMediaInputMap(GetTrackMedia(driven), &map), noErr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(InputChild(map, 1, 'subi'), Be(5));
  QTDisposeAtomContainer(map);
  Handle data = NewHandle(0);
  long size = 0;
  ASSERT_EQ(GetMediaSample(GetTrackMedia(tweenTrack), data, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 1,
                           nullptr, nullptr),
            noErr);
  EXPECT_EQ(BytesOf(data), BytesOf(tween));
  DisposeHandle(data);
  CMovieFactory::DestroyMovie(read);
  DisposeHandle(tween);

  if (!tltest::HaveFFprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const std::string out = tltest::Shell("ffprobe -v error -show_streams '" + path + "' 2>&1");
  const size_t tweenStream = out.find("index=1\n");
  ASSERT_NE(tweenStream, std::string::npos) << out;
  EXPECT_NE(out.find("codec_type=data", tweenStream), std::string::npos) << out;
  EXPECT_NE(out.find("TAG:handler_name=Apple Tween Media Handler", tweenStream), std::string::npos) << out;
}

}  // namespace
