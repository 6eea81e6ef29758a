/*
 * Lists the video outputs and their display modes, keeps a registry of opened outputs, plays
 * movies on them and runs the settings dialog. A session is a heap block whose address the caller
 * holds as a long; closing and playing look that address up in the registry before they use it.
 * InitVideoOutput creates the registry that opening adds to, and DeinitVideoOutput closes what is
 * still open. Playback is synchronous and works on a clone of the movie: sound, clock and drawing
 * are directed to the output, the clone runs to its end or a cancel, and the routing is then
 * undone.
 */
#include "VideoOutputSessions.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "AtomBlobs.h"
#include "CarbonEvents.h"
#include "ComponentListCommands.h"
#include "FixMath.h"
#include "FourD.h"
#include "MacMemory.h"
#include "Movie.h"
#include "MoviePlayback.h"
#include "PStrings.h"
#include "PictureBridge.h"
#include "Processes.h"
#include "QTAtomUtils.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"
#include "TextUtils.h"

// Owns the session blocks. Null before InitVideoOutput and after DeinitVideoOutput.
generic_list* gVideoOutputSessions = nullptr;

namespace {

// A Pascal string with length byte 13. The literal is split because the hex escape would otherwise
// take the digit 4 as part of its number.
const unsigned char kDefaultClientName[] = "\x0D" "4th Dimension";
enum { kProcessInfoSize = 60, kMinContainerSize = 32 };

// SOwner takes its disposer as a template argument; this wrapper drops the error code that
// QTDisposeAtomContainer returns.
void DisposeContainer(QTAtomContainer c) { QTDisposeAtomContainer(c); }
using SOwnedContainer = SOwner<QTAtomContainer, DisposeContainer>;

// Works on the bytes in memory order, so the result does not depend on the host's byte order: 00
// 00 02 80 gives 640.
UInt32 FromBigEndian(UInt32 v) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
  return (UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | b[3];
}

void ClearString(unsigned char* s) {
  if (s != nullptr) s[0] = 0;
}

// The mode list of a component, asked of the component itself.
long ModeList(Component component, QTAtomContainer* list) {
  *list = nullptr;
  // The component is passed where an instance is expected, so listing modes needs no open output.
  // The caller owns the container it receives.
  return QTVideoOutputGetDisplayModeList(reinterpret_cast<ComponentInstance>(component), list);
}

}  // namespace

bool HoldsAtomContainer(Handle h) { return IsAtomContainerBlob(h, kMinContainerSize); }

namespace {

// The client name an output is given: the host process's name, or "4th Dimension".
void ClientName(Str255 name) {
  Str31 processName = {0};
  ProcessSerialNumber psn = {0, 0};
  ProcessInfoRec info;
  memset(&info, 0, sizeof info);
  info.processInfoLength = kProcessInfoSize;
  info.processName = processName;
  info.processAppSpec = nullptr;
  // A process without a name counts as a failure, so the output is not given an empty name.
  if (GetCurrentProcess(&psn) == noErr && GetProcessInformation(&psn, &info) == noErr && processName[0] > 0) {
    memcpy(name, processName, size_t(processName[0]) + 1);
    return;
  }
  memcpy(name, kDefaultClientName, sizeof kDefaultClientName);
}

// The rate in the first sample description as unsigned 16.16 fixed point, where 44100 Hz is
// 0xAC440000; 0 means that no rate could be read.
UnsignedFixed SampleRateOf(Media media) {
  Handle h = NewHandle(0);
  if (h == nullptr) return 0;
  SOwnedHandle owner(h);
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(h));
  // The size test keeps the cast below from reading past a description shorter than a
  // SoundDescription.
  if (GetMoviesError() != noErr || GetHandleSize(h) < (long)sizeof(SoundDescription)) return 0;
  return reinterpret_cast<SoundDescription*>(*h)->sampleRate;
}

}  // namespace

// ---- the registry ----

bool IsAVideoOutputSession(void* session) {
  return session != nullptr && GenericListContains(gVideoOutputSessions, session);
}

void InitVideoOutput() {
  if (gVideoOutputSessions == nullptr) gVideoOutputSessions = GenericListCreate();
}

void _DestroyVideoOutputSession(void* session, void*) {
  // TL_CloseVideoOutput takes the reference by address and clears it, hence the local copy.
  long ref = reinterpret_cast<long>(session);
  TL_CloseVideoOutput(&ref);
}

