// The area manager: creation and closing of areas, the events of the area kind as a whole, and
// the dispatch of every other event to the area that the host's reference cell names.
#include "XAreaManager.h"

#include <string.h>

#include "FourD.h"
#include "GenericList.h"
#include "QuickDraw.h"

namespace {

enum {
  kNameIndent = 2,     // the design-mode name: 2 pixels right of the left edge...
  kNameBaseline = 14,  // ...and 14 below the top
  kDefaultFont = 3,
  kDefaultSize = 9,
  kWhite = 0xFFFFFF,
  kInputPrintFlag = 255,
  kListPrintFlag = 254,
  kDroppableFromVersion = 0x0801,
};

// Runs from the destructor's list walk, so the area stays listed here: the whole list is destroyed
// right after.
void CloseAndDelete(void* item, void*) {
  CXArea* area = (CXArea*)item;
  area->CloseArea();
  delete area;
}

// Packs the procedure and its data into the one pointer that a list walk passes on. It lives on
// the stack of DoToAllAreas, so it holds for that walk only.
struct ForAll {
  CXAreaProc proc;
  void* data;
};

void CallFor(void* item, void* refCon) {
  ForAll* all = (ForAll*)refCon;
  all->proc((CXArea*)item, all->data);
}

// Pascal strings start with a length byte, so a name of 3 characters copies 4 bytes. A null name
// becomes an empty string.
void CopyName(ConstStr255Param name, Str255 out) {
  if (!name) {
    out[0] = 0;
    return;
  }
  memcpy(out, name, (size_t)name[0] + 1);
}

}  // namespace

CXAreaManager::CXAreaManager() : fAreas(GenericListCreate()) {}

CXAreaManager::~CXAreaManager() {
  GenericListForEach(fAreas, &CloseAndDelete, nullptr);
  GenericListDestroy(fAreas);
  fAreas = nullptr;
}

void CXAreaManager::LinkArea(CXArea* area) { GenericListAdd(fAreas, area); }
void CXAreaManager::UnlinkArea(CXArea* area) { GenericListRemove(fAreas, area); }
bool CXAreaManager::IsAnArea(CXArea* area) { return area && GenericListContains(fAreas, area); }
// A subclass returns its own kind of area here. The object must come from new, because closing
// ends in delete.
CXArea* CXAreaManager::CreateArea() { return new CXArea; }

// The area is listed before InitArea runs, so IsAnArea already accepts it during initialisation.
// The reference cell is filled afterwards, with null when CreateArea made nothing.
void CXAreaManager::HandleNewArea(AreaParams* params, CXArea** reference) {
  CXArea* area = CreateArea();
  if (area) {
    LinkArea(area);
    area->InitArea(params);
  }
  *reference = area;
}

