// Video effects: the effect components and their parameter descriptions, the effects list, the
// effect's image description, and the headless standard parameter dialog.
#include "Effects.h"

#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "BigEndian.h"
#include "ComponentRegistry.h"
#include "MacMemory.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"

namespace tlqt {

namespace {

// Offers a small table of video effects as decompressor components, and answers questions about
// effects by walking the component registry, where a source count of zero or more marks a
// decompressor as an effect. The parameter dialog shows nothing: its state sits in one record
// behind Dialogs(), and answers queued beforehand decide how it ends. A caller creates the dialog,
// passes events until a result other than noErr comes back, then dismisses it. Reaching that
// result does not close it, and no second dialog can be created until the first is dismissed or
// the state is reset.
struct BuiltInEffect {
  OSType type;
  const char* name;
  long sources;
};

const BuiltInEffect kBuiltInEffects[] = {
    {kCrossFadeTransitionType, "Cross Fade", 2}, {kWipeTransitionType, "Wipe", 2}, {kPushTransitionType, "Push", 2},
    {kBlurImageFilterType, "Blur", 1},           {kFireGeneratorType, "Fire", 0},
};

// The traits of a component when it is an effect, else null.
const ComponentTraits* EffectTraits(Component c) {
  ComponentResult err = noErr;
  CComponentState* state = StateOf(reinterpret_cast<ComponentInstance>(c), &err);
  // A negative source count means an ordinary decompressor. Zero must pass, since a generator such
  // as Fire takes no source.
  if (state == nullptr || state->Traits().desc.componentType != decompressorComponentType ||
      state->Traits().effectSources < 0)
    return nullptr;
  // Points at the component's own traits, not at a copy, so the caller must not free it.
  return &state->Traits();
}

// The first installed effect of a type, or null.
const ComponentTraits* FindEffect(OSType type) {
  // Zero manufacturer and flag mask match everything, so with several effects of one type the
  // registry's order decides.
  ComponentDescription looking = {decompressorComponentType, type, 0, 0, 0};
  for (Component c = FindNextComponent(nullptr, &looking); c != nullptr; c = FindNextComponent(c, &looking))
    if (const ComponentTraits* traits = EffectTraits(c)) return traits;
  return nullptr;
}

// Atom data is kept big-endian whatever the host's byte order: 2 is stored as 00 00 00 02. Index 0
// appends the atom after its siblings.
OSErr InsertBigEndian(QTAtomContainer container, QTAtomType type, QTAtomID id, UInt32 value) {
  UInt8 bytes[4];
  Put32(bytes, value);
  return QTInsertChild(container, kParentAtomIsContainer, type, id, 0, 4, bytes, nullptr);
}

// The state of the standard parameter dialog (one open at a time) and what tests queued.
struct CEffectDialog {
  QTParameterDialog token = 0;
  bool open = false;
  QTAtomContainer list = nullptr;  // the caller's
  QTAtomContainer parameters = nullptr;
  bool scripted = false;
  long endTurn = 0;
  // Position in the effect list, counted from 1; a value outside 1 to effectCount cancels.
  long chosen = 0;
  long turns = 0;
  OSErr ended = noErr;  // the end once reached
  long effectCount = 0;
  std::vector<std::pair<long, long>> previews;  // source number, picture size
};

struct CEffectDialogs {
  std::deque<std::pair<long, long>> answers;  // turns, chosen effect (0: cancel)
  // Limits only scripted dialogs, as an unscripted one ends at its first event.
  long cap = 1000;
  long capsReached = 0;
  long count = 0;
  // Starts above zero because OpenDialog refuses token 0.
  QTParameterDialog nextToken = 0x7E000001;
  CEffectDialog current;  // the open dialog, or the last one
};

CEffectDialogs& Dialogs() {
  static CEffectDialogs dialogs;
  return dialogs;
}

CEffectDialog* OpenDialog(QTParameterDialog token) {
  CEffectDialog& d = Dialogs().current;
  // A dismissed dialog keeps its record, so the token alone is not enough: the open flag must be
  // set too.
  return d.open && d.token == token && token != 0 ? &d : nullptr;
}

// Confirms the chosen effect of the list: its type becomes the parameters' 'what' atom.
OSErr Confirm(CEffectDialog& d) {
  if (d.chosen < 1 || d.chosen > d.effectCount) return userCanceledErr;
  // Looks the effect up by position, not by atom ID.
  QTAtom typeAtom = QTFindChildByIndex(d.list, kParentAtomIsContainer, kEffectTypeAtom, short(d.chosen), nullptr);
  UInt8 type[4] = {};
  OSErr err = QTCopyAtomDataToPtr(d.list, typeAtom, false, 4, type, nullptr);
  if (err != noErr) return err;
  QTAtom what = QTFindChildByID(d.parameters, kParentAtomIsContainer, kParameterWhatName, 1, nullptr);
  // The four type bytes move from list to parameters unswapped, as both hold them big-endian. An
  // existing atom is overwritten, so ID 1 is not inserted twice.
  if (what != 0) err = QTSetAtomData(d.parameters, what, 4, type);
  else err = QTInsertChild(d.parameters, kParentAtomIsContainer, kParameterWhatName, 1, 0, 4, type, nullptr);
  // Success is reported as a nonzero code, because noErr in the dialog's ended field means it is
  // still running.
  return err != noErr ? err : OSErr(codecParameterDialogConfirm);
}

}  // namespace

bool CEffectState::Implements(short selector) const {
  return selector == kImageCodecGetParameterListSelect || CComponentState::Implements(selector);
}

std::vector<TraitsPtr> BuiltInEffects() {
  std::vector<TraitsPtr> effects;
  for (const BuiltInEffect& e : kBuiltInEffects) {
    auto traits = std::make_shared<ComponentTraits>();
    traits->desc = {decompressorComponentType, e.type, kAppleManufacturer, 0, 0};
    traits->name = e.name;
    traits->info = std::string("The ") + e.name + " effect";
    traits->version = 0x00070605;
    traits->effectSources = e.sources;
    effects.push_back(std::move(traits));
  }
  return effects;
}

}  // namespace tlqt

