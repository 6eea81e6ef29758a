// A QuickTime VR track as an instance holds it: the world container, and for each node its
// information container, its limits and its default view (angles in radians).
#pragma once
#include <vector>

#include "QuickTimeVR.h"

namespace tlqt {
namespace vr {

struct CNode {
  UInt32 fID = 0;
  OSType fType = 0;
  QTAtomContainer fInfo = nullptr;
  float fMinPan = 0, fMaxPan = 0, fMinTilt = 0, fMaxTilt = 0, fMinFOV = 0, fMaxFOV = 0;
  float fDefaultPan = 0, fDefaultTilt = 0, fDefaultFOV = 0;
  QTVRFloatPoint fDefaultCenter = {0, 0};
  long fImageWidth = 0, fImageHeight = 0;  // a panorama's image
};

struct CWorld {
  CWorld() = default;
  CWorld(const CWorld&) = delete;
  CWorld& operator=(const CWorld&) = delete;
  ~CWorld();
  CNode* Find(UInt32 id);

  QTAtomContainer fWorld = nullptr;
  UInt32 fDefaultNode = 0;
  std::vector<CNode> fNodes;  // in the world's order
};

struct CHotSpot {
  UInt32 fID = 0;
  OSType fType = 0;
  Rect fRect = {0, 0, 0, 0};
  bool fHasLink = false;
  UInt32 fTarget = 0;
};

// Reads the world and every node of a VR track (notAQTVRMovieErr, invalidNodeFormatErr).
OSErr ReadWorld(Track vrTrack, CWorld* world);
// A hot spot of a node's information; false when the node has no such hot spot.
bool HotSpotOf(QTAtomContainer info, UInt32 id, CHotSpot* spot);
// The IDs of a node's hot spots in index order.
std::vector<UInt32> HotSpotIDs(QTAtomContainer info);
long HandleSizeOrZero(Handle h);

}  // namespace vr
}  // namespace tlqt
