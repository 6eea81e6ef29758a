// Volume and frequency metering sessions on the fixtures' 440 Hz tone (8 kHz mono; sound.mov
// lasts 500, both.mov 1000 in the movie time scale of 1000).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <functional>

#include "HostFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

// weakly_canonical resolves links and dots in the part of the path that exists and accepts a
// missing end, so a fixture that was not built shows up where it is opened, under its own name.
std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

using Bytes = std::string;

// Reads big-endian, the byte order of movie atoms. Each char goes through UInt8 first: a plain
// char of 0x80 could be negative and would fill the upper bytes with ones when widened. The caller
// must make sure that four bytes exist at `at`.
UInt32 Get32(const Bytes& b, size_t at) {
  return UInt32(UInt8(b[at])) << 24 | UInt32(UInt8(b[at + 1])) << 16 | UInt32(UInt8(b[at + 2])) << 8 | UInt8(b[at + 3]);
}
void Put32(Bytes* b, size_t at, UInt32 v) {
  // The shift runs 24, 16, 8, 0, so the highest byte lands first: 0x210 is stored as 00 00 02 10.
  // The string is overwritten in place and never grows here.
  for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = char(v >> (24 - 8 * i));
}
std::string BE32(UInt32 v) {
  Bytes b(4, '\0');
  Put32(&b, 0, v);
  return b;
}

// A fixture whose first sound description is rewritten by `edit`. The movie atom of the fixtures
// comes last, so its growing or shrinking moves no sample: only the sizes of the atoms that hold
// the description change.
Bytes WithDescription(const std::string& fixture, const std::function<void(Bytes*)>& edit) {
  // Binary mode and the unformatted stream iterator keep every byte, including zeros and line
  // ends, so the offsets found below are true file offsets.
  std::ifstream in(Fixture(fixture), std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<size_t> parents;  // the atoms from 'moov' down to 'stsd'
  size_t at = 0, end = file.size();
  // Each round steps over siblings by their size field until the type matches, then narrows `end`
  // to that atom and moves past its 8-byte header to its children. An atom at 1000 of size 600
  // gives end = 1600 and at = 1008. The multi-character constants compare equal to Get32 because
  // the compiler packs them first character highest.
  for (UInt32 type : {'moov', 'trak', 'mdia', 'minf', 'stbl', 'stsd'}) {
    while (at + 8 <= end && Get32(file, at + 4) != type) at += Get32(file, at);
    EXPECT_LE(at + 8, end) << "no atom " << type;
    if (type == 'moov') {
      // Chunk offsets in a movie count from the start of the file. Media data after the movie atom
      // would shift with an edit and those offsets would then point at the wrong bytes.
      EXPECT_EQ(at + Get32(file, at), file.size()) << "the movie atom comes last";
    }
    parents.push_back(at);
    end = at + Get32(file, at);
    at += 8;
  }
  // The 16 bytes are the atom header (8), the version and flags (4) and the entry count (4). The
  // entry that follows starts with its own size, which the next line uses to cut it out.
  const size_t entry = parents.back() + 16;  // after the version, flags and count of 'stsd'
  Bytes description = file.substr(entry, Get32(file, entry));
  const size_t oldSize = description.size();
  edit(&description);
  // The size field is written after the edit, so an edit may resize the description freely without
  // keeping the field right itself.
  Put32(&description, 0, UInt32(description.size()));
  file.replace(entry, oldSize, description);
  // All six enclosing atoms change by the same amount, 'stsd' included. With a parent of 600 and a
  // description going from 100 to 60 bytes, the sum is 600 + 60 - 100 = 560; adding before
  // subtracting keeps the unsigned arithmetic from passing below zero.
  for (size_t parent : parents) Put32(&file, parent, UInt32(Get32(file, parent) + description.size() - oldSize));
  return file;
}

// The offset of an atom among the extensions of a sound description of version 0 or 1.
size_t ExtensionAt(const Bytes& description, UInt32 type) {
  // The version is the high half of the word at 16. Version 0 has 36 bytes of fixed fields;
  // version 1 adds four 4-byte fields, so its extensions start at 52.
  size_t at = Get32(description, 16) >> 16 == 1 ? 52 : 36;
  while (at + 8 <= description.size() && Get32(description, at + 4) != type) at += Get32(description, at);
  EXPECT_LE(at + 8, description.size()) << "no extension " << type;
  return at;
}

// A 'chan' atom: version and flags, tag, bitmap, and descriptions of these labels.
Bytes ChanAtom(UInt32 tag, UInt32 bitmap, const std::vector<UInt32>& labels, UInt32 claimed = 0) {
  // A nonzero `claimed` replaces the true number of descriptions, which makes an atom whose count
  // disagrees with its length. Zero means the true count, so an atom cannot be made to claim none
  // while holding some.
  Bytes body = BE32(0) + BE32(tag) + BE32(bitmap) + BE32(claimed ? claimed : UInt32(labels.size()));
  // Each description takes 20 bytes: the label, the flags and three 4-byte coordinates, all zero
  // but the label. Three labels thus give an atom of 8 + 16 + 60 = 84 bytes.
  for (UInt32 label : labels) body += BE32(label) + BE32(0) + Bytes(12, '\0');
  return BE32(UInt32(8 + body.size())) + "chan" + body;
}

// The new atom may differ in length from the old one, since WithDescription corrects the enclosing
// sizes afterwards. The description must already hold a 'chan' atom, as ExtensionAt expects to
// find it.
void ReplaceChan(Bytes* description, const Bytes& chan) {
  const size_t at = ExtensionAt(*description, 'chan');
  description->replace(at, Get32(*description, at), chan);
}

class Metering : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    // The base class goes first, because sessions that a test left running end while the host
    // shuts down. The reset comes after that, so it does not take them away early.
    tltest::CHostTest::TearDown();
    TLMem_FailAllocation(0);
    TLQT_Reset();
  }
  // Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function
  // returning void. After a failure the tests go on with whatever reference the command left.
  long Open(const std::string& name) {
    CLongint movie;
    CText path(CommandPath(Fixture(name)));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0) << name;
    return movie.Long();
  }
  void SetTime(long movie, long time) { EXPECT_EQ(Call("TL_SetCurrentTime", {movie, time}), 0); }
  long StartVolume(long movie, const char* mix, long* session) {
    // The reference starts at a nonzero 77, so a zero seen after a refused start proves that the
    // command cleared it. The value is handed back on failure too, for the tests to check.
    CLongint s(77);
    CString m(mix);
    const long err = Call("TL_StartVolumeMeteringSession", {s, movie, m});
    *session = s.Long();
    return err;
  }
  long End(const char* command, long session) {
    // The command gets a copy of the reference and clears only that. The caller's number stays as
    // it was, which lets a test pass an ended session a second time.
    CLongint ref(session);
    return Call(command, {ref});
  }
  long StartFreq(long movie, const char* mix, long bands, long* session) {
    // As for volume sessions, 77 makes a cleared reference distinguishable from an untouched one.
    CLongint s(77);
    CString m(mix);
    const long err = Call("TL_StartFreqMeteringSession", {s, movie, m, bands});
    *session = s.Long();
    return err;
  }
};

