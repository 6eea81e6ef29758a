// Movie exporters' settings and validation, and the headless settings dialogs of movie and
// graphics exporters (MovieImportExport.h, ImageImport.h).
#include <string.h>

#include <deque>
#include <vector>

#include "AtomContainers.h"
#include "ComponentRegistry.h"
#include "GraphicsComponents.h"
#include "ImageImport.h"
#include "MacMemory.h"
#include "MovieImportExport.h"
#include "MovieImporting.h"
#include "Movies.h"
#include "QuickTimeTesting.h"

namespace tlqt {

namespace {

// One scripted reply to a settings dialog. A fresh answer means cancel. fHaveSettings is kept
// apart from the bytes so that an OK that brings no settings differs from an OK with an empty
// block.
struct CSettingsAnswer {
  bool fCancel = true;
  bool fHaveSettings = false;
  std::vector<char> fSettings;
};

// Shared by movie and graphics exporters of the whole process, not held per instance. Answers are
// used up in the order they were queued.
struct CSettingsDialogs {
  std::deque<CSettingsAnswer> fAnswers;
  long fCount = 0;
  OSType fLastSubType = 0;
};

// The static is built on the first call, so it does not depend on the order in which other globals
// are set up.
CSettingsDialogs& Dialogs() {
  static CSettingsDialogs dialogs;
  return dialogs;
}

// The copy no longer depends on the life of the handle. A null handle or an emptied one (null
// master pointer) gives no bytes.
std::vector<char> BytesOf(Handle h) {
  std::vector<char> bytes;
  if (h != nullptr && *h != nullptr) bytes.assign(*h, *h + GetHandleSize(h));
  return bytes;
}

// Atom data are big-endian whatever the machine: 0x00000200 is stored as 00 00 02 00.
void Put32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24), p[1] = UInt8(v >> 16), p[2] = UInt8(v >> 8), p[3] = UInt8(v);
}

// The settings a movie exporter starts with.
OSErr DefaultMovieExportSettings(const ComponentTraits& traits, QTAtomContainer* out) {
  OSErr err = QTNewAtomContainer(out);
  if (err != noErr) return err;
  // Exporters bound to another medium, sound for example, get an empty container. A source type of
  // 0 still gets the video settings.
  if (traits.sourceMediaType != 0 && traits.sourceMediaType != VideoMediaType) return noErr;
  QTAtom vide = 0, atom = 0;
  UInt8 sptl[14] = {}, tprl[12] = {};
  Put32(sptl, traits.desc.componentSubType == kQTFileTypeMovie ? 'jpeg' : 'raw ');
  // Bytes 8 and 9 are the depth as a big-endian short, here 24; the quality follows at byte 10.
  // Bytes 4 to 7 stay zero.
  sptl[8] = 0, sptl[9] = 24;
  Put32(sptl + 10, codecNormalQuality);
  Put32(tprl, codecNormalQuality);
  // The parent goes in first, since the two inserts below need its atom. After a failure the rest
  // is skipped.
  err = QTInsertChild(*out, kParentAtomIsContainer, 'vide', 1, 0, 0, nullptr, &vide);
  if (err == noErr) err = QTInsertChild(*out, vide, 'sptl', 1, 0, sizeof sptl, sptl, &atom);
  if (err == noErr) err = QTInsertChild(*out, vide, 'tprl', 1, 0, sizeof tprl, tprl, &atom);
  if (err != noErr) {
    // A half-built container is freed here, so the caller has nothing to dispose of after an
    // error.
    QTDisposeAtomContainer(*out);
    *out = nullptr;
  }
  return err;
}

// A track without media never matches. Callers pass a media type other than 0, so a type left at 0
// does not match either.
bool HasMediaType(Track track, OSType mediaType) {
  OSType type = 0;
  Media media = GetTrackMedia(track);
  if (media == nullptr) return false;
  GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type == mediaType;
}

}  // namespace

// False means cancelled, and an empty queue counts as a cancel, so a run without a user never
// waits. The caller's settings are written only when the result is true.
bool NextExportSettingsAnswer(OSType subtype, std::vector<char>* settings, bool* haveSettings) {
  CSettingsDialogs& dialogs = Dialogs();
  // Counted before the queue is looked at, so cancelled and unanswered requests count too.
  ++dialogs.fCount;
  dialogs.fLastSubType = subtype;
  *haveSettings = false;
  if (dialogs.fAnswers.empty()) return false;
  // Copied before the pop, which destroys the queue's own element.
  CSettingsAnswer answer = dialogs.fAnswers.front();
  dialogs.fAnswers.pop_front();
  if (answer.fCancel) return false;
  *haveSettings = answer.fHaveSettings;
  *settings = answer.fSettings;
  return true;
}

}  // namespace tlqt

using namespace tlqt;

