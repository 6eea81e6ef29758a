// The Component Manager: the registry of components, their instances, aliases, captures and
// registration from resources.
#include "Components.h"

#include <string.h>

#include <algorithm>
#include <map>

#include "BigEndian.h"
#include "ComponentRegistry.h"
#include "MacMemory.h"
#include "QuickTimeTesting.h"
#include "Resources.h"

using namespace tlqt;

namespace {

// Tokens: components count up from kFirstComponent, instances from kFirstInstance; neither is
// ever given twice, and the two ranges never meet.
const uintptr_t kFirstComponent = 0x00010000;
const uintptr_t kFirstInstance = 0x00800000;

// A registry entry is held by unique_ptr in fEntries, so a raw CEntry* stays good while the vector
// grows or is reordered, and dies only when its own entry is erased. Other entries refer to it by
// token and never by pointer, so a token whose component is gone is simply not found.
struct CEntry {
  Component token = nullptr;
  TraitsPtr traits;                   // its own description, name, information
  Component aliasTarget = nullptr;    // an alias: the component it stands for
  // Token of the component that captured this one, or null. A captured entry is skipped by
  // FindFrom and CountComponents, but Entry still finds it, so a caller holding its token can go
  // on using it.
  Component capturedBy = nullptr;
  std::unique_ptr<CComponentState> asInstance;  // the component called as its own instance
};

// One open connection. UnregisterComponent and CountComponentInstances compare this component
// token, so an instance opened through an alias counts for the alias and not for its target.
struct CInstance {
  Component component = nullptr;  // the component opened (an alias stays the alias)
  std::unique_ptr<CComponentState> state;
};

// Entries are kept in a vector because their order decides which match is found first; instances
// are kept in a map because they are only looked up by token.
class CRegistry {
 public:
  std::vector<std::unique_ptr<CEntry>> fEntries;  // in search order
  std::map<uintptr_t, CInstance> fInstances;
  uintptr_t fNextComponent = kFirstComponent;
  uintptr_t fNextInstance = kFirstInstance;
  // Stays false until Build has finished, so Build must work through its own members: a call to
  // Registry() from inside it would start another Build.
  bool fBuilt = false;

  // Drops every component and open instance and fills the registry again. The token counters are
  // deliberately left alone, so a token from before a reset finds nothing afterwards and can't
  // name a new component by accident.
  void Build() {
    fEntries.clear();
    fInstances.clear();
    for (const TraitsPtr& traits : BuiltInComponents()) Add(traits, nullptr, false);
    // The file-name extension importers stand for the importers of their formats.
    struct ExtensionAlias {
      OSType extension, format;
    };
    static const ExtensionAlias kAliases[] = {
        {'mov ', 'MooV'}, {'aif ', 'AIFF'}, {'wav ', 'WAVE'}, {'txt ', 'TEXT'},
        {'pct ', 'PICT'}, {'jpg ', 'JPEG'}, {'png ', 'PNGf'}, {'bmp ', 'BMPf'},
    };
    // For example, {'mov ', 'MooV'} finds the movie importer of subtype 'MooV' and adds an alias
    // of subtype 'mov '. The aliases come after all built-in components, so a search by type alone
    // meets the real importers first.
    for (const ExtensionAlias& alias : kAliases) {
      // Flags and mask are 0, so only type, subtype and manufacturer decide the target.
      ComponentDescription looking = {MovieImportType, alias.format, kAppleManufacturer, 0, 0};
      CEntry* target = FindFrom(nullptr, &looking);
      if (target == nullptr) continue;
      auto traits = std::make_shared<ComponentTraits>();
      traits->desc = target->traits->desc;
      traits->desc.componentSubType = alias.extension;
      // The alias doesn't advertise a MIME type list of its own, and its flags tell a caller that
      // the subtype is a file-name extension and not a file type.
      traits->desc.componentFlags =
          (target->traits->desc.componentFlags & ~UInt32(hasMovieImportMIMEList)) | movieImportSubTypeIsFileExtension;
      traits->version = target->traits->version;
      Add(traits, target->token, false);
    }
    fBuilt = true;
  }

