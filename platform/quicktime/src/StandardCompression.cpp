// The standard image compression dialog component: its settings and its headless dialogs.
#include "StandardCompression.h"

#include <string.h>

#include <deque>
#include <map>
#include <vector>

#include "BigEndian.h"
#include "MacMemory.h"
#include "QuickTimeTesting.h"

namespace {

// Keeps compression settings for each open component instance and answers dialog requests from a
// queue, without putting up any window. Callers read and change the settings through SCGetInfo and
// SCSetInfo, one part at a time or both settings packed in an atom container. Each call that takes
// an instance goes through SettingsOf first, which finds or makes its entry or refuses it. A
// request records the current settings in gShown, then takes the front of gAnswers, so an answer
// must be queued before the request meant to use it. The queue and the record are shared by all
// instances.
struct CCompressionSettings {
  SCSpatialSettings spatial{0, nullptr, 0, codecNormalQuality};
  SCTemporalSettings temporal{0, 0, 0};
  // Tells no list at all from a list of zero types: the dialog record gives -1 for the first and 0
  // for the second.
  bool hasCodecList = false;
  std::vector<OSType> codecTypes;
  bool hasTestPicture = false;
  long testPictureSize = 0;
  short testFlags = 0;
};

// One queued reply. A part whose has flag is false leaves the instance's settings for that part as
// they were.
struct CAnswer {
  bool cancel;
  bool hasSpatial;
  SCSpatialSettings spatial;
  bool hasTemporal;
  SCTemporalSettings temporal;
};

// Instances are tokens that are never given twice, so the settings of a closed instance are
// only dropped when they are found stale.
std::map<ComponentInstance, CCompressionSettings> gSettings;
std::deque<CAnswer> gAnswers;
// Needed because a zeroed gShown could not be told from a dialog that was really recorded.
bool gShownValid = false;
TLQT_CompressionDialogShown gShown{};

// Packed sizes, not sizeof: type 4 + depth 2 + quality 4 = 10, and three 4-byte fields = 12. The
// codec pointer of SCSpatialSettings is left out.
enum { kSpatialStateSize = 10, kTemporalStateSize = 12 };

bool IsCompressionInstance(ComponentInstance ci) {
  ComponentDescription cd{};
  if (ci == nullptr || GetComponentInfo(reinterpret_cast<Component>(ci), &cd, nullptr, nullptr, nullptr) != noErr)
    return false;
  return cd.componentType == StandardCompressionType && cd.componentSubType == StandardCompressionSubType;
}

// The settings of an open instance (made on first use); null for anything else.
CCompressionSettings* SettingsOf(ComponentInstance ci) {
  // Every lookup sweeps out closed instances. Map entries do not move on insertion, so a returned
  // pointer holds until a later sweep finds its instance closed.
  for (auto it = gSettings.begin(); it != gSettings.end();)
    it = IsCompressionInstance(it->first) ? std::next(it) : gSettings.erase(it);
  if (!IsCompressionInstance(ci)) return nullptr;
  return &gSettings[ci];
}

// The data of the container's first atom of that type at the top level; false when it is missing
// or does not have exactly `size` bytes.
bool ReadStateAtom(QTAtomContainer container, QTAtomType type, long size, UInt8* out) {
  QTAtom atom = QTFindChildByIndex(container, kParentAtomIsContainer, type, 1, nullptr);
  if (atom == 0) return false;
  long actual = 0;
  // A shorter atom may be copied without an error, hence the comparison of the count afterwards.
  // On false, the output may be partly written.
  if (QTCopyAtomDataToPtr(container, atom, true, size, out, &actual) != noErr) return false;
  return actual == size;
}

// On success the caller owns the new container; on failure the output stays null. The field
// offsets here must match those in SetState.
ComponentResult GetState(const CCompressionSettings& s, QTAtomContainer* out) {
  *out = nullptr;
  QTAtomContainer container = nullptr;
  OSErr err = QTNewAtomContainer(&container);
  if (err != noErr) return err;
  UInt8 spatial[kSpatialStateSize];
  tlqt::Put32(spatial, s.spatial.codecType);
  tlqt::Put16(spatial + 4, UInt16(s.spatial.depth));
  tlqt::Put32(spatial + 6, s.spatial.spatialQuality);
  UInt8 temporal[kTemporalStateSize];
  tlqt::Put32(temporal, s.temporal.temporalQuality);
  tlqt::Put32(temporal + 4, UInt32(s.temporal.frameRate));
  tlqt::Put32(temporal + 8, UInt32(s.temporal.keyFrameRate));
  err = QTInsertChild(container, kParentAtomIsContainer, scSpatialSettingsType, 1, 0, kSpatialStateSize, spatial,
                      nullptr);
  if (err == noErr)
    err = QTInsertChild(container, kParentAtomIsContainer, scTemporalSettingsType, 1, 0, kTemporalStateSize,
                        temporal, nullptr);
  if (err != noErr) {
    QTDisposeAtomContainer(container);
    return err;
  }
  *out = container;
  return noErr;
}

// Both atoms are read and checked before anything changes.
ComponentResult SetState(CCompressionSettings& s, QTAtomContainer container) {
  if (container == nullptr || *container == nullptr) return paramErr;
  UInt8 spatial[kSpatialStateSize];
  UInt8 temporal[kTemporalStateSize];
  if (!ReadStateAtom(container, scSpatialSettingsType, kSpatialStateSize, spatial) ||
      !ReadStateAtom(container, scTemporalSettingsType, kTemporalStateSize, temporal))
    return paramErr;
  s.spatial.codecType = tlqt::Get32(spatial);
  // The saved state holds no codec, and the old one need not fit the codec type just read.
  s.spatial.codec = nullptr;
  // The cast through short brings back the sign: a depth of -1 is stored as 0xFFFF and read as -1.
  s.spatial.depth = short(tlqt::Get16(spatial + 4));
  s.spatial.spatialQuality = tlqt::Get32(spatial + 6);
  s.temporal.temporalQuality = tlqt::Get32(temporal);
  s.temporal.frameRate = Fixed(tlqt::Get32(temporal + 4));
  s.temporal.keyFrameRate = long(tlqt::Get32(temporal + 8));
  return noErr;
}

// Records the settings before looking for an answer, so a cancelled request is recorded too, with
// the values from before any change.
ComponentResult RunDialog(ComponentInstance ci, bool sequence) {
  CCompressionSettings* s = SettingsOf(ci);
  if (s == nullptr) return badComponentInstance;
  gShown = {};
  gShown.spatial = s->spatial;
  gShown.codecTypeCount = s->hasCodecList ? long(s->codecTypes.size()) : -1;
  // Only the first eight types are copied, while codecTypeCount keeps the full number: ten types
  // give a count of 10 and eight entries.
  for (size_t i = 0; i < s->codecTypes.size() && i < 8; i++) gShown.codecTypes[i] = s->codecTypes[i];
  gShown.hadTestPicture = s->hasTestPicture;
  gShown.testPictureSize = s->testPictureSize;
  gShown.testFlags = s->testFlags;
  gShownValid = true;
  // With nothing queued, the request ends as if the user had cancelled.
  if (gAnswers.empty()) return scUserCancelled;
  CAnswer answer = gAnswers.front();
  // Removed before the cancel test, so that a cancel answers one request only.
  gAnswers.pop_front();
  if (answer.cancel) return scUserCancelled;
  if (answer.hasSpatial) s->spatial = answer.spatial;
  // For a still image the temporal part of an answer is dropped, yet the answer is used up.
  if (sequence && answer.hasTemporal) s->temporal = answer.temporal;
  return noErr;
}

}  // namespace

ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void* info) {
  CCompressionSettings* s = SettingsOf(ci);
  if (s == nullptr) return badComponentInstance;
  if (info == nullptr) return paramErr;
  switch (infoType) {
    case scSpatialSettingsType:
      *static_cast<SCSpatialSettings*>(info) = s->spatial;
      return noErr;
    case scTemporalSettingsType:
      *static_cast<SCTemporalSettings*>(info) = s->temporal;
      return noErr;
    // The caller gets a new handle to a copy of the types and must dispose of it. The result is
    // null with noErr when no list was set.
    case scCodecTypeListType: {
      Handle* list = static_cast<Handle*>(info);
      *list = nullptr;
      if (!s->hasCodecList) return noErr;
      Handle h = NewHandle(Size(s->codecTypes.size() * sizeof(OSType)));
      if (h == nullptr) return MemError() != noErr ? MemError() : (OSErr)memFullErr;
      if (!s->codecTypes.empty()) memcpy(*h, s->codecTypes.data(), s->codecTypes.size() * sizeof(OSType));
      *list = h;
      return noErr;
    }
    case scSettingsStateType:
      return GetState(*s, static_cast<QTAtomContainer*>(info));
    default:
      return badComponentSelector;
  }
}

ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void* info) {
  CCompressionSettings* s = SettingsOf(ci);
  if (s == nullptr) return badComponentInstance;
  if (info == nullptr) return paramErr;
  switch (infoType) {
    case scSpatialSettingsType:
      s->spatial = *static_cast<const SCSpatialSettings*>(info);
      return noErr;
    case scTemporalSettingsType:
      s->temporal = *static_cast<const SCTemporalSettings*>(info);
      return noErr;
    // The types are copied, so the caller keeps its handle. A null or empty master pointer removes
    // the list.
    case scCodecTypeListType: {
      Handle list = *static_cast<Handle*>(info);
      s->codecTypes.clear();
      s->hasCodecList = list != nullptr && *list != nullptr;
      if (s->hasCodecList) {
        // Whole types only: a handle of 10 bytes gives 2 types and the last 2 bytes are ignored.
        const size_t count = size_t(GetHandleSize(list)) / sizeof(OSType);
        s->codecTypes.resize(count);
        if (count > 0) memcpy(s->codecTypes.data(), *list, count * sizeof(OSType));
      }
      return noErr;
    }
    case scSettingsStateType:
      return SetState(*s, *static_cast<QTAtomContainer*>(info));
    default:
      return badComponentSelector;
  }
}

