// Video output components, the sound output components they name and their clocks. A test
// registers each output with what it offers (TLQT_RegisterVideoOutput); what an output is stays in
// a table of this file by its component, and each instance keeps its own mode, client name and
// whether it has begun.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ComponentRegistry.h"
#include "MovieModel.h"
#include "PlaybackTesting.h"
#include "QuickTimeTesting.h"
#include "QDOffscreen.h"
#include "VideoOutput.h"

using namespace tlqt;

namespace {

// Numbers are kept in the host's byte order; ModeList swaps them when it writes them into atoms.
struct CMode {
  long id;
  std::string name;
  long width, height;
  Fixed hRes, vRes, refresh;
};

// What a registered output is, and what happened to it.
struct COutput {
  std::vector<CMode> modes;
  // The kTLQTVO bits for the optional calls. Implements reports them and the calls themselves test
  // them again.
  long implemented = 0;
  std::vector<UnsignedFixed> rates;
  long clockTicks = 0;
  Component soundDevice = nullptr;
  Component clock = nullptr;
  // Shared by all instances of the output, so that one instance's Begin shuts out the others until
  // it ends or closes.
  ComponentInstance begunBy = nullptr;  // the instance that has begun, if any
  TLQTVideoOutputRecord record{};
};

std::map<Component, COutput>& Outputs() {
  // A std::map keeps its elements in place when others are added, so pointers from OutputOf
  // survive later registrations.
  static std::map<Component, COutput> outputs;
  return outputs;
}
// The output of each sound device and clock.
std::map<Component, Component>& Owners() {
  // Leads from a sound device or clock to its video output, whose entry in Outputs then holds the
  // rates and ticks.
  static std::map<Component, Component> owners;
  return owners;
}
std::deque<long>& ConfigurationAnswers() {
  // Stands in for the user's choice in the configuration dialog: each call of
  // QTVideoOutputCustomConfigureDisplay takes one answer from the front.
  static std::deque<long> answers;
  return answers;
}

COutput* OutputOf(Component c) {
  auto it = Outputs().find(c);
  return it == Outputs().end() ? nullptr : &it->second;
}

// The first mode with the id wins. The pointer leads into the output's own vector and is good only
// while that is unchanged.
const CMode* FindMode(const COutput& o, long id) {
  for (const CMode& m : o.modes)
    if (m.id == id) return &m;
  return nullptr;
}

// The swap is its own inverse, so it serves for writing and for reading back. On a little-endian
// host 640, or 0x00000280, becomes 0x80020000, which lies in memory as 00 00 02 80.
UInt32 BigEndian(UInt32 v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

class CVideoOutputState : public CComponentState {
 public:
  using CComponentState::CComponentState;
  // Release runs from here and from Closing. It clears each field it frees, so a second run does
  // nothing.
  ~CVideoOutputState() override { Release(); }

  // The three optional calls depend on how the output was registered. Other selectors, and a
  // component with no entry in the table, get the base class's answer.
  bool Implements(short selector) const override {
    const COutput* o = Output();
    if (o != nullptr) {
      switch (selector) {
        case kQTVideoOutputCustomConfigureDisplaySelect:
          return (o->implemented & kTLQTVOConfigure) != 0;
        case kQTVideoOutputGetIndSoundOutputSelect:
          return (o->implemented & kTLQTVOSound) != 0;
        case kQTVideoOutputGetClockSelect:
          return (o->implemented & kTLQTVOClock) != 0;
        default:
          break;
      }
    }
    return CComponentState::Implements(selector);
  }
  void Closing() override { Release(); }

  // Looked up afresh on each use, and null when the component was not registered as an output, so
  // callers must test it.
  COutput* Output() const { return OutputOf(BehaviourComponent()); }

  // Gives the device back and closes the clock instance.
  void Release() {
    COutput* o = Output();
    // Only the instance that began may free the device; closing another instance of the same
    // output must not end its turn.
    if (o != nullptr && o->begunBy == fSelf) o->begunBy = nullptr;
    if (fWorld) DisposeGWorld(fWorld);
    fWorld = nullptr;
    if (fClockInstance) CloseComponent(fClockInstance);
    fClockInstance = nullptr;
    fBegun = false;
  }

  // Refreshed by VideoOutputState at each call. Release compares it with begunBy, which holds the
  // same kind of value.
  ComponentInstance fSelf = nullptr;  // the value the calls were given
  // Stays 0 until a mode is set, configured or restored; Begin fails unless a registered mode has
  // this id.
  long fMode = 0;
  std::string fClient;
  bool fBegun = false;
  // Exists from a successful Begin until End or Release.
  GWorldPtr fWorld = nullptr;
  ComponentInstance fClockInstance = nullptr;
};

class CSoundDeviceState : public CComponentState {
 public:
  using CComponentState::CComponentState;
  // The rate last accepted by SetSoundOutputInfo, 0 before that.
  UnsignedFixed fRate = 0;
};

// Carries no data of its own: the type lets StateAs pick out clocks, and the ticks are kept in the
// owning output.
class CClockState : public CComponentState {
 public:
  using CComponentState::CComponentState;
};

CVideoOutputState* VideoOutputState(ComponentInstance vo, ComponentResult* err) {
  CVideoOutputState* state = StateAs<CVideoOutputState>(vo, err);
  // Done at this one entry point so that Begin can never claim the device with a value Release
  // does not know.
  if (state != nullptr) state->fSelf = vo;
  return state;
}

ComponentResult ModeList(const COutput& o, QTAtomContainer* out) {
  QTAtomContainer c = nullptr;
  OSErr err = QTNewAtomContainer(&c);
  if (err != noErr) return err;
  for (const CMode& m : o.modes) {
    QTAtom mode = 0;
    // The atom's ID is the mode's id, which is what a caller passes on to
    // QTVideoOutputSetDisplayMode. The mode atom has no data; its properties are its children.
    err = QTInsertChild(c, kParentAtomIsContainer, kQTVODisplayModeItem, m.id, 0, 0, nullptr, &mode);
    // Each insertion runs only if the ones before it succeeded, so the first error reaches the
    // single cleanup below. The name is stored without a length byte or terminating zero.
    if (err == noErr)
      err = QTInsertChild(c, mode, kQTVOName, 1, 0, long(m.name.size()), const_cast<char*>(m.name.data()), nullptr);
    // Atom data is big-endian and is stored as given, so the values are swapped here. Width comes
    // before height, and horizontal before vertical resolution.
    UInt32 dimn[2] = {BigEndian(UInt32(m.width)), BigEndian(UInt32(m.height))};
    UInt32 resl[2] = {BigEndian(UInt32(m.hRes)), BigEndian(UInt32(m.vRes))};
    UInt32 refr = BigEndian(UInt32(m.refresh));
    if (err == noErr) err = QTInsertChild(c, mode, kQTVODimensions, 1, 0, sizeof dimn, dimn, nullptr);
    if (err == noErr) err = QTInsertChild(c, mode, kQTVOResolution, 1, 0, sizeof resl, resl, nullptr);
    if (err == noErr) err = QTInsertChild(c, mode, kQTVORefreshRate, 1, 0, sizeof refr, &refr, nullptr);
    if (err != noErr) {
      QTDisposeAtomContainer(c);
      return err;
    }
  }
  *out = c;
  // The caller's variable is written only when the list is complete, and the container is then the
  // caller's to dispose of.
  return noErr;
}

}  // namespace

std::unique_ptr<CComponentState> tlqt::NewVideoOutputState(Component component, TraitsPtr traits) {
  switch (traits->desc.componentType) {
    case QTVideoOutputComponentType:
      return std::make_unique<CVideoOutputState>(component, std::move(traits));
    case kSoundOutputDeviceType:
      return std::make_unique<CSoundDeviceState>(component, std::move(traits));
    // Whatever is neither a video output nor a sound device gets a clock's state.
    default:
      return std::make_unique<CClockState>(component, std::move(traits));
  }
}

long tlqt::ClockTicks(Component clock) {
  ComponentResult err = noErr;
  // The component itself is passed where an instance is expected, as the sound device calls below
  // also do.
  CClockState* state = StateAs<CClockState>(reinterpret_cast<ComponentInstance>(clock), &err);
  if (state == nullptr) return -1;
  auto owner = Owners().find(state->BehaviourComponent());
  const COutput* o = owner == Owners().end() ? nullptr : OutputOf(owner->second);
  // A clock with no registered output reads 0, which differs from the -1 given when the component
  // has no clock state.
  return o ? o->clockTicks : 0;
}

ComponentResult QTVideoOutputGetDisplayModeList(QTVideoOutputComponent vo, QTAtomContainer* outDisplayModeList) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  if (outDisplayModeList == nullptr) return paramErr;
  *outDisplayModeList = nullptr;
  const COutput* o = state->Output();
  if (o == nullptr) return badComponentSelector;
  return ModeList(*o, outDisplayModeList);
}

