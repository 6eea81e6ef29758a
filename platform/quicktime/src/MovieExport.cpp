// Movie exporters: a self-contained QuickTime movie, the sound of a track as a WAVE or AIFF
// file, a frame as a picture file. Every file is made whole in memory or beside its target and
// takes the target's place only at the end, so that a failed or cancelled export leaves the
// file that was there.
#include <string.h>

#include <string>
#include <vector>

#include "BigEndian.h"
#include "ComponentRegistry.h"
#include "Files.h"
#include "GraphicsComponents.h"
#include "ImageImport.h"
#include "MacMemory.h"
#include "MovieImportExport.h"
#include "MovieImporting.h"
#include "MovieWriting.h"
#include "Movies.h"
#include "QuickTimeErrors.h"
#include "TextUtils.h"

namespace tlqt {

namespace {

// An export request is sent down one of three paths by the exporter's component subtype. A movie
// is copied into a scratch movie and flattened straight to the target; sound is read from one
// track, converted and wrapped in file chunks; other subtypes draw one frame and pass it to a
// graphics exporter. The last two end as bytes in memory, which WriteWholeFile puts in a sibling
// file and then swaps in. ConvertMovieToFile is a front that finds an exporter and the full
// duration, while the progress procedure must be set on the exporter beforehand to be called.
OSErr MoviesErrorOr(OSErr fallback) {
  const OSErr err = GetMoviesError();
  return err != noErr ? err : fallback;
}

// Presence is judged by whether the Finder information can be read, so an error of whatever kind
// counts as absent.
bool Exists(const FSSpec& theSpec) {
  FInfo info;
  return FSpGetFInfo(&theSpec, &info) == noErr;
}

// The answer is 0 when there is no track or no media, which matches neither of the media types
// that callers here compare it with.
OSType MediaTypeOf(Track track) {
  OSType type = 0;
  Media media = track != nullptr ? GetTrackMedia(track) : nullptr;
  if (media != nullptr) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type;
}

// The track of the exporter's media: the one given (paramErr for another media), else the
// first enabled one of the movie (invalidTrack when there is none).
OSErr SourceTrack(Movie movie, Track only, OSType mediaType, Track* out) {
  *out = nullptr;
  // A track named by the caller is taken even when it is disabled; the enabled test applies to the
  // search below.
  if (only != nullptr) {
    if (MediaTypeOf(only) != mediaType) return paramErr;
    *out = only;
    return noErr;
  }
  const long count = GetMovieTrackCount(movie);
  // Movie tracks are indexed from 1.
  for (long i = 1; i <= count; ++i) {
    Track t = GetMovieIndTrack(movie, i);
    if (GetTrackEnabled(t) && MediaTypeOf(t) == mediaType) {
      *out = t;
      return noErr;
    }
  }
  return invalidTrack;
}

// ---- sound ----

void Put32LE(std::vector<char>* out, UInt32 v) {
  // The low byte goes first: 0x11223344 is written as 44 33 22 11.
  for (int i = 0; i < 4; ++i) out->push_back(char(v >> (8 * i)));
}
void Put16LE(std::vector<char>* out, UInt16 v) {
  out->push_back(char(v));
  out->push_back(char(v >> 8));
}
void Put32BE(std::vector<char>* out, UInt32 v) {
  for (int i = 3; i >= 0; --i) out->push_back(char(v >> (8 * i)));
}
void Put16BE(std::vector<char>* out, UInt16 v) {
  out->push_back(char(v >> 8));
  out->push_back(char(v));
}
// The tag must have at least four characters; its terminating zero is not written.
void PutTag(std::vector<char>* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }

// The rate as an 80-bit IEEE extended number.
void PutExtended(std::vector<char>* out, UInt32 rate) {
  // The layout is a sign and 15-bit exponent in two bytes, then a 64-bit mantissa whose leading 1
  // is stored. A rate of 0 stays ten zero bytes, and must skip the search below, which needs a set
  // bit to stop.
  UInt8 bytes[10] = {};
  if (rate != 0) {
    int top = 31;
    while ((rate >> top) == 0) --top;
    // For 44100 the highest set bit is 15, so the exponent is 16383 + 15 = 16398 (0x400E), and the
    // shift by 48 gives the mantissa 0xAC44000000000000.
    const UInt16 exponent = UInt16(16383 + top);
    Put16(bytes, exponent);
    Put64(bytes + 2, UInt64(rate) << (63 - top));
  }
  out->insert(out->end(), bytes, bytes + 10);
}

// The layout stays zero until ReadSound meets its first sample; channels == 0 is its sign that
// nothing has been read yet.
struct CSoundOut {
  long rate = 0;
  short channels = 0;
  short bits = 0;  // 8 or 16
  std::vector<char> data;  // in the file's byte order and signedness
};

// Appends count samples of the source format to the output's data.
OSErr ConvertSamples(OSType format, short bits, const UInt8* in, long count, bool wave, CSoundOut* out) {
  // count is in single samples, not frames, so the caller multiplies frames by channels.
  for (long i = 0; i < count; ++i) {
    if (bits == 8) {
      // Eight-bit samples pass through a signed value because WAVE stores them unsigned and AIFF
      // signed. Silence in 'raw ' is 0x80, which becomes 0 here and is written as 0x80 for WAVE or
      // 0x00 for AIFF.
      int v;  // signed
      if (format == 'raw ')
        v = int(in[i]) - 128;
      else if (format == 'twos')
        v = SInt8(in[i]);
      else
        return featureUnsupported;
      out->data.push_back(wave ? char(v + 128) : char(v));
    } else {
      // The two source bytes are first joined into one number, so the output order does not depend
      // on the source order. The bytes 34 12 in 'sowt' give 0x1234, written 34 12 for WAVE and 12
      // 34 for AIFF.
      UInt16 v;
      if (format == 'twos')
        v = Get16(in + 2 * i);
      else if (format == 'sowt')
        v = UInt16(in[2 * i] | in[2 * i + 1] << 8);
      else
        return featureUnsupported;
      if (wave)
        Put16LE(&out->data, v);
      else
        Put16BE(&out->data, v);
    }
  }
  return noErr;
}

// The samples of the track's media that [start, start + duration) of the movie shows.
OSErr ReadSound(Movie movie, Track track, TimeValue start, TimeValue duration, bool wave, MovieProgressUPP proc,
                long refcon, CSoundOut* out) {
  Media media = GetTrackMedia(track);
  const TimeScale movieScale = GetMovieTimeScale(movie), mediaScale = GetMediaTimeScale(media);
  if (movieScale <= 0 || mediaScale <= 0) return invalidMedia;
  TimeValue at = TrackTimeToMediaTime(start, track);
  if (at < 0) at = 0;
  const TimeValue mediaEnd = GetMediaDuration(media);
  // The duration is turned into media units in 64 bits, as the product can pass 32, and half the
  // divisor is added to round to nearest. One unit at scale 600 with media at 44100 is 73.5, which
  // becomes 74.
  SInt64 want = (SInt64(duration) * mediaScale + movieScale / 2) / movieScale;
  // The range is cut at the end of the media. A start beyond that end makes want negative; the
  // next line turns it into an empty range, the loop does not run, and the result is
  // invalidDuration.
  if (want > mediaEnd - at) want = mediaEnd - at;
  const TimeValue end = at + TimeValue(want > 0 ? want : 0);
  Handle data = NewHandle(0);
  SoundDescriptionHandle desc = reinterpret_cast<SoundDescriptionHandle>(NewHandle(0));
  // One allocation may have succeeded when the other failed, so each is tested before it is
  // disposed of.
  if (data == nullptr || desc == nullptr) {
    if (data != nullptr) DisposeHandle(data);
    if (desc != nullptr) DisposeHandle(reinterpret_cast<Handle>(desc));
    return memFullErr;
  }
  OSErr err = CallProgress(proc, refcon, movie, progressOpExportMovie, 0, movieProgressOpen);
  // An error from the opening progress call keeps the loop from starting, but the closing call and
  // the disposals after it still run.
  while (err == noErr && at < end) {
    long size = 0, count = 0;
    TimeValue sampleTime = 0, each = 0;
    err = GetMediaSample(media, data, 0, &size, at, &sampleTime, &each,
                         reinterpret_cast<SampleDescriptionHandle>(desc), nullptr, 65536, &count, nullptr);
    if (err != noErr) break;
    // These checks guard the arithmetic below: each is a divisor, and a zero count or duration
    // would leave the read position where it was.
    if (GetHandleSize(reinterpret_cast<Handle>(desc)) < long(sizeof(SoundDescription)) || count <= 0 || each <= 0) {
      err = invalidMedia;
      break;
    }
    // The reference points into the handle's block, so it is taken afresh on each pass; the next
    // GetMediaSample may resize or move that block.
    const SoundDescription& d = **desc;
    if (out->channels == 0) {
      out->channels = d.numChannels;
      out->bits = d.sampleSize;
      // The rate is 16.16 fixed point, so 0xAC440000 becomes 44100 and a fraction is dropped.
      out->rate = long(d.sampleRate >> 16);
      if ((out->bits != 8 && out->bits != 16) || out->channels <= 0 || out->rate <= 0) {
        err = featureUnsupported;
        break;
      }
    } else if (d.numChannels != out->channels || d.sampleSize != out->bits) {
      err = featureUnsupported;  // one file has one layout
      break;
    }
    // Samples that begin before the range (a sample cut by the start) are skipped whole.
    long skip = sampleTime < at ? long((at - sampleTime + each - 1) / each) : 0;
    // With at 105, a run starting at 100 and samples 10 long, skip is (5 + 9) / 10 = 1, so the
    // first sample kept begins at 110. Of 8 samples 7 remain.
    long take = count - skip;
    // This counts the samples that begin before the end, rounding up so that the last one is kept
    // whole. With the end at 135 and the first kept at 110, it gives (25 + 9) / 10 = 3: those at
    // 110, 120 and 130.
    const long left = long((end - (sampleTime + TimeValue(skip) * each) + each - 1) / each);
    if (take > left) take = left;
    const long frameBytes = long(d.numChannels) * (d.sampleSize / 8);
    // When the start falls inside the last sample of the run, skip equals count and nothing is
    // taken; the position still moves past the run.
    if (take > 0) {
      // The bytes returned are measured against the last frame wanted before they are read. A
      // 16-bit stereo frame is 4 bytes, so skipping 1 and taking 3 needs 16.
      if (size < (skip + take) * frameBytes) {
        err = invalidMedia;
        break;
      }
      err = ConvertSamples(d.dataFormat, d.sampleSize, reinterpret_cast<UInt8*>(*data) + skip * frameBytes,
                           take * d.numChannels, wave, out);
    }
    // The next fetch begins after the whole run, including samples that were skipped.
    at = sampleTime + TimeValue(count) * each;
    if (err == noErr && end > 0)
      err = CallProgress(proc, refcon, movie, progressOpExportMovie, Fixed((SInt64(at) << 16) / end),
                         movieProgressUpdatePercent);
  }
  // The closing call is made after success and failure alike, and its result is ignored so that it
  // cannot replace the error already held.
  if (proc != nullptr) proc(movie, movieProgressClose, progressOpExportMovie, fixed1, refcon);
  DisposeHandle(data);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  if (err == noErr && out->channels == 0) err = invalidDuration;  // nothing to export
  return err;
}

std::vector<char> WaveFile(const CSoundOut& s) {
  std::vector<char> f;
  const UInt32 bytes = UInt32(s.data.size());
  const UInt16 align = UInt16(s.channels * (s.bits / 8));
  PutTag(&f, "RIFF");
  // The RIFF size leaves out its own 8-byte head: 4 for the form type, 24 for the format chunk and
  // 8 for the data head make 36. For 1001 data bytes it is 36 + 1001 + 1 = 1038, while the data
  // chunk still says 1001.
  Put32LE(&f, 36 + bytes + (bytes & 1));
  PutTag(&f, "WAVE");
  PutTag(&f, "fmt ");
  Put32LE(&f, 16);
  // Format tag 1 is uncompressed PCM.
  Put16LE(&f, 1);
  Put16LE(&f, UInt16(s.channels));
  Put32LE(&f, UInt32(s.rate));
  // Bytes per second: 44100 frames of 4 bytes give 176400.
  Put32LE(&f, UInt32(s.rate) * align);
  Put16LE(&f, align);
  Put16LE(&f, UInt16(s.bits));
  PutTag(&f, "data");
  Put32LE(&f, bytes);
  f.insert(f.end(), s.data.begin(), s.data.end());
  // RIFF chunks start on even offsets, so odd data gets a pad byte that its own chunk size does
  // not count.
  if (bytes & 1) f.push_back(0);
  return f;
}

std::vector<char> AiffFile(const CSoundOut& s) {
  std::vector<char> f;
  const UInt32 bytes = UInt32(s.data.size());
  // ReadSound accepts only positive channel counts and 8 or 16 bits, so the divisor is not zero
  // for sound it returned with success.
  const UInt32 frames = bytes / UInt32(s.channels * (s.bits / 8));
  PutTag(&f, "FORM");
  // The form size is 4 for the type, 26 for the whole COMM chunk and 16 for the SSND head with its
  // two leading fields, then the padded data: 1000 bytes give 1046.
  Put32BE(&f, 4 + 26 + 16 + bytes + (bytes & 1));
  PutTag(&f, "AIFF");
  PutTag(&f, "COMM");
  // The 18 bytes are channels (2), frames (4), bits (2) and the extended rate (10).
  Put32BE(&f, 18);
  Put16BE(&f, UInt16(s.channels));
  Put32BE(&f, frames);
  Put16BE(&f, UInt16(s.bits));
  PutExtended(&f, UInt32(s.rate));
  PutTag(&f, "SSND");
  Put32BE(&f, 8 + bytes);
  // The two zero words are the SSND offset and block size; they count in the chunk size, hence the
  // 8 added above.
  Put32BE(&f, 0);
  Put32BE(&f, 0);
  f.insert(f.end(), s.data.begin(), s.data.end());
  if (bytes & 1) f.push_back(0);
  return f;
}

// ---- pictures ----

OSErr PictureFile(OSType subtype, Movie movie, Track only, TimeValue start, std::vector<char>* out) {
  // The picture belongs to this function from here on and is killed at the end, whether or not the
  // export worked.
  PicHandle picture = only != nullptr ? GetTrackPict(only, start) : GetMoviePict(movie, start);
  if (picture == nullptr) return MoviesErrorOr(invalidDuration);
  ComponentInstance exporter = OpenDefaultComponent(GraphicsExporterComponentType, subtype);
  Handle written = NewHandle(0);
  // From here the first error is kept and turns the later steps into no-ops, so control reaches
  // the one cleanup block below with whatever was opened or allocated.
  OSErr err = exporter == nullptr ? OSErr(cantFindHandler) : written == nullptr ? OSErr(memFullErr) : OSErr(noErr);
  if (err == noErr) err = OSErr(GraphicsExportSetInputPicture(exporter, picture));
  if (err == noErr) err = OSErr(GraphicsExportSetOutputHandle(exporter, written));
  if (err == noErr) err = OSErr(GraphicsExportDoExport(exporter, nullptr));
  if (err == noErr) out->assign(*written, *written + GetHandleSize(written));
  if (exporter != nullptr) CloseComponent(exporter);
  if (written != nullptr) DisposeHandle(written);
  KillPicture(picture);
  return err;
}

// ---- movies ----

OSErr MovieFile(Movie movie, Track only, TimeValue start, TimeValue duration, const FSSpec& target,
                MovieProgressUPP proc, long refcon) {
  Movie copy = NewMovie(0);
  if (copy == nullptr) return MoviesErrorOr(memFullErr);
  // Sharing the source's time scale lets the inserted durations keep their values instead of being
  // rounded from one scale to another.
  SetMovieTimeScale(copy, GetMovieTimeScale(movie));
  OSErr err = CopyMovieSettings(movie, copy);
  // For a single track an empty twin is made first, with the same dimensions, volume, media type
  // and media time scale, and the interval is then inserted into it at 0. Otherwise the whole
  // movie's interval is inserted.
  if (err == noErr && only != nullptr) {
    Fixed width = 0, height = 0;
    GetTrackDimensions(only, &width, &height);
    Track made = NewMovieTrack(copy, width, height, GetTrackVolume(only));
    Media media = GetTrackMedia(only);
    if (made == nullptr || NewTrackMedia(made, MediaTypeOf(only), GetMediaTimeScale(media), nullptr, 0) == nullptr)
      err = MoviesErrorOr(memFullErr);
    if (err == noErr) err = InsertTrackSegment(only, made, start, duration, 0);
  } else if (err == noErr) {
    err = InsertMovieSegment(movie, copy, start, duration, 0);
  }
  if (err == noErr) {
    // The procedure is set on the scratch movie because that is the movie being flattened.
    SetMovieProgressProc(copy, proc, refcon);
    // The flags place the movie atom in the data fork ahead of the samples, allow an existing
    // target to be replaced and make no resource file. The movie returned is not needed beyond
    // showing success, so it is disposed of; null means failure.
    Movie flat = FlattenMovieData(copy, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                  &target, 'TVOD', smSystemScript,
                                  createMovieFileDeleteCurFile | createMovieFileDontCreateResFile);
    if (flat != nullptr)
      DisposeMovie(flat);
    else
      err = MoviesErrorOr(paramErr);
  }
  DisposeMovie(copy);
  return err;
}

}  // namespace

bool IsWholeAtomContainer(QTAtomContainer container) {
  // Asking for a first child makes the atom code walk the container's structure. The null and
  // handle tests come first in the condition, so that call is not made for something that is not a
  // handle.
  QTAtom probe = 0;
  return container != nullptr && TLMem_IsHandle(container) &&
         QTNextChildAnyType(container, kParentAtomIsContainer, 0, &probe) == noErr;
}

OSErr SameFile(const FSSpec& a, const FSSpec& b, bool* same) {
  // The paths are compared as text, and two that both come out empty do not count as the same
  // file.
  const std::string first = PathOf(a), second = PathOf(b);
  *same = !first.empty() && first == second;
  return noErr;
}

OSErr MovieReadsFileSpec(Movie movie, const FSSpec& theFile, bool* reads) {
  *reads = false;
  CQTMovie* model = AsMovie(movie);
  if (model == nullptr) return invalidMovie;
  const std::string path = PathOf(theFile);
  // A spec that yields no path is answered as not read by the movie, without an error.
  return path.empty() ? OSErr(noErr) : MovieReadsFile(*model, path, reads);
}

// The sibling must be in the target's folder, since the rename changes a name and not a place. An
// existing target exchanges contents with it, and a failed exchange leaves the target as it was.
// Deletion is attempted on the paths where a sibling remains.
OSErr PutSiblingInPlace(const FSSpec& sibling, const FSSpec& target) {
  OSErr err;
  if (Exists(target)) {
    err = FSpExchangeFiles(&sibling, &target);
    FSpDelete(&sibling);  // the old contents after the exchange, else the new ones
  } else {
    err = FSpRename(&sibling, target.name);
    if (err != noErr) FSpDelete(&sibling);
  }
  return err;
}

OSErr WriteWholeFile(const FSSpec& target, const std::vector<char>& bytes, OSType fileType, OSType creator) {
  FInfo old;
  // A file that is being replaced passes on its own type and creator, which override the
  // arguments.
  if (FSpGetFInfo(&target, &old) == noErr) fileType = old.fdType, creator = old.fdCreator;
  FSSpec sibling;
  OSErr err = TLFS_TemporarySiblingSpec(&target, &sibling);
  if (err == noErr) FSpDelete(&sibling);  // a leftover
  // fnfErr is let through because the sibling is only created on the next line.
  if (err != noErr && err != fnfErr) return err;
  err = FSpCreate(&sibling, creator, fileType, smSystemScript);
  if (err != noErr) return err;
  short ref = 0;
  err = FSpOpenDF(&sibling, fsRdWrPerm, &ref);
  if (err == noErr) {
    long count = long(bytes.size());
    if (count > 0) err = FSWrite(ref, &count, bytes.data());
    // The file is closed even after a failed write, and the close error counts only if the write
    // succeeded, so the earlier cause is reported. Empty bytes skip the write and give an empty
    // file.
    const OSErr closeErr = FSClose(ref);
    if (err == noErr) err = closeErr;
  }
  if (err != noErr) {
    FSpDelete(&sibling);
    return err;
  }
  return PutSiblingInPlace(sibling, target);
}

}  // namespace tlqt

