// The capture area: its sequence grabber, the four channel slots and their placement, the preview,
// the still picture on the scrap, and the host's events.
#include "GrabberArea.h"

#include <stdint.h>
#include <string.h>

#include "Commands.h"
#include "Components.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "Menus.h"
#include "MovieArea.h"
#include "Scrap.h"
#include "ScopeGuards.h"
#include "ToolboxGlue.h"

CTLGrabberAreaManager* gTLGrabberAreaManager = nullptr;

namespace {

enum {
  kVideoChannel = 'vide',
  kSoundChannel = 'soun',
  kEditUndo = 1,
  kEditCopy = 4,
  kEditSelectAll = 7,
};

bool RectIsEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

// ---- the manager ----

CXArea* CTLGrabberAreaManager::CreateArea() { return new CTLGrabberArea; }

void CTLGrabberAreaManager::DoDrawStructure(Rect* rect, Str255 name, long) {
  DrawAreaStructure(rect, name, "TLGrabber plug-in area");
}

CTLGrabberArea* AsGrabberArea(long area) {
  CXArea* a = (CXArea*)(uintptr_t)area;
  if (!gTLGrabberAreaManager || !a || !gTLGrabberAreaManager->IsAnArea(a)) return nullptr;
  return static_cast<CTLGrabberArea*>(a);
}

void InitTLGrabberArea() {
  if (!gTLGrabberAreaManager) gTLGrabberAreaManager = new CTLGrabberAreaManager;
}

// Every area still open goes with the manager: each stops its recording and closes its grabber.
void DeinitTLGrabberArea() {
  delete gTLGrabberAreaManager;
  gTLGrabberAreaManager = nullptr;
}

// ---- the area entry ----

void TLGrabber_Area_Glue(CXParam* params, CXResult*) { DispatchAreaEntry(gTLGrabberAreaManager, params); }

// ---- the area ----

CTLGrabberArea::CTLGrabberArea()
    : fPreviewing(false), fMaxOutputSize(-1), fOutput(nullptr), fVisible(1), fSequenceGrabber(nullptr) {
  memset(&fOutputFile, 0, sizeof fOutputFile);
  for (GrabberChannel& slot : fChannels) ClearSlot(&slot);
}

// A recording still running is stopped first, so that its file is a whole movie; then the output
// and the grabber (with its channels) go.
CTLGrabberArea::~CTLGrabberArea() {
  if (!fSequenceGrabber) return;
  SQTMLPortSetter port(fPort);
  SGStop(fSequenceGrabber);
  if (fOutput) SGDisposeOutput(fSequenceGrabber, fOutput);
  fOutput = nullptr;
  CloseComponent(fSequenceGrabber);
  fSequenceGrabber = nullptr;
}

void CTLGrabberArea::ClearSlot(GrabberChannel* slot) {
  slot->channel = nullptr;
  slot->channelType = 0;
  slot->bounds = Rect{0, 0, 0, 0};
}

// The grabber opens on the first event, on the area's port, only in an input form that is not
// printed. The sequence grabber is the 'barg' component (SeqGrabComponentType). A failure leaves
// the area without one; the commands that need it say so.
void CTLGrabberArea::InitAreaPort(GrafPtr port, Rect* rect) {
  CXArea::InitAreaPort(port, rect);
  if (fParams.printFlag || !InInputForm()) return;
  SQTMLPortSetter current(fPort);
  ComponentInstance grabber = nullptr;
  if (OpenADefaultComponent(SeqGrabComponentType, 0, &grabber) != noErr || !grabber) return;
  long err = SGInitialize(grabber);
  if (err == noErr) err = SGSetGWorld(grabber, (CGrafPtr)fPort, nullptr);
  if (err != noErr) {
    CloseComponent(grabber);
    return;
  }
  fSequenceGrabber = grabber;
}

// ---- channels ----

long CTLGrabberArea::NewChannel(OSType channelType, GrabberChannel** channelRef) {
  GrabberChannel* slot = nullptr;
  for (GrabberChannel& s : fChannels)
    if (!s.channel) {
      slot = &s;
      break;
    }
  if (!slot) return couldntGetRequiredComponent;
  SGChannel channel = nullptr;
  {
    SQTMLPortSetter port(fPort);
    const long err = SGNewChannel(fSequenceGrabber, channelType, &channel);
    if (err != noErr) return err;
    SGSetChannelRefCon(channel, (long)(uintptr_t)this);
    Boolean screenBuffer = false;
    if (channelType == kVideoChannel && SGGetUseScreenBuffer(channel, &screenBuffer) == noErr && screenBuffer)
      SGSetUseScreenBuffer(channel, false);
  }
  slot->channel = channel;
  slot->channelType = channelType;
  slot->bounds = Rect{0, 0, 0, 0};
  SetupChannelPlacement(GetGrabberChannelRefIndex(slot));
  if (channelRef) *channelRef = slot;
  return noErr;
}

long CTLGrabberArea::DisposeChannel(GrabberChannel* channelRef) {
  const short index = GetGrabberChannelRefIndex(channelRef);
  if (index == 0) return badSGChannel;
  GrabberChannel* slot = ChannelSlot(index);
  long err = noErr;
  if (slot->channel) {
    SQTMLPortSetter port(fPort);
    err = SGDisposeChannel(fSequenceGrabber, slot->channel);
  }
  ClearSlot(slot);
  return err;
}

short CTLGrabberArea::GetGrabberChannelRefIndex(const GrabberChannel* channelRef) const {
  for (short i = 0; i < kGrabberChannelSlots; ++i)
    if (channelRef == &fChannels[i]) return short(i + 1);
  return 0;
}

long CTLGrabberArea::GetChannelRect(short index, Rect* rect) {
  if (index < 1 || index > kGrabberChannelSlots) {
    *rect = Rect{0, 0, 0, 0};
    return paramErr;
  }
  *rect = ChannelSlot(index)->bounds;
  return noErr;
}

// The rectangle is relative to the area; the grabber works in window coordinates and may adjust
// the bounds, so what it reads back is what the slot and the caller get.
long CTLGrabberArea::SetChannelRect(short index, Rect* rect) {
  if (index < 1 || index > kGrabberChannelSlots) return paramErr;
  GrabberChannel* slot = ChannelSlot(index);
  if (!slot->channel) return badSGChannel;
  SQTMLPortSetter port(fPort);
  Rect bounds = *rect;
  OffsetRect(&bounds, fAreaRect.left, fAreaRect.top);
  const long err = SGSetChannelBounds(slot->channel, &bounds);
  Rect now = {0, 0, 0, 0};
  if (SGGetChannelBounds(slot->channel, &now) == noErr) {
    if (!RectIsEmpty(now)) OffsetRect(&now, short(-fAreaRect.left), short(-fAreaRect.top));
    slot->bounds = now;
    *rect = now;
  }
  return err;
}

void CTLGrabberArea::SetupChannelPlacement(short index) {
  if (index < 1 || index > kGrabberChannelSlots) return;
  GrabberChannel* slot = ChannelSlot(index);
  if (!slot->channel || slot->channelType == kSoundChannel) return;
  SQTMLPortSetter port(fPort);
  Rect source;
  if (SGGetSrcVideoBounds(slot->channel, &source) != noErr) return;
  Rect frame = fAreaRect;
  OffsetRect(&frame, short(-frame.left), short(-frame.top));
  Rect result;
  FitChannelRect(&source, &frame, &result, true);
  SetChannelRect(index, &result);
}

void CTLGrabberArea::SetupAllChannelPlacements() {
  for (short i = 1; i <= kGrabberChannelSlots; ++i)
    if (ChannelSlot(i)->channel) SetupChannelPlacement(i);
}

// A source that fits is shown at its own size; a larger one at half or a quarter of its size
// when that fits, else scaled down to the frame; never enlarged, proportions kept.
void CTLGrabberArea::FitChannelRect(const Rect* source, const Rect* frame, Rect* result, bool centre) {
  const short frameWidth = short(frame->right - frame->left), frameHeight = short(frame->bottom - frame->top);
  const short width = short(source->right - source->left), height = short(source->bottom - source->top);
  auto fits = [&](short w, short h) { return w <= frameWidth && h <= frameHeight; };
  Rect fit = *source;
  if (!fits(width, height)) {
    if (fits(short(width / 2), short(height / 2)))
      fit = Rect{0, 0, short(height / 2), short(width / 2)};
    else if (fits(short(width / 4), short(height / 4)))
      fit = Rect{0, 0, short(height / 4), short(width / 4)};
  }
  FitRectScaledProp(&fit, frame, result, centre);
}

// ---- the grabber ----

void CTLGrabberArea::GrabberTask() {
  if (!fSequenceGrabber) return;
  SQTMLPortSetter port(fPort);
  Boolean previewing = false, recording = false;
  if (SGGetMode(fSequenceGrabber, &previewing, &recording) != noErr) return;
  if (!previewing && !recording) return;
  const long err = SGIdle(fSequenceGrabber);
  if (err != noErr && recording) EndFailedRecording(err);
}

void CTLGrabberArea::EndFailedRecording(long error) {
  SQTMLPortSetter port(fPort);
  if (SGStop(fSequenceGrabber) == noErr && fPreviewing) SGStartPreview(fSequenceGrabber);
  fRecordingFailure = error;
  DoInvalidate();
}

long CTLGrabberArea::TakeRecordingFailure() {
  const long error = fRecordingFailure;
  fRecordingFailure = noErr;
  return error;
}

long CTLGrabberArea::SetVisible(bool visible) {
  if ((fVisible != 0) == visible) return noErr;
  fVisible = visible ? 1 : 0;
  if (fSequenceGrabber) DoInvalidate();
  return noErr;
}

void CTLGrabberArea::GetGrabRect(Rect* rect) {
  *rect = Rect{0, 0, 0, 0};
  for (const GrabberChannel& slot : fChannels)
    if (slot.channel && !RectIsEmpty(slot.bounds)) {
      *rect = slot.bounds;
      OffsetRect(rect, fAreaRect.left, fAreaRect.top);
      return;
    }
}

long CTLGrabberArea::GrabPicture(PicHandle* picture) {
  *picture = nullptr;
  if (!fSequenceGrabber) return paramErr;
  Rect grab;
  GetGrabRect(&grab);
  SQTMLPortSetter port(fPort);
  Byte paused = 0;
  SGGetPause(fSequenceGrabber, &paused);
  SGPause(fSequenceGrabber, 1);
  const long err = SGGrabPict(fSequenceGrabber, picture, &grab, 0, grabPictOffScreen);
  SGPause(fSequenceGrabber, paused);
  return err;
}

// ---- events ----

void CTLGrabberArea::DoIdle() {
  if (!fSequenceGrabber) return;
  SQTMLPortSetter port(fPort);
  GrabberTask();
}

void CTLGrabberArea::DoCursor(Point* where) {
  if (fSequenceGrabber && where && PtInRect(*where, &fAreaRect)) return;
  CXArea::DoCursor(where);
}

// A click in the area is the area's, and does nothing.
bool CTLGrabberArea::DoMouseDown(EventRecord* event) {
  if (fSequenceGrabber && PtInRect(event->where, &fAreaRect)) return true;
  return CXArea::DoMouseDown(event);
}

bool CTLGrabberArea::DoKeyEvent(EventRecord*) { return false; }

void CTLGrabberArea::DoSwitchPageIn() {
  CXArea::DoSwitchPageIn();
  SetVisible(true);
}

void CTLGrabberArea::DoSwitchPageOut() {
  CXArea::DoSwitchPageOut();
  SetVisible(false);
}

// The channels follow the area: placed again, and the area redrawn where it was and where it is.
void CTLGrabberArea::SetupAreaRect(Rect* rect) {
  const Rect old = fAreaRect;
  CXArea::SetupAreaRect(rect);
  if (EqualRect(&old, &fAreaRect) || !fSequenceGrabber) return;
  SetupAllChannelPlacements();
  Rect a = old, b = fAreaRect;
  DoInvalAreaRect(&a);
  DoInvalAreaRect(&b);
}

void CTLGrabberArea::DoScroll(Rect* rect) {
  const Rect old = fAreaRect;
  CXArea::DoScroll(rect);
  if (!fSequenceGrabber) return;
  SetupAllChannelPlacements();
  Rect a = old, b = fAreaRect;
  DoInvalAreaRect(&a);
  DoInvalAreaRect(&b);
}

// The grabber draws its preview into the area's port. An idle grabber's area is erased; a running
// one is asked to draw its current frames again, since the update has painted over them (the
// preview would otherwise come back only at the next idle). The area's pixels then go into the
// port that was current when the drawing began.
void CTLGrabberArea::DoDraw() {
  CXArea::DoDraw();
  if (!fSequenceGrabber || !InInputForm() || fParams.printFlag || !fVisible) return;
  GrafPtr current = nullptr;
  GetPort(&current);
  {
    SQTMLPortSetter port(fPort);
#ifdef _WIN32
    SGUpdate(fSequenceGrabber, nullptr);
#else
    Boolean previewing = false, recording = false;
    SGGetMode(fSequenceGrabber, &previewing, &recording);
    if (!previewing && !recording)
      EraseRect(&fAreaRect);
    else
      SGUpdate(fSequenceGrabber, nullptr);
#endif
  }
  if (current != fPort) {
    const BitMap* from = GetPortBitMapForCopyBits(fPort);
    const BitMap* to = GetPortBitMapForCopyBits(current);
    if (from && to) CopyBits(from, to, &fAreaRect, &fAreaRect, srcCopy, nullptr);
  }
}

void CTLGrabberArea::DoUndo() {}
void CTLGrabberArea::DoCut() {}

// A still picture of the first placed channel goes on the scrap as 'PICT'.
void CTLGrabberArea::DoCopy() {
  if (!fSequenceGrabber) return;
  PicHandle picture = nullptr;
  if (GrabPicture(&picture) == noErr && picture) {
    const long size = GetHandleSize((Handle)picture);
    if (size > 0) {
      ClearCurrentScrap();
      SHandleLocker locked((Handle)picture);
      GluePutScrap(size, kScrapFlavorTypePicture, *picture);
    }
  }
  if (picture) KillPicture(picture);
}

void CTLGrabberArea::DoPaste() {}
void CTLGrabberArea::DoClear() {}
void CTLGrabberArea::DoSelectAll() {}
void CTLGrabberArea::InstallMenus() {}
void CTLGrabberArea::DeInstallMenus() {}
void CTLGrabberArea::DoMenuCommand(short, short) {}

// Only Copy, and only with a grabber.
void CTLGrabberArea::DoSetupMenus(MenuRef menu) {
  for (MenuItemIndex item = kEditUndo; item <= kEditSelectAll; ++item)
    if (item != 2) DisableMenuItem(menu, item);
  if (fSequenceGrabber) EnableMenuItem(menu, kEditCopy);
}

bool CTLGrabberArea::CanBeSelected() { return true; }
