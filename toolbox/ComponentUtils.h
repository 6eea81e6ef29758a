// Component Manager helpers: component information that sees through component aliases,
// opening, capturing, targeting and unregistering sets of components, writing and registering
// component alias resources, the pixel format of an image and a graphics importer's compressed
// data, and a report of the calls a component implements.
#pragma once

#include <stdio.h>

#include "Components.h"
#include "ImageImport.h"
#include "MacTypes.h"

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

void PrintComponentDescription(const ComponentDescription* cd);
// One line per selector from first to last: "0x%04X IS supported" or "0x%04X IS NOT supported".
void ReportSupportedComponentCalls(FILE* out, ComponentInstance instance, short first, short last);