  // Gives the traits a fresh token and puts the entry at the front of the search order (first) or
  // at its end. The returned pointer is taken before the move into the vector and stays valid
  // because the CEntry itself doesn't move. aliasTarget must already be the end of a chain, since
  // Behaviour follows one step only.
  CEntry* Add(TraitsPtr traits, Component aliasTarget, bool first) {
    auto entry = std::make_unique<CEntry>();
    entry->token = reinterpret_cast<Component>(fNextComponent++);
    entry->traits = std::move(traits);
    entry->aliasTarget = aliasTarget;
    CEntry* added = entry.get();
    if (first)
      fEntries.insert(fEntries.begin(), std::move(entry));
    else
      fEntries.push_back(std::move(entry));
    return added;
  }

  // Null, instance tokens and unknown values all give null, so callers can pass on whatever they
  // were handed.
  CEntry* Entry(Component c) {
    uintptr_t value = reinterpret_cast<uintptr_t>(c);
    // Instance tokens start at kFirstInstance, so they are turned away here without a scan.
    if (value < kFirstComponent || value >= kFirstInstance) return nullptr;
    for (auto& entry : fEntries)
      if (entry->token == c) return entry.get();
    return nullptr;
  }

  // The pointer refers into the map: it survives other insertions and erasures but not the erasure
  // of this instance.
  CInstance* Instance(ComponentInstance ci) {
    auto it = fInstances.find(reinterpret_cast<uintptr_t>(ci));
    return it == fInstances.end() ? nullptr : &it->second;
  }

  // The component a value names: a component, or an instance's component.
  CEntry* EntryOrInstanceEntry(Component c) {
    // The token ranges are disjoint, so at most one of the two lookups can succeed and their order
    // doesn't change the result.
    if (CEntry* entry = Entry(c)) return entry;
    if (CInstance* instance = Instance(reinterpret_cast<ComponentInstance>(c))) return Entry(instance->component);
    return nullptr;
  }

  // The component whose behaviour an entry has: itself, or the target of an alias (null when
  // that target is gone).
  CEntry* Behaviour(CEntry* entry) {
    if (entry == nullptr || entry->aliasTarget == nullptr) return entry;
    return Entry(entry->aliasTarget);
  }

  // A zero type, subtype or manufacturer in looking matches anything, and a null looking matches
  // every component.
  static bool Matches(const ComponentDescription& cd, const ComponentDescription* looking) {
    if (looking == nullptr) return true;
    if (looking->componentType != 0 && looking->componentType != cd.componentType) return false;
    if (looking->componentSubType != 0 && looking->componentSubType != cd.componentSubType) return false;
    if (looking->componentManufacturer != 0 && looking->componentManufacturer != cd.componentManufacturer)
      return false;
    UInt32 mask = looking->componentFlagsMask;
    // Only bits set in the mask are compared. With mask 0x6 and flags 0x2, a component needs bit
    // 0x2 set and bit 0x4 clear; with mask 0 both sides are 0 and the flags don't matter.
    return (cd.componentFlags & mask) == (looking->componentFlags & mask);
  }

  // The first visible match after `after` (null: from the start).
  CEntry* FindFrom(Component after, const ComponentDescription* looking) {
    size_t i = 0;
    // The starting component is found by token alone, so a walk can continue from one that has
    // been captured in the meantime. A token that is no longer registered ends the walk with null
    // and doesn't restart it.
    if (after != nullptr) {
      while (i < fEntries.size() && fEntries[i]->token != after) i++;
      if (i == fEntries.size()) return nullptr;
      i++;
    }
    for (; i < fEntries.size(); i++) {
      CEntry* entry = fEntries[i].get();
      if (entry->capturedBy == nullptr && Matches(entry->traits->desc, looking)) return entry;
    }
    return nullptr;
  }

