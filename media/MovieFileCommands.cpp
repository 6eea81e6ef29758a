#include "MovieFileCommands.h"

#include <string.h>

#include "BigEndian.h"
#include "Commands.h"
#include "FourD.h"
#include "MacMemory.h"
#include "QTAtomUtils.h"
#include "Resources.h"
#include "Components.h"
#include "Files.h"
#include "GlueBinding.h"
#include "Aliases.h"
#include "Movie.h"
#include "MovieImportExport.h"
#include "Movies.h"
#include "PathConversions.h"
#include "MovieProgressDialog.h"
#include "PictureBridge.h"
#include "QuickTimeErrors.h"
#include "TextBlock.h"
#include "TextUtils.h"

namespace {

enum {
  kMovieFileCreator = 'TVOD',
  // An existing file is replaced and the movie lives in the data fork.
  kMovieFileCreateFlags = (long)(createMovieFileDeleteCurFile | createMovieFileDontCreateResFile),
  kReadWritePermission = 3,
};

const unsigned char kSavePrompt[] = "\x0eSave movie as:";
const unsigned char kUntitledName[] = "\x0cUntitled.mov";
const unsigned char kEmptyPString[] = "";

// The cancelled progress dialog reads as the person's cancel.
long CancelAsUserCancel(long err) { return err == progressProcAborted ? (long)userCanceledErr : err; }

// The file a creating command writes: the save dialog for an empty path, else the path (a file
// that does not exist yet is accepted).
long FileToCreate(CTextBlock* path, FSSpec* theSpec, ConstStr255Param prompt, ConstStr255Param name) {
  memset(theSpec, 0, sizeof *theSpec);
  if (path->GetLength() == 0) return PutMovieFile(theSpec, prompt, name);
  const long err = CTextBlockToFSSpec(path, theSpec);
  return err == fnfErr ? (long)noErr : err;
}


// The creator of an exported file, by the exporter's file type ('TVOD' for the others).
const OSType kCreatorMap[][2] = {
    {'MooV', 'TVOD'}, {'PICT', 'ttxt'}, {'AIFF', 'TVOD'}, {'PICS', 'CPTX'}, {'TEXT', 'ttxt'},
    {'WAVE', 'TVOD'}, {'BMPf', 'ogle'}, {'sfil', 'movr'}, {'ULAW', 'TVOD'}, {0, 0},
};

OSType CreatorOfFileType(OSType fileType) {
  for (const auto& pair : kCreatorMap) {
    if (pair[0] == 0) break;
    if (pair[0] == fileType) return pair[1];
  }
  return kMovieFileCreator;
}

enum {
  kExporterStringsID = 11579,  // the exporters' strings, looked up as 128 while they export
  kExporterStringsLookupID = 128,
};

// A settings BLOB holds a flattened atom container only when it is longer than a header and
// begins with one; otherwise the component keeps its own settings.
bool HoldsSettings(Handle blob) {
  if (blob == nullptr || *blob == nullptr) return false;
  const long size = GetHandleSize(blob);
  return size > 32 && QTAtomUtils::IsValidContainerHeader(*blob, size);
}

// Hands the BLOB's settings to the component (nothing for a BLOB that holds none).
long SettingsIn(Handle blob, ComponentInstance instance, bool exporter) {
  if (!HoldsSettings(blob)) return noErr;
  Handle container = nullptr;
  long err = CopyASIHandleToQTMLHandle(blob, &container);
  if (err == noErr)
    err = exporter ? MovieExportSetSettingsFromAtomContainer(instance, container)
                   : MovieImportSetSettingsFromAtomContainer(instance, container);
  if (container != nullptr) DisposeHandle(container);
  return err;
}

// Replaces the BLOB's contents with the component's current settings.
long SettingsOut(ComponentInstance instance, bool exporter, Handle* blob) {
  QTAtomContainer container = nullptr;
  long err = exporter ? MovieExportGetSettingsAsAtomContainer(instance, &container)
                      : MovieImportGetSettingsAsAtomContainer(instance, &container);
  if (err == noErr) err = CopyQTMLHandleToASIHandle(container, blob);
  if (container != nullptr) QTDisposeAtomContainer(container);
  return err;
}

// The movie importer QuickTime finds for a file through a minimal alias of it.
long FindImporter(const FSSpec* theSpec, long flags, Component* importer) {
  *importer = nullptr;
  AliasHandle alias = nullptr;
  long err = QTNewAlias(theSpec, &alias, true);
  if (err == noErr && alias == nullptr) err = memFullErr;
  if (err == noErr)
    err = GetMovieImporterForDataRef(AliasDataHandlerSubType, reinterpret_cast<Handle>(alias), flags, importer);
  if (alias != nullptr) DisposeHandle(reinterpret_cast<Handle>(alias));
  return err;
}

// An importer's settings dialog, in the native environment.
long ImportDialog(ComponentInstance importer, const FSSpec* theSpec) {
  Boolean canceled = false;
  FourD::SetupMacOSEnv();
  const long err = MovieImportDoUserDialog(importer, theSpec, nullptr, &canceled);
  FourD::Setup4DEnv();
  if (err != noErr) return err;
  return canceled ? (long)userCanceledErr : (long)noErr;
}

// Whether a file opens as a movie.
bool OpensAsMovie(const FSSpec* theSpec) {
  short refNum = 0;
  if (OpenMovieFile(theSpec, &refNum, fsRdPerm) != noErr) return false;
  Movie movie = nullptr;
  const OSErr err = NewMovieFromFile(&movie, refNum, nullptr, nullptr, newMovieActive, nullptr);
  CloseMovieFile(refNum);
  if (movie != nullptr) DisposeMovie(movie);
  return err == noErr && movie != nullptr;
}

// Whether the file is the one the movie was opened from.
bool IsMovieFile(CMovie* object, const FSSpec* theSpec) {
  FSSpec own;
  return object->GetFileSpec(&own) == noErr && SameQTMLFile(&own, theSpec);
}

// The extension of an exporter's files as text: the code cut at its first NUL or space.
void AppendExtension(ComponentInstance exporter, unsigned char* name) {
  OSType extension = 0;
  if (MovieExportGetFileNameExtension(exporter, &extension) != noErr) return;
  char code[4];
  OSTypeToChars(extension, reinterpret_cast<unsigned char*>(code));
  int length = 0;
  while (length < 4 && code[length] != 0 && code[length] != ' ') ++length;
  name[++name[0]] = '.';
  for (int i = 0; i < length; ++i) name[++name[0]] = (unsigned char)code[i];
}

}  // namespace

