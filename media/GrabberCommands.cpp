// The capture commands and the charger process.
#include "GrabberCommands.h"

#include <stdint.h>
#include <string.h>

#include "Aliases.h"
#include "Commands.h"
#include "Events.h"
#include "FourD.h"
#include "GlueBinding.h"
#include "GrabberArea.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "Movie.h"
#include "MovieArea.h"
#include "Movies.h"
#include "PStrings.h"
#include "PathConversions.h"
#include "PictureBridge.h"
#include "Resources.h"
#include "ScopeGuards.h"
#include "SequenceGrabber.h"
#include "TextBlock.h"
#include "TextUtils.h"
#include "VRCommands.h"

namespace {

enum {
  kOutputFileCreator = 'TVOD',
  // The file is made empty: no movie, not opened, no resource fork. The sequence grabber writes
  // the movie into it when it records.
  kOutputFileCreateFlags = (long)(createMovieFileDontCreateMovie | createMovieFileDontOpenFile |
                                  createMovieFileDontCreateResFile),
  kChargerStackSize = 32768,
  // The event old hosts send a process they end.
  kProcessEndingEvent = 33,
  // From this host version on the host tells a process it is ending it.
  kProcessDyingVersion = 0x0680,
};

const unsigned char kEmptyPrompt[] = "";
// Pascal strings: the first byte is the length, so it must change with the text. "Untitled.mov"
// has 12 characters, hence \x0c, and "$TavlinCharger" has 14, hence \x0e. A hex escape also
// swallows hex digits that follow it, so a name beginning with A to F or a digit would need the
// literal split after the length.
const unsigned char kUntitledName[] = "\x0cUntitled.mov";
const unsigned char kChargerName[] = "\x0e$TavlinCharger";

// The host's number for the charger process, 0 while there is none. StartCharger sets it once the
// process exists, and ChargerProcess clears it as it ends, so that a later recording starts a new
// one.
long gChargerProcess = 0;

// A live capture area with a sequence grabber, or null.
CTLGrabberArea* WithGrabber(long area) {
  // The commands get their area here, directly or through AreaAndMode, so the code after the check
  // uses the grabber without testing it for null again.
  CTLGrabberArea* a = AsGrabberArea(area);
  return a != nullptr && a->GetSequenceGrabber() != nullptr ? a : nullptr;
}

// The area's port: the one its sequence grabber draws in.
GrafPtr AreaPort(CTLGrabberArea* a) {
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  // The call gives the port and its device together; only the port is needed.
  SGGetGWorld(a->GetSequenceGrabber(), &port, &device);
  return (GrafPtr)port;
}

// The grabber's preview and record states.
long GetMode(CTLGrabberArea* a, bool* previewing, bool* recording) {
  // When the grabber answers an error both states come back false, so a caller must look at the
  // error before it takes false to mean idle.
  Boolean preview = false, record = false;
  const long err = SGGetMode(a->GetSequenceGrabber(), &preview, &record);
  *previewing = err == noErr && preview;
  *recording = err == noErr && record;
  return err;
}

// A command's start: the live capture area with a sequence grabber (-50 otherwise) and its mode.
long AreaAndMode(long area, CTLGrabberArea** a, bool* previewing, bool* recording) {
  *previewing = *recording = false;
  *a = WithGrabber(area);
  // The two flags are already false at this point, so they are defined on this path too.
  if (*a == nullptr) return paramErr;
  return GetMode(*a, previewing, recording);
}

// The slot (1 to 4) of a channel reference of the area that holds a channel; 0 for anything
// else, a slot whose channel was disposed of included.
short UsedSlot(CTLGrabberArea* a, long channel) {
  // The number comes from 4D code and can be anything. The slot is read only after the index
  // lookup has matched the address to one of this area's slots.
  GrabberChannel* slot = (GrabberChannel*)(uintptr_t)channel;
  const short index = a->GetGrabberChannelRefIndex(slot);
  if (index == 0 || a->ChannelSlot(index)->channel == nullptr) return 0;
  return index;
}

// Deletes the file when it exists and creates it empty again.
long MakeEmptyOutputFile(FSSpec* theSpec) {
  // A file that does not exist is fine, since it is created next. Any other failure to delete ends
  // here, before the creation is tried.
  const OSErr deleted = FSpDelete(theSpec);
  if (deleted != noErr && deleted != fnfErr) return deleted;
  short refNum = 0;
  Movie movie = nullptr;
  // With these flags the call opens no file and makes no movie, so refNum and movie are needed
  // only as arguments and there is nothing to close or dispose of afterwards.
  return CreateMovieFile(theSpec, kOutputFileCreator, smCurrentScript, kOutputFileCreateFlags, &refNum, &movie);
}

// All three parts must be zero, the state fOutputFile has until TL_SetGrabberOutput succeeds.
bool IsEmptySpec(const FSSpec& theSpec) {
  return theSpec.vRefNum == 0 && theSpec.parID == 0 && theSpec.name[0] == 0;
}

// The most bytes the output's file may hold: kilobytes, or the largest 64-bit value for no limit.
wide MaximumOffset(long kilobytes) {
  // The widening comes before the multiplication because a 32-bit product would overflow from
  // 2097152 kilobytes on. Examples: 1000 gives 1024000 bytes, so hi is 0 and lo is 1024000;
  // 4194304 gives exactly 2 to the power 32, so hi is 1 and lo is 0.
  const SInt64 bytes = kilobytes == -1 ? (SInt64)0x7FFFFFFFFFFFFFFFLL : (SInt64)kilobytes * 1024;
  wide offset;
  offset.hi = (SInt32)(bytes >> 32);
  offset.lo = (UInt32)(bytes & 0xFFFFFFFF);
  return offset;
}

// A new output to the area's file, with its largest size, for every used channel. The area owns
// it from the moment it is made.
long DirectChannelsToNewOutput(CTLGrabberArea* a) {
  // The caller must have disposed of the previous output, because fOutput is overwritten here.
  // Each step runs only while err is still noErr. If a step after SGNewOutput fails, the output
  // stays in fOutput, and the next TL_StartRecording disposes of it.
  SeqGrabComponent grabber = a->GetSequenceGrabber();
  AliasHandle alias = nullptr;
  long err = QTNewAlias(&a->fOutputFile, &alias, true);
  if (err == noErr && alias == nullptr) err = memFullErr;
  if (err == noErr) {
    SGOutput output = nullptr;
    // The alias serves as the data reference, and 'alis' tells the grabber what kind of reference
    // it is given.
    err = SGNewOutput(grabber, (Handle)alias, 'alis', seqGrabToDisk, &output);
    if (err == noErr) a->fOutput = output;
  }
  if (err == noErr) {
    const wide offset = MaximumOffset(a->fMaxOutputSize);
    err = SGSetOutputMaximumOffset(grabber, a->fOutput, &offset);
  }
  // Free slots are skipped. The first channel that refuses the output ends the loop, and its error
  // is the result.
  for (short i = 1; err == noErr && i <= kGrabberChannelSlots; i++) {
    GrabberChannel* slot = a->ChannelSlot(i);
    if (slot->channel != nullptr) err = SGSetChannelOutput(grabber, slot->channel, a->fOutput);
  }
  // Reached on success and on failure alike, since no step above returns early.
  if (alias != nullptr) DisposeHandle((Handle)alias);
  return err;
}

// Whether the charger should leave its loop: the host is ending its process.
bool ChargerIsEnding() {
  // Newer hosts are asked directly. Older ones announce the end with an event, which has to be
  // fetched from the queue to be seen.
  if (FourD::HostVersion() >= kProcessDyingVersion) return FourD::IsProcessDying();
  EventRecord event;
  return GetNextEvent(1, &event) && event.what == kProcessEndingEvent;
}

void YieldThreeTimes() {
  for (int i = 0; i < 3; i++) FourD::YieldAbsolute();
}

}  // namespace