  // An alias gets a state made from its target's token and traits, so calls on it see the target's
  // version, flags and MIME list. Null means the target is gone or no state was made.
  std::unique_ptr<CComponentState> NewState(CEntry* entry) {
    CEntry* behaviour = Behaviour(entry);
    if (behaviour == nullptr) return nullptr;
    return NewComponentState(behaviour->token, behaviour->traits);
  }
};

// Builds the registry on first use, so every public call can rely on the built-in components being
// there.
CRegistry& Registry() {
  static CRegistry registry;
  if (!registry.fBuilt) registry.Build();
  return registry;
}

// A Pascal string into a handle given by the caller (emptied when there is no text).
void PutPString(Handle h, const std::string& text) {
  if (h == nullptr) return;
  // An empty text leaves a handle of size 0, without even a length byte.
  if (text.empty()) {
    SetHandleSize(h, 0);
    return;
  }
  // A Pascal string holds its length in one byte, so text beyond 255 bytes is cut. "AIFF" becomes
  // five bytes: 4, then the letters.
  size_t length = std::min<size_t>(text.size(), 255);
  SetHandleSize(h, Size(length + 1));
  // The block may not have grown, and writing the length and text would then run past its end.
  if (MemError() != noErr) return;
  (*h)[0] = char(length);
  memcpy(*h + 1, text.data(), length);
}

// The first byte is the length and the text follows it; a null pointer reads as an empty string.
std::string PString(ConstStr255Param s) { return s == nullptr ? std::string() : std::string((const char*)s + 1, s[0]); }

// The Pascal string of a 'STR ' resource named by a resource reference, from the current chain.
std::string ResourceString(const ResourceSpec& theSpec) {
  // A zero type in the reference means that no string was given, so nothing is looked up.
  if (theSpec.resType == 0) return std::string();
  Handle h = GetResource(theSpec.resType, theSpec.resID);
  if (h == nullptr || *h == nullptr) return std::string();
  Size size = GetHandleSize(h);
  if (size < 1) return std::string();
  // The stored length is clipped to what the handle really holds: a length byte of 10 in a 5-byte
  // resource yields 4 characters. The cast to UInt8 keeps lengths above 127 from turning negative.
  size_t length = std::min<size_t>(UInt8((*h)[0]), size_t(size - 1));
  return std::string(*h + 1, length);
}

// Takes five 32-bit fields, 20 bytes, in the order in which the resource stores them; the order of
// these statements is the file format.
ComponentDescription ReadDescription(CByteReader& reader) {
  ComponentDescription cd;
  cd.componentType = reader.U32();
  cd.componentSubType = reader.U32();
  cd.componentManufacturer = reader.U32();
  cd.componentFlags = reader.U32();
  cd.componentFlagsMask = reader.U32();
  return cd;
}

// Takes 6 bytes, a 32-bit type and a signed 16-bit ID. Callers also use it to step over references
// they don't need.
ResourceSpec ReadSpec(CByteReader& reader) {
  ResourceSpec theSpec;
  theSpec.resType = reader.U32();
  theSpec.resID = reader.S16();
  return theSpec;
}

// Flags are left out, so two components that differ only in flags count as duplicates under
// registerComponentNoDuplicates.
bool SameDescription(const ComponentDescription& a, const ComponentDescription& b) {
  return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
         a.componentManufacturer == b.componentManufacturer;
}

}  // namespace

// ---- states ----
namespace tlqt {

// The traits are shared with the registry entry and not copied, so all states of a component read
// the same description and MIME list.
CComponentState::CComponentState(Component component, TraitsPtr traits)
    : fComponent(component), fTraits(std::move(traits)) {}
CComponentState::~CComponentState() = default;

// The answers common to all components. Derived states handle their own selectors first and fall
// back to this.
bool CComponentState::Implements(short selector) const {
  switch (selector) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kComponentCanDoSelect:
    case kComponentVersionSelect:
    case kComponentTargetSelect:
      return true;
    case kComponentGetPublicResourceSelect:
      // Depends on the traits, so two components of the same kind can answer differently.
      return !fTraits->mimeList.empty();
    default:
      return false;
  }
}

