// Volume and frequency metering sessions on the fixtures' 440 Hz tone (8 kHz mono; sound.mov
// lasts 500, both.mov 1000 in the movie time scale of 1000).
#include <filesystem>
#include <string>

#include "HostFixture.h"
#include "MacMemory.h"
#include "Movies.h"

using namespace tlhost;

namespace {

std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

class Metering : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    TLMem_FailAllocation(0);
    TLQT_Reset();
  }
  long Open(const std::string& name) {
    CLongint movie;
    CText path(HFSPath(Fixture(name)));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0) << name;
    return movie.Long();
  }
  void SetTime(long movie, long time) { EXPECT_EQ(Call("TL_SetCurrentTime", {movie, time}), 0); }
  long StartVolume(long movie, const char* mix, long* session) {
    CLongint s(77);
    CString m(mix);
    const long err = Call("TL_StartVolumeMeteringSession", {s, movie, m});
    *session = s.Long();
    return err;
  }
  long End(const char* command, long session) {
    CLongint ref(session);
    return Call(command, {ref});
  }
  long StartFreq(long movie, const char* mix, long bands, long* session) {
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
    const char* mix;
    long channels;
  } cases[] = {{"momx", 1}, {"stmx", 2}, {"dcly", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mix);
    long session = 0;
    ASSERT_EQ(StartVolume(movie, c.mix, &session), 0);
    ASSERT_NE(session, 0);
    SetTime(movie, 250);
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
    long asked, granted, channels, toneBand;
  } cases[] = {{"stmx", 8, 8, 2, 1}, {"momx", 16, 16, 1, 2}, {"momx", 40, 32, 1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    long session = 0;
    ASSERT_EQ(StartFreq(movie, c.mix, c.asked, &session), 0);
    CRealArray bands(2);
    ASSERT_EQ(Call("TL_GetFreqMeteringBands", {session, bands}), 0);
    ASSERT_EQ(bands.Size(), c.granted);
    EXPECT_DOUBLE_EQ(bands.At(1).AsReal(), 2000.0 / c.granted);
    CReal2DArray levels(1, 1);
    ASSERT_EQ(Call("TL_GetFrequencyLevels", {session, levels}), 0);
    ASSERT_EQ(levels.Size(), c.channels);
    for (long ch = 1; ch <= c.channels; ++ch) {
      ASSERT_EQ(levels.Columns(ch), c.granted);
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
  ASSERT_EQ(StartVolume(movie, "stmx", &volume), 0);
  ASSERT_EQ(StartFreq(movie, "momx", 8, &freq), 0);
  CLongint ref(movie);
  ASSERT_EQ(Call("TL_FreeMovie", {ref}), 0);
  CRealArray levels, peaks, bands;
  CReal2DArray grid(1, 1);
  EXPECT_EQ(Call("TL_GetVolumeLevels", {volume, levels, peaks}), -50);
  EXPECT_EQ(Call("TL_GetFreqMeteringBands", {freq, bands}), -50);
  EXPECT_EQ(Call("TL_GetFrequencyLevels", {freq, grid}), -50);
  EXPECT_EQ(End("TL_EndVolumeMeteringSession", volume), -50);
  EXPECT_EQ(End("TL_EndFreqMeteringSession", freq), -50);
}

TEST_F(Metering, BadReferencesMixesAndArraysAreRefused) {
  const long movie = Open("sound.mov");
  long session = 0;
  EXPECT_EQ(StartVolume(12345, "stmx", &session), -2010);
  EXPECT_EQ(session, 0) << "the reference is cleared";
  EXPECT_EQ(StartFreq(0, "stmx", 8, &session), -2010);
  EXPECT_EQ(StartVolume(movie, "mono", &session), -50);
  EXPECT_EQ(StartFreq(movie, "st", 8, &session), -50);
  EXPECT_EQ(session, 0);
  long volume = 0, freq = 0;
  ASSERT_EQ(StartVolume(movie, "momx", &volume), 0);
  ASSERT_EQ(StartFreq(movie, "momx", 8, &freq), 0);
  CRealArray levels(2), peaks;
  CLongintArray wrong(2);
  CReal2DArray grid(1, 1);
  EXPECT_EQ(Call("TL_GetVolumeLevels", {freq, levels, peaks}), -50) << "a session of the other kind";
  EXPECT_EQ(levels.Size(), 0) << "the real array is emptied first";
  EXPECT_EQ(Call("TL_GetVolumeLevels", {volume, wrong, peaks}), -50);
  EXPECT_EQ(Call("TL_GetFreqMeteringBands", {volume, levels}), -50);
  EXPECT_EQ(Call("TL_GetFrequencyLevels", {freq, levels}), -50) << "a one-dimensional array";
  EXPECT_EQ(Call("TL_GetFrequencyLevels", {volume, grid}), -50);
  EXPECT_EQ(End("TL_EndFreqMeteringSession", volume), -50);
  // The sessions left running end at shut-down (the sanitizer build checks nothing leaks).
}

TEST_F(Metering, SampleInfoOfSoundTracksAndRefusals) {
  const long sound = Open("sound.mov"), both = Open("both.mov");
  const struct {
    long movie, track, err;
    double rate;
    long channels, bits;
  } cases[] = {
      {sound, 1, 0, 8000, 1, 16}, {both, 2, 0, 8000, 1, 16},
      {both, 1, -2018, 0, 0, 0},  {both, 9, -2009, 0, 0, 0}, {4242, 1, -2010, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    CReal rate(-1);
    CLongint channels(-1), bits(-1);
    EXPECT_EQ(Call("TL_GetAudioSampleInfo", {c.movie, c.track, rate, channels, bits}), c.err);
    EXPECT_EQ(rate.Real(), c.rate);
    EXPECT_EQ(channels.Long(), c.channels);
    EXPECT_EQ(bits.Long(), c.bits);
  }
}

TEST_F(Metering, ChannelLayoutOfTheMonoToneAndRefusals) {
  const long both = Open("both.mov");
  CLongintArray labels(3);
  EXPECT_EQ(Call("TL_GetAudioChannelLayout", {both, 2L, labels}), 0);
  ASSERT_EQ(labels.Size(), 1);
  EXPECT_EQ(labels.At(1).AsLong(), 42) << "mono";
  const struct {
    long track, err;
  } refusals[] = {{1, -2018}, {7, -2009}};
  for (const auto& c : refusals) {
    CLongintArray emptied(2);
    EXPECT_EQ(Call("TL_GetAudioChannelLayout", {both, c.track, emptied}), c.err);
    EXPECT_EQ(emptied.Size(), 0);
  }
  CRealArray wrong(2);
  EXPECT_EQ(Call("TL_GetAudioChannelLayout", {both, 2L, wrong}), -50);
  EXPECT_EQ(Call("TL_GetAudioChannelLayout", {999L, 2L, labels}), -2010);
}

}  // namespace