// ---- the output file ----

long TL_SetGrabberOutput(long area, CTextBlock* path) {
  CTLGrabberArea* a = nullptr;
  bool previewing = false, recording = false;
  long err = AreaAndMode(area, &a, &previewing, &recording);
  if (err != noErr) return err;
  // The file named next is deleted and made again, which must not happen to one that is being
  // recorded to.
  if (recording) return cantDoThatInCurrentMode;
  FSSpec theSpec;
  memset(&theSpec, 0, sizeof theSpec);
  // An empty path lets the user choose in a save dialog that proposes "Untitled.mov". If the
  // dialog returns an error, the command ends with it and the area keeps its earlier output.
  if (path->GetLength() != 0) {
    err = CTextBlockToFSSpec(path, &theSpec);
    // The file need not exist yet, as the next step creates it.
    if (err == fnfErr) err = noErr;
  } else {
    err = PutMovieFile(&theSpec, kEmptyPrompt, kUntitledName);
  }
  // A file already at this path loses its contents here, when the output is set, not when
  // recording starts. The area takes the new file only after this has worked.
  if (err == noErr) err = MakeEmptyOutputFile(&theSpec);
  if (err != noErr) return err;
  a->fOutputFile = theSpec;
  // The path goes back to the caller, who would otherwise not know what was chosen in the dialog.
  FSSpecToCTextBlock(&theSpec, path);
  return noErr;
}