TEST_F(Metering, VolumeLevelsOfTheTonePerMixAndSilencePastTheSound) {
  const long movie = Open("both.mov");
  const struct {
    // The sound itself is mono, so the number of levels follows from the mix asked for and not
    // from the track: "momx" gives one, "stmx" and "dcly" give two.
    const char* mix;
    long channels;
  } cases[] = {{"momx", 1}, {"stmx", 2}, {"dcly", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mix);
    long session = 0;
    ASSERT_EQ(StartVolume(movie, c.mix, &session), 0);
    ASSERT_NE(session, 0);
    // The time is set after the session starts, so the levels must follow the movie's current time
    // and not the time at the start. 250 lies well inside the tone.
    SetTime(movie, 250);
    // Three elements are more than any mix yields, so the sizes checked below show that the
    // command resizes the arrays in both the one and the two channel cases.
    CRealArray levels(3), peaks(3);
    ASSERT_EQ(Call("TL_GetVolumeLevels", {session, levels, peaks}), 0);
    ASSERT_EQ(levels.Size(), c.channels);
    ASSERT_EQ(peaks.Size(), c.channels);
    for (long i = 1; i <= c.channels; ++i) {
      EXPECT_GT(levels.At(i).AsReal(), 0.05);
      EXPECT_GE(peaks.At(i).AsReal(), levels.At(i).AsReal()) << "the peak is at least the average";
      EXPECT_LE(peaks.At(i).AsReal(), 1.0);
    }
    SetTime(movie, 1000);  // the end of the sound
    ASSERT_EQ(Call("TL_GetVolumeLevels", {session, levels, peaks}), 0);
    ASSERT_EQ(levels.Size(), c.channels);
    for (long i = 1; i <= c.channels; ++i) EXPECT_EQ(levels.At(i).AsReal(), 0.0);
    // This end goes through a variable of the test's own, not the End helper, because the cleared
    // reference has to be seen. `session` keeps the old number for the refusal below.
    CLongint ref(session);
    EXPECT_EQ(Call("TL_EndVolumeMeteringSession", {ref}), 0);
    EXPECT_EQ(ref.Long(), 0);
    EXPECT_EQ(End("TL_EndVolumeMeteringSession", session), -50) << "ended sessions are refused";
  }
}