using namespace tlqt;

ComponentResult MovieExportToFile(MovieExportComponent ci, const FSSpec* theFile, Movie theMovie, Track onlyThisTrack,
                                  TimeValue startTime, TimeValue duration) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CMovieExporterState* state = StateAs<CMovieExporterState>(ci, &err);
    if (state == nullptr) return err;
    if (!state->Implements(kMovieExportToFileSelect)) return badComponentSelector;
    if (theFile == nullptr) return paramErr;
    // A track alone is enough, as its movie can be found from it.
    if (theMovie == nullptr && onlyThisTrack != nullptr) theMovie = GetTrackMovie(onlyThisTrack);
    if (theMovie == nullptr || startTime < 0 || duration < 0) return paramErr;
    bool reads = false;
    // This test comes before any output is made, since all the paths below replace the target.
    OSErr osErr = MovieReadsFileSpec(theMovie, *theFile, &reads);
    if (osErr != noErr) return osErr;
    if (reads) return fBsyErr;  // the movie's own samples are in that file
    const OSType subtype = state->Traits().desc.componentSubType;
    std::vector<char> bytes;
    switch (subtype) {
      case kQTFileTypeMovie:
        // This path returns at once because flattening writes the target itself; the other cases
        // fill bytes for the write at the end.
        return MovieFile(theMovie, onlyThisTrack, startTime, duration, *theFile, state->fProgress,
                         state->fProgressRefcon);
      case kQTFileTypeWave:
      case kQTFileTypeAIFF: {
        Track track = nullptr;
        osErr = SourceTrack(theMovie, onlyThisTrack, SoundMediaType, &track);
        CSoundOut sound;
        const bool wave = subtype == kQTFileTypeWave;
        if (osErr == noErr)
          osErr = ReadSound(theMovie, track, startTime, duration, wave, state->fProgress, state->fProgressRefcon,
                            &sound);
        if (osErr != noErr) return osErr;
        bytes = wave ? WaveFile(sound) : AiffFile(sound);
        break;
      }
      default:
        // Subtypes other than movie, WAVE and AIFF are treated as pictures of the frame at
        // startTime, and the duration plays no part. A named track must then be video.
        if (onlyThisTrack != nullptr && MediaTypeOf(onlyThisTrack) != VideoMediaType) return paramErr;
        // The progress call comes before the frame is drawn, so an error from it ends the export
        // with the target untouched.
        osErr = RunProgress(state->fProgress, state->fProgressRefcon, theMovie, progressOpExportMovie);
        if (osErr == noErr) osErr = PictureFile(subtype, theMovie, onlyThisTrack, startTime, &bytes);
        if (osErr != noErr) return osErr;
        break;
    }
    return WriteWholeFile(*theFile, bytes, subtype, 'TVOD');
  });
}