long TL_GetGrabberOutput(long area, CTextBlock* path) {
  path->SetLength(0);
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  // No output set yet is not an error: the path stays empty and the result is 0.
  if (IsEmptySpec(a->fOutputFile)) return noErr;
  const short err = FSSpecToCTextBlock(&a->fOutputFile, path);
  return err == fnfErr ? (long)noErr : (long)err;  // the file may be gone: its path still is the output
}

long TL_SetMaxGrabberOutputSize(long area, long size) {
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr || size < -1) return paramErr;
  // The size is only stored. DirectChannelsToNewOutput applies it when the next recording starts,
  // so a change made during a recording does not touch the output in use. 0 is accepted and -1
  // means no limit.
  a->fMaxOutputSize = size;
  return noErr;
}

long TL_GetMaxGrabberOutputSize(long area, long* size) {
  *size = 0;
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  *size = a->fMaxOutputSize;
  return noErr;
}

// ---- preview and recording ----

// Starts the preview from the idle mode, or stops it when it runs without a recording.
static long ChangePreview(long area, bool start) {
  CTLGrabberArea* a = nullptr;
  bool previewing = false, recording = false;
  long err = AreaAndMode(area, &a, &previewing, &recording);
  if (err != noErr) return err;
  SQTMLPortSetter port(AreaPort(a));
  // Only a real change gets through: starting is refused while the preview runs, and stopping is
  // refused while it does not. During a recording both are refused, because SGStop would end the
  // recording as well.
  if (recording || previewing == start) return cantDoThatInCurrentMode;
  err = start ? SGStartPreview(a->GetSequenceGrabber()) : SGStop(a->GetSequenceGrabber());
  a->DoInvalidate();
  return err;
}

long TL_StartPreview(long area) { return ChangePreview(area, true); }

long TL_StopPreview(long area) { return ChangePreview(area, false); }

long TL_StartRecording(long area) {
  CTLGrabberArea* a = nullptr;
  bool previewing = false, recording = false;
  long err = AreaAndMode(area, &a, &previewing, &recording);
  if (err != noErr) return err;
  SeqGrabComponent grabber = a->GetSequenceGrabber();
  SQTMLPortSetter port(AreaPort(a));
  if (recording) return cantDoThatInCurrentMode;
  // Without an output file there is nowhere to record to, and the empty file specification must
  // not reach the delete and create step.
  if (IsEmptySpec(a->fOutputFile)) return nsvErr;
  // The file is emptied again for each recording, so a second recording to the same output
  // replaces the first.
  err = MakeEmptyOutputFile(&a->fOutputFile);
  if (err != noErr) return err;
  // The output of the last recording is released before DirectChannelsToNewOutput stores a new one
  // in fOutput. Clearing the field keeps it from naming a disposed output if a step in between
  // fails.
  if (a->fOutput != nullptr) {
    SGDisposeOutput(grabber, a->fOutput);
    a->fOutput = nullptr;
  }
  err = SGSetDataOutput(grabber, &a->fOutputFile, seqGrabToDisk);
  if (err != noErr) return err;
  err = DirectChannelsToNewOutput(a);
  if (err != noErr) return err;
  // Kept from before the start, because the grabber reports no preview while it records.
  // TL_StopRecording uses it to decide whether the preview comes back, and TL_GetGrabberMode
  // reports it meanwhile.
  a->fPreviewing = previewing;
  // Drops a failure left from an earlier recording, which TL_StopRecording would otherwise report
  // for this one.
  a->TakeRecordingFailure();
  err = SGStartRecord(grabber);
  // The charger is woken only once the recording runs. Woken earlier, it could take its turn,
  // count no recording area and freeze again.
  if (err == noErr) StartCharger();
  a->DoInvalidate();
  return err;
}

