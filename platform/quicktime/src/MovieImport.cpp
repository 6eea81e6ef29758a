// Movie importers: a file read into a movie of its own (sound read in place, an image decoded
// into one PNG frame, a movie file opened), whose tracks are then placed into the caller's movie.
// Nothing changes in the caller's movie until the file has been read whole and the progress
// procedure has let the import go on.
#include <string.h>

#include <vector>

#include "Aliases.h"
#include "BigEndian.h"
#include "ComponentRegistry.h"
#include "Files.h"
#include "GraphicsComponents.h"
#include "ImageCompression.h"
#include "ImageImport.h"
#include "MacMemory.h"
#include "MovieImportExport.h"
#include "MovieImporting.h"
#include "Movies.h"
#include "QDOffscreen.h"
#include "QuickTimeErrors.h"

namespace tlqt {

namespace {

// A movie disposed of when it goes.
struct SMovie {
  Movie fMovie = nullptr;
  // The default constructor has to be spelled out because declaring the deleted copy constructor
  // suppresses the implicit one. Copying is barred since two owners would dispose of the same
  // movie twice.
  SMovie() = default;
  SMovie(const SMovie&) = delete;
  SMovie& operator=(const SMovie&) = delete;
  ~SMovie() {
    if (fMovie != nullptr) DisposeMovie(fMovie);
  }
};

// The same ownership for a handle. Its field's address is passed where a call fills in a new
// handle, so an early return after that still frees it.
struct SHandle {
  Handle fHandle = nullptr;
  SHandle() = default;
  SHandle(const SHandle&) = delete;
  SHandle& operator=(const SHandle&) = delete;
  ~SHandle() {
    if (fHandle != nullptr) DisposeHandle(fHandle);
  }
};

// Turns a null result from a Movie Toolbox call into an error that is not noErr. The toolbox holds
// only the latest call's error, so this has to run before another toolbox call is made; the
// fallback covers a failure that left no error behind.
OSErr MoviesErrorOr(OSErr fallback) {
  const OSErr err = GetMoviesError();
  return err != noErr ? err : fallback;
}

// ---- sound files ----

struct CSoundLayout {
  OSType format = 0;  // 'twos', 'sowt' or 'raw '
  long rate = 0;
  short channels = 0;
  short bits = 0;
  // Bytes from the start of the file, not of the chunk, because the media refers to the file
  // itself.
  long dataOffset = 0;
  // One frame is one sample for each channel, so 16-bit stereo has 4 bytes to a frame.
  long frames = 0;
};

// Reads the whole data fork into memory, which lets the parsers check each chunk size against the
// bytes really present. The vector's contents count only when noErr is returned.
OSErr ReadFile(const FSSpec& theFile, std::vector<UInt8>* bytes) {
  short ref = 0;
  OSErr err = FSpOpenDF(&theFile, fsRdPerm, &ref);
  if (err != noErr) return err;
  long size = 0;
  err = GetEOF(ref, &size);
  if (err == noErr) {
    bytes->resize(size_t(size));
    long count = size;
    if (size > 0) err = FSRead(ref, &count, bytes->data());
    // A read that stops short without reporting an error is still a failure, as the tail of the
    // buffer would be zeros rather than file data.
    if (err == noErr && count != size) err = eofErr;
  }
  FSClose(ref);
  return err;
}

// Each byte is widened before its shift, so a high byte of 0x80 or more cannot run into the sign
// bit of an int. Bytes 44 AC 00 00 give 0xAC44, which is 44100.
UInt32 Get32LE(const UInt8* p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }
UInt16 Get16LE(const UInt8* p) { return UInt16(p[0] | p[1] << 8); }

// The rate of an 80-bit IEEE extended number (AIFF's 'COMM'), whole hertz; 0 when it is none.
long ExtendedRate(const UInt8* p) {
  // The exponent is 15 bits with a bias of 16383. For 44100 the first two bytes are 40 0E, 16398,
  // giving an exponent of 15.
  const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
  const UInt64 mantissa = Get64(p + 2);
  // Negative numbers, values below 1 and values of 2^32 or more give 0, which CheckPCM then
  // rejects as a rate. The limits also keep the shift below between 32 and 63.
  if ((p[0] & 0x80) != 0 || exponent < 0 || exponent > 31) return 0;
  // The format stores its leading 1 explicitly in bit 63, so shifting right by 63 minus the
  // exponent leaves the integer part and drops the fraction. For 44100 the shift is 48, and AC44
  // in the top 16 bits comes down to 44100.
  return long(mantissa >> (63 - exponent));
}

// Shared last step of both parsers: it validates the layout they filled in and derives the frame
// count from the sample bytes available. The channel and depth checks come first because they keep
// the divisor from being zero. A channel count above 32767 has turned negative in the short and is
// refused as well.
OSErr CheckPCM(CSoundLayout* s, size_t dataBytes) {
  if (s->channels <= 0 || s->rate <= 0) return invalidMovie;
  if (s->bits != 8 && s->bits != 16) return featureUnsupported;
  // The sound description holds the rate as unsigned 16.16 fixed point, whose whole part ends at
  // 65535; 65536 shifted left by 16 would wrap to 0.
  if (s->rate > 65535) return featureUnsupported;
  const size_t frameBytes = size_t(s->channels) * size_t(s->bits / 8);
  // A partial frame at the end is dropped: 1003 bytes of 16-bit stereo make 250 frames, with 3
  // bytes left over.
  s->frames = long(dataBytes / frameBytes);
  return noErr;
}

// Walks the chunks after the 12-byte header and finishes at the first 'data' chunk, so the 'fmt '
// chunk must come before it. Other chunks are skipped, and a file that ends without a 'data' chunk
// is invalid.
OSErr ParseWave(const std::vector<UInt8>& b, CSoundLayout* s) {
  if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0) return invalidMovie;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const UInt8* head = b.data() + at;
    const size_t size = Get32LE(head + 4);
    const size_t body = at + 8;
    // Only the samples may run past the end of the file. Refusing other overlong chunks also keeps
    // the step to the next chunk from overflowing, since by then the size is known to fit in the
    // buffer.
    if (size > b.size() - body) {
      if (memcmp(head, "data", 4) != 0) return invalidMovie;
    }
    const size_t have = size > b.size() - body ? b.size() - body : size;  // a data chunk cut short
    if (memcmp(head, "fmt ", 4) == 0) {
      if (have < 16) return invalidMovie;
      const UInt8* f = b.data() + body;
      UInt16 tag = Get16LE(f);
      // The sub-format's first two bytes sit at offsets 24 and 25 of the chunk, hence the minimum
      // of 26.
      if (tag == 0xFFFE && have >= 26) tag = Get16LE(f + 24);  // WAVE_FORMAT_EXTENSIBLE: its sub-format
      if (tag != 1) return featureUnsupported;
      s->channels = short(Get16LE(f + 2));
      s->rate = long(Get32LE(f + 4));
      s->bits = short(Get16LE(f + 14));
      haveFormat = true;
    } else if (memcmp(head, "data", 4) == 0) {
      if (!haveFormat) return invalidMovie;
      // Eight-bit samples in a WAVE file are unsigned, which is what 'raw ' means; 16-bit ones are
      // signed and little-endian, which is 'sowt'.
      s->format = s->bits == 8 ? OSType('raw ') : OSType('sowt');
      s->dataOffset = long(body);
      return CheckPCM(s, have);
    }
    // Chunks are padded to an even length and the pad byte is not in the size. A 5-byte chunk
    // whose body starts at 20 is followed by one at 26.
    at = body + size + (size & 1);
  }
  return invalidMovie;
}

