// QuickTime 7 stand-in: video effects and the standard parameter dialog.
//
// An effect is a decompressor component ('imdc') whose subtype is the effect type. Each effect
// takes a number of sources (0 for a generator such as 'fire'); its parameter description
// (ImageCodecGetParameterList) is an atom container whose root 'srcs' atom of ID 1 holds that
// number as a big-endian long. Built-in effects (manufacturer 'appl'):
//
//   'dslv' Cross Fade (2 sources)   'smpt' Wipe (2)   'push' Push (2)   'blur' Blur (1)
//   'fire' Fire (0)
//
// The effects list (QTGetEffectsList) is an atom container holding, for effect i (1-based, in
// the registry's search order), root atoms 'type' (the effect type, big-endian), 'name' (its
// name's characters), 'manu' (manufacturer, big-endian) and 'vers' (version, big-endian), each
// with ID i.
//
// An effect track is a video track whose sample description is the effect's image description
// (its format is the effect type) and whose samples are effect parameter containers: the root
// 'what' atom of ID 1 holds the effect type, and 'src ' atoms of ID n name the effect's sources,
// which the track's media input map ties to other tracks (Movies.h, "media input maps"). The
// stand-in does not render effects: an effect track draws nothing.
//
// The standard parameter dialog is headless: a test queues what the person does
// (TLQT_QueueEffectDialogAnswer: how many events pass before the dialog ends, and which effect
// of the list is confirmed, or a cancel). A dialog without a queued answer is cancelled at its
// first event, and one that has not ended after the cap's number of events is cancelled and
// counted (TLQT_EffectDialogCapsReached), so that an event loop over the dialog always ends.
#pragma once
#include "AtomContainers.h"
#include "Components.h"
#include "Events.h"
#include "ImageCompression.h"
#include "MacTypes.h"
#include "QuickDraw.h"

typedef long QTParameterDialog;
typedef long QTParameterDialogOptions;

enum {
  kEffectTypeAtom = 'type',
  kEffectNameAtom = 'name',
  kEffectManufacturerAtom = 'manu',
  kEffectVersionAtom = 'vers',
  kParameterWhatName = 'what',
  kEffectSourceName = 'src ',
  kParameterSourceCountName = 'srcs',
};

enum {
  kCrossFadeTransitionType = 'dslv',
  kWipeTransitionType = 'smpt',
  kPushTransitionType = 'push',
  kBlurImageFilterType = 'blur',
  kFireGeneratorType = 'fire',
};

// Actions of QTStandardParameterDialogDoAction.
enum { pdActionSetPreviewPicture = 6 };

// The record of pdActionSetPreviewPicture: the picture shown for a source (1-based).
#pragma pack(push, 2)
struct QTParamPreviewRecord {
  long sourceID;
  PicHandle sourcePicture;
};
#pragma pack(pop)
static_assert(sizeof(QTParamPreviewRecord) == 8, "QTParamPreviewRecord");

enum { kImageCodecGetParameterListSelect = 0x0024 };

// A new list (the caller's) of the effects that take at least minSources and at most maxSources
// sources (-1: no bound); an empty container when none does. getOptions is ignored.
TL_API OSErr QTGetEffectsList(QTAtomContainer* returnedList, long minSources, long maxSources, long getOptions);
// A new image description (the caller's) for the effect: size 86, format the effect type,
// version 0, 72 dpi, one frame, depth 24, no colour table, the effect's name; vendor, qualities
// and size are left 0. noCodecErr when no effect of that type is installed.
TL_API OSErr MakeImageDescriptionForEffect(OSType effectType, ImageDescriptionHandle* idh);
// The effect's parameter description: a new container (the caller's). badComponentSelector for a
// decompressor that is not an effect.
TL_API ComponentResult ImageCodecGetParameterList(ComponentInstance ci, QTAtomContainer* parameterDescription);

// Opens the dialog over a list of effects and the parameters it edits (both stay the caller's and
// must live until the dialog is dismissed). paramErr for a damaged list or parameters, or while
// another dialog is open.
TL_API OSErr QTCreateStandardParameterDialog(QTAtomContainer effectList, QTAtomContainer parameters,
                                             QTParameterDialogOptions dialogOptions,
                                             QTParameterDialog* createdDialog);
// One event for the dialog: codecParameterDialogConfirm (-8986) when the person confirmed (the
// chosen effect's type is then the parameters' root 'what' atom of ID 1), userCanceledErr when
// they cancelled, noErr while the dialog goes on; paramErr for a dialog that is not open.
TL_API OSErr QTIsStandardParameterDialogEvent(EventRecord* pEvent, QTParameterDialog createdDialog);
TL_API OSErr QTDismissStandardParameterDialog(QTParameterDialog createdDialog);
// pdActionSetPreviewPicture with a QTParamPreviewRecord: the picture is shown for its source
// (the handle stays the caller's). featureUnsupported for other actions.
TL_API OSErr QTStandardParameterDialogDoAction(QTParameterDialog createdDialog, long action, void* params);