long TL_StopRecording(long area) {
  CTLGrabberArea* a = nullptr;
  bool previewing = false, recording = false;
  long err = AreaAndMode(area, &a, &previewing, &recording);
  if (err != noErr) return err;
  SeqGrabComponent grabber = a->GetSequenceGrabber();
  SQTMLPortSetter port(AreaPort(a));
  if (!recording) {
    // A recording that a failure ended tells why, once; otherwise none runs.
    const long failure = a->TakeRecordingFailure();
    // For example, if the disk filled up during the recording, the first call returns that error;
    // a second call finds it already taken and returns -9402.
    return failure != noErr ? failure : (long)cantDoThatInCurrentMode;
  }
  err = SGStop(grabber);
  // The preview returns only if it ran before the recording and the stop succeeded. The result of
  // the command is that of the stop.
  if (err == noErr && a->fPreviewing) SGStartPreview(grabber);
  a->DoInvalidate();
  return err;
}

long TL_GetGrabberMode(long area, long* previewing, long* recording, long* paused) {
  *previewing = *recording = *paused = 0;
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  bool preview = false, record = false;
  long err = GetMode(a, &preview, &record);
  if (err != noErr) return err;
  Byte pause = 0;
  err = SGGetPause(a->GetSequenceGrabber(), &pause);
  if (err != noErr) return err;
  // While recording the preview is off; the area's flag says whether it comes back afterwards.
  *previewing = (record ? a->fPreviewing : preview) ? 1 : 0;
  *recording = record ? 1 : 0;
  *paused = pause != 0 ? 1 : 0;
  return noErr;
}

long TL_PauseGrabber(long area) {
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  SQTMLPortSetter port(AreaPort(a));
  // Unlike TL_ResumeGrabber, this does not look at the current state, so pausing a paused grabber
  // is not refused here.
  const long err = SGPause(a->GetSequenceGrabber(), 1);
  a->DoInvalidate();
  return err;
}

long TL_ResumeGrabber(long area) {
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  SQTMLPortSetter port(AreaPort(a));
  Byte paused = 0;
  long err = SGGetPause(a->GetSequenceGrabber(), &paused);
  if (err != noErr) return err;
  // The pause state is read first so that resuming a running grabber is reported as -9402 instead
  // of passing silently.
  if (paused == 0) return cantDoThatInCurrentMode;
  err = SGPause(a->GetSequenceGrabber(), 0);
  a->DoInvalidate();
  return err;
}

// ---- still pictures ----

long TL_GrabPict(long area, PicHandle* picture) {
  // The caller's old picture is released before any check, so the variable is null on every
  // failing path and never names a disposed picture.
  if (*picture != nullptr) DisposeHandle((Handle)*picture);
  *picture = nullptr;
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  SQTMLPortSetter port(AreaPort(a));
  PicHandle grabbed = nullptr;
  long err = a->GrabPicture(&grabbed);
  // Takes over the grabbed picture at once, so it is released on every return below. The caller
  // receives only the converted copy.
  SOwnedHandleOf<PicHandle> owned(grabbed);
  if (err == noErr && grabbed == nullptr) err = memFullErr;
  if (err != noErr) return err;
  // The host's picture: a copy of the grabbed one with the host trailer.
  PicHandle host = nullptr;
  err = QTMLPictToASIPict(grabbed, &host);
  if (err != noErr) {
    // A conversion that fails may already have set a handle, which is disposed of here because it
    // will not reach the caller.
    if (host != nullptr) DisposeHandle((Handle)host);
    return err;
  }
  *picture = host;
  return noErr;
}

// ---- channels ----

long TL_NewChannel(long area, long* channel, unsigned char* type) {
  *channel = 0;
  CTLGrabberArea* a = nullptr;
  bool previewing = false, recording = false;
  long err = AreaAndMode(area, &a, &previewing, &recording);
  if (err != noErr) return err;
  // Channels are added and removed only while the grabber is idle, so neither a preview nor a
  // recording has its set of channels changed under it.
  if (previewing || recording) return cantDoThatInCurrentMode;
  GrabberChannel* made = nullptr;
  err = a->NewChannel(StringToOSType(type), &made);
  // The reference is the slot's address, not the channel's. After a disposal the same slot can be
  // given to a new channel, so an old number kept by 4D code may then name that new channel.
  if (err == noErr) *channel = (long)(uintptr_t)made;
  return err;
}