ComponentResult QTVideoOutputSetDisplayMode(QTVideoOutputComponent vo, long displayModeID) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  COutput* o = state->Output();
  // An unknown id is paramErr even while the output is in use, because this test comes first.
  if (o == nullptr || FindMode(*o, displayModeID) == nullptr) return paramErr;
  // The graphics world was sized for the current mode at Begin, so the mode stays fixed until End.
  if (state->fBegun) return videoOutputInUseErr;
  state->fMode = displayModeID;
  o->record.lastModeSet = displayModeID;
  return noErr;
}

ComponentResult QTVideoOutputGetDisplayMode(QTVideoOutputComponent vo, long* displayModeID) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  if (displayModeID == nullptr) return paramErr;
  *displayModeID = state->fMode;
  return noErr;
}

ComponentResult QTVideoOutputSetClientName(QTVideoOutputComponent vo, ConstStr255Param str) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  if (str == nullptr) return paramErr;
  // A Pascal string keeps its length in byte 0, so the text starts at byte 1. The record below
  // takes the length byte too, hence its extra byte.
  state->fClient.assign(reinterpret_cast<const char*>(str) + 1, str[0]);
  if (COutput* o = state->Output()) memcpy(o->record.lastClientName, str, size_t(str[0]) + 1);
  return noErr;
}

