/*
 * Reads the nodes, hot spots, names and links of a QuickTime VR movie and steers its view, on
 * behalf of the plug-in's commands. A command clears its simple outputs or checks its array, then
 * OnAreaInstance finds the VR instance of the area showing the movie and runs the matching
 * function of vrcommands on it. Those functions call QuickTime VR directly or go through the
 * VRUtils functions, which fetch a fresh atom container for each question and pick big-endian
 * fields out of its atoms. Containers and temporary handles sit in holders that dispose of them on
 * every return path.
 */
#include "VRCommands.h"

#include <string.h>

#include <algorithm>
#include <functional>

#include "AreaRouting.h"
#include "BigEndian.h"
#include "Commands.h"
#include "GlueBinding.h"
#include "MacMemory.h"
#include "Movie.h"
#include "PStrings.h"

namespace {

enum { kControllerTypeUserData = 'ctyp' };

// A container of the instance, disposed of when the holder goes.
class CContainer {
 public:
  // Starts empty, so a fetch that fails before filling the holder leaves the destructor nothing to
  // dispose of.
  CContainer() = default;
  ~CContainer() {
    if (fContainer) QTDisposeAtomContainer(fContainer);
  }
  // A copy would make two holders dispose of the same container.
  CContainer(const CContainer&) = delete;
  CContainer& operator=(const CContainer&) = delete;
  // Lets &info be handed straight to a call that fills in a container. It does not dispose of a
  // container already held, so fill each holder only once.
  QTAtomContainer* operator&() { return &fContainer; }
  operator QTAtomContainer() const { return fContainer; }

 private:
  QTAtomContainer fContainer = nullptr;
};

// A handle the holder disposes of.
class CTempHandle {
 public:
  // The allocation can fail, so users compare the holder with nullptr before relying on it.
  CTempHandle() : fHandle(NewHandle(0)) {}
  ~CTempHandle() {
    if (fHandle) DisposeHandle(fHandle);
  }
  CTempHandle(const CTempHandle&) = delete;
  CTempHandle& operator=(const CTempHandle&) = delete;
  operator Handle() const { return fHandle; }

 private:
  Handle fHandle;
};

// Copies an atom's data of a fixed size. The false asks for exactly size bytes, so an atom of
// another length is an error and not a half-filled buffer.
OSErr CopyLeaf(QTAtomContainer c, QTAtom atom, long size, UInt8* into) {
  // Lets callers pass a lookup's result unchecked. Atom 0 is also the value of
  // kParentAtomIsContainer, so it must not reach the copy as if it were a found atom.
  if (!atom) return cannotFindAtomErr;
  return QTCopyAtomDataToPtr(c, atom, false, size, into, nullptr);
}

// A node's hot spots hang below a single atom with ID 1 at the top of the node's information.
QTAtom HotSpotParent(QTAtomContainer c) { return QTFindChildByID(c, kParentAtomIsContainer, kQTVRHotSpotParentAtomType, 1, nullptr); }

// The hot spot's atom in a node's information (0 when the node has no hot-spot parent or no
// such hot spot); *parent gets the hot-spot parent.
QTAtom HotSpot(QTAtomContainer c, UInt32 hotSpotID, QTAtom* parent) {
  *parent = HotSpotParent(c);
  // Without the test a missing parent, 0, would make the search run at the top of the container.
  return *parent ? QTFindChildByID(c, *parent, kQTVRHotSpotAtomType, QTAtomID(hotSpotID), nullptr) : 0;
}

// The IDs of the children of a type under parent into ids (4 bytes each, native order); the count.
long ChildIDs(QTAtomContainer c, QTAtom parent, QTAtomType type, Handle ids) {
  // A parent of 0 counts as no children, so callers can pass on a failed lookup.
  const short count = parent ? QTCountChildrenOfType(c, parent, type) : 0;
  // The handle is left as it was here, neither emptied nor resized.
  if (count <= 0) return 0;
  // A null handle asks for the count alone.
  if (ids) {
    SetHandleSize(ids, long(count) * 4);
    // Answering 0 keeps callers from reading IDs that found no room in the handle.
    if (MemError() != noErr) return 0;
    for (short i = 1; i <= count; i++) {
      QTAtomID id = 0;
      QTFindChildByIndex(c, parent, type, i, &id);
      const long value = long(id);
      // Atom indexes start at 1 and the handle's bytes at 0, so the third ID lands at offset 8.
      // The handle is dereferenced anew on each pass because its block may move between passes.
      memcpy(*ids + (i - 1) * 4, &value, 4);
    }
  }
  return count;
}

// A string looked for under the hot spot, else under the hot-spot parent.
OSErr HotSpotString(QTAtomContainer c, QTAtom hots, QTAtom parent, QTAtomID id, Handle text) {
  // The hot spot's own string wins over one of the same ID that hangs beside the hot spots. When
  // neither place has it, the answer is noErr and the text stays unchanged.
  const QTAtom where = QTFindChildByID(c, hots, kQTVRStringAtomType, id, nullptr) ? hots : parent;
  return VRUtils_GetStringFromAtom(c, where, id, text);
}

// Writes the four-character type as a string into out.
void TypeToString(OSType type, unsigned char* out) { OSTypeToString(type, out); }

// The IDs of a handle into a longint array (emptied first).
long IDsToArray(Handle ids, long count, CArray* array) {
  // From here on the array has lost its old elements, even if the next resize fails.
  long err = array->SetArraySize(0);
  if (err != noErr) return err;
  err = array->SetArraySize(count);
  if (err != noErr) return err;
  for (long i = 1; i <= count; i++) {
    long id = 0;
    // Copied by bytes in the same native order ChildIDs wrote. The handle counts from 0 and the
    // array from 1, so element 2 comes from offset 4.
    memcpy(&id, *ids + (i - 1) * 4, 4);
    array->AtPut(i, id);
  }
  return noErr;
}

// Runs a command's work on the VR instance of the area showing the movie: -50 for a movie that
// is not live, not in a live movie area, or whose area has no instance.
long OnAreaInstance(long movie, bool suspendCallbacks, const std::function<long(QTVRInstance)>& work) {
  // The tests run from the movie to its area to the instance, and work is called only when all of
  // them pass. Whatever work returns becomes the command's answer.
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return paramErr;
  bool hasVRInstance = false;
  if (!areas::AreaOfMovie(object, &hasVRInstance) || !hasVRInstance) return paramErr;
  QTVRInstance qtvr = areas::AreaVRInstance(object);
  if (qtvr == nullptr) return paramErr;
  if (!suspendCallbacks) return work(qtvr);
  // The work runs inside the suspension and its result is passed through. The commands that set an
  // angle or the view centre, or nudge the view, ask for this; the others run the work directly.
  return areas::WithAreaCallbacksSuspended(object, [&] { return work(qtvr); });
}

}  // namespace

