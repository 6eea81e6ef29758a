// Audio metering: volume and frequency levels computed from the movie's sound samples at its
// current time, and the movie's audio device layout.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "BigEndian.h"
#include "MacMemory.h"
#include "Movies.h"

namespace {

// At 44100 Hz the window lasts about 5.8 ms. Its length also sets the spacing of the DFT bins:
// 44100 / 256, about 172 Hz.
constexpr long kWindowFrames = 256;  // frames metered from the current time on
constexpr UInt32 kMaxBands = 32;
constexpr UInt32 kDeviceChannels = 2;  // the stand-in's audio device is stereo

// The frequency bands granted per movie and mix.
std::map<std::pair<Movie, OSType>, UInt32>& Bands() {
  // Built on first use and shared by all calls. A missing entry means that no bands are granted
  // for that movie and mix, so asking for frequency levels fails.
  static std::map<std::pair<Movie, OSType>, UInt32> bands;
  return bands;
}

// The channel count of a mix; 0 for a mix that is not known.
UInt32 MixChannels(OSType mix) {
  // The public calls also use the 0 as their test for a bad mix and answer paramErr.
  switch (mix) {
    case kQTAudioMeter_MonoMix: return 1;
    case kQTAudioMeter_StereoMix: return 2;
    case kQTAudioMeter_DeviceMix: return kDeviceChannels;
    default: return 0;
  }
}

// The window of sound at the movie's current time, mixed to `channels` channels (values -1...1),
// and the sound's sample rate (0 when there is no sound there).
struct CWindow {
  // Indexed [channel][frame]. Each channel keeps its full kWindowFrames values; frames that could
  // not be read stay 0, so callers need no length check.
  std::vector<std::vector<double>> channel;
  double rate = 0;
};

// One sample as a fraction of full scale. 8-bit 'raw ' is unsigned around 128: 128 gives 0 and 0
// gives -1. Other 8-bit sound is signed. In 16 bits 'sowt' has the low byte first, so 00 40 is
// 16384 and gives 0.5; the remaining formats have the high byte first. Widths not handled here
// decode as silence.
double Decode(const unsigned char* p, OSType format, int bytes) {
  if (format == 'raw ') return bytes == 1 ? (p[0] - 128) / 128.0 : 0;
  if (bytes == 1) return (signed char)p[0] / 128.0;
  if (bytes != 2) return 0;
  const int16_t v = format == 'sowt' ? (int16_t)(p[0] | (p[1] << 8)) : (int16_t)((p[0] << 8) | p[1]);
  return v / 32768.0;
}

// Starts from a window of silence and overwrites what it can read. Each early return therefore
// gives a full-length silent window with rate 0, not an error.
CWindow ReadWindow(Movie m, UInt32 channels) {
  CWindow window;
  window.channel.assign(channels, std::vector<double>(kWindowFrames, 0.0));
  // Takes the first enabled sound track; further sound tracks are not mixed in.
  Track track = GetMovieIndTrackType(m, 1, 'soun', movieTrackMediaType | movieTrackEnabledOnly);
  if (track == nullptr) return window;
  Media media = GetTrackMedia(track);
  // A negative media time means the track has no media at the movie's current time.
  const TimeValue mediaTime = TrackTimeToMediaTime(GetMovieTime(m, nullptr), track);
  if (media == nullptr || mediaTime < 0) return window;
  // The window may span several runs of samples: read on until it is full or the sound ends.
  Handle data = NewHandle(0);
  Handle desc = NewHandle(0);
  // Both go at the end, also when an exception leaves the reading.
  const std::unique_ptr<Ptr, void (*)(Handle)> disposeData(data, DisposeHandle), disposeDesc(desc, DisposeHandle);
  // Tested after the owners exist, so if one allocation failed the other handle is still disposed;
  // unique_ptr skips its deleter for null.
  if (data == nullptr || desc == nullptr) return window;
  long filled = 0;
  TimeValue time = mediaTime;
  while (filled < kWindowFrames) {
    long size = 0, count = 0;
    TimeValue perSample = 0;
    // Asks for no more than the frames still missing. A failure ends the loop but keeps the frames
    // of earlier runs. The size of desc is checked before it is read as a SoundDescription.
    if (GetMediaSample(media, data, 0, &size, time, nullptr, &perSample, (SampleDescriptionHandle)desc,
                       nullptr, kWindowFrames - filled, &count, nullptr) != noErr ||
        count <= 0 || GetHandleSize(desc) < (long)sizeof(SoundDescription))
      break;
    const SoundDescription* sd = reinterpret_cast<const SoundDescription*>(*desc);
    const OSType format = sd->dataFormat;
    // At least 1, because the count is a divisor below, both in the frame size and in the mono
    // average.
    const int sourceChannels = sd->numChannels > 0 ? sd->numChannels : 1;
    const int bytes = sd->sampleSize / 8;
    const bool pcm = format == 'twos' || format == 's16b' || format == 'sowt' || format == 'raw ';
    // Compressed sound stops here, before the rate is set, so it meters as silence with rate 0.
    // The test on bytes also keeps frameBytes from being 0.
    if (!pcm || bytes <= 0) break;
    // A 16.16 fixed-point number that must be read as unsigned: 44100 is 0xAC440000, which would
    // be negative as a signed value.
    window.rate = (double)(UInt32)sd->sampleRate / 65536.0;
    const long frameBytes = (long)bytes * sourceChannels;
    // Bounded by the room left in the window, the bytes delivered and the samples reported. With
    // 512 bytes of 16-bit stereo, 512 / 4 allows 128 frames.
    const long frames = std::min<long>({kWindowFrames - filled, size / frameBytes, count});
    if (frames <= 0) break;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*data);
    std::vector<double> in(sourceChannels);
    for (long f = 0; f < frames; ++f) {
      for (int c = 0; c < sourceChannels; ++c) in[c] = Decode(p + f * frameBytes + c * bytes, format, bytes);
      for (UInt32 c = 0; c < channels; ++c) {
        double v = 0;
        // A mono mix averages the source channels, which keeps it within -1...1. A wider mix takes
        // them one to one and repeats the last: a mono source feeds both left and right, and
        // source channels beyond the mix are dropped.
        if (channels == 1) {
          for (double x : in) v += x;
          v /= sourceChannels;
        } else {
          v = in[std::min<int>((int)c, sourceChannels - 1)];
        }
        window.channel[c][filled + f] = v;
      }
    }
    filled += frames;
    // Moves on in media time by the duration of the frames used. Counting a duration of 0 as 1
    // makes sure the next read starts later.
    time += frames * (perSample > 0 ? perSample : 1);
  }
  return window;
}

}  // namespace

