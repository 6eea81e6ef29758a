/*
 * Gives movie-in-movie tracks their settings and fills them with samples. Each track command first
 * resolves its movie and track numbers through FindMovieTrack; getters then copy one field out,
 * while setters change one field of the attributes just read and hand the whole record back.
 * Adding a movie runs from the source's data reference and clip times, through an atom container
 * built by CSampleWriter, to AddSample, which puts it in the track's media and then in the track.
 * Box and placement are copied into a sample when it is built, so they have to be set before the
 * movie is added.
 */
#include "MovieMedia.h"

#include <string.h>

#include "Aliases.h"
#include "AreaRouting.h"
#include "MacMemory.h"
#include "MovieCommands.h"
#include "PStrings.h"
#include "PathConversions.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"

namespace {

// The movie and its movie-in-movie track of an id, and the track's attributes.
long FindMovieTrack(long movie, long trackID, CMovie** object, Track* track, MovieTrackAttributes* attributes) {
  const long found = FindTrackOfType(movie, trackID, MovieMediaType, object, track);
  // The attributes are still unfilled here, so callers return on an error before they look at
  // them.
  if (found != noErr) return found;
  (*object)->GetMovieTrackAttributes(trackID, attributes);
  return noErr;
}

// One coordinate of -1 is enough to unset the whole box: left -1, top 0, right 320, bottom 240
// counts as no box, and the sample then gets no 'rect' atom.
bool BoxIsSet(const Rect& box) { return box.top != -1 && box.left != -1 && box.bottom != -1 && box.right != -1; }

// Writes the high byte first whatever the machine's own order, as the sample's numbers are stored:
// 600 (0x258) becomes 00 00 02 58.
void Put32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}

// Inserts the atoms of a sample one after the other (id 1, index 1), each only while no earlier
// insertion failed; the first error is kept.
class CSampleWriter {
 public:
  explicit CSampleWriter(QTAtomContainer container) : fContainer(container) {}
  // Id 1 and index 1 suffice because a type is added at most once under the same parent. Null data
  // with size 0 makes an empty atom that can take children. The 0 returned after a failure equals
  // kParentAtomIsContainer, but children added to it do not land at the top level, since fErr
  // already blocks them.
  QTAtom Add(QTAtom parent, QTAtomType type, const void* data, long size) {
    QTAtom atom = 0;
    if (fErr == noErr) fErr = QTInsertChild(fContainer, parent, type, 1, 1, size, (void*)data, &atom);
    return fErr == noErr ? atom : 0;
  }
  void AddByte(QTAtomType type, long value) {
    const UInt8 b = UInt8(value);
    Add(kParentAtomIsContainer, type, &b, 1);
  }
  void AddLong(QTAtom parent, QTAtomType type, long value) {
    UInt8 b[4];
    Put32(b, UInt32(value));
    Add(parent, type, b, 4);
  }
  // Twelve bytes: the 64-bit time, high half first, then the 32-bit scale. Time 1200 at scale 600
  // (2 seconds) gives 00000000 000004B0 00000258.
  void AddTime(QTAtomType type, const MovieMediaTimeRecord& r) {
    UInt8 b[12];
    Put32(b, UInt32(UInt64(r.time) >> 32));
    Put32(b + 4, UInt32(UInt64(r.time)));
    Put32(b + 8, UInt32(r.scale));
    Add(kParentAtomIsContainer, type, b, 12);
  }
  OSErr Error() const { return fErr; }

 private:
  // Borrowed: the writer does not dispose the container, so its creator must do that when Error()
  // reports a failure.
  QTAtomContainer fContainer;
  OSErr fErr = noErr;
};

// The clip records of a source movie's time scale (none for values of 0 or less).
void ClipRecords(Movie source, long clipBegin, long clipDuration, MovieMediaTimeRecord* begin,
                 MovieMediaTimeRecord* duration, MovieMediaTimeRecord** beginOut, MovieMediaTimeRecord** durationOut) {
  // The out pointers point into the caller's own two records, so those must live until the sample
  // is built. A null out pointer makes the sample builder leave the clip atom out: clipBegin 0
  // with clipDuration 600 yields only a 'clpd' atom.
  const TimeScale scale = GetMovieTimeScale(source);
  *begin = MovieMediaTimeRecord{clipBegin, scale};
  *duration = MovieMediaTimeRecord{clipDuration, scale};
  *beginOut = clipBegin > 0 ? begin : nullptr;
  *durationOut = clipDuration > 0 ? duration : nullptr;
}