long TL_SaveMovie(long movie) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  FSSpec theSpec;
  OSErr err = object->GetFileSpec(&theSpec);
  if (err != noErr) return err;
  short refNum = 0;
  err = OpenMovieFile(&theSpec, &refNum, kReadWritePermission);
  if (err != noErr) return err;
  err = UpdateMovieResource(object->GetMovie(), refNum, object->fResID, nullptr);
  const OSErr closeErr = CloseMovieFile(refNum);
  return err != noErr ? err : closeErr;
}

long TL_NewMovieFile(CTextBlock* path) {
  FSSpec theSpec;
  long err = FileToCreate(path, &theSpec, kSavePrompt, kUntitledName);
  if (err != noErr) return err;
  short refNum = 0;
  Movie movie = nullptr;
  err = CreateMovieFile(&theSpec, kMovieFileCreator, smSystemScript, kMovieFileCreateFlags, &refNum, &movie);
  if (movie != nullptr) {
    short resID = movieInDataForkResID;
    err = AddMovieResource(movie, refNum, &resID, nullptr);
    CloseMovieFile(refNum);
    DisposeMovie(movie);
  } else if (err == noErr) {
    err = MoviesErrorOr(paramErr);
  }
  if (err != noErr) return err;
  FSSpecToCTextBlock(&theSpec, path);
  return noErr;
}

