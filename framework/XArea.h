// CXArea: the base class of a plug-in area, a rectangle on a 4D form that the plug-in draws and
// that receives the host's events. The area manager (XAreaManager.h) creates the area objects,
// finds them and destroys them, and hands every event of one area to HandleEvent, which turns the
// host's event code into one virtual operation and writes the area's answer back into the event
// record. The movie area and the capture area derive from it.
//
// The area reference that 4D code passes to commands is the address of the area object.
#pragma once

#include "CarbonEvents.h"
#include "MacTypes.h"
#include "QuickDraw.h"
#include "Windows.h"

class FourDDialog;

// The host's area event codes (the event record's `what`).
enum AreaEventCode {
  kAreaIdle = 0,
  kAreaMouseDown = 1,
  kAreaKeyDown = 3,
  kAreaAutoKey = 5,
  kAreaUpdate = 6,
  kAreaNew = 16,
  kAreaClose = 17,
  kAreaCursor = 18,
  kAreaTest = 20,
  kAreaSelect = 21,
  kAreaDeselect = 22,
  kAreaScroll = 25,
  kAreaDesignDraw = 26,
  kAreaPrintVariableFrame = 27,
  kAreaPrintSize = 28,
  kAreaPrintBand = 29,
  kAreaUndo = 30,
  kAreaCut = 31,
  kAreaCopy = 32,
  kAreaPaste = 33,
  kAreaClear = 34,
  kAreaSelectAll = 35,
  kAreaScrollWheel = 39,
  kAreaInstallMenus = 40,
  kAreaRemoveMenus = 41,
  kAreaMenuCommand = 42,
  kAreaSetupMenus = 43,
  kAreaDataToField = 70,
  kAreaPageSwitch = 71,
  kAreaDragAccept = 80,
  kAreaDrop = 82,
  kAreaDragOther = 84,
  kAreaOpenAdvancedProperties = 600,
  kAreaReleaseAdvancedProperties = 601,
  kAreaNewFromEditor = 602,
  kAreaAskAdvancedProperties = 603,
  kAreaMenuIcon = 604,
  kAreaDesignInit = 605,
};

// Answers written into the event record's message (or modifiers).
enum {
  kAreaAnswerSelectable = 101,
  kAreaAnswerDesignDrawn = 102,
  kAreaAnswerKeepSelected = 103,
  kAreaAnswerVariableFrame = 104,
  kAreaAnswerNotHandled = 112,
  kAreaAnswerHandled = 301,
  kAreaAnswerEditorCreated = 1536,  // modifiers after a creation from the form editor
};

// The creation parameters of an area, built by the area manager.
struct AreaParams {
  Str255 name;             // the area object's name on the form
  long process;            // the host process that created the area
  short font;
  unsigned char size;
  unsigned char style;
  short textField4;        // the fourth text field of the host
  long foreColor;          // host colour numbers (0x00RRGGBB or the negative host defaults)
  long backColor;
  unsigned char formKind;  // 1 or 2: input form; 0: list form
  unsigned char printFlag;  // not 0 when the area is made for printing
  short page;              // the form page that holds the area (0: every page)
  short table;             // the form's table
  unsigned char externalWindow;
  void* advancedProperties;  // the block the host keeps with the form for this area
  long advancedPropertiesSize;
  unsigned char draggable;
  unsigned char droppable;
};

class CXArea {
 public:
  CXArea();
  virtual ~CXArea();
  CXArea(const CXArea&) = delete;
  CXArea& operator=(const CXArea&) = delete;