long TL_DisposeChannel(long area, long* channel) {
  CTLGrabberArea* a = nullptr;
  bool previewing = false, recording = false;
  long err = AreaAndMode(area, &a, &previewing, &recording);
  if (err != noErr) return err;
  if (previewing || recording) return cantDoThatInCurrentMode;
  err = a->DisposeChannel((GrabberChannel*)(uintptr_t)*channel);
  // The variable is zeroed only on success; after an error it keeps the reference that was passed.
  if (err == noErr) *channel = 0;
  return err;
}

long TL_GetGrabberChannels(long area, CArray* channels, CArray* types) {
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  // Both arrays are checked before either is changed, so a wrong type leaves the two as they were.
  if (channels == nullptr || !channels->IsArrayLongint() || types == nullptr || !types->IsArrayStringOrText())
    return paramErr;
  short err = channels->SetArraySize(0);
  if (err == noErr) err = types->SetArraySize(0);
  for (short i = 1; err == noErr && i <= kGrabberChannelSlots; i++) {
    GrabberChannel* slot = a->ChannelSlot(i);
    if (slot->channel == nullptr) continue;
    // The arrays grow by one element for each used slot, so the elements are packed. With channels
    // in slots 1 and 3, the results are elements 1 and 2: an element's number is not its slot's
    // number.
    const long n = channels->GetArraySize() + 1;
    err = channels->SetArraySize(n);
    if (err == noErr) err = types->SetArraySize(n);
    // Leaves before anything is written to an element that may not exist.
    if (err != noErr) break;
    channels->AtPut(n, (long)(uintptr_t)slot);
    Str255 type;
    OSTypeToString(slot->channelType, type);
    err = types->PutString(n, type);
  }
  return err;
}

long TL_GetSourceDimensions(long area, long channel, long* width, long* height) {
  *width = *height = 0;
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  const short index = UsedSlot(a, channel);
  if (index == 0) return badSGChannel;
  SQTMLPortSetter port(AreaPort(a));
  Rect bounds = {0, 0, 0, 0};
  // This is the size of the video source itself, not of the channel's place in the area. Bounds
  // from 0 to 640 across and 0 to 480 down give 640 by 480.
  const long err = SGGetSrcVideoBounds(a->ChannelSlot(index)->channel, &bounds);
  if (err != noErr) return err;
  *width = bounds.right - bounds.left;
  *height = bounds.bottom - bounds.top;
  return noErr;
}

long TL_GetChannelRect(long area, long channel, long* left, long* top, long* right, long* bottom) {
  *left = *top = *right = *bottom = 0;
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  const short index = UsedSlot(a, channel);
  if (index == 0) return badSGChannel;
  Rect bounds = {0, 0, 0, 0};
  const long err = a->GetChannelRect(index, &bounds);
  if (err != noErr) return err;
  *left = bounds.left;
  *top = bounds.top;
  *right = bounds.right;
  *bottom = bounds.bottom;
  return noErr;
}

long TL_SetChannelUsage(long area, long channel, long usage) {
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  const short index = UsedSlot(a, channel);
  if (index == 0) return badSGChannel;
  SQTMLPortSetter port(AreaPort(a));
  // The usage is passed on as given, and the grabber judges whether it is valid. The mode is not
  // checked here.
  return SGSetChannelUsage(a->ChannelSlot(index)->channel, usage);
}

long TL_GetChannelUsage(long area, long channel, long* usage) {
  *usage = 0;
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  const short index = UsedSlot(a, channel);
  if (index == 0) return badSGChannel;
  return SGGetChannelUsage(a->ChannelSlot(index)->channel, usage);
}

