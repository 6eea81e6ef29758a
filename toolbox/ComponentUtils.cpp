/*
 * Wraps the Component Manager and QuickTime calls for finding, opening, capturing, retargeting,
 * unregistering and aliasing components, and for getting an image's pixel format and compressed
 * data from a graphics importer. The functions that act on several components collect the matches
 * first and act afterwards, so that changes to the registry do not disturb the search. Alias
 * resources are laid out field by field, added to a file's resource fork and, by one of the two
 * writers, read back and registered. Results leave through pointer arguments, and new memory goes
 * to the caller only on success.
 */
#include "ComponentUtils.h"

#include <string.h>

#include <vector>

#include "BigEndian.h"
#include "MacMemory.h"
#include "Resources.h"
#include "ScopeGuards.h"

namespace {

// Big-endian numbers one after another.
void PutBE32(UInt8*& p, UInt32 value) {
  // The pointer comes by reference and moves past the number, so a run of calls lays out
  // consecutive fields without offsets.
  PutBigEndian32(p, value);
  p += 4;
}

void PutBE16(UInt8*& p, UInt16 value) {
  PutBigEndian16(p, value);
  p += 2;
}

void PutDescription(UInt8*& p, const ComponentDescription& cd) {
  // Five 32-bit fields, 20 bytes; their order is the resource's layout and must not change.
  PutBE32(p, cd.componentType);
  PutBE32(p, cd.componentSubType);
  PutBE32(p, cd.componentManufacturer);
  PutBE32(p, cd.componentFlags);
  PutBE32(p, cd.componentFlagsMask);
}

void PutSpec(UInt8*& p, const ResourceSpec& theSpec) {
  PutBE32(p, theSpec.resType);
  // The signed ID keeps its bit pattern: -1 is written as FF FF. A spec takes 4 + 2 = 6 bytes,
  // with no padding.
  PutBE16(p, UInt16(theSpec.resID));
}

// A 'thga' resource in its big-endian layout.
Handle NewAliasResource(const ComponentDescription& own, const ResourceSpec& nameSpec,
                        const ComponentDescription& aliased) {
  Handle h = NewHandleClear(sizeof(ComponentAliasResource));
  if (h == nullptr) return nullptr;
  // The writes come to 20 + 4 * 6 + 20 = 64 bytes, and the Put functions check no bounds. This raw
  // pointer holds only while the block stays put, so nothing that can move memory may come between
  // here and the return.
  UInt8* p = reinterpret_cast<UInt8*>(*h);
  PutDescription(p, own);
  PutSpec(p, ResourceSpec{0, 0});  // no code: an alias
  // The specs stand for code, name, info and icon in that order. An alias written here has no info
  // or icon of its own, and Ost_GetComponentInfo supplies them from the target.
  PutSpec(p, nameSpec);
  PutSpec(p, ResourceSpec{0, 0});
  PutSpec(p, ResourceSpec{0, 0});
  PutDescription(p, aliased);
  return h;
}

const unsigned char kNoName[1] = {0};

// Every component matching the description, in search order.
std::vector<Component> MatchingComponents(ComponentDescription* cd) {
  std::vector<Component> found;
  // A null start asks for the first match; each match is then the starting point for the next.
  Component c = nullptr;
  while ((c = FindNextComponent(c, cd)) != nullptr) found.push_back(c);
  return found;
}

// A handle given must be empty for Ost_GetComponentInfo to fill it.
bool IsEmptyHandle(Handle h) { return h == nullptr || GetHandleSize(h) == 0; }

// Fills dst from src when dst was given and is still empty.
OSErr FillIfEmpty(Handle dst, Handle src) {
  // A missing dst or one with content counts as success: what the alias itself supplies wins over
  // its target's.
  if (dst == nullptr || src == nullptr || GetHandleSize(dst) != 0) return noErr;
  Size size = GetHandleSize(src);
  if (size == 0) return noErr;
  return PtrToXHand(*src, dst, size);
}

// Adds a resource to the current file and writes it; the handle belongs to the file afterwards
// (disposed of here when the file would not take it).
OSErr AddAndWrite(Handle h, ResType type, short id, ConstStr255Param name) {
  AddResource(h, type, id, name);
  OSErr err = ResError();
  // Until AddResource succeeds the handle is still ours. After that the resource file frees it on
  // closing, so callers must not touch h again whatever this returns.
  if (err != noErr) {
    DisposeHandle(h);
    return err;
  }
  WriteResource(h);
  return ResError();
}

}  // namespace

