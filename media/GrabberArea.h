// The capture area: the plug-in area `TLGrabber_Area` that opens a sequence grabber on the
// area's port in an input form, holds up to four capture channels (video or sound) placed inside
// the area, shows the video preview, copies a still picture to the scrap and records to a movie
// file under the capture commands (GrabberCommands.cpp).
//
// A channel reference handed to 4D is the address of the channel's slot in its area; it means
// something only to the area that holds it.
#pragma once

#include "Files.h"
#include "MacTypes.h"
#include "SequenceGrabber.h"
#include "XArea.h"
#include "XAreaManager.h"

// One of the four channel slots of a capture area (channel 0: a free slot).
struct GrabberChannel {
  SGChannel channel;
  OSType channelType;
  Rect bounds;  // relative to the area's top-left corner
};

enum { kGrabberChannelSlots = 4 };

class CTLGrabberArea : public CXArea {
 public:
  CTLGrabberArea();
  ~CTLGrabberArea() override;

  void InitAreaPort(GrafPtr port, Rect* rect) override;
  void DoIdle() override;
  void DoCursor(Point* where) override;
  bool DoMouseDown(EventRecord* event) override;
  bool DoKeyEvent(EventRecord* event) override;
  void DoSwitchPageIn() override;
  void DoSwitchPageOut() override;
  void DoScroll(Rect* rect) override;
  void DoDraw() override;
  void DoUndo() override;
  void DoCut() override;
  void DoCopy() override;
  void DoPaste() override;
  void DoClear() override;
  void DoSelectAll() override;
  void InstallMenus() override;
  void DeInstallMenus() override;
  void DoMenuCommand(short menu, short item) override;
  void DoSetupMenus(MenuRef menu) override;
  bool CanBeSelected() override;
  void SetupAreaRect(Rect* rect) override;

  // ---- channels ----
  // A new channel of the type in the first free slot; -9405 when all four are used.
  long NewChannel(OSType channelType, GrabberChannel** channelRef);
  // -9406 unless the reference is one of this area's slots; the slot is cleared in every case.
  long DisposeChannel(GrabberChannel* channelRef);
  // 1 to 4 for a slot of this area, 0 for anything else.
  short GetGrabberChannelRefIndex(const GrabberChannel* channelRef) const;
  GrabberChannel* ChannelSlot(short index) { return &fChannels[index - 1]; }  // index 1 to 4
  long GetChannelRect(short index, Rect* rect);
  long SetChannelRect(short index, Rect* rect);
  void SetupChannelPlacement(short index);
  void SetupAllChannelPlacements();
  static void FitChannelRect(const Rect* source, const Rect* frame, Rect* result, bool centre);

  // ---- the grabber ----
  // One idle turn of the sequence grabber (from DoIdle and from the charger process).
  void GrabberTask();
  // The grabber failed while recording (its idle answered the error: the disk or the output is
  // full, the device fails): the recording is stopped, which writes the movie of what was
  // recorded, the preview that ran before it comes back, the area is redrawn, and the failure
  // is kept until TakeRecordingFailure, so that the 4D code learns why the recording is over.
  void EndFailedRecording(long error);
  // The failure that ended the last recording on its own (0 when none); forgotten once taken.
  long TakeRecordingFailure();
  long SetVisible(bool visible);
  bool IsVisible() const { return fVisible != 0; }
  SeqGrabComponent GetSequenceGrabber() const { return fSequenceGrabber; }
  // The rectangle a still picture is grabbed from: the bounds of the first slot with a channel
  // and non-empty bounds, in window coordinates; empty when there is none.
  void GetGrabRect(Rect* rect);
  // Pauses, grabs a still picture of the grab rectangle and restores the pause state.
  long GrabPicture(PicHandle* picture);

  // The recording state the capture commands keep.
  bool fPreviewing;
  FSSpec fOutputFile;     // empty (volume 0, parent 0, empty name) until set
  long fMaxOutputSize;    // kilobytes; -1: no limit
  SGOutput fOutput;       // 0 when none; owned

 private:
  void ClearSlot(GrabberChannel* slot);

  unsigned char fVisible;
  SeqGrabComponent fSequenceGrabber;  // owned
  long fRecordingFailure = 0;
  GrabberChannel fChannels[kGrabberChannelSlots];
};

class CTLGrabberAreaManager : public CXAreaManager {
 public:
  CXArea* CreateArea() override;
  void DoDrawStructure(Rect* rect, Str255 name, long modifiers) override;
};

extern CTLGrabberAreaManager* gTLGrabberAreaManager;

void InitTLGrabberArea();
void DeinitTLGrabberArea();
// The live capture area the reference names, or null.
CTLGrabberArea* AsGrabberArea(long area);