// ---- utilities ----

Track VRUtils_GetFirstVRTrack(Movie movie) {
  // A null movie counts as having no tracks, so the answer is null. Track indexes start at 1.
  const long count = movie ? GetMovieTrackCount(movie) : 0;
  for (long i = 1; i <= count; i++)
    if (Track track = QTVRGetQTVRTrack(movie, i)) return track;
  return nullptr;
}

// Reads the four bytes of the movie's 'ctyp' user data. A null movie, or one without the item,
// gives kQTVRUnknownType.
OSType VRUtils_GetControllerType(Movie movie) {
  UserData data = movie ? GetMovieUserData(movie) : nullptr;
  UInt8 bytes[4] = {0, 0, 0, 0};
  if (data == nullptr || GetUserDataItem(data, bytes, sizeof bytes, kControllerTypeUserData, 0) != noErr)
    return kQTVRUnknownType;
  return CharsToOSType(bytes);
}

// True for any of three stored controller types; a movie with no stored type gives false.
Boolean VRUtils_HasQTVRMovieController(Movie movie) {
  const OSType type = VRUtils_GetControllerType(movie);
  return type == 'qtvr' || type == 'STpn' || type == 'stna';
}

// The node IDs are the IDs of the atoms below the world's node parent. A world that cannot be
// fetched gives 0, just like a world without nodes.
long VRUtils_GetNodeCount(QTVRInstance qtvr, Handle ids) {
  CContainer world;
  if (QTVRGetVRWorld(qtvr, &world) != noErr) return 0;
  const QTAtom parent = QTFindChildByIndex(world, kParentAtomIsContainer, kQTVRNodeParentAtomType, 1, nullptr);
  return ChildIDs(world, parent, kQTVRNodeIDAtomType, ids);
}

// Answers 0 both for a node without hot spots and for one whose information cannot be fetched. Ids
// may be null when only the count matters.
long VRUtils_GetHotSpotCount(QTVRInstance qtvr, UInt32 nodeID, Handle ids) {
  CContainer info;
  if (QTVRGetNodeInfo(qtvr, nodeID, &info) != noErr) return 0;
  return ChildIDs(info, HotSpotParent(info), kQTVRHotSpotAtomType, ids);
}