// Turns what a caller passes as an instance into its state. An instance token gives that
// instance's state; a component token gives one state kept on its entry, made on first use and
// shared by all later calls with that token. The registry owns the state in both cases. Anything
// else gives null and badComponentInstance.
CComponentState* StateOf(ComponentInstance ci, ComponentResult* err) {
  CRegistry& registry = Registry();
  *err = noErr;
  if (CInstance* instance = registry.Instance(ci)) return instance->state.get();
  CEntry* entry = registry.Entry(reinterpret_cast<Component>(ci));
  if (entry != nullptr) {
    // Refcon, error and target set through a component token live in this state, apart from those
    // of instances opened from the same component.
    if (entry->asInstance == nullptr) entry->asInstance = registry.NewState(entry);
    if (entry->asInstance != nullptr) return entry->asInstance.get();
  }
  *err = badComponentInstance;
  return nullptr;
}

// Clears the caller's handle first, so every error after the null check leaves null there. On
// success the caller owns a new handle holding a copy of the list.
ComponentResult CopyMimeList(const ComponentTraits& traits, Handle* list) {
  if (list == nullptr) return paramErr;
  *list = nullptr;
  // Both the list and the flag are needed; a component with a list but without
  // hasMovieImportMIMEList answers as if it lacked the call.
  if (traits.mimeList.empty() || (traits.desc.componentFlags & hasMovieImportMIMEList) == 0)
    return badComponentSelector;
  return PtrToHand(traits.mimeList.data(), list, long(traits.mimeList.size()));
}

}  // namespace tlqt

// ---- finding and describing ----

Component FindNextComponent(Component aComponent, ComponentDescription* looking) {
  // A null aComponent starts at the beginning; passing each result back in walks through all
  // matches in search order.
  CEntry* entry = Registry().FindFrom(aComponent, looking);
  return entry == nullptr ? nullptr : entry->token;
}

// Uses the same test as FindFrom, so the count agrees with the number of steps of a
// FindNextComponent walk.
long CountComponents(ComponentDescription* looking) {
  CRegistry& registry = Registry();
  long count = 0;
  for (auto& entry : registry.fEntries)
    if (entry->capturedBy == nullptr && CRegistry::Matches(entry->traits->desc, looking)) count++;
  return count;
}

// Accepts a component or an open instance. An alias is described by its own traits and not by
// those of its target. Each output pointer may be null when it isn't wanted.
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                       Handle componentIcon) {
  CRegistry& registry = Registry();
  CEntry* entry = registry.Entry(aComponent);
  UInt32 mask = 0;
  if (entry == nullptr) {
    if (CInstance* instance = registry.Instance(reinterpret_cast<ComponentInstance>(aComponent))) {
      entry = registry.Entry(instance->component);
      // For an instance, the mask field carries the token of the component it was opened from; for
      // a component it is 0.
      mask = UInt32(reinterpret_cast<uintptr_t>(instance->component));
    }
  }
  if (entry == nullptr) return invalidComponentID;
  if (cd != nullptr) {
    *cd = entry->traits->desc;
    cd->componentFlagsMask = mask;
  }
  PutPString(componentName, entry->traits->name);
  PutPString(componentInfo, entry->traits->info);
  // No icons are kept, so a caller's icon handle is emptied.
  if (componentIcon != nullptr) SetHandleSize(componentIcon, 0);
  return MemError();
}

// Gives null for a component that isn't an alias as well as for an alias whose target has been
// unregistered.
Component ResolveComponentAlias(Component aComponent) {
  CRegistry& registry = Registry();
  CEntry* entry = registry.Entry(aComponent);
  if (entry == nullptr || entry->aliasTarget == nullptr) return nullptr;
  return registry.Entry(entry->aliasTarget) == nullptr ? nullptr : entry->aliasTarget;
}

