// The importer factory: opens graphics importer components for every kind of image source (a
// file, a URL, data in a handle or a buffer, PICT data, host data and host pictures), gives them
// their data, and keeps two registries, of the bare importer components it opened and of the
// importer objects it made, so that callers can test what they hold and shut-down can close
// whatever is left.
//
// Each opener has a component form (out: a component instance) and an object form (out: a
// CImporter, which owns its component). Every opener clears its out value first, opens the
// component with the colour window-manager port current, and registers each component instance
// it opened, also when a later step fails: the caller destroys what it was handed with
// DestroyImporter, on an error too.
//
// An importer given data from memory reads a private copy, which it owns: DestroyImporter closes
// the component, then disposes of the copy. PICT data go to the 'PICT' importer as a PICT file:
// a 512-byte zero header, then the picture; the caller's picture is never changed.
//
// Also here: five small colour and row-bytes helpers.
#pragma once

#include "Components.h"
#include "Files.h"
#include "GenericList.h"
#include "ImageImport.h"
#include "MacTypes.h"
#include "QuickDraw.h"

class CImporter;

class CImporterFactory {
 public:
  CImporterFactory() = default;
  virtual ~CImporterFactory() = default;
  CImporterFactory(const CImporterFactory&) = delete;
  CImporterFactory& operator=(const CImporterFactory&) = delete;

  // A new, empty importer object; null when there is no memory.
  virtual CImporter* CreateImporter();

  // ---- openers, component form ----
  static OSErr NewImporter(OSType subtype, ComponentInstance* importer);
  static OSErr NewImporterForFile(const FSSpec* file, ComponentInstance* importer);
  // url: a handle holding a C string (its NUL may be missing: the handle's end ends it).
  static OSErr NewImporterForURL(Handle url, ComponentInstance* importer);
  // length characters (0 or more; paramErr when negative), a NUL added.
  static OSErr NewImporterForURL(const char* url, long length, ComponentInstance* importer);
  static OSErr NewImporterForData(Handle data, OSType subtype, ComponentInstance* importer);
  static OSErr NewImporterForBuffer(const void* buffer, long size, OSType subtype, ComponentInstance* importer);
  static OSErr NewImporterForPict(PicHandle picture, ComponentInstance* importer);
  static OSErr NewImporterForASIData(Handle data, OSType subtype, ComponentInstance* importer);
  // The host picture whole, trailer included, follows the 512-byte header.
  static OSErr NewImporterForASIPict(PicHandle picture, ComponentInstance* importer);

  // ---- openers, object form: the object is registered and handed out whatever the opening
  // answers (memFullErr when it cannot be made) ----
  static OSErr NewImporter(OSType subtype, CImporter** importer);
  static OSErr NewImporterForFile(const FSSpec* file, CImporter** importer);
  static OSErr NewImporterForURL(Handle url, CImporter** importer);
  static OSErr NewImporterForURL(const char* url, long length, CImporter** importer);
  static OSErr NewImporterForData(Handle data, OSType subtype, CImporter** importer);
  static OSErr NewImporterForBuffer(const void* buffer, long size, OSType subtype, CImporter** importer);
  static OSErr NewImporterForPict(PicHandle picture, CImporter** importer);
  static OSErr NewImporterForASIData(Handle data, OSType subtype, CImporter** importer);
  static OSErr NewImporterForASIPict(PicHandle picture, CImporter** importer);

  // ---- data: a new private copy replaces the importer's data; the copy it read before is
  // disposed of on success, the new one on failure ----
  static OSErr SetImporterData(ComponentInstance importer, Handle data);
  static OSErr SetImporterASIData(ComponentInstance importer, Handle data);
  static OSErr SetImporterPictData(ComponentInstance importer, PicHandle picture);
  static OSErr SetImporterASIPictData(ComponentInstance importer, PicHandle picture);
  static OSErr SetImporterData(CImporter* importer, Handle data);
  static OSErr SetImporterASIData(CImporter* importer, Handle data);
  static OSErr SetImporterPictData(CImporter* importer, PicHandle picture);
  static OSErr SetImporterASIPictData(CImporter* importer, PicHandle picture);
  // A copy of the data the importer reads from memory, QuickTime side or host side; null (and
  // noErr) when it reads none.
  static OSErr GetImporterData(ComponentInstance importer, Handle* data);
  static OSErr GetImporterASIData(ComponentInstance importer, Handle* data);
  static OSErr GetImporterData(CImporter* importer, Handle* data);
  static OSErr GetImporterASIData(CImporter* importer, Handle* data);

  // ---- registries ----
  static OSErr LinkImporter(CImporter* importer);
  static void UnlinkImporter(CImporter* importer);
  static Boolean IsAnImporter(const CImporter* importer);
  static OSErr LinkComponent(ComponentInstance importer);
  static void UnlinkComponent(ComponentInstance importer);
  static Boolean IsAComponent(ComponentInstance importer);

  // Null, or what the registry does not hold, is ignored (so destroying twice does nothing).
  static void DestroyImporter(CImporter* importer);
  static void DestroyImporter(ComponentInstance importer);

  // Start-up: makes each registry that is missing. Shut-down: destroys every object, then every
  // component left, and both registries.
  static void InitFactory();
  static void DeinitFactory();

  static CImporterFactory* fImporterFactory;
  static generic_list* fComponents;
  static generic_list* fImporters;

 private:
  // Makes a registered object and opens its component with the opener.
  template <class Opener>
  static OSErr OpenObject(CImporter** out, Opener open);
  static void _DestroyImporter(void* importer, void* refCon);
  static void _DestroyComponent(void* importer, void* refCon);
};

extern CImporterFactory gImporterFactory;

// ---- colour and row-bytes helpers ----
// Bytes per row of a pixel map (depths 1, 2, 4, 8, 16, 24, 32; 0 for others), rounded up to even.
short CalcRowBytes(long width, long depth);
// 0x00RRGGBB to a colour whose components repeat each byte (b x 257), and back (high bytes).
RGBColor Color32ToRGB(long color);
long RGBToColor32(const RGBColor* color);
Boolean EqualRGB(const RGBColor* a, const RGBColor* b);
Boolean EqualColor32(long a, long b);  // the low 24 bits