  virtual void InitArea(AreaParams* params);
  virtual void InitAreaPort(GrafPtr port, Rect* rect);
  virtual void CloseArea();
  virtual void HandleDataFromField();
  virtual void HandleDataToField();
  virtual void LoadDataFromField();
  virtual void UnloadDataToField();
  virtual short GetTable();
  virtual short GetField();
  virtual long GetRecordNum();
  virtual void DoIdle();
  virtual void DoCursor(Point* where);
  virtual bool DoMouseDown(EventRecord* event);
  virtual bool DoKeyEvent(EventRecord* event);
  virtual bool DoScrollWheelEvent(Point where, long delta, UInt16 modifiers);
  virtual void DoSwitchPageIn();
  virtual void DoSwitchPageOut();
  virtual void DoSelect();
  virtual void DoDeSelect();
  virtual void DoScroll(Rect* rect);
  virtual void DoDraw();
  virtual void DoInvalidate();
  virtual void DoInvalAreaRect(Rect* rect);
  virtual void DoUndo();
  virtual void DoCut();
  virtual void DoCopy();
  virtual void DoPaste();
  virtual void DoClear();
  virtual void DoSelectAll();
  virtual void InstallMenus();
  virtual void DeInstallMenus();
  virtual void DoMenuCommand(short menu, short item);
  virtual void DoSetupMenus(MenuRef menu);
  virtual bool CanBeSelected();
  virtual bool CanDeSelect();
  virtual bool PrintVariableFrame();
  virtual long GetPrintSize();
  virtual void PrintBand(Rect* rect);
  virtual void DoPrint();
  virtual bool IsDraggable();
  virtual bool IsDroppable();
  virtual bool CanAcceptDrag(void* dragInfo);
  virtual void DoDragOver(void* dragInfo, Point where, Rect* rect, long* answer);
  virtual void DoDrop(void* dragInfo);
  virtual bool IsDoubleClick(EventRecord* event);
  virtual void SetupAreaRect(Rect* rect);
  virtual void TestArea(EventRecord* event);

  bool InExternalWindow() const { return fParams.externalWindow != 0; }
  bool InStandaloneWindow() const { return fInStandaloneWindow; }
  bool InInputForm() const { return fParams.formKind == 1 || fParams.formKind == 2; }
  bool InListForm() const { return fParams.formKind == 0; }
  void GetAreaRect(Rect* rect) const { *rect = fAreaRect; }
  void GetAreaName(Str255 name) const;
  long GetAreaProcess() const { return fParams.process; }
  long GetBackColor() const { return fParams.backColor; }
  void SetBackColor(long color) { fParams.backColor = color; }
  bool IsCompositingMode();
  void _SetAreaPage(long page);
  // Runs the action of one host event; the answer goes into the event record.
  void HandleEvent(EventRecord* event, Rect* rect);

  // The area manager closes an area while one of its events is still running (a method the area
  // called closed the form) by asking it to delete itself when that event returns.
  long EventDepth() const { return fEventDepth; }
  void DeleteWhenIdle() { fDeleteWhenIdle = true; }

 protected:
  bool fFirstEventSeen = false;
  GrafPtr fPort = nullptr;
  WindowRef fWindow = nullptr;
  FourDDialog* fDialog = nullptr;
  Rect fAreaRect = {0, 0, 0, 0};
  AreaParams fParams;
  RGBColor fBackColor = {0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor fForeColor = {0, 0, 0};
  short fTable = 0;
  short fField = 0;
  short fFieldType = 0;
  Str31 fTableName = {0};
  Str31 fFieldName = {0};
  long fLastRecordNum = -1;
  bool fInStandaloneWindow = false;
  bool fSelected = false;
  bool fOnPage = false;
  bool fEventHandled = false;  // set by a subclass that consumed the current event
  Point fLastClickWhere = {0, 0};
  long fLastClickWhen = 0;
  bool fHasLastClick = false;  // no double click before a first click
  long fInitProcess = 0;
  long fEventDepth = 0;
  long fCompositingMode = -1;
  long fPendingInvalidations = 0;
  bool fDeleteWhenIdle = false;
};

// Finds the field an area is bound to: the field named after the area followed by "_" in the
// form's table ("[People]Photo_" for an area Photo on a form of People). The outputs are cleared
// first (type 0xFFFF); the field number stays 0 when there is no such field. Answers the host's
// error (noErr when found).
long CheckDatabaseFieldForArea(short table, ConstStr255Param areaName, Str31 tableName, Str31 fieldName,
                               short* field, short* type);