long TL_DeleteMovieFile(CTextBlock* path) {
  if (path->GetLength() == 0) return nsvErr;
  FSSpec theSpec;
  memset(&theSpec, 0, sizeof theSpec);
  const OSErr err = CTextBlockToFSSpec(path, &theSpec);
  if (err != noErr) return err;
  return DeleteMovieFile(&theSpec);
}

long TL_TestMovieFile(CTextBlock* path, unsigned char* type, long* mustConvert) {
  type[0] = 0;
  *mustConvert = 0;
  FSSpec theSpec;
  memset(&theSpec, 0, sizeof theSpec);
  long err = path->GetLength() == 0 ? GetMovieFile(&theSpec) : CTextBlockToFSSpec(path, &theSpec);
  if (err != noErr) return err;
  FInfo info;
  memset(&info, 0, sizeof info);
  err = FSpGetFInfo(&theSpec, &info);
  if (err != noErr) return err;
  OSType subtype = kQTFileTypeMovie;
  long convert = 0;
  if (info.fdType != kQTFileTypeMovie) {
    // The movie importer of the file as QuickTime finds it through a data reference: by its
    // type, its name or its contents.
    AliasHandle alias = nullptr;
    err = QTNewAlias(&theSpec, &alias, true);
    if (err == noErr && alias == nullptr) err = memFullErr;
    Component importer = nullptr;
    if (err == noErr)
      err = GetMovieImporterForDataRef(AliasDataHandlerSubType, reinterpret_cast<Handle>(alias),
                                       kGetMovieImporterAllowNewFile, &importer);
    ComponentDescription found;
    memset(&found, 0, sizeof found);
    if (err == noErr) err = GetComponentInfo(importer, &found, nullptr, nullptr, nullptr);
    if (alias != nullptr) DisposeHandle(reinterpret_cast<Handle>(alias));
    if (err != noErr) return err;
    subtype = found.componentSubType;
    convert = (found.componentFlags & canMovieImportInPlace) == 0 ? 1 : 0;
  }
  type[0] = 4;  // also for no subtype: four NULs
  OSTypeToChars(subtype, type + 1);
  *mustConvert = convert;
  FSSpecToCTextBlock(&theSpec, path);
  return noErr;
}

long TL_FlattenMovie(long movie, CTextBlock* path, long options) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  FSSpec theSpec;
  long err = FileToCreate(path, &theSpec, kEmptyPString, kEmptyPString);
  if (err != noErr) return CancelAsUserCancel(err);
  long flags = flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData;
  if (options & 1) flags |= flattenCompressMovieResource;
  if (options & 2) flags |= flattenActiveTracksOnly;
  Movie flat = FlattenMovieData(object->GetMovie(), flags, &theSpec, kMovieFileCreator, smSystemScript,
                                kMovieFileCreateFlags);
  if (flat != nullptr) {
    DisposeMovie(flat);
  } else {
    err = GetMoviesError();
    // No movie is a failure even when no error was recorded.
    return CancelAsUserCancel(err != noErr ? err : (long)paramErr);
  }
  FSSpecToCTextBlock(&theSpec, path);
  return noErr;
}

