// Plug-in areas on forms: the events 4D sends to an area's entry command for one instance of the
// area, and the events of a dialog's area object sent to the handler the plug-in set.
#include <string.h>

#include "HostInternal.h"
#include "QuickDraw.h"
#include "Windows.h"

namespace tlhost {

namespace {

// The host's initialisation record of a creation from the form editor, at its offsets.
struct CInitRecord {
  unsigned char bytes[36];
};

// Makes the window's port current for the length of one event (nothing without a window).
class SWindowPort {
 public:
  explicit SWindowPort(void* window) : fOn(window != nullptr) {
    if (!fOn) return;
    GetPort(&fSaved);
    SetPort(GetWindowPort((WindowRef)window));
  }
  ~SWindowPort() {
    if (fOn) SetPort(fSaved);
  }
  SWindowPort(const SWindowPort&) = delete;
  SWindowPort& operator=(const SWindowPort&) = delete;

 private:
  bool fOn;
  GrafPtr fSaved = nullptr;
};

typedef void (*CDialogAreaProc)(long* data, unsigned char* name, Rect* rect, EventRecord* event);

}  // namespace

CHostArea::CHostArea(CHost& host, long slot, const std::string& name, const Rect& rect, void* window)
    : fHost(host), fSlot(slot), fRect(rect), fWindow(window) {
  CopyToPStr(name, fName, sizeof fName);
}

EventRecord CHostArea::Send(uint16_t what, uint32_t message, uint32_t when, uint16_t modifiers, Point where) {
  EventRecord event{};
  event.what = what;
  event.message = message;
  event.when = when;
  event.where = where;
  event.modifiers = modifiers;
  ++fEvents;
  SWindowPort port(fWindow);
  fHost.CallArea(fSlot, &event, &fRect, fName, &fReference);
  return event;
}

EventRecord CHostArea::New(int formKind, short table, bool external, bool printing) {
  uint32_t when = external ? 0xFFFFFFFFu : (uint32_t)(uint16_t)table;
  return Send(kAreaEvtNew, printing ? 0xFFFFFFFFu : 0, when, (uint16_t)formKind);
}

EventRecord CHostArea::NewFromEditor(const CAreaInit& init, bool external) {
  CInitRecord record;
  memset(&record, 0, sizeof record);
  unsigned char* b = record.bytes;
  SetBI16(b, 2, init.font);
  SetBI16(b, 4, init.textField4);
  b[6] = init.size;
  b[7] = init.style;
  SetBI32(b, 8, init.foreColor);
  SetBI32(b, 12, init.backColor);
  SetBPtr(b, 16, init.advancedProperties);
  SetBI32(b, 20, init.advancedPropertiesSize);
  b[24] = init.formKind;
  b[25] = init.printFlag;
  SetBI16(b, 26, init.page);
  SetBI16(b, 28, init.table);
  b[34] = init.draggable;
  return Send(kAreaEvtNewFromEditor, (uint32_t)(uintptr_t)b, external ? 0xFFFFFFFFu : 0, 0);
}

EventRecord CHostArea::Update(bool reloadField) { return Send(kAreaEvtUpdate, 0, reloadField ? 2 : 0); }
EventRecord CHostArea::Idle() { return Send(kAreaEvtIdle); }

EventRecord CHostArea::Click(short h, short v, uint32_t when, uint16_t modifiers) {
  Point where;
  where.v = v;
  where.h = h;
  return Send(kAreaEvtMouseDown, 0, when, modifiers, where);
}

EventRecord CHostArea::Key(unsigned char key, uint16_t modifiers) { return Send(kAreaEvtKeyDown, key, 0, modifiers); }
EventRecord CHostArea::SwitchPage(long page) { return Send(kAreaEvtPageSwitch, 0, (uint32_t)page); }
EventRecord CHostArea::Close() { return Send(kAreaEvtClose); }

bool SendDialogAreaEvent(CHost& host, CHostDialog& dialog, const std::string& object, EventRecord* event) {
  CFormObject* o = dialog.Object(object);
  if (!o || !o->areaHandler) {
    host.AddProblem("the dialog's object \"" + object + "\" has no area handler");
    return false;
  }
  CDialogAreaProc handler = (CDialogAreaProc)o->areaHandler;
  void* data = o->areaData;
  unsigned char name[256];
  CopyToPStr(object, name, sizeof name);
  Rect rect = o->rect;
  bool closing = event->what == kAreaEvtClose;
  {
    SWindowPort port(dialog.window);
    handler((long*)data, name, &rect, event);
  }
  if (closing) {
    // The object may have gone meanwhile: look it up again.
    if (CFormObject* again = dialog.Object(object)) {
      again->areaHandler = nullptr;
      again->areaData = nullptr;
    }
  }
  return true;
}

}  // namespace tlhost
