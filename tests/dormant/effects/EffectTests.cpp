// Effects: the installed effects, the standard parameter dialog over a settings BLOB (scripted,
// with a cap on its events), effect tracks over source tracks with their references and input
// maps, further effect samples, and the file the movie writer makes of them.
#include <string>
#include <vector>

#include "DormantMovies.h"
#include "Effects.h"
#include "Files.h"
#include "FourD.h"
#include "HostArray.h"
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
#include "VideoEffects.h"
#include "gtest/gtest.h"

namespace {

typedef std::vector<std::string> Strings;

std::vector<long> gSelectors;
void RecordSelector(int32_t selector, ParameterBlock*) { gSelectors.push_back(selector); }

// The elements as strings; the array's texts are freed with its elements.
Strings Texts(CArray& a) {
  Strings out;
  for (long i = 1; i <= a.GetArraySize(); i++) {
    Str255 s;
    a.GetString(i, s);
    out.push_back(std::string((char*)s + 1, s[0]));
  }
  a.SetArraySize(0);
  return out;
}

std::string OSTypeText(UInt32 t) {
  return std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
}

// A 4-byte big-endian atom's value (0 when absent).
UInt32 AtomValue(QTAtomContainer c, const char* path) {
  long v = 0;
  QTAtomUtils::GetLong(c, path, &v);
  return UInt32(v);
}

// A parameter BLOB naming an effect.
Handle EffectParams(OSType what) {
  QTAtomContainer c = nullptr;
  EXPECT_EQ(QTNewAtomContainer(&c), noErr);
  if (what != 0) {
    EXPECT_EQ(QTAtomUtils::InsertOSType(c, "", 'what', 1, 1, what), noErr);
  }
  return c;
}

struct CLongArray : CArray {
  explicit CLongArray(std::vector<long> values) : CArray(kValueArrayLongint) {
    SetArraySize(long(values.size()));
    for (size_t i = 0; i < values.size(); i++) AtPut(long(i + 1), values[i]);
  }
};

class Effects : public tltest::CDormantMovieTest {
 protected:
  void SetUp() override {
    CDormantMovieTest::SetUp();
    TLQT_ResetComponents();
    gSelectors.clear();
    FourD::fCallBackAddress = RecordSelector;
    TLQT_SetEffectDialogTurnCap(200);
  }
  void TearDown() override {
    FourD::fCallBackAddress = nullptr;
    EXPECT_EQ(TLQT_EffectDialogCapsReached(), 0) << "a dialog's event loop ran past its script";
    EXPECT_FALSE(TLQT_EffectDialogIsOpen());
    CDormantMovieTest::TearDown();
  }
  // A video track of a size holding one uncompressed frame that plays from offset for duration.
  long AddSource(long width, long height, long offset, long duration) {
    long id = 0;
    EXPECT_EQ(TL_AddTrack(fRef, &id, (unsigned char*)"\x04vide"), noErr);
    Track t = T(id);
    SetTrackDimensions(t, width << 16, height << 16);
    Media media = GetTrackMedia(t);
    Handle desc = NewHandleClear(sizeof(ImageDescription));
    ImageDescription* d = (ImageDescription*)*desc;
    d->idSize = sizeof(ImageDescription);
    d->cType = 'raw ';
    d->width = 2;
    d->height = 2;
    d->hRes = d->vRes = 72 << 16;
    d->frameCount = 1;
    d->depth = 24;
    d->clutID = -1;
    d->dataSize = 12;
    Handle data = NewHandleClear(12);
    TimeValue at = 0;
    EXPECT_EQ(BeginMediaEdits(media), noErr);
    EXPECT_EQ(AddMediaSample(media, data, 0, 12, duration, (SampleDescriptionHandle)desc, 1, 0, &at), noErr);
    EXPECT_EQ(EndMediaEdits(media), noErr);
    EXPECT_EQ(InsertMediaIntoTrack(t, 0, at, duration, fixed1), noErr);
    SetTrackOffset(t, offset);
    DisposeHandle(data);
    DisposeHandle(desc);
    return id;
  }
  // The sample of a media at a media time: its bytes as a new container (the caller's) and its
  // description's format.
  Handle SampleAt(Media media, TimeValue time, OSType* format = nullptr, TimeValue* duration = nullptr) {
    Handle data = NewHandle(0);
    Handle desc = NewHandle(0);
    long size = 0;
    TimeValue sampleTime = 0, each = 0;
    EXPECT_EQ(GetMediaSample(media, data, 0, &size, time, &sampleTime, &each, (SampleDescriptionHandle)desc, nullptr,
                             1, nullptr, nullptr),
              noErr);
    if (format != nullptr) *format = GetHandleSize(desc) >= 8 ? ((ImageDescription*)*desc)->cType : 0;
    if (duration != nullptr) *duration = each;
    DisposeHandle(desc);
    return data;
  }
  // Every 'src ' name of a sample has an input of the map with that 'dtst' name, whose 'ssrc'
  // reference is the track the caller expects for that source.
  void ExpectSourcesResolve(Track effect, Handle sample, const std::vector<long>& expected) {
    QTAtomContainer map = nullptr;
    ASSERT_EQ(GetMediaInputMap(GetTrackMedia(effect), &map), noErr);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(QTCountChildrenOfType(sample, kParentAtomIsContainer, 'src '), short(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
      SCOPED_TRACE("source " + std::to_string(i + 1));
      char path[32];
      snprintf(path, sizeof path, "/src ?%d/", int(i + 1));
      const UInt32 name = AtomValue(sample, path);
      long found = 0;
      for (short k = 1; k <= QTCountChildrenOfType(map, kParentAtomIsContainer, 'in'); k++) {
        QTAtomID index = 0;
        QTAtom in = QTFindChildByIndex(map, kParentAtomIsContainer, 'in', k, &index);
        if (GetBigEndian(map, in, 'dtst') != name) continue;
        EXPECT_EQ(GetBigEndian(map, in, 'ty'), UInt32('vide'));
        EXPECT_EQ(GetTrackReference(effect, 'ssrc', index), T(expected[i]));
        found++;
      }
      EXPECT_EQ(found, 1) << "name " << OSTypeText(name);
    }
    QTDisposeAtomContainer(map);
  }
  static UInt32 GetBigEndian(QTAtomContainer c, QTAtom parent, OSType type) {
    long v = 0;
    QTAtomUtils::GetLong(c, QTFindChildByID(c, parent, type, 1, nullptr), &v);
    return UInt32(v);
  }
};

TEST_F(Effects, ListGivesTypesNamesAndSourceCounts) {
  EXPECT_TRUE(EffectsListTypeAtomIsInBigEndian());
  const Strings types = {"dslv", "smpt", "push", "blur", "fire"};
  const Strings names = {"Cross Fade", "Wipe", "Push", "Blur", "Fire"};
  for (long kind : {kValueArrayLongint, kValueUndefined}) {
    SCOPED_TRACE(kind);
    CArray t(kValueArrayString), n(kValueArrayText), counts(kind);
    ASSERT_EQ(TL_GetEffects(&t, &n, &counts), noErr);
    EXPECT_EQ(Texts(t), types);
    EXPECT_EQ(Texts(n), names);
    if (kind != kValueArrayLongint) continue;
    std::vector<long> got;
    for (long i = 1; i <= counts.GetArraySize(); i++) {
      long v = 0;
      counts.At(i, v);
      got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<long>{2, 2, 2, 1, 0}));
  }
  CArray longs(kValueArrayLongint), text(kValueArrayText), t(kValueArrayString);
  EXPECT_EQ(TL_GetEffects(&longs, &text, &longs), paramErr);
  EXPECT_EQ(TL_GetEffects(&t, &text, &text), paramErr);
  long sources = -1;
  EXPECT_EQ(GetMaxEffectSources('none', &sources), cantFindHandler);
  EXPECT_EQ(sources, 0);
}

// The dialog starts from an empty container for a BLOB too short to be one, gets the pictures,
// runs between the switches to the native environment and back, and hands back the chosen effect.
TEST_F(Effects, DialogConfirmsTheChosenEffectIntoTheSettings) {
  Handle settings = NewHandleClear(20);
  Str255 type = {};
  CArray pictures(kValueArrayPicture);
  pictures.SetArraySize(2);
  PicHandle picture = (PicHandle)NewHandleClear(40);
  pictures.AtPut(1, picture);
  CArray filter(kValueArrayString);
  filter.SetArraySize(0);
  TLQT_QueueEffectDialogAnswer(3, 2);
  ASSERT_EQ(TL_DoEffectSettingsDialog(&settings, type, 2, 2, 0, &pictures, &filter), noErr);
  EXPECT_EQ(std::string((char*)type + 1, type[0]), "smpt");
  EXPECT_EQ(gSelectors, (std::vector<long>{147, 148}));
  EXPECT_EQ(TLQT_LastEffectDialogEffectCount(), 3);  // the two-source effects
  EXPECT_EQ(TLQT_LastEffectDialogTurns(), 3);
  ASSERT_EQ(TLQT_LastEffectDialogPreviewCount(), 2);
  long source = 0, size = 0;
  EXPECT_EQ(TLQT_LastEffectDialogPreview(1, &source, &size), noErr);
  EXPECT_EQ(std::vector<long>({source, size}), std::vector<long>({1, 40}));
  EXPECT_EQ(TLQT_LastEffectDialogPreview(2, &source, &size), noErr);
  EXPECT_EQ(std::vector<long>({source, size}), std::vector<long>({2, 0}));
  ASSERT_TRUE(QTAtomUtils::IsValidContainerHeader(*settings, GetHandleSize(settings)));
  EXPECT_EQ(GetWhatFromEffectParams(settings), OSType('smpt'));
  EXPECT_EQ(QTCountChildrenOfType(settings, kParentAtomIsContainer, 0), 1);

  // From these settings, another effect: the other atoms stay, 'what' is replaced.
  ASSERT_EQ(QTAtomUtils::InsertLong(settings, "", 'keep', 1, 0, 77), noErr);
  TLQT_QueueEffectDialogAnswer(1, 1);
  ASSERT_EQ(TL_DoEffectSettingsDialog(&settings, type, -1, -1, 0, &pictures, &filter), noErr);
  EXPECT_EQ(std::string((char*)type + 1, type[0]), "dslv");
  EXPECT_EQ(AtomValue(settings, "/keep?1/"), 77u);
  EXPECT_EQ(QTCountChildrenOfType(settings, kParentAtomIsContainer, 'what'), 1);
  pictures.SetArraySize(0);  // frees the picture
  DisposeHandle(settings);
}

TEST_F(Effects, DialogCancelsFiltersAndFindsNoEffect) {
  Handle settings = EffectParams('blur');
  const long before = GetHandleSize(settings);
  Str255 type = {};
  CArray noPictures(kValueArrayLongint);
  CArray filter(kValueArrayText);
  filter.SetArraySize(2);
  filter.PutString(1, (unsigned char*)"\x04""fire");
  filter.PutString(2, (unsigned char*)"\x04""blur");
  // The person cancels: -128 and the settings as they were.
  TLQT_QueueEffectDialogAnswer(2, 0);
  EXPECT_EQ(TL_DoEffectSettingsDialog(&settings, type, -1, -1, 0, &noPictures, &filter), userCanceledErr);
  EXPECT_EQ(TLQT_LastEffectDialogEffectCount(), 2);
  EXPECT_EQ(GetHandleSize(settings), before);
  EXPECT_EQ(GetWhatFromEffectParams(settings), OSType('blur'));
  // A filter that matches no effect opens the dialog on an empty list.
  filter.SetArraySize(1);
  filter.PutString(1, (unsigned char*)"\x04""none");
  TLQT_QueueEffectDialogAnswer(1, 1);
  EXPECT_EQ(TL_DoEffectSettingsDialog(&settings, type, -1, -1, 0, &noPictures, &filter), userCanceledErr);
  EXPECT_EQ(TLQT_LastEffectDialogEffectCount(), 0);
  // No effect takes three sources: no dialog.
  const long dialogs = TLQT_EffectDialogCount();
  EXPECT_EQ(TL_DoEffectSettingsDialog(&settings, type, 3, -1, 0, &noPictures, &filter), noCodecErr);
  EXPECT_EQ(TLQT_EffectDialogCount(), dialogs);
  filter.SetArraySize(0);
  DisposeHandle(settings);
}

// The loop over the dialog's events ends only through the dialog: a script that would end later
// than the cap is cut off there (and counted, which the fixture would report as a failure).
TEST_F(Effects, DialogLoopIsCutOffAtTheCap) {
  Handle settings = EffectParams('dslv');
  Str255 type = {};
  CArray none(kValueArrayLongint);
  TLQT_SetEffectDialogTurnCap(10);
  TLQT_QueueEffectDialogAnswer(50, 1);
  EXPECT_EQ(TL_DoEffectSettingsDialog(&settings, type, -1, -1, 0, &none, &none), userCanceledErr);
  EXPECT_EQ(TLQT_LastEffectDialogTurns(), 10);
  EXPECT_EQ(TLQT_EffectDialogCapsReached(), 1);
  TLQT_ResetEffectDialogs();
  DisposeHandle(settings);
}

TEST_F(Effects, AddEffectOverTwoSources) {
  const long a = AddSource(160, 120, 300, 1200);
  const long b = AddSource(200, 100, 300, 1200);
  Handle params = EffectParams('dslv');
  CLongArray sources({a, b});
  long effectID = 0;
  ASSERT_EQ(TL_AddEffect(fRef, &effectID, 300, 1200, params, &sources), noErr);
  ASSERT_NE(effectID, 0);
  Track effect = T(effectID);
  Fixed w = 0, h = 0;
  GetTrackDimensions(effect, &w, &h);
  EXPECT_EQ(std::vector<long>({w >> 16, h >> 16}), std::vector<long>({200, 120}));
  EXPECT_EQ(GetTrackOffset(effect), 300);
  EXPECT_EQ(GetTrackDuration(effect), 1500);
  Media media = GetTrackMedia(effect);
  EXPECT_EQ(GetMediaSampleCount(media), 1);
  EXPECT_EQ(GetMediaDuration(media), 1200);  // the media's scale is the movie's
  // The caller's parameters are untouched; the sample's name the sources.
  EXPECT_EQ(QTCountChildrenOfType(params, kParentAtomIsContainer, 'src '), 0);
  OSType format = 0;
  Handle sample = SampleAt(media, 0, &format);
  EXPECT_EQ(format, OSType('dslv'));
  EXPECT_EQ(GetWhatFromEffectParams(sample), OSType('dslv'));
  EXPECT_EQ(AtomValue(sample, "/src ?1/"), UInt32('srcA'));
  EXPECT_EQ(AtomValue(sample, "/src ?2/"), UInt32('srcB'));
  EXPECT_EQ(GetTrackReferenceCount(effect, 'ssrc'), 2);
  EXPECT_EQ(FindTrackReference(effect, T(a), 'ssrc'), 1);
  EXPECT_EQ(FindTrackReference(effect, T(b), 'ssrc'), 2);
  EXPECT_EQ(FindTrackReference(effect, nullptr, 'ssrc'), 0);
  ExpectSourcesResolve(effect, sample, {a, b});
  // The description: Apple's, normal qualities, the effect's integer size.
  Handle desc = NewHandle(0);
  GetMediaSampleDescription(media, 1, (SampleDescriptionHandle)desc);
  const ImageDescription* d = (const ImageDescription*)*desc;
  EXPECT_EQ(d->vendor, 'appl');
  EXPECT_EQ(std::vector<long>({(long)d->temporalQuality, (long)d->spatialQuality, d->width, d->height}),
            std::vector<long>({512, 512, 200, 120}));
  DisposeHandle(desc);
  DisposeHandle(sample);
  DisposeHandle(params);
}

TEST_F(Effects, AddEffectChecksLeaveNoTrack) {
  const long a = AddSource(160, 120, 0, 600);
  const long late = AddSource(160, 120, 100, 600);
  const long shorter = AddSource(160, 120, 0, 500);
  Handle blur = EffectParams('blur');
  Handle dslv = EffectParams('dslv');
  Handle unknown = EffectParams('none');
  Handle tooShort = NewHandleClear(31);
  CArray text(kValueArrayText);
  struct Case {
    const char* what;
    long movie;
    std::vector<long> sources;
    Handle params;
    long err;
  } cases[] = {
      {"no movie", 0, {a}, blur, invalidMovie},
      {"a source that starts later", fRef, {a, late}, dslv, invalidTime},
      {"a shorter source", fRef, {a, shorter}, dslv, invalidDuration},
      {"source id 0", fRef, {0}, blur, invalidTrack},
      {"no such track", fRef, {999}, blur, invalidTrack},
      {"more sources than the effect takes", fRef, {a, a}, blur, paramErr},
      {"parameters under 32 bytes", fRef, {a}, tooShort, paramErr},
      {"an effect that is not installed", fRef, {a}, unknown, cantFindHandler},
  };
  const long tracks = GetMovieTrackCount(M());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLongArray sources(c.sources);
    long effect = -1;
    EXPECT_EQ(TL_AddEffect(c.movie, &effect, 0, 600, c.params, &sources), c.err);
    EXPECT_EQ(effect, 0);
    EXPECT_EQ(GetMovieTrackCount(M()), tracks);
  }
  long effect = -1;
  EXPECT_EQ(TL_AddEffect(fRef, &effect, 0, 600, blur, &text), paramErr);
  // A failure after the track was made (no memory for the sample) takes the track away again.
  CLongArray one({a});
  for (long n = 1; n < 12; n++) {
    SCOPED_TRACE(n);
    TLMem_FailAllocation(n);
    const long err = TL_AddEffect(fRef, &effect, 0, 600, blur, &one);
    TLMem_FailAllocation(0);
    if (err == noErr) {
      EXPECT_EQ(TL_DeleteTrack(fRef, effect), noErr);
      continue;
    }
    EXPECT_EQ(effect, 0);
    EXPECT_EQ(GetMovieTrackCount(M()), tracks);
  }
  for (Handle h : {blur, dslv, unknown, tooShort}) DisposeHandle(h);
}

