// The file-dialog entry points that commands call when they receive an empty path.
#include "FileDialogs.h"
#include "PictureBridge.h"

// Thin forwarders that give commands a plain call per dialog and pass the dialog's error code back
// widened to a long. The movie and image forms admit files by file type or by extension, while
// PutFile fills in the save request itself.
long GetMovieFile(FSSpec* theSpec) { return NavGetMovieFile(theSpec, nullptr, nullptr, kNavImportByFileType | kNavImportByExtension); }

long GetImageFile(FSSpec* theSpec) { return NavGetImageFile(theSpec, nullptr, nullptr, kNavImportByFileType | kNavImportByExtension); }

long GetPictFile(FSSpec* theSpec) { return NavGetPictFile(theSpec); }

long PutMovieFile(FSSpec* theSpec, ConstStr255Param title, ConstStr255Param defaultName) {
  return NavPutMovieFile(theSpec, title, defaultName);
}

long PutFile(FSSpec* theSpec, OSType fileType, OSType creator, ConstStr255Param title, ConstStr255Param defaultName) {
  NavPutFileParamBlock request{0, title, defaultName, theSpec, fileType, creator};
  return NavPutFileParamBlockDialog(&request);
}