void DeinitVideoOutput() {
  if (gVideoOutputSessions == nullptr) return;
  // Each close removes its session from the registry, so the loop walks a copy rather than the
  // list being changed.
  generic_list* copy = GenericListCopy(gVideoOutputSessions);
  GenericListForEach(copy, _DestroyVideoOutputSession, nullptr);
  GenericListDestroy(copy);
  GenericListDestroy(gVideoOutputSessions);
  gVideoOutputSessions = nullptr;
}

// ---- outputs and modes ----

long TL_GetVideoOutputs(CArray* components) {
  if (components == nullptr || !components->IsArrayLongint()) return paramErr;
  long err = components->SetArraySize(0);
  // Flags 0 with mask 1 match the components whose lowest flag bit is clear; their other flag bits
  // are not compared.
  ComponentDescription looking = {QTVideoOutputComponentType, kAnyComponentSubType, kAnyComponentManufacturer, 0, 1};
  long count = 0;
  for (Component c = FindNextComponent(nullptr, &looking); c != nullptr && err == noErr;
       c = FindNextComponent(c, &looking)) {
    err = components->SetArraySize(++count);
    if (err == noErr) components->AtPut(count, reinterpret_cast<long>(c));
  }
  return err;
}

// Each output argument may be null. An undefined array is treated like a null one, while an array
// of another type than longint is refused before the component is asked.
long TL_GetVideoOutputInfo(long component, unsigned char* type, unsigned char* name, CArray* modeIDs) {
  ClearString(type);
  ClearString(name);
  if (modeIDs != nullptr && !modeIDs->IsUndefined()) {
    if (!modeIDs->IsArrayLongint()) return paramErr;
    const long err = modeIDs->SetArraySize(0);
    if (err != noErr) return err;
  }
  // GetComponentInfo needs an existing handle for the name, which it resizes.
  Handle nameHandle = NewHandle(0);
  if (nameHandle == nullptr) return memFullErr;
  SOwnedHandle nameOwner(nameHandle);
  ComponentDescription cd;
  long err = GetComponentInfo(reinterpret_cast<Component>(component), &cd, nameHandle, nullptr, nullptr);
  if (err != noErr) return err;
  if (type != nullptr) OSTypeToString(cd.componentSubType, type);
  if (name != nullptr) ComponentNameInQTMLHandleToString(nameHandle, name);
  if (modeIDs == nullptr || !modeIDs->IsArrayLongint()) return noErr;
  SOwnedContainer list;
  err = ModeList(reinterpret_cast<Component>(component), list.Out());
  if (err != noErr) return err;
  const short count = QTCountChildrenOfType(list, kParentAtomIsContainer, kQTVODisplayModeItem);
  err = modeIDs->SetArraySize(count);
  for (short i = 1; i <= count && err == noErr; i++) {
    char path[32];
    // In these paths a colon selects an atom by its position and a question mark by its ID. Here
    // the position is known and the ID, which is the mode's ID, is wanted.
    snprintf(path, sizeof path, "/qdmi:%d", i);
    QTAtomID id = 0;
    err = QTAtomUtils::GetID(list, path, &id);
    if (err == noErr) modeIDs->AtPut(i, long(id));
  }
  return err;
}

// The outputs are cleared first, and an atom that is missing or has the wrong size leaves its
// values at 0 without an error. An error means bad arguments or no mode list.
long TL_GetVideoOutputModeInfo(long component, long modeID, unsigned char* name, long* width, long* height,
                               long* hRes, long* vRes, double* refreshRate) {
  ClearString(name);
  for (long* out : {width, height, hRes, vRes})
    if (out != nullptr) *out = 0;
  if (refreshRate != nullptr) *refreshRate = 0.0;
  if (component == 0 || modeID == 0) return paramErr;
  SOwnedContainer list;
  long err = ModeList(reinterpret_cast<Component>(component), list.Out());
  if (err != noErr) return err;
  char path[64];
  if (name != nullptr) {
    snprintf(path, sizeof path, "/qdmi?%ld/name:1", modeID);
    QTAtomUtils::GetString(list, path, name);
  }
  long pair[2] = {0, 0};
  long size = sizeof pair;
  snprintf(path, sizeof path, "/qdmi?%ld/dimn:1", modeID);
  if (QTAtomUtils::GetData(list, path, pair, &size) == noErr && size == (long)sizeof pair) {
    if (width != nullptr) *width = long(FromBigEndian(UInt32(pair[0])));
    if (height != nullptr) *height = long(FromBigEndian(UInt32(pair[1])));
  }
  // GetData takes the size by address and the test above reads it back, so it is set again before
  // the second call.
  size = sizeof pair;
  snprintf(path, sizeof path, "/qdmi?%ld/resl:1", modeID);
  if (QTAtomUtils::GetData(list, path, pair, &size) == noErr && size == (long)sizeof pair) {
    // Resolutions are 16.16 fixed point, rounded to whole numbers here: 0x00480000 gives 72.
    if (hRes != nullptr) *hRes = Fix2Long(Fixed(FromBigEndian(UInt32(pair[0]))));
    if (vRes != nullptr) *vRes = Fix2Long(Fixed(FromBigEndian(UInt32(pair[1]))));
  }
  long refresh = 0;
  snprintf(path, sizeof path, "/qdmi?%ld/refr:1", modeID);
  // The refresh rate keeps its fraction: 0x003BF0A4 gives about 59.94.
  if (QTAtomUtils::GetLong(list, path, &refresh) == noErr && refreshRate != nullptr) *refreshRate = Fix2X(refresh);
  return noErr;
}

