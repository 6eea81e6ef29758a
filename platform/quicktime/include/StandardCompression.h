// QuickTime 7 stand-in: the standard image compression dialog component ('scdi' 'imag').
//
// An instance keeps the spatial settings (codec type, codec, depth, quality), the temporal
// settings, the list of codec types the dialog may offer and the test picture it previews. The
// dialog is headless: SCRequestImageSettings and SCRequestSequenceSettings take the next answer a
// test queued (TLQT_QueueCompressionAnswer) and record what the dialog was shown with. Without a
// queued answer the dialog is cancelled (scUserCancelled).
//
// The settings state ('ssta') is an atom container holding one 'sptl' atom (codec type, depth,
// quality: 10 bytes, big-endian; the codec component is not kept) and one 'tprl' atom (quality,
// frame rate, key frame rate: 12 bytes, big-endian). Setting it checks both atoms' sizes first,
// so a damaged container changes nothing.
#pragma once
#include "AtomContainers.h"
#include "Components.h"
#include "ImageCompression.h"
#include "MacTypes.h"
#include "QuickDraw.h"

enum {
  StandardCompressionType = 'scdi',
  StandardCompressionSubType = 'imag',
};

// What SCGetInfo and SCSetInfo exchange.
enum {
  scSpatialSettingsType = 'sptl',   // SCSpatialSettings*
  scTemporalSettingsType = 'tprl',  // SCTemporalSettings*
  scCodecTypeListType = 'ctyl',     // Handle* of OSTypes (null: every codec); the component keeps a copy
  scSettingsStateType = 'ssta',     // QTAtomContainer*: Get makes a new container, Set reads one
};

// Results of the dialogs and of the settings calls.
enum {
  scUserCancelled = 1,  // the person cancelled the dialog
};

// Test image flags.
enum { scPreferCropping = 1, scPreferScaling = 2 };

#pragma pack(push, 2)
struct SCSpatialSettings {
  CodecType codecType;
  CodecComponent codec;
  short depth;
  CodecQ spatialQuality;
};
typedef struct SCSpatialSettings SCSpatialSettings;

struct SCTemporalSettings {
  CodecQ temporalQuality;
  Fixed frameRate;
  long keyFrameRate;
};
typedef struct SCTemporalSettings SCTemporalSettings;
#pragma pack(pop)
static_assert(sizeof(SCSpatialSettings) == 14, "SCSpatialSettings");
static_assert(sizeof(SCTemporalSettings) == 12, "SCTemporalSettings");

// badComponentInstance for anything but an open instance of the component; badComponentSelector
// for an unknown info type; paramErr for a null info pointer or a damaged settings state.
TL_API ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void* info);
TL_API ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void* info);
// The picture the dialog previews (the component keeps a copy; null: none). testRect is ignored.
TL_API ComponentResult SCSetTestImagePictHandle(ComponentInstance ci, PicHandle testPict, Rect* testRect,
                                                short testFlags);
// The dialogs: noErr with the chosen settings kept, scUserCancelled with the settings unchanged.
TL_API ComponentResult SCRequestImageSettings(ComponentInstance ci);
TL_API ComponentResult SCRequestSequenceSettings(ComponentInstance ci);