long TL_ChannelSettingsDialog(long area, long channel) {
  CTLGrabberArea* a = nullptr;
  bool previewing = false, recording = false;
  long err = AreaAndMode(area, &a, &previewing, &recording);
  if (err != noErr) return err;
  if (recording) return cantDoThatInCurrentMode;
  const short index = UsedSlot(a, channel);
  if (index == 0) return badSGChannel;
  SeqGrabComponent grabber = a->GetSequenceGrabber();
  SQTMLPortSetter port(AreaPort(a));
  Byte paused = 0;
  // The state is remembered so that a grabber that was already paused stays paused after the
  // dialog.
  SGGetPause(grabber, &paused);
  SGPause(grabber, 1);
  // The dialog runs in the Mac environment, and the host's must be back before anything else.
  // There must be no return between the two switches.
  FourD::SetupMacOSEnv();
  err = SGSettingsDialog(grabber, a->ChannelSlot(index)->channel, 0, nullptr, 0, nullptr, 0);
  FourD::Setup4DEnv();
  // The settings can change the channel's picture size, so its place in the area is worked out
  // again. This happens after a dialog that ended with an error too.
  a->SetupChannelPlacement(index);
  SGPause(grabber, paused);
  return err;
}

long TL_SetChannelSettings(long area, long channel, Handle settings) {
  CTLGrabberArea* a = nullptr;
  bool previewing = false, recording = false;
  long err = AreaAndMode(area, &a, &previewing, &recording);
  if (err != noErr) return err;
  if (recording) return cantDoThatInCurrentMode;
  const short index = UsedSlot(a, channel);
  if (index == 0) return badSGChannel;
  SQTMLPortSetter port(AreaPort(a));
  Handle copy = nullptr;
  // The host's handle is copied into a QuickTime handle because the user data functions below work
  // on the latter.
  err = CopyASIHandleToQTMLHandle(settings, &copy);
  if (err == noErr && copy == nullptr) err = memFullErr;
  // Owns the copy from here on, so it is released on every way out.
  SOwnedHandle ownedCopy(copy);
  UserData userData = nullptr;
  if (err == noErr) err = NewUserDataFromHandle(copy, &userData);
  if (err == noErr) err = SGSetChannelSettings(a->GetSequenceGrabber(), a->ChannelSlot(index)->channel, userData, 0);
  // The user data is made here and so is disposed of here, whether or not the channel accepted it.
  if (userData != nullptr) DisposeUserData(userData);
  a->SetupChannelPlacement(index);
  return err;
}

long TL_GetChannelSettings(long area, long channel, Handle* settings) {
  // The caller's handle is emptied, not disposed of, so it stays usable and holds no old settings
  // if the command fails.
  if (*settings != nullptr) SetHandleSize(*settings, 0);
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  const short index = UsedSlot(a, channel);
  if (index == 0) return badSGChannel;
  SQTMLPortSetter port(AreaPort(a));
  UserData userData = nullptr;
  long err = SGGetChannelSettings(a->GetSequenceGrabber(), a->ChannelSlot(index)->channel, &userData, 0);
  Handle flat = nullptr;
  if (err == noErr) {
    // It starts at size 0, and PutUserDataIntoHandle sizes it to fit the flattened settings.
    flat = NewHandle(0);
    if (flat == nullptr) err = memFullErr;
  }
  SOwnedHandle ownedFlat(flat);
  if (err == noErr) err = PutUserDataIntoHandle(userData, flat);
  if (err == noErr) err = CopyQTMLHandleToASIHandle(flat, settings);
  // The grabber hands over user data that the caller must dispose of, also when flattening or
  // copying it failed.
  if (userData != nullptr) DisposeUserData(userData);
  return err;
}

long TL_SetChannelOutput(long area, long channel, CTextBlock*) {
  CTLGrabberArea* a = WithGrabber(area);
  if (a == nullptr) return paramErr;
  // The reference is checked and nothing more, since the channels of an area share the one output
  // made in DirectChannelsToNewOutput.
  return UsedSlot(a, channel) == 0 ? (long)badSGChannel : (long)noErr;
}

long TL_GetChannelOutput(long area, long channel, CTextBlock* text) { return TL_SetChannelOutput(area, channel, text); }

// ---- the charger ----

long StartCharger() {
  // An existing charger may be frozen because nothing was recording. It is woken, and the yields
  // give it the chance to run before the command returns.
  if (gChargerProcess != 0) {
    FourD::UnfreezeProcess(gChargerProcess);
    YieldThreeTimes();
    return noErr;
  }
  if (FourD::Is4DServer()) return noErr;
  long process = 0;
  const long err = FourD::NewXProcess(&ChargerProcess, kChargerName, kChargerStackSize, &process);
  // After a failure the number stays 0, so the next recording tries again to start the process.
  if (err == noErr) gChargerProcess = process;
  return err;
}

