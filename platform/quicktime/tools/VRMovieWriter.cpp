/*
 * Turns a plain description of a world, its nodes and their hot spots into a QuickTime movie file.
 * WriteVRMovieFile creates the file and calls AddVRTracks, which makes one world container, then
 * for each node an information container, a panorama sample and an object sample. Three parallel
 * lists carry these to AddTrack, so a node's place in the list fixes its sample time in whichever
 * tracks are made. Atom payloads are laid out by hand through CBytesOut and put into containers by
 * Insert. Errors travel as OSErr values: once one is set, the later building steps are skipped and
 * disposal still follows.
 */
#include "VRMovieWriter.h"

#include <cstring>

#include "Files.h"
#include "MacMemory.h"

namespace vrgen {

namespace {

// Collects an atom's payload with the high byte first, whatever the machine's own order:
// U16(0x1234) appends 12 34. Fields are packed with no padding, so the order of the calls is the
// layout.
class CBytesOut {
 public:
  // Keeps only the low 16 bits, which lets U32 pass its upper half shifted down.
  void U16(UInt32 v) {
    fBytes.push_back(UInt8(v >> 8));
    fBytes.push_back(UInt8(v));
  }
  void U32(UInt32 v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void F32(float f) {
    UInt32 bits;
    // Copies the float's bits rather than converting its value: 90.0 is 0x42B40000 and goes out as
    // 42 B4 00 00.
    std::memcpy(&bits, &f, 4);
    U32(bits);
  }
  void Zeros(size_t n) { fBytes.insert(fBytes.end(), n, 0); }
  std::vector<UInt8> fBytes;
};

// Index 0 appends the atom after its siblings of the same type. The ID must be new among those
// siblings.
OSErr Insert(QTAtomContainer c, QTAtom parent, QTAtomType type, QTAtomID id, const std::vector<UInt8>& data,
             QTAtom* made = nullptr) {
  return QTInsertChild(c, parent, type, id, 0, long(data.size()), data.empty() ? nullptr : (void*)data.data(), made);
}

// Adds a string atom and answers its ID (0 for an empty text: no atom).
OSErr AddString(QTAtomContainer c, QTAtom parent, const std::string& text, QTAtomID id, UInt32* madeID) {
  *madeID = 0;
  if (text.empty()) return noErr;
  *madeID = UInt32(id);
  return Insert(c, parent, kQTVRStringAtomType, id, StringAtom(text));
}

// IDs of string atoms: one counter per node, so that no two strings of a parent share one.
struct CStringIDs {
  // Starts at 1 because the headers use 0 for "no string".
  QTAtomID fNext = 1;
  QTAtomID Next() { return fNext++; }
};

// Writes the strings first, because the info atom records their IDs, then the info atom, then the
// optional link and URL atoms. The hot spot's own ID serves as its atom ID, so it must be unique
// within the node and is what the later lookups go by.
OSErr AddHotSpot(QTAtomContainer c, QTAtom hspa, const CHotSpotSpec& spot, CStringIDs* ids) {
  QTAtom hots = 0;
  OSErr err = QTInsertChild(c, hspa, kQTVRHotSpotAtomType, QTAtomID(spot.fID), 0, 0, nullptr, &hots);
  if (err != noErr) return err;
  UInt32 nameID = 0, commentID = 0;
  if (!spot.fName.empty()) {
    nameID = UInt32(ids->Next());
    // The parent's atoms move when a child is added under hots: find it again each time.
    if (spot.fNameUnderParent)
      err = AddString(c, hspa, spot.fName, QTAtomID(nameID), &nameID);
    else
      err = AddString(c, hots, spot.fName, QTAtomID(nameID), &nameID);
    if (err != noErr) return err;
  }
  // Searches down from the root, which stays valid after insertions, unlike the offsets held in
  // hspa and hots.
  hspa = QTFindChildByID(c, 0, kQTVRHotSpotParentAtomType, 1, nullptr);
  hots = QTFindChildByID(c, hspa, kQTVRHotSpotAtomType, QTAtomID(spot.fID), nullptr);
  if (!spot.fComment.empty()) {
    err = AddString(c, hots, spot.fComment, ids->Next(), &commentID);
    if (err != noErr) return err;
  }
  CBytesOut info;
  // An ID still 0 here tells a reader that the hot spot has no name or no comment.
  info.U16(2), info.U16(0), info.U32(spot.fType), info.U32(nameID), info.U32(commentID);
  info.Zeros(12);  // cursors
  info.F32(0), info.F32(0), info.F32(0), info.F32(0), info.F32(0);  // best pan, tilt, fov, view centre
  info.U16(UInt16(spot.fRect.top)), info.U16(UInt16(spot.fRect.left)), info.U16(UInt16(spot.fRect.bottom)),
      info.U16(UInt16(spot.fRect.right));
  info.Zeros(12);  // flags, reserved
  err = Insert(c, hots, kQTVRHotSpotInfoAtomType, 1, info.fBytes);
  if (err != noErr) return err;
  if (spot.fLinkTarget != 0) {
    CBytesOut link;
    link.U16(2), link.U16(0), link.U32(spot.fLinkTarget);
    // The 8 bytes just written count towards the atom's fixed size. For target 2 they are 00 02 00
    // 00 00 00 00 02.
    link.Zeros(kQTVRLinkHotSpotSize - 8);
    hots = QTFindChildByID(c, hspa, kQTVRHotSpotAtomType, QTAtomID(spot.fID), nullptr);
    err = Insert(c, hots, kQTVRLinkInfoAtomType, 1, link.fBytes);
    if (err != noErr) return err;
  }
  if (!spot.fURL.empty()) {
    // The 'url ' atom's ID names the string atom that holds the URL.
    const QTAtomID urlID = ids->Next();
    hots = QTFindChildByID(c, hspa, kQTVRHotSpotAtomType, QTAtomID(spot.fID), nullptr);
    // The atom carries no data of its own; its ID is the whole message.
    err = Insert(c, hots, kQTVRURLInfoAtomType, urlID, {});
    UInt32 made = 0;
    hots = QTFindChildByID(c, hspa, kQTVRHotSpotAtomType, QTAtomID(spot.fID), nullptr);
    if (err == noErr) err = AddString(c, hots, spot.fURL, urlID, &made);
  }
  return err;
}

// Adds the whole handle as one sample lasting 600 units. MakeWorldContainer counts on this length
// when it computes node times.
OSErr SampleInto(Media media, Handle data, SampleDescriptionHandle desc) {
  return AddMediaSample(media, data, 0, (unsigned long)GetHandleSize(data), 600, desc, 1, 0, nullptr);
}

// A description of a type: its head (machine order), then the bytes given.
SampleDescriptionHandle Description(OSType type, const void* data, long size) {
  const long total = long(sizeof(SampleDescription)) + size;
  SampleDescriptionHandle h = reinterpret_cast<SampleDescriptionHandle>(NewHandleClear(total));
  if (!h) return nullptr;
  (*h)->descSize = total;
  (*h)->dataFormat = SInt32(type);
  (*h)->dataRefIndex = 1;
  if (size > 0) std::memcpy(reinterpret_cast<char*>(*h) + sizeof(SampleDescription), data, size_t(size));
  return h;
}

// A container holding one atom (a panorama's or an object's sample).
OSErr OneAtomContainer(QTAtomType type, const std::vector<UInt8>& data, QTAtomContainer* c) {
  OSErr err = QTNewAtomContainer(c);
  if (err == noErr && !data.empty()) err = Insert(*c, 0, type, 1, data);
  return err;
}

// Comes to 84 bytes for any node. All the ranges come first and then the three defaults, unlike in
// ObjectSample.
std::vector<UInt8> PanoSample(const CNodeSpec& n) {
  CBytesOut d;
  d.U16(2), d.U16(0), d.U32(1), d.U32(0);
  d.F32(n.fMinPan), d.F32(n.fMaxPan), d.F32(n.fMinTilt), d.F32(n.fMaxTilt), d.F32(n.fMinFOV), d.F32(n.fMaxFOV);
  d.F32(n.fDefaultPan), d.F32(n.fDefaultTilt), d.F32(n.fDefaultFOV);
  d.U32(n.fImageWidth), d.U32(n.fImageHeight), d.U16(1), d.U16(1);
  d.U32(0), d.U32(0), d.U16(0), d.U16(0), d.U32(0), d.U32('cylr'), d.U32(0);
  return d.fBytes;
}

// Comes to 88 bytes for any node. Here each default directly follows its own range, so lines can't
// be exchanged with PanoSample.
std::vector<UInt8> ObjectSample(const CNodeSpec& n) {
  CBytesOut d;
  d.U16(2), d.U16(0), d.U16(1), d.U16(1), d.U16(1), d.U16(1), d.U32(600), d.U32(36), d.U32(10);
  d.F32(180);  // mouse motion scale
  d.F32(n.fMinPan), d.F32(n.fMaxPan), d.F32(n.fDefaultPan), d.F32(n.fMinTilt), d.F32(n.fMaxTilt);
  d.F32(n.fDefaultTilt), d.F32(n.fMinFOV), d.F32(n.fMaxFOV), d.F32(n.fDefaultFOV), d.F32(n.fCenterH);
  d.F32(n.fCenterV), d.F32(1), d.F32(1), d.U32(0), d.U32(0);
  return d.fBytes;
}

// A track of a media type whose samples (600 units each) are the given containers.
OSErr AddTrack(Movie movie, const CWorldSpec& w, OSType type, SampleDescriptionHandle desc,
               const std::vector<QTAtomContainer>& samples, Track* made) {
  // Sizes are 16.16 fixed point: a width of 320 becomes 0x01400000.
  Track track = NewMovieTrack(movie, Fixed(w.fWidth) << 16, Fixed(w.fHeight) << 16, 0);
  Media media = track ? NewTrackMedia(track, type, 600, nullptr, 0) : nullptr;
  if (!media) return GetMoviesError();
  // Samples can be added only between BeginMediaEdits and EndMediaEdits.
  OSErr err = BeginMediaEdits(media);
  for (QTAtomContainer c : samples)
    if (err == noErr) err = SampleInto(media, c, desc);
  if (err == noErr) err = EndMediaEdits(media);
  // Puts the whole media at the track's start at normal rate (0x10000 is 1.0). Two nodes give 1200
  // units, two seconds at 600 a second.
  if (err == noErr) err = InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), 0x10000);
  *made = track;
  return err;
}

}  // namespace

