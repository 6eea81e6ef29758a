// A graphics importer's image decoded into a new graphics world, and the viewers used while
// debugging importers: each shows images in a window and waits for a click.
#include <string.h>

#include "ComponentUtils.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"
#include "ScopeGuards.h"
#include "SystemUtils.h"
#include "Windows.h"

namespace {

constexpr UInt16 kOptionKeyCode = 58;
constexpr CodecQ kSingleImageAccuracy = 768;
constexpr CodecQ kSequenceAccuracy = 1023;
constexpr OSErr kPixelsNotLockedErr = -8969;

// Gives SOwner a disposer, so that a viewer's window is closed on every way out of it.
void DisposeOwnedWindow(OpaqueWindowPtr* window) { DisposeWindow(window); }
using SOwnedWindow = SOwner<OpaqueWindowPtr*, DisposeOwnedWindow>;

// A hidden colour window titled "Test" at (40, 40).
WindowRef NewTestWindow(const Rect& bounds) {
  // A Pascal string: the length 4, then the four characters.
  static const unsigned char kTitle[] = {4, 'T', 'e', 's', 't'};
  // The window pointer -1 puts the new window in front of the others. Only the size of bounds
  // matters in the end, since the window is moved right after.
  WindowRef window = NewCWindow(nullptr, &bounds, kTitle, false, documentProc, reinterpret_cast<WindowRef>(-1),
                                false, 0);
  if (window) MoveWindow(window, 40, 40, false);
  return window;
}

// The importer's image and its description (both the caller's).
ComponentResult ReadImage(GraphicsImportComponent importer, Handle* data, ImageDescriptionHandle* desc) {
  *data = nullptr;
  *desc = nullptr;
  ComponentResult result = GetCompressedPixelDataInHandle(importer, data);
  if (result == noErr) result = GraphicsImportGetImageDescription(importer, desc);
  // When the description fails after the data was read, the data is freed here, so a caller that
  // gets an error has no data handle to dispose of.
  if (result != noErr && *data) {
    DisposeHandle(*data);
    *data = nullptr;
  }
  return result;
}

}  // namespace

ComponentResult DrawIntoAndGetGWorldFromGraphicsImporter(GraphicsImportComponent importer, GWorldPtr* world) {
  if (!importer || !world) return paramErr;
  *world = nullptr;
  ImageDescriptionHandle descHandle = nullptr;
  ComponentResult result = GraphicsImportGetImageDescription(importer, &descHandle);
  if (result != noErr) return result;
  // From here on the description is freed at every return. The graphics world made further down
  // has no such owner, so each failure after it must dispose of it by hand.
  SOwnedHandleOf<ImageDescriptionHandle> desc(descHandle);
  Rect bounds;
  result = GraphicsImportGetNaturalBounds(importer, &bounds);
  if (result != noErr) return result;
  OSType format = 0;
  OSErr err = GetPixelFormatFromImageDesc(desc, &format);
  if (err != noErr) return err;
  if (format == 24) format = 32;  // QuickDraw keeps 24-bit pixels in 32 bits
  Handle dataHandle = nullptr;
  // Whatever the importer's own error was, the caller sees memFullErr.
  if (GetCompressedPixelDataInHandle(importer, &dataHandle) != noErr) return memFullErr;
  SOwnedHandle data(dataHandle);
  GWorldPtr made = nullptr;
  err = QTNewGWorld(&made, format, &bounds, nullptr, nullptr, 0);
  if (err != noErr) return err;
  PixMapHandle pixels = GetGWorldPixMap(made);
  // The pixels must stay locked while the decompressor writes into them, and are unlocked before
  // the result is looked at, so both outcomes leave them unlocked.
  if (!LockPixels(pixels)) {
    DisposeGWorld(made);
    return kPixelsNotLockedErr;
  }
  {
    SHandleLocker lock(data);
    err = DecompressImage(*data.Get(), desc, pixels, &bounds, nullptr, srcCopy, nullptr);
  }
  UnlockPixels(pixels);
  if (err != noErr) {
    DisposeGWorld(made);
    return err;
  }
  *world = made;
  return noErr;
}

void CheckImageFile(const FSSpec* theSpec, short mode) {
  GraphicsImportComponent importer = nullptr;
  if (!theSpec || GetGraphicsImporterForFile(theSpec, &importer) != noErr || !importer) return;
  Boolean valid = false;
  // An image that fails validation is passed over silently; the importer is closed in either case.
  if (GraphicsImportValidate(importer, &valid) == noErr && valid) ViewGraphicsImportDraw(importer, mode);
  CloseComponent(importer);
}