// The description of a movie-in-movie sample: size 16 and 'moov', in the machine's order.
long NewMovieSampleDescription(SampleDescriptionHandle* description) {
  *description = (SampleDescriptionHandle)NewHandleClear(sizeof(SampleDescription));
  if (*description == nullptr) return memFullErr;
  (**description)->descSize = sizeof(SampleDescription);
  (**description)->dataFormat = MovieMediaType;
  return noErr;
}

// Adds the container as one sample at the track time (-1 already resolved) lasting a movie
// duration; then tells the area showing the movie.
long AddSample(CMovie* object, Track track, long time, long duration, QTAtomContainer sample) {
  // The sample container stays the caller's, on success and on failure.
  SampleDescriptionHandle description = nullptr;
  long err = NewMovieSampleDescription(&description);
  if (err != noErr) return err;
  SOwner<Handle, DisposeHandleOfType<Handle>> ownDescription((Handle)description);
  Media media = GetTrackMedia(track);
  err = BeginMediaEdits(media);
  if (err != noErr) return err;
  // Read before the sample is added: new samples go to the end of the media, so the old duration
  // is the new sample's start there. Read afterwards, it would point past the sample.
  const TimeValue mediaTime = GetMediaDuration(media);
  // AddMediaSample and InsertMediaIntoTrack both take this length in the media's time scale, while
  // the track position stays in the movie's.
  const TimeValue sampleDuration = MovieToMediaTime(duration, object->GetMovie(), media);
  TimeValue added = 0;
  err = AddMediaSample(media, (Handle)sample, 0, GetHandleSize((Handle)sample), sampleDuration, description, 1, 0,
                       &added);
  // Runs even when adding failed, so that the editing session is closed; its own error counts only
  // if there was no earlier one.
  const OSErr ended = EndMediaEdits(media);
  if (err == noErr) err = ended;
  // Until this call the sample is in the media but plays nowhere in the movie. The rate fixed1
  // plays it at normal speed.
  if (err == noErr) err = InsertMediaIntoTrack(track, time, mediaTime, sampleDuration, fixed1);
  if (err == noErr) areas::NotifyMovieChanged(object);
  return err;
}

}  // namespace

long TL_GetMovieMediaBox(long movie, long trackID, long* left, long* top, long* right, long* bottom) {
  *left = *top = *right = *bottom = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  MovieTrackAttributes a;
  // The outputs were zeroed first, so a failed lookup leaves an empty box and not the caller's old
  // values.
  const long err = FindMovieTrack(movie, trackID, &object, &track, &a);
  if (err != noErr) return err;
  *left = a.box.left;
  *top = a.box.top;
  *right = a.box.right;
  *bottom = a.box.bottom;
  return noErr;
}

long TL_SetMovieMediaBox(long movie, long trackID, long left, long top, long right, long bottom) {
  CMovie* object = nullptr;
  Track track = nullptr;
  MovieTrackAttributes a;
  // The current record is read first so that placement and back colour survive the write below.
  const long err = FindMovieTrack(movie, trackID, &object, &track, &a);
  if (err != noErr) return err;
  a.box.left = short(left);
  a.box.top = short(top);
  a.box.right = short(right);
  a.box.bottom = short(bottom);
  return object->SetMovieTrackAttributes(trackID, &a);
}

long TL_GetMovieMediaPlacement(long movie, long trackID, unsigned char* placement) {
  // A length byte of 0 makes this an empty Pascal string, which is what the caller sees if the
  // lookup fails.
  placement[0] = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  MovieTrackAttributes a;
  const long err = FindMovieTrack(movie, trackID, &object, &track, &a);
  if (err != noErr) return err;
  OSTypeToString(a.placement, placement);
  return noErr;
}

long TL_SetMovieMediaPlacement(long movie, long trackID, unsigned char* placement) {
  CMovie* object = nullptr;
  Track track = nullptr;
  MovieTrackAttributes a;
  const long err = FindMovieTrack(movie, trackID, &object, &track, &a);
  if (err != noErr) return err;
  const OSType type = StringToOSType(placement);
  switch (type) {
    // 0 is what a name of fewer than four characters gives. It clears the placement, and later
    // samples then carry no 'fit ' atom.
    case 0:
    case 'fill':
    case 'hidd':
    case 'meet':
    case 'slic':
      break;
    default:
      return paramErr;
  }
  a.placement = type;
  return object->SetMovieTrackAttributes(trackID, &a);
}

