// The movie area: the plug-in area `TLMovie_Area` that shows one movie with a movie controller
// on a 4D form, lays the movie and the controller bar out inside the area, hands the host's
// idle, click, key, draw, scroll, resize and edit-menu events to the controller, and reports the
// controller's actions to the developer's 4D event method.
//
// The area owns the movie it shows: the movie's back-pointer names the area while it is shown,
// and the area destroys the movie when it is replaced, emptied or closed. The area's options
// live in a `TLDI` atom container that the form keeps (MovieAreaProperties.cpp).
#pragma once

#include "AtomContainers.h"
#include "MacTypes.h"
#include "MovieController.h"
#include "QuickTimeVR.h"
#include "XArea.h"
#include "XAreaManager.h"

class CMovie;
class CXParam;

// The options of a movie area (32-bit fields; -1 in a part leaves the controller's default).
struct TavlinProps {
  long placement;          // PLAC: 0 centred, 1 top left, 2 stretched, -1 custom rectangles
  long controllerVisible;  // CVIS
  long badge;              // BADG
  long looping;            // LOOP: 0 none, 1 loop, 2 back and forth
  long playAllFrames;      // PALL
  long playSelection;      // PSEL
  long keys;               // KEYS
  long drag;               // DRAG
  long editing;            // EDIT
  long parts[10];          // PART 1, 2, 3, 4, 16 to 21 (kAreaParts order)
  long eventMask;          // EVTS: bit n selects event code n
  Str31 eventMethod;       // EVME: at most 31 characters
};

// The record the properties dialog edits.
struct TavlinPropsDlogParams {
  Str31 areaName;
  Rect areaRect;
  TavlinProps props;
};

// The controller parts, in the order of TavlinProps::parts.
constexpr long kAreaParts[10] = {1, 2, 3, 4, 16, 17, 18, 19, 20, 21};

// The events an area reports to its 4D method (bit n of a mask selects code n).
enum TavlinEvent {
  kTLEventMovieEdited = 0,
  kTLEventMouseDown = 1,
  kTLEventKey = 2,
  kTLEventPlay = 3,
  kTLEventGoToTime = 4,
  kTLEventSetVolume = 5,
  kTLEventStep = 6,
  kTLEventBadgeClick = 7,
  kTLEventMovieClick = 8,
  kTLEventCustomButtonClick = 9,
  kTLEventSelectionBegin = 10,
  kTLEventSelectionDuration = 11,
  kTLEventLinkToURL = 12,
  kTLEventControllerSizeChanged = 14,
  kTLEventEnterNode = 16,
  kTLEventLeaveNode = 17,
  kTLEventEnterHotSpot = 18,
  kTLEventLeaveHotSpot = 19,
  kTLEventTriggerHotSpot = 20,
  kTLEventPanAngle = 21,
  kTLEventTiltAngle = 22,
  kTLEventFieldOfView = 23,
  kTLEventViewCenter = 24,
};

enum { kMovieAlreadyInAreaErr = -29100 };

class CTavlinArea : public CXArea {
 public:
  CTavlinArea();
  ~CTavlinArea() override;

  void InitArea(AreaParams* params) override;
  void InitAreaPort(GrafPtr port, Rect* rect) override;
  void DoIdle() override;
  void DoCursor(Point* where) override;
  bool DoMouseDown(EventRecord* event) override;
  bool DoKeyEvent(EventRecord* event) override;
  void DoSwitchPageIn() override;
  void DoSwitchPageOut() override;
  void DoScroll(Rect* rect) override;
  void DoDraw() override;
  void DoUndo() override;
  void DoCut() override;
  void DoCopy() override;
  void DoPaste() override;
  void DoClear() override;
  void DoSelectAll() override;
  void InstallMenus() override;
  void DeInstallMenus() override;
  void DoMenuCommand(short menu, short item) override;
  void DoSetupMenus(MenuRef menu) override;
  bool CanBeSelected() override;
  void SetupAreaRect(Rect* rect) override;