// Fills the caller's buffer with the raw header; its numbers are still big-endian, to be read with
// GetBigEndian32.
OSErr VRUtils_GetNodeHeaderAtomData(QTVRInstance qtvr, UInt32 nodeID, UInt8 header[kQTVRNodeHeaderSize]) {
  CContainer info;
  const OSErr err = QTVRGetNodeInfo(qtvr, nodeID, &info);
  if (err != noErr) return err;
  return CopyLeaf(info, QTFindChildByIndex(info, kParentAtomIsContainer, kQTVRNodeHeaderAtomType, 1, nullptr),
                  kQTVRNodeHeaderSize, header);
}

namespace {

// The data of the first atom of a type under a hot spot of a node.
OSErr HotSpotLeaf(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID, QTAtomType type, long size, UInt8* into) {
  // The container must live until CopyLeaf is done, since atoms are only positions within it.
  CContainer c;
  const OSErr err = QTVRGetNodeInfo(qtvr, nodeID, &c);
  if (err != noErr) return err;
  QTAtom parent = 0;
  const QTAtom hots = HotSpot(c, hotSpotID, &parent);
  if (!hots) return cannotFindAtomErr;
  return CopyLeaf(c, QTFindChildByIndex(c, hots, type, 1, nullptr), size, into);
}

}  // namespace

// The info atom holds the type at byte 4 and the IDs of the name and comment strings at bytes 8
// and 12, as VRUtils_GetHotSpotInfo reads them.
OSErr VRUtils_GetHotSpotAtomData(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID,
                                 UInt8 info[kQTVRHotSpotInfoSize]) {
  return HotSpotLeaf(qtvr, nodeID, hotSpotID, kQTVRHotSpotInfoAtomType, kQTVRHotSpotInfoSize, info);
}

// Fails with cannotFindAtomErr for a hot spot that has no link atom.
OSErr VRUtils_GetHotSpotLinkData(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID,
                                 UInt8 link[kQTVRLinkHotSpotSize]) {
  return HotSpotLeaf(qtvr, nodeID, hotSpotID, kQTVRLinkInfoAtomType, kQTVRLinkHotSpotSize, link);
}

// Name and comment may each be null when not wanted. The type is stored before the strings are
// read, so it is valid even if reading a string fails.
OSErr VRUtils_GetNodeInfo(QTVRInstance qtvr, UInt32 nodeID, OSType* nodeType, Handle name, Handle comment) {
  *nodeType = kQTVRUnknownType;
  CContainer info;
  OSErr err = QTVRGetNodeInfo(qtvr, nodeID, &info);
  if (err != noErr) return err;
  UInt8 header[kQTVRNodeHeaderSize];
  err = CopyLeaf(info, QTFindChildByIndex(info, kParentAtomIsContainer, kQTVRNodeHeaderAtomType, 1, nullptr),
                 kQTVRNodeHeaderSize, header);
  if (err != noErr) return err;
  *nodeType = CharsToOSType(header + 4);
  // The header holds IDs of string atoms, not the strings themselves; an ID of 0 means there is no
  // string, and the handle is then left alone.
  const QTAtomID nameID = QTAtomID(GetBigEndian32(header + 12));
  const QTAtomID commentID = QTAtomID(GetBigEndian32(header + 16));
  if (name && nameID != 0) err = VRUtils_GetStringFromAtom(info, kParentAtomIsContainer, nameID, name);
  // The comment is tried only if the name gave no error, so the first error is the one returned.
  if (err == noErr && comment && commentID != 0)
    err = VRUtils_GetStringFromAtom(info, kParentAtomIsContainer, commentID, comment);
  return err;
}

// Works like VRUtils_GetNodeInfo, but looks for the strings under the hot spot first and then
// under the parent of the hot spots.
OSErr VRUtils_GetHotSpotInfo(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID, OSType* hotSpotType, Handle name,
                             Handle comment) {
  *hotSpotType = kQTVRHotSpotUndefinedType;
  CContainer c;
  OSErr err = QTVRGetNodeInfo(qtvr, nodeID, &c);
  if (err != noErr) return err;
  QTAtom parent = 0;
  const QTAtom hots = HotSpot(c, hotSpotID, &parent);
  // A hot spot the node does not have is an error, not an empty answer.
  if (!hots) return cannotFindAtomErr;
  UInt8 info[kQTVRHotSpotInfoSize];
  err = CopyLeaf(c, QTFindChildByIndex(c, hots, kQTVRHotSpotInfoAtomType, 1, nullptr), kQTVRHotSpotInfoSize, info);
  if (err != noErr) return err;
  *hotSpotType = CharsToOSType(info + 4);
  // The string IDs lie at bytes 8 and 12 here, against 12 and 16 in a node header.
  const QTAtomID nameID = QTAtomID(GetBigEndian32(info + 8));
  const QTAtomID commentID = QTAtomID(GetBigEndian32(info + 12));
  if (name && nameID != 0) err = HotSpotString(c, hots, parent, nameID, name);
  if (err == noErr && comment && commentID != 0) err = HotSpotString(c, hots, parent, commentID, comment);
  return err;
}