// The length field has 16 bits and counts bytes, and no terminator follows. "Hall" becomes 00 01
// 00 04 48 61 6C 6C.
std::vector<UInt8> StringAtom(const std::string& text) {
  CBytesOut d;
  d.U16(1), d.U16(UInt32(text.size()));
  for (char ch : text) d.fBytes.push_back(UInt8(ch));
  return d.fBytes;
}

CWorldSpec TwoNodePanorama() {
  CWorldSpec w;
  w.fName = "Tavlin House";
  w.fDefaultNode = 1;
  CNodeSpec hall;
  hall.fID = 1;
  hall.fName = "Hall";
  hall.fComment = "The entrance hall";
  hall.fDefaultPan = 90;
  // The image is 720 x 120 pixels: 2 pixels a degree of pan (0 at the left) and of tilt (30 at
  // the top). With the default view (pan 90, tilt 0, field of view 60 over 240 pixels), the box's
  // centre (160, 120) looks at image (180, 60).
  CHotSpotSpec door;
  door.fID = 5;
  door.fType = kQTVRHotSpotLinkType;
  door.fName = "Door";
  door.fComment = "To the garden";
  // Rect's order is top, left, bottom, right. The left edge 160 / 2 gives pan 80, and the top edge
  // gives tilt 30 - 40 / 2 = 10.
  door.fRect = Rect{40, 160, 80, 200};  // pan 80 to 100, tilt 10 to -10
  // Must equal the garden's fID below, as the garden's link back must equal the hall's.
  door.fLinkTarget = 2;
  CHotSpotSpec site;
  site.fID = 7;
  site.fType = kQTVRHotSpotURLType;
  site.fName = "Web site";
  site.fNameUnderParent = true;
  site.fRect = Rect{40, 200, 80, 240};  // pan 100 to 120
  site.fURL = "http://127.0.0.1/tavlin/";
  CHotSpotSpec plain;
  plain.fID = 9;
  plain.fType = 'navg';
  // Pan 300 to 320, tilt 30 to 20. With no name, comment, link or URL, this spot gets an info atom
  // alone.
  plain.fRect = Rect{0, 600, 20, 640};
  hall.fHotSpots = {door, site, plain};

  CNodeSpec garden;
  garden.fID = 2;
  garden.fName = "Garden";
  garden.fMinPan = 0;
  garden.fMaxPan = 180;
  garden.fMinTilt = -20;
  garden.fMaxTilt = 40;
  garden.fMinFOV = 20;
  garden.fMaxFOV = 80;
  garden.fDefaultPan = 45;
  garden.fDefaultTilt = 5;
  garden.fDefaultFOV = 50;
  // 360 pixels over 180 degrees of pan and 120 over 60 of tilt keep the hall's scale of 2 pixels a
  // degree.
  garden.fImageWidth = 360;
  garden.fImageHeight = 120;
  CHotSpotSpec back;
  back.fID = 3;
  back.fName = "Back";
  // The full height of the image, pan 0 to 20. The type stays the default, a link.
  back.fRect = Rect{0, 0, 120, 40};
  back.fLinkTarget = 1;
  garden.fHotSpots = {back};
  w.fNodes = {hall, garden};
  return w;
}