// Checks its arguments and stores nothing: GetMovieAudioVolumeLevels computes levels afresh on
// each call, whether or not metering was enabled.
OSStatus SetMovieAudioVolumeMeteringEnabled(Movie m, OSType whatMixToMeter, Boolean) {
  if (m == nullptr || MixChannels(whatMixToMeter) == 0) return paramErr;
  return noErr;
}

// The caller fills in numChannels beforehand, and it must equal the mix's channel count. Averages
// are RMS values and peaks are the largest absolute sample, both from this one window. The peak
// structure may be null.
OSStatus GetMovieAudioVolumeLevels(Movie m, OSType whatMixToMeter, QTAudioVolumeLevels* averageLevels,
                                   QTAudioVolumeLevels* peakHoldLevels) {
  const UInt32 n = MixChannels(whatMixToMeter);
  if (m == nullptr || n == 0 || averageLevels == nullptr || averageLevels->numChannels != n) return paramErr;
  if (peakHoldLevels != nullptr && peakHoldLevels->numChannels != n) return paramErr;
  const CWindow window = ReadWindow(m, n);
  for (UInt32 c = 0; c < n; ++c) {
    double sum = 0, peak = 0;
    for (double v : window.channel[c]) {
      sum += v * v;
      peak = std::max(peak, std::fabs(v));
    }
    // Divides by the whole window, so missing frames count as silence: 0.5 in half of the frames
    // gives sqrt(0.125), about 0.35, while the peak stays 0.5.
    averageLevels->level[c] = (Float32)std::sqrt(sum / kWindowFrames);
    if (peakHoldLevels != nullptr) peakHoldLevels->level[c] = (Float32)peak;
  }
  return noErr;
}