// The target is the big-endian number at byte 4 of the link: bytes 0, 0, 1, 44 give node 300. On
// an error it stays 0.
OSErr VRUtils_GetHotSpotNodeLink(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID, UInt32* targetNode) {
  *targetNode = 0;
  UInt8 link[kQTVRLinkHotSpotSize];
  const OSErr err = VRUtils_GetHotSpotLinkData(qtvr, nodeID, hotSpotID, link);
  if (err == noErr) *targetNode = GetBigEndian32(link + 4);
  return err;
}

// The URL takes two steps: the hot spot's first URL atom supplies an ID, and the string atom with
// that same ID under the hot spot supplies the characters.
OSErr VRUtils_GetHotSpotURLLink(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID, Handle url) {
  CContainer c;
  const OSErr err = QTVRGetNodeInfo(qtvr, nodeID, &c);
  if (err != noErr) return err;
  QTAtom parent = 0;
  const QTAtom hots = HotSpot(c, hotSpotID, &parent);
  const QTAtom urlAtom = hots ? QTFindChildByIndex(c, hots, kQTVRURLInfoAtomType, 1, nullptr) : 0;
  if (!urlAtom) return cannotFindAtomErr;
  QTAtomID urlID = 0;
  QTGetAtomTypeAndID(c, urlAtom, nullptr, &urlID);
  return VRUtils_GetStringFromAtom(c, hots, urlID, url);
}

// Copies a string atom's characters without their head into an existing handle. A missing atom, or
// one too short for a head, is no error and leaves the text unchanged, so pass an empty handle to
// tell nothing from something.
OSErr VRUtils_GetStringFromAtom(QTAtomContainer container, QTAtom parent, QTAtomID id, Handle text) {
  if (container == nullptr || text == nullptr) return paramErr;
  const QTAtom atom = QTFindChildByID(container, parent, kQTVRStringAtomType, id, nullptr);
  if (!atom) return noErr;
  long size = 0;
  Ptr data = nullptr;
  OSErr err = QTGetAtomDataPtr(container, atom, &size, &data);
  if (err != noErr || size < kQTVRStringHeaderSize) return err;
  // The head's length is the file's word: never copy more than the atom holds.
  const long length = std::min<long>(GetBigEndian16(data + 2), size - kQTVRStringHeaderSize);
  // A head that claims 100 characters in an atom with only 20 bytes after the head gives a length
  // of 20.
  SetHandleSize(text, length);
  err = MemError();
  if (err != noErr) return err;
  QTGetAtomDataPtr(container, atom, &size, &data);  // the container may have moved
  if (length > 0) memcpy(*text, data + kQTVRStringHeaderSize, size_t(length));
  return noErr;
}

// ---- utilities no command uses ----

namespace {

// A new handle filled by a reader; null when it fails or gives nothing.
Handle FilledHandle(const std::function<OSErr(Handle)>& read) {
  Handle h = NewHandle(0);
  if (h == nullptr) return nullptr;
  if (read(h) != noErr || GetHandleSize(h) == 0) {
    DisposeHandle(h);
    return nullptr;
  }
  return h;
}

}  // namespace

// The world header is the first atom of its type at the top of the VR world. Its name ID, default
// node and flags lie at bytes 4, 8 and 12, as the next three functions read them.
OSErr VRUtils_GetVRWorldHeaderAtomData(QTVRInstance qtvr, UInt8 header[kQTVRWorldHeaderSize]) {
  CContainer world;
  const OSErr err = QTVRGetVRWorld(qtvr, &world);
  if (err != noErr) return err;
  return CopyLeaf(world, QTFindChildByIndex(world, kParentAtomIsContainer, kQTVRWorldHeaderAtomType, 1, nullptr),
                  kQTVRWorldHeaderSize, header);
}

// Answers 0 when the header cannot be read.
UInt32 VRUtils_GetDefaultNodeID(QTVRInstance qtvr) {
  UInt8 header[kQTVRWorldHeaderSize];
  return VRUtils_GetVRWorldHeaderAtomData(qtvr, header) == noErr ? GetBigEndian32(header + 8) : 0;
}