void WakeupCharger() {
  // Unlike StartCharger, this neither creates the process nor yields to it.
  if (gChargerProcess != 0) FourD::UnfreezeProcess(gChargerProcess);
}

void ChargerProcess() {
  YieldThreeTimes();
  // Resource calls made from this process should look in the plug-in's own file first.
  if (CurResFile() != FourD::fPackageResFile) UseResFile(FourD::fPackageResFile);
  for (;;) {
    FourD::YieldToOthers();
    if (ChargerIsEnding()) break;
    // Starts at 0 on every turn, as it counts the areas recording now and not a running total.
    long counter = 0;
    if (gTLGrabberAreaManager != nullptr) gTLGrabberAreaManager->DoToAllAreas(&TaskGrabber, &counter);
    if (counter == 0) {
      // Nothing records: the charger sleeps until the next recording wakes it.
      FourD::FreezeProcess(FourD::CurrentProcess());
      YieldThreeTimes();
    }
  }
  // Cleared before the process goes, so that StartCharger does not try to wake a process that has
  // ended.
  gChargerProcess = 0;
  FourD::KillXProcess();
}

void TaskGrabber(CXArea* area, void* counter) {
  // The cast is unchecked, so this function may be passed only to the manager of the capture
  // areas.
  CTLGrabberArea* a = static_cast<CTLGrabberArea*>(area);
  SeqGrabComponent grabber = a->GetSequenceGrabber();
  if (grabber == nullptr) return;
  SQTMLPortSetter port(AreaPort(a));
  bool previewing = false, recording = false;
  if (GetMode(a, &previewing, &recording) != noErr || !recording) return;
  const long err = SGIdle(grabber);
  if (err != noErr) {
    // The failed area is not counted. If it was the only one recording, the counter stays 0 and
    // the charger freezes after this turn; if another area still records, the counter is 1 and the
    // charger goes on.
    a->EndFailedRecording(err);
    return;
  }
  ++*static_cast<long*>(counter);
}

void TaskMovie(CXArea* area, void* counter) {
  // The cast is unchecked here too: this one is for movie areas and must not be run over capture
  // areas.
  CTavlinArea* a = static_cast<CTavlinArea*>(area);
  MovieController controller = a->GetController();
  CMovie* movie = a->GetMovie();
  if (controller == nullptr || movie == nullptr) return;
  Movie m = movie->GetMovie();
  // Movies with a VR track and stopped movies get no turn. A negative rate means playing backwards
  // and passes the test.
  if (VRUtils_GetFirstVRTrack(m) != nullptr || GetMovieRate(m) == 0) return;
  SQTMLPortSetter port((GrafPtr)MCGetControllerPort(controller));
  // A time of 0 makes QuickTime service the movie once and return, which keeps the turn short.
  MoviesTask(m, 0);
  ++*static_cast<long*>(counter);
}

// Pausing, resuming and the two channel output functions have no entry in this list, which is why
// the header names them as reached by no command.
TL_GLUE(TL_SetGrabberOutput)
TL_GLUE(TL_GetGrabberOutput)
TL_GLUE(TL_StartPreview)
TL_GLUE(TL_StopPreview)
TL_GLUE(TL_StartRecording)
TL_GLUE(TL_StopRecording)
TL_GLUE(TL_SetMaxGrabberOutputSize)
TL_GLUE(TL_GetMaxGrabberOutputSize)
TL_GLUE(TL_GetGrabberMode)
TL_GLUE(TL_GrabPict)
TL_GLUE(TL_NewChannel)
TL_GLUE(TL_DisposeChannel)
TL_GLUE(TL_GetGrabberChannels)
TL_GLUE(TL_GetSourceDimensions)
TL_GLUE(TL_GetChannelRect)
TL_GLUE(TL_SetChannelUsage)
TL_GLUE(TL_GetChannelUsage)
TL_GLUE(TL_ChannelSettingsDialog)
TL_GLUE(TL_SetChannelSettings)
TL_GLUE(TL_GetChannelSettings)