// The big-endian counterpart of ParseWave, taking both AIFF and AIFC. 'COMM' must come before
// 'SSND', and the parse ends at the first 'SSND'.
OSErr ParseAiff(const std::vector<UInt8>& b, CSoundLayout* s) {
  if (b.size() < 12 || memcmp(b.data(), "FORM", 4) != 0) return invalidMovie;
  const bool aifc = memcmp(b.data() + 8, "AIFC", 4) == 0;
  if (!aifc && memcmp(b.data() + 8, "AIFF", 4) != 0) return invalidMovie;
  bool haveCommon = false;
  long frames = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const UInt8* head = b.data() + at;
    const size_t size = Get32(head + 4);
    const size_t body = at + 8;
    // As in ParseWave, only the sample chunk may be cut short, and the frames are then counted
    // from what is there.
    if (size > b.size() - body && memcmp(head, "SSND", 4) != 0) return invalidMovie;
    const size_t have = size > b.size() - body ? b.size() - body : size;
    if (memcmp(head, "COMM", 4) == 0) {
      // The common fields take 18 bytes, the last 10 of them the extended rate; AIFC adds a
      // four-byte coding at offset 18, so 22 are needed to read it.
      if (have < 18 || (aifc && have < 22)) return invalidMovie;
      const UInt8* c = b.data() + body;
      s->channels = short(Get16(c));
      frames = long(Get32(c + 2));
      s->bits = short(Get16(c + 6));
      s->rate = ExtendedRate(c + 8);
      s->format = 'twos';
      if (aifc) {
        const OSType coding = Get32(c + 18);
        if (coding == 'sowt')
          s->format = 'sowt';
        else if (coding != 'NONE' && coding != 'twos')
          return featureUnsupported;
      }
      haveCommon = true;
    } else if (memcmp(head, "SSND", 4) == 0) {
      if (!haveCommon || have < 8) return invalidMovie;
      // The sample chunk opens with an offset and a block size, 4 bytes each, and the samples
      // start that offset beyond these 8 bytes. With a chunk body at 54 and an offset of 0, they
      // start at 62.
      const size_t skip = Get32(b.data() + body);
      if (skip > have - 8) return invalidMovie;
      s->dataOffset = long(body + 8 + skip);
      const OSErr err = CheckPCM(s, have - 8 - skip);
      if (err != noErr) return err;
      // CheckPCM has counted frames from the bytes, and 'COMM' states a count too; the smaller
      // wins. With 1000 stated and 1002 present, 1000 are used; with 900 present, 900 are.
      if (frames < s->frames) s->frames = frames;  // the data may hold padding
      // Byte order means nothing for one-byte samples, so signed 8-bit sound goes under the one
      // code 'twos'.
      if (s->format == 'sowt' && s->bits == 8) s->format = 'twos';
      return noErr;
    }
    at = body + size + (size & 1);
  }
  return invalidMovie;
}