// Answers 0 when no mode has the name or the list cannot be read. Of several modes with the same
// name the first is taken.
long GetVideoOutputModeID(Component component, ConstStr255Param modeName) {
  if (modeName == nullptr) return 0;
  SOwnedContainer list;
  if (ModeList(component, list.Out()) != noErr) return 0;
  const short count = QTCountChildrenOfType(list, kParentAtomIsContainer, kQTVODisplayModeItem);
  for (short i = 1; i <= count; i++) {
    char path[32];
    snprintf(path, sizeof path, "/qdmi:%d/name?1", i);
    Str255 name;
    if (QTAtomUtils::GetString(list, path, name) != noErr) continue;
    // The two true arguments make the comparison sensitive to case and to diacritical marks.
    if (EqualString(name, modeName, true, true)) {
      snprintf(path, sizeof path, "/qdmi:%d", i);
      QTAtomID id = 0;
      return QTAtomUtils::GetID(list, path, &id) == noErr ? long(id) : 0;
    }
  }
  return 0;
}

// ---- sessions ----

long TL_OpenVideoOutput(long component, long modeID, long* session) {
  if (session == nullptr) return paramErr;
  *session = 0;
  if (component == 0 || modeID == 0) return paramErr;
  ComponentInstance instance = nullptr;
  long err = OpenAComponent(reinterpret_cast<Component>(component), &instance);
  if (err != noErr) return err;
  // The mode is set before a session exists, so a mode the output refuses makes the open fail with
  // only the instance to close.
  err = QTVideoOutputSetDisplayMode(instance, modeID);
  if (err != noErr) {
    CloseComponent(instance);
    return err;
  }
  // Cleared memory leaves soundOutput and clock null, their value whenever nothing is playing.
  VideoOutputSession* s = reinterpret_cast<VideoOutputSession*>(NewPtrClear(sizeof(VideoOutputSession)));
  if (s == nullptr) {
    CloseComponent(instance);
    return memFullErr;
  }
  s->component = reinterpret_cast<Component>(component);
  s->modeID = modeID;
  s->instance = instance;
  Str255 client;
  ClientName(client);
  QTVideoOutputSetClientName(instance, client);
  // Until it is in the registry the session would be refused by the other calls, so a failed add
  // undoes the whole open.
  err = GenericListAdd(gVideoOutputSessions, s);
  if (err != noErr) {
    CloseComponent(instance);
    DisposePtr(reinterpret_cast<Ptr>(s));
    return err;
  }
  *session = reinterpret_cast<long>(s);
  return noErr;
}

long TL_CloseVideoOutput(long* session) {
  if (session == nullptr) return paramErr;
  VideoOutputSession* s = reinterpret_cast<VideoOutputSession*>(*session);
  // The lookup compares the address without reading through it, so a reference that was already
  // closed gives paramErr.
  if (!IsAVideoOutputSession(s)) return paramErr;
  CloseComponent(s->instance);
  GenericListRemove(gVideoOutputSessions, s);
  // The registry owned the block: it goes with the session.
  DisposePtr(reinterpret_cast<Ptr>(s));
  *session = 0;
  return noErr;
}