  // ---- the movie ----
  // Shows the movie (owned from then on) or, for null, empties the area. -29100 for a movie
  // already shown in an area; -50 while the area's own event method runs (the controller that
  // called the method is still working).
  long SetMovie(CMovie* movie);
  void DisposeControllerAndMovie();
  // The movie is being destroyed elsewhere: the controller goes first, the area is emptied.
  void ForgetMovie(CMovie* movie);
  CMovie* GetMovie() const { return fMovie; }
  MovieController GetController() const { return fController; }
  QTVRInstance GetVRInstance() const { return fVRInstance; }
  // The port the area draws in (the host's, which QuickTime shares here) and its window.
  GrafPtr GetAreaPort() const { return fPort; }
  WindowRef GetAreaWindow() const { return fWindow; }

  // ---- options ----
  long SetControllerVisible(bool visible);
  bool GetControllerVisible();
  long SetEditingEnabled(bool enabled);
  bool GetEditingEnabled();
  long SetKeysEnabled(bool enabled);
  bool GetKeysEnabled();
  long SetDragEnabled(bool enabled);
  bool GetDragEnabled();
  long SetPlaySelection(bool on);
  bool GetPlaySelection();
  long SetUseBadge(bool on);
  bool GetUseBadge();
  long SetLooping(long mode);
  void GetLooping(long* mode);
  long SetMoviePlacement(long placement);
  long GetMoviePlacement() const { return fProps.placement; }
  void SetVisible(bool visible);
  bool IsVisible() const { return fVisible != 0; }
  void SetPartVisible(long part, bool visible);
  bool GetPartVisible(long part);

  // ---- layout ----
  void SetMovieControllerRects(Rect* movieRect, Rect* controllerRect);
  void SetupControllerPosition();
  void SetupControllerClip();
  void CalcPlacement(long placement, Rect* movieRect, Rect* controllerRect);
  long RectsToPlacement(const Rect* movieRect, const Rect* controllerRect);
  void GetMovieRect(Rect* r) const { *r = fMovieRect; }
  void GetControllerRect(Rect* r) const { *r = fControllerRect; }
  void SetCustomMovieRect(const Rect& r);
  void SetCustomControllerRect(const Rect& r);
  void Calc4DWindowContentRegion(RgnHandle region);
  static long PartToButton(long part);
  static long ButtonToPart(long flag);

  // ---- properties (MovieAreaProperties.cpp) ----
  static void SetDefaultProperties(TavlinProps* props);
  static void SetStandaloneWindowProperties(TavlinProps* props);
  static long PackPropertiesIntoContainer(const TavlinProps* props, QTAtomContainer container);
  static void UnpackPropertiesFromContainer(QTAtomContainer container, TavlinProps* props);
  static long GetDefaultPropertiesContainer(QTAtomContainer* container);
  static bool DoPropertiesDialog(QTAtomContainer container, ConstStr255Param areaName, const Rect* areaRect);
  TavlinProps& Properties() { return fProps; }

  // ---- the event method (MovieAreaEvents.cpp) ----
  static void CheckInitCallbackVars();
  static long SetEventHandler(long area, ConstStr255Param name, long mask);
  static long GetEventHandler(long area, Str255 name, long* mask);
  static long CallEventHandler(CTavlinArea* area, long method, long code, bool* handled);
  static Boolean ActionFilter(MovieController mc, short action, void* params, long refCon);
  static long MCAction2TavlinEvent(short action);
  // The QuickTime VR procedures (reference: the area).
  static OSErr VREnterNode(QTVRInstance qtvr, UInt32 node, SInt32 refCon);
  static OSErr VRLeaveNode(QTVRInstance qtvr, UInt32 from, UInt32 to, Boolean* cancel, SInt32 refCon);
  static void VRIntercept(QTVRInstance qtvr, QTVRInterceptPtr message, SInt32 refCon, Boolean* cancel);
  static OSErr VRMouseOverHotSpot(QTVRInstance qtvr, UInt32 hotSpot, UInt32 flags, SInt32 refCon);
  long VRMouseEnterHotSpot(UInt32 hotSpot);
  long VRMouseLeaveHotSpot(UInt32 hotSpot);
  void SetEventVars(const EventRecord* event);
  void SetKeyEventVars(const EventRecord* event);
  void GetEventVars(EventRecord* event);
  // Resets the global event method (at shut-down).
  static void ResetGlobalEventHandler();
  // True while the area's event method runs.
  bool InCallback() const { return fCallbackDepth > 0; }

