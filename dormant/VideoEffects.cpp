/*
 * Lists the installed effects, runs the standard settings dialog, and adds effects to movies as
 * video samples whose data is the parameter container. The effect type is read from the parameters
 * and becomes the format of the image description. Each source is tied to an effect by one name
 * written in two places: in the sample's parameters and in the input map entry for the reference
 * to the source track. TL_AddEffect makes a new track for its effect and deletes it again on
 * failure, whereas TL_AddEffectSample extends an existing video track and its input map.
 */
#include "VideoEffects.h"

#include <stdio.h>

#include <vector>

#include "AtomBlobs.h"
#include "Effects.h"
#include "Events.h"
#include "FourD.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "Movie.h"
#include "PStrings.h"
#include "PictureBridge.h"
#include "QTAtomUtils.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"
#include "TrackCommands.h"
#include "TrackMedia.h"

namespace {

// The names TL_AddEffect gives its sources, in order.
const OSType kSourceNames[] = {'srcA', 'srcB', 'srcC', 'srcD', 'srcE', 'srcF'};
const long kMaxNamedSources = 6;

// The parameters as a QuickTime container and the number of sources the effect takes: the
// checks both effect functions make on the parameters and sources, in order.
long CheckParamsAndSources(Handle params, CArray* sources, Handle* copy) {
  if (!sources->IsArrayLongint()) return paramErr;
  if (!IsAtomContainerBlob(params, 32)) return paramErr;
  long err = CopyASIHandleToQTMLHandle(params, copy);
  if (err != noErr) return err;
  long maxSources = 0;
  err = GetMaxEffectSources(GetWhatFromEffectParams(*copy), &maxSources);
  if (err != noErr) return err;
  // Fewer sources than the maximum are accepted.
  if (sources->GetArraySize() > maxSources) return paramErr;
  return noErr;
}

long SourceID(CArray* sources, long i) {
  long id = 0;
  sources->At(i, id);
  return id;
}

// The effect's image description: the effect type as the format, Apple as the vendor, normal
// qualities and the integer size.
long MakeEffectDescription(OSType type, Fixed width, Fixed height, ImageDescriptionHandle* desc) {
  const OSErr err = MakeImageDescriptionForEffect(type, desc);
  if (err != noErr) return err;
  ImageDescription* d = **desc;
  d->vendor = kAppleManufacturer;
  d->temporalQuality = codecNormalQuality;
  d->spatialQuality = codecNormalQuality;
  // Fixed keeps the whole part in its upper 16 bits: 0x01400000 >> 16 is 320, and any fraction is
  // dropped.
  d->width = short(width >> 16);
  d->height = short(height >> 16);
  return noErr;
}

}  // namespace

OSType GetWhatFromEffectParams(QTAtomContainer params) {
  return (OSType)GetBigEndianChild(params, kParentAtomIsContainer, kParameterWhatName);
}

long GetMaxEffectSources(OSType effectType, long* maxSources) {
  *maxSources = 0;
  // A type of zero names no effect, so no component is opened for it.
  if (effectType == 0) return cantFindHandler;
  ComponentInstance effect = nullptr;
  // The effect is opened only to ask for its parameter list, which states the source limit; the
  // owners below close the component and free the list on every return.
  long err = OpenADefaultComponent(decompressorComponentType, effectType, &effect);
  if (err != noErr) return err;
  SOwnedComponent owner(effect);
  QTAtomContainer list = nullptr;
  err = ImageCodecGetParameterList(effect, &list);
  if (err != noErr) return err;
  SOwnedHandle listOwner(list);
  long value = 0;
  err = QTAtomUtils::GetLong(list, "/srcs?1/", &value);
  if (err == noErr) *maxSources = value;
  return err;
}

long FindTrackReference(Track track, Track refTrack, OSType refType) {
  // A null track counts as not referenced, so callers may pass the result of a failed lookup.
  if (track == nullptr || refTrack == nullptr) return 0;
  const long count = GetTrackReferenceCount(track, refType);
  for (long i = 1; i <= count; i++)
    if (GetTrackReference(track, refType, i) == refTrack) return i;
  return 0;
}

