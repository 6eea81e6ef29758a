// Video output sessions: the video output components ('vout') and their display modes, an output
// opened in a mode as a session (registered in gVideoOutputSessions; 4D code holds it as a
// longint), a copy of a movie played on it with its sound on the output's sound device and the
// output's clock as its master, and the host-form dialog "TL_Video_Output" in which the person
// picks an output and a mode (the choice kept as a component and the output's saved state).
#pragma once

#include "GenericList.h"
#include "HostArray.h"
#include "MacTypes.h"
#include "Movies.h"
#include "Windows.h"  // before SXDialog.h, which uses WindowRef
#include "SXDialog.h"
#include "VideoOutput.h"  // the QuickTime video output components

// A session: a zeroed block of 20 bytes, owned by the registry.
struct VideoOutputSession {
  Component component;
  long modeID;
  ComponentInstance instance;
  Component soundOutput;  // while a movie plays
  Component clock;        // while a movie plays
};
static_assert(sizeof(VideoOutputSession) == 20, "VideoOutputSession");

extern generic_list* gVideoOutputSessions;

long TL_GetVideoOutputs(CArray* components);
long TL_GetVideoOutputInfo(long component, unsigned char* type, unsigned char* name, CArray* modeIDs);
long TL_GetVideoOutputModeInfo(long component, long modeID, unsigned char* name, long* width, long* height,
                               long* hRes, long* vRes, double* refreshRate);
long TL_OpenVideoOutput(long component, long modeID, long* session);
long TL_CloseVideoOutput(long* session);
// Plays a copy of the movie on the session's output until it is done, the person cancels
// (Command-period or Escape) or the host process is asked to end.
long TL_PlayMovieOnVideoOutput(long session, long movie);
long TL_DoVideoOutputSettingsDialog(long* component, Handle* settings);

bool DoVideoOutputSelectionDialog(Component component, QTAtomContainer state, Component* chosen,
                                  QTAtomContainer* chosenState);
// The ID of the component's first mode of that name; 0 when none.
long GetVideoOutputModeID(Component component, ConstStr255Param modeName);
bool IsAVideoOutputSession(void* session);

// The registry (made when missing), and its end: every session closed, the registry destroyed.
void InitVideoOutput();
void DeinitVideoOutput();
void _DestroyVideoOutputSession(void* session, void* refCon);

// A copy of a live movie (its active segment too): memFullErr when it cannot be made.
OSErr CloneMovie(Movie movie, Movie* clone);
// The handlers of the movie's sound media (a handle of MediaHandler values; null when there is
// none) and the largest sample rate of their first descriptions.
OSErr CollectAudioMediaHandlers(Movie movie, Handle* handlers, UnsignedFixed* sampleRate);
OSErr SetupSoundOutputForVideoOutputComponent(Component soundOutput, UnsignedFixed sampleRate);
OSErr SetupSoundOutputComponentForMediaHandlers(Handle handlers, Component soundOutput);

// Whether a handle holds a saved state: at least a whole empty container (32 bytes) beginning
// with a container header.
bool HoldsAtomContainer(Handle h);

// The dialog on the host form "TL_Video_Output".
class SVideoOutputSelectionDialog : public SXDialog {
 public:
  // The output chosen before and its state (copied when it holds a container header).
  SVideoOutputSelectionDialog(const char* form, Component component, QTAtomContainer state);
  ~SVideoOutputSelectionDialog() override;

  void Close() override;
  void HandleItemHit(char* object, bool* done, bool* cancelled) override;
  void PostLoadData() override;

  // The selected output's component and instance (0 when none).
  Component SelectedComponent();
  ComponentInstance SelectedInstance();

 private:
  void BuildModeList();
  void ShowModeInfo();
  long Selected(const char* array);

  const char* fOutputNames;
  const char* fOutputIDs;
  const char* fOutputInstances;
  const char* fModeNames;
  const char* fModeIDs;
  const char* fWidth;
  const char* fHeight;
  const char* fHRes;
  const char* fVRes;
  const char* fFrameRate;
  const char* fOptions;
  const char* fOK;
  const char* fCancel;
  Component fComponent;
  QTAtomContainer fState;
};
