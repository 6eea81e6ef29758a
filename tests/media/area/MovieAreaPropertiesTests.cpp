// The movie area's properties container (`TLDI`): its bytes as the form keeps them, the reader's
// defaults for empty, short and damaged blocks, and the round trip.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "AtomContainers.h"
#include "MacMemory.h"
#include "MovieArea.h"
#include "QTAtomUtils.h"

namespace {

uint32_t Big32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Big16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

std::string Type(uint32_t t) { return std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)}; }

// The atoms of a flat container, depth first: "TYPE:ID size [value]" (the value of leaves of 4
// bytes as a signed number, of other leaves as characters).
void Walk(const unsigned char* p, long size, std::vector<std::string>* out, int depth) {
  long at = 0;
  while (at + 20 <= size) {
    const uint32_t atomSize = Big32(p + at);
    ASSERT_GE(atomSize, 20u);
    ASSERT_LE(long(atomSize), size - at);
    const uint16_t children = Big16(p + at + 14);
    std::string line = std::string(size_t(depth) * 2, ' ') + Type(Big32(p + at + 4)) + ":" +
                       std::to_string(Big32(p + at + 8)) + " " + std::to_string(atomSize);
    if (children == 0 && atomSize == 24) line += " " + std::to_string(int32_t(Big32(p + at + 20)));
    if (children == 0 && atomSize != 24 && atomSize > 20) line += " \"" + std::string((const char*)p + at + 20, atomSize - 20) + "\"";
    out->push_back(line);
    if (children) Walk(p + at + 20, atomSize - 20, out, depth + 1);
    at += atomSize;
  }
}

std::vector<std::string> Dump(QTAtomContainer c) {
  std::vector<std::string> lines;
  const long size = GetHandleSize((Handle)c);
  const unsigned char* b = (const unsigned char*)*c;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(0, b[i]) << "header byte " << i;
  Walk(b + 12, size - 12, &lines, 0);
  return lines;
}

TEST(MovieAreaProperties, DefaultContainerBytes) {
  QTAtomContainer c = nullptr;
  ASSERT_EQ(noErr, CTavlinArea::GetDefaultPropertiesContainer(&c));
  EXPECT_EQ(552, GetHandleSize((Handle)c));
  EXPECT_TRUE(QTAtomUtils::IsValidContainerHeader(*c, GetHandleSize((Handle)c)));
  // Each atom went in at index 1, which counts among the atoms of its type: the single atoms
  // keep the writer's order and the ten PART atoms come out reversed.
  const std::vector<std::string> expected = {
      "sean:1 540",        "  TLDI:1 520",      "    PLAC:1 24 0",    "    CVIS:1 24 1",    "    BADG:1 24 0",
      "    LOOP:1 24 0",    "    PALL:1 24 0",    "    PSEL:1 24 0",    "    KEYS:1 24 0",    "    EDIT:1 24 0",
      "    DRAG:1 24 0",    "    PART:21 24 -1",  "    PART:20 24 -1",  "    PART:19 24 -1",  "    PART:18 24 -1",
      "    PART:17 24 -1",  "    PART:16 24 -1",  "    PART:4 24 0",    "    PART:3 24 -1",   "    PART:2 24 -1",
      "    PART:1 24 0",    "    EVTS:1 24 0",    "    EVME:1 20",
  };
  EXPECT_EQ(expected, Dump(c));
  QTDisposeAtomContainer(c);
}

TEST(MovieAreaProperties, RoundTripWithNegativePartsAndMethod) {
  TavlinProps props;
  CTavlinArea::SetDefaultProperties(&props);
  props.placement = -1;
  props.looping = 2;
  props.keys = 1;
  props.parts[1] = 0;
  props.parts[4] = 1;
  props.eventMask = (1L << 3) | (1L << 21);
  memcpy(props.eventMethod, "\x0aMy_Handler", 11);
  QTAtomContainer c = nullptr;
  ASSERT_EQ(noErr, QTNewAtomContainer(&c));
  ASSERT_EQ(noErr, CTavlinArea::PackPropertiesIntoContainer(&props, c));
  // Packing again into the same container updates it in place.
  props.looping = 1;
  ASSERT_EQ(noErr, CTavlinArea::PackPropertiesIntoContainer(&props, c));
  TavlinProps back;
  CTavlinArea::UnpackPropertiesFromContainer(c, &back);
  EXPECT_EQ(0, memcmp(&props, &back, sizeof props));
  EXPECT_EQ("    EVME:1 30 \"My_Handler\"", Dump(c).back());
  QTDisposeAtomContainer(c);
}

// Mended fault: the form's block may hold a longer method name than the field: it is cut to 31.
TEST(MovieAreaProperties, LongMethodName_MendedFaultCutTo31) {
  QTAtomContainer c = nullptr;
  ASSERT_EQ(noErr, CTavlinArea::GetDefaultPropertiesContainer(&c));
  const std::string name(40, 'm');
  Str255 p;
  p[0] = (unsigned char)name.size();
  memcpy(p + 1, name.data(), name.size());
  ASSERT_EQ(noErr, QTAtomUtils::SetString(c, "/TLDI:1/EVME:1", p));
  TavlinProps props;
  memset(&props, 0x55, sizeof props);
  CTavlinArea::UnpackPropertiesFromContainer(c, &props);
  EXPECT_EQ(31, props.eventMethod[0]);
  EXPECT_EQ(std::string(31, 'm'), std::string((const char*)props.eventMethod + 1, 31));
  QTDisposeAtomContainer(c);
}

TEST(MovieAreaProperties, EmptyContainerReadsAsDefaults) {
  QTAtomContainer c = nullptr;
  ASSERT_EQ(noErr, QTNewAtomContainer(&c));
  TavlinProps props, defaults;
  memset(&props, 0x55, sizeof props);
  CTavlinArea::UnpackPropertiesFromContainer(c, &props);
  CTavlinArea::SetDefaultProperties(&defaults);
  EXPECT_EQ(0, memcmp(&props, &defaults, sizeof props));
  EXPECT_EQ(0, props.placement);
  EXPECT_EQ(1, props.controllerVisible);
  EXPECT_EQ((std::vector<long>{0, -1, -1, 0, -1, -1, -1, -1, -1, -1}),
            std::vector<long>(props.parts, props.parts + 10));
  EXPECT_EQ(0, props.eventMask);
  EXPECT_EQ(0, props.eventMethod[0]);
  QTDisposeAtomContainer(c);
}

}  // namespace