OSErr ShowOneFrame(GraphicsImportComponent importer, WindowRef window, unsigned long imageIndex, Boolean show) {
  if (!importer || !window) return paramErr;
  OSErr err = static_cast<OSErr>(GraphicsImportSetImageIndex(importer, imageIndex));
  if (err != noErr) return err;
  // The image under its default matrix (its matrix when there is none, else the identity).
  MatrixRecord previous, matrix;
  // Remembered so that the matrix is put back only when there was one to read.
  const bool hadMatrix = GraphicsImportGetMatrix(importer, &previous) == noErr;
  if (GraphicsImportGetDefaultMatrix(importer, &matrix) != noErr) {
    if (hadMatrix)
      matrix = previous;
    else
      SetIdentityMatrix(&matrix);
  }
  Rect bounds;
  err = static_cast<OSErr>(GraphicsImportGetNaturalBounds(importer, &bounds));
  if (err != noErr) return err;
  TransformRect(&matrix, &bounds, nullptr);
  // Moves the transformed image's top left corner to the window's origin. With bounds from (-20,
  // 0) to (80, 50) the shift is 20 to the right, as 20 << 16 in fixed point, and the window
  // becomes 100 by 50.
  TranslateMatrix(&matrix, static_cast<Fixed>(-bounds.left) << 16, static_cast<Fixed>(-bounds.top) << 16);
  SizeWindow(window, static_cast<short>(bounds.right - bounds.left), static_cast<short>(bounds.bottom - bounds.top),
             true);
  if (show) ShowWindow(window);
  CGrafPtr previousPort = nullptr;
  GDHandle previousDevice = nullptr;
  GraphicsImportGetGWorld(importer, &previousPort, &previousDevice);
  err = static_cast<OSErr>(GraphicsImportSetGWorld(importer, GetWindowPort(window), nullptr));
  if (err == noErr) err = static_cast<OSErr>(GraphicsImportSetMatrix(importer, &matrix));
  if (err == noErr) err = static_cast<OSErr>(GraphicsImportDraw(importer));
  QDFlushPortBuffer(GetWindowPort(window), nullptr);
  // Restored even when drawing failed, so the importer does not go on pointing at a window its
  // caller is about to dispose of. err keeps the drawing's result.
  GraphicsImportSetGWorld(importer, previousPort, previousDevice);
  if (hadMatrix) GraphicsImportSetMatrix(importer, &previous);
  return err;
}

void ViewGraphicsImportDraw(GraphicsImportComponent importer, short mode) {
  if (!importer) return;
  // Image 1 is assumed when the importer cannot tell its index.
  unsigned long previousIndex = 1;
  GraphicsImportGetImageIndex(importer, &previousIndex);
  // The 30 by 30 size is provisional: ShowOneFrame resizes the window to each image before showing
  // it.
  SOwnedWindow window(NewTestWindow(Rect{100, 100, 130, 130}));
  if (!window) return;
  if (mode == 1) {
    unsigned long count = 0;
    GraphicsImportGetImageCount(importer, &count);
    for (unsigned long index = 1; index <= count; ++index) {
      if (ShowOneFrame(importer, window, index, true) != noErr) break;
      WaitUntilButtonIsPressedAndReleased();
      // Looked at only after the click, so the key has to be down once the button is released.
      if (KeyPressed(kOptionKeyCode)) break;
    }
  } else {
    if (ShowOneFrame(importer, window, previousIndex, true) == noErr) WaitUntilButtonIsPressedAndReleased();
  }
  GraphicsImportSetImageIndex(importer, previousIndex);
}

OSErr ViewImageUsingDecompressor(GraphicsImportComponent importer, DecompressorComponent decompressor, short mode) {
  if (!importer) return paramErr;
  if (mode != 0 && mode != 1) return paramErr;
  unsigned long count = 0;
  OSErr err = static_cast<OSErr>(GraphicsImportGetImageCount(importer, &count));
  if (err != noErr) return err;
  SOwnedWindow window;
  // Images are numbered from 1. An error from drawing one ends the loop through its condition, and
  // an importer with no images gives noErr without opening a window.
  for (unsigned long index = 1; index <= count && err == noErr; ++index) {
    err = static_cast<OSErr>(GraphicsImportSetImageIndex(importer, index));
    Handle dataHandle = nullptr;
    ImageDescriptionHandle descHandle = nullptr;
    if (err == noErr) err = static_cast<OSErr>(ReadImage(importer, &dataHandle, &descHandle));
    if (err != noErr) break;
    SOwnedHandle data(dataHandle);
    SOwnedHandleOf<ImageDescriptionHandle> desc(descHandle);
    Rect bounds = {0, 0, (**desc).height, (**desc).width};
    // One window serves all the images: the first creates it, and later ones only resize it.
    if (!window) {
      Rect place = bounds;
      OffsetRect(&place, 100, 100);
      window.Reset(NewTestWindow(place));
      if (!window) return memFullErr;
      ShowWindow(window);
    } else {
      SizeWindow(window, bounds.right, bounds.bottom, true);
    }
    CGrafPtr port = GetWindowPort(window);
    SPortSetter portSetter(port);
    EraseRect(&bounds);
    PixMapHandle pixels = GetPortPixMap(port);
    if (!LockPixels(pixels)) return kPixelsNotLockedErr;
    // Declared after data, so it is destroyed first and the handle is unlocked before it is
    // disposed of.
    SHandleLocker lock(data);
    if (mode == 0) {
      err = FDecompressImage(*data.Get(), desc, pixels, &bounds, nullptr, srcCopy, nullptr, nullptr, nullptr,
                             kSingleImageAccuracy, decompressor, 0, nullptr, nullptr);
    } else {
      // Each image gets a sequence of its own, with a single frame, because the sequence is begun
      // with that image's description and bounds.
      ImageSequence sequence = 0;
      err = DecompressSequenceBeginS(&sequence, desc, *data.Get(), GetHandleSize(data), port, nullptr, &bounds,
                                     nullptr, srcCopy, nullptr, 0, kSequenceAccuracy, decompressor);
      if (err == noErr)
        err = DecompressSequenceFrameWhen(sequence, *data.Get(), GetHandleSize(data), 0, nullptr, nullptr, nullptr);
      // Tested by itself, so a sequence that was begun is also ended when its frame fails.
      if (sequence) CDSequenceEnd(sequence);
    }
    UnlockPixels(pixels);
    QDFlushPortBuffer(port, nullptr);
    if (err == noErr) WaitUntilButtonIsPressedAndReleased();
  }
  return err;
}
