// Pictures and data blocks across the line between the host and QuickTime: the host picture
// format (PICT data plus a 6-byte trailer), the converters between host and QuickTime pictures
// and handles, PICT file data for graphics importers, the combined rectangle-and-matrix
// transforms, and a few small helpers (bit inversion, same-file test, the file-dialog entry points
// that commands use when they receive an empty path).
//
// Names with ASI work on host-side handles and pictures, names with QTML on QuickTime-side ones.
// On Mac OS X both are Memory Manager handles; the converters still copy, so that one source
// serves both builds.
//
// Host picture:   PICT data (at least 10 bytes), then the trailer: a 32-bit and a 16-bit field,
//                 in the machine's byte order, both 0 when none is given. At least 16 bytes;
//                 the empty host picture is 16 zero bytes.
// QuickTime picture: the PICT data alone; the empty one is 10 zero bytes.
// PICT file data: a 512-byte header (zero here; PICT readers skip it) and the PICT data.
#pragma once

#include <stddef.h>

#include "Files.h"
#include "MacTypes.h"
#include "QuickDraw.h"

struct Picture;
typedef struct Picture Picture;
typedef Picture** PicHandle;
struct CIcon;
typedef struct CIcon** CIconHandle;

enum { kPictTooShortErr = -11005 };  // PICT data under 10 bytes, a host picture under 16 bytes

constexpr Size kQTMLEmptyPictSize = 10;  // the empty QuickTime picture, and the least PICT data
constexpr Size kASIEmptyPictSize = 16;   // the empty host picture, and the least host picture
constexpr Size kPictTrailerSize = 6;
constexpr Size kPictFileHeaderSize = 512;

#pragma pack(push, 2)
// The trailer that follows the PICT data of a host picture.
struct PictEndBlock {
  SInt32 fLong;
  SInt16 fShort;
};
#pragma pack(pop)
typedef struct PictEndBlock PictEndBlock;
static_assert(sizeof(PictEndBlock) == 6, "PictEndBlock");
static_assert(offsetof(PictEndBlock, fShort) == 4, "PictEndBlock");

// ---- host pictures ----
// The handle holds PICT data; it grows by 6 and the trailer (six zero bytes without one) follows
// the data. nilHandleErr for a null handle, kPictTooShortErr for data under 10 bytes; on any
// error the handle is unchanged.
OSErr AddPictTrailer(PicHandle picture, const PictEndBlock* trailer = nullptr);
// The handle holds a host picture; the trailer goes to the out record (when given) and the handle
// shrinks by 6. nilHandleErr for a null handle, kPictTooShortErr under 16 bytes; on any error the
// handle and the out record are unchanged.
OSErr RemovePictTrailer(PicHandle picture, PictEndBlock* trailer = nullptr);
// *picture is made (or resized) to the empty host picture (16 zero bytes) or the empty QuickTime
// picture (10 zero bytes). On a sizing error an existing handle keeps its contents.
OSErr SetEmptyPict(PicHandle* picture);
OSErr SetEmptyQTMLPict(PicHandle* picture);

// Copying converters. They never refuse short data: a QuickTime picture under 10 bytes (or null)
// gives a 16-byte host picture of its bytes and zeros; a host picture under 16 bytes (or null)
// gives the empty QuickTime picture. The target variable's handle is made or resized (it may be
// the source itself); on a sizing error it keeps its contents and the error is answered.
OSErr QTMLPictToASIPict(PicHandle qtmlPict, PicHandle* asiPict);
OSErr ASIPictToQTMLPict(PicHandle asiPict, PicHandle* qtmlPict);

// PICT file data for a graphics importer reading from memory. The out variable's old handle is
// disposed of and the variable cleared first; paramErr for a null picture, memFullErr when the
// new handle cannot be made. A host picture gives its data part: size - 6 bytes, or 10 bytes for
// a host picture under 16 bytes (its bytes, then zeros).
OSErr QTMLPictToQTMLPictData(PicHandle picture, Handle* data);
OSErr ASIPictToQTMLPictData(PicHandle picture, Handle* data);

// ---- handles across the line ----
// The target is made or resized to the source's size (0 for a null source) and the bytes copied.
OSErr CopyASIHandleToQTMLHandle(Handle asiHandle, Handle* qtmlHandle);
OSErr CopyQTMLHandleToASIHandle(Handle qtmlHandle, Handle* asiHandle);

// ---- rectangle-and-matrix transforms ----
// The matrix is flipped (1 horizontal, 2 vertical, 3 both, any other kind leaves it), rotated by
// degrees (Fixed) or scaled, about (0, 0); it is then translated so that the transformed
// rectangle starts at (0, 0), and the rectangle becomes its image through the final matrix.
// Null arguments are ignored.
enum { kFlipHorizontal = 1, kFlipVertical = 2, kFlipBoth = 3 };
void FlipRectAndMatrix(Rect* rect, MatrixRecord* matrix, short flipKind);
void RotateRectAndMatrix(Rect* rect, MatrixRecord* matrix, Fixed degrees);
void ResizeRectAndMatrix(Rect* rect, MatrixRecord* matrix, Fixed scaleH, Fixed scaleV);

// ---- small helpers ----
// Inverts every bit of the buffer.
void invertBuffer(void* buffer, long length);
// 1 when both name the same item: same volume, same parent folder, names equal ignoring case
// but not diacritical marks; else (also for a null argument) 0.
Boolean SameQTMLFile(const FSSpec* a, const FSSpec* b);

// ---- built with the pixel, text-media and dialog code ----
// These need QuickDraw pixels and pictures, the text media handler and the open and save dialogs;
// they are defined where those are.
//
// Records the world's pixels as a QuickTime picture (frame = the port bounds, 72 dpi, version -2).
// An old picture in *picture is disposed of first; paramErr with no picture for a null world or
// purged pixels (PictureBridgeDrawing.cpp).
OSErr QTMLGWorldToQTMLPict(GWorldPtr world, PicHandle* picture);
// The same, then AddPictTrailer; on a trailer error the picture is disposed of and cleared.
OSErr QTMLGWorldToASIPict(GWorldPtr world, PicHandle* picture);
// Draws text into the current graphics world through a one-sample QuickTime text track.
OSErr QTDrawText(const void* text, long length, const Rect* destRect, short justification,
                 long displayFlags);
// PlotCIcon of the icon in the rectangle.
void PlotASICIcon(const Rect* rect, CIconHandle icon);
// The dialogs' answers widened to 32 bits: 0, userCanceledErr (-128) or the dialog's error.
long GetMovieFile(FSSpec* theSpec);
long GetImageFile(FSSpec* theSpec);
long GetPictFile(FSSpec* theSpec);
long PutMovieFile(FSSpec* theSpec, ConstStr255Param title, ConstStr255Param defaultName);
long PutFile(FSSpec* theSpec, OSType fileType, OSType creator, ConstStr255Param title,
             ConstStr255Param defaultName);