long CountComponentInstances(Component aComponent) {
  CRegistry& registry = Registry();
  // The error shares the return value with the count; it is negative, so it can't be mistaken for
  // one.
  if (registry.Entry(aComponent) == nullptr) return invalidComponentID;
  long count = 0;
  for (auto& [token, instance] : registry.fInstances)
    if (instance.component == aComponent) count++;
  return count;
}

// Goes through StateOf, so a component token works too and reads the value kept for the component
// itself. Without a state the answer is 0, the same as a refcon of 0.
long GetComponentRefcon(ComponentInstance aComponentInstance) {
  ComponentResult err;
  CComponentState* state = StateOf(aComponentInstance, &err);
  return state == nullptr ? 0 : state->fRefcon;
}

void SetComponentRefcon(ComponentInstance aComponentInstance, long theRefcon) {
  ComponentResult err;
  if (CComponentState* state = StateOf(aComponentInstance, &err)) state->fRefcon = theRefcon;
}

// ---- instances ----

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci) {
  if (ci == nullptr) return paramErr;
  *ci = nullptr;
  CRegistry& registry = Registry();
  CEntry* entry = registry.Entry(aComponent);
  if (entry == nullptr) return invalidComponentID;
  // An alias whose target is gone can still be listed, but it can't be opened.
  CEntry* behaviour = registry.Behaviour(entry);
  if (behaviour == nullptr) return invalidComponentID;
  // The missing flag counts on either side: on the alias's own description or on its target's.
  if ((entry->traits->desc.componentFlags | behaviour->traits->desc.componentFlags) & cmpIsMissing)
    return cantOpenHandler;
  CInstance instance;
  // Keeps the token the caller passed, even an alias, so GetComponentInfo on the instance
  // describes the alias.
  instance.component = aComponent;
  instance.state = registry.NewState(entry);
  if (instance.state != nullptr) {
    const OSErr opened = instance.state->Opened();
    if (opened != noErr) return opened;
  }
  // Taken after Opened(), so instances which that call may open itself get their tokens first.
  uintptr_t token = registry.fNextInstance++;
  registry.fInstances.emplace(token, std::move(instance));
  *ci = reinterpret_cast<ComponentInstance>(token);
  return noErr;
}

// Drops the error; null is the only sign of failure.
ComponentInstance OpenComponent(Component aComponent) {
  ComponentInstance ci = nullptr;
  OpenAComponent(aComponent, &ci);
  return ci;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
  CRegistry& registry = Registry();
  auto it = registry.fInstances.find(reinterpret_cast<uintptr_t>(aComponentInstance));
  if (it == registry.fInstances.end()) return invalidComponentID;
  if (it->second.state != nullptr) {
    it->second.state->Closing();
    // Closing() runs while the instance is still registered and may itself change the map, so the
    // old iterator can't be relied on. If the instance has gone by now, the work is done.
    it = registry.fInstances.find(reinterpret_cast<uintptr_t>(aComponentInstance));
    if (it == registry.fInstances.end()) return noErr;
  }
  // Moves the state out so that the map entry is erased first and the state is destroyed on
  // return. A destructor that calls back into the registry then no longer finds this instance.
  std::unique_ptr<CComponentState> state = std::move(it->second.state);
  registry.fInstances.erase(it);
  return noErr;
}

// Takes the first visible match in search order, whatever its manufacturer or flags;
// SetDefaultComponent changes which one that is. If that component fails to open, its error is
// returned and no other match is tried.
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci) {
  if (ci == nullptr) return paramErr;
  *ci = nullptr;
  ComponentDescription looking = {componentType, componentSubType, 0, 0, 0};
  Component c = FindNextComponent(nullptr, &looking);
  if (c == nullptr) return cantFindHandler;
  return OpenAComponent(c, ci);
}

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
  ComponentInstance ci = nullptr;
  OpenADefaultComponent(componentType, componentSubType, &ci);
  return ci;
}