OSErr Ost_GetComponentInfo(Component component, ComponentDescription* cd, Handle name, Handle info, Handle icon) {
  // With no handles there is nothing to fill in, so the alias is not resolved.
  if (name == nullptr && info == nullptr && icon == nullptr) return GetComponentInfo(component, cd, nullptr, nullptr, nullptr);
  if (!IsEmptyHandle(name) || !IsEmptyHandle(info) || !IsEmptyHandle(icon)) return paramErr;
  OSErr err = GetComponentInfo(component, cd, name, info, icon);
  // Null for a component that is no alias; the first call's result then stands.
  Component target = ResolveComponentAlias(component);
  if (err != noErr || target == nullptr) return err;

  // The target's texts go to temporary handles, because reading them straight into the caller's
  // would replace what the alias supplied. cd likewise keeps the alias's own description.
  SOwnedHandle targetName(NewHandle(0));
  SOwnedHandle targetInfo(NewHandle(0));
  SOwnedHandle targetIcon(NewHandle(0));
  if (targetName == nullptr || targetInfo == nullptr || targetIcon == nullptr) {
    err = memFullErr;
  } else {
    ComponentDescription targetCD;
    err = GetComponentInfo(target, &targetCD, targetName, targetInfo, targetIcon);
    OSErr fillErr = noErr;
    if (err == noErr) {
      fillErr = FillIfEmpty(name, targetName);
      if (fillErr == noErr) fillErr = FillIfEmpty(info, targetInfo);
      if (fillErr == noErr) fillErr = FillIfEmpty(icon, targetIcon);
    }
    if (fillErr != noErr) err = fillErr;
  }
  return err;
}

Boolean IsAliasComponent(Component component) { return ResolveComponentAlias(component) != nullptr; }

OSErr GetAComponentInstance(ComponentInstance* instance, OSType type, OSType subtype, OSType manufacturer) {
  if (instance == nullptr) return paramErr;
  *instance = nullptr;
  // Zero flags with a zero mask leave the component flags out of the match.
  ComponentDescription cd = {type, subtype, manufacturer, 0, 0};
  Component c = FindNextComponent(nullptr, &cd);
  if (c == nullptr) return cantFindHandler;
  return OpenAComponent(c, instance);
}

OSErr UnregisterComponents(ComponentDescription* cd) {
  // Which are aliases is decided before any goes (an alias no longer resolves once it is gone).
  std::vector<Component> aliases, others;
  for (Component c : MatchingComponents(cd)) (IsAliasComponent(c) ? aliases : others).push_back(c);
  OSErr err = noErr;
  // A failure does not stop the loops, so the remaining components are still tried. With no
  // matches the result is noErr.
  for (Component c : aliases) err = UnregisterComponent(c);
  for (Component c : others) err = UnregisterComponent(c);
  return err;
}

OSErr CaptureComponentMatchingInput(Component capturing, OSType type, OSType subtype, OSType manufacturer,
                                    Component* captured) {
  if (captured == nullptr) return paramErr;
  *captured = nullptr;
  ComponentDescription cd = {type, subtype, manufacturer, 0, kComponentMatchFlagsMask};
  // Finding nothing is not an error: *captured stays null, and the caller has to test it.
  if (CountComponents(&cd) == 0) return noErr;
  cd.componentManufacturer = 0;
  Component first = FindNextComponent(nullptr, &cd);
  if (first != nullptr) *captured = CaptureComponent(first, capturing);
  return noErr;
}