  // The callbacks word (SSuspendCallbacks saves and clears it).
  long fCallbacks;

 private:
  long CreateControllerInForm();
  void ApplyAreaOptionsToController();
  long SetupControllerCommon();
  long ControllerAction(short action, void* params);  // with callbacks suspended
  void InvalidateRects(const Rect* a, const Rect* b, const Rect* c, const Rect* d);
  void ReplaceAfterChange();
  void FollowAreaMove(const Rect& old);
  // The method id chosen for an event code (0: none).
  long ChooseMethod(long code) const;
  long Report(long code, bool* handled);

  Rect fMovieRect;
  Rect fControllerRect;
  short fBarHeight;
  short fActiveState;
  long fMethodID;
  Handle fParamHandle;  // the four value records of the method call
  MovieController fController;
  CMovie* fMovie;
  QTVRInstance fVRInstance;
  UInt32 fLastHotSpot = 0;  // the hot spot last under the mouse, this area's own
  unsigned char fVisible;
  QTAtomContainer fContainer;
  TavlinProps fProps;
  long fCallbackDepth = 0;
};

class CTavlinAreaManager : public CXAreaManager {
 public:
  CXArea* CreateArea() override;
  void DoDrawStructure(Rect* rect, Str255 name, long modifiers) override;
  bool SupportsAdvancedProperties() override;
  long DoAdvancedProperties(InitXStruct* init, Str255 name, Rect* rect) override;
  long DisposeAdvancedProperties(void* data) override;

  // The area that shows the movie (0 when the pointer is no live movie or it is in no area).
  static CTavlinArea* GetAreaFromMovie(CMovie* movie);
};

// Saves an area's callbacks word and clears it for the scope; writes it back at the end (never
// 1 on an area that lost its controller meanwhile).
class SSuspendCallbacks {
 public:
  explicit SSuspendCallbacks(CTavlinArea* area);
  ~SSuspendCallbacks();
  SSuspendCallbacks(const SSuspendCallbacks&) = delete;
  SSuspendCallbacks& operator=(const SSuspendCallbacks&) = delete;

 private:
  CTavlinArea* fArea;
  long fSaved;
};

extern CTavlinAreaManager* gTavlinAreaManager;
extern MCActionFilterWithRefConUPP gTavlinAreaActionFilter;
extern QTVREnteringNodeUPP gTavlinAreaEnterNode;
extern QTVRLeavingNodeUPP gTavlinAreaLeaveNode;
extern QTVRInterceptUPP gTavlinAreaIntercept;
extern QTVRMouseOverHotSpotUPP gTavlinAreaMouseOver;

// An area in the form editor: the product's name and version, the area's line, the variable's
// name and the area's size, in the application font at size 9, framed (the movie and the capture
// area draw alike).
void DrawAreaStructure(Rect* rect, ConstStr255Param name, const char* areaLine);
// The entry of a plug-in area kind: the host's four parameters (event record, area rectangle, area
// name, reference cell) handed to the kind's manager, when it exists.
void DispatchAreaEntry(CXAreaManager* manager, CXParam* params);

void InitTavlinArea();
void DeinitTavlinArea();
// Whether the reference is a live movie area.
CTavlinArea* AsMovieArea(long area);

#ifdef _WIN32
// The Windows body of a click on the movie or the controller bar (windows/MovieAreaClick.cpp):
// the controller's click, or for a QuickTime VR movie the plug-in's own mouse loop; then both
// rectangles are invalidated.
void TrackMovieAreaClick(CTavlinArea* area, const EventRecord* event);
#endif