long TL_ConvertFileToMovieFile(CTextBlock* source, CTextBlock* destination, long options, long importer) {
  FSSpec sourceSpec, theSpec;
  memset(&sourceSpec, 0, sizeof sourceSpec);
  long err = CTextBlockToFSSpec(source, &sourceSpec);
  if (err != noErr) return err;
  err = FileToCreate(destination, &theSpec, kEmptyPString, kEmptyPString);
  if (err != noErr) return err;
  // Writing the movie over its own source would destroy the file being read.
  if (SameQTMLFile(&sourceSpec, &theSpec)) return fBsyErr;
  if (OpensAsMovie(&sourceSpec)) return cantFindHandler;
  Component component = (Component)(uintptr_t)importer;
  if (component == nullptr) {
    err = FindImporter(&sourceSpec, kGetMovieImporterAllowNewFile, &component);
    if (err != noErr) return err;
  }
  ComponentDescription found;
  memset(&found, 0, sizeof found);
  err = GetComponentInfo(component, &found, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  ComponentInstance instance = nullptr;
  err = OpenAComponent(component, &instance);
  if (err != noErr) return err;
  if ((options & 1) && (found.componentFlags & hasMovieImportUserInterface))
    err = ImportDialog(instance, &sourceSpec);
  // The movie file is made beside the destination and takes its place only when whole: a failed
  // or cancelled conversion leaves the file that was there.
  ProgressState progress = {nullptr, 0};
  short resID = movieInDataForkResID;
  if (err == noErr)
    err = ConvertFileToMovieFile(&sourceSpec, &theSpec, kMovieFileCreator, smSystemScript, &resID,
                                 kMovieFileCreateFlags, instance, CMovie::fProgressProc, (long)&progress);
  CloseComponent(instance);
  if (err != noErr) return CancelAsUserCancel(err);
  FSSpecToCTextBlock(&theSpec, destination);
  return noErr;
}

long TL_ExportMovieToFile(long movie, long trackID, CTextBlock* path, long options, long exporter, Handle* settings) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  Movie theMovie = object->GetMovie();
  TimeValue duration = GetMovieDuration(theMovie);
  Track track = nullptr;
  if (trackID != 0) {
    track = GetMovieTrack(theMovie, trackID);
    if (track == nullptr) return MoviesErrorOr(invalidTrack);
    duration = GetTrackDuration(track);
  }
  Component component = (Component)(uintptr_t)exporter;
  if (component == nullptr) return paramErr;
  ComponentDescription found;
  memset(&found, 0, sizeof found);
  long err = GetComponentInfo(component, &found, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  ComponentInstance instance = nullptr;
  err = OpenAComponent(component, &instance);
  if (err != noErr) return err;
  err = SettingsIn(settings != nullptr ? *settings : nullptr, instance, true);
  if (err == noErr && (options & 1) && (found.componentFlags & hasMovieExportUserInterface)) {
    Boolean canceled = false;
    err = MovieExportDoUserDialog(instance, theMovie, track, 0, duration, &canceled);
    if (err == noErr && canceled) err = userCanceledErr;
  }
  const OSType fileType = found.componentSubType;
  const OSType creator = CreatorOfFileType(fileType);
  FSSpec theSpec;
  memset(&theSpec, 0, sizeof theSpec);
  if (err == noErr && path->GetLength() == 0) {
    unsigned char name[64] = "\x08Untitled";
    AppendExtension(instance, name);
    err = PutFile(&theSpec, fileType, creator, kEmptyPString, name);
  } else if (err == noErr) {
    err = CTextBlockToFSSpec(path, &theSpec);
    if (err == fnfErr) err = noErr;
  }
  // The movie's own file is never written over while the movie reads it.
  if (err == noErr && IsMovieFile(object, &theSpec)) err = fBsyErr;
  // A file that is there is kept until the exporter has written the new one whole (it exchanges
  // them then); a file made here goes again when the export fails.
  FInfo info;
  const bool existed = err == noErr && FSpGetFInfo(&theSpec, &info) == noErr;
  if (err == noErr && !existed) {
    if (found.componentFlags & movieExportNeedsResourceFork) {
      FSpCreateResFile(&theSpec, creator, fileType, smSystemScript);
      err = ResError();
    } else {
      err = FSpCreate(&theSpec, creator, fileType, smSystemScript);
    }
    if (err != noErr) {
      CloseComponent(instance);
      return err;
    }
  }
  ProgressState progress = {nullptr, 0};
  if (err == noErr && (options & 4)) err = MovieExportSetProgressProc(instance, CMovie::fProgressProc, (long)&progress);
  if (err == noErr) {
    Handle strings = GetResource('STR#', kExporterStringsID);
    if (strings != nullptr) SetResInfo(strings, kExporterStringsLookupID, kEmptyPString);
    err = MovieExportToFile(instance, &theSpec, theMovie, track, 0, duration);
    if (strings != nullptr) SetResInfo(strings, kExporterStringsID, kEmptyPString);
    if (err != noErr && !existed) FSpDelete(&theSpec);
  }
  if (err == noErr && existed) {
    // The exported file has the exporter's type and creator.
    if (FSpGetFInfo(&theSpec, &info) == noErr) {
      info.fdType = fileType;
      info.fdCreator = creator;
      FSpSetFInfo(&theSpec, &info);
    }
  }
  if (err == noErr && settings != nullptr) err = SettingsOut(instance, true, settings);
  CloseComponent(instance);
  if (err != noErr) return CancelAsUserCancel(err);
  FSSpecToCTextBlock(&theSpec, path);
  return noErr;
}

long TL_CreateRefMovieFile(long*, CArray*, CArray*) { return noErr; }

long TL_ImportMovieFromFile(long movie, long trackID, long* time, CTextBlock* path, long options, long importer,
                            Handle settings, long* addedDuration) {
  *addedDuration = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  Movie theMovie = object->GetMovie();
  Track track = nullptr;
  if (trackID != 0) {
    track = GetMovieTrack(theMovie, trackID);
    if (track == nullptr) return invalidTrack;
  }
  if (*time < -1) return invalidTime;
  FSSpec theSpec;
  memset(&theSpec, 0, sizeof theSpec);
  long err = CTextBlockToFSSpec(path, &theSpec);
  if (err != noErr) return err;
  Component component = (Component)(uintptr_t)importer;
  if (component == nullptr && FindImporter(&theSpec, kGetMovieImporterValidateToFind, &component) != noErr)
    return paramErr;
  ComponentDescription found;
  memset(&found, 0, sizeof found);
  if (GetComponentInfo(component, &found, nullptr, nullptr, nullptr) != noErr) return paramErr;
  ComponentInstance instance = nullptr;
  err = OpenAComponent(component, &instance);
  if (err != noErr) return err;
  err = SettingsIn(settings, instance, false);
  if (err == noErr && (options & 1) && (found.componentFlags & hasMovieImportUserInterface))
    err = ImportDialog(instance, &theSpec);
  ProgressState progress = {nullptr, 0};
  if (err == noErr && (options & 4)) err = MovieImportSetProgressProc(instance, CMovie::fProgressProc, (long)&progress);
  long flags = track != nullptr ? movieImportMustUseTrack : 0;
  if (options != 0) flags = track != nullptr ? movieImportMustUseTrack | movieImportInParallel
                                             : movieImportCreateTrack | movieImportInParallel;
  // -1 is the end: of the track, or of the movie. That time is the one imported at.
  const TimeValue at = *time != -1 ? *time : track != nullptr ? GetTrackDuration(track) : GetMovieDuration(theMovie);
  if (err == noErr) {
    Track used = nullptr;
    TimeValue added = 0;
    long outFlags = 0;
    err = CancelAsUserCancel(MovieImportFile(instance, &theSpec, theMovie, track, &used, at, &added, flags, &outFlags));
    if (err == noErr) *addedDuration = added;
  }
  if (err == noErr || err == userCanceledErr) {
    *time = at;
    if (settings != nullptr) {
      Handle blob = settings;
      const long settingsErr = SettingsOut(instance, false, &blob);
      if (err == noErr) err = settingsErr;
    }
  }
  CloseComponent(instance);
  return err;
}

long TL_SaveMovieInFile(long movie, CTextBlock* path, long) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  FSSpec theSpec;
  memset(&theSpec, 0, sizeof theSpec);
  const long err = path->GetLength() == 0 ? PutMovieFile(&theSpec, kEmptyPString, kEmptyPString)
                                          : CTextBlockToFSSpec(path, &theSpec);
  if (err != noErr) return err;
  // Only the movie's own file is written; another file is left alone.
  return IsMovieFile(object, &theSpec) ? TL_SaveMovie(movie) : (long)noErr;
}

TL_GLUE(TL_SaveMovie)
TL_GLUE(TL_NewMovieFile)
TL_GLUE(TL_DeleteMovieFile)
TL_GLUE(TL_TestMovieFile)
TL_GLUE(TL_FlattenMovie)
TL_GLUE(TL_ConvertFileToMovieFile)
TL_GLUE(TL_ExportMovieToFile)