// A movie of one sound track reading the file's samples where they are.
OSErr ReadSound(OSType subtype, const FSSpec& theFile, SMovie* out) {
  std::vector<UInt8> bytes;
  OSErr err = ReadFile(theFile, &bytes);
  if (err != noErr) return err;
  CSoundLayout s;
  err = subtype == kQTFileTypeWave ? ParseWave(bytes, &s) : ParseAiff(bytes, &s);
  if (err != noErr) return err;
  // A layout may parse correctly and still hold no frames, as with an empty sample chunk. It is
  // refused before a movie is made.
  if (s.frames <= 0) return invalidMovie;
  out->fMovie = NewMovie(0);
  if (out->fMovie == nullptr) return MoviesErrorOr(memFullErr);
  // The alias is the media's data reference; it points the track at the sound file, so no samples
  // are copied.
  SHandle alias;
  err = QTNewAlias(&theFile, reinterpret_cast<AliasHandle*>(&alias.fHandle), true);
  if (err != noErr) return err;
  Track track = NewMovieTrack(out->fMovie, 0, 0, 0x0100);
  if (track == nullptr) return MoviesErrorOr(memFullErr);
  // With the sample rate as the media's time scale, one time unit is one frame. That is why each
  // sample is added below with a duration of 1.
  Media media = NewTrackMedia(track, SoundMediaType, s.rate, alias.fHandle, AliasDataHandlerSubType);
  if (media == nullptr) return MoviesErrorOr(memFullErr);
  SoundDescriptionHandle desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
  if (desc == nullptr) return memFullErr;
  (**desc).descSize = sizeof(SoundDescription);
  (**desc).dataFormat = s.format;
  (**desc).dataRefIndex = 1;
  (**desc).numChannels = s.channels;
  (**desc).sampleSize = s.bits;
  (**desc).sampleRate = UnsignedFixed(UInt32(s.rate) << 16);
  const unsigned long frameBytes = static_cast<unsigned long>(s.channels) * static_cast<unsigned long>(s.bits / 8);
  err = BeginMediaEdits(media);
  if (err == noErr) {
    // The frames go in as a single run of equal samples. One second of 16-bit stereo at 44100 is 4
    // * 44100 = 176400 bytes and 44100 samples.
    err = AddMediaSampleReference(media, s.dataOffset, frameBytes * static_cast<unsigned long>(s.frames), 1,
                                  reinterpret_cast<SampleDescriptionHandle>(desc), s.frames, 0, nullptr);
    // The editing session is closed even when adding failed, and the first error is the one kept.
    const OSErr endErr = EndMediaEdits(media);
    if (err == noErr) err = endErr;
  }
  DisposeHandle(reinterpret_cast<Handle>(desc));
  // The samples belong to the media alone until this places them on the track's time line; without
  // it the movie would have no duration.
  if (err == noErr) err = InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1);
  return err;
}

