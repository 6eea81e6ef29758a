// QuickTime 7 stand-in: the Component Manager.
//
// A registry of components, each with a description (type, subtype, manufacturer, flags), a name,
// an information string, its public resources (the MIME type list of importers and exporters) and
// a behaviour chosen by its type. The library registers its built-in components when it loads:
//   'eat '  movie importers: 'MooV', 'AIFF', 'WAVE', 'TEXT', 'PICT', 'JPEG', 'PNGf', 'BMPf', the
//           generic graphics importer 'grip', and file-name extension importers 'mov ', 'aif ',
//           'wav ', 'txt ', 'pct ', 'jpg ', 'png ', 'bmp ' (flag movieImportSubTypeIsFileExtension)
//   'spit'  movie exporters: 'MooV', 'AIFF', 'WAVE', 'ULAW', 'TEXT', 'PICT', 'BMPf'
//   'grip'  graphics importers: 'PICT', 'JPEG', 'PNGf', 'BMPf', 'GIFf', 'TIFF', 'qtif' and the
//           generic importer 'grip' (ImageImport.h)
//   'grex'  graphics exporters: 'PICT', 'JPEG', 'PNGf', 'BMPf', 'TIFF' and the base exporter 'base'
//   'imco', 'imdc' compressors and decompressors: 'raw ', 'jpeg', 'png '
//   'barg'  the sequence grabber, 'sgch' 'vide' and 'soun' its channels (SequenceGrabber.h); 'play' 'std ' the standard movie controller and 'play' 'qtvr'
//           the QuickTime VR controller
// every one by manufacturer 'appl'.
//
// Component and ComponentInstance values are tokens, not addresses: they are never given twice,
// so a component that was unregistered or an instance that was closed is refused
// (invalidComponentID, badComponentInstance) instead of being followed. A Component may be given
// wherever a ComponentInstance is expected: the call then reaches the component itself, with one
// state kept per component (as a component called without an open instance).
//
// Search order: the built-in components in the order above; a registration goes before the
// components already registered unless it asks for registerComponentAfterExisting.
// SetDefaultComponent moves a component before the others of its type.
//
// Aliases: a 'thga' resource (ComponentAliasResource, big-endian) registered with
// RegisterComponentResource is a component of its own description whose behaviour is that of the
// component its aliased description finds (ResolveComponentAlias). An alias without a name
// resource has an empty name.
//
// Captured components are left out of FindNextComponent and CountComponents until they are
// uncaptured; the capturing component keeps using the captured one through its token.
#pragma once
#include "AtomContainers.h"
#include "MacTypes.h"
#include "QuickTimeErrors.h"

typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef long ComponentResult;

// Errors of the Component Manager.
enum {
  invalidComponentID = -3000,            // not a registered component (or an unregistered one)
  validInstancesExist = -3001,           // unregistering a component that has open instances
  componentNotCaptured = -3002,          // uncapturing a component nobody captured
  componentDontRegister = -3003,
  unresolvedComponentDLLErr = -3004,
  retryComponentRegistrationErr = -3005,
};
// Component results (ComponentResult, 32-bit).
static const ComponentResult badComponentInstance = (ComponentResult)0x80008001;  // not an open instance
static const ComponentResult badComponentSelector = (ComponentResult)0x80008002;  // call not implemented

enum { kAnyComponentType = 0, kAnyComponentSubType = 0, kAnyComponentManufacturer = 0, kAnyComponentFlagsMask = 0 };
enum { kAppleManufacturer = 'appl' };

// Component types and subtypes of the built-in components.
enum {
  MovieImportType = 'eat ',
  MovieExportType = 'spit',
  GraphicsImporterComponentType = 'grip',
  GraphicsExporterComponentType = 'grex',
  compressorComponentType = 'imco',
  decompressorComponentType = 'imdc',
  SeqGrabComponentType = 'barg',
  MovieControllerComponentType = 'play',
  kQTVRControllerSubType = 'qtvr',
  kBaseGraphicsExporterSubType = 'base',
  kQTFileTypeAIFF = 'AIFF',
  kQTFileTypeWave = 'WAVE',
  kQTFileTypeMuLaw = 'ULAW',
  kQTFileTypeText = 'TEXT',
  kQTFileTypePicture = 'PICT',
  kQTFileTypeJPEG = 'JPEG',
  kQTFileTypePNG = 'PNGf',
  kQTFileTypeBMP = 'BMPf',
  kRawCodecType = 'raw ',
  kJPEGCodecType = 'jpeg',
  kPNGCodecType = 'png ',
};

