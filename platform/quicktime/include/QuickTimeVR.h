// QuickTime 7 stand-in: QuickTime VR.
//
// A QuickTime VR movie, in the published QuickTime VR file format, has one 'qtvr' track: its
// sample description holds the VR world (an atom container after the description's 16-byte
// head) and each of its samples holds the node information of one node (an atom container).
// The world's node parent atom 'vrnp' holds one node ID atom 'vrni' per node (its ID is the node
// ID), whose node location atom 'nloc' gives the time of the node's sample in the 'qtvr' track.
// The 'qtvr' track refers ('imgt') to a panorama track ('pano' media, one 'pdat' sample atom per
// panorama node, in a container) and to an object track ('obje' media, one 'obji' sample atom per
// object node), the sample of a node lying at the time of its node sample. All numbers are
// big-endian; angles in the file are in degrees.
//
//   'vrsc' world header (24): u16 major, u16 minor, u32 name atom ID, u32 default node ID,
//          u32 world flags, u32 reserved x2
//   'nloc' node location (24): u16 version, u16 revision, OSType node type, u32 location flags,
//          u32 location data (the node sample's time), u32 reserved x2
//   'ndhd' node header (28): u16 major, u16 minor, OSType node type ('pano', 'obje'), u32 node
//          ID, u32 name atom ID, u32 comment atom ID, u32 reserved x2
//   'hspa' (ID 1) holds one 'hots' per hot spot (its ID is the hot spot's); each 'hots' holds
//   'hsin' hot-spot information (68): u16 major, u16 minor, OSType type ('link', 'url ', ...),
//          u32 name atom ID, u32 comment atom ID, s32 cursor IDs x3, f32 best pan, tilt, field
//          of view, best view centre (2 x f32), Rect hot-spot rectangle (top, left, bottom,
//          right), u32 flags, u32 reserved x2
//   'link' link hot spot (72): u16 major, u16 minor, u32 target node ID, ...
//   'url ' URL hot spot: the ID of this atom names a 'vrsg' string atom under the 'hots' atom
//          that holds the URL (its data, when any, are not used)
//   'vrsg' string (4 + length): u16 usage, u16 length, the characters
//   'pdat' panorama sample (84): u16 major, u16 minor, u32 image track index, u32 hot-spot
//          track index, f32 min pan, max pan, min tilt, max tilt, min field of view, max field
//          of view, default pan, tilt, field of view, u32 image width, u32 image height, ...
//   'obji' object sample (88): u16 major, u16 minor, u16 movie type, u16 view states, u16 default
//          view state, u16 mouse-down view state, u32 view duration, u32 columns, u32 rows, f32
//          mouse motion scale, min pan, max pan, default pan, min tilt, max tilt, default tilt,
//          min field of view, field of view (the largest), default field of view, default view
//          centre h, v, ...
//
// An instance (QTVRGetQTVRInstance) belongs to the movie controller it was asked for and lives
// as long as it does; it holds its own atom containers of the world and of every node, the
// current node and its view: pan, tilt and field of view (kept in radians; QTVRSetAngularUnits
// chooses what the calls take and give, radians at first) and the view centre (object nodes),
// each kept within the node's limits. A panorama with a full turn of pan wraps its pan angle.
//
// Procedures: an intercept procedure installed for a selector runs before each change it names
// (set pan, tilt, field of view, view centre: parameter[0] points to the new value, a float in
// radians, or to a QTVRFloatPoint; trigger hot spot: parameter[0] is the hot spot's ID); it may
// change the value, and a true cancel flag leaves everything as it was. Going to another node
// calls the leaving procedure (from, to, cancel flag) first: a true cancel keeps the node; then
// the node changes and the entering procedure is called with the new node. While the mouse
// (GetMouse, local to the controller's port) moves over the movie, the controller's idle calls
// the mouse-over procedure (enter on a new hot spot, within while it stays, leave when it goes);
// a click on the movie triggers the hot spot under it (the trigger intercept first), and a link
// hot spot goes to its target node.
//
// Hot-spot rectangles: an object node's rectangle is in the movie box's own coordinates (0,0 at
// the box's top left). A panorama node's rectangle is in its panorama image's pixels: the image
// spans the pan limits from left to right and the tilt limits from top (largest tilt) to bottom,
// and the box shows the field of view over its height around the current pan and tilt (pan grows
// to the right).
#pragma once
#include "AtomContainers.h"
#include "MacTypes.h"
#include "MovieController.h"
#include "Movies.h"
#include "QuickDraw.h"
#include "QuickTimeErrors.h"