// Reading the error doesn't clear it; it stays until something sets another.
OSErr GetComponentInstanceError(ComponentInstance aComponentInstance) {
  ComponentResult err;
  CComponentState* state = StateOf(aComponentInstance, &err);
  return state == nullptr ? OSErr(invalidComponentID) : state->fError;
}

void SetComponentInstanceError(ComponentInstance aComponentInstance, OSErr theError) {
  ComponentResult err;
  if (CComponentState* state = StateOf(aComponentInstance, &err)) state->fError = theError;
}

long GetComponentVersion(ComponentInstance ci) {
  ComponentResult err;
  CComponentState* state = StateOf(ci, &err);
  // These are the traits the state was made from, so an alias reports its target's version.
  return state == nullptr ? err : state->Traits().version;
}

// Answers 1 or 0. A value that names nothing is 0 too, not an error.
ComponentResult CallComponentCanDo(ComponentInstance ci, short ftnNumber) {
  ComponentResult err;
  CComponentState* state = StateOf(ci, &err);
  return state != nullptr && state->Implements(ftnNumber) ? 1 : 0;
}

long ComponentFunctionImplemented(ComponentInstance ci, short ftnNumber) { return CallComponentCanDo(ci, ftnNumber); }

// Only records the target on the state; TLQT_GetComponentTarget reads it back for a component
// called as its own instance.
ComponentResult ComponentSetTarget(ComponentInstance ci, ComponentInstance target) {
  ComponentResult err;
  CComponentState* state = StateOf(ci, &err);
  if (state == nullptr) return err;
  state->fTarget = target;
  return noErr;
}

// ---- registration ----

Component RegisterComponentResource(ComponentResourceHandle cr, short global) {
  Handle h = reinterpret_cast<Handle>(cr);
  // The size is checked before reading, so a short resource registers nothing.
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(ComponentAliasResource))) return nullptr;
  CByteReader reader(reinterpret_cast<const UInt8*>(*h), sizeof(ComponentAliasResource));
  ComponentDescription cd = ReadDescription(reader);
  // The reads must follow the resource's layout: a 20-byte description, then four 6-byte
  // references (code, name, info, icon), then the 20-byte description of the target. That makes 64
  // bytes, and leaving out a skipped read would shift every later field.
  ReadSpec(reader);  // the code: an alias has none
  ResourceSpec nameSpec = ReadSpec(reader);
  ResourceSpec infoSpec = ReadSpec(reader);
  ReadSpec(reader);  // the icon
  ComponentDescription aliasCD = ReadDescription(reader);
  if (!reader.Ok() || aliasCD.componentType == 0) return nullptr;

  CRegistry& registry = Registry();
  // The flags stored with the target's description are dropped, so it is looked up by type,
  // subtype and manufacturer only. As in any search, a zero subtype or manufacturer matches any,
  // and captured components aren't found.
  aliasCD.componentFlags = 0;
  aliasCD.componentFlagsMask = 0;
  CEntry* target = registry.FindFrom(nullptr, &aliasCD);
  if (target == nullptr) return nullptr;
  // Captured components count as duplicates here, because the loop runs over all entries and not
  // only the visible ones.
  if (global & registerComponentNoDuplicates) {
    for (auto& entry : registry.fEntries)
      if (SameDescription(entry->traits->desc, cd)) return nullptr;
  }
  auto traits = std::make_shared<ComponentTraits>();
  traits->desc = cd;
  traits->desc.componentFlagsMask = 0;
  traits->name = ResourceString(nameSpec);
  traits->info = ResourceString(infoSpec);
  traits->version = target->traits->version;
  // An alias of an alias stands for the component at the end of the chain.
  Component targetToken = target->aliasTarget != nullptr ? target->aliasTarget : target->token;
  // Unless registerComponentAfterExisting is set, the new alias goes to the front and is found
  // before existing components with the same description.
  return registry.Add(traits, targetToken, (global & registerComponentAfterExisting) == 0)->token;
}