// The count is capped at kMaxBands and written back, so a request for 40 returns 32. The caller
// must pass the returned count to GetMovieAudioFrequencyLevels.
OSStatus SetMovieAudioFrequencyMeteringNumBands(Movie m, OSType whatMixToMeter, UInt32* ioNumBands) {
  if (m == nullptr || MixChannels(whatMixToMeter) == 0 || ioNumBands == nullptr) return paramErr;
  *ioNumBands = std::min(*ioNumBands, kMaxBands);
  // Zero bands turns frequency metering off for this mix; otherwise a new count replaces the
  // earlier one.
  if (*ioNumBands == 0)
    Bands().erase({m, whatMixToMeter});
  else
    Bands()[{m, whatMixToMeter}] = *ioNumBands;
  return noErr;
}

// Gives the centre of each of numBands equal bands between 0 and half the sample rate. Needs no
// earlier grant. At 44100 Hz, 4 bands are 5512.5 Hz wide, with the first centres at 2756.25 and
// 8268.75.
OSStatus GetMovieAudioFrequencyMeteringBandFrequencies(Movie m, OSType whatMixToMeter, UInt32 numBands,
                                                       Float32* outBandFrequencies) {
  if (m == nullptr || MixChannels(whatMixToMeter) == 0 || outBandFrequencies == nullptr || numBands == 0 ||
      numBands > kMaxBands)
    return paramErr;
  // One channel is enough, as the sample rate does not depend on the mix.
  double rate = ReadWindow(m, 1).rate;
  if (rate <= 0) rate = 44100;  // no sound at this time: the bands of the usual rate
  const double width = rate / 2 / numBands;
  for (UInt32 k = 0; k < numBands; ++k) outBandFrequencies[k] = (Float32)((k + 0.5) * width);
  return noErr;
}

// Works only after SetMovieAudioFrequencyMeteringNumBands has granted bands for the same movie and
// mix, and levels must carry exactly that band count and the mix's channel count.
OSStatus GetMovieAudioFrequencyLevels(Movie m, OSType whatMixToMeter, QTAudioFrequencyLevels* levels) {
  const UInt32 n = MixChannels(whatMixToMeter);
  if (m == nullptr || n == 0 || levels == nullptr || levels->numChannels != n) return paramErr;
  const auto granted = Bands().find({m, whatMixToMeter});
  if (granted == Bands().end() || levels->numFrequencyBands != granted->second) return paramErr;
  const UInt32 b = granted->second;
  const CWindow window = ReadWindow(m, n);
  // A DFT of the window; bin j (1...N/2) falls in band j * b / (N/2).
  constexpr long kBins = kWindowFrames / 2;
  for (UInt32 c = 0; c < n; ++c) {
    std::vector<double> band(b, 0.0);
    // Bin 0, the constant offset of the signal, is left out.
    for (long j = 1; j <= kBins; ++j) {
      double re = 0, im = 0;
      for (long t = 0; t < kWindowFrames; ++t) {
        const double angle = 2 * M_PI * j * t / kWindowFrames;
        re += window.channel[c][t] * std::cos(angle);
        im -= window.channel[c][t] * std::sin(angle);
      }
      // Scaled so that a sine of amplitude 1 lying exactly on a bin below the last gives 1.
      const double magnitude = std::sqrt(re * re + im * im) * 2 / kWindowFrames;
      // The half-bin shift keeps bin N/2 inside the last band. With 4 bands, bin 32 gives 0.98 and
      // lands in band 0, bin 33 gives 1.02 and lands in band 1, and bin 128 gives 3.98 and lands
      // in band 3.
      const UInt32 k = std::min<UInt32>(b - 1, (UInt32)((j - 0.5) * b / kBins));
      // A band shows its strongest bin, not a sum, so its level does not grow with the number of
      // bins it covers.
      band[k] = std::max(band[k], magnitude);
    }
    // Stored channel after channel: with 4 bands, band 1 of the second channel is at index 5. The
    // clamp matters in the last bin, where samples alternating between 1 and -1 would give 2.
    for (UInt32 k = 0; k < b; ++k) levels->level[c * b + k] = (Float32)std::min(1.0, band[k]);
  }
  return noErr;
}