using namespace tlqt;

OSErr QTGetEffectsList(QTAtomContainer* returnedList, long minSources, long maxSources, long) {
  if (returnedList == nullptr) return paramErr;
  *returnedList = nullptr;
  QTAtomContainer list = nullptr;
  OSErr err = QTNewAtomContainer(&list);
  if (err != noErr) return err;
  ComponentDescription looking = {decompressorComponentType, 0, 0, 0, 0};
  // Counts only the effects kept, so IDs run from 1 without gaps, and the type, name, manufacturer
  // and version atoms of one effect share an ID.
  QTAtomID i = 0;
  for (Component c = FindNextComponent(nullptr, &looking); c != nullptr && err == noErr;
       c = FindNextComponent(c, &looking)) {
    const ComponentTraits* traits = EffectTraits(c);
    if (traits == nullptr) continue;
    // A negative bound is no bound. Of the built-in effects, limits of -1 and 1 keep Blur and
    // Fire, while 2 and 2 keep Cross Fade, Wipe and Push.
    if ((minSources >= 0 && traits->effectSources < minSources) ||
        (maxSources >= 0 && traits->effectSources > maxSources))
      continue;
    i++;
    err = InsertBigEndian(list, kEffectTypeAtom, i, traits->desc.componentSubType);
    // The name is stored as bare characters without length byte or terminator; the atom's size
    // gives its length.
    if (err == noErr)
      err = QTInsertChild(list, kParentAtomIsContainer, kEffectNameAtom, i, 0, long(traits->name.size()),
                          const_cast<char*>(traits->name.data()), nullptr);
    if (err == noErr) err = InsertBigEndian(list, kEffectManufacturerAtom, i, traits->desc.componentManufacturer);
    if (err == noErr) err = InsertBigEndian(list, kEffectVersionAtom, i, UInt32(traits->version));
  }
  // A failed insertion ends the loop, and the partial list is freed here; the caller's pointer is
  // still null.
  if (err != noErr) {
    QTDisposeAtomContainer(list);
    return err;
  }
  *returnedList = list;
  return noErr;
}

OSErr MakeImageDescriptionForEffect(OSType effectType, ImageDescriptionHandle* idh) {
  if (idh == nullptr) return paramErr;
  *idh = nullptr;
  const ComponentTraits* traits = FindEffect(effectType);
  if (traits == nullptr) return noCodecErr;
  // Cleared memory matters: fields not set below, width and height among them, stay zero.
  Handle h = NewHandleClear(sizeof(ImageDescription));
  if (h == nullptr) return memFullErr;
  ImageDescription* d = reinterpret_cast<ImageDescription*>(*h);
  d->idSize = sizeof(ImageDescription);
  d->cType = effectType;
  // Resolution is 16.16 fixed point, so 72 dpi is 0x00480000.
  d->hRes = d->vRes = 72 << 16;
  d->frameCount = 1;
  d->depth = 24;
  d->clutID = -1;
  // The name field is a Pascal string of 32 bytes: a length byte and at most 31 characters. Cross
  // Fade gets length 10; longer names are cut.
  const size_t length = traits->name.size() < 31 ? traits->name.size() : 31;
  d->name[0] = UInt8(length);
  memcpy(d->name + 1, traits->name.data(), length);
  *idh = reinterpret_cast<ImageDescriptionHandle>(h);
  return noErr;
}

ComponentResult ImageCodecGetParameterList(ComponentInstance ci, QTAtomContainer* parameterDescription) {
  // Cleared before the instance is checked, so the caller sees null after every failure.
  if (parameterDescription != nullptr) *parameterDescription = nullptr;
  ComponentResult err;
  CEffectState* state = StateAs<CEffectState>(ci, &err);
  if (state == nullptr) return err;
  if (parameterDescription == nullptr) return paramErr;
  QTAtomContainer list = nullptr;
  err = QTNewAtomContainer(&list);
  if (err != noErr) return err;
  err = InsertBigEndian(list, kParameterSourceCountName, 1, UInt32(state->Traits().effectSources));
  if (err != noErr) {
    QTDisposeAtomContainer(list);
    return err;
  }
  *parameterDescription = list;
  return noErr;
}