// A header that cannot be read looks the same as one with no flag set.
UInt32 VRUtils_GetSceneFlags(QTVRInstance qtvr) {
  UInt8 header[kQTVRWorldHeaderSize];
  return VRUtils_GetVRWorldHeaderAtomData(qtvr, header) == noErr ? GetBigEndian32(header + 12) : 0;
}

Handle VRUtils_GetSceneName(QTVRInstance qtvr) {
  UInt8 header[kQTVRWorldHeaderSize];
  if (VRUtils_GetVRWorldHeaderAtomData(qtvr, header) != noErr) return nullptr;
  const QTAtomID nameID = QTAtomID(GetBigEndian32(header + 4));
  if (nameID == 0) return nullptr;
  return FilledHandle([&](Handle h) {
    // The world is fetched a second time because the container used for the header was disposed of
    // when that function returned.
    CContainer world;
    const OSErr err = QTVRGetVRWorld(qtvr, &world);
    return err != noErr ? err : VRUtils_GetStringFromAtom(world, kParentAtomIsContainer, nameID, h);
  });
}

OSType VRUtils_GetNodeType(QTVRInstance qtvr, UInt32 nodeID) {
  OSType type = kQTVRUnknownType;
  // The error can be ignored: type keeps the unknown value unless the header was read.
  VRUtils_GetNodeInfo(qtvr, nodeID, &type, nullptr, nullptr);
  return type;
}

// Null when the node has no name, since an ID of 0 leaves the new handle empty and FilledHandle
// disposes of it.
Handle VRUtils_GetNodeName(QTVRInstance qtvr, UInt32 nodeID) {
  OSType type = 0;
  return FilledHandle([&](Handle h) { return VRUtils_GetNodeInfo(qtvr, nodeID, &type, h, nullptr); });
}

Handle VRUtils_GetNodeComment(QTVRInstance qtvr, UInt32 nodeID) {
  OSType type = 0;
  return FilledHandle([&](Handle h) { return VRUtils_GetNodeInfo(qtvr, nodeID, &type, nullptr, h); });
}

// An unknown hot spot gives the undefined type, with no error to tell the two apart.
OSType VRUtils_GetHotSpotType(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID) {
  OSType type = kQTVRHotSpotUndefinedType;
  VRUtils_GetHotSpotInfo(qtvr, nodeID, hotSpotID, &type, nullptr, nullptr);
  return type;
}

// The caller owns the handle. The type is read along the way and dropped.
Handle VRUtils_GetHotSpotName(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID) {
  OSType type = 0;
  return FilledHandle([&](Handle h) { return VRUtils_GetHotSpotInfo(qtvr, nodeID, hotSpotID, &type, h, nullptr); });
}

Handle VRUtils_GetHotSpotComment(QTVRInstance qtvr, UInt32 nodeID, UInt32 hotSpotID) {
  OSType type = 0;
  return FilledHandle([&](Handle h) { return VRUtils_GetHotSpotInfo(qtvr, nodeID, hotSpotID, &type, nullptr, h); });
}

// Reads from a handle filled by VRUtils_GetNodeCount or VRUtils_GetHotSpotCount. The index starts
// at 0, unlike atom indexes: a handle of 12 bytes holds three IDs, at 0 to 2, and any other index
// gives -1.
long VRUtils_GetHotSpotIDByIndex(QTVRInstance qtvr, Handle ids, long index) {
  if (qtvr == nullptr || ids == nullptr || index < 0 || index >= GetHandleSize(ids) / 4) return -1;
  long id = 0;
  memcpy(&id, *ids + index * 4, 4);
  return id;
}

Handle VRUtils_GetStringFromAtom(QTAtomContainer container, QTAtom parent, QTAtomID id) {
  const QTAtom atom = container ? QTFindChildByID(container, parent, kQTVRStringAtomType, id, nullptr) : 0;
  if (!atom) return nullptr;
  Handle h = NewHandle(0);
  if (h != nullptr && QTCopyAtomDataToHandle(container, atom, h) != noErr) {
    DisposeHandle(h);
    h = nullptr;
  }
  return h;
}

// ---- the commands' work ----