TEST_F(Effects, AddEffectWithoutSourcesTakesTheMovieSize) {
  AddSource(320, 240, 0, 600);
  Handle params = EffectParams('fire');
  CLongArray none({});
  long effectID = 0;
  ASSERT_EQ(TL_AddEffect(fRef, &effectID, 0, 600, params, &none), noErr);
  Fixed w = 0, h = 0;
  GetTrackDimensions(T(effectID), &w, &h);
  EXPECT_EQ(std::vector<long>({w >> 16, h >> 16}), std::vector<long>({320, 240}));
  QTAtomContainer map = (QTAtomContainer)1;
  EXPECT_EQ(GetMediaInputMap(GetTrackMedia(T(effectID)), &map), noErr);
  EXPECT_EQ(map, nullptr);
  EXPECT_EQ(GetTrackReferenceCount(T(effectID), 'ssrc'), 0);
  DisposeHandle(params);
}

// Effects of more than six sources: six names exist, so a seventh source is refused rather than
// named from past the end of the names.
TEST_F(Effects, AddEffectRefusesASeventhSource_MendedFault) {
  ASSERT_NE(TLQT_RegisterTestEffect('many', (unsigned char*)"\x04Many", 8), nullptr);
  std::vector<long> ids;
  for (int i = 0; i < 7; i++) ids.push_back(AddSource(16, 16, 0, 600));
  Handle params = EffectParams('many');
  const long tracks = GetMovieTrackCount(M());
  CLongArray seven(ids);
  long effect = -1;
  EXPECT_EQ(TL_AddEffect(fRef, &effect, 0, 600, params, &seven), paramErr);
  EXPECT_EQ(effect, 0);
  EXPECT_EQ(GetMovieTrackCount(M()), tracks);
  ids.pop_back();
  CLongArray six(ids);
  EXPECT_EQ(TL_AddEffect(fRef, &effect, 0, 600, params, &six), noErr);
  Handle sample = SampleAt(GetTrackMedia(T(effect)), 0);
  EXPECT_EQ(AtomValue(sample, "/src ?6/"), UInt32('srcF'));
  DisposeHandle(sample);
  DisposeHandle(params);
}