typedef struct OpaqueQTVRInstance* QTVRInstance;

enum {
  kQTVRQTVRType = 'qtvr',  // the media and description type of the VR track
  kQTVRPanoramaType = 'pano',
  kQTVRObjectType = 'obje',
  kQTVRUnknownType = 0x3F3F3F3F,  // '????'
  kQTVRImageTrackRefType = 'imgt',
};

// Atom types of the VR world and of node information.
enum {
  kQTVRWorldHeaderAtomType = 'vrsc',
  kQTVRNodeParentAtomType = 'vrnp',
  kQTVRNodeIDAtomType = 'vrni',
  kQTVRNodeLocationAtomType = 'nloc',
  kQTVRNodeHeaderAtomType = 'ndhd',
  kQTVRHotSpotParentAtomType = 'hspa',
  kQTVRHotSpotAtomType = 'hots',
  kQTVRHotSpotInfoAtomType = 'hsin',
  kQTVRLinkInfoAtomType = 'link',
  kQTVRStringAtomType = 'vrsg',
  kQTVRURLInfoAtomType = 'url ',
  kQTVRPanoSampleDataAtomType = 'pdat',
  kQTVRObjectInfoAtomType = 'obji',
  kQTVRHotSpotLinkType = 'link',
  kQTVRHotSpotURLType = 'url ',
  kQTVRHotSpotUndefinedType = 'undf',
};

enum {
  kQTVRWorldHeaderSize = 24,
  kQTVRNodeLocationSize = 24,
  kQTVRNodeHeaderSize = 28,
  kQTVRHotSpotInfoSize = 68,
  kQTVRLinkHotSpotSize = 72,
  kQTVRStringHeaderSize = 4,
  kQTVRPanoSampleSize = 84,
  kQTVRObjectSampleSize = 88,
};

// Angular units.
enum { kQTVRDegrees = 0, kQTVRRadians = 1 };
typedef UInt32 QTVRAngularUnits;

// Special node IDs for QTVRGoToNodeID.
enum {
  kQTVRCurrentNode = 0,
  kQTVRPreviousNode = (long)0x80000000,
  kQTVRDefaultNode = (long)0x80000001,
};

// Kinds of viewing limits.
enum { kQTVRPan = 0, kQTVRTilt = 1, kQTVRFieldOfView = 2, kQTVRViewCenterH = 4, kQTVRViewCenterV = 5 };

// Nudge directions (degrees of the compass of the screen: 0 right, 90 up).
enum {
  kQTVRRight = 0,
  kQTVRUpRight = 45,
  kQTVRUp = 90,
  kQTVRUpLeft = 135,
  kQTVRLeft = 180,
  kQTVRDownLeft = 225,
  kQTVRDown = 270,
  kQTVRDownRight = 315,
};
typedef UInt32 QTVRNudgeControl;

// Intercept selectors.
enum {
  kQTVRSetPanAngleSelector = 0x2000,
  kQTVRSetTiltAngleSelector = 0x2001,
  kQTVRSetFieldOfViewSelector = 0x2002,
  kQTVRSetViewCenterSelector = 0x2003,
  kQTVRTriggerHotSpotSelector = 0x200A,
};

// Mouse-over flags.
enum { kQTVRHotSpotEnter = 0, kQTVRHotSpotWithin = 1, kQTVRHotSpotLeave = 2 };

typedef struct QTVRFloatPoint {
  float x;
  float y;
} QTVRFloatPoint;

typedef struct QTVRInterceptRecord {
  SInt32 reserved1;
  SInt32 selector;
  SInt32 reserved2;
  SInt32 reserved3;
  SInt32 paramCount;
  void* parameter[6];
} QTVRInterceptRecord;
typedef QTVRInterceptRecord* QTVRInterceptPtr;