// Each output pointer may be null, and none is written on an error.
OSStatus QTGetMoviePropertyInfo(Movie m, OSType propClass, OSType propID, OSType* propType, UInt32* propValueSize,
                                UInt32* propertyFlags) {
  if (m == nullptr) return paramErr;
  if (propClass != kQTPropertyClass_Audio || propID != kQTAudioPropertyID_DeviceChannelLayout)
    return kQTPropertyNotSupportedErr;
  if (propType != nullptr) *propType = 'clay';
  // A 12-byte header plus two 20-byte descriptions: 52 bytes.
  if (propValueSize != nullptr)
    *propValueSize = offsetof(AudioChannelLayout, mChannelDescriptions) + kDeviceChannels * sizeof(AudioChannelDescription);
  if (propertyFlags != nullptr) *propertyFlags = 1;  // readable
  return noErr;
}

// Relies on QTGetMoviePropertyInfo to check the property and give the size; a larger buffer is
// accepted and its tail left alone.
OSStatus QTGetMovieProperty(Movie m, OSType propClass, OSType propID, UInt32 propValueSize, void* propValueAddress,
                            UInt32* propValueSizeUsed) {
  UInt32 size = 0;
  const OSStatus err = QTGetMoviePropertyInfo(m, propClass, propID, nullptr, &size, nullptr);
  if (err != noErr) return err;
  if (propValueAddress == nullptr || propValueSize < size) return paramErr;
  // Assembled in a byte buffer because the descriptions run past the end of the AudioChannelLayout
  // struct, which declares room for just one.
  std::vector<unsigned char> bytes(size, 0);
  AudioChannelLayout layout{};
  // The layout tag stays 0, which in Core Audio means that the channel descriptions define the
  // layout.
  layout.mNumberChannelDescriptions = kDeviceChannels;
  std::memcpy(bytes.data(), &layout, offsetof(AudioChannelLayout, mChannelDescriptions));
  for (UInt32 c = 0; c < kDeviceChannels; ++c) {
    AudioChannelDescription d{};
    d.mChannelLabel = c + 1;  // left, right
    std::memcpy(bytes.data() + offsetof(AudioChannelLayout, mChannelDescriptions) + c * sizeof(d), &d, sizeof(d));
  }
  std::memcpy(propValueAddress, bytes.data(), size);
  if (propValueSizeUsed != nullptr) *propValueSizeUsed = size;
  return noErr;
}

