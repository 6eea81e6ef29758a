// Hand-built atom containers (big-endian bytes written here, independently of the stand-in) and
// a guard that disposes of a container handle.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AtomContainers.h"
#include "MacMemory.h"

namespace atomtest {

typedef std::vector<UInt8> Bytes;

inline void Append32(Bytes& b, UInt32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(UInt8(v >> shift));
}
inline void Append16(Bytes& b, UInt16 v) {
  b.push_back(UInt8(v >> 8));
  b.push_back(UInt8(v));
}

// One atom: its header, then its data or its children (never both).
struct Atom {
  UInt32 type;
  UInt32 id;
  Bytes data;
  std::vector<Atom> children;

  Bytes Flatten() const {
    Bytes body = data;
    for (const Atom& c : children) {
      Bytes cb = c.Flatten();
      body.insert(body.end(), cb.begin(), cb.end());
    }
    Bytes b;
    Append32(b, UInt32(20 + body.size()));
    Append32(b, type);
    Append32(b, id);
    Append16(b, 0);
    Append16(b, UInt16(children.size()));
    Append32(b, 0);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }
};

inline Atom Leaf(UInt32 type, UInt32 id, const Bytes& data = {}) { return {type, id, data, {}}; }
inline Atom Parent(UInt32 type, UInt32 id, std::vector<Atom> children) {
  return {type, id, {}, std::move(children)};
}
inline Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// The 12 zero header bytes and a 'sean' root of ID 1 holding the children.
inline Bytes ContainerBytes(std::vector<Atom> children) {
  Bytes b(12, 0);
  Bytes root = Parent('sean', 1, std::move(children)).Flatten();
  b.insert(b.end(), root.begin(), root.end());
  return b;
}

inline Handle HandleWith(const Bytes& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

inline Bytes BytesOf(Handle h) {
  if (!h || !*h) return {};
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  return Bytes(p, p + GetHandleSize(h));
}

// Owns a container handle for the length of a test.
class CContainer {
 public:
  CContainer() { EXPECT_EQ(noErr, QTNewAtomContainer(&fHandle)); }
  explicit CContainer(const Bytes& bytes) : fHandle(HandleWith(bytes)) {}
  ~CContainer() {
    if (fHandle) DisposeHandle(fHandle);
  }
  CContainer(const CContainer&) = delete;
  CContainer& operator=(const CContainer&) = delete;
  operator QTAtomContainer() const { return fHandle; }
  Bytes Contents() const { return BytesOf(fHandle); }

 private:
  QTAtomContainer fHandle = nullptr;
};

// The type and ID of an atom as "type/id"; "0" for the root (kParentAtomIsContainer, also the
// answer of a failed search).
inline std::string Describe(QTAtomContainer c, QTAtom atom) {
  if (atom == kParentAtomIsContainer) return "0";
  QTAtomType type = 0;
  QTAtomID id = 0;
  if (QTGetAtomTypeAndID(c, atom, &type, &id) != noErr) return "invalid";
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char(UInt32(type) >> shift);
  return s + "/" + std::to_string(id);
}

}  // namespace atomtest