// Returns how many aliases were registered, or an error if the file can't be made current.
long RegisterComponentResourceFile(short resRefnum, short global) {
  ResFileRefNum saved = CurResFile();
  // The file must be current both for the Get1 calls, which look in one file only, and for
  // ResourceString, which starts its search for names and information there.
  UseResFile(resRefnum);
  OSErr err = ResError();
  if (err != noErr) return err;
  long registered = 0;
  short count = Count1Resources(kComponentAliasResourceType);
  // Resource indexes start at 1. A resource that can't be loaded or registered is passed over and
  // not counted, and the loop goes on.
  for (short i = 1; i <= count; i++) {
    Handle h = Get1IndResource(kComponentAliasResourceType, i);
    if (h != nullptr && RegisterComponentResource(reinterpret_cast<ComponentResourceHandle>(h), global) != nullptr)
      registered++;
  }
  UseResFile(saved);
  return registered;
}

// Refuses while an instance depends on the component, opened either directly or through an alias
// of it. Aliases of a removed component stay registered, but Behaviour gives null for them, so
// opening one returns invalidComponentID.
OSErr UnregisterComponent(Component aComponent) {
  CRegistry& registry = Registry();
  CEntry* entry = registry.Entry(aComponent);
  if (entry == nullptr) return invalidComponentID;
  for (auto& [token, instance] : registry.fInstances)
    if (instance.component == aComponent || instance.state->BehaviourComponent() == aComponent)
      return validInstancesExist;
  for (auto& other : registry.fEntries) {
    // Components it had captured become visible again, since nothing else would release them.
    if (other->capturedBy == aComponent) other->capturedBy = nullptr;
    // The states of aliases made from it go with it.
    if (other->aliasTarget == aComponent) other->asInstance.reset();
  }
  // Sure to find the entry: Entry found it above and nothing since has added or removed one.
  auto it = std::find_if(registry.fEntries.begin(), registry.fEntries.end(),
                         [&](const std::unique_ptr<CEntry>& e) { return e->token == aComponent; });
  registry.fEntries.erase(it);
  return noErr;
}

// Moves the component in front of all others of its type, whatever their subtypes, so searches
// meet it first.
OSErr SetDefaultComponent(Component aComponent, short) {
  CRegistry& registry = Registry();
  auto& entries = registry.fEntries;
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const std::unique_ptr<CEntry>& e) { return e->token == aComponent; });
  if (it == entries.end()) return invalidComponentID;
  OSType type = (*it)->traits->desc.componentType;
  auto first = std::find_if(entries.begin(), entries.end(), [&](const std::unique_ptr<CEntry>& e) {
    return e->traits->desc.componentType == type;
  });
  // Only the chosen entry changes its relative place. With first at A and it at C, the order A, B,
  // C, D becomes C, A, B, D; when the component is already first, nothing moves.
  std::rotate(first, it, it + 1);
  return noErr;
}

// Returns the captured component's own token on success and null on failure. A component can have
// one capturer at a time, so a second capture fails until UncaptureComponent.
Component CaptureComponent(Component capturedComponent, Component capturingComponent) {
  CRegistry& registry = Registry();
  CEntry* captured = registry.Entry(capturedComponent);
  if (captured == nullptr || registry.EntryOrInstanceEntry(capturingComponent) == nullptr) return nullptr;
  if (captured->capturedBy != nullptr || capturedComponent == capturingComponent) return nullptr;
  // If an instance does the capturing, its component is recorded, so the capture outlasts the
  // closing of that instance and ends at the latest when the component is unregistered.
  captured->capturedBy = registry.EntryOrInstanceEntry(capturingComponent)->token;
  return capturedComponent;
}