OSErr QTCreateStandardParameterDialog(QTAtomContainer effectList, QTAtomContainer parameters,
                                      QTParameterDialogOptions, QTParameterDialog* createdDialog) {
  if (createdDialog == nullptr) return paramErr;
  *createdDialog = 0;
  CEffectDialogs& all = Dialogs();
  if (all.current.open) return paramErr;
  // Asking for the root atom's type and ID serves only to check that both are usable atom
  // containers.
  if (QTGetAtomTypeAndID(effectList, kParentAtomIsContainer, nullptr, nullptr) != noErr ||
      QTGetAtomTypeAndID(parameters, kParentAtomIsContainer, nullptr, nullptr) != noErr)
    return paramErr;
  CEffectDialog d;
  d.token = all.nextToken++;
  d.open = true;
  d.list = effectList;
  d.parameters = parameters;
  d.effectCount = QTCountChildrenOfType(effectList, kParentAtomIsContainer, kEffectTypeAtom);
  // Each dialog takes the oldest queued answer. The refusals above come first, so a failed
  // creation uses none up.
  if (!all.answers.empty()) {
    d.scripted = true;
    d.endTurn = all.answers.front().first;
    d.chosen = all.answers.front().second;
    all.answers.pop_front();
  }
  all.current = d;
  all.count++;
  *createdDialog = d.token;
  return noErr;
}

OSErr QTIsStandardParameterDialogEvent(EventRecord*, QTParameterDialog createdDialog) {
  CEffectDialog* d = OpenDialog(createdDialog);
  if (d == nullptr) return paramErr;
  // Once ended, the same result is repeated without counting a turn or writing the parameters
  // again.
  if (d->ended != noErr) return d->ended;
  d->turns++;
  // With no answer queued, the first event cancels, so an event loop waiting on the dialog
  // finishes.
  if (!d->scripted) {
    d->ended = userCanceledErr;
  } else if (d->turns >= d->endTurn) {
    // The answer is tested before the cap. With 3 turns and effect 2 queued, the first two events
    // return noErr and the third confirms the second effect; 0 turns ends at the first event.
    d->ended = Confirm(*d);
  } else if (d->turns >= Dialogs().cap) {
    // Reached when the answer lies beyond the cap: with 2000 turns queued and a cap of 1000, event
    // 1000 cancels.
    Dialogs().capsReached++;
    d->ended = userCanceledErr;
  }
  return d->ended;
}

OSErr QTDismissStandardParameterDialog(QTParameterDialog createdDialog) {
  CEffectDialog* d = OpenDialog(createdDialog);
  if (d == nullptr) return paramErr;
  d->open = false;
  // The containers belong to the caller, so they are forgotten, not disposed. Turns and previews
  // stay readable until the next dialog or a reset.
  d->list = d->parameters = nullptr;
  return noErr;
}

OSErr QTStandardParameterDialogDoAction(QTParameterDialog createdDialog, long action, void* params) {
  CEffectDialog* d = OpenDialog(createdDialog);
  if (d == nullptr) return paramErr;
  if (action != pdActionSetPreviewPicture) return featureUnsupported;
  if (params == nullptr) return paramErr;
  const QTParamPreviewRecord* record = static_cast<const QTParamPreviewRecord*>(params);
  const Handle picture = reinterpret_cast<Handle>(record->sourcePicture);
  // Only the picture's size is recorded, 0 for a null picture, so the handle is not needed after
  // the call.
  d->previews.emplace_back(record->sourceID, picture != nullptr ? long(GetHandleSize(picture)) : 0L);
  return noErr;
}

// ---- test controls ----

void TLQT_QueueEffectDialogAnswer(long turns, long chosen) { Dialogs().answers.emplace_back(turns, chosen); }

void TLQT_SetEffectDialogTurnCap(long turns) { Dialogs().cap = turns; }

long TLQT_EffectDialogCapsReached(void) { return Dialogs().capsReached; }

long TLQT_EffectDialogCount(void) { return Dialogs().count; }

Boolean TLQT_EffectDialogIsOpen(void) { return Dialogs().current.open; }

long TLQT_LastEffectDialogEffectCount(void) { return Dialogs().current.effectCount; }

long TLQT_LastEffectDialogTurns(void) { return Dialogs().current.turns; }

long TLQT_LastEffectDialogPreviewCount(void) { return long(Dialogs().current.previews.size()); }

OSErr TLQT_LastEffectDialogPreview(long index, long* sourceID, long* pictureSize) {
  const auto& previews = Dialogs().current.previews;
  if (index < 1 || size_t(index) > previews.size() || sourceID == nullptr || pictureSize == nullptr) return paramErr;
  *sourceID = previews[size_t(index - 1)].first;
  *pictureSize = previews[size_t(index - 1)].second;
  return noErr;
}

// Drops queued answers, counters and the last dialog's record, restores the default cap, and makes
// a dialog still open count as closed.
void TLQT_ResetEffectDialogs(void) { Dialogs() = CEffectDialogs(); }