long TL_GetMovieMediaBackColor(long movie, long trackID, long* color) {
  *color = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  MovieTrackAttributes a;
  const long err = FindMovieTrack(movie, trackID, &object, &track, &a);
  if (err != noErr) return err;
  *color = a.backColor;
  return noErr;
}

long TL_SetMovieMediaBackColor(long movie, long trackID, long color) {
  CMovie* object = nullptr;
  Track track = nullptr;
  MovieTrackAttributes a;
  const long err = FindMovieTrack(movie, trackID, &object, &track, &a);
  if (err != noErr) return err;
  // The sample builder reads only box and placement, so this colour lives in the track's
  // attributes and not in the samples.
  a.backColor = SInt32(color);
  return object->SetMovieTrackAttributes(trackID, &a);
}

long TL_CreateMovieSampleDataForDataRef(QTAtomContainer* sample, Handle dataRef, OSType dataRefType, long flags,
                                        MovieMediaTimeRecord* clipBegin, MovieMediaTimeRecord* clipDuration,
                                        long loop, CTextBlock*, MovieTrackAttributes* attributes) {
  *sample = nullptr;
  // The data-reference atom: the type's four characters, then the reference's bytes.
  const long refSize = dataRef != nullptr ? GetHandleSize(dataRef) : 0;
  // The atom's data must be one block, so type and reference are joined here: a 150-byte alias
  // gives 154 bytes, 'alis' first. A null reference leaves just the four type bytes.
  Handle scratch = NewHandle(4 + refSize);
  if (scratch == nullptr) return memFullErr;
  SOwner<Handle, DisposeHandleOfType<Handle>> ownScratch(scratch);
  Put32((UInt8*)*scratch, UInt32(dataRefType));
  if (refSize > 0) memcpy(*scratch + 4, *dataRef, size_t(refSize));

  QTAtomContainer container = nullptr;
  OSErr err = QTNewAtomContainer(&container);
  if (err != noErr) return err;
  CSampleWriter w(container);
  // The writer gets a bare pointer into a relocatable block, and inserting an atom can allocate
  // memory; unlocked, the block could move under that pointer.
  HLock(scratch);
  w.Add(kParentAtomIsContainer, 'mmdr', *scratch, 4 + refSize);
  HUnlock(scratch);
  // The flag atoms are written for 0 as well as 1, whereas clip times, loop and region are left
  // out when not given.
  w.AddByte('play', (flags & kMovieMediaAutoPlay) ? 1 : 0);
  w.AddByte('enfs', (flags & kMovieMediaEnableFrameStepping) ? 1 : 0);
  if (clipBegin != nullptr) w.AddTime('clpb', *clipBegin);
  if (clipDuration != nullptr) w.AddTime('clpd', *clipDuration);
  if (loop != 0) w.AddByte('loop', loop);
  w.AddByte('slti', (flags & kMovieMediaSlaveTime) ? 1 : 0);
  w.AddByte('slau', (flags & kMovieMediaSlaveAudio) ? 1 : 0);
  w.AddByte('slgr', (flags & kMovieMediaSlaveGraphicsMode) ? 1 : 0);
  w.AddByte('sltr', (flags & kMovieMediaSlaveTrackDuration) ? 1 : 0);
  const bool box = BoxIsSet(attributes->box);
  // The region atom is only a parent for 'rect' and 'fit ', so it is made when at least one of
  // them will follow.
  if (box || attributes->placement != 0) {
    const QTAtom region = w.Add(kParentAtomIsContainer, 'regi', nullptr, 0);
    if (box) {
      const QTAtom rect = w.Add(region, 'rect', nullptr, 0);
      const Rect& r = attributes->box;
      w.AddLong(rect, 'top ', r.top);
      w.AddLong(rect, 'left', r.left);
      // The atoms hold height and width, not the far edges: top 10 and bottom 250 are stored as
      // 'top ' 10 and 'ht  ' 240.
      w.AddLong(rect, 'ht  ', r.bottom - r.top);
      w.AddLong(rect, 'wd  ', r.right - r.left);
    }
    if (attributes->placement != 0) w.AddLong(region, 'fit ', long(attributes->placement));
  }
  // One check covers all the insertions above, because the writer keeps its first error and skips
  // the rest.
  err = w.Error();
  if (err != noErr) {
    QTDisposeAtomContainer(container);
    return err;
  }
  *sample = container;
  return noErr;
}

