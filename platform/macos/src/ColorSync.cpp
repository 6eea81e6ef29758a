// ColorSync stand-in (CMApplication.h): ICC profiles in memory and their descriptions.
#include "CMApplication.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "MacRoman.h"

// Opens ICC profiles held in memory and reads their description as MacRoman text. CMOpenProfile
// finds the bytes through a handle or pointer, checks size and signature, and keeps its own copy,
// so the source may be disposed of afterwards. CMGetScriptProfileDescription searches the tag
// table of that copy, and CMCloseProfile clears the magic and frees it.
struct OpaqueCMProfileRef {
  UInt32 magic;
  std::vector<UInt8> bytes;
};

namespace {

constexpr UInt32 kProfileMagic = 'prof';
constexpr size_t kMostTrusted = 16 * 1024 * 1024;  // a pointer not known to the Memory Manager
// The tag count follows the header at byte 128 and the 12-byte entries start at 132, so entry 2 is
// at 156.
constexpr size_t kHeader = 128;

UInt32 BE32(const UInt8* p) { return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]; }

bool Live(CMProfileRef prof) { return prof != nullptr && prof->magic == kProfileMagic; }

// The bytes available at a location: a handle's, or those of the block a pointer starts.
bool LocationBytes(const CMProfileLocation* location, const UInt8** bytes, size_t* available) {
  if (location->locType == cmHandleBasedProfile) {
    Handle h = location->u.handleLoc.h;
    if (h == nullptr || !TLMem_IsHandle(h) || *h == nullptr) return false;
    *bytes = reinterpret_cast<const UInt8*>(*h);
    *available = size_t(GetHandleSize(h));
    return true;
  }
  if (location->locType == cmPtrBasedProfile) {
    Ptr p = location->u.ptrLoc.p;
    if (p == nullptr) return false;
    *bytes = reinterpret_cast<const UInt8*>(p);
    // The block is tried as a handle's first, then as a pointer's; if neither gives a size,
    // kMostTrusted caps the size the header may declare.
    Handle h = RecoverHandle(p);
    const Size ptrSize = h == nullptr ? GetPtrSize(p) : 0;
    *available = h != nullptr ? size_t(GetHandleSize(h)) : ptrSize > 0 ? size_t(ptrSize) : kMostTrusted;
    return true;
  }
  return false;
}

// The text of a 'desc' tag (ASCII of a textDescriptionType, or UTF-16 of the first record of a
// multiLocalizedUnicodeType), in MacRoman.
bool DescriptionText(const std::vector<UInt8>& p, std::string* text) {
  const size_t n = p.size();
  const UInt32 count = BE32(&p[kHeader]);
  // Dividing avoids overflow from a huge count: 156 bytes leave 24 for entries, so at most 2. The
  // subtraction relies on CMOpenProfile refusing anything under 132 bytes.
  if (count > (n - kHeader - 4) / 12) return false;
  for (UInt32 i = 0; i < count; i++) {
    const UInt8* entry = &p[kHeader + 4 + 12 * size_t(i)];
    if (BE32(entry) != 'desc') continue;
    const size_t at = BE32(entry + 4), size = BE32(entry + 8);
    // Testing at first keeps n - at from wrapping below zero.
    if (at > n || size > n - at || size < 12) return false;
    const UInt8* tag = &p[at];
    if (BE32(tag) == 'desc') {
      const size_t length = BE32(tag + 8);
      if (length > size - 12) return false;
      const char* ascii = reinterpret_cast<const char*>(tag + 12);
      text->assign(ascii, strnlen(ascii, length));
      for (char& c : *text)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
      return true;
    }
    if (BE32(tag) == 'mluc') {
      // The first record occupies bytes 16 to 27 of the tag, so 28 bytes are needed. Its text
      // offset counts from the tag's start.
      if (size < 16 || BE32(tag + 8) < 1 || BE32(tag + 12) < 12 || size - 16 < 12) return false;
      const size_t length = BE32(tag + 16 + 4), offset = BE32(tag + 16 + 8);
      if (offset > size || length > size - offset) return false;
      text->clear();
      // An odd last byte is dropped: length 5 gives two characters.
      for (size_t k = 0; k + 1 < length; k += 2) {
        const UniChar u = UniChar((tag[offset + k] << 8) | tag[offset + k + 1]);
        unsigned char c = '?';
        if (!macroman::FromUnicode(u, &c)) c = '?';
        text->push_back(char(c));
      }
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace

CMError CMOpenProfile(CMProfileRef* prof, const CMProfileLocation* theProfile) {
  if (prof == nullptr || theProfile == nullptr) return paramErr;
  *prof = nullptr;
  const UInt8* bytes = nullptr;
  size_t available = 0;
  if (!LocationBytes(theProfile, &bytes, &available)) return cmInvalidProfileLocation;
  // Must precede the reads of the size and of the signature at byte 36.
  if (available < kHeader + 4) return cmProfileError;
  const size_t size = BE32(bytes);
  if (size < kHeader + 4 || size > available || BE32(bytes + 36) != 'acsp') return cmProfileError;
  try {
    *prof = new OpaqueCMProfileRef{kProfileMagic, std::vector<UInt8>(bytes, bytes + size)};
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

CMError CMCloseProfile(CMProfileRef prof) {
  if (!Live(prof)) return paramErr;
  prof->magic = 0;
  delete prof;
  return noErr;
}

CMError CMGetScriptProfileDescription(CMProfileRef prof, Str255 name, ScriptCode* code) {
  if (name != nullptr) name[0] = 0;
  if (code != nullptr) *code = 0;  // smRoman
  if (!Live(prof) || name == nullptr) return paramErr;
  std::string text;
  try {
    if (!DescriptionText(prof->bytes, &text)) return cmElementTagNotFound;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  // A Pascal string holds at most 255 characters; longer text is cut.
  const size_t length = text.size() < 255 ? text.size() : 255;
  name[0] = UInt8(length);
  std::memcpy(name + 1, text.data(), length);
  return noErr;
}
