// Small PICT pictures made by the tests, and a reference decoder for the pictures the writers make.
#pragma once

#include <string>
#include <vector>

#include "MacTypes.h"

typedef std::vector<UInt8> Bytes;

// Big-endian bytes written one after another.
class CPictBuilder {
 public:
  CPictBuilder& Byte(UInt32 v) { fBytes.push_back(UInt8(v)); return *this; }
  CPictBuilder& Word(UInt32 v) { return Byte(v >> 8).Byte(v); }
  CPictBuilder& Long(UInt32 v) { return Word(v >> 16).Word(v); }
  CPictBuilder& Rect4(int top, int left, int bottom, int right) { return Word(top).Word(left).Word(bottom).Word(right); }
  CPictBuilder& Fill(size_t n, UInt8 v = 0) { fBytes.insert(fBytes.end(), n, v); return *this; }
  CPictBuilder& Append(const Bytes& b) { fBytes.insert(fBytes.end(), b.begin(), b.end()); return *this; }
  CPictBuilder& Align() { if (fBytes.size() & 1) Byte(0); return *this; }
  size_t Size() const { return fBytes.size(); }
  // Picture size word, frame, version 2 opcode and header opcode.
  CPictBuilder& HeaderV2(int height = 2, int width = 3);
  // Picture size word, frame, version 1 opcode.
  CPictBuilder& HeaderV1(int height = 2, int width = 3);
  // The 46 bytes of a pixel map from its row bytes on.
  CPictBuilder& PixMap(int rowBytes, int height, int width, int packType, int pixelType, int pixelSize,
                       int cmpCount, int cmpSize);
  CPictBuilder& ColorTable(UInt32 seed, int flags, const std::vector<std::vector<int>>& entries);
  Bytes fBytes;
};

struct PictFixture {
  std::string name;
  Bytes bytes;
};
// Every picture made by the tests (the inspection, parser and damage tests share them).
const std::vector<PictFixture>& AllFixtures();
const Bytes& Fixture(const std::string& name);

// A decoded bits opcode of a picture: opcode, pixel map fields, colour table and pixel values
// (indexes, 16-bit values or 0x00RRGGBB), rows top to bottom.
struct DecodedPict {
  std::string error;  // empty when decoded
  int opcode = 0, rowBytes = 0, packType = 0, pixelSize = 0, cmpCount = 0, cmpSize = 0;
  int width = 0, height = 0;
  std::vector<std::vector<int>> table;  // value, red, green, blue
  std::vector<UInt32> pixels;
  size_t endOffset = 0;  // offset of the end opcode
};
DecodedPict DecodeWrittenPict(const UInt8* data, size_t size);
