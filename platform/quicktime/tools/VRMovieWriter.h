// Writes QuickTime VR movies in the published QuickTime VR file format, for tests: a 'qtvr' track
// whose sample description holds the world and whose samples hold the nodes' information, a
// panorama track ('pano', 'pdat' samples) and an object track ('obje', 'obji' samples) that it
// refers to ('imgt'), and the 'ctyp' user data item 'qtvr'. The movie is built with the
// stand-in's Movie Toolbox (EnterMovies must have been called).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "QuickTimeVR.h"

namespace vrgen {

struct CHotSpotSpec {
  UInt32 fID = 0;
  OSType fType = kQTVRHotSpotLinkType;
  std::string fName;             // empty: no name string
  bool fNameUnderParent = false;  // the name string under 'hspa' instead of under 'hots'
  std::string fComment;
  Rect fRect = {0, 0, 0, 0};
  UInt32 fLinkTarget = 0;  // a 'link' atom when not 0
  std::string fURL;        // a 'url ' atom and its string when not empty
};

struct CNodeSpec {
  UInt32 fID = 1;
  OSType fType = kQTVRPanoramaType;
  std::string fName, fComment;
  // Degrees.
  float fMinPan = 0, fMaxPan = 360, fMinTilt = -30, fMaxTilt = 30, fMinFOV = 10, fMaxFOV = 90;
  float fDefaultPan = 0, fDefaultTilt = 0, fDefaultFOV = 60;
  float fCenterH = 0, fCenterV = 0;  // an object's default view centre
  UInt32 fImageWidth = 720, fImageHeight = 120;
  std::vector<CHotSpotSpec> fHotSpots;
};

struct CWorldSpec {
  std::string fName;
  UInt32 fDefaultNode = 1;
  UInt32 fFlags = 0;
  short fWidth = 320, fHeight = 240;  // the tracks' size
  std::vector<CNodeSpec> fNodes;
  // Called on each node's information container before it is written (to damage one, say).
  std::function<void(UInt32 nodeID, QTAtomContainer info)> fEditNode;
};

// The two movies the tool writes: a panorama of two nodes with hot spots and links between them,
// and an object movie of one node.
CWorldSpec TwoNodePanorama();
CWorldSpec ObjectMovie();

// The world and node containers as the file holds them (new handles the caller disposes of).
OSErr MakeWorldContainer(const CWorldSpec& world, QTAtomContainer* container);
OSErr MakeNodeContainer(const CNodeSpec& node, QTAtomContainer* container);

// A 'vrsg' string atom's data.
std::vector<UInt8> StringAtom(const std::string& text);

// Builds the VR tracks into a movie (its own data reference receives the samples).
OSErr AddVRTracks(Movie movie, const CWorldSpec& world);
// Writes a new movie file at a path (replacing one that is there).
OSErr WriteVRMovieFile(const std::string& path, const CWorldSpec& world);

}  // namespace vrgen