typedef void (*QTVRInterceptProcPtr)(QTVRInstance qtvr, QTVRInterceptPtr qtvrMsg, SInt32 refCon, Boolean* cancel);
typedef OSErr (*QTVREnteringNodeProcPtr)(QTVRInstance qtvr, UInt32 nodeID, SInt32 refCon);
typedef OSErr (*QTVRLeavingNodeProcPtr)(QTVRInstance qtvr, UInt32 fromNodeID, UInt32 toNodeID, Boolean* cancel,
                                        SInt32 refCon);
typedef OSErr (*QTVRMouseOverHotSpotProcPtr)(QTVRInstance qtvr, UInt32 hotSpotID, UInt32 flags, SInt32 refCon);
typedef QTVRInterceptProcPtr QTVRInterceptUPP;
typedef QTVREnteringNodeProcPtr QTVREnteringNodeUPP;
typedef QTVRLeavingNodeProcPtr QTVRLeavingNodeUPP;
typedef QTVRMouseOverHotSpotProcPtr QTVRMouseOverHotSpotUPP;

TL_API QTVRInterceptUPP NewQTVRInterceptUPP(QTVRInterceptProcPtr userRoutine);
TL_API QTVREnteringNodeUPP NewQTVREnteringNodeUPP(QTVREnteringNodeProcPtr userRoutine);
TL_API QTVRLeavingNodeUPP NewQTVRLeavingNodeUPP(QTVRLeavingNodeProcPtr userRoutine);
TL_API QTVRMouseOverHotSpotUPP NewQTVRMouseOverHotSpotUPP(QTVRMouseOverHotSpotProcPtr userRoutine);
TL_API void DisposeQTVRInterceptUPP(QTVRInterceptUPP userUPP);
TL_API void DisposeQTVREnteringNodeUPP(QTVREnteringNodeUPP userUPP);
TL_API void DisposeQTVRLeavingNodeUPP(QTVRLeavingNodeUPP userUPP);
TL_API void DisposeQTVRMouseOverHotSpotUPP(QTVRMouseOverHotSpotUPP userUPP);

// The index-th (from 1) QuickTime VR track of the movie; null when there is none.
TL_API Track QTVRGetQTVRTrack(Movie theMovie, long index);
// The instance of the VR track for a controller of its movie (the same one each time for that
// controller). The world and every node are read now: notAQTVRMovieErr for a track that is no VR
// track or a world that cannot be read, invalidNodeFormatErr for a node; *qtvr is null on error.
TL_API OSErr QTVRGetQTVRInstance(QTVRInstance* qtvr, Track qtvrTrack, MovieController mc);

// Every call below answers paramErr (0, or nothing, for the getters) for an instance that is not
// live (its controller is gone).
TL_API OSErr QTVRSetAngularUnits(QTVRInstance qtvr, QTVRAngularUnits units);
TL_API QTVRAngularUnits QTVRGetAngularUnits(QTVRInstance qtvr);

TL_API UInt32 QTVRGetCurrentNodeID(QTVRInstance qtvr);
TL_API OSType QTVRGetNodeType(QTVRInstance qtvr, UInt32 nodeID);  // 0 for no such node
// Goes to a node (kQTVRCurrentNode, kQTVRPreviousNode, kQTVRDefaultNode or an ID) and shows its
// default view; invalidNodeIDErr for an unknown ID. Going to the current node changes nothing.
TL_API OSErr QTVRGoToNodeID(QTVRInstance qtvr, UInt32 nodeID);
// The current node's default pan, tilt, field of view and view centre (through the intercepts).
TL_API OSErr QTVRShowDefaultView(QTVRInstance qtvr);

TL_API OSErr QTVRSetPanAngle(QTVRInstance qtvr, float panAngle);
TL_API float QTVRGetPanAngle(QTVRInstance qtvr);
TL_API OSErr QTVRSetTiltAngle(QTVRInstance qtvr, float tiltAngle);
TL_API float QTVRGetTiltAngle(QTVRInstance qtvr);
TL_API OSErr QTVRSetFieldOfView(QTVRInstance qtvr, float fieldOfView);
TL_API float QTVRGetFieldOfView(QTVRInstance qtvr);
// The view centre: callNotSupportedByNodeErr on a panorama.
TL_API OSErr QTVRSetViewCenter(QTVRInstance qtvr, const QTVRFloatPoint* viewCenter);
TL_API OSErr QTVRGetViewCenter(QTVRInstance qtvr, QTVRFloatPoint* viewCenter);
// The current node's limits of a kind; callNotSupportedByNodeErr for the view centre of a
// panorama, paramErr for another kind.
TL_API OSErr QTVRGetViewingLimits(QTVRInstance qtvr, UInt16 kind, float* minValue, float* maxValue);
// Moves the view one step (a tenth of the field of view; a tenth of the pan and tilt limits on an
// object) in a direction, through the setters; paramErr for a direction that is none of the
// eight.
TL_API OSErr QTVRNudge(QTVRInstance qtvr, QTVRNudgeControl direction);