// ---- images ----

// A movie of one video track holding the image as one PNG frame of one second, written to the
// destination's default data reference.
OSErr ReadImage(const FSSpec& theFile, Movie destination, SMovie* out) {
  // From here each step runs only while err is noErr, instead of returning early, so that the
  // importer, the world and the two handles are released at fixed points whichever step fails.
  ComponentInstance gi = nullptr;
  OSErr err = GetGraphicsImporterForFile(&theFile, &gi);
  if (err != noErr) return err == cantFindHandler ? OSErr(invalidMovie) : err;
  Handle dataRef = nullptr;
  OSType dataRefType = 0;
  err = GetMovieDefaultDataRef(destination, &dataRef, &dataRefType);
  SHandle ownedRef;
  // Handed over before the error is looked at, so the reference is freed on each way out. It stays
  // valid for SetMovieDefaultDataRef further down.
  ownedRef.fHandle = dataRef;
  // Without a default data reference there is nowhere to write the PNG sample, so this is settled
  // before the image is decoded.
  if (err == noErr && dataRef == nullptr) err = noDefaultDataRef;
  Rect bounds = {};
  GWorldPtr world = nullptr;
  ImageDescriptionHandle desc = nullptr;
  Handle data = nullptr;
  if (err == noErr) err = OSErr(GraphicsImportGetNaturalBounds(gi, &bounds));
  if (err == noErr && (bounds.right <= bounds.left || bounds.bottom <= bounds.top)) err = invalidMovie;
  // The world takes the image's own bounds, so the picture is drawn and compressed at natural size
  // with no shift of origin. The pixel format has an alpha channel.
  if (err == noErr) err = QTNewGWorld(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0);
  PixMapHandle pixels = world != nullptr ? GetGWorldPixMap(world) : nullptr;
  if (err == noErr) {
    // The pixels must stay locked while they are drawn into and read by the compressor; disposing
    // of the world ends that.
    LockPixels(pixels);
    err = OSErr(GraphicsImportSetGWorld(gi, world, nullptr));
  }
  if (err == noErr) err = OSErr(GraphicsImportDraw(gi));
  long room = 0;
  // The worst-case size for these bounds. The data handle is made this large, but only the
  // dataSize bytes recorded by the compressor are added to the media.
  if (err == noErr) err = GetMaxCompressionSize(pixels, &bounds, 0, codecNormalQuality, 'png ', nullptr, &room);
  if (err == noErr) {
    desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(sizeof(ImageDescription)));
    data = NewHandle(room);
    if (desc == nullptr || data == nullptr) err = memFullErr;
  }
  if (err == noErr) {
    // CompressImage gets a bare pointer into the handle, so the block must not move during the
    // call.
    HLock(data);
    err = CompressImage(pixels, &bounds, codecNormalQuality, 'png ', desc, *data);
    HUnlock(data);
  }
  // The compressed frame and its description now stand alone, so the importer and the world can
  // go, whether or not an error occurred.
  CloseComponent(gi);
  if (world != nullptr) DisposeGWorld(world);
  if (err == noErr) {
    out->fMovie = NewMovie(0);
    if (out->fMovie == nullptr) err = MoviesErrorOr(memFullErr);
  }
  // This must come before the media is made: the null data reference given to NewTrackMedia makes
  // it use the movie's default, which is the destination's storage.
  if (err == noErr) err = SetMovieDefaultDataRef(out->fMovie, dataRef, dataRefType);
  Track track = nullptr;
  Media media = nullptr;
  if (err == noErr) {
    // Track dimensions are 16.16 fixed point, so a width of 640 is passed as 640 << 16.
    track = NewMovieTrack(out->fMovie, Fixed(bounds.right - bounds.left) << 16,
                          Fixed(bounds.bottom - bounds.top) << 16, 0);
    if (track != nullptr) media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    // A failed track leaves the media null too, so this one test covers both calls.
    if (media == nullptr) err = MoviesErrorOr(memFullErr);
  }
  if (err == noErr) err = BeginMediaEdits(media);
  if (err == noErr) {
    // A duration of 600 in a media with 600 units to the second makes the frame last one second.
    err = AddMediaSample(media, data, 0, static_cast<unsigned long>((**desc).dataSize), 600,
                         reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr);
    const OSErr endErr = EndMediaEdits(media);
    if (err == noErr) err = endErr;
  }
  if (err == noErr) err = InsertMediaIntoTrack(track, 0, 0, 600, fixed1);
  if (desc != nullptr) DisposeHandle(reinterpret_cast<Handle>(desc));
  if (data != nullptr) DisposeHandle(data);
  return err;
}

