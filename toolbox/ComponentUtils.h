// Component Manager helpers: component information that sees through component aliases,
// opening, capturing, targeting and unregistering sets of components, writing and registering
// component alias resources, the pixel format of an image and a graphics importer's compressed
// data, and a report of the calls a component implements.
#pragma once

#include <stdio.h>

#include "Components.h"
#include "ImageImport.h"
#include "MacTypes.h"
#include "QDOffscreen.h"
#include "Windows.h"

// Components given a target as a set (the array is a Memory Manager pointer).
struct TargetedComponentsRec {
  long count;
  Component* components;
};
typedef TargetedComponentsRec* TargetedComponentsRecPtr;

// Components captured as a set shared by several users.
struct CapturedComponentsRec {
  long refCount;
  long count;
  Component* components;
};
typedef CapturedComponentsRec* CapturedComponentsRecPtr;

enum { kComponentMatchFlagsMask = 0x1000 };  // descriptions built here leave out flag 0x1000

// GetComponentInfo; with handles (each may be null, every one given must be empty, else -50),
// the handles an alias leaves empty are filled from the component it stands for.
OSErr Ost_GetComponentInfo(Component component, ComponentDescription* cd, Handle name, Handle info, Handle icon);
Boolean IsAliasComponent(Component component);
// Opens the first component of that type, subtype and manufacturer; -2003 when there is none.
OSErr GetAComponentInstance(ComponentInstance* instance, OSType type, OSType subtype, OSType manufacturer);
// Unregisters every matching component, the aliases first; the last unregistration's error.
OSErr UnregisterComponents(ComponentDescription* cd);
OSErr CaptureComponentMatchingInput(Component capturing, OSType type, OSType subtype, OSType manufacturer,
                                    Component* captured);
// *set: an existing set gains a user; else a new set of the components of that type and subtype
// by other manufacturers than the capturing component's, each captured by it.
OSErr CaptureComponentsMatchingCapturingComponent(Component capturing, OSType type, OSType subtype,
                                                  OSType manufacturer, CapturedComponentsRecPtr* set);
OSErr TargetComponentsMatchingTargetingComponent(Component targeting, OSType type, OSType subtype,
                                                 OSType manufacturer, TargetedComponentsRecPtr* set);
void DisposeTargetedComponentsRecPtr(TargetedComponentsRecPtr set);
// Adds an alias of the target to the file's resource fork and registers it.
OSErr RegisterAliasOfComponent(Component* alias, Component target, OSType aliasSubtype, UInt32 extraFlags,
                               const FSSpec* file, short registrationFlags);
// Adds an alias resource of the target to the file (with its name in a 'STR ' of the same ID).
OSErr AddAliasComponentToFile(Component target, OSType aliasSubtype, OSType aliasManufacturer, UInt32 extraFlags,
                              const FSSpec* file, ConstStr255Param name);

// The description's 'cspc' extension when it has one, else its depth.
OSErr GetPixelFormatFromImageDesc(ImageDescriptionHandle desc, OSType* pixelFormat);
ComponentResult GetNativePixelFormatFromGraphicsImporter(GraphicsImportComponent importer, OSType* pixelFormat);
// The importer's compressed data in a new handle (the caller's). Both answer the importer's
// results unchanged (32-bit Component Manager results included).
ComponentResult GetCompressedPixelDataInHandle(GraphicsImportComponent importer, Handle* data);

// Decodes the importer's image into a new graphics world of its natural bounds in its own pixel
// format (the caller's on success): -50 for null arguments, -108 when its compressed data cannot
// be read, the Image Compression Manager's errors (a format without a codec: noCodecErr).
ComponentResult DrawIntoAndGetGWorldFromGraphicsImporter(GraphicsImportComponent importer, GWorldPtr* world);

// Viewers for debugging importers: each shows images in a hidden colour window titled "Test" and
// waits for a click (the option key held stops mode 1 of ViewGraphicsImportDraw after an image).
void CheckImageFile(const FSSpec* theSpec, short mode);
// Mode 1: every image in turn; otherwise the current one. The importer's image index is put back.
void ViewGraphicsImportDraw(GraphicsImportComponent importer, short mode);
// Selects the image, sizes the window to it under its default matrix and draws it there; the
// importer's matrix and graphics world are put back.
OSErr ShowOneFrame(GraphicsImportComponent importer, WindowRef window, unsigned long imageIndex, Boolean show);
// Decompresses every image into the window's pixels with the decompressor: mode 0 one image at a
// time, mode 1 through a sequence; -50 for another mode, -8969 when the pixels cannot be locked.
OSErr ViewImageUsingDecompressor(GraphicsImportComponent importer, DecompressorComponent decompressor, short mode);

void PrintComponentDescription(const ComponentDescription* cd);
// One line per selector from first to last: "0x%04X IS supported" or "0x%04X IS NOT supported".
void ReportSupportedComponentCalls(FILE* out, ComponentInstance instance, short first, short last);