bool EffectsListTypeAtomIsInBigEndian() { return true; }

long TL_GetEffects(CArray* types, CArray* names, CArray* sourceCounts) {
  // The counts are optional: an undefined array skips them, and with them the opening of every
  // effect.
  const bool counts = sourceCounts->IsArrayLongint();
  if (!types->IsArrayStringOrText() || !names->IsArrayStringOrText() || !(counts || sourceCounts->IsUndefined()))
    return paramErr;
  // The arrays are emptied before the list is requested, so a failure does not leave old entries
  // behind.
  types->SetArraySize(0);
  names->SetArraySize(0);
  if (counts) sourceCounts->SetArraySize(0);
  QTAtomContainer list = nullptr;
  long err = QTGetEffectsList(&list, -1, -1, 0);
  if (err != noErr || list == nullptr) return err;
  SOwnedHandle owner(list);
  long n = 0;
  err = QTAtomUtils::CountChildrenOfType(list, "", kEffectTypeAtom, &n);
  if (err != noErr) return err;
  // The arrays are sized once up front, and element i of each then describes the same effect.
  types->SetArraySize(n);
  names->SetArraySize(n);
  if (counts) sourceCounts->SetArraySize(n);
  for (long i = 1; i <= n; i++) {
    char path[32];
    snprintf(path, sizeof path, "/type:%ld/", i);
    OSType type = 0;
    QTAtomUtils::GetOSType(list, path, &type);
    Str255 s;
    OSTypeToString(type, s);
    types->PutString(i, s);
    snprintf(path, sizeof path, "/name:%ld/", i);
    // The string is emptied first, so a name that cannot be read does not repeat the type still
    // held in s.
    s[0] = 0;
    QTAtomUtils::GetString(list, path, s);
    names->PutString(i, s);
    if (counts) {
      long sources = 0;
      // An error here is not passed on: the effect stays in the list with a count of 0.
      GetMaxEffectSources(type, &sources);
      sourceCounts->AtPut(i, sources);
    }
  }
  return noErr;
}