ComponentResult QTVideoOutputGetClientName(QTVideoOutputComponent vo, Str255 str) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  if (str == nullptr) return paramErr;
  // The name came from a Pascal string and so has at most 255 characters; the length fits its byte
  // and the text fits a Str255.
  str[0] = UInt8(state->fClient.size());
  memcpy(str + 1, state->fClient.data(), state->fClient.size());
  return noErr;
}

ComponentResult QTVideoOutputBegin(QTVideoOutputComponent vo) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  COutput* o = state->Output();
  if (o == nullptr) return badComponentSelector;
  // A repeated Begin by the same instance succeeds without being counted again; another instance
  // gets videoOutputInUseErr from the next test.
  if (state->fBegun) return noErr;
  if (o->begunBy != nullptr) return videoOutputInUseErr;
  const CMode* mode = FindMode(*o, state->fMode);
  if (mode == nullptr) return paramErr;  // no mode set
  // A Rect runs top, left, bottom, right, so a 640 by 480 mode gives {0, 0, 480, 640}.
  Rect bounds = {0, 0, short(mode->height), short(mode->width)};
  GWorldPtr world = nullptr;
  // Made before anything is claimed, so a failure here leaves both the instance and the output
  // free.
  const QDErr qd = NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
  if (qd != noErr) return qd;
  state->fWorld = world;
  state->fBegun = true;
  // VideoOutputState has just stored vo in fSelf, so the comparison in Release will match.
  o->begunBy = vo;
  o->record.begins++;
  return noErr;
}

