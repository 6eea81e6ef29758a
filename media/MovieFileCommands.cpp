#include "MovieFileCommands.h"

#include <string.h>

#include "BigEndian.h"
#include "Commands.h"
#include "Components.h"
#include "Files.h"
#include "GlueBinding.h"
#include "Aliases.h"
#include "Movie.h"
#include "MovieImportExport.h"
#include "Movies.h"
#include "PathConversions.h"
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

TL_GLUE(TL_SaveMovie)
TL_GLUE(TL_NewMovieFile)
TL_GLUE(TL_DeleteMovieFile)
TL_GLUE(TL_TestMovieFile)
TL_GLUE(TL_FlattenMovie)
