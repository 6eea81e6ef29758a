// System colour tables, pixel formats, worlds by pixel format and descriptions of pixel maps.
#include <gtest/gtest.h>

#include "ImageCompression.h"
#include "MacMemory.h"
#include "LeakGuard.h"
#include "MacOSTesting.h"
#include "OffscreenUtils.h"
#include "QDOffscreen.h"

namespace {

using SLeakCheck = tltest::SLeakGuard;

void Dispose(CTabHandle t) {
  if (t) DisposeHandle(reinterpret_cast<Handle>(t));
}

bool SameTable(CTabHandle a, CTabHandle b) {
  if ((**a).ctSize != (**b).ctSize) return false;
  for (int i = 0; i <= (**a).ctSize; ++i) {
    const ColorSpec &x = (**a).ctTable[i], &y = (**b).ctTable[i];
    if (x.value != y.value || x.rgb.red != y.rgb.red || x.rgb.green != y.rgb.green || x.rgb.blue != y.rgb.blue)
      return false;
  }
  return true;
}

}  // namespace

TEST(ColorTables, SystemTablesAndSeeds) {
  SLeakCheck leaks;
  const struct {
    short id;
    int entries;
    UInt16 second;  // red of entry 1
  } cases[] = {{1, 2, 0}, {2, 4, 0xAAAA}, {4, 16, 0xFC00}, {8, 256, 0xFFFF},
               {33, 2, 0}, {34, 4, 0xAAAA}, {36, 16, 0xEEEE}, {40, 256, 0xFEFE},
               {65, 2, 0}, {68, 16, 0xFC00}, {72, 256, 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CTabHandle t = GetCTable(c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ((**t).ctSeed, c.id);
    EXPECT_EQ((**t).ctSize, c.entries - 1);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(t)), 8 + 8 * c.entries);
    const RGBColor first = (**t).ctTable[0].rgb, last = (**t).ctTable[c.entries - 1].rgb;
    EXPECT_TRUE(first.red == 0xFFFF && first.green == 0xFFFF && first.blue == 0xFFFF);
    EXPECT_TRUE(last.red == 0 && last.green == 0 && last.blue == 0);
    EXPECT_EQ((**t).ctTable[1].rgb.red, c.second);
    EXPECT_EQ((**t).ctTable[c.entries - 1].value, c.entries - 1);
    if (c.id > 32 && c.id <= 40) {
      for (int i = 0; i < c.entries; ++i) {
        EXPECT_TRUE((**t).ctTable[i].rgb.red == (**t).ctTable[i].rgb.blue &&
                    (i == 0 || (**t).ctTable[i].rgb.red < (**t).ctTable[i - 1].rgb.red)) << i;
      }
    }
    // A colour table is the one a new world of the depth gets.
    if (c.id <= 8 || c.id > 64) {
      GWorldPtr w = nullptr;
      const Rect r{0, 0, 1, 1};
      ASSERT_EQ(NewGWorld(&w, static_cast<short>(c.id & 15), &r, nullptr, nullptr, 0), noErr);
      EXPECT_TRUE(SameTable(t, (**GetGWorldPixMap(w)).pmTable));
      DisposeGWorld(w);
    }
    const SInt32 seed = (**t).ctSeed;
    CTabChanged(t);
    const SInt32 changed = (**t).ctSeed;
    CTabChanged(t);
    EXPECT_TRUE(changed != seed && changed > 72 && (**t).ctSeed != changed);
    Dispose(t);
  }
  for (short id : {0, 3, 16, 32, 41, 64, 73, -1}) {
    EXPECT_EQ(GetCTable(id), nullptr) << id;
    EXPECT_EQ(QDError(), resNotFound);
  }
  TLMem_FailAllocation(1);
  EXPECT_EQ(GetCTable(8), nullptr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(QDError(), memFullErr);
  CTabChanged(nullptr);
}

TEST(ColorTables, InvertedTableGetsANewSeed) {
  GWorldPtr w = nullptr;
  const Rect r{0, 0, 2, 2};
  ASSERT_EQ(NewGWorld(&w, 4, &r, nullptr, nullptr, 0), noErr);
  CTabHandle t = (**GetGWorldPixMap(w)).pmTable;
  const SInt32 seed = (**t).ctSeed;
  ASSERT_EQ(COffscreenUtils::InvertOffscreen(w, nullptr, false), noErr);
  EXPECT_NE((**t).ctSeed, seed);
  EXPECT_EQ((**t).ctTable[0].rgb.red, 0);
  DisposeGWorld(w);
}

TEST(PixelFormats, SizesRowBytesAndWorlds) {
  SLeakCheck leaks;
  const struct {
    OSType format;
    short size;
  } sizes[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {16, 16}, {24, 24}, {32, 32}, {33, 1}, {34, 2},
               {36, 4}, {40, 8}, {0, 0}, {3, 0}, {35, 0}, {'raw ', 0}};
  for (const auto& c : sizes) EXPECT_EQ(QTGetPixelSize(c.format), c.size) << c.format;

  const struct {
    OSType format;
    short depth;
    bool grey;
  } worlds[] = {{1, 1, false}, {2, 2, false}, {4, 4, false}, {8, 8, false}, {16, 16, false},
                {32, 32, false}, {0, 32, false}, {33, 1, true}, {36, 4, true}, {40, 8, true}};
  for (const auto& c : worlds) {
    SCOPED_TRACE(c.format);
    GWorldPtr w = nullptr;
    const Rect r{0, 0, 3, 5000};  // 32-bit rows too long for the row-bytes field
    ASSERT_EQ(QTNewGWorld(&w, c.format, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    EXPECT_EQ((**pm).pixelSize, c.depth);
    EXPECT_EQ(QTGetPixMapHandleRowBytes(pm), (5000L * c.depth + 31) / 32 * 4);
    if (c.depth <= 8) {
      CTabHandle system = GetCTable(static_cast<short>(c.grey ? c.depth + 32 : c.depth));
      EXPECT_TRUE(SameTable((**pm).pmTable, system));
      Dispose(system);
    }
    DisposeGWorld(w);
  }
  EXPECT_EQ(QTGetPixMapHandleRowBytes(nullptr), 0);

  // Bad formats and failures leave no world behind.
  GWorldPtr w = reinterpret_cast<GWorldPtr>(1);
  const Rect r{0, 0, 2, 2};
  for (OSType format : {OSType{3}, OSType{24}, OSType{35}, OSType{'raw '}}) {
    EXPECT_EQ(QTNewGWorld(&w, format, &r, nullptr, nullptr, 0), cDepthErr) << format;
    EXPECT_EQ(w, nullptr);
  }
  for (long n = 1; n <= 3; ++n) {
    TLMem_FailAllocation(n);
    OSErr err = QTNewGWorld(&w, 40, &r, nullptr, nullptr, 0);
    TLMem_FailAllocation(0);
    if (err == noErr) {
      DisposeGWorld(w);
      continue;
    }
    EXPECT_EQ(err, memFullErr);
    EXPECT_EQ(w, nullptr);
  }
  EXPECT_EQ(QTNewGWorld(nullptr, 8, &r, nullptr, nullptr, 0), paramErr);

  // A world changed to a grey format gets the grey table; a bad format changes nothing.
  ASSERT_EQ(QTNewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
  EXPECT_EQ(QTUpdateGWorld(&w, 'raw ', &r, nullptr, nullptr, 0), static_cast<GWorldFlags>(gwFlagErr));
  EXPECT_EQ((**GetGWorldPixMap(w)).pixelSize, 32);
  EXPECT_EQ(QTUpdateGWorld(&w, 34, &r, nullptr, nullptr, 0) & gwFlagErr, 0u);
  PixMapHandle pm = GetGWorldPixMap(w);
  ASSERT_EQ((**pm).pixelSize, 2);
  EXPECT_EQ((**(**pm).pmTable).ctTable[1].rgb.green, 0xAAAA);
  DisposeGWorld(w);
}

TEST(ImageDescriptions, PixMapsRoundTripTheirTables) {
  SLeakCheck leaks;
  for (short depth : {1, 4, 8, 16, 32}) {
    SCOPED_TRACE(depth);
    GWorldPtr w = nullptr;
    const Rect r{10, 20, 13, 27};
    ASSERT_EQ(NewGWorld(&w, depth, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    if (depth <= 8) {
      ASSERT_EQ(COffscreenUtils::InvertOffscreen(w, nullptr, false), noErr);  // not a system table
    }
    (**pm).hRes = 144 << 16;
    ImageDescriptionHandle d = nullptr;
    ASSERT_EQ(MakeImageDescriptionForPixMap(pm, &d), noErr);
    const long tableBytes = depth <= 8 ? 8 + 8 * (1L << depth) : 0;
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(d)), 86 + tableBytes);
    EXPECT_EQ((**d).idSize, 86 + tableBytes);
    EXPECT_EQ((**d).cType, static_cast<OSType>('raw '));
    EXPECT_TRUE((**d).width == 7 && (**d).height == 3 && (**d).depth == depth);
    EXPECT_TRUE((**d).hRes == (144 << 16) && (**d).vRes == (**pm).vRes && (**d).frameCount == 1);
    EXPECT_EQ((**d).clutID, depth <= 8 ? 0 : -1);
    CTabHandle t = reinterpret_cast<CTabHandle>(1);
    ASSERT_EQ(GetImageDescriptionCTable(d, &t), noErr);
    if (depth <= 8) {
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(SameTable(t, (**pm).pmTable));
      EXPECT_EQ((**t).ctSeed, (**(**pm).pmTable).ctSeed);
      // Stored big-endian after the record: entry 0 of an inverted table is black (depth 1
      // inverts its pixels, its table stays white first).
      const UInt8* p = reinterpret_cast<const UInt8*>(*d) + 86;
      EXPECT_EQ((p[6] << 8) | p[7], (1 << depth) - 1);
      const UInt8 red = depth == 1 ? 0xFF : 0;
      EXPECT_TRUE(p[10] == red && p[11] == red);
      Dispose(t);
    } else {
      EXPECT_EQ(t, nullptr);
    }
    // A table cut short is refused.
    if (depth <= 8) {
      SetHandleSize(reinterpret_cast<Handle>(d), 86 + tableBytes - 1);
      (**d).idSize = static_cast<SInt32>(86 + tableBytes - 1);
      EXPECT_EQ(GetImageDescriptionCTable(d, &t), paramErr);
      EXPECT_EQ(t, nullptr);
    }
    DisposeHandle(reinterpret_cast<Handle>(d));
    TLMem_FailAllocation(1);
    EXPECT_EQ(MakeImageDescriptionForPixMap(pm, &d), memFullErr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(d, nullptr);
    DisposeGWorld(w);
  }
  // System tables by clutID or depth.
  const struct {
    short depth, clutID, ctSeed;
  } ids[] = {{8, 8, 8}, {8, 40, 40}, {40, -1, 40}, {2, -1, 2}, {32, -1, 0}};
  for (const auto& c : ids) {
    Handle h = NewHandleClear(86);
    ImageDescriptionHandle d = reinterpret_cast<ImageDescriptionHandle>(h);
    (**d).idSize = 86;
    (**d).depth = c.depth;
    (**d).clutID = c.clutID;
    CTabHandle t = nullptr;
    EXPECT_EQ(GetImageDescriptionCTable(d, &t), noErr);
    EXPECT_EQ(t ? (**t).ctSeed : 0, c.ctSeed) << c.depth << "/" << c.clutID;
    Dispose(t);
    DisposeHandle(h);
  }
  ImageDescriptionHandle d = nullptr;
  CTabHandle t = nullptr;
  EXPECT_EQ(MakeImageDescriptionForPixMap(nullptr, &d), paramErr);
  EXPECT_EQ(GetImageDescriptionCTable(nullptr, &t), paramErr);
  EXPECT_EQ(GetImageDescriptionCTable(d, nullptr), paramErr);
}
