// The movie area: showing a movie, the layout of movie and controller bar, and the host's events.
#include "MovieArea.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "CommandTable.h"
#include "FixMath.h"
#include "FourD.h"
#include "FourDPlug.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "Menus.h"
#include "Movie.h"
#include "Movies.h"
#include "QTAtomUtils.h"
#include "ScopeGuards.h"
#include "VRCommands.h"

// Hosts a QuickTime movie with its controller bar inside an area of a 4D form. Host events enter
// through DispatchAreaEntry and are passed to the manager, while SetMovie hands a movie to an
// area, which owns it from then on, builds a controller and hooks the callbacks created by
// InitTavlinArea, so that function has to run first. fProps keeps the wanted settings, so they
// outlast a controller; the setters change a live controller first where there is one. Layout runs
// in a fixed order: CalcPlacement computes the two rectangles, SetMovieControllerRects gives them
// to QuickTime, and SetupControllerClip cuts them to the visible part of the area.
CTavlinAreaManager* gTavlinAreaManager = nullptr;
MCActionFilterWithRefConUPP gTavlinAreaActionFilter = nullptr;
QTVREnteringNodeUPP gTavlinAreaEnterNode = nullptr;
QTVRLeavingNodeUPP gTavlinAreaLeaveNode = nullptr;
QTVRInterceptUPP gTavlinAreaIntercept = nullptr;
QTVRMouseOverHotSpotUPP gTavlinAreaMouseOver = nullptr;

namespace {

constexpr long kParamsSize = 4 * 260;
// Stands in wherever the bar has no measured height yet or the controller reports none.
constexpr short kDefaultBarHeight = 16;

// Right and bottom are exclusive, so equal edges mean empty, and so do crossed ones.
bool RectIsEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// A rectangle without size at the area's top-left corner. It is the common form of "nothing here",
// used for a hidden movie or bar and for a rectangle that QuickTime returned empty.
Rect EmptyAt(const Rect& area) {
  Rect r;
  r.left = r.right = area.left;
  r.top = r.bottom = area.top;
  return r;
}

// Shows or hides a button of the bar: the button is marked as set explicitly (so that a VR
// controller keeps it), then its suppress flag is cleared or set in the control flags (for the
// custom button, its use flag is set or cleared).
void SetControllerButton(MovieController mc, long flag, bool show) {
  // The variable goes in with the explicit bit set, which asks for the set of explicitly set flags
  // instead of their current values. The second query below starts from 0 and gets the values.
  long explicitFlags = mcFlagQTVRExplicitFlagSet;
  if (MCDoAction(mc, mcActionGetFlags, &explicitFlags) != noErr) return;
  MCDoAction(mc, mcActionSetFlags, (void*)(uintptr_t)(explicitFlags | flag | mcFlagQTVRExplicitFlagSet));
  long flags = 0;
  if (MCDoAction(mc, mcActionGetFlags, &flags) != noErr) return;
  // The custom button has a "use" flag and the others have "suppress" flags, so the sense is
  // turned round. Showing the step buttons clears their bit; showing the custom button sets its
  // bit.
  const bool setBit = flag == mcFlagsUseCustomButton ? show : !show;
  flags = setBit ? flags | flag : flags & ~flag;
  // The explicit bit is taken out here so that this call writes the flag values and not the
  // explicit set again.
  MCDoAction(mc, mcActionSetFlags, (void*)(uintptr_t)(flags & ~mcFlagQTVRExplicitFlagSet));
}

void ShowControllerButton(MovieController mc, long flag) { SetControllerButton(mc, flag, true); }
void HideControllerButton(MovieController mc, long flag) { SetControllerButton(mc, flag, false); }

// Whether a button shows: its suppress flag clear (for the custom button: its use flag set).
bool IsControllerButtonVisible(MovieController mc, long flag) {
  // A controller that cannot report its flags counts as not showing the button.
  long flags = 0;
  if (MCDoAction(mc, mcActionGetFlags, &flags) != noErr) return false;
  return flag == mcFlagsUseCustomButton ? (flags & flag) != 0 : (flags & flag) == 0;
}

// The bar's height: the height of the controller's bounds detached from the movie.
short ControllerBarHeight(MovieController mc) {
  // While attached, the bounds take in the movie as well, so the bar is detached for the
  // measurement and the earlier state is put back. Bounds from top 100 to bottom 116 give 16.
  const bool attached = MCIsControllerAttached(mc) == 1;
  MCSetControllerAttached(mc, false);
  Rect bar = {0, 0, 0, 0};
  MCGetControllerBoundsRect(mc, &bar);
  MCSetControllerAttached(mc, attached);
  const short h = short(bar.bottom - bar.top);
  return h > 0 ? h : kDefaultBarHeight;
}

}  // namespace

// ---- the manager ----

CXArea* CTavlinAreaManager::CreateArea() { return new CTavlinArea; }

void DrawAreaStructure(Rect* rect, ConstStr255Param name, const char* areaLine) {
  if (!rect) return;
  TextFont(1);
  TextSize(9);
  EraseRect(rect);
  Str255 line;
  if (gFourDPlug) {
    gFourDPlug->GetProductFullName(line);
    MoveTo(short(rect->left + 4), short(rect->top + 14));
    DrawString(line);
  }
  auto draw = [&](short dv, const char* text) {
    // A Str255 holds its length in the first byte, so text is cut at 255 characters; more would
    // not fit the count or the buffer.
    const size_t n = strlen(text) > 255 ? 255 : strlen(text);
    line[0] = (unsigned char)n;
    memcpy(line + 1, text, n);
    MoveTo(short(rect->left + 4), short(rect->top + dv));
    DrawString(line);
  };
  draw(62, areaLine);
  char text[300];
  // The name is a Pascal string without a closing zero, so its length byte is passed as the
  // precision. A null name prints as empty.
  snprintf(text, sizeof text, "Variable: %.*s", name ? name[0] : 0, name ? (const char*)name + 1 : "");
  draw(74, text);
  snprintf(text, sizeof text, "Width x Height = %d x %d", rect->right - rect->left, rect->bottom - rect->top);
  draw(86, text);
  FrameRect(rect);
}