namespace {

// Keeps the effects of the list whose type one of the filter's strings names.
void FilterEffects(QTAtomContainer list, CArray* filter) {
  const long filters = filter->GetArraySize();
  // An empty filter, or one that is not a text array, keeps the whole list.
  if (filters < 1 || !filter->IsArrayStringOrText()) return;
  long n = 0;
  QTAtomUtils::CountChildrenOfType(list, "", kEffectTypeAtom, &n);
  // Removal moves the later atoms of a type down by one, so the walk goes from last to first and
  // the indexes still to come stay valid.
  for (long i = n; i >= 1; i--) {
    char path[32];
    snprintf(path, sizeof path, "/type:%ld/", i);
    OSType type = 0;
    QTAtomUtils::GetOSType(list, path, &type);
    bool keep = false;
    for (long f = 1; f <= filters && !keep; f++) {
      Str255 s;
      filter->GetString(f, s);
      keep = StringToOSType(s) == type;
    }
    if (keep) continue;
    // An effect is spread over four root atoms that share an index. All four are removed together,
    // or the names would no longer line up with the types.
    for (OSType atom : {kEffectTypeAtom, kEffectNameAtom, kEffectManufacturerAtom, kEffectVersionAtom}) {
      const QTAtom child = QTFindChildByIndex(list, kParentAtomIsContainer, atom, short(i), nullptr);
      if (child != 0) QTRemoveAtom(list, child);
    }
  }
}

// The copies of the pictures: a handle of one picture handle per element (null for an empty
// one), disposed of with its copies.
struct CPictureCopies {
  Handle fList = nullptr;
  long fCount = 0;
  ~CPictureCopies() {
    if (fList == nullptr) return;
    PicHandle* pictures = (PicHandle*)*fList;
    for (long i = 0; i < fCount; i++)
      if (pictures[i] != nullptr) DisposeHandle((Handle)pictures[i]);
    DisposeHandle(fList);
  }
  long Copy(CArray* array) {
    // An array of another type is not an error; it gives no copies, and the dialog then gets no
    // preview pictures.
    if (!array->IsArrayPicture()) return noErr;
    const long count = array->GetArraySize();
    // The list starts cleared, so if copying stops halfway the destructor finds null in the
    // remaining places and skips them.
    fList = NewHandleClear(count * (long)sizeof(PicHandle));
    if (fList == nullptr) return memFullErr;
    fCount = count;
    for (long i = 1; i <= count; i++) {
      PicHandle picture = nullptr;
      array->At(i, &picture);
      // An empty element keeps its place as null, so the pictures after it keep their numbers.
      if (picture == nullptr || GetHandleSize((Handle)picture) == 0) continue;
      // The copy is held in a local first, and *fList is read only afterwards, because the
      // allocation could move the unlocked list.
      Handle copy = nullptr;
      const OSErr err = CopyHandle((Handle)picture, &copy);
      if (err != noErr) {
        if (copy != nullptr) DisposeHandle(copy);
        return err;
      }
      ((PicHandle*)*fList)[i - 1] = (PicHandle)copy;
    }
    return noErr;
  }
};

// Runs the dialog until the person confirms or cancels: codecParameterDialogConfirm, -128, or
// an error of the dialog other than an event it does not handle.
long RunParameterDialog(QTAtomContainer list, QTAtomContainer params, long flags, const CPictureCopies& pictures) {
  QTParameterDialog dialog = 0;
  OSErr err = QTCreateStandardParameterDialog(list, params, flags, &dialog);
  if (err != noErr) return err;
  for (long i = 0; i < pictures.fCount; i++) {
    // Preview pictures are numbered from 1, so array element 0 goes to source 1. An empty element
    // is passed on as null.
    QTParamPreviewRecord record = {i + 1, ((PicHandle*)*pictures.fList)[i]};
    QTStandardParameterDialogDoAction(dialog, pdActionSetPreviewPicture, &record);
  }
  for (;;) {
    EventRecord event;
    WaitNextEvent(everyEvent, &event, 0, nullptr);
    err = QTIsStandardParameterDialogEvent(&event, dialog);
    // noErr means that the dialog handled the event and featureUnsupported that the event was not
    // its own, so both go on waiting. Confirm and cancel also arrive as nonzero codes and end the
    // loop.
    if (err != noErr && err != featureUnsupported) break;
  }
  // The dialog is dismissed however the loop ended, and err keeps the reason.
  QTDismissStandardParameterDialog(dialog);
  return err;
}

}  // namespace

long TL_DoEffectSettingsDialog(Handle* settings, unsigned char* effectType, long minSources, long maxSources,
                               long dialogFlags, CArray* pictures, CArray* filter) {
  SOwnedHandle params;
  // Valid settings become the dialog's starting values; anything else starts from an empty
  // container.
  long err = IsAtomContainerBlob(*settings, 32) ? CopyASIHandleToQTMLHandle(*settings, params.Out())
                                                 : QTNewAtomContainer(params.Out());
  if (err != noErr) return err;
  SOwnedHandle list;
  err = QTGetEffectsList(list.Out(), minSources, maxSources, 0);
  if (err != noErr) return err;
  if (list.Get() == nullptr || QTCountChildrenOfType(list, kParentAtomIsContainer, kEffectTypeAtom) == 0)
    return noCodecErr;
  FilterEffects(list, filter);
  CPictureCopies copies;
  err = copies.Copy(pictures);
  if (err != noErr) return err;

  FourD::SetupMacOSEnv();
  // The call stands between the two environment switches, and its result is checked only after the
  // second, so cancelling also restores the host's environment.
  err = RunParameterDialog(list, params, dialogFlags, copies);
  FourD::Setup4DEnv();
  // Confirming is the one result that goes on. Cancelling returns its code with the caller's
  // settings and effect type unchanged.
  if (err != codecParameterDialogConfirm) return err;

  OSTypeToString(GetWhatFromEffectParams(params), effectType);
  return CopyQTMLHandleToASIHandle(params, settings);
}