namespace vrcommands {

long ShowDefaultView(QTVRInstance qtvr) { return QTVRShowDefaultView(qtvr); }

// The host's signed number is taken as an unsigned 32-bit ID, so -1 asks for node 4294967295.
long SetCurrentNode(QTVRInstance qtvr, long node) { return QTVRGoToNodeID(qtvr, UInt32(node)); }

long GetCurrentNode(QTVRInstance qtvr, long* node) {
  *node = long(QTVRGetCurrentNodeID(qtvr));
  return noErr;
}

long GetNodes(QTVRInstance qtvr, CArray* nodes) {
  if (nodes == nullptr || !nodes->IsArrayLongint()) return paramErr;
  // Emptied before the nodes are read, so no old IDs remain if a later step fails.
  long err = nodes->SetArraySize(0);
  if (err != noErr) return err;
  CTempHandle ids;
  if (ids == nullptr) return noErr;
  return IDsToArray(ids, VRUtils_GetNodeCount(qtvr, ids), nodes);
}

long GetHotSpots(QTVRInstance qtvr, long node, CArray* hotSpots) {
  if (hotSpots == nullptr || !hotSpots->IsArrayLongint()) return paramErr;
  long err = hotSpots->SetArraySize(0);
  if (err != noErr) return err;
  CTempHandle ids;
  if (ids == nullptr) return noErr;
  // A node that cannot be read counts as having no hot spots, which gives an empty array and
  // noErr.
  return IDsToArray(ids, VRUtils_GetHotSpotCount(qtvr, UInt32(node), ids), hotSpots);
}

long GetNodeInfo(QTVRInstance qtvr, long node, unsigned char* type, CTextBlock* name, CTextBlock* comment) {
  CTempHandle nameText, commentText;
  // Both handles must exist: the reader takes a null handle as a text nobody wants, and a lack of
  // memory would pass for an empty name.
  if (nameText == nullptr || commentText == nullptr) return memFullErr;
  OSType nodeType = 0;
  long err = VRUtils_GetNodeInfo(qtvr, UInt32(node), &nodeType, nameText, commentText);
  // Nothing has been written to the outputs yet, so an error leaves them as the command cleared
  // them.
  if (err != noErr) return err;
  TypeToString(nodeType, type);
  err = name->SetTo(Handle(nameText));
  if (err == noErr) err = comment->SetTo(Handle(commentText));
  return err;
}

long GetHotSpotInfo(QTVRInstance qtvr, long node, long hotSpot, unsigned char* type, CTextBlock* name,
                    CTextBlock* comment) {
  CTempHandle nameText, commentText;
  if (nameText == nullptr || commentText == nullptr) return memFullErr;
  OSType hotSpotType = 0;
  // The type and both texts come from a single fetch of the node's information.
  long err = VRUtils_GetHotSpotInfo(qtvr, UInt32(node), UInt32(hotSpot), &hotSpotType, nameText, commentText);
  if (err != noErr) return err;
  TypeToString(hotSpotType, type);
  err = name->SetTo(Handle(nameText));
  if (err == noErr) err = comment->SetTo(Handle(commentText));
  return err;
}

// The setter is passed in, so pan, tilt and field of view share this code. The angle is narrowed
// to a float, so reading it back may give a slightly different number.
long SetAngle(QTVRInstance qtvr, OSErr (*set)(QTVRInstance, float), double angle) { return set(qtvr, float(angle)); }

long GetAngle(QTVRInstance qtvr, float (*get)(QTVRInstance), double* angle) {
  *angle = double(get(qtvr));
  return noErr;
}

// Kind chooses the limits to read, such as kQTVRPan. Both outputs are written in every case, with
// 0 on an error.
long GetRange(QTVRInstance qtvr, UInt16 kind, double* minimum, double* maximum) {
  float lo = 0, hi = 0;
  const OSErr err = QTVRGetViewingLimits(qtvr, kind, &lo, &hi);
  *minimum = err == noErr ? double(lo) : 0.0;
  *maximum = err == noErr ? double(hi) : 0.0;
  return err;
}

long SetViewCenter(QTVRInstance qtvr, double x, double y) {
  // QuickTime VR takes the point as floats, so both coordinates lose their extra precision.
  const QTVRFloatPoint point = {float(x), float(y)};
  return QTVRSetViewCenter(qtvr, &point);
}

long GetViewCenter(QTVRInstance qtvr, double* x, double* y) {
  QTVRFloatPoint point = {0, 0};
  const OSErr err = QTVRGetViewCenter(qtvr, &point);
  *x = err == noErr ? double(point.x) : 0.0;
  *y = err == noErr ? double(point.y) : 0.0;
  return err;
}

long GetViewCenterRange(QTVRInstance qtvr, double* hMinimum, double* hMaximum, double* vMinimum, double* vMaximum) {
  *vMinimum = *vMaximum = 0;
  // If this fails the vertical limits are never asked for, which is why they were set to 0 first.
  long err = GetRange(qtvr, kQTVRViewCenterH, hMinimum, hMaximum);
  if (err == noErr) err = GetRange(qtvr, kQTVRViewCenterV, vMinimum, vMaximum);
  return err;
}

long Nudge(QTVRInstance qtvr, long direction) { return QTVRNudge(qtvr, QTVRNudgeControl(direction)); }

long GetLinkHotSpotTarget(QTVRInstance qtvr, long node, long hotSpot, long* target) {
  UInt32 node32 = 0;
  // Read into a 32-bit variable first, because the reader writes through a UInt32 pointer and
  // target is a long.
  const long err = VRUtils_GetHotSpotNodeLink(qtvr, UInt32(node), UInt32(hotSpot), &node32);
  *target = long(node32);
  return err;
}

long GetURLHotSpotTarget(QTVRInstance qtvr, long node, long hotSpot, CTextBlock* url) {
  CTempHandle text;
  if (text == nullptr) return memFullErr;
  const long err = VRUtils_GetHotSpotURLLink(qtvr, UInt32(node), UInt32(hotSpot), text);
  // The text is set only after a successful read, so on an error url stays as the command cleared
  // it.
  return err == noErr ? long(url->SetTo(Handle(text))) : err;
}

}  // namespace vrcommands

