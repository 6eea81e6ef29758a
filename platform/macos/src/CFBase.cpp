// Core Foundation objects and strings.
#include <dlfcn.h>

#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "CFObjects.h"
#include "MacOSTesting.h"
#include "MacRoman.h"

namespace tlcf {
namespace {

// Implements reference counting and strings on plain pointers to CObject types, using a registry
// of live objects to tell which references are valid. New objects enter the set through Register,
// and calls look a reference up with Find or a typed variant before using it, so a null or unknown
// pointer gives a null, zero or false result. Text is held as UTF-16: Decode converts bytes on the
// way in, Encode and EncodeChar on the way out. CFRelease deletes an object when its count runs
// out, unless it is immortal, as the cached constant strings are.
struct CRegistry {
  // Holds addresses only; being in this set is what makes a reference valid.
  std::unordered_set<const CObject*> fLive;
  std::unordered_map<std::string, CFStringRef> fConstants;
  // How many objects in fLive are immortal, so that TLCF_LiveObjects can leave them out.
  long fImmortal = 0;
};

CRegistry& Registry() {
  // Allocated once and not deleted, so the registry still works when static destructors release
  // objects at exit.
  static CRegistry* registry = new CRegistry;
  return *registry;
}

bool IsUTF16(CFStringEncoding e) {
  return e == kCFStringEncodingUTF16 || e == kCFStringEncodingUTF16BE || e == kCFStringEncodingUTF16LE;
}

// Decodes bytes of an encoding into UTF-16; false for an unknown encoding or malformed bytes.
bool Decode(const UInt8* bytes, size_t n, CFStringEncoding encoding, bool external, std::u16string* out) {
  out->clear();
  switch (encoding) {
    case kCFStringEncodingMacRoman:
      for (size_t i = 0; i < n; ++i) out->push_back(macroman::ToUnicode(bytes[i]));
      return true;
    case kCFStringEncodingISOLatin1:
      for (size_t i = 0; i < n; ++i) out->push_back(bytes[i]);
      // Latin-1 byte values equal their Unicode code points, so no table is needed.
      return true;
    case kCFStringEncodingASCII:
      for (size_t i = 0; i < n; ++i) {
        if (bytes[i] > 0x7F) return false;
        out->push_back(bytes[i]);
      }
      return true;
    case kCFStringEncodingUTF8:
      return macroman::DecodeUTF8(reinterpret_cast<const char*>(bytes), n, out);
    default:
      break;
  }
  // UTF-16 needs whole two-byte units, so an odd byte count is malformed.
  if (!IsUTF16(encoding) || n % 2) return false;
  bool big = encoding == kCFStringEncodingUTF16BE;
  bool little = encoding == kCFStringEncodingUTF16LE;
  size_t i = 0;
  if (!big && !little) {
    little = true;  // host order (x86)
    // Only external data has its byte order mark read and dropped. The bytes FE FF 00 41 then give
    // the single character U+0041; without the external flag they are read low byte first as
    // U+FFFE and U+4100.
    if (external && n >= 2) {
      if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
        big = true;
        little = false;
        i = 2;
      } else if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
        i = 2;
      }
    }
  }
  for (; i + 1 < n; i += 2) {
    UniChar c = big ? static_cast<UniChar>(bytes[i] << 8 | bytes[i + 1]) : static_cast<UniChar>(bytes[i + 1] << 8 | bytes[i]);
    out->push_back(c);
  }
  return true;
}

// Encodes one character; false when the encoding has no form for it.
bool EncodeChar(UniChar c, CFStringEncoding encoding, std::string* out) {
  unsigned char b;
  switch (encoding) {
    case kCFStringEncodingMacRoman:
      if (!macroman::FromUnicode(c, &b)) return false;
      out->push_back(static_cast<char>(b));
      return true;
    case kCFStringEncodingISOLatin1:
      if (c > 0xFF) return false;
      out->push_back(static_cast<char>(c));
      return true;
    case kCFStringEncodingASCII:
      if (c > 0x7F) return false;
      out->push_back(static_cast<char>(c));
      return true;
    case kCFStringEncodingUTF16BE:
      out->push_back(static_cast<char>(c >> 8));
      out->push_back(static_cast<char>(c & 0xFF));
      return true;
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16LE:
      // Plain UTF-16 goes out low byte first and without a mark, matching the default in Decode:
      // U+0041 becomes 41 00. CFStringGetBytes adds the mark itself.
      out->push_back(static_cast<char>(c & 0xFF));
      out->push_back(static_cast<char>(c >> 8));
      return true;
    default:
      // UTF-8 ends up here too, because one UTF-16 unit may be half of a surrogate pair. Encode
      // and CFStringGetBytes handle UTF-8 before calling this.
      return false;
  }
}