long TL_AddEffect(long movie, long* track, long start, long duration, Handle params, CArray* sources) {
  *track = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  SOwnedHandle copy;
  long err = CheckParamsAndSources(params, sources, copy.Out());
  if (err != noErr) return err;
  const long n = sources->GetArraySize();
  // Only six sources have names.
  if (n > kMaxNamedSources) return paramErr;

  Movie m = object->GetMovie();
  Fixed width = 0, height = 0;
  std::vector<Track> tracks;
  // Without sources there is nothing to measure, so the effect takes the movie's size. With
  // sources, the loop below finds the largest width and the largest height separately: 320 x 100
  // and 200 x 240 give 320 x 240.
  if (n == 0) object->GetDimensions(&width, &height);
  for (long i = 1; i <= n; i++) {
    const long id = SourceID(sources, i);
    Track source = id == 0 ? nullptr : GetMovieTrack(m, id);
    if (source == nullptr) return invalidTrack;
    // The source plays from start for duration (its duration counts from the movie's start).
    if (GetTrackOffset(source) != start) return invalidTime;
    // A track's duration includes its offset: a source that starts at 600 and plays for 300
    // reports 900, and 900 - 600 = 300 is what must match.
    if (GetTrackDuration(source) - start != duration) return invalidDuration;
    Fixed w = 0, h = 0;
    GetTrackDimensions(source, &w, &h);
    if (w > width) width = w;
    if (h > height) height = h;
    tracks.push_back(source);
  }
  // Names follow the order of the sources, so the third one gets ID 3 and 'srcC'. They go into the
  // copy, and the caller's parameters stay as they were.
  for (long i = 1; i <= n && err == noErr; i++)
    err = InsertBigEndianChild(copy, kParentAtomIsContainer, kEffectSourceName, i, kSourceNames[i - 1]);
  if (err != noErr) return err;

  // The movie is first changed here, which is why the returns above need no cleanup. The name is a
  // Pascal string whose first byte is its length, 4.
  err = TL_AddTrack(movie, track, (unsigned char*)"\x04vide");
  if (err != noErr) return err;
  Track effect = GetMovieTrack(m, *track);
  SetTrackDimensions(effect, width, height);
  SOwnedHandleOf<ImageDescriptionHandle> desc;
  err = MakeEffectDescription(GetWhatFromEffectParams(copy), width, height, desc.Out());
  // The sample goes at the track's time 0; the offset then places it at start.
  long at = 0;
  if (err == noErr) err = AddSampleToTrack(m, effect, &at, duration, copy, (Handle)desc.Get());
  if (err == noErr) {
    SetTrackOffset(effect, start);
    // SetTrackOffset returns nothing, so its error has to be fetched separately.
    err = GetMoviesError();
  }
  if (err == noErr && n > 0) {
    SOwnedHandle map;
    // The track is new and has no inputs, so an empty map is filled by plain insertion, with no
    // search for entries to replace.
    err = QTNewAtomContainer(map.Out());
    for (long i = 1; i <= n && err == noErr; i++) {
      long index = 0;
      // The index this returns becomes the ID of the input atom, which is how the map ties an
      // entry to its source track.
      err = AddTrackReference(effect, tracks[i - 1], kTrackReferenceModifier, &index);
      QTAtom input = 0;
      if (err == noErr) err = QTInsertChild(map, kParentAtomIsContainer, kTrackModifierInput, index, 0, 0, nullptr, &input);
      if (err == noErr) err = InsertBigEndianChild(map, input, kTrackModifierType, 1, kTrackModifierTypeImage);
      if (err == noErr) {
        // The insertion above may have moved the atom, so it is found again before the second
        // child is added.
        input = InputAtom(map, index);
        // This must be the same name the parameters hold for source i, as the effect finds its
        // input by it.
        err = InsertBigEndianChild(map, input, kEffectDataSourceType, 1, kSourceNames[i - 1]);
      }
    }
    if (err == noErr) err = SetMediaInputMap(GetTrackMedia(effect), map);
  }
  // A failure after the track was made takes the whole track away again, and the caller gets 0 for
  // its id.
  if (err != noErr) {
    TL_DeleteTrack(movie, *track);
    *track = 0;
  }
  return err;
}