// Component flags.
enum {
  cmpIsMissing = 1L << 29,  // the component is registered but cannot be used
  cmpWantsRegisterMessage = (long)(1UL << 31),
};
// Flags of movie importers and exporters (graphics importers use the extension and MIME flags).
enum {
  canMovieImportHandles = 1L << 0,
  canMovieImportFiles = 1L << 1,
  hasMovieImportUserInterface = 1L << 2,
  canMovieExportHandles = 1L << 3,
  canMovieExportFiles = 1L << 4,
  hasMovieExportUserInterface = 1L << 5,
  dontAutoFileMovieImport = 1L << 6,
  canMovieExportAuxDataHandle = 1L << 7,
  canMovieImportValidateHandles = 1L << 8,
  canMovieImportValidateFile = 1L << 9,
  dontRegisterWithEasyOpen = 1L << 10,
  canMovieImportInPlace = 1L << 11,
  movieImportSubTypeIsFileExtension = 1L << 12,
  canMovieImportPartial = 1L << 13,
  hasMovieImportMIMEList = 1L << 14,
  canMovieExportFromProcedures = 1L << 15,
  canMovieExportValidateMovie = 1L << 16,
  movieExportNeedsResourceFork = 1L << 17,
  canMovieImportDataReferences = 1L << 18,
  movieExportMustGetSourceMediaType = 1L << 19,
  canMovieImportWithIdle = 1L << 20,
  canMovieImportValidateDataReferences = 1L << 21,
};
// Flags of graphics exporters.
enum {
  graphicsExporterIsBaseExporter = 1L << 0,
  graphicsExporterCanTranscode = 1L << 1,
  graphicsExporterUsesImageCompressor = 1L << 2,
};

// Registration flags.
enum {
  registerComponentGlobal = 1,
  registerComponentNoDuplicates = 2,
  registerComponentAfterExisting = 4,
  registerComponentAliasesOnly = 8,
};
// SetDefaultComponent flags (the component goes before every other one of its type either way).
enum {
  defaultComponentIdentical = 0,
  defaultComponentAnyFlags = 1,
  defaultComponentAnyManufacturer = 2,
  defaultComponentAnySubType = 4,
};

// Selectors every component answers.
enum {
  kComponentOpenSelect = -1,
  kComponentCloseSelect = -2,
  kComponentCanDoSelect = -3,
  kComponentVersionSelect = -4,
  kComponentRegisterSelect = -5,
  kComponentTargetSelect = -6,
  kComponentUnregisterSelect = -7,
  kComponentGetPublicResourceSelect = -10,
};

#pragma pack(push, 2)
struct ComponentDescription {
  OSType componentType;          // 0: any
  OSType componentSubType;       // 0: any
  OSType componentManufacturer;  // 0: any
  UInt32 componentFlags;
  UInt32 componentFlagsMask;  // a search compares the flags under this mask
};
typedef struct ComponentDescription ComponentDescription;

struct ResourceSpec {
  OSType resType;  // 0: none
  SInt16 resID;
};
typedef struct ResourceSpec ResourceSpec;

// A 'thng' resource's head.
struct ComponentResource {
  ComponentDescription cd;
  ResourceSpec component;
  ResourceSpec componentName;
  ResourceSpec componentInfo;
  ResourceSpec componentIcon;
};
typedef struct ComponentResource ComponentResource;
typedef ComponentResource* ComponentResourcePtr;
typedef ComponentResourcePtr* ComponentResourceHandle;

// A 'thga' resource: a component that stands for the component aliasCD finds.
struct ComponentAliasResource {
  ComponentResource cr;
  ComponentDescription aliasCD;
};
typedef struct ComponentAliasResource ComponentAliasResource;
#pragma pack(pop)