// Only the picture's presence and byte size are kept, not the handle, and the rectangle is
// ignored. A null picture clears both but still stores the flags.
ComponentResult SCSetTestImagePictHandle(ComponentInstance ci, PicHandle testPict, Rect*, short testFlags) {
  CCompressionSettings* s = SettingsOf(ci);
  if (s == nullptr) return badComponentInstance;
  Handle picture = reinterpret_cast<Handle>(testPict);
  s->hasTestPicture = picture != nullptr && *picture != nullptr;
  s->testPictureSize = s->hasTestPicture ? long(GetHandleSize(picture)) : 0;
  s->testFlags = testFlags;
  return noErr;
}

ComponentResult SCRequestImageSettings(ComponentInstance ci) { return RunDialog(ci, false); }
ComponentResult SCRequestSequenceSettings(ComponentInstance ci) { return RunDialog(ci, true); }

// Both structures are copied, so they need not outlive the call. A null pointer means that part is
// left unchanged.
void TLQT_QueueCompressionAnswer(Boolean cancel, const SCSpatialSettings* spatial,
                                 const SCTemporalSettings* temporal) {
  CAnswer answer{cancel != 0, spatial != nullptr, {}, temporal != nullptr, {}};
  if (spatial != nullptr) answer.spatial = *spatial;
  if (temporal != nullptr) answer.temporal = *temporal;
  gAnswers.push_back(answer);
}

// When nothing has been recorded, the output is not touched. A null pointer just asks whether
// there was a dialog.
Boolean TLQT_LastCompressionDialog(TLQT_CompressionDialogShown* shown) {
  if (!gShownValid) return false;
  if (shown != nullptr) *shown = gShown;
  return true;
}

// Clears the queue and the record only; the settings of open instances stay.
void TLQT_ResetCompressionDialogs() {
  gAnswers.clear();
  gShownValid = false;
  gShown = {};
}
