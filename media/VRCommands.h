// The QuickTime VR commands and the utilities that read a VR movie's atoms.
//
// The commands act on the QuickTime VR instance of the movie area that shows the movie (the area
// makes it with its controller, in degrees): every command answers -50 when the movie is not a
// live movie, is shown in no live movie area, or that area has no VR instance. The setters and
// TL_Nudge run with the area's 4D callbacks suspended; TL_SetCurrentNode and TL_ShowDefaultView
// do not, so that the node changes reach the area's event method.
//
// The utilities read the world and node information containers of an instance (the atoms of the
// published QuickTime VR file format, big-endian): each container is asked for afresh and
// disposed of before the utility returns. A needed atom that is missing answers
// cannotFindAtomErr (-2101).
#pragma once

#include "AtomContainers.h"
#include "HostArray.h"
#include "Movies.h"
#include "QuickTimeVR.h"
#include "TextBlock.h"

// ---- utilities ----
// The first track (by index) that is a QuickTime VR track; null when none.
Track VRUtils_GetFirstVRTrack(Movie movie);
// The movie's 'ctyp' user data item (big-endian); '????' when absent or without a movie.
OSType VRUtils_GetControllerType(Movie movie);
// Whether that type names a QuickTime VR controller ('qtvr', 'STpn', 'stna').
Boolean VRUtils_HasQTVRMovieController(Movie movie);

// The number of nodes of the world ('vrni' under 'vrnp'); 0 on any failure. With a handle, the
// handle is sized to 4 bytes a node and holds the node IDs in index order (native longs).
long VRUtils_GetNodeCount(QTVRInstance qtvr, Handle ids);
// The same for the hot spots of a node ('hots' under 'hspa').
long VRUtils_GetHotSpotCount(QTVRInstance qtvr, UInt32 nodeID, Handle ids);

// The 28-byte node header, 68-byte hot-spot information and 72-byte link atoms, as the file
// holds them (big-endian); cannotFindAtomErr when an atom on the way is missing.
OSErr VRUtils_GetNodeHeaderAtomData(QTVRInstance qtvr, UInt32 nodeID, UInt8 header[kQTVRNodeHeaderSize]);
OSErr VRUtils_GetHotSpotAtomData(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID,
                                 UInt8 info[kQTVRHotSpotInfoSize]);
OSErr VRUtils_GetHotSpotLinkData(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID,
                                 UInt8 link[kQTVRLinkHotSpotSize]);

// The node's type ('????' until read), and its name and comment (each when its string ID is not
// 0 and its handle is given; the comment only when the name was read without error).
OSErr VRUtils_GetNodeInfo(QTVRInstance qtvr, UInt32 nodeID, OSType* nodeType, Handle name, Handle comment);
// The hot spot's type ('undf' until read), name and comment: each string looked for under the
// hot spot, then under the hot-spot parent. A hot spot the node does not have answers
// cannotFindAtomErr.
OSErr VRUtils_GetHotSpotInfo(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID, OSType* hotSpotType, Handle name,
                             Handle comment);
// The target node of a link hot spot (0 until read).
OSErr VRUtils_GetHotSpotNodeLink(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID, UInt32* targetNode);
// The URL of a URL hot spot: the string atom under the hot spot whose ID is the ID of its 'url '
// atom; cannotFindAtomErr when the hot-spot parent, the hot spot or its 'url ' atom is missing.
OSErr VRUtils_GetHotSpotURLLink(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID, Handle url);
// The characters of the 'vrsg' atom of an ID under parent into text (resized): paramErr without
// container or handle; a missing atom, or one too short for its head, leaves the handle as it
// was and answers 0. At most the characters the atom really holds are copied, whatever length
// its head claims.
OSErr VRUtils_GetStringFromAtom(QTAtomContainer container, QTAtom parent, QTAtomID id, Handle text);