// ---- movie files ----

OSErr ReadMovieFile(const FSSpec& theFile, SMovie* out) {
  short ref = 0;
  OSErr err = OpenMovieFile(&theFile, &ref, fsRdPerm);
  if (err != noErr) return err;
  err = NewMovieFromFile(&out->fMovie, ref, nullptr, nullptr, 0, nullptr);
  CloseMovieFile(ref);
  return err;
}

// Chooses the reader by the importer's component subtype, not by looking into the file. Subtypes
// other than sound and movie are taken as images, the one case that needs the destination.
OSErr ReadSource(OSType subtype, const FSSpec& theFile, Movie destination, SMovie* out) {
  switch (subtype) {
    case kQTFileTypeWave:
    case kQTFileTypeAIFF:
      return ReadSound(subtype, theFile, out);
    case kQTFileTypeMovie:
      return ReadMovieFile(theFile, out);
    default:
      return ReadImage(theFile, destination, out);
  }
}

// Gives 0 for a track without media, so a source track like that does not match a real target's
// type in Place.
OSType MediaTypeOf(Track track) {
  OSType type = 0;
  Media media = GetTrackMedia(track);
  if (media != nullptr) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type;
}

// A new track of the destination like the source track, with an empty media of its kind.
OSErr NewTrackLike(Track source, Movie destination, Track* made) {
  Fixed width = 0, height = 0;
  GetTrackDimensions(source, &width, &height);
  *made = NewMovieTrack(destination, width, height, GetTrackVolume(source));
  if (*made == nullptr) return MoviesErrorOr(memFullErr);
  Media media = GetTrackMedia(source);
  // Keeping the source media's time scale lets sample durations carry over without rounding.
  if (NewTrackMedia(*made, MediaTypeOf(source), GetMediaTimeScale(media), nullptr, 0) == nullptr) {
    // The error is fetched before the track is disposed of, since that call would replace it. The
    // caller then gets null and has nothing to clean up.
    const OSErr err = MoviesErrorOr(memFullErr);
    DisposeMovieTrack(*made);
    *made = nullptr;
    return err;
  }
  return noErr;
}