namespace {

// What a sound description says of its sound: the fixed fields of its version, and the layout of
// its 'chan' extension and the bit depth of its Apple Lossless cookie when it has them.
struct CSoundFacts {
  double rate = 0;
  OSType format = 0;
  UInt32 channels = 0, bits = 0, flags = 0, framesPerPacket = 1;
  // Points into the description's handle and is not owned, so it is valid only while that handle
  // is neither moved, resized nor disposed.
  const UInt8* chan = nullptr;  // the 'chan' atom's body after its version and flags
  UInt32 chanSize = 0;
  // Kept apart from "no 'chan' atom" so that a bad layout fails the layout property alone; the
  // stream description can still be read.
  bool chanDamaged = false;
};

// The body of the first atom of a type among the atoms of [p, p + size); null when there is none
// or the atoms do not hold together before it.
const UInt8* FindAtom(const UInt8* p, size_t size, OSType type, UInt32* bodySize) {
  // An atom is a 4-byte size that counts its own 8-byte header, a 4-byte type, then the body.
  // Refusing sizes below 8 prevents an endless loop on 0, and refusing sizes above the rest keeps
  // the body in bounds.
  while (size >= 8) {
    const UInt32 atomSize = tlqt::Get32(p);
    if (atomSize < 8 || atomSize > size) return nullptr;
    if (tlqt::Get32(p + 4) == type) {
      *bodySize = atomSize - 8;
      return p + 8;
    }
    p += atomSize;
    size -= atomSize;
  }
  return nullptr;
}

// paramErr for a description too short for its version's fields.
OSStatus ReadSoundFacts(SoundDescriptionHandle desc, CSoundFacts* facts) {
  if (desc == nullptr || *desc == nullptr) return paramErr;
  const long handleSize = GetHandleSize((Handle)desc);
  // The smaller of the declared size and the real handle size, so a wrong descSize cannot lead
  // reads past the handle.
  const long size = (**desc).descSize < handleSize ? (**desc).descSize : handleSize;
  if (size < (long)sizeof(SoundDescription)) return paramErr;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*desc);
  const SoundDescription& sd = **desc;
  facts->format = sd.dataFormat;
  long fixed = sizeof(SoundDescription);
  if (sd.version == 2) {
    fixed = 72;
    if (size < fixed) return paramErr;
    double rate;
    // Copied with memcpy because the offsets in the handle need not suit a double's alignment.
    // These fixed fields are taken in the machine's own byte order, unlike the extension atoms,
    // which go through Get32.
    std::memcpy(&rate, bytes + 40, sizeof rate);
    facts->rate = rate;
    std::memcpy(&facts->channels, bytes + 48, 4);
    std::memcpy(&facts->bits, bytes + 56, 4);
    std::memcpy(&facts->flags, bytes + 60, 4);
  } else {
    if (sd.version == 1) fixed = sizeof(SoundDescriptionV1);
    facts->rate = (double)(UInt32)sd.sampleRate / 65536.0;
    facts->channels = sd.numChannels > 0 ? (UInt32)sd.numChannels : 1;
    const bool pcm = sd.dataFormat == 'twos' || sd.dataFormat == 's16b' || sd.dataFormat == 'sowt' ||
                     sd.dataFormat == 'raw ';
    // Zero for formats other than these PCM ones, which makes their bytes per frame come out as 0
    // later.
    facts->bits = pcm ? (UInt32)sd.sampleSize : 0;
  }
  if (size <= fixed) return noErr;
  const UInt8* extensions = bytes + fixed;
  const size_t extensionsSize = size_t(size - fixed);
  UInt32 chanSize = 0;
  if (const UInt8* chan = FindAtom(extensions, extensionsSize, 'chan', &chanSize)) {
    // Version and flags, tag, bitmap, description count, then the descriptions.
    if (chanSize < 16 || tlqt::Get32(chan + 12) > (chanSize - 16) / sizeof(AudioChannelDescription)) {
      // The count is compared with a quotient, as count times 20 could overflow. A 56-byte body
      // has room for (56 - 16) / 20 = 2 descriptions.
      facts->chanDamaged = true;
    } else {
      // Skips version and flags, which leaves the tag at 0, the bitmap at 4, the count at 8 and
      // the descriptions from 12 on.
      facts->chan = chan + 4;
      facts->chanSize = chanSize - 4;
    }
  }
  // Apple Lossless: the cookie ('alac', in the 'wave' atom as QuickTime files keep it, or beside
  // the description) gives the frames of a packet and the bit depth of the source.
  if (facts->format == 'alac') {
    UInt32 waveSize = 0, cookieSize = 0;
    const UInt8* cookie = nullptr;
    if (const UInt8* wave = FindAtom(extensions, extensionsSize, 'wave', &waveSize))
      cookie = FindAtom(wave, waveSize, 'alac', &cookieSize);
    if (cookie == nullptr) cookie = FindAtom(extensions, extensionsSize, 'alac', &cookieSize);
    // Four bytes of version and flags, then the 24-byte Apple Lossless configuration, which starts
    // with the frames per packet and has the bit depth in its byte 5. Without a usable cookie,
    // framesPerPacket stays 1.
    if (cookie != nullptr && cookieSize >= 4 + 24) {
      facts->framesPerPacket = tlqt::Get32(cookie + 4);
      // Core Audio gives the source depth of Apple Lossless as format flags 1 to 4, not as bits
      // per channel, which is why bits is set to 0 below.
      switch (cookie[4 + 5]) {
        case 16: facts->flags = 1; break;
        case 20: facts->flags = 2; break;
        case 24: facts->flags = 3; break;
        case 32: facts->flags = 4; break;
        default: break;
      }
      facts->bits = 0;
    }
  }
  return noErr;
}

// Expects facts filled by ReadSoundFacts, which has already checked the description count against
// the atom's size.
UInt32 LayoutSize(const CSoundFacts& facts) {
  if (facts.chan != nullptr)
    return offsetof(AudioChannelLayout, mChannelDescriptions) + tlqt::Get32(facts.chan + 8) * sizeof(AudioChannelDescription);
  return offsetof(AudioChannelLayout, mChannelDescriptions);  // a mono or stereo layout tag
}

}  // namespace