TEST_F(Metering, FrequencyBandsAndLevelsPutTheToneInItsBand) {
  const long movie = Open("sound.mov");
  SetTime(movie, 100);
  // 8 kHz: bands of 4000 / b hertz; 440 Hz falls in band 1 of 8 and band 2 of 16 (from 1).
  const struct {
    const char* mix;
    // A request for 40 bands is cut to 32. Each is then 4000 / 32 = 125 Hz wide, and 440 / 125 =
    // 3.52 puts the tone in the fourth.
    long asked, granted, channels, toneBand;
  } cases[] = {{"stmx", 8, 8, 2, 1}, {"momx", 16, 16, 1, 2}, {"momx", 40, 32, 1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    long session = 0;
    ASSERT_EQ(StartFreq(movie, c.mix, c.asked, &session), 0);
    CRealArray bands(2);
    ASSERT_EQ(Call("TL_GetFreqMeteringBands", {session, bands}), 0);
    ASSERT_EQ(bands.Size(), c.granted);
    // A band is reported by its middle frequency: 8 bands are 500 Hz wide, so the first one reads
    // 2000 / 8 = 250.
    EXPECT_DOUBLE_EQ(bands.At(1).AsReal(), 2000.0 / c.granted);
    // The grid starts at one by one and must be resized to a row for each channel and a column for
    // each band.
    CReal2DArray levels(1, 1);
    ASSERT_EQ(Call("TL_GetFrequencyLevels", {session, levels}), 0);
    ASSERT_EQ(levels.Size(), c.channels);
    for (long ch = 1; ch <= c.channels; ++ch) {
      ASSERT_EQ(levels.Columns(ch), c.granted);
      // The comparison is strict, so equal levels keep the lower band; a silent channel would
      // report band 1 and fail on the level check that follows.
      long highest = 1;
      for (long k = 1; k <= c.granted; ++k)
        if (levels.At(ch, k).AsReal() > levels.At(ch, highest).AsReal()) highest = k;
      EXPECT_EQ(highest, c.toneBand) << "channel " << ch;
      EXPECT_GT(levels.At(ch, highest).AsReal(), 0.1);
    }
    CLongint ref(session);
    EXPECT_EQ(Call("TL_EndFreqMeteringSession", {ref}), 0);
    EXPECT_EQ(ref.Long(), 0);
  }
}

TEST_F(Metering, FreeingAMovieEndsItsSessions) {
  const long movie = Open("sound.mov");
  long volume = 0, freq = 0;
  // A volume and a frequency session run on the same movie at once, so freeing it has to end
  // sessions of both kinds.
  ASSERT_EQ(StartVolume(movie, "stmx", &volume), 0);
  ASSERT_EQ(StartFreq(movie, "momx", 8, &freq), 0);
  CLongint ref(movie);
  ASSERT_EQ(Call("TL_FreeMovie", {ref}), 0);
  CRealArray levels, peaks, bands;
  CReal2DArray grid(1, 1);
  EXPECT_EQ(Call("TL_GetVolumeLevels", {volume, levels, peaks}), -50);
  EXPECT_EQ(Call("TL_GetFreqMeteringBands", {freq, bands}), -50);
  EXPECT_EQ(Call("TL_GetFrequencyLevels", {freq, grid}), -50);
  // Ending is refused as well: the sessions are already gone with the movie, so there is nothing
  // left to end twice.
  EXPECT_EQ(End("TL_EndVolumeMeteringSession", volume), -50);
  EXPECT_EQ(End("TL_EndFreqMeteringSession", freq), -50);
}

TEST_F(Metering, BadReferencesMixesAndArraysAreRefused) {
  const long movie = Open("sound.mov");
  long session = 0;
  // A movie reference that is unknown or zero gives -2010, while a bad mix on a good movie gives
  // -50, the general parameter error.
  EXPECT_EQ(StartVolume(12345, "stmx", &session), -2010);
  EXPECT_EQ(session, 0) << "the reference is cleared";
  EXPECT_EQ(StartFreq(0, "stmx", 8, &session), -2010);
  EXPECT_EQ(StartVolume(movie, "mono", &session), -50);
  // "st" is a shortened mix name: the name must match in full, not merely start like one that is
  // known.
  EXPECT_EQ(StartFreq(movie, "st", 8, &session), -50);
  EXPECT_EQ(session, 0);
  long volume = 0, freq = 0;
  ASSERT_EQ(StartVolume(movie, "momx", &volume), 0);
  ASSERT_EQ(StartFreq(movie, "momx", 8, &freq), 0);
  CRealArray levels(2), peaks;
  // An array of longints stands in for the wrong kind of array in the refusal below.
  CLongintArray wrong(2);
  CReal2DArray grid(1, 1);
  // Session references of the two kinds are not interchangeable, though both are live and belong
  // to the same movie.
  EXPECT_EQ(Call("TL_GetVolumeLevels", {freq, levels, peaks}), -50) << "a session of the other kind";
  EXPECT_EQ(levels.Size(), 0) << "the real array is emptied first";
  EXPECT_EQ(Call("TL_GetVolumeLevels", {volume, wrong, peaks}), -50);
  EXPECT_EQ(Call("TL_GetFreqMeteringBands", {volume, levels}), -50);
  EXPECT_EQ(Call("TL_GetFrequencyLevels", {freq, levels}), -50) << "a one-dimensional array";
  EXPECT_EQ(Call("TL_GetFrequencyLevels", {volume, grid}), -50);
  // Using the wrong end command is refused too, so a volume session can only be ended as one.
  EXPECT_EQ(End("TL_EndFreqMeteringSession", volume), -50);
  // The sessions left running end at shut-down (the sanitizer build checks nothing leaks).
}

// The peak array may be a real array or left undefined (no peaks asked for); any other kind is
// refused before anything is metered.
TEST_F(Metering, PeakArrayIsRealOrUndefined) {
  const long movie = Open("sound.mov");
  SetTime(movie, 100);
  long session = 0;
  ASSERT_EQ(StartVolume(movie, "stmx", &session), 0);
  // All arrays start with five elements, so an emptied array (0), an untouched one (5) and a
  // filled one (2 for "stmx") can be told apart.
  CRealArray levels(5);
  CLongintArray longs(5);
  EXPECT_EQ(Call("TL_GetVolumeLevels", {session, levels, longs}), -50);
  EXPECT_EQ(levels.Size(), 0);
  EXPECT_EQ(longs.Size(), 5) << "an array of another kind is not emptied";
  CVar undefined;
  // The session refused the previous call only for its peak array, and the same session meters
  // normally here.
  EXPECT_EQ(Call("TL_GetVolumeLevels", {session, levels, undefined}), 0);
  ASSERT_EQ(levels.Size(), 2);
  EXPECT_GT(levels.At(1).AsReal(), 0.05);
  // Real arrays are emptied first, also when the session is refused.
  CRealArray peaks(4);
  EXPECT_EQ(Call("TL_GetVolumeLevels", {4242L, levels, peaks}), -50);
  EXPECT_EQ(levels.Size(), 0);
  EXPECT_EQ(peaks.Size(), 0);
}

TEST_F(Metering, SampleInfoOfSoundTracksAndRefusals) {
  const long sound = Open("sound.mov"), both = Open("both.mov");
  const struct {
    long movie, track, err;
    double rate;
    // The refusals cover three different errors: track 1 of both.mov exists but is not a sound
    // track, track 9 does not exist, and 4242 is no movie.
    long channels, bits;
  } cases[] = {
      {sound, 1, 0, 8000, 1, 16}, {both, 2, 0, 8000, 1, 16},
      {both, 1, -2018, 0, 0, 0},  {both, 9, -2009, 0, 0, 0}, {4242, 1, -2010, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    // The -1 values are no valid result, so the zeros expected with each error prove that the
    // command clears its results when it refuses.
    CReal rate(-1);
    CLongint channels(-1), bits(-1);
    EXPECT_EQ(Call("TL_GetAudioSampleInfo", {c.movie, c.track, rate, channels, bits}), c.err);
    EXPECT_EQ(rate.Real(), c.rate);
    EXPECT_EQ(channels.Long(), c.channels);
    EXPECT_EQ(bits.Long(), c.bits);
  }
}

// The layouts that ffmpeg writes in 'chan' atoms, and the sample formats of the fixtures.
TEST_F(Metering, ChannelLayoutsAndSampleInfoOfTheFixtures) {
  const struct {
    const char* file;
    std::vector<long> labels;
    long channels, bits;
  } cases[] = {
      {"sound.mov", {42}, 1, 16},                      // tag 100, 1: mono
      {"quad.mov", {1, 2, 5, 6}, 4, 16},               // tag 108, 4: quadraphonic
      {"surround.mov", {1, 2, 3, 4, 5, 6}, 6, 16},     // the channel bitmap 0x3F
      {"alac.mov", {1, 2}, 2, 24},                     // tag 101, 2: stereo; 24 bits from the flags
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const long movie = Open(c.file);
    // Nine elements exceed the longest layout here, six, so a correct size means the array was cut
    // down.
    CLongintArray labels(9);
    EXPECT_EQ(Call("TL_GetAudioChannelLayout", {movie, 1L, labels}), 0);
    ASSERT_EQ(labels.Size(), long(c.labels.size()));
    // The command's arrays count from 1 and the vector from 0, hence i + 1.
    for (size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(labels.At(long(i + 1)).AsLong(), c.labels[i]) << i;
    CReal rate;
    CLongint channels, bits;
    EXPECT_EQ(Call("TL_GetAudioSampleInfo", {movie, 1L, rate, channels, bits}), 0);
    EXPECT_EQ(rate.Real(), 8000);
    EXPECT_EQ(channels.Long(), c.channels);
    EXPECT_EQ(bits.Long(), c.bits);
  }
}

// Every layout tag, as a 'chan' atom can hold it: the named tags by the whole tag (a tag whose
// channel count is not the table's is not in the table), channel descriptions, the bitmap, and
// the tags without labels.
TEST_F(Metering, ChannelLayoutTagsGiveTheirLabels) {
  struct Row {
    UInt32 tag;
    std::vector<long> labels;
  };
  // A tag holds the layout's number in its high word and its channel count in the low word: (121U
  // << 16) | 6 is layout 121 with six channels, and so has six labels. Label order counts: 121 and
  // 124 name the same six channels in different orders.
  std::vector<Row> named = {
      {(100U << 16) | 1, {42}},
      {(101U << 16) | 2, {1, 2}},
      {(102U << 16) | 2, {301, 302}},
      {(103U << 16) | 2, {38, 39}},
      {(104U << 16) | 2, {204, 205}},
      {(105U << 16) | 2, {206, 207}},
      {(106U << 16) | 2, {1, 2}},
      {(107U << 16) | 4, {200, 201, 202, 203}},
      {(108U << 16) | 4, {1, 2, 5, 6}},
      {(109U << 16) | 5, {1, 2, 5, 6, 3}},
      {(110U << 16) | 6, {1, 2, 5, 6, 3, 9}},
      {(111U << 16) | 8, {1, 2, 5, 6, 3, 9, 10, 11}},
      {(112U << 16) | 8, {1, 2, 5, 6, 13, 15, 16, 18}},
      {(113U << 16) | 3, {1, 2, 3}},
      {(114U << 16) | 3, {3, 1, 2}},
      {(115U << 16) | 4, {1, 2, 3, 9}},
      {(116U << 16) | 4, {3, 1, 2, 9}},
      {(117U << 16) | 5, {1, 2, 3, 5, 6}},
      {(118U << 16) | 5, {1, 2, 5, 6, 3}},
      {(119U << 16) | 5, {1, 3, 2, 5, 6}},
      {(120U << 16) | 5, {3, 1, 2, 5, 6}},
      {(121U << 16) | 6, {1, 2, 3, 4, 5, 6}},
      {(122U << 16) | 6, {1, 2, 5, 6, 3, 4}},
      {(123U << 16) | 6, {1, 3, 2, 5, 6, 4}},
      {(124U << 16) | 6, {3, 1, 2, 5, 6, 4}},
      {(125U << 16) | 7, {1, 2, 3, 4, 5, 6, 9}},
      {(126U << 16) | 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {(127U << 16) | 8, {3, 7, 8, 1, 2, 5, 6, 4}},
      {(128U << 16) | 8, {1, 2, 3, 4, 5, 6, 33, 34}},
      {(129U << 16) | 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {(130U << 16) | 8, {1, 2, 3, 4, 5, 6, 38, 39}},
      {(131U << 16) | 3, {1, 2, 9}},
      {(132U << 16) | 4, {1, 2, 5, 6}},
      {(133U << 16) | 3, {1, 2, 4}},
      {(134U << 16) | 4, {1, 2, 4, 9}},
      {(135U << 16) | 5, {1, 2, 4, 5, 6}},
      {(136U << 16) | 4, {1, 2, 3, 4}},
      {(137U << 16) | 5, {1, 2, 3, 4, 9}},
      {(138U << 16) | 5, {1, 2, 5, 6, 4}},
      {(139U << 16) | 6, {1, 2, 5, 6, 3, 9}},
      {(140U << 16) | 7, {1, 2, 5, 6, 3, 33, 34}},
      {(141U << 16) | 6, {1, 2, 5, 6, 3, 9}},
      {(142U << 16) | 7, {1, 2, 5, 6, 3, 9, 4}},
      {(143U << 16) | 7, {1, 2, 5, 6, 3, 33, 34}},
      {(144U << 16) | 8, {1, 2, 5, 6, 3, 33, 34, 9}},
  };
  // The table numbers run from 100 to 144, which is 45 tags, so a row lost in an edit is noticed.
  ASSERT_EQ(named.size(), 45u);
  struct Case {
    Bytes chan;
    std::vector<long> labels;
  };
  std::vector<Case> cases;
  for (const Row& row : named) cases.push_back({ChanAtom(row.tag, 0, {}), row.labels});
  // With tag 0 the labels are taken from the descriptions, in the order in which they stand.
  cases.push_back({ChanAtom(0, 0, {5, 9, 301}), {5, 9, 301}});                      // descriptions
  cases.push_back({ChanAtom(0, 0, {}), {}});
  // With tag 0x10000 the bitmap decides, and bit n gives label n + 1: 0x20005 has bits 0, 2 and 17
  // set, which gives 1, 3 and 18.
  cases.push_back({ChanAtom(0x10000, 0x20005, {}), {1, 3, 18}});                   // bits 0, 2, 17
  cases.push_back({ChanAtom(0x10000, 0x40000 | 0x2, {}), {2}});                     // bit 18 names none
  // A tag without known labels still gives one -1 for each channel in its low word, here 16.
  cases.push_back({ChanAtom((145U << 16) | 16, 0, {}), std::vector<long>(16, -1)});
  cases.push_back({ChanAtom((146U << 16) | 21, 0, {}), std::vector<long>(21, -1)});
  // Discrete channels are labelled 0x10000 plus the channel's index from 0.
  cases.push_back({ChanAtom((147U << 16) | 3, 0, {}), {0x10000, 0x10001, 0x10002}});  // discrete
  cases.push_back({ChanAtom((101U << 16) | 3, 0, {}), {-1, -1, -1}});  // stereo's high word, 3 channels
  cases.push_back({ChanAtom((100U << 16) | 2, 0, {}), {-1, -1}});
  cases.push_back({ChanAtom((200U << 16) | 2, 0, {}), {-1, -1}});  // not a tag of the table
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // The tag stands at 12 in the atom, after the 8-byte header and the version and flags.
    SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << Get32(c.chan, 12));
    const std::string path = PathInRoot("layout" + std::to_string(i) + ".mov");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the movie is opened. quad.mov carries every case, though it has four channels: the
    // number of labels comes from the layout, not from the sound.
    std::ofstream(path, std::ios::binary) << WithDescription("quad.mov", [&](Bytes* d) { ReplaceChan(d, c.chan); });
    CLongint movie;
    ASSERT_EQ(Call("TL_NewMovieFromFile", {movie, CommandPath(path)}), 0);
    // Thirty elements are more than the longest layout, 21, so each case must also shrink the
    // array.
    CLongintArray labels(30);
    EXPECT_EQ(Call("TL_GetAudioChannelLayout", {movie, 1L, labels}), 0);
    ASSERT_EQ(labels.Size(), long(c.labels.size()));
    for (size_t k = 0; k < c.labels.size(); ++k) EXPECT_EQ(labels.At(long(k + 1)).AsLong(), c.labels[k]) << k;
    // Each movie is freed before the next is opened, so the 55 cases do not pile up open movies.
    CLongint ref(movie.Long());
    EXPECT_EQ(Call("TL_FreeMovie", {ref}), 0);
  }
}

// Without a 'chan' atom QuickTime gives the mono and stereo layouts of one or two channels. When
// it gives no layout the labels come from the channel count (1 and 2 for two channels, 42 for
// each of any other count) with the query's error; a description too short to hold its channel
// count gives no label and is never read past its end.
TEST_F(Metering, ChannelLayoutFallsBackOnTheChannelCount) {
  const struct {
    const char* what;
    const char* fixture;
    // The damaged layouts claim more descriptions than the atom holds: nine with one present, or
    // one with none. Renaming 'chan' to "free" at offset 4, the type field, hides the layout
    // without moving a byte. The channel count takes bytes 24 and 25, so 16 bytes end before it
    // and 25 bytes cut it in half.
    std::function<void(Bytes*)> edit;
    long err;
    std::vector<long> labels;
  } cases[] = {
      {"two channels, a damaged layout", "alac.mov",
       [](Bytes* d) { ReplaceChan(d, ChanAtom(0, 0, {1}, 9)); }, -2041, {1, 2}},
      {"four channels, a damaged layout", "quad.mov",
       [](Bytes* d) { ReplaceChan(d, ChanAtom(0, 0, {}, 1)); }, -2041, {42, 42, 42, 42}},
      {"four channels, no layout", "quad.mov",
       [](Bytes* d) { d->replace(ExtensionAt(*d, 'chan') + 4, 4, "free"); }, -2195, {42, 42, 42, 42}},
      {"one channel, no layout", "sound.mov",
       [](Bytes* d) { d->replace(ExtensionAt(*d, 'chan') + 4, 4, "free"); }, 0, {42}},
      {"two channels, no layout", "alac.mov",
       [](Bytes* d) { d->replace(ExtensionAt(*d, 'chan') + 4, 4, "free"); }, 0, {1, 2}},
      {"a description of 16 bytes", "sound.mov", [](Bytes* d) { d->resize(16); }, -50, {}},
      {"a description of 25 bytes", "sound.mov", [](Bytes* d) { d->resize(25); }, -50, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string path = PathInRoot("fallback" + std::to_string(i) + ".mov");
    // The file is closed at the end of the statement, before the command below reads it.
    std::ofstream(path, std::ios::binary) << WithDescription(c.fixture, c.edit);
    CLongint movie;
    ASSERT_EQ(Call("TL_NewMovieFromFile", {movie, CommandPath(path)}), 0);
    // Three elements at the start show that the array is emptied even when no label can be given.
    CLongintArray labels(3);
    EXPECT_EQ(Call("TL_GetAudioChannelLayout", {movie, 1L, labels}), c.err);
    ASSERT_EQ(labels.Size(), long(c.labels.size()));
    for (size_t k = 0; k < c.labels.size(); ++k) EXPECT_EQ(labels.At(long(k + 1)).AsLong(), c.labels[k]) << k;
  }
}

TEST_F(Metering, ChannelLayoutOfTheMonoToneAndRefusals) {
  // The sound is track 2 of this movie, so the refusals below can use track 1 as one that exists
  // but has no sound.
  const long both = Open("both.mov");
  CLongintArray labels(3);
  EXPECT_EQ(Call("TL_GetAudioChannelLayout", {both, 2L, labels}), 0);
  ASSERT_EQ(labels.Size(), 1);
  EXPECT_EQ(labels.At(1).AsLong(), 42) << "mono";
  const struct {
    long track, err;
  } refusals[] = {{1, -2018}, {7, -2009}};
  for (const auto& c : refusals) {
    // A fresh array of two for each refusal, so that an empty one afterwards is this call's doing.
    CLongintArray emptied(2);
    EXPECT_EQ(Call("TL_GetAudioChannelLayout", {both, c.track, emptied}), c.err);
    EXPECT_EQ(emptied.Size(), 0);
  }
  CRealArray wrong(2);
  EXPECT_EQ(Call("TL_GetAudioChannelLayout", {both, 2L, wrong}), -50);
  EXPECT_EQ(Call("TL_GetAudioChannelLayout", {999L, 2L, labels}), -2010);
}

}  // namespace