// A further sample over the same effect track: its new source is named by its track id, a
// source the first sample already has keeps the first sample's name, so both samples' sources
// still resolve through the one input map.
TEST_F(Effects, AddEffectSampleKeepsTheFirstSamplesSources_MendedFault) {
  const long a = AddSource(160, 120, 0, 600);
  const long b = AddSource(160, 120, 0, 600);
  Handle dslv = EffectParams('dslv');
  CLongArray first({a, b});
  long effectID = 0;
  ASSERT_EQ(TL_AddEffect(fRef, &effectID, 0, 600, dslv, &first), noErr);
  const long c = AddSource(160, 120, 0, 1200);
  CLongArray second({b, c});
  long at = -1;
  ASSERT_EQ(TL_AddEffectSample(fRef, effectID, &at, 600, dslv, &second), noErr);
  EXPECT_EQ(at, 600);  // appended at the end of the track
  Track effect = T(effectID);
  EXPECT_EQ(GetTrackDuration(effect), 1200);
  Media media = GetTrackMedia(effect);
  EXPECT_EQ(GetMediaSampleCount(media), 2);
  Handle one = SampleAt(media, 0);
  Handle two = SampleAt(media, 600);
  EXPECT_EQ(AtomValue(two, "/src ?1/"), UInt32('srcB'));
  EXPECT_EQ(AtomValue(two, "/src ?2/"), UInt32(c));
  {
    SCOPED_TRACE("first sample");
    ExpectSourcesResolve(effect, one, {a, b});
  }
  {
    SCOPED_TRACE("second sample");
    ExpectSourcesResolve(effect, two, {b, c});
  }
  EXPECT_EQ(GetTrackReferenceCount(effect, 'ssrc'), 3);
  DisposeHandle(one);
  DisposeHandle(two);

  // At a given time, on a track that is no video track, and with a source that is gone.
  at = 0;
  CLongArray none({});
  EXPECT_EQ(TL_AddEffectSample(fRef, effectID, &at, 300, dslv, &none), noErr);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(GetMediaSampleCount(media), 3);
  long sound = 0;
  ASSERT_EQ(TL_AddTrack(fRef, &sound, (unsigned char*)"\x04soun"), noErr);
  EXPECT_EQ(TL_AddEffectSample(fRef, sound, &at, 300, dslv, &none), mediaTypesDontMatch);
  EXPECT_EQ(TL_AddEffectSample(fRef, 999, &at, 300, dslv, &none), invalidTrack);
  EXPECT_EQ(TL_AddEffectSample(0, effectID, &at, 300, dslv, &none), invalidMovie);
  CLongArray three({a, b, c});
  EXPECT_EQ(TL_AddEffectSample(fRef, effectID, &at, 300, dslv, &three), paramErr);
  CLongArray gone({998});
  EXPECT_EQ(TL_AddEffectSample(fRef, effectID, &at, 300, dslv, &gone), invalidTrack);
  DisposeHandle(dslv);
}