// The description is checked first, so a bad one gives paramErr whatever property is asked for.
OSStatus QTSoundDescriptionGetPropertyInfo(SoundDescriptionHandle desc, OSType propClass, OSType propID,
                                           OSType* propType, UInt32* propValueSize, UInt32* propertyFlags) {
  CSoundFacts facts;
  if (ReadSoundFacts(desc, &facts) != noErr) return paramErr;
  if (propClass != kQTPropertyClass_SoundDescription) return kQTPropertyNotSupportedErr;
  UInt32 size = 0;
  if (propID == kQTSoundDescriptionPropertyID_AudioStreamBasicDescription) {
    size = sizeof(AudioStreamBasicDescription);
  } else if (propID == kQTSoundDescriptionPropertyID_AudioChannelLayout) {
    if (facts.chanDamaged) return invalidSampleDescription;
    // Without a 'chan' atom a layout can be derived for mono and stereo; for other channel counts
    // the speaker positions are unknown.
    if (facts.chan == nullptr && facts.channels != 1 && facts.channels != 2) return kQTPropertyNotSupportedErr;
    size = LayoutSize(facts);
  } else {
    return kQTPropertyNotSupportedErr;
  }
  if (propType != nullptr) *propType = propID;
  if (propValueSize != nullptr) *propValueSize = size;
  if (propertyFlags != nullptr) *propertyFlags = 1;
  return noErr;
}

OSStatus QTSoundDescriptionGetProperty(SoundDescriptionHandle desc, OSType propClass, OSType propID,
                                       UInt32 propValueSize, void* propValueAddress, UInt32* propValueSizeUsed) {
  UInt32 size = 0;
  const OSStatus err = QTSoundDescriptionGetPropertyInfo(desc, propClass, propID, nullptr, &size, nullptr);
  if (err != noErr) return err;
  if (propValueAddress == nullptr || propValueSize < size) return paramErr;
  CSoundFacts facts;
  // The result needs no check: the info call above has just read the same description
  // successfully.
  ReadSoundFacts(desc, &facts);
  if (propID == kQTSoundDescriptionPropertyID_AudioChannelLayout) {
    AudioChannelLayout head{};
    if (facts.chan != nullptr) {
      head.mChannelLayoutTag = tlqt::Get32(facts.chan);
      head.mChannelBitmap = tlqt::Get32(facts.chan + 4);
      head.mNumberChannelDescriptions = tlqt::Get32(facts.chan + 8);
    } else {
      // Core Audio's mono and stereo tags, with the channel count in the low 16 bits. The
      // description count stays 0, so the loop below never touches the null chan.
      head.mChannelLayoutTag = facts.channels == 1 ? (100u << 16) | 1 : (101u << 16) | 2;
    }
    UInt8* out = static_cast<UInt8*>(propValueAddress);
    std::memcpy(out, &head, offsetof(AudioChannelLayout, mChannelDescriptions));
    for (UInt32 i = 0; i < head.mNumberChannelDescriptions; ++i) {
      const UInt8* in = facts.chan + 12 + i * sizeof(AudioChannelDescription);
      AudioChannelDescription d{};
      d.mChannelLabel = tlqt::Get32(in);
      d.mChannelFlags = tlqt::Get32(in + 4);
      for (int k = 0; k < 3; ++k) {
        // The coordinates are floats: their bits are fetched as an integer and copied unchanged,
        // since a numeric conversion would alter the value.
        const UInt32 bits = tlqt::Get32(in + 8 + 4 * k);
        std::memcpy(&d.mCoordinates[k], &bits, 4);
      }
      std::memcpy(out + offsetof(AudioChannelLayout, mChannelDescriptions) + i * sizeof d, &d, sizeof d);
    }
    if (propValueSizeUsed != nullptr) *propValueSizeUsed = size;
    return noErr;
  }
  AudioStreamBasicDescription asbd{};
  asbd.mSampleRate = facts.rate;
  asbd.mFormatID = facts.format;
  asbd.mFormatFlags = facts.flags;
  asbd.mChannelsPerFrame = facts.channels;
  asbd.mBitsPerChannel = facts.bits;
  asbd.mFramesPerPacket = facts.framesPerPacket;
  // PCM has whole bytes per frame: 16 bits in stereo give 16 / 8 * 2 = 4. Apple Lossless frames
  // vary in size, which 0 expresses.
  asbd.mBytesPerFrame = facts.format == 'alac' ? 0 : asbd.mBitsPerChannel / 8 * asbd.mChannelsPerFrame;
  asbd.mBytesPerPacket = asbd.mBytesPerFrame;
  std::memcpy(propValueAddress, &asbd, sizeof asbd);
  if (propValueSizeUsed != nullptr) *propValueSizeUsed = sizeof asbd;
  return noErr;
}