// Unpacks the host's four parameters: the event, the rectangle, the variable name and the cell
// that holds the area's pointer. The two creation events skip the check of the cell, since at that
// moment it need not name an area yet.
void DispatchAreaEntry(CXAreaManager* manager, CXParam* params) {
  if (!manager || !params) return;
  EventRecord* event = params[0].GetEventPtr();
  Rect* rect = params[1].GetRectPtr();
  unsigned char* name = params[2].GetStringPtr();
  CXArea** reference = (CXArea**)params[3].GetLongPtr();
  // A cell naming no live area of this manager (an area of an earlier start of the plug-in, or
  // a damaged cell) is not followed: the event goes nowhere and the cell is emptied.
  if (event && reference && *reference && !manager->IsAnArea(*reference) && event->what != kAreaNew &&
      event->what != kAreaNewFromEditor) {
    *reference = nullptr;
    return;
  }
  manager->DispatchEvent(event, rect, name, reference);
}

void CTavlinAreaManager::DoDrawStructure(Rect* rect, Str255 name, long) {
  DrawAreaStructure(rect, name, "TLMovie plug-in area");
}

bool CTavlinAreaManager::SupportsAdvancedProperties() { return true; }

// Edits a private copy of the properties, taken from the host's block if it is usable and from the
// defaults if not. The answer is 0 unless the dialog is accepted and the result could be stored,
// so after a cancel the host's block is unchanged.
long CTavlinAreaManager::DoAdvancedProperties(InitXStruct* init, Str255 name, Rect* rect) {
  if (!init) return 0;
  QTAtomContainer container = nullptr;
  const long size = init->advancedPropertiesSize;
  // The size is checked before the header is looked at, so a block under 32 bytes goes to the
  // defaults.
  if (init->advancedProperties && size >= 32 && QTAtomUtils::IsValidContainerHeader(init->advancedProperties, size)) {
    container = (QTAtomContainer)NewHandle(size);
    if (!container) return 0;
    BlockMoveData(init->advancedProperties, *container, size);
  } else if (CTavlinArea::GetDefaultPropertiesContainer(&container) != noErr) {
    return 0;
  }
  long answer = 0;
  Rect areaRect = rect ? *rect : Rect{0, 0, 0, 0};
  if (CTavlinArea::DoPropertiesDialog(container, name, &areaRect)) {
    const long newSize = GetHandleSize((Handle)container);
    // The host gets a plain pointer block, not the handle, and DisposeAdvancedProperties later
    // frees it with DisposePtr. If no memory is left, the init structure keeps its old block and
    // the answer stays 0.
    Ptr block = NewPtr(newSize);
    if (block) {
      BlockMoveData(*container, block, newSize);
      init->advancedProperties = block;
      init->advancedPropertiesSize = newSize;
      answer = kAreaAnswerEditorCreated;
    }
  }
  QTDisposeAtomContainer(container);
  return answer;
}

// The counterpart of the NewPtr in DoAdvancedProperties. A block without a valid container header
// is left alone and answered with 0.
long CTavlinAreaManager::DisposeAdvancedProperties(void* data) {
  if (!data || !QTAtomUtils::IsValidContainerHeader(data)) return 0;
  DisposePtr((Ptr)data);
  return kAreaAnswerEditorCreated;
}

// The pointer is checked with the factory before it is followed. Null comes back both for an
// unknown movie and for one that is in no area.
CTavlinArea* CTavlinAreaManager::GetAreaFromMovie(CMovie* movie) {
  if (!CMovieFactory::IsAMovie(movie)) return nullptr;
  return movie->fArea;
}

// Turns a number from the caller back into an area, after the manager has confirmed that it is one
// of its own. The downcast holds because CreateArea makes nothing but CTavlinArea objects.
CTavlinArea* AsMovieArea(long area) {
  CXArea* a = (CXArea*)(uintptr_t)area;
  if (!gTavlinAreaManager || !a || !gTavlinAreaManager->IsAnArea(a)) return nullptr;
  return static_cast<CTavlinArea*>(a);
}