// Places the source movie's tracks into the destination as the flags say.
OSErr Place(Movie source, Movie destination, Track target, TimeValue atTime, long flags, Track* used,
            TimeValue* added) {
  const TimeValue length = GetMovieDuration(source);
  const TimeScale from = GetMovieTimeScale(source), to = GetMovieTimeScale(destination);
  // The length converted to the destination's time scale, rounded to nearest. A length of 1000 at
  // 600 units, going to 1000 units, is (1000000 + 300) / 600 = 1667. The 64-bit product keeps long
  // movies from overflowing.
  const TimeValue inDestination = from > 0 ? TimeValue((SInt64(length) * to + from / 2) / from) : 0;
  *used = nullptr;
  *added = 0;
  const long count = GetMovieTrackCount(source);
  OSErr err = noErr;
  // This flag takes precedence over movieImportCreateTrack when both are set. Only the first
  // source track of the target's media type is used; with none, the destination is left as it was.
  if (flags & movieImportMustUseTrack) {
    const OSType wanted = MediaTypeOf(target);
    Track match = nullptr;
    for (long i = 1; i <= count && match == nullptr; ++i)
      if (MediaTypeOf(GetMovieIndTrack(source, i)) == wanted) match = GetMovieIndTrack(source, i);
    if (match == nullptr) return paramErr;
    err = InsertTrackSegment(match, target, 0, length, atTime);
    if (err != noErr) return err;
    *used = target;
  } else if (flags & movieImportCreateTrack) {
    // Unless the import is to run in parallel, what already lies at or after atTime is moved later
    // by the length of the import. At or beyond the end there is nothing to move.
    if ((flags & movieImportInParallel) == 0 && atTime < GetMovieDuration(destination)) {
      err = InsertEmptyMovieSegment(destination, atTime, inDestination);
      if (err != noErr) return err;
    }
    for (long i = 1; i <= count; ++i) {
      Track source_track = GetMovieIndTrack(source, i);
      // A track without media has no type or time scale for NewTrackLike to copy.
      if (GetTrackMedia(source_track) == nullptr) continue;
      Track made = nullptr;
      err = NewTrackLike(source_track, destination, &made);
      if (err == noErr) err = InsertTrackSegment(source_track, made, 0, length, atTime);
      if (err != noErr) {
        if (made != nullptr) DisposeMovieTrack(made);
        return err;
      }
      // The first track made is the one reported to the caller, however many follow.
      if (*used == nullptr) *used = made;
    }
  } else {
    // With neither flag the toolbox decides whether to reuse tracks. Comparing counts shows
    // whether it added some: going from 2 tracks to 3, the one reported is number 3, and if none
    // was added it is track 1.
    const long before = GetMovieTrackCount(destination);
    err = InsertMovieSegment(source, destination, 0, length, atTime);
    if (err != noErr) return err;
    *used = GetMovieTrackCount(destination) > before ? GetMovieIndTrack(destination, before + 1)
                                                     : GetMovieIndTrack(destination, 1);
  }
  *added = inDestination;
  return noErr;
}

}  // namespace

// The procedure takes the message before the operation, the reverse of this function's order.
// Whatever nonzero value it returns becomes progressProcAborted.
OSErr CallProgress(MovieProgressUPP proc, long refcon, Movie movie, short operation, Fixed percent, short message) {
  if (proc == nullptr) return noErr;
  return proc(movie, message, operation, percent, refcon) != noErr ? OSErr(progressProcAborted) : OSErr(noErr);
}