static_assert(sizeof(ComponentDescription) == 20, "ComponentDescription");
static_assert(sizeof(ResourceSpec) == 6, "ResourceSpec");
static_assert(sizeof(ComponentResource) == 44, "ComponentResource");
static_assert(sizeof(ComponentAliasResource) == 64, "ComponentAliasResource");
static_assert(offsetof(ComponentAliasResource, aliasCD) == 44, "ComponentAliasResource");

enum { kComponentAliasResourceType = 'thga', kComponentResourceType = 'thng' };

// ---- finding and describing components ----
// The next component after aComponent (0: the first) whose description matches: type, subtype
// and manufacturer equal unless 0 in looking, and (flags & mask) equal to (looking's flags & mask)
// with looking's mask. A null description matches every component. 0 after the last.
TL_API Component FindNextComponent(Component aComponent, ComponentDescription* looking);
TL_API long CountComponents(ComponentDescription* looking);
// The component's description (flags mask 0) and, in each handle given (resized), its name and
// information string as Pascal strings (empty handles when it has none) and its icon (empty).
// Given an instance, the description is that of the instance's component and its flags mask
// holds that Component. invalidComponentID for anything else.
TL_API OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                              Handle componentInfo, Handle componentIcon);
// The component an alias stands for; 0 when aComponent is not an alias (or its target is gone).
TL_API Component ResolveComponentAlias(Component aComponent);
// Open instances of the component (-1 ... never; invalidComponentID for an unknown one).
TL_API long CountComponentInstances(Component aComponent);
TL_API long GetComponentRefcon(ComponentInstance aComponentInstance);
TL_API void SetComponentRefcon(ComponentInstance aComponentInstance, long theRefcon);

// ---- instances ----
// Opening an alias opens the component it stands for, with the alias as the instance's component.
// A missing component (cmpIsMissing) or an alias whose target is gone cannot be opened. The calls
// answering an OSErr answer invalidComponentID for a value that is not an instance.
TL_API OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
TL_API ComponentInstance OpenComponent(Component aComponent);  // 0 on failure
TL_API OSErr CloseComponent(ComponentInstance aComponentInstance);
// The first component (in search order) of that type and subtype (0: any subtype).
TL_API OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
TL_API ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);
TL_API OSErr GetComponentInstanceError(ComponentInstance aComponentInstance);
TL_API void SetComponentInstanceError(ComponentInstance aComponentInstance, OSErr theError);
// The component's version (major in the high 16 bits); badComponentInstance for a bad value.
TL_API long GetComponentVersion(ComponentInstance ci);
// 1 when the component implements the selector, else 0.
TL_API long ComponentFunctionImplemented(ComponentInstance ci, short ftnNumber);
TL_API ComponentResult CallComponentCanDo(ComponentInstance ci, short ftnNumber);
// Tells the component which component to call on its behalf (kept by the component).
TL_API ComponentResult ComponentSetTarget(ComponentInstance ci, ComponentInstance target);

// ---- registration ----
// Registers the component of a 'thga' resource (the handle's bytes, big-endian); its name and
// information come from the 'STR ' resources its resource references name, read from the current
// resource chain now. 0 when the bytes are not an alias resource, when its aliased description
// finds no component, or (registerComponentNoDuplicates) when an equal description is registered.
TL_API Component RegisterComponentResource(ComponentResourceHandle cr, short global);
// Registers every 'thga' resource of an open resource file; the number registered, or a negative
// Resource Manager error.
TL_API long RegisterComponentResourceFile(short resRefnum, short global);
// validInstancesExist while instances are open; aliases of it stay registered and no longer resolve.
TL_API OSErr UnregisterComponent(Component aComponent);
TL_API OSErr SetDefaultComponent(Component aComponent, short flags);
// Hides capturedComponent from searches; answers it (for the capturer's use) or 0 when it is
// already captured or either component is unknown.
TL_API Component CaptureComponent(Component capturedComponent, Component capturingComponent);
TL_API OSErr UncaptureComponent(Component aComponent);
// A copy of one of the component's public resources ('mime' 1: its MIME type list, an atom
// container); resNotFound when it has none.
TL_API OSErr GetComponentPublicResource(Component aComponent, OSType resourceType, short resourceID,
                                        Handle* theResource);
TL_API OSErr GetComponentResource(Component aComponent, OSType resType, short resID, Handle* theResource);