ComponentResult QTVideoOutputEnd(QTVideoOutputComponent vo) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  // Also keeps an instance that has not begun from clearing another instance's claim on the
  // device.
  if (!state->fBegun) return paramErr;
  COutput* o = state->Output();
  if (o != nullptr) {
    o->begunBy = nullptr;
    o->record.ends++;
  }
  // Only the world goes; a clock instance opened by QTVideoOutputGetClock stays open until
  // Release.
  if (state->fWorld) DisposeGWorld(state->fWorld);
  state->fWorld = nullptr;
  state->fBegun = false;
  return noErr;
}

ComponentResult QTVideoOutputGetGWorld(QTVideoOutputComponent vo, GWorldPtr* gw) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  if (gw == nullptr) return paramErr;
  *gw = nullptr;
  // The world belongs to the instance and is disposed of by End or Release, so the caller's
  // pointer is valid only until then.
  if (!state->fBegun) return paramErr;
  *gw = state->fWorld;
  return noErr;
}

ComponentResult QTVideoOutputGetIndSoundOutput(QTVideoOutputComponent vo, long index, Component* outputComponent) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  const COutput* o = state->Output();
  if (o == nullptr || !(o->implemented & kTLQTVOSound)) return badComponentSelector;
  // An output has a single sound device, so 1 is the only valid index.
  if (outputComponent == nullptr || index != 1) return paramErr;
  *outputComponent = o->soundDevice;
  return noErr;
}

ComponentResult QTVideoOutputGetClock(QTVideoOutputComponent vo, ComponentInstance* clock) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  const COutput* o = state->Output();
  if (o == nullptr || !(o->implemented & kTLQTVOClock)) return badComponentSelector;
  if (clock == nullptr) return paramErr;
  *clock = nullptr;
  // Opened on first request and reused, so repeated calls give the same instance. Release closes
  // it, after which the caller's copy is no longer valid.
  if (state->fClockInstance == nullptr) {
    const OSErr open = OpenAComponent(o->clock, &state->fClockInstance);
    if (open != noErr) return open;
  }
  *clock = state->fClockInstance;
  return noErr;
}

ComponentResult QTVideoOutputCustomConfigureDisplay(QTVideoOutputComponent vo, ModalFilterUPP) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  COutput* o = state->Output();
  if (o == nullptr || !(o->implemented & kTLQTVOConfigure)) return badComponentSelector;
  // Counted for each call that gets this far, whether or not an answer is waiting.
  o->record.configureDialogs++;
  long mode = 0;
  // With no answer queued the mode stays 0, which acts like a dialog dismissed without a change.
  if (!ConfigurationAnswers().empty()) {
    mode = ConfigurationAnswers().front();
    ConfigurationAnswers().pop_front();
  }
  // An answer that names an unknown mode, or comes while the output has begun, is used up but
  // changes nothing, and the call still returns noErr.
  if (mode != 0 && FindMode(*o, mode) != nullptr && !state->fBegun) {
    state->fMode = mode;
    o->record.lastModeSet = mode;
  }
  return noErr;
}

ComponentResult QTVideoOutputSaveState(QTVideoOutputComponent vo, QTAtomContainer* stateOut) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  if (stateOut == nullptr) return paramErr;
  *stateOut = nullptr;
  QTAtomContainer c = nullptr;
  OSErr e = QTNewAtomContainer(&c);
  if (e != noErr) return e;
  // Written big-endian, to match the swap in QTVideoOutputRestoreState.
  UInt32 mode = BigEndian(UInt32(state->fMode));
  e = QTInsertChild(c, kParentAtomIsContainer, 'mode', 1, 0, sizeof mode, &mode, nullptr);
  if (e == noErr)
    e = QTInsertChild(c, kParentAtomIsContainer, 'clnt', 1, 0, long(state->fClient.size()),
                      const_cast<char*>(state->fClient.data()), nullptr);
  // A half-filled container is never handed out; the caller's variable stays null on failure.
  if (e != noErr) {
    QTDisposeAtomContainer(c);
    return e;
  }
  *stateOut = c;
  return noErr;
}

