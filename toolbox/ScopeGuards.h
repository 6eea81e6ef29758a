// Scope guards over the Toolbox's global state: the constructor saves the state and makes the
// change, the destructor puts the saved state back on every way out of the block (also while an
// exception from operator new unwinds). Guards are built on the stack, never copied, and nest.
// SQTML guards work on the QuickTime side, the others on the host side.
//
// The owning guards at the end hold a handle, a pointer, a component instance or a movie that
// the block made, and free it on every way out, so that no path has to free it by hand.
#pragma once

#include "MacMemory.h"
#include "MacTypes.h"
#include "QuickDraw.h"
#include "Resources.h"

struct PixMap;
struct ComponentInstanceRecord;  // ComponentInstance
struct MovieType;                // Movie

#define TL_NO_COPY(Class)           \
  Class(const Class&) = delete;     \
  Class& operator=(const Class&) = delete

// Makes a port current (also a null one) and restores the previous port.
class SQTMLPortSetter {
 public:
  explicit SQTMLPortSetter(GrafPtr port);
  ~SQTMLPortSetter();
  TL_NO_COPY(SQTMLPortSetter);

 private:
  GrafPtr fSavedPort;
};

// The same, host side: the port guard of the plug-in's dialogs and areas.
class SPortSetter {
 public:
  explicit SPortSetter(GrafPtr port);
  ~SPortSetter();
  TL_NO_COPY(SPortSetter);

 private:
  GrafPtr fSavedPort;
};

// Makes a graphics world and device current and restores the previous pair.
class SQTMLGWorldSetter {
 public:
  SQTMLGWorldSetter(CGrafPtr world, GDHandle device);
  ~SQTMLGWorldSetter();
  TL_NO_COPY(SQTMLGWorldSetter);

 private:
  CGrafPtr fSavedPort;
  GDHandle fSavedDevice;
};

// Saves the foreground and background colours and restores them.
class SQTMLColorState {
 public:
  SQTMLColorState();
  ~SQTMLColorState();
  TL_NO_COPY(SQTMLColorState);

 private:
  RGBColor fSavedForeColor;
  RGBColor fSavedBackColor;
};

// Saves the pixels state of a world's pixel map and restores it (inert for a null world).
class SQTMLPixelsState {
 public:
  explicit SQTMLPixelsState(GWorldPtr world);
  ~SQTMLPixelsState();
  TL_NO_COPY(SQTMLPixelsState);

 private:
  struct PixMap** fPixMap;  // PixMapHandle
  UInt32 fSavedState;       // GWorldFlags
};

// Locks a QuickTime-side handle for the scope and puts its lock state back (inert for null).
class SQTMLHandleLocker {
 public:
  explicit SQTMLHandleLocker(Handle h);
  ~SQTMLHandleLocker();
  TL_NO_COPY(SQTMLHandleLocker);

 private:
  Handle fHandle;
  Boolean fWasLocked;
};

// The same for a host-side handle.
class SHandleLocker {
 public:
  explicit SHandleLocker(Handle h);
  ~SHandleLocker();
  TL_NO_COPY(SHandleLocker);

 private:
  Handle fHandle;
  Boolean fWasLocked;
};

// Makes a resource file current; UseResFile is called only when it is not current already.
// Without an argument the guard makes nothing current and puts back the file current at its
// construction, whatever the guarded code made current (opening a resource file does).
class SResFileSetter {
 public:
  explicit SResFileSetter(short resFile);
  SResFileSetter();
  ~SResFileSetter();
  TL_NO_COPY(SResFileSetter);

 private:
  short fSavedResFile;
  short fWantedResFile;
};

// Saves the current port's text font, size, face and mode; restores them on the port that is
// current when the guard is destroyed.
class SQTMLTextState {
 public:
  SQTMLTextState();
  ~SQTMLTextState();
  TL_NO_COPY(SQTMLTextState);

 private:
  short fFont;
  short fSize;
  short fFace;
  short fMode;
};

// The same, host side.
class STextState {
 public:
  STextState();
  ~STextState();
  TL_NO_COPY(STextState);

 private:
  short fFont;
  short fSize;
  short fFace;
  short fMode;
};

// Makes the colour window-manager port current and restores the previous port.
class SQTMLWMgrPortSetter {
 public:
  SQTMLWMgrPortSetter();
  ~SQTMLWMgrPortSetter();
  TL_NO_COPY(SQTMLWMgrPortSetter);

 private:
  GrafPtr fSavedPort;
};

// ---- owning guards ----

// Owns one object (null: none) and frees it with Free when the guard ends. Get (or the
// conversion) lends it; Out frees what is held and lends the guard's slot to a call that makes a
// new object into an out parameter; Release gives the object up to the caller, who owns it from
// then on; Reset frees what is held and takes another.
template <typename T, void (*Free)(T)>
class SOwner {
 public:
  explicit SOwner(T object = nullptr) : fObject(object) {}
  ~SOwner() { Reset(); }
  TL_NO_COPY(SOwner);

  T Get() const { return fObject; }
  operator T() const { return fObject; }
  T* Out() {
    Reset();
    return &fObject;
  }
  T Release() {
    T object = fObject;
    fObject = nullptr;
    return object;
  }
  void Reset(T object = nullptr) {
    if (fObject != nullptr) Free(fObject);
    fObject = object;
  }

 private:
  T fObject;
};

template <typename H>
inline void DisposeHandleOfType(H h) {
  DisposeHandle(reinterpret_cast<Handle>(h));
}
void CloseOwnedComponent(ComponentInstanceRecord* instance);  // CloseComponent
void DisposeOwnedMovie(MovieType* movie);                      // DisposeMovie

// A handle of any handle type (PicHandle, ImageDescriptionHandle...), and a plain one.
template <typename H>
using SOwnedHandleOf = SOwner<H, DisposeHandleOfType<H>>;
using SOwnedHandle = SOwnedHandleOf<Handle>;
using SOwnedPtr = SOwner<Ptr, DisposePtr>;
using SOwnedComponent = SOwner<ComponentInstanceRecord*, CloseOwnedComponent>;
using SOwnedMovie = SOwner<MovieType*, DisposeOwnedMovie>;
