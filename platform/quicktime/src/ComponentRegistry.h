// Inside the Component Manager: what a component knows about itself and the state of its
// instances. Each kind of component (movie importer, graphics importer...) has one state class;
// NewComponentState picks it by the component's type, and the calls of that kind find their
// instance's state with StateAs. A kind's behaviour (importing, decoding...) goes into its class.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Components.h"
#include "Movies.h"

namespace tlqt {

// One format of a MIME type list: its description, its MIME types and its file-name extensions
// (comma-separated).
struct ComponentFormat {
  std::string description;
  std::string mimeTypes;
  std::string extensions;
};

// What a component is: fixed once it is registered (shared with the states made from it, so an
// instance outlives nothing it points to).
struct ComponentTraits {
  ComponentDescription desc{};  // flags mask 0
  std::string name;             // empty: none
  std::string info;
  long version = 0;
  std::vector<char> mimeList;   // the bytes of its MIME type list (an atom container); empty: none
  OSType fileType = 0;          // graphics exporters: default file type and creator
  OSType creator = 0;
  OSType extension = 0;         // movie and graphics exporters: the extension of the files they write
  OSType sourceMediaType = 0;   // movie exporters: the media they export (0: the whole movie)
  long effectSources = -1;      // effects ('imdc'): the number of sources they take; -1: not an effect
};
using TraitsPtr = std::shared_ptr<const ComponentTraits>;

// The state of one instance, or of a component called as its own instance.
class CComponentState {
 public:
  CComponentState(Component component, TraitsPtr traits);
  virtual ~CComponentState();
  CComponentState(const CComponentState&) = delete;
  CComponentState& operator=(const CComponentState&) = delete;

  // The selectors this kind answers (the Component Manager's own: open, close, can do, version,
  // target, and public resources when it has a MIME list).
  virtual bool Implements(short selector) const;
  // Called when an instance has just been made: an error keeps it from opening.
  virtual OSErr Opened() { return noErr; }
  // Called by CloseComponent before the instance goes (it may close instances of its own).
  virtual void Closing() {}

  // The component whose behaviour this is (for an alias: the component it stands for).
  Component BehaviourComponent() const { return fComponent; }
  const ComponentTraits& Traits() const { return *fTraits; }

  ComponentInstance fTarget = nullptr;
  OSErr fError = noErr;
  long fRefcon = 0;

 private:
  Component fComponent;
  TraitsPtr fTraits;
};

class CMovieImporterState : public CComponentState {
 public:
  using CComponentState::CComponentState;
  bool Implements(short selector) const override;
  std::vector<char> fSettings;  // the bytes of the settings container; empty: an empty one
  MovieProgressUPP fProgress = nullptr;
  long fProgressRefcon = 0;
};

class CMovieExporterState : public CComponentState {
 public:
  using CComponentState::CComponentState;
  bool Implements(short selector) const override;
  std::vector<char> fSettings;  // the bytes of the settings container; empty: the defaults
  MovieProgressUPP fProgress = nullptr;
  long fProgressRefcon = 0;
};

// The settings dialogs of exporters: the next answer queued, or false (cancelled) without one.
// *settings: a copy of the container the person chose (null: the settings shown).
bool NextExportSettingsAnswer(OSType subtype, std::vector<char>* settings, bool* haveSettings);

// CGraphicsImporterState and CGraphicsExporterState: GraphicsComponents.h.

// An effect (a decompressor with a parameter description, Effects.cpp).
class CEffectState : public CComponentState {
 public:
  using CComponentState::CComponentState;
  bool Implements(short selector) const override;
};
// The built-in effects, in search order.
std::vector<TraitsPtr> BuiltInEffects();

// The states of the sequence grabber and of its channels (SequenceGrabber.cpp).
std::unique_ptr<CComponentState> NewSequenceGrabberState(Component component, TraitsPtr traits);
// The state of the DV isochronous data handler (IsochronousDataHandler.cpp).
std::unique_ptr<CComponentState> NewIDHState(Component component, TraitsPtr traits);

// The states of video outputs, their sound devices and their clocks (VideoOutput.cpp).
std::unique_ptr<CComponentState> NewVideoOutputState(Component component, TraitsPtr traits);

// The state class of a component's kind.
std::unique_ptr<CComponentState> NewComponentState(Component component, TraitsPtr traits);

// The state of an instance, or of a component given as an instance; null with *err
// badComponentInstance for anything else.
CComponentState* StateOf(ComponentInstance ci, ComponentResult* err);

// The state as one kind's class; null with *err badComponentSelector for another kind.
template <class T>
T* StateAs(ComponentInstance ci, ComponentResult* err) {
  CComponentState* state = StateOf(ci, err);
  if (state == nullptr) return nullptr;
  T* kind = dynamic_cast<T*>(state);
  if (kind == nullptr) *err = badComponentSelector;
  return kind;
}

// A new handle holding the component's MIME type list; badComponentSelector when it has none.
ComponentResult CopyMimeList(const ComponentTraits& traits, Handle* list);

// The built-in components, in search order.
std::vector<TraitsPtr> BuiltInComponents();
// The bytes of a MIME type list of those formats (with an 'expo' group of the first format for
// graphics exporters).
std::vector<char> BuildMimeList(const std::vector<ComponentFormat>& formats, bool exporterGroup);

}  // namespace tlqt