ComponentResult QTVideoOutputRestoreState(QTVideoOutputComponent vo, QTAtomContainer saved) {
  ComponentResult err = noErr;
  CVideoOutputState* state = VideoOutputState(vo, &err);
  if (state == nullptr) return err;
  COutput* o = state->Output();
  if (o == nullptr) return badComponentSelector;
  QTAtom atom = QTFindChildByID(saved, kParentAtomIsContainer, 'mode', 1, nullptr);
  UInt32 mode = 0;
  if (atom == 0 || QTCopyAtomDataToPtr(saved, atom, false, sizeof mode, &mode, nullptr) != noErr) return paramErr;
  mode = BigEndian(mode);
  // A saved mode is accepted only if this output offers it, and not while the world of another
  // mode may be in use.
  if (FindMode(*o, long(mode)) == nullptr || state->fBegun) return paramErr;
  state->fMode = long(mode);
  o->record.restores++;
  return noErr;
}

// ---- sound output components ----

OSErr GetSoundOutputInfo(Component outputDevice, OSType selector, void* infoPtr) {
  ComponentResult err = noErr;
  CSoundDeviceState* state = StateAs<CSoundDeviceState>(reinterpret_cast<ComponentInstance>(outputDevice), &err);
  // A badComponentSelector from StateAs becomes paramErr; its other errors become
  // invalidComponentID.
  if (state == nullptr) return err == badComponentSelector ? OSErr(paramErr) : OSErr(invalidComponentID);
  if (infoPtr == nullptr) return paramErr;
  auto owner = Owners().find(state->BehaviourComponent());
  const COutput* o = owner == Owners().end() ? nullptr : OutputOf(owner->second);
  if (selector == siSampleRate) {
    *static_cast<UnsignedFixed*>(infoPtr) = state->fRate;
    return noErr;
  }
  if (selector != siSampleRateAvailable) return siUnknownInfoType;
  SoundInfoList* list = static_cast<SoundInfoList*>(infoPtr);
  // Cleared before the allocation, so a caller that gets memFullErr sees an empty list.
  list->count = 0;
  list->infoHandle = nullptr;
  const size_t count = o ? o->rates.size() : 0;
  // Made even when there are no rates, so success comes with a handle, possibly of size zero.
  // Nothing here keeps it; it passes to the caller.
  Handle h = NewHandle(Size(count * sizeof(UnsignedFixed)));
  if (h == nullptr) return memFullErr;
  if (count > 0) memcpy(*h, o->rates.data(), count * sizeof(UnsignedFixed));
  list->count = short(count);
  list->infoHandle = h;
  return noErr;
}

OSErr SetSoundOutputInfo(Component outputDevice, OSType selector, const void* infoPtr) {
  ComponentResult err = noErr;
  CSoundDeviceState* state = StateAs<CSoundDeviceState>(reinterpret_cast<ComponentInstance>(outputDevice), &err);
  if (state == nullptr) return err == badComponentSelector ? OSErr(paramErr) : OSErr(invalidComponentID);
  if (selector != siSampleRate) return siUnknownInfoType;
  if (infoPtr == nullptr) return paramErr;
  const UnsignedFixed rate = *static_cast<const UnsignedFixed*>(infoPtr);
  auto owner = Owners().find(state->BehaviourComponent());
  COutput* o = owner == Owners().end() ? nullptr : OutputOf(owner->second);
  // The rate must equal a registered one exactly; nothing is rounded. With 48000 and 44100
  // registered, 22050 is paramErr.
  if (o == nullptr || std::find(o->rates.begin(), o->rates.end(), rate) == o->rates.end()) return paramErr;
  // The state's copy answers siSampleRate later, while the record's copy and count are for the
  // test to inspect.
  state->fRate = rate;
  o->record.soundRate = rate;
  o->record.soundRateSets++;
  return noErr;
}

ComponentResult MediaSetSoundOutputComponent(ComponentInstance mh, Component outputComponent) {
  CQTMedia* media = MediaOfHandler(mh);
  if (media == nullptr) return badComponentInstance;
  // Only sound media hold such a choice, so other handlers answer as if they lacked the call.
  if (media->fType != SoundMediaType) return badComponentSelector;
  media->fSoundOutput = outputComponent;
  return noErr;
}