// Sends open, 0 percent, 100 percent and close. The first refusal skips the remaining updates and
// is returned.
OSErr RunProgress(MovieProgressUPP proc, long refcon, Movie movie, short operation) {
  if (proc == nullptr) return noErr;
  OSErr err = CallProgress(proc, refcon, movie, operation, 0, movieProgressOpen);
  if (err == noErr) err = CallProgress(proc, refcon, movie, operation, 0, movieProgressUpdatePercent);
  if (err == noErr) err = CallProgress(proc, refcon, movie, operation, fixed1, movieProgressUpdatePercent);
  // Close is sent even after a refusal, so the procedure can take down what it set up on open; its
  // answer is ignored.
  proc(movie, movieProgressClose, operation, fixed1, refcon);
  return err;
}

}  // namespace tlqt

using namespace tlqt;

// Checks the arguments, reads the file into a temporary movie, asks the progress procedure, and
// only then places the tracks. The temporary movie is disposed of on return, whatever the outcome.
ComponentResult MovieImportFile(MovieImportComponent ci, const FSSpec* theFile, Movie theMovie, Track targetTrack,
                                Track* usedTrack, TimeValue atTime, TimeValue* addedDuration, long inFlags,
                                long* outFlags) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CMovieImporterState* state = StateAs<CMovieImporterState>(ci, &err);
    if (state == nullptr) return err;
    if (!state->Implements(kMovieImportFileSelect)) return badComponentSelector;
    // The results are cleared before the arguments are checked, so a failure from here on leaves
    // null and zero in them.
    if (usedTrack != nullptr) *usedTrack = nullptr;
    if (addedDuration != nullptr) *addedDuration = 0;
    if (outFlags != nullptr) *outFlags = 0;
    if (theFile == nullptr || theMovie == nullptr || GetMovieTimeScale(theMovie) <= 0) return paramErr;
    if ((inFlags & movieImportMustUseTrack) && (targetTrack == nullptr || GetTrackMedia(targetTrack) == nullptr))
      return paramErr;
    // A negative time means append: at the end of the target track when that track must be used,
    // otherwise at the end of the movie.
    if (atTime < 0)
      atTime = (inFlags & movieImportMustUseTrack) ? GetTrackDuration(targetTrack) : GetMovieDuration(theMovie);
    SMovie source;
    OSErr osErr = ReadSource(state->Traits().desc.componentSubType, *theFile, theMovie, &source);
    if (osErr == noErr) osErr = RunProgress(state->fProgress, state->fProgressRefcon, theMovie, progressOpImportMovie);
    Track used = nullptr;
    TimeValue added = 0;
    if (osErr == noErr) osErr = Place(source.fMovie, theMovie, targetTrack, atTime, inFlags, &used, &added);
    if (osErr != noErr) return osErr;
    if (usedTrack != nullptr) *usedTrack = used;
    if (addedDuration != nullptr) *addedDuration = added;
    return noErr;
  });
}

// Kept in the component instance for later imports. A null procedure turns progress off, and
// imports then go ahead unasked.
ComponentResult MovieImportSetProgressProc(MovieImportComponent ci, MovieProgressUPP proc, long refcon) {
  ComponentResult err;
  CMovieImporterState* state = StateAs<CMovieImporterState>(ci, &err);
  if (state == nullptr) return err;
  state->fProgress = proc;
  state->fProgressRefcon = refcon;
  return noErr;
}

// The caller receives a handle of its own to dispose of: an empty container when nothing has been
// set, otherwise a copy of the stored bytes.
ComponentResult MovieImportGetSettingsAsAtomContainer(MovieImportComponent ci, QTAtomContainer* settings) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CMovieImporterState* state = StateAs<CMovieImporterState>(ci, &err);
    if (state == nullptr) return err;
    if (settings == nullptr) return paramErr;
    *settings = nullptr;
    if (state->fSettings.empty()) return QTNewAtomContainer(settings);
    return PtrToHand(state->fSettings.data(), settings, long(state->fSettings.size()));
  });
}

