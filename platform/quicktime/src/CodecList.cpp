// The Image Compression Manager's lists of installed codecs, answered from the Component
// Manager's registry of compressors.
#include <string.h>

#include <memory>
#include <vector>

#include "Components.h"
#include "ImageCompression.h"
#include "MacMemory.h"

namespace {

// Collects the registered compressors into a list for the caller, and frees such a list.
// GetCodecNameList first walks the registry into a vector, then allocates one block for the count
// and entries, plus a separate name handle for each entry; DisposeCodecNameList therefore has to
// free both kinds. The caller's pointer stays null on a failure and is set once the list is
// complete.
OSErr AllocationError() {
  OSErr err = MemError();
  return err != noErr ? err : (OSErr)memFullErr;
}

}  // namespace

OSErr GetCodecNameList(CodecNameSpecListPtr* list, short showAll) {
  if (list == nullptr) return paramErr;
  *list = nullptr;

  struct Found {
    Component component;
    ComponentDescription desc;
    Str255 name;
  };
  std::vector<Found> found;
  // Zero subtype, manufacturer and flags mask match anything, so the walk selects by type alone.
  ComponentDescription looking = {compressorComponentType, 0, 0, 0, 0};
  Handle nameHandle = NewHandle(0);
  if (nameHandle == nullptr) return AllocationError();
  // Disposed of after the walk, also when an exception leaves it.
  std::unique_ptr<Ptr, void (*)(Handle)> disposeName(nameHandle, DisposeHandle);
  for (Component c = FindNextComponent(nullptr, &looking); c != nullptr; c = FindNextComponent(c, &looking)) {
    Found entry{};
    entry.component = c;
    if (GetComponentInfo(c, &entry.desc, nameHandle, nullptr, nullptr) != noErr) continue;
    bool seen = false;
    // With showAll 0 the first component found of a subtype stands for the later ones.
    if (showAll == 0)
      for (const Found& earlier : found) seen = seen || earlier.desc.componentSubType == entry.desc.componentSubType;
    if (seen) continue;
    const Size size = GetHandleSize(nameHandle);
    if (size > 0) {
      // The length byte is capped by the handle's size: 6 bytes whose first says 9 give a length
      // of 5.
      const Size length = (unsigned char)(*nameHandle)[0] < size - 1 ? (unsigned char)(*nameHandle)[0] : size - 1;
      entry.name[0] = (unsigned char)length;
      memcpy(entry.name + 1, *nameHandle + 1, (size_t)length);
    }
    found.push_back(entry);
  }
  disposeName.reset();

  const Size bytes = (Size)offsetof(CodecNameSpecList, list) + (Size)(found.size() + 1) * (Size)sizeof(CodecNameSpec);
  CodecNameSpecListPtr made = (CodecNameSpecListPtr)NewPtrClear(bytes);
  if (made == nullptr) return AllocationError();
  for (size_t i = 0; i < found.size(); i++) {
    CodecNameSpec& theSpec = made->list[i];
    theSpec.codec = found[i].component;
    theSpec.cType = found[i].desc.componentSubType;
    // typeName takes 31 characters: a 40-character name is cut here, while its handle keeps the
    // whole name, 41 bytes with the length byte.
    const unsigned char length = found[i].name[0] < 31 ? found[i].name[0] : 31;
    theSpec.typeName[0] = length;
    memcpy(theSpec.typeName + 1, found[i].name + 1, length);
    // The entries of the list lie at 2-byte offsets: the handle is made apart and stored after.
    Handle name = nullptr;
    if (PtrToHand(found[i].name, &name, found[i].name[0] + 1) != noErr) {
      // count is still 0 from NewPtrClear; i makes the disposal free the names of the entries
      // already finished.
      made->count = (short)i;
      DisposeCodecNameList(made);
      return AllocationError();
    }
    theSpec.name = name;
  }
  made->count = (short)found.size();
  *list = made;
  return noErr;
}

OSErr DisposeCodecNameList(CodecNameSpecListPtr list) {
  if (list == nullptr) return noErr;
  for (short i = 0; i < list->count; i++)
    if (list->list[i].name != nullptr) DisposeHandle(list->list[i].name);
  DisposePtr((Ptr)list);
  return noErr;
}