// Copies the movie by way of its handle form. The handle holds the movie's description and not its
// media data, so the clone plays the same media. On success the caller owns the clone.
OSErr CloneMovie(Movie movie, Movie* clone) {
  *clone = nullptr;
  Handle h = NewHandle(0);
  // No copy can be made: an error, never a success without a movie.
  if (h == nullptr) return memFullErr;
  SOwnedHandle owner(h);
  OSErr err = PutMovieIntoHandle(movie, h);
  if (err != noErr) return err;
  Movie made = nullptr;
  err = NewMovieFromHandle(&made, h, newMovieActive, nullptr);
  if (err != noErr) return err;
  if (made == nullptr) return memFullErr;
  TimeValue start = 0, duration = 0;
  // The active segment is set explicitly, so the clone plays the same part of the movie.
  GetMovieActiveSegment(movie, &start, &duration);
  SetMovieActiveSegment(made, start, duration);
  *clone = made;
  return noErr;
}

// Builds a packed array of the sound tracks' media handlers and finds their highest sample rate:
// tracks at 22050 and 44100 Hz give 44100. The handle stays null for a movie without sound, and
// otherwise belongs to the caller.
OSErr CollectAudioMediaHandlers(Movie movie, Handle* handlers, UnsignedFixed* sampleRate) {
  *handlers = nullptr;
  *sampleRate = 0;
  const long count = GetMovieTrackCount(movie);
  for (long i = 1; i <= count; i++) {
    Track track = GetMovieIndTrack(movie, i);
    Media media = track != nullptr ? GetTrackMedia(track) : nullptr;
    if (media == nullptr) continue;
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    if (type != SoundMediaType) continue;
    MediaHandler handler = GetMediaHandler(media);
    if (handler == nullptr) continue;
    // The first handler creates the handle; later ones are appended to it.
    OSErr err = *handlers == nullptr ? PtrToHand(&handler, handlers, sizeof handler)
                                     : PtrAndHand(&handler, *handlers, sizeof handler);
    if (err != noErr) {
      if (*handlers != nullptr) DisposeHandle(*handlers);
      *handlers = nullptr;
      return err;
    }
    const UnsignedFixed rate = SampleRateOf(media);
    if (rate > *sampleRate) *sampleRate = rate;
  }
  return noErr;
}

OSErr SetupSoundOutputForVideoOutputComponent(Component soundOutput, UnsignedFixed sampleRate) {
  SoundInfoList rates = {0, nullptr};
  OSErr err = GetSoundOutputInfo(soundOutput, siSampleRateAvailable, &rates);
  if (err != noErr) return err;
  SOwnedHandle owner(rates.infoHandle);
  // A device that lists no rate keeps its own: a rate of 0 is no rate.
  if (rates.count <= 0 || rates.infoHandle == nullptr) return noErr;
  // The count is limited to what the handle really holds: a count of 5 with 12 bytes gives 3
  // rates.
  const long listed = GetHandleSize(rates.infoHandle) / (long)sizeof(UnsignedFixed);
  const long count = rates.count < listed ? rates.count : listed;
  if (count <= 0) return noErr;
  const UnsignedFixed* list = reinterpret_cast<const UnsignedFixed*>(*rates.infoHandle);
  // The last listed rate is used unless the wanted one is in the list. With 22050, 44100 and 48000
  // listed, 44100 is kept and 32000 becomes 48000.
  UnsignedFixed chosen = list[count - 1];
  for (long i = 0; i < count; i++)
    if (list[i] == sampleRate) chosen = sampleRate;
  return SetSoundOutputInfo(soundOutput, siSampleRate, &chosen);
}

// A null soundOutput takes the handlers off the output's sound device again, as the end of
// playback does. The first error stops the loop and leaves the earlier handlers changed.
OSErr SetupSoundOutputComponentForMediaHandlers(Handle handlers, Component soundOutput) {
  if (handlers == nullptr) return noErr;
  const long count = GetHandleSize(handlers) / (long)sizeof(MediaHandler);
  for (long i = 0; i < count; i++) {
    // The handle is dereferenced anew on each pass, since the call may move memory.
    const OSErr err = OSErr(MediaSetSoundOutputComponent(reinterpret_cast<MediaHandler*>(*handlers)[i], soundOutput));
    if (err != noErr) return err;
  }
  return noErr;
}

