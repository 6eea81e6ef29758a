// QuickTime 7 stand-in: video output components ('vout': displays and video devices a movie can
// play on instead of the screen), the sound output components they name ('sdev') and their
// clocks ('clok') (src/VideoOutput.cpp).
//
// The library registers no video output; a test registers each one with its display modes, the
// optional calls it implements (QTVideoOutputCustomConfigureDisplay, GetIndSoundOutput,
// GetClock: ComponentFunctionImplemented tells) and its sound device's sample rates
// (PlaybackTesting.h). A video output is called on an instance or on the component itself (one
// state each). Its display mode list is an atom container: one 'qdmi' atom per mode (its ID the
// mode ID) with 'name' (a Pascal string's characters), 'dimn' (width, height: big-endian longs),
// 'resl' (horizontal, vertical resolution: big-endian Fixed) and 'refr' (big-endian Fixed).
// Begin takes the device for the caller (videoOutputInUseErr while another instance has begun;
// the mode cannot change then); End gives it back. The graphics world is the output's own, of
// its mode's size. Its state (QTVideoOutputSaveState) is an atom container of the mode ('mode'
// ID 1, a big-endian long) and the client name ('clnt' ID 1).
#pragma once
#include "AtomContainers.h"
#include "Components.h"
#include "Dialogs.h"
#include "QDOffscreen.h"

enum {
  QTVideoOutputComponentType = 'vout',
  kSoundOutputDeviceType = 'sdev',
  clockComponentType = 'clok',
};
enum {
  kQTVODisplayModeItem = 'qdmi',
  kQTVODimensions = 'dimn',
  kQTVOResolution = 'resl',
  kQTVORefreshRate = 'refr',
  kQTVOName = 'name',
};
// The selectors of the calls a video output may leave out.
enum {
  kQTVideoOutputCustomConfigureDisplaySelect = 9,
  kQTVideoOutputGetIndSoundOutputSelect = 14,
  kQTVideoOutputGetClockSelect = 15,
};
enum { videoOutputInUseErr = -2090 };

typedef ComponentInstance QTVideoOutputComponent;

// A new container (the caller disposes of it).
TL_API ComponentResult QTVideoOutputGetDisplayModeList(QTVideoOutputComponent vo, QTAtomContainer* outDisplayModeList);
// paramErr for a mode the output does not have.
TL_API ComponentResult QTVideoOutputSetDisplayMode(QTVideoOutputComponent vo, long displayModeID);
// 0 until a mode is set.
TL_API ComponentResult QTVideoOutputGetDisplayMode(QTVideoOutputComponent vo, long* displayModeID);
TL_API ComponentResult QTVideoOutputSetClientName(QTVideoOutputComponent vo, ConstStr255Param str);
TL_API ComponentResult QTVideoOutputGetClientName(QTVideoOutputComponent vo, Str255 str);
TL_API ComponentResult QTVideoOutputBegin(QTVideoOutputComponent vo);
// paramErr when the instance has not begun.
TL_API ComponentResult QTVideoOutputEnd(QTVideoOutputComponent vo);
// paramErr unless the instance has begun; the world is the output's (not the caller's to
// dispose of).
TL_API ComponentResult QTVideoOutputGetGWorld(QTVideoOutputComponent vo, GWorldPtr* gw);
// The index-th sound output (1: the output's sound device); paramErr for another index.
TL_API ComponentResult QTVideoOutputGetIndSoundOutput(QTVideoOutputComponent vo, long index, Component* outputComponent);
// The output's clock (a component instance the output owns).
TL_API ComponentResult QTVideoOutputGetClock(QTVideoOutputComponent vo, ComponentInstance* clock);
// The output's own configuration dialog: its answer is the one a test queued (PlaybackTesting.h).
TL_API ComponentResult QTVideoOutputCustomConfigureDisplay(QTVideoOutputComponent vo, ModalFilterUPP filter);
TL_API ComponentResult QTVideoOutputSaveState(QTVideoOutputComponent vo, QTAtomContainer* state);
// paramErr for a container that is not a state of a video output (a mode it does not have).
TL_API ComponentResult QTVideoOutputRestoreState(QTVideoOutputComponent vo, QTAtomContainer state);

// ---- sound output components (the Sound Manager's calls on them) ----
// 'srav' (siSampleRateAvailable): infoPtr is a SoundInfoList, filled with the rates' count and a
// new handle of UnsignedFixed rates the caller disposes of. 'srat' (siSampleRate): infoPtr
// points to an UnsignedFixed, read (set) or written (get). siUnknownInfoType for another
// selector; paramErr for a rate the device does not offer.
enum { siSampleRateAvailable = 'srav', siSampleRate = 'srat' };
enum { siUnknownInfoType = -231 };
#pragma pack(push, 2)
struct SoundInfoList {
  short count;
  Handle infoHandle;
};
#pragma pack(pop)
typedef struct SoundInfoList SoundInfoList;
TL_API OSErr GetSoundOutputInfo(Component outputDevice, OSType selector, void* infoPtr);
TL_API OSErr SetSoundOutputInfo(Component outputDevice, OSType selector, const void* infoPtr);

// The sound output component a sound media's handler plays to (0: the default output).
// badComponentSelector for a handler of another media type.
TL_API ComponentResult MediaSetSoundOutputComponent(ComponentInstance mh, Component outputComponent);
TL_API ComponentResult MediaGetSoundOutputComponent(ComponentInstance mh, Component* outputComponent);