// Encodes a whole string; false when a character does not convert.
bool Encode(const std::u16string& chars, CFStringEncoding encoding, std::string* out) {
  out->clear();
  if (encoding == kCFStringEncodingUTF8) {
    macroman::EncodeUTF8(chars, out);
    return true;
  }
  // On failure the output holds the characters converted so far, so callers must drop it when the
  // result is false.
  for (UniChar c : chars)
    if (!EncodeChar(c, encoding, out)) return false;
  return true;
}

bool KnownEncoding(CFStringEncoding e) {
  return e == kCFStringEncodingMacRoman || e == kCFStringEncodingISOLatin1 || e == kCFStringEncodingASCII ||
         e == kCFStringEncodingUTF8 || IsUTF16(e);
}

}  // namespace

CBundle::~CBundle() {
  // The bundle owns one reference to each value. For immortal values CFRelease does nothing.
  for (auto& entry : fInfo) CFRelease(entry.second);
  if (fExecutable) dlclose(fExecutable);
}

// Takes ownership of the object. If the set cannot grow, the object is deleted here, so a caller
// that gets null must not touch its pointer again.
CObject* Register(CObject* object) {
  if (!object) return nullptr;
  try {
    Registry().fLive.insert(object);
  } catch (const std::bad_alloc&) {
    delete object;
    return nullptr;
  }
  return object;
}

void MarkImmortal(CObject* object) {
  // Stopping at an object that is already immortal keeps it from being counted twice.
  if (!object || object->fImmortal) return;
  object->fImmortal = true;
  ++Registry().fImmortal;
}

CObject* Find(CFTypeRef ref) {
  if (!ref) return nullptr;
  const CObject* object = static_cast<const CObject*>(ref);
  // The address is looked up before anything is read through it, so an unknown pointer is rejected
  // without being dereferenced.
  if (!Registry().fLive.count(object)) return nullptr;
  return const_cast<CObject*>(object);
}

CString* FindString(CFStringRef ref) {
  CObject* o = Find(ref);
  // The type is compared before the downcast, so a live URL or bundle passed as a string gives
  // null.
  return o && o->fType == kStringTypeID ? static_cast<CString*>(o) : nullptr;
}

CURL* FindURL(CFURLRef ref) {
  CObject* o = Find(ref);
  return o && o->fType == kURLTypeID ? static_cast<CURL*>(o) : nullptr;
}

CBundle* FindBundle(CFBundleRef ref) {
  CObject* o = Find(ref);
  return o && o->fType == kBundleTypeID ? static_cast<CBundle*>(o) : nullptr;
}

CFStringRef NewString(const std::u16string& chars) {
  CString* s = new (std::nothrow) CString;
  if (!s) return nullptr;
  try {
    s->fChars = chars;
  } catch (const std::bad_alloc&) {
    // The object is not registered yet, so it is deleted directly rather than through CFRelease.
    delete s;
    return nullptr;
  }
  // The reference is the CObject address that Register stored, which is the same address Find
  // looks up.
  return reinterpret_cast<CFStringRef>(Register(s));
}

