// Reading a QuickTime VR track: the world from its sample description, the information of each
// node from its samples, and each node's limits and default view from the panorama or object
// track the VR track refers to.
#include <cmath>
#include <cstring>

#include "BigEndian.h"
#include "QTVRWorld.h"

namespace tlqt {
namespace vr {

namespace {

// Turns a VR track into a CWorld and answers hot spot questions about its nodes. ReadWorld copies
// the atoms behind the track's sample description into the world container, walks the node list
// there, loads each node's information sample and has ReadViewData fetch limits and default view
// from a referenced track. The handles belong to the CWorld from the moment they are stored, so an
// error return may leave it partly filled and its destructor still releases them. HotSpotOf and
// HotSpotIDs need nothing but a node's information container.
constexpr float kDegree = float(3.14159265358979323846 / 180.0);

// The bits are put in machine order as an integer before they become a float. NaN and infinities
// turn into 0, since they would upset the limit comparisons in ReadViewData.
float GetFloat(const UInt8* p) {
  const UInt32 bits = Get32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return std::isfinite(f) ? f : 0.0f;
}

// A copy of bytes as a container, when they are one.
OSErr ContainerOf(const UInt8* bytes, size_t size, QTAtomContainer* container) {
  *container = nullptr;
  Handle h = NewHandle(long(size));
  if (!h) return memFullErr;
  std::memcpy(*h, bytes, size);
  // Asking for the root atom serves as the test that the bytes form a container. On failure the
  // copy is freed here and the caller's pointer stays null.
  if (QTGetAtomTypeAndID(h, kParentAtomIsContainer, nullptr, nullptr) != noErr) {
    DisposeHandle(h);
    return invalidAtomContainerErr;
  }
  *container = h;
  return noErr;
}

// The data of the first atom of a type under parent, when it holds at least size bytes.
bool AtomData(QTAtomContainer c, QTAtom parent, QTAtomType type, long size, UInt8* into) {
  const QTAtom atom = QTFindChildByIndex(c, parent, type, 1, nullptr);
  if (!atom) return false;
  long actual = 0;
  // An atom with less data reports a smaller actual size and is refused, although some bytes of
  // the buffer may have been written by then.
  return QTCopyAtomDataToPtr(c, atom, true, size, into, &actual) == noErr && actual == size;
}

// The sample of a media at a media time as a new handle (null when it cannot be read).
Handle SampleAt(Media media, TimeValue time) {
  Handle h = NewHandle(0);
  if (!h) return nullptr;
  long size = 0;
  TimeValue sampleTime = 0;
  // GetMediaSample finds the sample that contains the time, so the start is compared too: for a
  // sample running from 600 to 1200, time 600 is accepted and 700 is refused. The caller disposes
  // of the handle that comes back.
  if (GetMediaSample(media, h, 0, &size, time, &sampleTime, nullptr, nullptr, nullptr, 1, nullptr, nullptr) !=
          noErr ||
      sampleTime != time) {
    DisposeHandle(h);
    return nullptr;
  }
  return h;
}

// A track without a media gives 0, which equals neither of the node types that ReadWorld lets
// through.
OSType MediaType(Track track) {
  OSType type = 0;
  Media media = GetTrackMedia(track);
  if (media) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type;
}

// The limits and default view of a panorama ('pdat') or an object ('obji') node, from the sample
// of the node's time in the track of that kind the VR track refers to.
OSErr ReadViewData(Track vrTrack, CNode* node, TimeValue time) {
  // The node's fType must be set before this call, as it selects both the track and the layout
  // read. References are tried in order, and the first that has a sample at the time decides: if
  // its data is bad the node fails, without a look at later references.
  const long refs = GetTrackReferenceCount(vrTrack, kQTVRImageTrackRefType);
  for (long i = 1; i <= refs; i++) {
    Track t = GetTrackReference(vrTrack, kQTVRImageTrackRefType, i);
    if (!t || MediaType(t) != node->fType) continue;
    Handle sample = SampleAt(GetTrackMedia(t), time);
    if (!sample) continue;
    // One buffer serves both kinds of node, so the object sample size must not be less than the
    // panorama one.
    UInt8 d[kQTVRObjectSampleSize];
    bool ok = false;
    const long bytes = HandleSizeOrZero(sample);
    if (QTGetAtomTypeAndID(sample, 0, nullptr, nullptr) == noErr && bytes > 0) {
      if (node->fType == kQTVRPanoramaType && AtomData(sample, 0, kQTVRPanoSampleDataAtomType, kQTVRPanoSampleSize, d)) {
        // The sample stores degrees: a file value of 180 is kept as about 3.1416.
        node->fMinPan = GetFloat(d + 12) * kDegree;
        node->fMaxPan = GetFloat(d + 16) * kDegree;
        node->fMinTilt = GetFloat(d + 20) * kDegree;
        node->fMaxTilt = GetFloat(d + 24) * kDegree;
        node->fMinFOV = GetFloat(d + 28) * kDegree;
        node->fMaxFOV = GetFloat(d + 32) * kDegree;
        node->fDefaultPan = GetFloat(d + 36) * kDegree;
        node->fDefaultTilt = GetFloat(d + 40) * kDegree;
        node->fDefaultFOV = GetFloat(d + 44) * kDegree;
        // Clearing the top bit keeps the size from turning negative where long has 32 bits.
        node->fImageWidth = long(Get32(d + 48) & 0x7FFFFFFF);
        node->fImageHeight = long(Get32(d + 52) & 0x7FFFFFFF);
        ok = true;
      } else if (node->fType == kQTVRObjectType &&
                 AtomData(sample, 0, kQTVRObjectInfoAtomType, kQTVRObjectSampleSize, d)) {
        node->fMinPan = GetFloat(d + 28) * kDegree;
        node->fMaxPan = GetFloat(d + 32) * kDegree;
        node->fDefaultPan = GetFloat(d + 36) * kDegree;
        node->fMinTilt = GetFloat(d + 40) * kDegree;
        node->fMaxTilt = GetFloat(d + 44) * kDegree;
        node->fDefaultTilt = GetFloat(d + 48) * kDegree;
        node->fMinFOV = GetFloat(d + 52) * kDegree;
        node->fMaxFOV = GetFloat(d + 56) * kDegree;
        node->fDefaultFOV = GetFloat(d + 60) * kDegree;
        // The centre is a point and not an angle, so it is not scaled to radians.
        node->fDefaultCenter = QTVRFloatPoint{GetFloat(d + 64), GetFloat(d + 68)};
        ok = true;
      }
    }
    DisposeHandle(sample);
    if (!ok) return invalidNodeFormatErr;
    // Limits the wrong way round are taken as they stand the other way.
    if (node->fMinPan > node->fMaxPan) std::swap(node->fMinPan, node->fMaxPan);
    if (node->fMinTilt > node->fMaxTilt) std::swap(node->fMinTilt, node->fMaxTilt);
    if (node->fMinFOV > node->fMaxFOV) std::swap(node->fMinFOV, node->fMaxFOV);
    return noErr;
  }
  return invalidNodeFormatErr;
}

}  // namespace

// A null handle and a negative size both count as 0, so callers can compare the result with a
// minimum size directly.
long HandleSizeOrZero(Handle h) {
  const long size = h ? GetHandleSize(h) : 0;
  return size > 0 ? size : 0;
}

OSErr ReadWorld(Track vrTrack, CWorld* world) {
  Media media = GetTrackMedia(vrTrack);
  if (!media || MediaType(vrTrack) != kQTVRQTVRType) return notAQTVRMovieErr;
  SampleDescriptionHandle desc = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
  if (!desc) return memFullErr;
  GetMediaSampleDescription(media, 1, desc);
  const long size = HandleSizeOrZero(reinterpret_cast<Handle>(desc));
  OSErr err = notAQTVRMovieErr;
  // The strict comparison makes sure that the fixed record is there before dataFormat is read, and
  // that at least one byte is left over for the container.
  if (GetMoviesError() == noErr && size > long(sizeof(SampleDescription)) && (*desc)->dataFormat == kQTVRQTVRType)
    err = ContainerOf(reinterpret_cast<const UInt8*>(*desc) + sizeof(SampleDescription),
                      size_t(size) - sizeof(SampleDescription), &world->fWorld);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  // Running out of memory is reported as such; a description that holds no container means that
  // this is not a VR movie.
  if (err != noErr) return err == memFullErr ? err : OSErr(notAQTVRMovieErr);

  UInt8 header[kQTVRWorldHeaderSize];
  if (!AtomData(world->fWorld, 0, kQTVRWorldHeaderAtomType, kQTVRWorldHeaderSize, header)) return notAQTVRMovieErr;
  world->fDefaultNode = Get32(header + 8);
  const QTAtom parent = QTFindChildByIndex(world->fWorld, 0, kQTVRNodeParentAtomType, 1, nullptr);
  const short count = parent ? QTCountChildrenOfType(world->fWorld, parent, kQTVRNodeIDAtomType) : 0;
  if (count == 0) return notAQTVRMovieErr;
  for (short i = 1; i <= count; i++) {
    QTAtomID id = 0;
    const QTAtom vrni = QTFindChildByIndex(world->fWorld, parent, kQTVRNodeIDAtomType, i, &id);
    UInt8 location[kQTVRNodeLocationSize];
    if (!AtomData(world->fWorld, vrni, kQTVRNodeLocationAtomType, kQTVRNodeLocationSize, location))
      return invalidNodeFormatErr;
    // The node joins the world before its sample is loaded, so that the destructor finds the
    // handle if a later check fails. The reference below holds until the next emplace_back, which
    // may move the nodes.
    world->fNodes.emplace_back();
    CNode& node = world->fNodes.back();
    node.fID = UInt32(id);
    // The same time picks the node's sample in the VR media and, through ReadViewData, in the
    // image track.
    const TimeValue time = TimeValue(Get32(location + 12) & 0x7FFFFFFF);
    node.fInfo = SampleAt(media, time);
    UInt8 nodeHeader[kQTVRNodeHeaderSize];
    if (!node.fInfo || QTGetAtomTypeAndID(node.fInfo, 0, nullptr, nullptr) != noErr ||
        !AtomData(node.fInfo, 0, kQTVRNodeHeaderAtomType, kQTVRNodeHeaderSize, nodeHeader))
      return invalidNodeFormatErr;
    node.fType = Get32(nodeHeader + 4);
    if (node.fType != kQTVRPanoramaType && node.fType != kQTVRObjectType) return invalidNodeFormatErr;
    err = ReadViewData(vrTrack, &node, time);
    if (err != noErr) return err;
  }
  // A default that names no node falls back to the first one, which exists because a count of 0
  // was turned away above.
  if (!world->Find(world->fDefaultNode)) world->fDefaultNode = world->fNodes.front().fID;
  return noErr;
}

CWorld::~CWorld() {
  // CNode has no destructor of its own: the vector copies nodes when it grows, and a node that
  // freed its handle would leave the copy with a dead one.
  for (CNode& node : fNodes)
    if (node.fInfo) DisposeHandle(node.fInfo);
  if (fWorld) DisposeHandle(fWorld);
}

CNode* CWorld::Find(UInt32 id) {
  // With duplicate IDs the first in the world's order wins. The pointer leads into fNodes and is
  // good only as long as that vector does not change.
  for (CNode& node : fNodes)
    if (node.fID == id) return &node;
  return nullptr;
}

bool HotSpotOf(QTAtomContainer info, UInt32 id, CHotSpot* spot) {
  const QTAtom parent = QTFindChildByID(info, 0, kQTVRHotSpotParentAtomType, 1, nullptr);
  const QTAtom hots = parent ? QTFindChildByID(info, parent, kQTVRHotSpotAtomType, QTAtomID(id), nullptr) : 0;
  if (!hots) return false;
  spot->fID = id;
  UInt8 d[kQTVRHotSpotInfoSize];
  // Without this atom the type and rectangle stay as the caller passed them, and fHasLink below is
  // set but not cleared, so a fresh CHotSpot should be passed for each query.
  if (AtomData(info, hots, kQTVRHotSpotInfoAtomType, kQTVRHotSpotInfoSize, d)) {
    spot->fType = Get32(d + 4);
    spot->fRect = Rect{SInt16(Get16(d + 48)), SInt16(Get16(d + 50)), SInt16(Get16(d + 52)), SInt16(Get16(d + 54))};
  }
  UInt8 link[kQTVRLinkHotSpotSize];
  if (AtomData(info, hots, kQTVRLinkInfoAtomType, kQTVRLinkHotSpotSize, link)) {
    spot->fHasLink = true;
    spot->fTarget = Get32(link + 4);
  }
  return true;
}

std::vector<UInt32> HotSpotIDs(QTAtomContainer info) {
  std::vector<UInt32> ids;
  const QTAtom parent = QTFindChildByID(info, 0, kQTVRHotSpotParentAtomType, 1, nullptr);
  const short count = parent ? QTCountChildrenOfType(info, parent, kQTVRHotSpotAtomType) : 0;
  for (short i = 1; i <= count; i++) {
    QTAtomID id = 0;
    // Atom indices start at 1, and the ID comes back as a by-product of finding the atom.
    if (QTFindChildByIndex(info, parent, kQTVRHotSpotAtomType, i, &id)) ids.push_back(UInt32(id));
  }
  return ids;
}

}  // namespace vr
}  // namespace tlqt