long TL_AddEffectSample(long movie, long trackID, long* time, long duration, Handle params, CArray* sources) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  if (MediaTypeOf(track) != VideoMediaType) return mediaTypesDontMatch;
  SOwnedHandle copy;
  err = CheckParamsAndSources(params, sources, copy.Out());
  if (err != noErr) return err;
  const long n = sources->GetArraySize();
  Movie m = object->GetMovie();
  Media media = GetTrackMedia(track);

  SOwnedHandle map;
  // Without sources the map stays null and is neither read nor set.
  if (n > 0) {
    err = GetOrMakeInputMap(media, map.Out());
    if (err != noErr) return err;
  }
  // A source the map already feeds keeps the name earlier samples know it by; a new source is
  // named by its track id.
  std::vector<OSType> names;
  for (long i = 1; i <= n; i++) {
    const long id = SourceID(sources, i);
    OSType name = (OSType)id;
    Track source = id == 0 ? nullptr : GetMovieTrack(m, id);
    // A source that does not exist or is not yet referenced gives index 0, so it falls back to its
    // id as the name. A source with id 5 is then called 5 in both the parameters and the map.
    const long index = FindTrackReference(track, source, kTrackReferenceModifier);
    const QTAtom input = index == 0 ? 0 : InputAtom(map, index);
    if (input != 0 && QTFindChildByID(map, input, kEffectDataSourceType, 1, nullptr) != 0)
      name = (OSType)GetBigEndianChild(map, input, kEffectDataSourceType);
    names.push_back(name);
  }
  // The names are settled before the sample is added because they are part of its data; the same
  // list is used again for the map below.
  for (long i = 1; i <= n && err == noErr; i++)
    err = InsertBigEndianChild(copy, kParentAtomIsContainer, kEffectSourceName, i, names[i - 1]);
  if (err != noErr) return err;

  Fixed width = 0, height = 0;
  // The sample takes the size of the existing track, and the sources do not change it.
  GetTrackDimensions(track, &width, &height);
  SOwnedHandleOf<ImageDescriptionHandle> desc;
  err = MakeEffectDescription(GetWhatFromEffectParams(copy), width, height, desc.Out());
  if (err == noErr) err = AddSampleToTrack(m, track, time, duration, copy, (Handle)desc.Get());
  if (err != noErr || n == 0) return err;

  for (long i = 1; i <= n && err == noErr; i++) {
    Track source = GetMovieTrack(m, SourceID(sources, i));
    if (source == nullptr) {
      err = MoviesErrorOr(invalidTrack);
      break;
    }
    // References and inputs already present are reused, so adding more samples with the same
    // sources does not make the map grow.
    err = SetTrackInput(map, track, source, kTrackModifierTypeImage, kEffectDataSourceType, names[i - 1]);
  }
  // The map is a separate copy, so it is set on the media once, after all sources have been
  // entered without an error.
  if (err == noErr) err = SetMediaInputMap(media, map);
  return err;
}

long TL_SetTrackMatte(long, long, PicHandle) { return noErr; }
long TL_GetTrackMatte(long, long, PicHandle*) { return noErr; }
long TL_SetTrackClipMask(long, long, PicHandle) { return noErr; }
long TL_GetTrackClipMask(long, long, PicHandle*) { return noErr; }
