// The file-dialog entry points that commands call when they receive an empty path.
#include "FileDialogs.h"
#include "PictureBridge.h"

long GetMovieFile(FSSpec* spec) { return NavGetMovieFile(spec, nullptr, nullptr, kNavImportByFileType | kNavImportByExtension); }

long GetImageFile(FSSpec* spec) { return NavGetImageFile(spec, nullptr, nullptr, kNavImportByFileType | kNavImportByExtension); }

long GetPictFile(FSSpec* spec) { return NavGetPictFile(spec); }

long PutMovieFile(FSSpec* spec, ConstStr255Param title, ConstStr255Param defaultName) {
  return NavPutMovieFile(spec, title, defaultName);
}

long PutFile(FSSpec* spec, OSType fileType, OSType creator, ConstStr255Param title, ConstStr255Param defaultName) {
  NavPutFileParamBlock request{0, title, defaultName, spec, fileType, creator};
  return NavPutFileParamBlockDialog(&request);
}