OSErr UncaptureComponent(Component aComponent) {
  CEntry* entry = Registry().Entry(aComponent);
  if (entry == nullptr) return invalidComponentID;
  if (entry->capturedBy == nullptr) return componentNotCaptured;
  entry->capturedBy = nullptr;
  return noErr;
}

// Accepts a component or an instance and follows an alias to its target, so an alias yields the
// target's list.
OSErr GetComponentPublicResource(Component aComponent, OSType resourceType, short resourceID, Handle* theResource) {
  if (theResource == nullptr) return paramErr;
  *theResource = nullptr;
  CRegistry& registry = Registry();
  CEntry* entry = registry.Behaviour(registry.EntryOrInstanceEntry(aComponent));
  if (entry == nullptr) return invalidComponentID;
  // The only public resource is 'mime' with ID 1. Unlike CopyMimeList, this asks only whether
  // there is a list and ignores the component's flags.
  if (resourceType != 'mime' || resourceID != 1 || entry->traits->mimeList.empty()) return resNotFound;
  // A new handle with a copy of the bytes, which the caller must dispose of.
  return PtrToHand(entry->traits->mimeList.data(), theResource, long(entry->traits->mimeList.size()));
}

OSErr GetComponentResource(Component aComponent, OSType resType, short resID, Handle* theResource) {
  return GetComponentPublicResource(aComponent, resType, resID, theResource);
}

// ---- test controls ----

Component TLQT_RegisterTestComponent(const ComponentDescription* cd, ConstStr255Param name, ConstStr255Param info,
                                     QTAtomContainer mimeList, short global) {
  // Type 0 means "any type" in a search, so a component can't be registered under it.
  if (cd == nullptr || cd->componentType == 0) return nullptr;
  CRegistry& registry = Registry();
  if (global & registerComponentNoDuplicates) {
    for (auto& entry : registry.fEntries)
      if (SameDescription(entry->traits->desc, *cd)) return nullptr;
  }
  auto traits = std::make_shared<ComponentTraits>();
  traits->desc = *cd;
  traits->desc.componentFlagsMask = 0;
  traits->name = PString(name);
  traits->info = PString(info);
  traits->version = 0x00010000;
  if (mimeList != nullptr && *mimeList != nullptr)
    traits->mimeList.assign(*mimeList, *mimeList + GetHandleSize(mimeList));
  return registry.Add(traits, nullptr, (global & registerComponentAfterExisting) == 0)->token;
}

// Registers an effect as a decompressor whose subtype is the effect type, at the end of the search
// order.
Component TLQT_RegisterTestEffect(OSType effectType, ConstStr255Param name, long sources) {
  if (effectType == 0 || sources < 0) return nullptr;
  auto traits = std::make_shared<ComponentTraits>();
  traits->desc = {decompressorComponentType, effectType, kAppleManufacturer, 0, 0};
  traits->name = PString(name);
  traits->version = 0x00010000;
  // A value of zero or more makes NewComponentState choose CEffectState, which is why negative
  // counts are refused above.
  traits->effectSources = sources;
  return Registry().Add(traits, nullptr, false)->token;
}

// Looks at the state without creating one, so a component that was never called as its own
// instance gives null.
ComponentInstance TLQT_GetComponentTarget(Component aComponent) {
  CEntry* entry = Registry().Entry(aComponent);
  return entry == nullptr || entry->asInstance == nullptr ? nullptr : entry->asInstance->fTarget;
}

Component TLQT_GetComponentCapturer(Component aComponent) {
  CEntry* entry = Registry().Entry(aComponent);
  return entry == nullptr ? nullptr : entry->capturedBy;
}

long TLQT_LiveComponentInstances(void) { return long(Registry().fInstances.size()); }

// Tokens held from before the reset are no longer valid, even those of built-in components,
// because Build hands out new ones.
void TLQT_ResetComponents(void) { Registry().Build(); }