CWorldSpec ObjectMovie() {
  CWorldSpec w;
  w.fName = "Vase";
  w.fWidth = 160;
  w.fHeight = 120;
  CNodeSpec vase;
  vase.fID = 1;
  vase.fType = kQTVRObjectType;
  vase.fName = "Vase";
  vase.fMinPan = 0;
  vase.fMaxPan = 350;
  vase.fMinTilt = -90;
  vase.fMaxTilt = 90;
  vase.fMinFOV = 5;
  vase.fMaxFOV = 60;
  vase.fDefaultPan = 10;
  vase.fDefaultTilt = 0;
  vase.fDefaultFOV = 60;
  // The middle of the 160 x 120 picture.
  vase.fCenterH = 80;
  vase.fCenterV = 60;
  CHotSpotSpec handle;
  handle.fID = 1;
  handle.fType = 'undf';
  handle.fName = "Handle";
  handle.fRect = Rect{10, 20, 30, 60};  // in the box
  vase.fHotSpots = {handle};
  w.fNodes = {vase};
  return w;
}

// Once the container exists it stays in *container even if a later step fails, so the caller
// disposes of it in both cases.
OSErr MakeWorldContainer(const CWorldSpec& w, QTAtomContainer* container) {
  OSErr err = QTNewAtomContainer(container);
  if (err != noErr) return err;
  QTAtomContainer c = *container;
  UInt32 nameID = 0;
  // The only string in this container, so a fixed ID is enough.
  if (!w.fName.empty()) err = AddString(c, 0, w.fName, 1, &nameID);
  CBytesOut header;
  header.U16(2), header.U16(0), header.U32(nameID), header.U32(w.fDefaultNode), header.U32(w.fFlags);
  header.Zeros(8);
  if (err == noErr) err = Insert(c, 0, kQTVRWorldHeaderAtomType, 1, header.fBytes);
  if (err == noErr) err = QTInsertChild(c, 0, kQTVRNodeParentAtomType, 1, 0, 0, nullptr, nullptr);
  for (size_t i = 0; i < w.fNodes.size() && err == noErr; i++) {
    const CNodeSpec& n = w.fNodes[i];
    // Looked up on every pass, since the atoms added for the previous node may have moved it.
    QTAtom parent = QTFindChildByIndex(c, 0, kQTVRNodeParentAtomType, 1, nullptr);
    QTAtom vrni = 0;
    err = QTInsertChild(c, parent, kQTVRNodeIDAtomType, QTAtomID(n.fID), 0, 0, nullptr, &vrni);
    CBytesOut location;
    // The last value is the time of the node's sample: node 0 at 0, node 1 at 600. It holds only
    // while AddVRTracks adds the samples in the order of fNodes.
    location.U16(2), location.U16(0), location.U32(n.fType), location.U32(0), location.U32(UInt32(i * 600));
    location.Zeros(8);
    if (err == noErr) err = Insert(c, vrni, kQTVRNodeLocationAtomType, 1, location.fBytes);
  }
  return err;
}