long TL_PlayMovieOnVideoOutput(long session, long movie) {
  VideoOutputSession* s = reinterpret_cast<VideoOutputSession*>(session);
  CMovie* object = LiveMovie(movie);
  if (!IsAVideoOutputSession(s) || object == nullptr) return paramErr;
  Movie clone = nullptr;
  // Playing a clone leaves the caller's movie with its own position, port, clock and sound output.
  long err = CloneMovie(object->GetMovie(), &clone);
  if (err != noErr) return err;
  SOwner<MovieType*, DisposeOwnedMovie> cloneOwner(clone);
  Handle handlers = nullptr;
  UnsignedFixed rate = 0;
  err = CollectAudioMediaHandlers(clone, &handlers, &rate);
  if (err != noErr) return err;
  SOwnedHandle handlersOwner(handlers);

  // Each step that fails ends the playback: what was set before it is undone, and its error
  // answered.
  ComponentInstance vo = s->instance;
  // Past this call nothing may return early: errors are carried in err, so that the cleanup and
  // QTVideoOutputEnd are reached.
  err = QTVideoOutputBegin(vo);
  if (err != noErr) return err;
  GWorldPtr world = nullptr;
  err = QTVideoOutputGetGWorld(vo, &world);
  if (err == noErr && world == nullptr) err = paramErr;
  if (err == noErr) err = SetMovieVideoOutput(clone, vo);
  bool soundSet = false;
  // Sound and clock are optional parts of an output; a component that does not implement them
  // leaves the clone's defaults in use.
  if (err == noErr && ComponentFunctionImplemented(vo, kQTVideoOutputGetIndSoundOutputSelect)) {
    Component sound = nullptr;
    err = QTVideoOutputGetIndSoundOutput(vo, 1, &sound);
    if (err == noErr) s->soundOutput = sound;
    if (err == noErr && rate != 0) err = SetupSoundOutputForVideoOutputComponent(sound, rate);
    if (err == noErr) {
      // Set before the handlers are changed, because a failure halfway leaves some of them already
      // redirected.
      soundSet = true;
      err = SetupSoundOutputComponentForMediaHandlers(handlers, sound);
    }
  }
  bool clockSet = false;
  if (err == noErr && ComponentFunctionImplemented(vo, kQTVideoOutputGetClockSelect)) {
    ComponentInstance clock = nullptr;
    err = QTVideoOutputGetClock(vo, &clock);
    if (err == noErr) {
      s->clock = reinterpret_cast<Component>(clock);
      SetMovieMasterClock(clone, s->clock, nullptr);
      clockSet = true;
    }
  }

  if (err == noErr) {
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetMovieGWorld(clone, &savedPort, &savedDevice);
    SetMovieGWorld(clone, reinterpret_cast<CGrafPtr>(world), nullptr);
    GoToBeginningOfMovie(clone);
    StartMovie(clone);
    // The copy plays until it is done; a person's Command-period (or Escape) or the host asking
    // the process to end stops it early, so that a movie that never ends cannot hold the process.
    while (!IsMovieDone(clone)) {
      // Each pass gives the clone time to draw and play and then yields, so the host keeps running
      // during this blocking call.
      MoviesTask(clone, 0);
      FourD::YieldToOthers();
      if (CheckEventQueueForUserCancel() || FourD::IsProcessDying()) {
        err = userCanceledErr;
        break;
      }
    }
    StopMovie(clone);
    SetMovieGWorld(clone, savedPort, savedDevice);
  }
  // Reached after success, failure and cancel alike. The flags limit the undoing to what was set,
  // and the clone is detached from the output before the output is ended.
  if (clockSet) ChooseMovieClock(clone, 0);
  if (soundSet) SetupSoundOutputComponentForMediaHandlers(handlers, nullptr);
  SetMovieVideoOutput(clone, nullptr);
  QTVideoOutputEnd(vo);
  // These two fields describe a playback in progress only.
  s->soundOutput = nullptr;
  s->clock = nullptr;
  return err;
}

// ---- the settings dialog ----

long TL_DoVideoOutputSettingsDialog(long* component, Handle* settings) {
  if (component == nullptr || settings == nullptr) return paramErr;
  SOwnedContainer state;
  // Settings that are not an atom container are ignored, and the dialog then opens without a saved
  // state.
  if (HoldsAtomContainer(*settings)) {
    const long err = CopyASIHandleToQTMLHandle(*settings, state.Out());
    if (err != noErr) return err;
  }
  Component chosen = nullptr;
  SOwnedContainer chosenState;
  if (!DoVideoOutputSelectionDialog(reinterpret_cast<Component>(*component), state, &chosen, chosenState.Out()))
    return userCanceledErr;
  *component = reinterpret_cast<long>(chosen);
  // An output that saved no state clears the settings, so those of a previously chosen output are
  // not kept with the new component.
  if (chosenState.Get() == nullptr) {
    if (*settings != nullptr) DisposeHandle(*settings);
    *settings = nullptr;
    return noErr;
  }
  return CopyQTMLHandleToASIHandle(chosenState, settings);
}
