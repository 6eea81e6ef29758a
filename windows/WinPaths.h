// Native paths and folders of the Windows build over Win32: the Windows-to-Mac OS error map, the
// long form of a path, folder tests and removal, and the per-process temporary folder's name.
// Plain types only (see WinState.h). Every result goes into the caller's buffer: nothing here
// keeps a static buffer, so a second call never overwrites the first caller's answer.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tlwin {

// The Mac OS error of a Windows error code, and of the calling thread's last one.
short Win32ErrorToOSErr(unsigned long win32Error);
short LastWin32ErrorToOSErr();

// True for an existing folder.
bool IsFolderPath(const char* path);

// GetLongPathNameA's contract: the long path's length when it fits the buffer (copied with its
// zero byte), else (or without a buffer) the length plus 1 and nothing copied; 0 on failure
// with the thread's last error set.
unsigned long GetLongPathNameCompat(const char* shortPath, char* out, unsigned long size);
// The same, built by hand component by component with FindFirstFileA. Forward slashes become
// backslashes; paths of any length are taken (no fixed-size copy of the input).
unsigned long BuildLongPathName(const char* shortPath, char* out, unsigned long size);

// Empties a folder: files are deleted, subfolders emptied and removed. A link to a folder (a
// junction or symbolic link) is removed as a link, never followed. False when the folder cannot
// be listed.
bool DeleteFolderContents(const char* folder);

// The name of the per-process temporary folder: "<product>_%08X" of the host's main window, or
// of the process id when there is no main window (so that two such processes never share, and
// delete, one folder). False when it does not fit.
bool TempFolderName(const char* product, const void* mainWindow, unsigned long processID, char* out, size_t size);

// Thin Win32 calls for the sources that see the Mac OS Toolbox headers: GetShortPathNameA,
// GetTempPathA, RemoveDirectoryA and the process id.
unsigned long ShortPathName(const char* path, char* out, unsigned long size);
unsigned long TempPath(char* out, unsigned long size);
bool RemoveFolder(const char* path);
unsigned long CurrentProcessID();

}  // namespace tlwin