OSErr CaptureComponentsMatchingCapturingComponent(Component capturing, OSType type, OSType subtype, OSType,
                                                  CapturedComponentsRecPtr* set) {
  if (set == nullptr) return paramErr;
  // An existing set is shared, not rebuilt: a second user takes refCount from 1 to 2, and the
  // other arguments are not looked at.
  if (*set != nullptr) {
    (*set)->refCount++;
    return noErr;
  }
  ComponentDescription capturingCD;
  OSErr err = GetComponentInfo(capturing, &capturingCD, nullptr, nullptr, nullptr);
  if (err != noErr) return err;

  ComponentDescription cd = {type, subtype, 0, 0, kComponentMatchFlagsMask};
  std::vector<Component> others;
  for (Component c : MatchingComponents(&cd)) {
    ComponentDescription info;
    // The search covers every manufacturer. Leaving out the capturing component's own also keeps
    // it from capturing itself.
    if (GetComponentInfo(c, &info, nullptr, nullptr, nullptr) == noErr &&
        info.componentManufacturer != capturingCD.componentManufacturer)
      others.push_back(c);
  }
  SOwnedPtr owned(NewPtrClear(sizeof(CapturedComponentsRec)));
  auto* newSet = reinterpret_cast<CapturedComponentsRecPtr>(owned.Get());
  if (newSet == nullptr) return memFullErr;
  if (!others.empty()) {
    // Sized for all candidates, while count takes in only those really captured, so zeroed slots
    // may remain at the end. With no candidates the array stays null and the set is still
    // returned.
    newSet->components = reinterpret_cast<Component*>(NewPtrClear(Size(others.size() * sizeof(Component))));
    if (newSet->components == nullptr) return memFullErr;
  }
  for (Component c : others)
    if (CaptureComponent(c, capturing) != nullptr) newSet->components[newSet->count++] = c;
  newSet->refCount = 1;
  *set = reinterpret_cast<CapturedComponentsRecPtr>(owned.Release());
  return noErr;
}

OSErr TargetComponentsMatchingTargetingComponent(Component targeting, OSType type, OSType subtype, OSType,
                                                 TargetedComponentsRecPtr* set) {
  if (set == nullptr) return paramErr;
  // This record has no user count, so an existing set is left exactly as it is.
  if (*set != nullptr) return noErr;
  ComponentDescription targetingCD;
  OSErr err = GetComponentInfo(targeting, &targetingCD, nullptr, nullptr, nullptr);
  if (err != noErr) return err;

  ComponentDescription cd = {type, subtype, 0, 0, kComponentMatchFlagsMask};
  std::vector<Component> others;
  for (Component c : MatchingComponents(&cd)) {
    ComponentDescription info;
    if (GetComponentInfo(c, &info, nullptr, nullptr, nullptr) != noErr) continue;  // skipped
    if (info.componentManufacturer != targetingCD.componentManufacturer) others.push_back(c);
  }
  SOwnedPtr owned(NewPtrClear(sizeof(TargetedComponentsRec)));
  auto* newSet = reinterpret_cast<TargetedComponentsRecPtr>(owned.Get());
  if (newSet == nullptr) return memFullErr;
  if (!others.empty()) {
    newSet->components = reinterpret_cast<Component*>(NewPtrClear(Size(others.size() * sizeof(Component))));
    if (newSet->components == nullptr) return memFullErr;
  }
  for (Component c : others) {
    ComponentSetTarget(reinterpret_cast<ComponentInstance>(c), reinterpret_cast<ComponentInstance>(targeting));
    newSet->components[newSet->count++] = c;
  }
  *set = reinterpret_cast<TargetedComponentsRecPtr>(owned.Release());
  return noErr;
}

void DisposeTargetedComponentsRecPtr(TargetedComponentsRecPtr set) {
  if (set == nullptr) return;
  // The array goes first, as its address is kept only in the record; it is null for an empty set.
  if (set->components != nullptr) DisposePtr(reinterpret_cast<Ptr>(set->components));
  DisposePtr(reinterpret_cast<Ptr>(set));
}