// The world header and what it names: the 24-byte header as the file holds it
// (cannotFindAtomErr when missing); the default node and the world flags (0 on failure); the
// world's name as a new handle of its characters (null when there is none).
OSErr VRUtils_GetVRWorldHeaderAtomData(QTVRInstance qtvr, UInt8 header[kQTVRWorldHeaderSize]);
UInt32 VRUtils_GetDefaultNodeID(QTVRInstance qtvr);
UInt32 VRUtils_GetSceneFlags(QTVRInstance qtvr);
Handle VRUtils_GetSceneName(QTVRInstance qtvr);
// One piece of VRUtils_GetNodeInfo or VRUtils_GetHotSpotInfo: the type ('????' or 'undf' until
// read), or the name or the comment as a new handle of its characters (null when there is none).
OSType VRUtils_GetNodeType(QTVRInstance qtvr, UInt32 nodeID);
Handle VRUtils_GetNodeName(QTVRInstance qtvr, UInt32 nodeID);
Handle VRUtils_GetNodeComment(QTVRInstance qtvr, UInt32 nodeID);
OSType VRUtils_GetHotSpotType(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID);
Handle VRUtils_GetHotSpotName(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID);
Handle VRUtils_GetHotSpotComment(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID);
// Entry index (from 0) of a handle of IDs (as VRUtils_GetNodeCount fills it); -1 without instance
// or handle, or for an index outside the entries.
long VRUtils_GetHotSpotIDByIndex(QTVRInstance qtvr, Handle ids, long index);
// A new handle holding the whole data of the 'vrsg' atom of an ID under parent (head and
// characters); null when there is none.
Handle VRUtils_GetStringFromAtom(QTAtomContainer container, QTAtom parent, QTAtomID id);

// ---- commands ----
long TL_ShowDefaultView(long movie);
long TL_SetCurrentNode(long movie, long node);
long TL_GetCurrentNode(long movie, long* node);
// -50 unless the array is a longint array; the array is emptied, then holds the IDs; answers 0.
long TL_GetNodes(long movie, CArray* nodes);
// The outputs are cleared first; texts longer than 32000 characters are cut to 32000.
long TL_GetNodeInfo(long movie, long node, unsigned char* type, CTextBlock* name, CTextBlock* comment);
long TL_GetHotSpots(long movie, long node, CArray* hotSpots);
long TL_GetHotSpotInfo(long movie, long node, long hotSpot, unsigned char* type, CTextBlock* name,
                       CTextBlock* comment);
long TL_SetPanAngle(long movie, double angle);
long TL_GetPanAngle(long movie, double* angle);
long TL_GetPanAngleRange(long movie, double* minimum, double* maximum);
long TL_SetTiltAngle(long movie, double angle);
long TL_GetTiltAngle(long movie, double* angle);
long TL_GetTiltAngleRange(long movie, double* minimum, double* maximum);
long TL_SetFieldOfView(long movie, double angle);
long TL_GetFieldOfView(long movie, double* angle);
long TL_GetFieldOfViewRange(long movie, double* minimum, double* maximum);
long TL_SetViewCenter(long movie, double x, double y);
long TL_GetViewCenter(long movie, double* x, double* y);
long TL_GetViewCenterRange(long movie, double* hMinimum, double* hMaximum, double* vMinimum, double* vMaximum);
long TL_Nudge(long movie, long direction);
long TL_GetLinkHotSpotTarget(long movie, long node, long hotSpot, long* target);
long TL_GetURLHotSpotTarget(long movie, long node, long hotSpot, CTextBlock* url);

// The commands' work on an instance, once the movie's area gave it (the commands above call
// these with the callbacks of the area suspended where they say so).
namespace vrcommands {
long ShowDefaultView(QTVRInstance qtvr);
long SetCurrentNode(QTVRInstance qtvr, long node);
long GetCurrentNode(QTVRInstance qtvr, long* node);
long GetNodes(QTVRInstance qtvr, CArray* nodes);
long GetNodeInfo(QTVRInstance qtvr, long node, unsigned char* type, CTextBlock* name, CTextBlock* comment);
long GetHotSpots(QTVRInstance qtvr, long node, CArray* hotSpots);
long GetHotSpotInfo(QTVRInstance qtvr, long node, long hotSpot, unsigned char* type, CTextBlock* name,
                    CTextBlock* comment);
long SetAngle(QTVRInstance qtvr, OSErr (*set)(QTVRInstance, float), double angle);
long GetAngle(QTVRInstance qtvr, float (*get)(QTVRInstance), double* angle);
long GetRange(QTVRInstance qtvr, UInt16 kind, double* minimum, double* maximum);
long SetViewCenter(QTVRInstance qtvr, double x, double y);
long GetViewCenter(QTVRInstance qtvr, double* x, double* y);
long GetViewCenterRange(QTVRInstance qtvr, double* hMinimum, double* hMaximum, double* vMinimum, double* vMaximum);
long Nudge(QTVRInstance qtvr, long direction);
long GetLinkHotSpotTarget(QTVRInstance qtvr, long node, long hotSpot, long* target);
long GetURLHotSpotTarget(QTVRInstance qtvr, long node, long hotSpot, CTextBlock* url);
}  // namespace vrcommands