ComponentResult MediaGetSoundOutputComponent(ComponentInstance mh, Component* outputComponent) {
  CQTMedia* media = MediaOfHandler(mh);
  if (media == nullptr) return badComponentInstance;
  if (media->fType != SoundMediaType) return badComponentSelector;
  // A null pointer is accepted; the call then only reports whether the handler belongs to sound
  // media.
  if (outputComponent) *outputComponent = media->fSoundOutput;
  return noErr;
}

// ---- test controls ----

Component TLQT_GetMediaSoundOutput(Media theMedia) {
  CQTMedia* media = AsMedia(theMedia);
  return media ? media->fSoundOutput : nullptr;
}

Component TLQT_RegisterVideoOutput(const TLQTVideoOutputSetup* setup) {
  // A null array is accepted only with a count of zero, which makes the copying below valid.
  if (setup == nullptr || setup->modeCount < 0 || (setup->modeCount > 0 && setup->modes == nullptr) ||
      setup->rateCount < 0 || (setup->rateCount > 0 && setup->rates == nullptr))
    return nullptr;
  Str255 name;
  // Longer names are cut to 255 bytes, the most a Pascal length byte can express.
  const size_t length = setup->name ? std::min<size_t>(strlen(setup->name), 255) : 0;
  name[0] = UInt8(length);
  if (length) memcpy(name + 1, setup->name, length);
  ComponentDescription cd = {QTVideoOutputComponentType, setup->subType, kAppleManufacturer, 0, 0};
  // The three components share a name and subtype and differ in type; the tables below tie them
  // together.
  Component vout = TLQT_RegisterTestComponent(&cd, name, nullptr, nullptr, registerComponentAfterExisting);
  ComponentDescription sd = {kSoundOutputDeviceType, setup->subType, kAppleManufacturer, 0, 0};
  Component sound = TLQT_RegisterTestComponent(&sd, name, nullptr, nullptr, registerComponentAfterExisting);
  ComponentDescription kd = {clockComponentType, setup->subType, kAppleManufacturer, 0, 0};
  Component clock = TLQT_RegisterTestComponent(&kd, name, nullptr, nullptr, registerComponentAfterExisting);
  // Tested before the tables are touched, so an output is entered there only with both its sound
  // device and its clock.
  if (vout == nullptr || sound == nullptr || clock == nullptr) return nullptr;
  COutput o;
  for (long i = 0; i < setup->modeCount; i++) {
    const TLQTVideoMode& m = setup->modes[i];
    // A null name becomes an empty one, since a std::string must not be built from a null pointer.
    o.modes.push_back(CMode{m.id, m.name ? m.name : "", m.width, m.height, m.hRes, m.vRes, m.refresh});
  }
  o.implemented = setup->implemented;
  o.rates.assign(setup->rates, setup->rates + setup->rateCount);
  o.clockTicks = setup->clockTicks;
  o.soundDevice = sound;
  o.clock = clock;
  // The setup's modes, names and rates have been copied by now, so the caller's arrays need not
  // outlive this call.
  Outputs()[vout] = o;
  Owners()[sound] = vout;
  Owners()[clock] = vout;
  return vout;
}

Component TLQT_GetVideoOutputSoundDevice(Component vout) {
  const COutput* o = OutputOf(vout);
  return o ? o->soundDevice : nullptr;
}

Boolean TLQT_GetVideoOutputRecord(Component vout, TLQTVideoOutputRecord* record) {
  const COutput* o = OutputOf(vout);
  if (o == nullptr || record == nullptr) return false;
  *record = o->record;
  return true;
}

void TLQT_QueueVideoOutputConfiguration(long modeID) { ConfigurationAnswers().push_back(modeID); }

void tlqt::ResetVideoOutputConfigurations() { ConfigurationAnswers().clear(); }