// Answers travel back to the host in the event record itself, in message, modifiers or when,
// depending on the event.
void CXAreaManager::DispatchEvent(EventRecord* event, Rect* rect, Str255 name, CXArea** reference) {
  if (!event || !reference) return;
  switch (event->what) {
    case kAreaNew: {
      AreaParams params;
      memset(&params, 0, sizeof params);
      CopyName(name, params.name);
      params.process = FourD::CurrentProcess();
      params.font = kDefaultFont;
      params.size = kDefaultSize;
      params.foreColor = 0;
      params.backColor = kWhite;
      params.formKind = event->modifiers == 1 ? 1 : event->modifiers == 2 ? 2 : 0;
      // With a message of -1, form kinds 1 and 2 get 255 and kind 0 gets 254. Any other message
      // leaves the flag at 0 from the memset.
      if ((long)event->message == -1) params.printFlag = params.formKind ? kInputPrintFlag : kListPrintFlag;
      // The low 16 bits are the table, so 0x00010005 gives 5. A value of -1 gives table -1 and
      // also marks an external window.
      params.table = (short)(event->when & 0xFFFF);
      params.externalWindow = (long)event->when == -1;
      HandleNewArea(&params, reference);
      break;
    }
    case kAreaNewFromEditor: {
      const InitXStruct* init = (const InitXStruct*)(uintptr_t)event->message;
      if (!init) break;  // no record, no area
      AreaParams params;
      memset(&params, 0, sizeof params);
      CopyName(name, params.name);
      params.process = FourD::CurrentProcess();
      params.font = init->font;
      params.textField4 = init->textField4;
      params.size = init->size;
      params.style = init->style;
      params.foreColor = init->foreColor;
      params.backColor = init->backColor;
      params.advancedProperties = init->advancedProperties;
      params.advancedPropertiesSize = init->advancedPropertiesSize;
      params.formKind = init->formKind;
      params.printFlag = init->printFlag;
      params.page = init->page;
      params.table = init->table;
      params.draggable = init->draggable;
      // Older hosts leave droppable at the 0 set by the memset.
      if (FourD::HostVersion() >= kDroppableFromVersion) params.droppable = init->draggable;
      params.externalWindow = (long)event->when == -1;
      HandleNewArea(&params, reference);
      event->modifiers = kAreaAnswerEditorCreated;
      break;
    }
    case kAreaClose: {
      CXArea* area = *reference;
      if (!area) break;
      area->CloseArea();
      // Unlinked even when deletion is put off below, so later walks and IsAnArea no longer find
      // the area.
      UnlinkArea(area);
      *reference = nullptr;
      // Closed from inside one of its own events: the area deletes itself when that event ends.
      if (area->EventDepth() > 0)
        area->DeleteWhenIdle();
      else
        delete area;
      break;
    }
    case kAreaDesignDraw:
      event->message = kAreaAnswerDesignDrawn;
      DoDrawStructure(rect, name, event->modifiers);
      break;
    case kAreaOpenAdvancedProperties:
      // The result goes back in modifiers and is cut to 16 bits.
      if (SupportsAdvancedProperties())
        event->modifiers = (UInt16)DoAdvancedProperties((InitXStruct*)(uintptr_t)event->message, name, rect);
      break;
    case kAreaReleaseAdvancedProperties:
      if (SupportsAdvancedProperties())
        event->modifiers = (UInt16)DisposeAdvancedProperties((void*)(uintptr_t)event->message);
      break;
    case kAreaAskAdvancedProperties:
      // Echoing the event's own code means yes, 0 means no.
      event->message = SupportsAdvancedProperties() ? kAreaAskAdvancedProperties : 0;
      break;
    case kAreaMenuIcon: {
      long id = GetMenuIconID();
      // An id of 0 leaves the event untouched.
      if (id != 0) {
        event->message = kAreaMenuIcon;
        event->when = (UInt32)id;
      }
      break;
    }
    case kAreaDesignInit:
      DoDesignInit();
      break;
    default:
      if (*reference) (*reference)->HandleEvent(event, rect);
      break;
  }
}

// For a rectangle at left 10, top 20 the name starts at 12, 34. Without a name the rectangle is
// just erased.
void CXAreaManager::DoDrawStructure(Rect* rect, Str255 name, long) {
  if (!rect) return;
  EraseRect(rect);
  MoveTo((short)(rect->left + kNameIndent), (short)(rect->top + kNameBaseline));
  if (name) DrawString(name);
}

// While this answers false, DispatchEvent does not reach the two methods below; a subclass that
// offers advanced properties overrides all three.
bool CXAreaManager::SupportsAdvancedProperties() { return false; }
long CXAreaManager::DoAdvancedProperties(InitXStruct*, Str255, Rect*) { return 0; }
long CXAreaManager::DisposeAdvancedProperties(void*) { return 0; }
long CXAreaManager::GetMenuIconID() { return 0; }
void CXAreaManager::DoDesignInit() {}

void CXAreaManager::DoToAllAreas(CXAreaProc proc, void* data) {
  ForAll all = {proc, data};
  GenericListForEach(fAreas, &CallFor, &all);
}

long CXAreaManager::CountAreas() const { return GenericListCount(fAreas); }