ComponentResult MovieExportGetSettingsAsAtomContainer(MovieExportComponent ci, QTAtomContainer* settings) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CMovieExporterState* state = StateAs<CMovieExporterState>(ci, &err);
    if (state == nullptr) return err;
    if (settings == nullptr) return paramErr;
    *settings = nullptr;
    // No bytes stand for no settings given yet. The defaults are then made afresh from the traits
    // and are not stored.
    if (state->fSettings.empty()) return DefaultMovieExportSettings(state->Traits(), settings);
    // The caller gets a new handle of its own; changing it does not touch the exporter.
    return PtrToHand(state->fSettings.data(), settings, long(state->fSettings.size()));
  });
}

ComponentResult MovieExportSetSettingsFromAtomContainer(MovieExportComponent ci, QTAtomContainer settings) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CMovieExporterState* state = StateAs<CMovieExporterState>(ci, &err);
    if (state == nullptr) return err;
    // Checked before the assignment, so a refused container leaves the former settings in force.
    if (!IsWholeAtomContainer(settings)) return paramErr;
    state->fSettings = BytesOf(settings);
    return noErr;
  });
}

// A given track decides alone, even when a movie is passed too; otherwise one fitting track of the
// movie is enough. An exporter with source type 0 accepts everything.
ComponentResult MovieExportValidate(MovieExportComponent ci, Movie theMovie, Track onlyThisTrack, Boolean* valid) {
  ComponentResult err;
  CMovieExporterState* state = StateAs<CMovieExporterState>(ci, &err);
  if (state == nullptr) return err;
  if (valid == nullptr || (theMovie == nullptr && onlyThisTrack == nullptr)) return paramErr;
  const OSType mediaType = state->Traits().sourceMediaType;
  bool ok = mediaType == 0;
  if (!ok && onlyThisTrack != nullptr) {
    ok = HasMediaType(onlyThisTrack, mediaType);
  } else if (!ok) {
    const long count = GetMovieTrackCount(theMovie);
    // Track indices start at 1. The loop ends at the first match, and a movie without tracks is
    // not valid.
    for (long i = 1; i <= count && !ok; ++i) ok = HasMediaType(GetMovieIndTrack(theMovie, i), mediaType);
  }
  *valid = ok;
  // A movie that does not fit is an answer, not an error: noErr with valid false.
  return noErr;
}

ComponentResult MovieExportDoUserDialog(MovieExportComponent ci, Movie, Track, TimeValue, TimeValue,
                                        Boolean* canceled) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CMovieExporterState* state = StateAs<CMovieExporterState>(ci, &err);
    if (state == nullptr) return err;
    if (!state->Implements(kMovieExportDoUserDialogSelect)) return badComponentSelector;
    if (canceled == nullptr) return paramErr;
    std::vector<char> settings;
    bool haveSettings = false;
    *canceled = !NextExportSettingsAnswer(state->Traits().desc.componentSubType, &settings, &haveSettings);
    // A cancel, or an OK without settings, keeps what the exporter had.
    if (!*canceled && haveSettings) state->fSettings = settings;
    return noErr;
  });
}

// Unlike the movie exporters' dialog, a cancel is reported as the result userCanceledErr, since
// there is no flag to set.
ComponentResult GraphicsExportRequestSettings(GraphicsExportComponent ci, void*, void*) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsExporterState* state = StateAs<CGraphicsExporterState>(ci, &err);
    if (state == nullptr) return err;
    if (!state->Implements(kGraphicsExportRequestSettingsSelect)) return badComponentSelector;
    std::vector<char> settings;
    bool haveSettings = false;
    if (!NextExportSettingsAnswer(state->Traits().desc.componentSubType, &settings, &haveSettings))
      return userCanceledErr;
    if (!haveSettings) return noErr;
    Handle container = nullptr;
    err = PtrToHand(settings.data(), &container, long(settings.size()));
    if (err != noErr) return err;
    err = GraphicsExportSetSettingsFromAtomContainer(ci, container);
    // The setter keeps a copy of its own, so this temporary handle goes whether it succeeded or
    // not.
    DisposeHandle(container);
    return err;
  });
}

// With cancel set the settings are never looked at. With cancel clear, null settings mean OK with
// nothing changed.
void TLQT_QueueExportSettingsAnswer(Boolean cancel, QTAtomContainer settings) {
  CSettingsAnswer answer;
  answer.fCancel = cancel != 0;
  answer.fHaveSettings = settings != nullptr;
  answer.fSettings = BytesOf(settings);
  Dialogs().fAnswers.push_back(answer);
}

long TLQT_ExportSettingsDialogCount(void) { return Dialogs().fCount; }
OSType TLQT_LastExportSettingsDialogSubType(void) { return Dialogs().fLastSubType; }

void TLQT_ResetExportSettingsDialogs(void) {
  Dialogs().fAnswers.clear();
  Dialogs().fCount = 0;
  Dialogs().fLastSubType = 0;
}