// ---- commands ----

long TL_ShowDefaultView(long movie) { return OnAreaInstance(movie, false, vrcommands::ShowDefaultView); }

// Runs without suspending the area's callbacks, as does TL_ShowDefaultView.
long TL_SetCurrentNode(long movie, long node) {
  return OnAreaInstance(movie, false, [&](QTVRInstance q) { return vrcommands::SetCurrentNode(q, node); });
}

long TL_GetCurrentNode(long movie, long* node) {
  *node = 0;
  return OnAreaInstance(movie, false, [&](QTVRInstance q) { return vrcommands::GetCurrentNode(q, node); });
}

long TL_GetNodes(long movie, CArray* nodes) {
  // Tested before the movie, so a wrong array gives -50 whatever the movie. The array is emptied
  // only once an instance is found; until then it keeps its elements.
  if (nodes == nullptr || !nodes->IsArrayLongint()) return paramErr;
  return OnAreaInstance(movie, false, [&](QTVRInstance q) { return vrcommands::GetNodes(q, nodes); });
}

long TL_GetNodeInfo(long movie, long node, unsigned char* type, CTextBlock* name, CTextBlock* comment) {
  // Clearing the length byte makes the type an empty string, so all three outputs are empty if no
  // instance is found.
  type[0] = 0;
  name->SetLength(0);
  comment->SetLength(0);
  return OnAreaInstance(movie, false,
                        [&](QTVRInstance q) { return vrcommands::GetNodeInfo(q, node, type, name, comment); });
}

long TL_GetHotSpots(long movie, long node, CArray* hotSpots) {
  if (hotSpots == nullptr || !hotSpots->IsArrayLongint()) return paramErr;
  // The node is captured by reference, which is fine because OnAreaInstance runs the work before
  // it returns.
  return OnAreaInstance(movie, false, [&](QTVRInstance q) { return vrcommands::GetHotSpots(q, node, hotSpots); });
}

long TL_GetHotSpotInfo(long movie, long node, long hotSpot, unsigned char* type, CTextBlock* name,
                       CTextBlock* comment) {
  type[0] = 0;
  name->SetLength(0);
  comment->SetLength(0);
  return OnAreaInstance(
      movie, false, [&](QTVRInstance q) { return vrcommands::GetHotSpotInfo(q, node, hotSpot, type, name, comment); });
}

namespace {

// Shared by the three angle setters, which differ only in the QuickTime VR function they pass. The
// area's callbacks are suspended during the change.
long SetAngleCommand(long movie, OSErr (*set)(QTVRInstance, float), double angle) {
  return OnAreaInstance(movie, true, [&](QTVRInstance q) { return vrcommands::SetAngle(q, set, angle); });
}

long GetAngleCommand(long movie, float (*get)(QTVRInstance), double* angle) {
  *angle = 0;
  // The getters return the angle itself and no error, so an error here can only come from finding
  // the instance.
  return OnAreaInstance(movie, false, [&](QTVRInstance q) { return vrcommands::GetAngle(q, get, angle); });
}

long GetRangeCommand(long movie, UInt16 kind, double* minimum, double* maximum) {
  *minimum = *maximum = 0;
  return OnAreaInstance(movie, false, [&](QTVRInstance q) { return vrcommands::GetRange(q, kind, minimum, maximum); });
}

}  // namespace

