// CXAreaManager: one per kind of plug-in area. The area's entry command hands it every host event
// of every instance of that kind, with the area rectangle, the area name and the host's area
// reference cell. The manager answers the events of the area kind as a whole (creation, closing,
// drawing in the form editor, the form editor's advanced properties, the menu icon), keeps the
// list of live areas and hands every other event to the area the reference cell names.
#pragma once

#include <stddef.h>

#include "MacTypes.h"
#include "XArea.h"

struct generic_list;

#pragma pack(push, 2)

// The host's area initialisation record, carried in the message of events 600 to 602. Only the
// fields below are read; the others are the host's.
struct InitXStruct {
  short reserved0;
  short font;                      // +2
  short textField4;                // +4
  unsigned char size;              // +6
  unsigned char style;             // +7
  long foreColor;                  // +8
  long backColor;                  // +12
  void* advancedProperties;        // +16 the block the host keeps with the form for this area
  long advancedPropertiesSize;     // +20
  unsigned char formKind;          // +24
  unsigned char printFlag;         // +25
  short page;                      // +26
  short table;                     // +28
  unsigned char reserved30[4];
  unsigned char draggable;         // +34 also the droppable flag on hosts after 0x0800
  unsigned char reserved35;
};

#pragma pack(pop)

static_assert(offsetof(InitXStruct, font) == 2, "InitXStruct +2");
static_assert(offsetof(InitXStruct, textField4) == 4, "InitXStruct +4");
static_assert(offsetof(InitXStruct, size) == 6, "InitXStruct +6");
static_assert(offsetof(InitXStruct, style) == 7, "InitXStruct +7");
static_assert(offsetof(InitXStruct, foreColor) == 8, "InitXStruct +8");
static_assert(offsetof(InitXStruct, backColor) == 12, "InitXStruct +12");
static_assert(offsetof(InitXStruct, advancedProperties) == 16, "InitXStruct +16");
static_assert(offsetof(InitXStruct, advancedPropertiesSize) == 20, "InitXStruct +20");
static_assert(offsetof(InitXStruct, formKind) == 24, "InitXStruct +24");
static_assert(offsetof(InitXStruct, printFlag) == 25, "InitXStruct +25");
static_assert(offsetof(InitXStruct, page) == 26, "InitXStruct +26");
static_assert(offsetof(InitXStruct, table) == 28, "InitXStruct +28");
static_assert(offsetof(InitXStruct, draggable) == 34, "InitXStruct +34");
static_assert(sizeof(InitXStruct) == 36, "InitXStruct size");

typedef void (*CXAreaProc)(CXArea* area, void* data);

class CXAreaManager {
 public:
  CXAreaManager();
  // Every area still open is closed and deleted.
  virtual ~CXAreaManager();
  CXAreaManager(const CXAreaManager&) = delete;
  CXAreaManager& operator=(const CXAreaManager&) = delete;

  virtual void LinkArea(CXArea* area);
  virtual void UnlinkArea(CXArea* area);
  virtual bool IsAnArea(CXArea* area);
  // The area object of this kind; null when none could be made.
  virtual CXArea* CreateArea();
  virtual void HandleNewArea(AreaParams* params, CXArea** reference);
  virtual void DispatchEvent(EventRecord* event, Rect* rect, Str255 name, CXArea** reference);
  virtual void DoDrawStructure(Rect* rect, Str255 name, long modifiers);
  virtual bool SupportsAdvancedProperties();
  virtual long DoAdvancedProperties(InitXStruct* init, Str255 name, Rect* rect);
  virtual long DisposeAdvancedProperties(void* data);
  virtual long GetMenuIconID();
  virtual void DoDesignInit();

  // Calls `proc` for every live area (an area the call closes is skipped when its turn comes).
  void DoToAllAreas(CXAreaProc proc, void* data);
  long CountAreas() const;

 protected:
  generic_list* fAreas;
};