CFStringRef NewStringUTF8(const std::string& utf8) {
  try {
    std::u16string chars;
    if (!macroman::DecodeUTF8(utf8.data(), utf8.size(), &chars)) return nullptr;
    return NewString(chars);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool UTF8Of(CFStringRef ref, std::string* out) {
  CString* s = FindString(ref);
  if (!s) return false;
  try {
    macroman::EncodeUTF8(s->fChars, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace tlcf

using namespace tlcf;

// ---- objects ----

CFTypeRef CFRetain(CFTypeRef cf) {
  CObject* o = Find(cf);
  // Immortal objects keep their count unchanged, and unknown references are returned as they came.
  if (o && !o->fImmortal) ++o->fRefs;
  return cf;
}

void CFRelease(CFTypeRef cf) {
  CObject* o = Find(cf);
  if (!o || o->fImmortal) return;
  if (--o->fRefs > 0) return;
  // The object leaves the registry before its destructor runs, so Find no longer returns it while
  // a bundle is releasing its values.
  Registry().fLive.erase(o);
  delete o;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  CObject* o = Find(cf);
  return o ? o->fRefs : 0;
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
  CObject* o = Find(cf);
  return o ? o->fType : 0;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
  // Identical references are equal, but two nulls are not.
  if (cf1 == cf2) return cf1 != nullptr;
  CObject* a = Find(cf1);
  CObject* b = Find(cf2);
  if (!a || !b || a->fType != b->fType) return 0;
  if (a->fType == kStringTypeID) return static_cast<CString*>(a)->fChars == static_cast<CString*>(b)->fChars;
  if (a->fType == kURLTypeID) {
    CURL* ua = static_cast<CURL*>(a);
    CURL* ub = static_cast<CURL*>(b);
    return ua->fPath == ub->fPath && ua->fDirectory == ub->fDirectory;
  }
  // Bundles have no comparison by content; two of them are equal only when they are the same
  // object, which the first test covers.
  return 0;
}

// With 10 registered objects, 3 of them immortal, the result is 7.
long TLCF_LiveObjects(void) { return static_cast<long>(Registry().fLive.size()) - Registry().fImmortal; }

// ---- strings ----

CFTypeID CFStringGetTypeID(void) { return kStringTypeID; }

// Equal text gives the same reference on each call. The cache keeps it, so callers do not own it
// and need not release it.
CFStringRef TLCF_ConstantString(const char* cStr) {
  if (!cStr) return nullptr;
  CRegistry& registry = Registry();
  try {
    auto it = registry.fConstants.find(cStr);
    if (it != registry.fConstants.end()) return it->second;
    CFStringRef s = NewStringUTF8(cStr);
    if (!s) return nullptr;
    // Immortality keeps a stray CFRelease from deleting a string the cache still points to.
    MarkImmortal(FindString(s));
    registry.fConstants[cStr] = s;
    return s;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFStringEncoding CFStringGetSystemEncoding(void) { return kCFStringEncodingMacRoman; }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) {
  // A null pointer is accepted with a zero length and makes an empty string.
  if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
  try {
    std::u16string chars;
    if (!Decode(bytes, static_cast<size_t>(numBytes), encoding, isExternalRepresentation != 0, &chars)) return nullptr;
    return NewString(chars);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding) {
  // UTF-16 is refused because strlen stops at the first zero byte, and the letter A alone is
  // already 41 00.
  if (!cStr || IsUTF16(encoding)) return nullptr;
  return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), static_cast<CFIndex>(std::strlen(cStr)),
                                 encoding, 0);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (!chars && numChars > 0)) return nullptr;
  try {
    return NewString(std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr, CFStringEncoding encoding) {
  if (!pStr || IsUTF16(encoding)) return nullptr;
  // The first byte is the length and the text follows it: a length of 3 reads bytes 1 to 3.
  return CFStringCreateWithBytes(alloc, pStr + 1, pStr[0], encoding, 0);
}

CFStringRef CFStringCreateWithFileSystemRepresentation(CFAllocatorRef alloc, const char* buffer) {
  return CFStringCreateWithCString(alloc, buffer, kCFStringEncodingUTF8);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
  CString* s = FindString(theString);
  // Makes a separate object with its own count instead of retaining the source.
  return s ? NewString(s->fChars) : nullptr;
}

CFIndex CFStringGetLength(CFStringRef theString) {
  CString* s = FindString(theString);
  return s ? static_cast<CFIndex>(s->fChars.size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
  CString* s = FindString(theString);
  // Zero is returned for a bad index, but a string may also contain U+0000, so callers that must
  // tell them apart check the length.
  if (!s || idx < 0 || static_cast<size_t>(idx) >= s->fChars.size()) return 0;
  return s->fChars[static_cast<size_t>(idx)];
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
  CString* s = FindString(theString);
  if (!s || !buffer || range.location < 0 || range.length < 0) return;
  size_t size = s->fChars.size();
  size_t from = static_cast<size_t>(range.location);
  if (from > size) return;
  size_t n = static_cast<size_t>(range.length);
  // The range is cut to the string's end: with 5 characters, location 3 and length 10, two are
  // copied. Comparing with size - from avoids adding two large numbers that could overflow.
  if (n > size - from) n = size - from;
  for (size_t i = 0; i < n; ++i) buffer[i] = s->fChars[from + i];
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  CString* s = FindString(theString);
  if (!s || !buffer || bufferSize < 1 || IsUTF16(encoding)) return 0;
  try {
    std::string bytes;
    // The terminator needs a byte of its own, so three encoded bytes need a bufferSize of at least
    // 4. Nothing is written when the text does not fit or does not convert.
    if (!Encode(s->fChars, encoding, &bytes) || static_cast<CFIndex>(bytes.size()) >= bufferSize) return 0;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  CString* s = FindString(theString);
  if (!s || !buffer || bufferSize < 1 || IsUTF16(encoding)) return 0;
  try {
    std::string bytes;
    // The length must fit in the leading byte, hence the limit of 255. That byte also takes space,
    // so three bytes of text need a buffer of 4.
    if (!Encode(s->fChars, encoding, &bytes) || bytes.size() > 255 || static_cast<CFIndex>(bytes.size()) >= bufferSize)
      return 0;
    std::memcpy(buffer + 1, bytes.data(), bytes.size());
    buffer[0] = static_cast<unsigned char>(bytes.size());
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// There is no stored byte form to point to, since the text is UTF-16. Callers need
// CFStringGetCString as their fallback.
const char* CFStringGetCStringPtr(CFStringRef, CFStringEncoding) { return nullptr; }

// Returns the number of UTF-16 units converted and reports the bytes through usedBufLen.
// Conversion stops at the first character that neither converts nor has a loss byte, or that would
// overrun the buffer, so the result may be less than the range. A null buffer only measures, and
// maxBufLen is then ignored.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  if (usedBufLen) *usedBufLen = 0;
  CString* s = FindString(theString);
  if (!s || !KnownEncoding(encoding) || range.location < 0 || range.length < 0) return 0;
  size_t size = s->fChars.size();
  size_t from = static_cast<size_t>(range.location);
  if (from > size) return 0;
  size_t n = static_cast<size_t>(range.length);
  if (n > size - from) n = size - from;
  try {
    std::string out;
    // The byte order mark counts in usedBufLen but not in the number of converted characters.
    if (isExternalRepresentation && encoding == kCFStringEncodingUTF16) out = "\xFF\xFE";
    CFIndex converted = 0;
    for (size_t i = 0; i < n; ++i) {
      std::string one;
      UniChar c = s->fChars[from + i];
      if (encoding == kCFStringEncodingUTF8) {
        std::u16string unit(1, c);
        // A high surrogate is encoded together with the unit after it, because the two halves form
        // one UTF-8 sequence.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) unit.push_back(s->fChars[from + i + 1]);
        macroman::EncodeUTF8(unit, &one);
      } else if (!EncodeChar(c, encoding, &one)) {
        // A loss byte of zero means no substitute, so conversion ends here and earlier characters
        // are kept.
        if (!lossByte) break;
        one.assign(1, static_cast<char>(lossByte));
      }
      if (buffer && static_cast<CFIndex>(out.size() + one.size()) > maxBufLen) break;
      out += one;
      // Four UTF-8 bytes mean that a surrogate pair was used, so two units are counted and the
      // second is skipped. The letter A followed by U+1F600 gives 5 bytes and a count of 3.
      converted += (encoding == kCFStringEncodingUTF8 && one.size() == 4) ? 2 : 1;
      if (encoding == kCFStringEncodingUTF8 && one.size() == 4) ++i;
    }
    if (buffer) std::memcpy(buffer, out.data(), out.size());
    if (usedBufLen) *usedBufLen = static_cast<CFIndex>(out.size());
    return converted;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  if (length < 0 || !KnownEncoding(encoding)) return 0;
  // One unit takes at most 3 bytes; a surrogate pair takes 4 for its two units, which is within
  // the bound.
  if (encoding == kCFStringEncodingUTF8) return length * 3;
  if (IsUTF16(encoding)) return length * 2;
  return length;
}

Boolean CFStringGetFileSystemRepresentation(CFStringRef string, char* buffer, CFIndex maxBufLen) {
  return CFStringGetCString(string, buffer, maxBufLen, kCFStringEncodingUTF8);
}

CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef string) {
  // The extra byte is for the terminator: a string of 4 units gives 13.
  return CFStringGetLength(string) * 3 + 1;
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFOptionFlags compareOptions) {
  CString* a = FindString(theString1);
  CString* b = FindString(theString2);
  // An invalid reference sorts before a valid one, and two invalid ones are equal.
  if (!a || !b) return a ? kCFCompareGreaterThan : b ? kCFCompareLessThan : kCFCompareEqualTo;
  bool fold = (compareOptions & kCFCompareCaseInsensitive) != 0;
  // Case folding applies to single characters: ASCII letters by arithmetic, others by way of their
  // MacRoman capital. Characters with no MacRoman form compare unchanged.
  auto key = [fold](UniChar c) -> UniChar {
    if (!fold) return c;
    unsigned char m;
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<UniChar>(c - 32) : c;
    if (macroman::FromUnicode(c, &m)) return macroman::ToUnicode(macroman::ToUpper(m));
    return c;
  };
  size_t n = a->fChars.size() < b->fChars.size() ? a->fChars.size() : b->fChars.size();
  for (size_t i = 0; i < n; ++i) {
    UniChar ca = key(a->fChars[i]);
    UniChar cb = key(b->fChars[i]);
    if (ca != cb) return ca < cb ? kCFCompareLessThan : kCFCompareGreaterThan;
  }
  // When one string is a prefix of the other, the shorter comes first, so "ab" sorts before "abc".
  if (a->fChars.size() == b->fChars.size()) return kCFCompareEqualTo;
  return a->fChars.size() < b->fChars.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}