TEST_F(Effects, MatteAndClipMaskAreNotSupported) {
  PicHandle p = nullptr;
  EXPECT_EQ(TL_SetTrackMatte(fRef, 1, nullptr) + TL_GetTrackMatte(fRef, 1, &p) + TL_SetTrackClipMask(fRef, 1, nullptr) +
                TL_GetTrackClipMask(fRef, 1, &p),
            0);
  EXPECT_EQ(p, nullptr);
}

// The saved movie keeps the effect track for our reader (sample, references, input map) and
// shows ffprobe a video stream whose codec tag is the effect type.
TEST_F(Effects, SavedMovieKeepsTheEffectTrack) {
  const long a = AddSource(160, 120, 0, 600);
  const long b = AddSource(160, 120, 0, 600);
  Handle params = EffectParams('dslv');
  CLongArray sources({a, b});
  long effectID = 0;
  ASSERT_EQ(TL_AddEffect(fRef, &effectID, 0, 600, params, &sources), noErr);
  tltest::CScratchFolder scratch;
  FSSpec theSpec;
  const std::string path = Flatten(scratch, "effect.mov", &theSpec);

  CMovie* read = nullptr;
  ASSERT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &read), noErr);
  Track effect = GetMovieTrack(read->fMovie, effectID);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(GetTrackReference(effect, 'ssrc', 2), GetMovieTrack(read->fMovie, b));
  OSType format = 0;
  Handle sample = SampleAt(GetTrackMedia(effect), 0, &format);
  EXPECT_EQ(format, OSType('dslv'));
  EXPECT_EQ(AtomValue(sample, "/src ?2/"), UInt32('srcB'));
  QTAtomContainer map = nullptr;
  ASSERT_EQ(GetMediaInputMap(GetTrackMedia(effect), &map), noErr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(QTCountChildrenOfType(map, kParentAtomIsContainer, 'in'), 2);
  QTDisposeAtomContainer(map);
  DisposeHandle(sample);
  CMovieFactory::DestroyMovie(read);
  DisposeHandle(params);

  if (!tltest::HaveFFprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const std::string out = tltest::Shell("ffprobe -v error -show_streams '" + path + "' 2>&1");
  // The third stream is the effect track's.
  size_t stream = out.find("[STREAM]");
  for (int i = 1; i < 3 && stream != std::string::npos; i++) stream = out.find("[STREAM]", stream + 1);
  ASSERT_NE(stream, std::string::npos) << out;
  const std::string effectStream = out.substr(stream, out.find("[/STREAM]", stream) - stream);
  EXPECT_NE(effectStream.find("codec_type=video"), std::string::npos) << out;
  EXPECT_NE(effectStream.find("codec_tag_string=dslv"), std::string::npos) << out;
}

}  // namespace
