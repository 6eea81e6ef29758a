/*
 * Reads the channel layout and sample format of sound tracks, and meters the volume and frequency
 * levels of playing movies. A metering session is a heap record kept in one of two lists, and the
 * reference given to the host is that record's address. Each command that takes a session looks
 * the address up in its list before using it. InitAudioMetering must run before a session can
 * start, and DeinitAudioMetering ends those still open. The level commands work out the channel
 * count, size a block for it, let QuickTime fill the block and copy it into the host's array.
 */
#include "AudioMetering.h"

#include <stddef.h>
#include <stdlib.h>

#include <algorithm>

#include "Commands.h"
#include "GenericList.h"
#include "GlueBinding.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "Movie.h"
#include "Movies.h"
#include "PStrings.h"
#include "QuickTimeErrors.h"

namespace {

// Null until InitAudioMetering and again after DeinitAudioMetering; the lookups then find no
// session and the start commands answer memFullErr.
generic_list* gVolumeMeteringSessions = nullptr;
generic_list* gFrequencyMeteringSessions = nullptr;

// The reference is compared with the listed addresses before it is read as a session, so 0, an
// ended session or a stray number gives null.
VolumeMeteringSession* LiveVolumeSession(long reference) {
  void* object = reinterpret_cast<void*>(reference);
  return IsAVolumeMeteringSession(object) ? static_cast<VolumeMeteringSession*>(object) : nullptr;
}

// The lists are separate, so a volume session's reference is not accepted here.
FreqMeteringSession* LiveFreqSession(long reference) {
  void* object = reinterpret_cast<void*>(reference);
  return IsAFreqMeteringSession(object) ? static_cast<FreqMeteringSession*>(object) : nullptr;
}

// Switches the session's metering off while its movie lives, then unlists and frees it.
void EndVolumeSession(void* item, void*) {
  VolumeMeteringSession* session = static_cast<VolumeMeteringSession*>(item);
  // The session holds a plain pointer to its movie, which may be gone by now, so the pointer is
  // checked before it is used.
  if (CMovieFactory::IsAMovie(session->movie))
    SetMovieAudioVolumeMeteringEnabled(session->movie->GetMovie(), session->mix, false);
  // This changes the list, which is why walks that end sessions go through ForEachInCopy.
  GenericListRemove(gVolumeMeteringSessions, session);
  free(session);
}

void EndFreqSession(void* item, void*) {
  FreqMeteringSession* session = static_cast<FreqMeteringSession*>(item);
  if (CMovieFactory::IsAMovie(session->movie)) {
    UInt32 none = 0;
    // Asking for zero bands switches frequency metering off. The call takes a pointer because it
    // also writes back the number of bands it grants.
    SetMovieAudioFrequencyMeteringNumBands(session->movie->GetMovie(), session->mix, &none);
  }
  GenericListRemove(gFrequencyMeteringSessions, session);
  free(session);
}

// The movie is only compared by address here, so it need not be alive for its sessions to be
// found.
void EndVolumeSessionOfMovie(void* item, void* movie) {
  if (static_cast<VolumeMeteringSession*>(item)->movie == movie) EndVolumeSession(item, nullptr);
}

void EndFreqSessionOfMovie(void* item, void* movie) {
  if (static_cast<FreqMeteringSession*>(item)->movie == movie) EndFreqSession(item, nullptr);
}

Boolean VolumeSessionIsOf(const void* item, const void* movie) {
  return static_cast<const VolumeMeteringSession*>(item)->movie == movie;
}

Boolean FreqSessionIsOf(const void* item, const void* movie) {
  return static_cast<const FreqMeteringSession*>(item)->movie == movie;
}

// Runs proc over a copy of the list, so that the proc may unlist items.
void ForEachInCopy(generic_list* list, GenericListProc proc, void* refCon) {
  if (list == nullptr) return;
  generic_list* copy = GenericListCopy(list);
  // The copy holds the same item pointers, so destroying it leaves the sessions alone. The
  // fallback below walks from the last index down, so that removing an item does not shift those
  // still to come.
  if (copy != nullptr) {
    GenericListForEach(copy, proc, refCon);
    GenericListDestroy(copy);
  } else {
    // No memory for the copy: take the items one at a time.
    for (long i = GenericListCount(list) - 1; i >= 0; --i) proc(GenericListItem(list, i), refCon);
  }
}

// An array of another type is left as it is, so a wrong argument does not lose the caller's data.
void EmptyIfReal(CArray* array) {
  if (array != nullptr && array->IsArrayReal()) array->SetArraySize(0);
}

// The sound track of a movie and track id, and its first sample description: -2010 for a bad
// movie, -2009 for no such track, -2018 for a track that is not a sound track.
long FindSoundDescription(long movie, long trackID, SoundDescriptionHandle* desc) {
  *desc = nullptr;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  Media media = GetTrackMedia(track);
  if (media == nullptr) return MoviesErrorOr(invalidMedia);
  OSType type = 0;
  GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  if (type != 'soun') return mediaTypesDontMatch;
  // Starts empty; GetMediaSampleDescription resizes it to fit. On success the handle passes to the
  // caller, who must dispose of it; on failure it is freed here and the result stays null.
  Handle h = NewHandle(0);
  if (h == nullptr) return memFullErr;
  GetMediaSampleDescription(media, 1, (SampleDescriptionHandle)h);
  const OSErr err = GetMoviesError();
  if (err != noErr) {
    DisposeHandle(h);
    return err;
  }
  *desc = (SoundDescriptionHandle)h;
  return noErr;
}

// Whether both the handle and the size the description gives itself hold its first `size` bytes.
bool SoundDescriptionHolds(SoundDescriptionHandle desc, size_t size) {
  const long handleSize = GetHandleSize((Handle)desc);
  // The second test makes sure that descSize, the 4-byte first field, can be read at all for the
  // next line.
  if (handleSize < (long)size || handleSize < (long)sizeof(SInt32)) return false;
  return (**desc).descSize >= (SInt32)size;
}

// The layout tags that name their channels (high word and channel count), with their labels.
struct LayoutLabelsRow {
  // The high word identifies the layout and the low word is its channel count: (101 << 16) | 2 is
  // 6619138. Rows with fewer than 8 channels end in zeros.
  UInt32 tag;
  long labels[8];
};
// Labels stand in channel order, which is the whole difference between some rows: 113 and 114 hold
// the same three labels, as 1, 2, 3 and as 3, 1, 2.
const LayoutLabelsRow kLayoutLabels[] = {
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
// Not in the table, because its labels are computed for whatever channel count the tag carries.
constexpr UInt32 kDiscreteInOrder = 147;

// Fills the labels of a layout; paramErr when the array cannot hold them.
OSErr LayoutLabels(const AudioChannelLayout* layout, UInt32 size, CArray* labels) {
  // The tag selects the source of the labels: 0 means the descriptions in the layout, 0x10000
  // means the bitmap, and any other tag is itself the key.
  const UInt32 tag = layout->mChannelLayoutTag;
  if (tag == 0) {
    // The layout's own count is not taken beyond what the block can hold. With a 12-byte header
    // and 20-byte descriptions, a block of 52 bytes has room for 2, even if the layout claims 6.
    // The subtraction needs a size of at least the header, which the caller has checked.
    const UInt32 room = (size - offsetof(AudioChannelLayout, mChannelDescriptions)) / sizeof(AudioChannelDescription);
    const long n = (long)std::min(layout->mNumberChannelDescriptions, room);
    OSErr err = labels->SetArraySize(n);
    for (long i = 0; err == noErr && i < n; ++i) labels->AtPut(i + 1, (long)layout->mChannelDescriptions[i].mChannelLabel);
    return err;
  }
  // Bit b stands for label b + 1, for bits 0 to 17. A bitmap of 0x33 has bits 0, 1, 4 and 5 set
  // and gives the labels 1, 2, 5, 6. The first loop counts the bits because the array must have
  // its size before it is filled.
  if (tag == 0x10000) {
    long n = 0;
    for (int bit = 0; bit <= 17; ++bit) n += (layout->mChannelBitmap >> bit) & 1;
    OSErr err = labels->SetArraySize(n);
    for (int bit = 0, i = 1; err == noErr && bit <= 17; ++bit)
      if ((layout->mChannelBitmap >> bit) & 1) labels->AtPut(i++, (long)(bit + 1));
    return err;
  }
  // The low word of the tag is the channel count, so the array gets its proper size even for a tag
  // the table does not know.
  const long n = (long)(tag & 0xFFFF);
  OSErr err = labels->SetArraySize(n);
  if (err != noErr) return err;
  // A tag without a row keeps these -1 labels and still answers noErr.
  for (long i = 1; i <= n; ++i) labels->AtPut(i, -1L);
  if ((tag >> 16) == kDiscreteInOrder) {
    // The labels count up from 0x10000: three channels give 65536, 65537 and 65538.
    for (long i = 1; i <= n; ++i) labels->AtPut(i, (long)(0x10000 + i - 1));
    return noErr;
  }
  for (const LayoutLabelsRow& row : kLayoutLabels) {
    // The whole tag is compared, so a known high word with another channel count does not match.
    if (row.tag != tag) continue;
    // n is the row's own channel count, at most its 8 labels.
    for (long i = 1; i <= n && row.labels[i - 1] != 0; ++i) labels->AtPut(i, row.labels[i - 1]);
    break;
  }
  return noErr;
}

}  // namespace

// A second call keeps the lists, and the sessions in them. If a list cannot be made it stays null,
// and starting a session of that kind answers memFullErr.
void InitAudioMetering() {
  if (gVolumeMeteringSessions == nullptr) gVolumeMeteringSessions = GenericListCreate();
  if (gFrequencyMeteringSessions == nullptr) gFrequencyMeteringSessions = GenericListCreate();
}

// The sessions must end before the lists go, since ending one removes it from its list.
void DeinitAudioMetering() {
  ForEachInCopy(gVolumeMeteringSessions, &EndVolumeSession, nullptr);
  ForEachInCopy(gFrequencyMeteringSessions, &EndFreqSession, nullptr);
  GenericListDestroy(gVolumeMeteringSessions);
  GenericListDestroy(gFrequencyMeteringSessions);
  gVolumeMeteringSessions = nullptr;
  gFrequencyMeteringSessions = nullptr;
}

bool VolumeMeteringSessionForMovieExists(CMovie* movie) {
  return gVolumeMeteringSessions != nullptr &&
         GenericListFind(gVolumeMeteringSessions, &VolumeSessionIsOf, movie) != nullptr;
}

bool FreqMeteringSessionForMovieExists(CMovie* movie) {
  return gFrequencyMeteringSessions != nullptr &&
         GenericListFind(gFrequencyMeteringSessions, &FreqSessionIsOf, movie) != nullptr;
}

// While the movie still passes IsAMovie, this also switches its metering off; after that it just
// unlists and frees the sessions. The test first saves copying the list for a movie without
// sessions.
void EndVolumeMeteringSessionsForMovie(CMovie* movie) {
  if (VolumeMeteringSessionForMovieExists(movie))
    ForEachInCopy(gVolumeMeteringSessions, &EndVolumeSessionOfMovie, movie);
}

// The same for frequency sessions; a movie can have sessions in both lists, so both functions are
// needed to end them all.
void EndFreqMeteringSessionsForMovie(CMovie* movie) {
  if (FreqMeteringSessionForMovieExists(movie))
    ForEachInCopy(gFrequencyMeteringSessions, &EndFreqSessionOfMovie, movie);
}

// Compares addresses without reading through the pointer, so it can be asked about any value.
bool IsAVolumeMeteringSession(const void* session) {
  return session != nullptr && gVolumeMeteringSessions != nullptr &&
         GenericListContains(gVolumeMeteringSessions, session);
}

bool IsAFreqMeteringSession(const void* session) {
  return session != nullptr && gFrequencyMeteringSessions != nullptr &&
         GenericListContains(gFrequencyMeteringSessions, session);
}

OSErr GetMovieAudioDeviceNumChannels(Movie movie, long* count) {
  *count = 0;
  UInt32 size = 0;
  // The layout varies in length, so its size is asked for first and the block is allocated to
  // match.
  OSErr err = (OSErr)QTGetMoviePropertyInfo(movie, kQTPropertyClass_Audio, kQTAudioPropertyID_DeviceChannelLayout,
                                            nullptr, &size, nullptr);
  if (err != noErr) return err;
  // A size below the fixed header would make the subtraction further down wrap around to a huge
  // unsigned number.
  if (size < offsetof(AudioChannelLayout, mChannelDescriptions)) return paramErr;
  AudioChannelLayout* layout = static_cast<AudioChannelLayout*>(calloc(1, size));
  if (layout == nullptr) return memFullErr;
  err = (OSErr)QTGetMovieProperty(movie, kQTPropertyClass_Audio, kQTAudioPropertyID_DeviceChannelLayout, size,
                                  layout, nullptr);
  if (err == noErr) {
    // Only the descriptions that the property's size holds are counted.
    const UInt32 room = (size - offsetof(AudioChannelLayout, mChannelDescriptions)) / sizeof(AudioChannelDescription);
    *count = (long)std::min(layout->mNumberChannelDescriptions, room);
  }
  free(layout);
  return err;
}

// Mono and stereo mixes have fixed counts; the device mix is asked for anew on each call, so
// callers size their blocks for the layout reported at that moment.
OSErr GetNumChannelsInMix(CMovie* movie, OSType mix, long* count) {
  *count = 0;
  switch (mix) {
    case kQTAudioMeter_MonoMix: *count = 1; return noErr;
    case kQTAudioMeter_StereoMix: *count = 2; return noErr;
    case kQTAudioMeter_DeviceMix: return GetMovieAudioDeviceNumChannels(movie->GetMovie(), count);
    default: return paramErr;
  }
}

// ---- commands ----

long TL_GetAudioChannelLayout(long movie, long track, CArray* labels) {
  // The type is checked before the array is emptied, so an array of the wrong type keeps its
  // contents.
  if (labels == nullptr || !labels->IsArrayLongint()) return paramErr;
  labels->SetArraySize(0);
  SoundDescriptionHandle desc = nullptr;
  OSErr err = (OSErr)FindSoundDescription(movie, track, &desc);
  if (err != noErr) return err;
  UInt32 size = 0;
  err = (OSErr)QTSoundDescriptionGetPropertyInfo(desc, kQTPropertyClass_SoundDescription,
                                                 kQTSoundDescriptionPropertyID_AudioChannelLayout, nullptr, &size,
                                                 nullptr);
  if (err != noErr) {
    // No layout: the usual labels of the description's channel count, with the query's error. A
    // description too short to hold the count gives none.
    const long n = SoundDescriptionHolds(desc, offsetof(SoundDescription, numChannels) + sizeof(SInt16))
                       ? (**desc).numChannels
                       : 0;
    DisposeHandle((Handle)desc);
    // Two channels get the labels 1 and 2; any other count gets 42 for each channel, so a mono
    // track gives the single label 42. The array is filled although the command still returns an
    // error.
    if (n > 0 && labels->SetArraySize(n) == noErr)
      for (long i = 1; i <= n; ++i) labels->AtPut(i, n == 2 ? i : 42L);
    return err;
  }
  // Too small a size skips the allocation, so a null layout has two possible causes; the return
  // below tells them apart by testing the size again.
  AudioChannelLayout* layout =
      size >= offsetof(AudioChannelLayout, mChannelDescriptions) ? static_cast<AudioChannelLayout*>(calloc(1, size)) : nullptr;
  if (layout == nullptr) {
    DisposeHandle((Handle)desc);
    return size >= offsetof(AudioChannelLayout, mChannelDescriptions) ? memFullErr : paramErr;
  }
  err = (OSErr)QTSoundDescriptionGetProperty(desc, kQTPropertyClass_SoundDescription,
                                             kQTSoundDescriptionPropertyID_AudioChannelLayout, size, layout, nullptr);
  // The layout is a separate block by now, so the description can go whether or not the call
  // succeeded.
  DisposeHandle((Handle)desc);
  if (err == noErr) err = LayoutLabels(layout, size, labels);
  free(layout);
  return err;
}

long TL_GetAudioSampleInfo(long movie, long track, double* rate, long* channels, long* bits) {
  *rate = 0;
  *channels = 0;
  *bits = 0;
  SoundDescriptionHandle desc = nullptr;
  OSErr err = (OSErr)FindSoundDescription(movie, track, &desc);
  if (err != noErr) return err;
  AudioStreamBasicDescription asbd{};
  err = (OSErr)QTSoundDescriptionGetProperty(desc, kQTPropertyClass_SoundDescription,
                                             kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof asbd,
                                             &asbd, nullptr);
  DisposeHandle((Handle)desc);
  if (err != noErr) return err;
  *rate = asbd.mSampleRate;
  *channels = (long)asbd.mChannelsPerFrame;
  *bits = (long)asbd.mBitsPerChannel;
  // Apple Lossless can report 0 bits per channel and give the source depth in its format flags
  // instead: 1 is 16 bits, 2 is 20, 3 is 24 and 4 is 32. Other flag values leave the answer at 0.
  if (*bits == 0 && asbd.mFormatID == 'alac') {
    static const long kAppleLosslessBits[] = {0, 16, 20, 24, 32};
    if (asbd.mFormatFlags >= 1 && asbd.mFormatFlags <= 4) *bits = kAppleLosslessBits[asbd.mFormatFlags];
  }
  return noErr;
}

long TL_StartVolumeMeteringSession(long* session, long movie, unsigned char* mix) {
  *session = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  const OSType type = StringToOSType(mix);
  // The same three mixes that GetNumChannelsInMix knows, so the level commands can size their
  // blocks for any session started here.
  if (type != kQTAudioMeter_MonoMix && type != kQTAudioMeter_StereoMix && type != kQTAudioMeter_DeviceMix)
    return paramErr;
  if (gVolumeMeteringSessions == nullptr) return memFullErr;
  // Allocated with calloc, so it must be released with free, as EndVolumeSession does.
  VolumeMeteringSession* s = static_cast<VolumeMeteringSession*>(calloc(1, sizeof(VolumeMeteringSession)));
  if (s == nullptr) return memFullErr;
  s->movie = object;
  s->mix = type;
  OSErr err = (OSErr)SetMovieAudioVolumeMeteringEnabled(object->GetMovie(), type, true);
  // Listed last, once metering is on: from here the reference is valid for the other commands.
  if (err == noErr) err = GenericListAdd(gVolumeMeteringSessions, s);
  if (err != noErr) {
    free(s);
    return err;
  }
  *session = reinterpret_cast<long>(s);
  return noErr;
}

// The caller's reference is set to 0 only when a session was ended; an unknown reference is left
// as it was.
long TL_EndVolumeMeteringSession(long* session) {
  VolumeMeteringSession* s = LiveVolumeSession(*session);
  if (s == nullptr) return paramErr;
  EndVolumeSession(s, nullptr);
  *session = 0;
  return noErr;
}

long TL_GetVolumeLevels(long session, CArray* levels, CArray* peaks) {
  // Emptied before any check, so a failed call does not leave levels from an earlier one.
  EmptyIfReal(levels);
  EmptyIfReal(peaks);
  VolumeMeteringSession* s = LiveVolumeSession(session);
  if (s == nullptr || levels == nullptr || !levels->IsArrayReal()) return paramErr;
  // Peaks are optional: null or an undefined array means that they are not wanted, a real array
  // receives them, and any other type is an error.
  const bool wantPeaks = peaks != nullptr && peaks->IsArrayReal();
  if (peaks != nullptr && !wantPeaks && !peaks->IsUndefined()) return paramErr;
  long n = 0;
  OSErr err = GetNumChannelsInMix(s->movie, s->mix, &n);
  if (err != noErr) return err;
  // The struct's header plus one Float32 per channel, so a stereo mix needs 8 bytes after the
  // header.
  const size_t size = offsetof(QTAudioVolumeLevels, level) + (size_t)n * sizeof(Float32);
  QTAudioVolumeLevels* average = static_cast<QTAudioVolumeLevels*>(calloc(1, size));
  QTAudioVolumeLevels* peak = wantPeaks ? static_cast<QTAudioVolumeLevels*>(calloc(1, size)) : nullptr;
  // Either block may be the one that failed; free accepts null, so both can be released without a
  // test.
  if (average == nullptr || (wantPeaks && peak == nullptr)) {
    free(average);
    free(peak);
    return memFullErr;
  }
  // The caller fills in the channel count to tell QuickTime how many levels the block has room
  // for.
  average->numChannels = (UInt32)n;
  if (peak != nullptr) peak->numChannels = (UInt32)n;
  err = (OSErr)GetMovieAudioVolumeLevels(s->movie->GetMovie(), s->mix, average, peak);
  // Both arrays get their size before either is filled, so a failure to grow the second is met
  // before any level is written.
  if (err == noErr) err = levels->SetArraySize(n);
  if (err == noErr && peak != nullptr) err = peaks->SetArraySize(n);
  if (err == noErr) {
    for (long c = 0; c < n; ++c) {
      levels->AtPut(c + 1, (double)average->level[c]);
      if (peak != nullptr) peaks->AtPut(c + 1, (double)peak->level[c]);
    }
  } else {
    // On an error both arrays are emptied, so levels and peaks do not come back with different
    // lengths.
    EmptyIfReal(levels);
    EmptyIfReal(peaks);
  }
  free(average);
  free(peak);
  return err;
}

long TL_StartFreqMeteringSession(long* session, long movie, unsigned char* mix, long bands) {
  *session = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  const OSType type = StringToOSType(mix);
  if (type != kQTAudioMeter_MonoMix && type != kQTAudioMeter_StereoMix && type != kQTAudioMeter_DeviceMix)
    return paramErr;
  if (gFrequencyMeteringSessions == nullptr) return memFullErr;
  FreqMeteringSession* s = static_cast<FreqMeteringSession*>(calloc(1, sizeof(FreqMeteringSession)));
  if (s == nullptr) return memFullErr;
  s->movie = object;
  s->mix = type;
  s->bandsRequested = (UInt32)bands;
  // Goes in as the wanted number of bands and is overwritten with the number granted. The other
  // frequency commands size their blocks by the granted number, while bandsRequested keeps what
  // the caller asked for.
  s->bandsGranted = (UInt32)bands;
  OSErr err = (OSErr)SetMovieAudioFrequencyMeteringNumBands(object->GetMovie(), type, &s->bandsGranted);
  if (err == noErr) err = GenericListAdd(gFrequencyMeteringSessions, s);
  if (err != noErr) {
    free(s);
    return err;
  }
  *session = reinterpret_cast<long>(s);
  return noErr;
}

long TL_EndFreqMeteringSession(long* session) {
  // A volume session's reference fails here, as it is not in the frequency list.
  FreqMeteringSession* s = LiveFreqSession(*session);
  if (s == nullptr) return paramErr;
  EndFreqSession(s, nullptr);
  *session = 0;
  return noErr;
}

long TL_GetFreqMeteringBands(long session, CArray* frequencies) {
  EmptyIfReal(frequencies);
  FreqMeteringSession* s = LiveFreqSession(session);
  if (s == nullptr || frequencies == nullptr || !frequencies->IsArrayReal()) return paramErr;
  const UInt32 b = s->bandsGranted;
  // At least one element is allocated, because calloc may return null for zero elements and that
  // would be taken for lack of memory.
  Float32* block = static_cast<Float32*>(calloc(b > 0 ? b : 1, sizeof(Float32)));
  if (block == nullptr) return memFullErr;
  OSErr err = (OSErr)GetMovieAudioFrequencyMeteringBandFrequencies(s->movie->GetMovie(), s->mix, b, block);
  // One element per granted band, which may differ from the number asked for at the start.
  if (err == noErr) err = frequencies->SetArraySize((long)b);
  if (err == noErr)
    for (UInt32 k = 0; k < b; ++k) frequencies->AtPut((long)k + 1, (double)block[k]);
  else
    EmptyIfReal(frequencies);
  free(block);
  return err;
}

long TL_GetFrequencyLevels(long session, CArray* levels) {
  // Tested once and kept, because the array is emptied before the session is checked and the same
  // answer is needed again afterwards.
  const bool real2D = levels != nullptr && levels->Is2DArrayReal();
  if (real2D) levels->SetArraySize(0);
  FreqMeteringSession* s = LiveFreqSession(session);
  if (s == nullptr || !real2D) return paramErr;
  long n = 0;
  OSErr err = GetNumChannelsInMix(s->movie, s->mix, &n);
  if (err != noErr) return err;
  const long b = (long)s->bandsGranted;
  // One Float32 for each band of each channel: 2 channels of 8 bands take 16 values, or 64 bytes,
  // after the header.
  const size_t size = offsetof(QTAudioFrequencyLevels, level) + (size_t)(n * b) * sizeof(Float32);
  QTAudioFrequencyLevels* block = static_cast<QTAudioFrequencyLevels*>(calloc(1, size));
  if (block == nullptr) return memFullErr;
  // Both counts describe the block to QuickTime and must match the n and b used for its size.
  block->numChannels = (UInt32)n;
  block->numFrequencyBands = (UInt32)b;
  err = (OSErr)GetMovieAudioFrequencyLevels(s->movie->GetMovie(), s->mix, block);
  // The rows are sized first (a locked array cannot grow), then filled with the array locked.
  if (err == noErr) err = levels->SetArraySize2D(n, b);
  if (err == noErr) {
    // Held for the copying loops only; it is released at the end of this block, before the array
    // can be resized again.
    SArrayLocker lock(levels);
    // The block holds the bands of channel 1, then those of channel 2, and so on. With 8 bands,
    // channel 2, band 3 is level[10], and goes to row 2, column 3.
    for (long c = 1; c <= n; ++c)
      for (long k = 1; k <= b; ++k) levels->AtPut(c, k, (double)block->level[(c - 1) * b + (k - 1)]);
  }
  // Also undoes a partly successful sizing, so an error comes back with an empty array.
  if (err != noErr) levels->SetArraySize(0);
  free(block);
  return err;
}

TL_GLUE(TL_GetAudioChannelLayout)
TL_GLUE(TL_GetAudioSampleInfo)
TL_GLUE(TL_StartVolumeMeteringSession)
TL_GLUE(TL_EndVolumeMeteringSession)
TL_GLUE(TL_GetVolumeLevels)
TL_GLUE(TL_StartFreqMeteringSession)
TL_GLUE(TL_EndFreqMeteringSession)
TL_GLUE(TL_GetFreqMeteringBands)
TL_GLUE(TL_GetFrequencyLevels)