ComponentResult MovieExportSetProgressProc(MovieExportComponent ci, MovieProgressUPP proc, long refcon) {
  ComponentResult err;
  CMovieExporterState* state = StateAs<CMovieExporterState>(ci, &err);
  if (state == nullptr) return err;
  // The pair is stored in the component's state and used by later exports through the same
  // instance, until it is set again.
  state->fProgress = proc;
  state->fProgressRefcon = refcon;
  return noErr;
}

OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, FSSpec* outputFile, OSType fileType, OSType,
                         ScriptCode, short* resID, long, ComponentInstance userComp) {
  return OSErr(GuardedResult([&]() -> ComponentResult {
    if (outputFile == nullptr || (theMovie == nullptr && onlyTrack == nullptr)) return paramErr;
    if (theMovie == nullptr) theMovie = GetTrackMovie(onlyTrack);
    ComponentInstance exporter = userComp;
    if (exporter == nullptr) exporter = OpenDefaultComponent(MovieExportType, fileType);
    if (exporter == nullptr) return cantFindHandler;
    // The whole length is exported from time 0, measured on the track when one is given and
    // otherwise on the movie.
    const TimeValue duration = onlyTrack != nullptr ? GetTrackDuration(onlyTrack) : GetMovieDuration(theMovie);
    const ComponentResult err = MovieExportToFile(exporter, outputFile, theMovie, onlyTrack, 0, duration);
    // The caller's resource id is written only on success, with the constant for a movie held in
    // the data fork.
    if (err == noErr && resID != nullptr) *resID = movieInDataForkResID;
    // An exporter supplied by the caller stays open; one opened here is closed whether or not the
    // export worked.
    if (userComp == nullptr) CloseComponent(exporter);
    return err;
  }));
}