#ifdef _WIN32
namespace {

// QuickTime for Windows calls the area's procedures back from its own module, and an exception
// cannot unwind through another module's frames there: running out of memory in a procedure
// answers memFullErr (the filter: not handled; the intercept: nothing) instead.
template <typename R, typename Body>
R NoThrow(R failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

Boolean ActionFilterNoThrow(MovieController mc, short action, void* params, long refCon) {
  return NoThrow<Boolean>(false, [&] { return CTavlinArea::ActionFilter(mc, action, params, refCon); });
}
OSErr EnterNodeNoThrow(QTVRInstance qtvr, UInt32 node, SInt32 refCon) {
  return NoThrow<OSErr>(memFullErr, [&] { return CTavlinArea::VREnterNode(qtvr, node, refCon); });
}
OSErr LeaveNodeNoThrow(QTVRInstance qtvr, UInt32 from, UInt32 to, Boolean* cancel, SInt32 refCon) {
  return NoThrow<OSErr>(memFullErr, [&] { return CTavlinArea::VRLeaveNode(qtvr, from, to, cancel, refCon); });
}
void InterceptNoThrow(QTVRInstance qtvr, QTVRInterceptPtr message, SInt32 refCon, Boolean* cancel) {
  // NoThrow has to return a value, so the void callback is wrapped in a body that returns a dummy
  // 0.
  NoThrow<int>(0, [&] {
    CTavlinArea::VRIntercept(qtvr, message, refCon, cancel);
    return 0;
  });
}
OSErr MouseOverNoThrow(QTVRInstance qtvr, UInt32 hotSpot, UInt32 flags, SInt32 refCon) {
  return NoThrow<OSErr>(memFullErr, [&] { return CTavlinArea::VRMouseOverHotSpot(qtvr, hotSpot, flags, refCon); });
}

}  // namespace
// Chooses the procedure to register: the guarded wrapper on Windows, the static member itself
// elsewhere.
#define TL_AREA_PROC(name, guarded) guarded
#else
#define TL_AREA_PROC(name, guarded) CTavlinArea::name
#endif

// Creates what is missing and keeps what exists, so a repeated call makes no second manager or
// callback.
void InitTavlinArea() {
  if (!gTavlinAreaManager) gTavlinAreaManager = new CTavlinAreaManager;
  if (!gTavlinAreaActionFilter)
    gTavlinAreaActionFilter = NewMCActionFilterWithRefConUPP(TL_AREA_PROC(ActionFilter, ActionFilterNoThrow));
  if (!gTavlinAreaEnterNode) gTavlinAreaEnterNode = NewQTVREnteringNodeUPP(TL_AREA_PROC(VREnterNode, EnterNodeNoThrow));
  if (!gTavlinAreaLeaveNode) gTavlinAreaLeaveNode = NewQTVRLeavingNodeUPP(TL_AREA_PROC(VRLeaveNode, LeaveNodeNoThrow));
  if (!gTavlinAreaIntercept) gTavlinAreaIntercept = NewQTVRInterceptUPP(TL_AREA_PROC(VRIntercept, InterceptNoThrow));
  if (!gTavlinAreaMouseOver)
    gTavlinAreaMouseOver = NewQTVRMouseOverHotSpotUPP(TL_AREA_PROC(VRMouseOverHotSpot, MouseOverNoThrow));
}

// Pointers are cleared after disposal, so a second call frees nothing twice and a later
// InitTavlinArea starts afresh. No controller may still be using these callbacks when they go.
void DeinitTavlinArea() {
  delete gTavlinAreaManager;
  gTavlinAreaManager = nullptr;
  if (gTavlinAreaActionFilter) DisposeMCActionFilterWithRefConUPP(gTavlinAreaActionFilter);
  gTavlinAreaActionFilter = nullptr;
  if (gTavlinAreaEnterNode) DisposeQTVREnteringNodeUPP(gTavlinAreaEnterNode);
  if (gTavlinAreaLeaveNode) DisposeQTVRLeavingNodeUPP(gTavlinAreaLeaveNode);
  if (gTavlinAreaIntercept) DisposeQTVRInterceptUPP(gTavlinAreaIntercept);
  if (gTavlinAreaMouseOver) DisposeQTVRMouseOverHotSpotUPP(gTavlinAreaMouseOver);
  gTavlinAreaEnterNode = nullptr;
  gTavlinAreaLeaveNode = nullptr;
  gTavlinAreaIntercept = nullptr;
  gTavlinAreaMouseOver = nullptr;
  CTavlinArea::ResetGlobalEventHandler();
}

// ---- SSuspendCallbacks ----

SSuspendCallbacks::SSuspendCallbacks(CTavlinArea* area) : fArea(area), fSaved(area ? area->fCallbacks : 0) {
  // Scopes can be nested: an inner one saves 0 and puts 0 back, and the outermost one restores the
  // real value.
  if (fArea) fArea->fCallbacks = 0;
}

SSuspendCallbacks::~SSuspendCallbacks() {
  // If the controller went away inside the scope, callbacks stay off and the old value is not
  // revived.
  if (fArea) fArea->fCallbacks = fArea->GetController() ? fSaved : 0;
}

// ---- the area ----

CTavlinArea::CTavlinArea()
    : fCallbacks(0),
      fMovieRect{0, 0, 0, 0},
      fControllerRect{0, 0, 0, 0},
      fBarHeight(0),
      fActiveState(0),
      fMethodID(0),
      fParamHandle(NewHandleClear(kParamsSize)),
      fController(nullptr),
      fMovie(nullptr),
      fVRInstance(nullptr),
      fVisible(1),
      fContainer(nullptr) {
  // The properties are plain zeros until InitAreaPort fills in the defaults.
  memset(&fProps, 0, sizeof fProps);
}

// The movie belongs to the area and is destroyed with it, as are the parameter handle and the
// area's own copy of the properties.
CTavlinArea::~CTavlinArea() {
  DisposeControllerAndMovie();
  if (fParamHandle) DisposeHandle(fParamHandle);
  if (fContainer) QTDisposeAtomContainer(fContainer);
}

// Takes a copy of the properties, so the area does not depend on the host's block later. If the
// copy cannot be allocated, fContainer stays null and InitAreaPort leaves the defaults in force.
void CTavlinArea::InitArea(AreaParams* params) {
  CXArea::InitArea(params);
  const long size = params->advancedPropertiesSize;
  if (params->advancedProperties && size >= 32 && QTAtomUtils::IsValidContainerHeader(params->advancedProperties, size)) {
    fContainer = (QTAtomContainer)NewHandle(size);
    if (fContainer) BlockMoveData(params->advancedProperties, *fContainer, size);
  } else {
    GetDefaultPropertiesContainer(&fContainer);
  }
}

// Defaults are laid down first and then overridden. An area in a form unpacks its container, a
// standalone window gets its own set, and another external window keeps the defaults; neither kind
// of window reads the container.
void CTavlinArea::InitAreaPort(GrafPtr port, Rect* rect) {
  CXArea::InitAreaPort(port, rect);
  SetDefaultProperties(&fProps);
  if (InExternalWindow() || InStandaloneWindow()) {
    if (InStandaloneWindow()) SetStandaloneWindowProperties(&fProps);
  } else if (fContainer) {
    UnpackPropertiesFromContainer(fContainer, &fProps);
  }
  fMethodID = fProps.eventMethod[0] ? FourD::GetMethodID(fProps.eventMethod) : 0;
  // Zero means no event method, so a negative answer from the lookup is folded into it.
  if (fMethodID < 0) fMethodID = 0;
}

// Puts a movie into the area in place of the current one, which is destroyed; null just empties
// the area. On success the area owns the movie. One that is already in an area is refused, even if
// it is this area.
long CTavlinArea::SetMovie(CMovie* movie) {
  if (movie && movie->fArea) return kMovieAlreadyInAreaErr;
  // The controller that called the area's method is still running: it cannot go now.
  if (InCallback()) return paramErr;
  DisposeControllerAndMovie();
  long err = noErr;
  if (movie) {
    // Both links are set before the controller is made, because creation and layout read the movie
    // through fMovie.
    movie->fArea = this;
    fMovie = movie;
    err = CreateControllerInForm();
    if (err == noErr) {
      err = SetupControllerCommon();
    } else {
      // No controller: the movie stays the caller's.
      movie->fArea = nullptr;
      fMovie = nullptr;
    }
  }
  DoInvalAreaRect(nullptr);
  return err;
}

// Callbacks go off first, so that disposal does not run the area's method. The controller goes
// before the movie it refers to. Clearing the rectangles leaves nothing for a later draw or hit
// test to find.
void CTavlinArea::DisposeControllerAndMovie() {
  SQTMLPortSetter port(fPort);
  fCallbacks = 0;
  if (fController) DisposeMovieController(fController);
  fController = nullptr;
  if (fMovie) {
    // Both links are cut before the movie is destroyed, so a ForgetMovie call arriving during that
    // would find no match and do nothing.
    CMovie* movie = fMovie;
    fMovie = nullptr;
    movie->fArea = nullptr;
    CMovieFactory::DestroyMovie(movie);
  }
  fVRInstance = nullptr;
  fMovieRect = Rect{0, 0, 0, 0};
  fControllerRect = Rect{0, 0, 0, 0};
}

// The same teardown as DisposeControllerAndMovie, but the movie itself is left alive for whoever
// is taking it. A movie other than the current one is ignored.
void CTavlinArea::ForgetMovie(CMovie* movie) {
  if (!movie || movie != fMovie) return;
  fCallbacks = 0;
  if (fController) DisposeMovieController(fController);
  fController = nullptr;
  fMovie = nullptr;
  movie->fArea = nullptr;
  fVRInstance = nullptr;
  fMovieRect = Rect{0, 0, 0, 0};
  fControllerRect = Rect{0, 0, 0, 0};
  DoInvalAreaRect(nullptr);
}

// Makes and lays out the controller; the callbacks are hooked later by SetupControllerCommon.
// Without a movie it succeeds and makes nothing.
long CTavlinArea::CreateControllerInForm() {
  if (!fMovie) return noErr;
  Rect area = fAreaRect;
  SQTMLPortSetter port(fPort);
  // Created invisible, so that no bar appears before the options have decided whether it should.
  fController = NewMovieController(fMovie->GetMovie(), &area, mcNotVisible);
  if (!fController) {
    // A missing controller must be reported as a failure even when QuickTime has recorded no
    // error, or SetMovie would take it for success.
    const long err = GetMoviesError();
    return err ? err : long(paramErr);
  }
  MCSetControllerPort(fController, fPort);
  // The order matters from here. Layout needs the measured bar height and asks the controller
  // whether its bar is visible, so both come before the position; the clip is cut from the
  // finished rectangles, so it comes last.
  fBarHeight = ControllerBarHeight(fController);
  ApplyAreaOptionsToController();
  SetupControllerPosition();
  SetupControllerClip();
  DoInvalAreaRect(nullptr);
  return noErr;
}

// Carries the stored properties over to a new controller. For these set actions the parameter is
// the value itself, cast to a pointer, and not an address.
void CTavlinArea::ApplyAreaOptionsToController() {
  if (!fController) return;
  MCSetVisible(fController, fProps.controllerVisible == 1);
  MCDoAction(fController, mcActionSetUseBadge, (void*)(uintptr_t)(fProps.badge == 1));
  MCDoAction(fController, mcActionSetKeysEnabled, (void*)(uintptr_t)(fProps.keys == 1));
  MCDoAction(fController, mcActionSetLooping, (void*)(uintptr_t)(fProps.looping != 0));
  // Looping mode 2 is back and forth, which needs both flags on. Mode 1 sets looping alone and
  // mode 0 clears both.
  MCDoAction(fController, mcActionSetLoopIsPalindrome, (void*)(uintptr_t)(fProps.looping == 2));
  // Not every movie can be edited. If the controller refuses, the property takes over the state
  // the controller really has.
  if (MCEnableEditing(fController, fProps.editing == 1) != noErr) fProps.editing = MCIsEditingEnabled(fController) == 1;
  MCDoAction(fController, mcActionSetDragEnabled, (void*)(uintptr_t)(fProps.drag == 1));
  MCDoAction(fController, mcActionSetPlaySelection, (void*)(uintptr_t)(fProps.playSelection == 1));
  // Starts at 1 because entry 0 is the frame, which the area draws itself.
  for (int i = 1; i < 10; ++i) {
    const long value = fProps.parts[i];
    // -1 means not set, which leaves the button to the controller's own default.
    if (value == -1) continue;
    const long flag = PartToButton(kAreaParts[i]);
    if (value == 1)
      ShowControllerButton(fController, flag);
    else
      HideControllerButton(fController, flag);
  }
}

long CTavlinArea::SetupControllerCommon() {
  if (!fController) return paramErr;
  // A movie with a QuickTime VR track gets the VR instance of that track and the controller, in
  // degrees.
  fVRInstance = nullptr;
  fLastHotSpot = 0;
  if (Track vrTrack = fMovie ? VRUtils_GetFirstVRTrack(fMovie->GetMovie()) : nullptr) {
    QTVRInstance vr = nullptr;
    // If the instance or the switch to degrees fails, fVRInstance stays null and the movie is
    // treated as one without VR.
    if (QTVRGetQTVRInstance(&vr, vrTrack, fController) == noErr && QTVRSetAngularUnits(vr, kQTVRDegrees) == noErr)
      fVRInstance = vr;
  }
  // The area's address travels as the reference constant, which is how a static callback finds its
  // object.
  MCSetActionFilterWithRefCon(fController, gTavlinAreaActionFilter, (long)(uintptr_t)this);
  if (fVRInstance) {
    const SInt32 refCon = (SInt32)(uintptr_t)this;
    QTVRSetEnteringNodeProc(fVRInstance, gTavlinAreaEnterNode, refCon, 0);
    QTVRSetLeavingNodeProc(fVRInstance, gTavlinAreaLeaveNode, refCon, 0);
    for (SInt32 selector : {kQTVRTriggerHotSpotSelector, kQTVRSetPanAngleSelector, kQTVRSetTiltAngleSelector,
                            kQTVRSetFieldOfViewSelector, kQTVRSetViewCenterSelector})
      QTVRInstallInterceptProc(fVRInstance, selector, gTavlinAreaIntercept, refCon, 0);
    QTVRSetMouseOverHotSpotProc(fVRInstance, gTavlinAreaMouseOver, refCon, 0);
  }
  // Switched on after the procedures are installed, so that the setup is not taken for events of
  // the user.
  fCallbacks = 1;
  // Without a window there is no highlight to ask about, and the area counts as active.
  fActiveState = fWindow ? short(IsWindowHilited(fWindow)) : short(1);
  MCActivate(fController, fWindow, fActiveState != 0);
  return noErr;
}

// Translates a part number into its controller flag. An unknown part gives 0, a flag that changes
// nothing.
long CTavlinArea::PartToButton(long part) {
  switch (part) {
    case 1: return mcFlagSuppressMovieFrame;
    case 2: return mcFlagSuppressStepButtons;
    case 3: return mcFlagSuppressSpeakerButton;
    case 4: return mcFlagsUseCustomButton;
    case 16: return mcFlagQTVRSuppressBackBtn;
    case 17: return mcFlagQTVRSuppressZoomBtns;
    case 18: return mcFlagQTVRSuppressHotSpotBtn;
    case 19: return mcFlagQTVRSuppressTranslateBtn;
    case 20: return mcFlagQTVRSuppressHelpText;
    case 21: return mcFlagQTVRSuppressHotSpotNames;
    default: return 0;
  }
}

long CTavlinArea::ButtonToPart(long flag) {
  for (long part : kAreaParts)
    if (PartToButton(part) == flag) return part;
  return 0;
}

// Position of a part in kAreaParts, which is also its index in fProps.parts, or -1 for an unknown
// part.
static int PartIndex(long part) {
  for (int i = 0; i < 10; ++i)
    if (kAreaParts[i] == part) return i;
  return -1;
}

// ---- layout ----

void CTavlinArea::CalcPlacement(long placement, Rect* movieRect, Rect* controllerRect) {
  // Computes both rectangles without touching the controller, which lets RectsToPlacement try
  // placements freely. Both results start empty, and an empty area leaves them so.
  Fixed fw = 0, fh = 0;
  if (fMovie) fMovie->GetDimensions(&fw, &fh);
  const short w = short(Fix2Long(fw));
  const short h = short(Fix2Long(fh));
  const bool frame = fProps.parts[0] == 1;
  // A live controller is asked for its real state; the property counts only while there is none.
  const bool controllerVisible = fController ? MCGetVisible(fController) == 1 : fProps.controllerVisible == 1;
  const short bar = fBarHeight > 0 ? fBarHeight : kDefaultBarHeight;
  *movieRect = EmptyAt(fAreaRect);
  *controllerRect = EmptyAt(fAreaRect);
  if (RectIsEmpty(fAreaRect)) return;
  // Without a picture, as with a movie of sound alone, the bar has the area to itself. In an area
  // from top 0 to bottom 100 with a bar of 16, placement 2 puts it at 84 to 100 and placement 1 at
  // 0 to 16, while placement 0 centres it.
  if (w <= 0 || h <= 0) {
    Rect c = fAreaRect;
    if (placement == 2) {
      c.top = short(fAreaRect.bottom - bar);
    } else {
      c.bottom = short(fAreaRect.top + bar);
      if (placement != 1) CenterRectInRect(&fAreaRect, &c);
    }
    *controllerRect = c;
    return;
  }
  Rect available = fAreaRect;
  // The bar's strip comes off the bottom before the movie is fitted; a hidden bar leaves the full
  // height to the movie.
  if (controllerVisible) available.bottom = short(available.bottom - bar);
  Rect m;
  // Placement 2 stretches the movie over the space, whatever its proportions. The others keep the
  // proportions, with the last argument true for 0 and false for 1.
  if (placement == 2) {
    m = available;
  } else {
    Rect natural = {0, 0, h, w};
    FitRectScaledProp(&natural, &available, &m, placement != 1);
  }
  // The bar hangs under the movie at the same width. With placement 2, an area of 320 by 256 at
  // the origin and a bar of 16, the movie ends at 240 and the bar fills 240 to 256.
  Rect c = m;
  c.top = m.bottom;
  c.bottom = short(m.bottom + bar);
  // Leaves one pixel around the picture for the frame that DoDraw adds. The bar was taken from the
  // rectangle before, so it keeps the full width: a movie of 0 to 320 becomes 1 to 319.
  if (frame && !RectIsEmpty(m)) InsetRect(&m, 1, 1);
  *movieRect = m;
  *controllerRect = c;
}

long CTavlinArea::RectsToPlacement(const Rect* movieRect, const Rect* controllerRect) {
  // Finds the placement by trying each and comparing the result exactly. If several give the same
  // rectangles the lowest number wins; -1, the mark of a custom layout, means that none fits.
  for (long p = 0; p <= 2; ++p) {
    Rect m, c;
    CalcPlacement(p, &m, &c);
    if (EqualRect(&m, movieRect) && EqualRect(&c, controllerRect)) return p;
  }
  return -1;
}

void CTavlinArea::SetMovieControllerRects(Rect* movieRect, Rect* controllerRect) {
  if (!fController || (!movieRect && !controllerRect)) return;
  // Detached, so that movie and bar can be set one by one without one dragging the other along.
  MCSetControllerAttached(fController, false);
  if (movieRect) {
    SetMovieBox(fMovie->GetMovie(), movieRect);
    // QuickTime may settle on a rectangle other than the one asked for, so the real one is read
    // back into the argument. Callers that must keep their own values pass copies.
    GetMovieBox(fMovie->GetMovie(), movieRect);
    if (RectIsEmpty(*movieRect)) *movieRect = EmptyAt(fAreaRect);
  }
  if (controllerRect) {
    MCSetControllerBoundsRect(fController, controllerRect);
    MCGetControllerBoundsRect(fController, controllerRect);
    if (RectIsEmpty(*controllerRect)) *controllerRect = EmptyAt(fAreaRect);
  }
}

void CTavlinArea::InvalidateRects(const Rect* a, const Rect* b, const Rect* c, const Rect* d) {
  for (const Rect* r : {a, b, c, d}) {
    if (!r || RectIsEmpty(*r)) continue;
    // DoInvalAreaRect takes a pointer to a changeable rectangle, so it gets a copy.
    Rect copy = *r;
    DoInvalAreaRect(&copy);
  }
}

void CTavlinArea::SetupControllerPosition() {
  if (!fController) return;
  const Rect oldMovie = fMovieRect, oldController = fControllerRect;
  // With a custom layout (-1) the stored rectangles are used as they are.
  if (fProps.placement != -1) CalcPlacement(fProps.placement, &fMovieRect, &fControllerRect);
  if (fVisible) {
    SetMovieControllerRects(&fMovieRect, &fControllerRect);
  } else {
    // A hidden area gives the controller empty rectangles through locals, so fMovieRect and
    // fControllerRect still hold the layout for when it is shown again.
    Rect m = EmptyAt(fAreaRect), c = EmptyAt(fAreaRect);
    SetMovieControllerRects(&m, &c);
  }
  // The movie box was set on the movie directly, so the controller has to be told. fMovie needs no
  // test here, because a controller exists only together with a movie.
  MCMovieChanged(fController, fMovie->GetMovie());
  SQTMLPortSetter port(fPort);
  // Old and new places are both redrawn, which clears what the movie leaves behind.
  InvalidateRects(&oldMovie, &fMovieRect, &oldController, &fControllerRect);
}

void CTavlinArea::Calc4DWindowContentRegion(RgnHandle region) {
  if (fWindow) {
    FourD::GetWindowContentRegion(fWindow, region);
  } else if (fPort) {
    // A port of no window (an offscreen form): all of it is content.
    Rect bounds;
    GetPortBounds(fPort, &bounds);
    RectRgn(region, &bounds);
  } else {
    SetEmptyRgn(region);
  }
}

void CTavlinArea::SetupControllerClip() {
  if (!fController) return;
  RgnHandle controllerClip = NewRgn(), movieClip = NewRgn();
  if (controllerClip && movieClip) {
    if (fVisible) {
      // Regions here are rectangles: the movie and the bar under it make one.
      RgnHandle content = NewRgn();
      // Stays empty if no region could be made, and then everything is clipped away.
      Rect visible = {0, 0, 0, 0};
      if (content) {
        Calc4DWindowContentRegion(content);
        GetRegionBounds(content, &visible);
        DisposeRgn(content);
      }
      SectRect(&visible, &fAreaRect, &visible);
      Rect both, clip;
      UnionRect(&fMovieRect, &fControllerRect, &both);
      // The controller's clip spans movie and bar, the movie's clip the picture alone. Both are
      // limited to the part of the area inside the window's content, so nothing is drawn over
      // neighbouring objects.
      SectRect(&both, &visible, &clip);
      RectRgn(controllerClip, &clip);
      SectRect(&fMovieRect, &visible, &clip);
      RectRgn(movieClip, &clip);
      MCSetClip(fController, controllerClip, movieClip);
    } else {
      SetEmptyRgn(controllerClip);
      MCSetClip(fController, controllerClip, controllerClip);  // one empty region for both
    }
  }
  if (controllerClip) DisposeRgn(controllerClip);
  if (movieClip) DisposeRgn(movieClip);
}

// After the area moved from `old`: custom rectangles move with its top-left corner, the others
// are placed again; then the clip follows.
void CTavlinArea::FollowAreaMove(const Rect& old) {
  if (fProps.placement == -1) {
    // Moving the area's corner from (10, 20) to (30, 20) gives dh 20 and dv 0. A change of size
    // alone moves a custom layout by nothing.
    const short dh = short(fAreaRect.left - old.left), dv = short(fAreaRect.top - old.top);
    OffsetRect(&fMovieRect, dh, dv);
    OffsetRect(&fControllerRect, dh, dv);
    SetMovieControllerRects(&fMovieRect, &fControllerRect);
  } else {
    SetupControllerPosition();
  }
  SetupControllerClip();
}

void CTavlinArea::SetupAreaRect(Rect* rect) {
  // The old rectangle must be kept before the base class replaces it; it gives the distance of the
  // move and the place to redraw.
  const Rect old = fAreaRect;
  CXArea::SetupAreaRect(rect);
  // An unchanged rectangle ends here, which spares the controller a new layout.
  if (EqualRect(&old, &fAreaRect)) return;
  if (fController) FollowAreaMove(old);
  Rect a = old, b = fAreaRect;
  InvalidateRects(&a, &b, nullptr, nullptr);
}

void CTavlinArea::DoScroll(Rect* rect) {
  const Rect old = fAreaRect;
  const Rect oldMovie = fMovieRect, oldController = fControllerRect;
  CXArea::DoScroll(rect);
  if (!fController) return;
  FollowAreaMove(old);
  InvalidateRects(&oldMovie, &fMovieRect, &oldController, &fControllerRect);
}

// Records the rectangle and marks the layout as custom, so that the next SetupControllerPosition
// keeps it. The controller itself is not moved until that runs.
void CTavlinArea::SetCustomMovieRect(const Rect& r) {
  fMovieRect = r;
  fProps.placement = -1;
}

void CTavlinArea::SetCustomControllerRect(const Rect& r) {
  fControllerRect = r;
  fProps.placement = -1;
}

// ---- events ----

void CTavlinArea::DoDraw() {
  CXArea::DoDraw();
  // The port that is current on entry is where the host wants the picture, which can be another
  // than the area's own.
  GrafPtr current = nullptr;
  GetPort(&current);
  if (InInputForm() && !fParams.printFlag && fController && fVisible) {
    {
      SQTMLPortSetter port(fPort);
      SetupControllerClip();
      MCDraw(fController, fWindow);
    }
    // The controller has drawn into fPort. If the host is drawing elsewhere, such as offscreen,
    // the movie and the bar are copied there through the controller's region.
    if (current != fPort) {
      RgnHandle mask = MCGetWindowRgn(fController, fWindow);
      const BitMap* from = GetPortBitMapForCopyBits(fPort);
      const BitMap* to = GetPortBitMapForCopyBits(current);
      if (from && to) {
        CopyBits(from, to, &fMovieRect, &fMovieRect, srcCopy, mask);
        CopyBits(from, to, &fControllerRect, &fControllerRect, srcCopy, mask);
      }
      if (mask) DisposeRgn(mask);
    }
  }
  if (fProps.parts[0] == 1 && !RectIsEmpty(fMovieRect)) {
    Rect frame = fMovieRect;
    // One pixel outside the movie, which is the margin CalcPlacement took off, so the frame does
    // not cover the picture.
    InsetRect(&frame, -1, -1);
    FrameRect(&frame);
  }
}

void CTavlinArea::DoIdle() {
  if (!fController) return;
  SQTMLPortSetter port(fPort);
  // The window's state is polled here, and the controller is told only when it has changed.
  const short active = fWindow ? short(IsWindowHilited(fWindow)) : short(1);
  if (active != fActiveState) {
    fActiveState = active;
    MCActivate(fController, fWindow, active != 0);
  }
  // Tested again because activating the controller can call back into the area.
  if (fController) MCIdle(fController);
}

void CTavlinArea::DoCursor(Point* where) {
  // Over the movie or the bar the cursor is left to the controller; elsewhere the base class sets
  // it.
  if (fController && where && (PtInRect(*where, &fMovieRect) || PtInRect(*where, &fControllerRect))) return;
  CXArea::DoCursor(where);
}

// True means the click was used. Clicks outside both rectangles, or without a controller, go to
// the base class.
bool CTavlinArea::DoMouseDown(EventRecord* event) {
  if (!fController || !(PtInRect(event->where, &fMovieRect) || PtInRect(event->where, &fControllerRect)))
    return CXArea::DoMouseDown(event);
#ifdef _WIN32
  TrackMovieAreaClick(this, event);
  return true;
#else
  SQTMLPortSetter port(fPort);
  MCClick(fController, fWindow, event->where, (long)event->when, event->modifiers);
  // The method may have emptied the area meanwhile.
  if (fController && MCGetVisible(fController) == 1) InvalidateRects(&fControllerRect, nullptr, nullptr, nullptr);
  InvalidateRects(&fMovieRect, nullptr, nullptr, nullptr);
  return true;
#endif
}

bool CTavlinArea::DoKeyEvent(EventRecord* event) {
  if (!fController || !GetKeysEnabled()) return false;
  SQTMLPortSetter port(fPort);
  // The low byte of the message is the character code. A key the controller does not want is
  // answered with false, so that the host can use it.
  const bool used = MCKey(fController, (SInt8)(event->message & 0xFF), event->modifiers) != 0;
  if (used) InvalidateRects(&fMovieRect, &fControllerRect, nullptr, nullptr);
  return used;
}

void CTavlinArea::DoSwitchPageIn() { CXArea::DoSwitchPageIn(); }
void CTavlinArea::DoSwitchPageOut() { CXArea::DoSwitchPageOut(); }

// The Edit menu's items: undo 1, cut 3, copy 4, paste 5, clear 6, select all 7 (2 is the line).
void CTavlinArea::DoSetupMenus(MenuRef menu) {
  static const struct {
    MenuItemIndex item;
    long flag;
  } kItems[] = {{1, mcInfoUndoAvailable}, {3, mcInfoCutAvailable},   {4, mcInfoCopyAvailable},
                {5, mcInfoPasteAvailable}, {6, mcInfoClearAvailable}, {7, mcInfoEditingEnabled}};
  // Everything is turned off first, so the items stay off when there is no controller or it gives
  // no information.
  for (const auto& i : kItems) DisableMenuItem(menu, i.item);
  if (!fController) return;
  long info = 0;
  if (MCGetControllerInfo(fController, &info) != noErr) return;
  for (const auto& i : kItems)
    if (info & i.flag) EnableMenuItem(menu, i.item);
}

void CTavlinArea::DoUndo() {
  if (fController) MCUndo(fController);
}

// What the controller cut or copied goes on the scrap; the area keeps no copy.
static void PutOnScrap(Movie movie) {
  // Nothing cut or copied leaves the scrap as it was.
  if (!movie) return;
  PutMovieOnScrap(movie, 0);
  DisposeMovie(movie);
}

void CTavlinArea::DoCut() {
  if (fController) PutOnScrap(MCCut(fController));
}

void CTavlinArea::DoCopy() {
  if (fController) PutOnScrap(MCCopy(fController));
}

void CTavlinArea::DoPaste() {
  // A null source makes the controller paste from the scrap.
  if (fController) MCPaste(fController, nullptr);
}

void CTavlinArea::DoClear() {
  if (fController) MCClear(fController);
}

// Selects from 0 for the whole duration, using one time record in the movie's own scale. At a
// scale of 600, a duration of 6000 selects ten seconds. An error on the way ends the work without
// setting the duration.
void CTavlinArea::DoSelectAll() {
  if (!fController || !fMovie) return;
  Movie movie = fMovie->GetMovie();
  TimeRecord t;
  memset(&t, 0, sizeof t);
  t.scale = GetMovieTimeScale(movie);
  if (GetMoviesError() != noErr) return;
  if (MCDoAction(fController, mcActionSetSelectionBegin, &t) != noErr) return;
  const TimeValue duration = GetMovieDuration(movie);
  if (GetMoviesError() != noErr) return;
  t.value.lo = (UInt32)duration;
  MCDoAction(fController, mcActionSetSelectionDuration, &t);
}

void CTavlinArea::InstallMenus() {}
void CTavlinArea::DeInstallMenus() {}
void CTavlinArea::DoMenuCommand(short, short) {}
bool CTavlinArea::CanBeSelected() { return true; }

// ---- options ----

long CTavlinArea::ControllerAction(short action, void* params) {
  // Callbacks are held off while the area itself drives the controller, so its own change is not
  // taken for an action of the user.
  SSuspendCallbacks suspend(this);
  return MCDoAction(fController, action, params);
}

// The property is written after the controller has accepted the change, so an error leaves it as
// it was.
long CTavlinArea::SetControllerVisible(bool visible) {
  if (fController) {
    if ((MCGetVisible(fController) == 1) != visible) {
      const long err = MCSetVisible(fController, visible);
      if (err != noErr) return err;
    }
    DoInvalAreaRect(nullptr);
  }
  fProps.controllerVisible = visible;
  return noErr;
}

bool CTavlinArea::GetControllerVisible() {
  return fController ? MCGetVisible(fController) == 1 : fProps.controllerVisible == 1;
}

long CTavlinArea::SetEditingEnabled(bool enabled) {
  if (fController) {
    const long err = MCEnableEditing(fController, enabled);
    if (err != noErr) return err;
  }
  fProps.editing = enabled;
  return noErr;
}

bool CTavlinArea::GetEditingEnabled() {
  return fController ? MCIsEditingEnabled(fController) == 1 : fProps.editing == 1;
}

// Makes a setter and getter pair for a yes-or-no option. The set action takes the value in place
// of the pointer, the get action the address of a Boolean. With a controller its state is the
// answer; without one the property is.
#define TL_AREA_FLAG(Set, Get, setAction, getAction, field)                        \
  long CTavlinArea::Set(bool on) {                                                 \
    if (fController) {                                                             \
      const long err = ControllerAction(setAction, (void*)(uintptr_t)on);          \
      if (err != noErr) return err;                                                \
    }                                                                              \
    fProps.field = on;                                                             \
    return noErr;                                                                  \
  }                                                                                \
  bool CTavlinArea::Get() {                                                        \
    if (!fController) return fProps.field == 1;                                    \
    Boolean value = false;                                                         \
    ControllerAction(getAction, &value);                                           \
    return value != 0;                                                             \
  }

TL_AREA_FLAG(SetKeysEnabled, GetKeysEnabled, mcActionSetKeysEnabled, mcActionGetKeysEnabled, keys)
TL_AREA_FLAG(SetDragEnabled, GetDragEnabled, mcActionSetDragEnabled, mcActionGetDragEnabled, drag)
TL_AREA_FLAG(SetPlaySelection, GetPlaySelection, mcActionSetPlaySelection, mcActionGetPlaySelection, playSelection)
TL_AREA_FLAG(SetUseBadge, GetUseBadge, mcActionSetUseBadge, mcActionGetUseBadge, badge)

#undef TL_AREA_FLAG

long CTavlinArea::SetLooping(long mode) {
  // 0 is off, 1 loops, 2 loops back and forth; other values are refused before anything changes.
  if (mode < 0 || mode > 2) return paramErr;
  if (fController) {
    long err = ControllerAction(mcActionSetLooping, (void*)(uintptr_t)(mode != 0));
    if (err == noErr) err = ControllerAction(mcActionSetLoopIsPalindrome, (void*)(uintptr_t)(mode == 2));
    if (err != noErr) return err;
  }
  fProps.looping = mode;
  return noErr;
}

void CTavlinArea::GetLooping(long* mode) {
  if (!fController) {
    *mode = fProps.looping;
    return;
  }
  // Both start as false, so a query that fails reads as off. Back and forth without looping also
  // counts as 0.
  Boolean looping = false, palindrome = false;
  ControllerAction(mcActionGetLooping, &looping);
  ControllerAction(mcActionGetLoopIsPalindrome, &palindrome);
  if (looping && palindrome)
    *mode = 2;
  else if (looping)
    *mode = 1;
  else
    *mode = 0;
}

long CTavlinArea::SetMoviePlacement(long placement) {
  // The custom value -1 is refused here; it comes about through the two custom rectangle setters.
  if (placement < 0 || placement > 2) return paramErr;
  fProps.placement = placement;
  if (fController) {
    SetupControllerPosition();
    SetupControllerClip();
  }
  return noErr;
}

void CTavlinArea::SetVisible(bool visible) {
  if ((fVisible != 0) == visible) return;
  fVisible = visible;
  if (fController) {
    if (visible) {
      // Copies, because SetMovieControllerRects writes back what QuickTime made of them, and the
      // stored layout should stay as it is.
      Rect m = fMovieRect, c = fControllerRect;
      SetMovieControllerRects(&m, &c);
    } else {
      Rect m = EmptyAt(fAreaRect), c = EmptyAt(fAreaRect);
      SetMovieControllerRects(&m, &c);
    }
  }
  SetupControllerClip();
  DoInvalidate();
}

void CTavlinArea::SetPartVisible(long part, bool visible) {
  const int index = PartIndex(part);
  if (index < 0) return;
  // Part 1 is the frame and not a controller button. It changes the movie's rectangle by a pixel
  // on each side, so the layout is done again.
  if (part == 1) {
    fProps.parts[0] = visible ? 1 : 0;
    SetupControllerPosition();
    SetupControllerClip();
    DoInvalAreaRect(nullptr);
    return;
  }
  // Kept in the properties, so that the next controller shows the part as asked.
  fProps.parts[index] = visible ? 1 : 0;
  if (!fController) return;
  const long flag = PartToButton(part);
  // Changing the flags sends actions through the controller, and these must not reach the area's
  // filter as user events.
  SSuspendCallbacks suspend(this);
  if (visible)
    ShowControllerButton(fController, flag);
  else
    HideControllerButton(fController, flag);
}

bool CTavlinArea::GetPartVisible(long part) {
  if (part == 1) return fProps.parts[0] == 1;
  // Without a controller no button is on screen, whatever the properties ask for.
  if (!fController) return false;
  // Parts 16 to 21 belong to the VR controller and cannot show for a movie without a VR instance.
  if (part >= 16 && part <= 21 && !fVRInstance) return false;
  SSuspendCallbacks suspend(this);
  return IsControllerButtonVisible(fController, PartToButton(part));
}

void CTavlinArea::ReplaceAfterChange() {
  // In an external window the area wipes its own background to white, so the old movie and bar do
  // not remain where the new layout leaves room. EraseRect fills with the background colour, hence
  // the change of colour first.
  if (InExternalWindow() && fPort) {
    SQTMLPortSetter port(fPort);
    SQTMLColorState colors;
    RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    EraseRect(&fAreaRect);
  }
  // The clip is cut from the rectangles, so it follows the new position.
  SetupControllerPosition();
  SetupControllerClip();
  DoInvalAreaRect(nullptr);
}