OSErr MakeNodeContainer(const CNodeSpec& n, QTAtomContainer* container) {
  OSErr err = QTNewAtomContainer(container);
  if (err != noErr) return err;
  QTAtomContainer c = *container;
  CStringIDs ids;
  UInt32 nameID = 0, commentID = 0;
  // Each call takes an ID even for an empty text. In the hall, the name and comment get 1 and 2,
  // the door's 3 and 4, the site's name 5 and its URL 6.
  err = AddString(c, 0, n.fName, ids.Next(), &nameID);
  if (err == noErr) err = AddString(c, 0, n.fComment, ids.Next(), &commentID);
  CBytesOut header;
  header.U16(2), header.U16(0), header.U32(n.fType), header.U32(n.fID), header.U32(nameID), header.U32(commentID);
  header.Zeros(8);
  if (err == noErr) err = Insert(c, 0, kQTVRNodeHeaderAtomType, 1, header.fBytes);
  // A node without hot spots gets no parent atom at all.
  if (err == noErr && !n.fHotSpots.empty()) {
    err = QTInsertChild(c, 0, kQTVRHotSpotParentAtomType, 1, 0, 0, nullptr, nullptr);
    for (const CHotSpotSpec& spot : n.fHotSpots) {
      if (err != noErr) break;
      err = AddHotSpot(c, QTFindChildByID(c, 0, kQTVRHotSpotParentAtomType, 1, nullptr), spot, &ids);
    }
  }
  return err;
}

