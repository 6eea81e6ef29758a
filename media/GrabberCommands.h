// The capture commands: the movie file a capture area records to and its largest size, the
// preview and the recording, still pictures, the channels (placement, usage, settings and their
// dialog), and the charger process that gives every recording capture area's sequence grabber
// its idle time while the 4D code that started the recording waits.
//
// Every command first checks its area reference: -50 when it is no live capture area or the area
// has no sequence grabber (an area in a list form, a printed form or in design mode). A channel
// reference is the address of one of the area's channel slots; -9406 for one that is not the
// area's or whose slot holds no channel. -9402 when the grabber is in a mode that forbids the
// change. Outputs are cleared first.
#pragma once

#include "MacTypes.h"

class CArray;
class CTextBlock;
class CXArea;
struct Picture;
typedef Picture** PicHandle;

long TL_SetGrabberOutput(long area, CTextBlock* path);
long TL_GetGrabberOutput(long area, CTextBlock* path);
long TL_StartPreview(long area);
long TL_StopPreview(long area);
long TL_StartRecording(long area);
long TL_StopRecording(long area);
// Kilobytes; -1: no limit; below -1: -50.
long TL_SetMaxGrabberOutputSize(long area, long size);
long TL_GetMaxGrabberOutputSize(long area, long* size);
long TL_GetGrabberMode(long area, long* previewing, long* recording, long* paused);
long TL_GrabPict(long area, PicHandle* picture);
long TL_NewChannel(long area, long* channel, unsigned char* type);
long TL_DisposeChannel(long area, long* channel);
long TL_GetGrabberChannels(long area, CArray* channels, CArray* types);
long TL_GetSourceDimensions(long area, long channel, long* width, long* height);
long TL_GetChannelRect(long area, long channel, long* left, long* top, long* right, long* bottom);
long TL_SetChannelUsage(long area, long channel, long usage);
long TL_GetChannelUsage(long area, long channel, long* usage);
long TL_ChannelSettingsDialog(long area, long channel);
long TL_SetChannelSettings(long area, long channel, Handle settings);
long TL_GetChannelSettings(long area, long channel, Handle* settings);

// ---- functions no command reaches ----
long TL_PauseGrabber(long area);
// -9402 unless paused.
long TL_ResumeGrabber(long area);
// Only the checks: -50, -9406, else 0; the text is left alone.
long TL_SetChannelOutput(long area, long channel, CTextBlock* text);
long TL_GetChannelOutput(long area, long channel, CTextBlock* text);

// ---- the charger process "$TavlinCharger" ----
// Wakes the charger (and lets it run) when it exists; otherwise starts it, except on 4D Server.
// The host's error in starting it.
long StartCharger();
// The charger's body: until the host ends the process, one turn of every capture area that
// records, frozen while none does.
void ChargerProcess();
// The charger's turn for one capture area (a CXAreaProc; data: the long counter of the areas
// that are recording).
void TaskGrabber(CXArea* area, void* counter);
// Unfreezes the charger when it exists.
void WakeupCharger();
// A turn of a movie area's playing movie (a CXAreaProc; data: the long counter of the movies
// that had one).
void TaskMovie(CXArea* area, void* counter);