// New containers (the caller disposes of them): the world, and the information of a node
// (invalidNodeIDErr for an unknown node; kQTVRCurrentNode is the current one).
TL_API OSErr QTVRGetVRWorld(QTVRInstance qtvr, QTAtomContainer* VRWorld);
TL_API OSErr QTVRGetNodeInfo(QTVRInstance qtvr, UInt32 nodeID, QTAtomContainer* nodeInfo);

// The hot spot of the current node under a point local to the controller's port (0 when none).
TL_API OSErr QTVRPtToHotSpotID(QTVRInstance qtvr, Point pt, UInt32* hotSpotID);
// Triggers a hot spot of the current node as a click does: the trigger intercept, then a link
// goes to its target. invalidHotSpotIDErr for a hot spot the node does not have.
TL_API OSErr QTVRTriggerHotSpot(QTVRInstance qtvr, UInt32 hotSpotID, QTAtomContainer nodeInfo, QTAtom selectedAtom);

TL_API OSErr QTVRInstallInterceptProc(QTVRInstance qtvr, SInt32 selector, QTVRInterceptUPP interceptProc,
                                      SInt32 refCon, UInt32 flags);
TL_API OSErr QTVRSetEnteringNodeProc(QTVRInstance qtvr, QTVREnteringNodeUPP enteringNodeProc, SInt32 refCon,
                                     UInt32 flags);
TL_API OSErr QTVRSetLeavingNodeProc(QTVRInstance qtvr, QTVRLeavingNodeUPP leavingNodeProc, SInt32 refCon,
                                    UInt32 flags);
TL_API OSErr QTVRSetMouseOverHotSpotProc(QTVRInstance qtvr, QTVRMouseOverHotSpotUPP mouseOverHotSpotProc,
                                         SInt32 refCon, UInt32 flags);

// ---- the application's own mouse tracking ----
// An application that tracks the mouse itself switches the instance's own tracking off (the
// controller's idle then calls no mouse-over procedure and its clicks on the movie trigger
// nothing) and feeds the press, each reading while the button is held, and the release. Points
// are local to the controller's port; the window is not looked at.
//   Down: the hot spot under the point (0 when none) goes to *hotSpotID, and the press and the
//     view at that moment are remembered.
//   Still down: a press on no hot spot drags the view: on a panorama the pan turns by the
//     horizontal distance from the press times the field of view over the box's height (a drag
//     to the right turns to the left, as when the image itself is pulled) and the tilt likewise
//     vertically; on an object the pan and tilt turn by their limits' span over the box's width
//     and height. Each angle that changes goes through the setters (and their intercepts). A
//     press on a hot spot keeps *hotSpotID while the point stays over it, 0 once it leaves.
//   Up: as still down, then a hot spot still under the point (*hotSpotID not 0) is triggered.
// paramErr for an instance that is not live, for mouse calls without a press before, and for a
// null hot-spot pointer.
TL_API OSErr QTVREnableMouseTracking(QTVRInstance qtvr, Boolean enable);
TL_API OSErr QTVRTrackMouseDown(QTVRInstance qtvr, Point pt, UInt32 when, UInt16 modifiers, UInt32* hotSpotID,
                                WindowRef w);
TL_API OSErr QTVRTrackMouseStillDown(QTVRInstance qtvr, Point pt, UInt32* hotSpotID, WindowRef w, UInt32 when,
                                     UInt16 modifiers);
TL_API OSErr QTVRTrackMouseUp(QTVRInstance qtvr, Point pt, UInt32* hotSpotID, WindowRef w, UInt32 when,
                              UInt16 modifiers);