long TL_SetPanAngle(long movie, double angle) { return SetAngleCommand(movie, QTVRSetPanAngle, angle); }
long TL_GetPanAngle(long movie, double* angle) { return GetAngleCommand(movie, QTVRGetPanAngle, angle); }
long TL_GetPanAngleRange(long movie, double* minimum, double* maximum) {
  return GetRangeCommand(movie, kQTVRPan, minimum, maximum);
}
long TL_SetTiltAngle(long movie, double angle) { return SetAngleCommand(movie, QTVRSetTiltAngle, angle); }
long TL_GetTiltAngle(long movie, double* angle) { return GetAngleCommand(movie, QTVRGetTiltAngle, angle); }
long TL_GetTiltAngleRange(long movie, double* minimum, double* maximum) {
  return GetRangeCommand(movie, kQTVRTilt, minimum, maximum);
}
long TL_SetFieldOfView(long movie, double angle) { return SetAngleCommand(movie, QTVRSetFieldOfView, angle); }
long TL_GetFieldOfView(long movie, double* angle) { return GetAngleCommand(movie, QTVRGetFieldOfView, angle); }
long TL_GetFieldOfViewRange(long movie, double* minimum, double* maximum) {
  return GetRangeCommand(movie, kQTVRFieldOfView, minimum, maximum);
}

long TL_SetViewCenter(long movie, double x, double y) {
  // Suspends the area's callbacks, like the angle setters.
  return OnAreaInstance(movie, true, [&](QTVRInstance q) { return vrcommands::SetViewCenter(q, x, y); });
}

long TL_GetViewCenter(long movie, double* x, double* y) {
  *x = *y = 0;
  return OnAreaInstance(movie, false, [&](QTVRInstance q) { return vrcommands::GetViewCenter(q, x, y); });
}

long TL_GetViewCenterRange(long movie, double* hMinimum, double* hMaximum, double* vMinimum, double* vMaximum) {
  *hMinimum = *hMaximum = *vMinimum = *vMaximum = 0;
  return OnAreaInstance(movie, false, [&](QTVRInstance q) {
    return vrcommands::GetViewCenterRange(q, hMinimum, hMaximum, vMinimum, vMaximum);
  });
}

long TL_Nudge(long movie, long direction) {
  // The direction goes to QuickTime VR unchecked, as a QTVRNudgeControl value, and its error is
  // the answer.
  return OnAreaInstance(movie, true, [&](QTVRInstance q) { return vrcommands::Nudge(q, direction); });
}

long TL_GetLinkHotSpotTarget(long movie, long node, long hotSpot, long* target) {
  *target = 0;
  return OnAreaInstance(movie, false,
                        [&](QTVRInstance q) { return vrcommands::GetLinkHotSpotTarget(q, node, hotSpot, target); });
}

long TL_GetURLHotSpotTarget(long movie, long node, long hotSpot, CTextBlock* url) {
  url->SetLength(0);
  return OnAreaInstance(movie, false,
                        [&](QTVRInstance q) { return vrcommands::GetURLHotSpotTarget(q, node, hotSpot, url); });
}

// Holds one entry for each TL_ command defined above; keep the two in step when a command is
// added, renamed or removed.
TL_GLUE(TL_ShowDefaultView)
TL_GLUE(TL_SetCurrentNode)
TL_GLUE(TL_GetCurrentNode)
TL_GLUE(TL_GetNodes)
TL_GLUE(TL_GetNodeInfo)
TL_GLUE(TL_GetHotSpots)
TL_GLUE(TL_GetHotSpotInfo)
TL_GLUE(TL_SetPanAngle)
TL_GLUE(TL_GetPanAngle)
TL_GLUE(TL_GetPanAngleRange)
TL_GLUE(TL_SetTiltAngle)
TL_GLUE(TL_GetTiltAngle)
TL_GLUE(TL_GetTiltAngleRange)
TL_GLUE(TL_SetFieldOfView)
TL_GLUE(TL_GetFieldOfView)
TL_GLUE(TL_GetFieldOfViewRange)
TL_GLUE(TL_SetViewCenter)
TL_GLUE(TL_GetViewCenter)
TL_GLUE(TL_GetViewCenterRange)
TL_GLUE(TL_Nudge)
TL_GLUE(TL_GetLinkHotSpotTarget)
TL_GLUE(TL_GetURLHotSpotTarget)