// Builds everything in memory first, then the tracks, then the references between them. The
// handles made on the way belong to this function, which disposes of them at the end.
OSErr AddVRTracks(Movie movie, const CWorldSpec& w) {
  std::vector<QTAtomContainer> nodes, panos, objects;
  QTAtomContainer world = nullptr;
  SampleDescriptionHandle vrDesc = nullptr, panoDesc = nullptr, objectDesc = nullptr;
  OSErr err = MakeWorldContainer(w, &world);
  bool hasPano = false, hasObject = false;
  for (const CNodeSpec& n : w.fNodes) {
    if (err != noErr) break;
    QTAtomContainer info = nullptr, pano = nullptr, object = nullptr;
    err = MakeNodeContainer(n, &info);
    // The callback works on the container itself. Its size is read only when the sample is added,
    // so an edit may change the length.
    if (err == noErr && w.fEditNode) w.fEditNode(n.fID, info);
    // Stored before the error is looked at again, so that the disposal loop reaches a container
    // that was only partly built.
    nodes.push_back(info);
    const bool isPano = n.fType == kQTVRPanoramaType;
    hasPano |= isPano;
    hasObject |= !isPano;
    // Each node adds an entry to both lists, empty in the one of the other kind. This keeps sample
    // i at time i * 600 in every track.
    if (err == noErr) err = OneAtomContainer(kQTVRPanoSampleDataAtomType, isPano ? PanoSample(n) : std::vector<UInt8>(), &pano);
    panos.push_back(pano);
    if (err == noErr) err = OneAtomContainer(kQTVRObjectInfoAtomType, isPano ? std::vector<UInt8>() : ObjectSample(n), &object);
    objects.push_back(object);
  }
  if (err == noErr) {
    // The world container's bytes become the tail of the track's sample description, not a sample.
    vrDesc = Description(kQTVRQTVRType, *world, GetHandleSize(world));
    panoDesc = Description(kQTVRPanoramaType, nullptr, 0);
    objectDesc = Description(kQTVRObjectType, nullptr, 0);
    if (!vrDesc || !panoDesc || !objectDesc) err = memFullErr;
  }
  Track vr = nullptr, pano = nullptr, object = nullptr;
  if (err == noErr) err = AddTrack(movie, w, kQTVRQTVRType, vrDesc, nodes, &vr);
  // A track is made only if some node is of its kind; its empty samples then stand for the other
  // nodes.
  if (err == noErr && hasPano) err = AddTrack(movie, w, kQTVRPanoramaType, panoDesc, panos, &pano);
  if (err == noErr && hasObject) err = AddTrack(movie, w, kQTVRObjectType, objectDesc, objects, &object);
  long index = 0;
  if (err == noErr && pano) err = AddTrackReference(vr, pano, kQTVRImageTrackRefType, &index);
  if (err == noErr && object) err = AddTrackReference(vr, object, kQTVRImageTrackRefType, &index);
  // The image tracks are not shown themselves.
  if (pano) SetTrackEnabled(pano, false);
  if (object) SetTrackEnabled(object, false);
  if (err == noErr) {
    Handle type = NewHandle(4);
    if (!type) return memFullErr;
    // Copying the characters gives the same byte order on any machine and leaves out the
    // terminator.
    std::memcpy(*type, "qtvr", 4);
    err = AddUserData(GetMovieUserData(movie), type, 'ctyp');
    DisposeHandle(type);
  }
  for (Handle h : nodes) DisposeHandle(h);
  for (Handle h : panos) DisposeHandle(h);
  for (Handle h : objects) DisposeHandle(h);
  if (world) DisposeHandle(world);
  if (vrDesc) DisposeHandle(reinterpret_cast<Handle>(vrDesc));
  if (panoDesc) DisposeHandle(reinterpret_cast<Handle>(panoDesc));
  if (objectDesc) DisposeHandle(reinterpret_cast<Handle>(objectDesc));
  return err;
}

OSErr WriteVRMovieFile(const std::string& path, const CWorldSpec& w) {
  FSSpec theSpec;
  OSErr err = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
  // A missing file is no failure here, as the next call creates it.
  if (err != noErr && err != fnfErr) return err;
  short ref = 0;
  Movie movie = nullptr;
  // With no resource file made, the movie itself must go into the data fork, which is what resID
  // asks for below.
  err = CreateMovieFile(&theSpec, 'TVOD', -1, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile, &ref,
                        &movie);
  if (err != noErr) return err;
  err = AddVRTracks(movie, w);
  short resID = movieInDataForkResID;
  if (err == noErr) err = AddMovieResource(movie, ref, &resID, nullptr);
  const OSErr closed = CloseMovieFile(ref);
  DisposeMovie(movie);
  // The first error wins; a failure to close is reported only when all before it succeeded.
  return err != noErr ? err : closed;
}

}  // namespace vrgen