OSErr RegisterAliasOfComponent(Component* alias, Component target, OSType aliasSubtype, UInt32 extraFlags,
                               const FSSpec* file, short registrationFlags) {
  if (alias == nullptr || target == nullptr || file == nullptr) return paramErr;
  *alias = nullptr;
  ComponentDescription targetCD;
  OSErr err = GetComponentInfo(target, &targetCD, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  ComponentDescription own = {targetCD.componentType, aliasSubtype, targetCD.componentManufacturer,
                              targetCD.componentFlags | extraFlags, 0};
  // This description is what the alias is resolved by. Its zero flags and mask keep the target's
  // flags out of that search.
  ComponentDescription aliased = {targetCD.componentType, targetCD.componentSubType,
                                  targetCD.componentManufacturer, 0, 0};

  SResFileSetter savedResFile;  // opening the file makes it current
  short refNum = FSpOpenResFile(file, fsRdWrPerm);
  if (refNum == kResFileNotOpened) return ResError() != noErr ? ResError() : OSErr(fnfErr);
  // Unique1ID looks only in the current resource file, the one just opened, so the ID is free
  // among its alias resources.
  short id = Unique1ID(kComponentAliasResourceType);
  Handle h = NewAliasResource(own, ResourceSpec{0, 0}, aliased);
  err = h == nullptr ? OSErr(memFullErr) : AddAndWrite(h, kComponentAliasResourceType, id, kNoName);
  CloseResFile(refNum);
  if (err != noErr) return err;

  // Closing wrote out the resource map; what gets registered is the resource as read back from the
  // file.
  refNum = FSpOpenResFile(file, fsRdPerm);
  if (refNum == kResFileNotOpened) return ResError() != noErr ? ResError() : OSErr(fnfErr);
  Handle resource = Get1Resource(kComponentAliasResourceType, id);
  Component registered = nullptr;
  if (resource == nullptr) {
    err = ResError() != noErr ? ResError() : OSErr(resNotFound);
  } else {
    registered = RegisterComponentResource(reinterpret_cast<ComponentResourceHandle>(resource), registrationFlags);
    // Another component may share the target's type, subtype and manufacturer, so the alias is
    // accepted only when it resolves to exactly this target.
    if (registered == nullptr || ResolveComponentAlias(registered) != target) err = paramErr;
  }
  CloseResFile(refNum);
  if (err == noErr) *alias = registered;
  return err;
}

OSErr AddAliasComponentToFile(Component target, OSType aliasSubtype, OSType aliasManufacturer, UInt32 extraFlags,
                              const FSSpec* file, ConstStr255Param name) {
  if (target == nullptr || file == nullptr) return paramErr;
  ComponentDescription targetCD;
  OSErr err = GetComponentInfo(target, &targetCD, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  ComponentDescription own = {targetCD.componentType, aliasSubtype, aliasManufacturer,
                              targetCD.componentFlags | extraFlags, 0};
  ComponentDescription aliased = {targetCD.componentType, targetCD.componentSubType,
                                  targetCD.componentManufacturer, 0, 0};

  SResFileSetter savedResFile;  // opening the file makes it current
  short refNum = FSpOpenResFile(file, fsRdWrPerm);
  if (refNum == kResFileNotOpened) return ResError() != noErr ? ResError() : OSErr(fnfErr);
  short id = Unique1ID(kComponentAliasResourceType);
  ResourceSpec nameSpec = {0, 0};
  if (name != nullptr) {
    nameSpec = ResourceSpec{'STR ', id};
    Handle nameHandle = nullptr;
    // The length byte goes along with the text: a name of 4 characters gives 5 bytes.
    err = PtrToHand(name, &nameHandle, name[0] + 1);
    if (err == noErr) err = AddAndWrite(nameHandle, 'STR ', id, kNoName);
  }
  // The name is written first, so an alias is not added when the name it refers to could not be.
  if (err == noErr) {
    Handle h = NewAliasResource(own, nameSpec, aliased);
    err = h == nullptr ? OSErr(memFullErr) : AddAndWrite(h, kComponentAliasResourceType, id, kNoName);
  }
  CloseResFile(refNum);
  // Read at once, before another Resource Manager call replaces it; an earlier error takes
  // precedence.
  OSErr closeErr = ResError();
  return err != noErr ? err : closeErr;
}

OSErr GetPixelFormatFromImageDesc(ImageDescriptionHandle desc, OSType* pixelFormat) {
  if (desc == nullptr || *desc == nullptr || pixelFormat == nullptr) return paramErr;
  Size handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
  if (handleSize < Size(sizeof(ImageDescription))) return paramErr;
  *pixelFormat = OSType((*desc)->depth);
  // The extensions follow the record, each a big-endian atom {size, type, data}, up to idSize.
  long end = (*desc)->idSize;
  // idSize may claim more than the handle holds, so the smaller of the two bounds the walk.
  if (end > handleSize) end = handleSize;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*desc);
  long offset = sizeof(ImageDescription);
  while (offset + 8 <= end) {
    UInt32 size = GetBigEndian32(bytes + offset);
    UInt32 type = GetBigEndian32(bytes + offset + 4);
    // An atom's size includes its 8-byte header. A size of 0 would keep the loop in place for ever
    // and one larger than the rest would run past the end; either ends the search with the depth
    // as the answer.
    if (size < 8 || size > UInt32(end - offset)) break;
    // Header plus a 4-byte format makes 12. With a 10-byte atom in front, offset moves on by 10
    // and the format is read 8 bytes into the next atom.
    if (type == 'cspc' && size >= 12) {
      *pixelFormat = GetBigEndian32(bytes + offset + 8);
      break;
    }
    offset += long(size);
  }
  return noErr;
}

ComponentResult GetNativePixelFormatFromGraphicsImporter(GraphicsImportComponent importer, OSType* pixelFormat) {
  if (pixelFormat == nullptr) return paramErr;
  *pixelFormat = 0;
  ImageDescriptionHandle desc = nullptr;
  ComponentResult result = GraphicsImportGetImageDescription(importer, &desc);
  if (result != noErr) return result;
  OSErr err = GetPixelFormatFromImageDesc(desc, pixelFormat);
  // The importer made this handle for us, so it goes whether or not a format was found.
  DisposeHandle(reinterpret_cast<Handle>(desc));
  return err;
}

ComponentResult GetCompressedPixelDataInHandle(GraphicsImportComponent importer, Handle* data) {
  if (importer == nullptr || data == nullptr) return paramErr;
  *data = nullptr;
  unsigned long offset = 0, size = 0;
  ComponentResult result = GraphicsImportGetDataOffsetAndSize(importer, &offset, &size);
  if (result != noErr) return result;
  SOwnedHandle h(NewHandleClear(Size(size)));
  if (h == nullptr) return MemError() != noErr ? MemError() : OSErr(memFullErr);
  {
    // *h is passed as a raw pointer, so the block must not move during the read. The inner scope
    // ends the lock before the handle is given to the caller.
    SQTMLHandleLocker lock(h);
    result = GraphicsImportReadData(importer, *h, offset, size);
  }
  if (result != noErr) return result;
  *data = h.Release();
  return noErr;
}

void PrintComponentDescription(const ComponentDescription*) {}

void ReportSupportedComponentCalls(FILE* out, ComponentInstance instance, short first, short last) {
  if (out == nullptr) return;
  // A long counter, because a short could not pass a last of 32767 and the loop would not end.
  for (long selector = first; selector <= last; selector++) {
    bool supported = ComponentFunctionImplemented(instance, short(selector)) == 1;
    // The cast to 16 bits keeps negative selectors to four digits: -1 prints as 0xFFFF.
    fprintf(out, "0x%04X %s\n", unsigned(UInt16(selector)), supported ? "IS supported" : "IS NOT supported");
  }
}