ComponentResult MovieImportSetSettingsFromAtomContainer(MovieImportComponent ci, QTAtomContainer settings) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CMovieImporterState* state = StateAs<CMovieImporterState>(ci, &err);
    if (state == nullptr) return err;
    if (!IsWholeAtomContainer(settings)) return paramErr;
    // The container is copied as flat bytes after its structure has been checked, so the caller
    // keeps its handle and may change or dispose of it.
    state->fSettings.assign(*settings, *settings + GetHandleSize(settings));
    return noErr;
  });
}

// No dialog is offered: a valid instance answers badComponentSelector, an invalid one the error
// from StateAs.
ComponentResult MovieImportDoUserDialog(MovieImportComponent ci, const FSSpec*, Handle, Boolean*) {
  ComponentResult err;
  return StateAs<CMovieImporterState>(ci, &err) == nullptr ? err : badComponentSelector;
}

// Imports a file into a new movie file, using the caller's importer or finding one for the input.
OSErr ConvertFileToMovieFile(const FSSpec* inputFile, const FSSpec* outputFile, OSType creator, ScriptCode scriptTag,
                             short* resID, long, ComponentInstance userComp, MovieProgressUPP proc, long refCon) {
  return OSErr(GuardedResult([&]() -> ComponentResult {
    if (inputFile == nullptr || outputFile == nullptr) return paramErr;
    bool same = false;
    OSErr err = SameFile(*inputFile, *outputFile, &same);
    if (err != noErr) return err;
    if (same) return fBsyErr;  // the output would replace the file being read
    ComponentInstance importer = userComp;
    bool opened = false;
    if (importer == nullptr) {
      SHandle alias;
      err = QTNewAlias(inputFile, reinterpret_cast<AliasHandle*>(&alias.fHandle), true);
      Component found = nullptr;
      if (err == noErr) err = GetMovieImporterForDataRef(AliasDataHandlerSubType, alias.fHandle, 0, &found);
      if (err == noErr) err = OpenAComponent(found, &importer);
      if (err != noErr) return err;
      // Only an importer opened here is closed at the end; one passed in stays the caller's.
      opened = true;
    }
    // The movie file is made beside the output and takes its place only when whole.
    FSSpec sibling;
    err = TLFS_TemporarySiblingSpec(outputFile, &sibling);
    // The output need not exist yet, so a file not found is no error here.
    if (err == fnfErr) err = noErr;
    short ref = 0;
    Movie movie = nullptr;
    if (err == noErr)
      err = CreateMovieFile(&sibling, creator, scriptTag, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile,
                            &ref, &movie);
    if (err == noErr) {
      MovieImportSetProgressProc(importer, proc, refCon);
      // The new movie is empty, so placing at time 0 needs no gap, and each source track with
      // media gets a track of its own.
      err = OSErr(MovieImportFile(importer, inputFile, movie, nullptr, nullptr, 0, nullptr, movieImportCreateTrack,
                                  nullptr));
      // The file is created without a resource file, so the movie is stored in the data fork under
      // this special ID.
      short id = movieInDataForkResID;
      if (err == noErr) err = AddMovieResource(movie, ref, &id, nullptr);
      if (err == noErr && resID != nullptr) *resID = id;
      const OSErr closeErr = CloseMovieFile(ref);
      // A failure to close counts as a failed conversion, so a file that may be incomplete does
      // not replace the output. On an error the sibling is deleted and an existing output stays as
      // it was.
      if (err == noErr) err = closeErr;
      DisposeMovie(movie);
      if (err == noErr)
        err = PutSiblingInPlace(sibling, *outputFile);
      else
        FSpDelete(&sibling);
    }
    if (opened) CloseComponent(importer);
    return err;
  }));
}