long TL_CreateMovieSampleData(QTAtomContainer* sample, CTextBlock* path, long flags, MovieMediaTimeRecord* clipBegin,
                              MovieMediaTimeRecord* clipDuration, long loop, CTextBlock* title,
                              MovieTrackAttributes* attributes) {
  *sample = nullptr;
  FSSpec file;
  long err = CTextBlockToFSSpec(path, &file);
  if (err != noErr) return err;
  AliasHandle alias = nullptr;
  err = NewAliasMinimal(&file, &alias);
  if (err != noErr) return err;
  err = TL_CreateMovieSampleDataForDataRef(sample, (Handle)alias, AliasDataHandlerSubType, flags, clipBegin, clipDuration, loop,
                                           title, attributes);
  // The builder has copied the alias bytes into the sample, so the alias can go whether or not
  // that worked.
  DisposeHandle((Handle)alias);
  return err;
}

long TL_AddMovieMedia(long movie, long trackID, long* time, long duration, long sourceMovie, long flags,
                      long clipBegin, long clipDuration, long loop, CTextBlock* title) {
  CMovie* source = LiveMovie(sourceMovie);
  // Both references are tested before anything is changed, so a dead source leaves *time as the
  // caller passed it.
  if (source == nullptr || LiveMovie(movie) == nullptr) return invalidMovie;
  CMovie* object = nullptr;
  Track track = nullptr;
  MovieTrackAttributes a;
  long err = FindMovieTrack(movie, trackID, &object, &track, &a);
  if (err != noErr) return err;
  // Resolved before the sample is built, and written back even if a later step fails.
  if (*time == -1) *time = GetTrackDuration(track);
  MovieMediaTimeRecord begin, length, *beginOut, *lengthOut;
  ClipRecords(source->GetMovie(), clipBegin, clipDuration, &begin, &length, &beginOut, &lengthOut);
  Handle dataRef = nullptr;
  OSType dataRefType = 0;
  err = source->GetDataRef(&dataRef, &dataRefType);
  if (err != noErr) return err;
  SOwner<Handle, DisposeHandleOfType<Handle>> ownRef(dataRef);
  // A memory reference ('hndl') holds the address of a handle: it would dangle once the source is
  // freed and means nothing in a saved file.
  if (dataRefType != AliasDataHandlerSubType && dataRefType != URLDataHandlerSubType) return paramErr;
  QTAtomContainer sample = nullptr;
  err = TL_CreateMovieSampleDataForDataRef(&sample, dataRef, dataRefType, flags, beginOut, lengthOut, loop, title, &a);
  if (err != noErr) return err;
  err = AddSample(object, track, *time, duration, sample);
  // AddMediaSample stores a copy of the data, so the container is released here in both cases.
  QTDisposeAtomContainer(sample);
  return err;
}

long TL_AddMovieMediaFile(long movie, long trackID, long* time, long duration, CTextBlock* path, long flags,
                          long clipBegin, long clipDuration, long loop, CTextBlock* title) {
  CMovie* object = nullptr;
  Track track = nullptr;
  MovieTrackAttributes a;
  // The track is looked up before the file is opened, so a wrong track is reported without an open
  // dialog.
  long err = FindMovieTrack(movie, trackID, &object, &track, &a);
  if (err != noErr) return err;
  long child = 0;
  // The child is opened for its time scale, which the clip records need, and to settle an empty
  // path. It must come before TL_CreateMovieSampleData, which makes its alias from the path as it
  // stands by then.
  err = TL_NewMovieFromFile(&child, path);
  if (err != noErr) return err;
  if (*time == -1) *time = GetTrackDuration(track);
  MovieMediaTimeRecord begin, length, *beginOut, *lengthOut;
  ClipRecords(LiveMovie(child)->GetMovie(), clipBegin, clipDuration, &begin, &length, &beginOut, &lengthOut);
  QTAtomContainer sample = nullptr;
  err = TL_CreateMovieSampleData(&sample, path, flags, beginOut, lengthOut, loop, title, &a);
  if (err == noErr) {
    err = AddSample(object, track, *time, duration, sample);
    QTDisposeAtomContainer(sample);
  }
  // The child was needed only while building the sample, which refers to the file and not to this
  // movie. Both outcomes of the steps above arrive here, so it is freed either way.
  TL_FreeMovie(&child);
  return err;
}
