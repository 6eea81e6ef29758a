// Offscreen graphics worlds and their pixels, the scrap, and Apple Event descriptors with the
// file-type coercions.
#include <cstring>
#include <vector>

#include "AEDataModel.h"
#include "Aliases.h"
#include "Files.h"
#include "Fixture.h"
#include "MacOSTesting.h"
#include "QDOffscreen.h"
#include "Scrap.h"

namespace {

using tltest::CToolboxTest;

// Checks graphics worlds, the scrap and Apple Event descriptors through the Toolbox calls alone,
// with no drawing beyond single port colours and raw pixel bytes. Each test builds its objects,
// reads their fields back, provokes refusals and disposes of what it made, because the inherited
// fixture compares live objects at teardown. Refusals are judged by the error code and by what the
// call leaves in its output. Armed allocation failures are global state, so each one is switched
// off again with TLMem_FailAllocation(0) before the test goes on.
class OffscreenTest : public CToolboxTest {};

// Goes from the address of the pixels back to the handle that owns them, so it suits worlds that
// allocated their own pixels and not those built over a caller's buffer.
Handle PixelsHandle(PixMapHandle pm) { return RecoverHandle(GetPixBaseAddr(pm)); }
// Packed fields read by value (they may sit off their natural alignment).
CTabHandle TableOf(PixMapHandle pm) { return (**pm).pmTable; }
PixMapHandle PixMapOf(GDHandle device) { return (**device).gdPMap; }

TEST_F(OffscreenTest, PixelsOfEveryDepth) {
  // Rows are rounded up to a multiple of four bytes: 33 pixels of 1 bit need 5 bytes and get 8,
  // while 3 pixels of 32 bits need exactly 12. The widths are chosen so that most rows end in
  // padding.
  struct Case {
    short fDepth, fWidth, fHeight;
    long fRowBytes;
    int fEntries;  // colour table entries, 0 for a direct depth
    short fDeviceType, fCmpSize;
  };
  const Case cases[] = {
      {1, 33, 2, 8, 2, 0, 1},     {2, 17, 3, 8, 4, 0, 2},     {4, 9, 1, 8, 16, 0, 4},
      {8, 5, 2, 8, 256, 0, 8},    {16, 3, 2, 8, 0, 2, 5},     {32, 3, 2, 12, 0, 2, 8},
      {0, 1, 1, 4, 0, 2, 8},  // the main screen's depth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fDepth);
    // A Rect lists top, left, bottom, right. The origin is off zero so that a world which dropped
    // its offset would fail the bounds checks.
    const Rect bounds = {10, 20, static_cast<short>(10 + c.fHeight), static_cast<short>(20 + c.fWidth)};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, c.fDepth, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_NE(world, nullptr);
    PixMapHandle pm = GetGWorldPixMap(world);
    ASSERT_EQ(GetPortPixMap(world), pm);
    // Depth 0 asks for the main screen's depth, which is 32 here; every later check uses the
    // resolved value.
    const short depth = c.fDepth ? c.fDepth : 32;
    EXPECT_EQ(GetPixDepth(pm), depth);
    EXPECT_EQ(GetPixRowBytes(pm), c.fRowBytes);
    EXPECT_EQ(QDGetPixMapRowBytes(pm), c.fRowBytes);
    // The top bit of rowBytes marks a PixMap as opposed to a BitMap. The field is signed, so
    // without the cast it would compare as a negative number.
    EXPECT_EQ(static_cast<UInt16>((**pm).rowBytes), 0x8000 | c.fRowBytes);
    EXPECT_EQ((**pm).cmpSize, c.fCmpSize);
    Rect r;
    EXPECT_TRUE(EqualRect(GetPixBounds(pm, &r), &bounds));
    EXPECT_TRUE(EqualRect(GetPortBounds(world, &r), &bounds));
    EXPECT_TRUE(IsPortColor(world));
    if (c.fEntries) {
      ASSERT_NE(TableOf(pm), nullptr);
      // ctSize holds the number of entries less one, so a 256-entry table stores 255.
      EXPECT_EQ((**TableOf(pm)).ctSize, c.fEntries - 1);
      // A table is an 8-byte header and 8 bytes for each ColorSpec: 2056 bytes for 256 entries.
      EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(TableOf(pm))), 8 + 8 * c.fEntries);
      const ColorSpec& first = (**TableOf(pm)).ctTable[0];
      const ColorSpec& last = (**TableOf(pm)).ctTable[c.fEntries - 1];
      EXPECT_EQ(first.rgb.red, 0xFFFF);  // white first, black last
      // The OR of the three components is zero only when each of them is.
      EXPECT_EQ(last.rgb.red | last.rgb.green | last.rgb.blue, 0);
      EXPECT_EQ(last.value, c.fEntries - 1);
    } else {
      EXPECT_EQ(TableOf(pm), nullptr);
      EXPECT_EQ((**pm).pixelType, RGBDirect);
    }
    GDHandle device = GetGWorldDevice(world);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device, GetMainDevice());
    EXPECT_EQ((**device).gdPixelSize, depth);
    EXPECT_EQ((**device).gdType, c.fDeviceType);
    // World and device share one pixel map handle, so a change made through either shows in the
    // other.
    EXPECT_EQ(PixMapOf(device), pm);

    // The pixels are a handle of exactly rows x height bytes, all writable.
    ASSERT_TRUE(LockPixels(pm));
    EXPECT_EQ((**pm).baseAddr, GetPixBaseAddr(pm));
    Handle pixels = PixelsHandle(pm);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(GetHandleSize(pixels), c.fRowBytes * c.fHeight);
    // Writes to the very last byte, padding included, so that a block shorter than its rows can
    // show up under a memory checker.
    std::memset(GetPixBaseAddr(pm), 0x5A, static_cast<size_t>(c.fRowBytes * c.fHeight));

    // Lock and purge state round trip.
    EXPECT_EQ(GetPixelsState(pm), static_cast<GWorldFlags>(pixelsLocked));
    // The two state bits are independent: unlocking clears one, allowing the purge sets the other,
    // and SetPixelsState replaces both at once.
    UnlockPixels(pm);
    AllowPurgePixels(pm);
    EXPECT_EQ(GetPixelsState(pm), static_cast<GWorldFlags>(pixelsPurgeable));
    SetPixelsState(pm, pixelsLocked | pixelsPurgeable);
    EXPECT_EQ(GetPixelsState(pm), static_cast<GWorldFlags>(pixelsLocked | pixelsPurgeable));
    // The pixels are marked both locked and purgeable at this point, and the lock wins.
    EXPECT_EQ(TLMem_PurgeAll(), 0);  // locked pixels stay
    SetPixelsState(pm, 0);
    // The state is already 0, so this also covers the call on pixels that are not purgeable.
    NoPurgePixels(pm);
    EXPECT_EQ(GetPixelsState(pm), 0u);
    DisposeGWorld(world);
  }
  // The standard 8-bit table: the colour cube, then the ramps.
  GWorldPtr world = nullptr;
  const Rect bounds = {0, 0, 1, 1};
  ASSERT_EQ(NewGWorld(&world, 8, &bounds, nullptr, nullptr, 0), noErr);
  const ColorTable& table = **TableOf(GetGWorldPixMap(world));
  // The cube steps each component down by 0x3333 with blue changing fastest, so entry 1 is white
  // with blue one step lower.
  EXPECT_EQ(table.ctTable[1].rgb.blue, 0xCCCC);
  // The cube has 6 x 6 x 6 = 216 colours, but its black is left to entry 255. Its last entry is
  // therefore 214, with only blue one step above zero.
  EXPECT_EQ(table.ctTable[214].rgb.blue, 0x3333);
  // Entries 215 to 254 are the ramps, starting with the brightest red and ending with the darkest
  // grey.
  EXPECT_EQ(table.ctTable[215].rgb.red, 0xEEEE);
  EXPECT_EQ(table.ctTable[215].rgb.green, 0);
  EXPECT_EQ(table.ctTable[254].rgb.green, 0x1111);
  DisposeGWorld(world);
}

TEST_F(OffscreenTest, RefusalsLeaveNothing) {
  const Rect bounds = {0, 0, 4, 4}, empty = {0, 0, 0, 4};
  // A value that is not null, so that the check below proves a refused call clears the caller's
  // pointer.
  GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
  EXPECT_EQ(NewGWorld(nullptr, 8, &bounds, nullptr, nullptr, 0), paramErr);
  EXPECT_EQ(NewGWorld(&world, 8, nullptr, nullptr, nullptr, 0), paramErr);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(NewGWorld(&world, 8, &empty, nullptr, nullptr, 0), paramErr);
  for (short depth : {3, 24, 33, -1}) EXPECT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), cDepthErr);
  EXPECT_EQ(QDError(), cDepthErr);
  // 32000 x 32000 pixels of 4 bytes come to 4,096,000,000 bytes, more than a signed 32-bit size
  // can hold.
  const Rect huge = {0, 0, 32000, 32000};
  EXPECT_EQ(NewGWorld(&world, 32, &huge, nullptr, nullptr, 0), memFullErr);
  // A colour table whose handle is shorter than its entries.
  Handle shortTable = NewHandleClear(16);
  (*reinterpret_cast<CTabHandle>(shortTable))->ctSize = 3;
  // A ctSize of 3 means four entries, which need 8 + 4 * 8 = 40 bytes; the handle has 16.
  EXPECT_EQ(NewGWorld(&world, 2, &bounds, reinterpret_cast<CTabHandle>(shortTable), nullptr, 0), paramErr);
  DisposeHandle(shortTable);

  // Every allocation failing in turn: memFullErr, no world and nothing left behind.
  const long before = TLMem_LiveHandles();
  // Starts as a failure so that the loop is entered.
  OSErr err = memFullErr;
  // The n-th allocation fails in round n. Once n exceeds the number NewGWorld makes, the call
  // succeeds and ends the loop; the limit of 20 stops a call that never succeeds, and the ASSERT
  // after the loop reports it.
  for (long n = 1; err != noErr && n < 20; ++n) {
    TLMem_FailAllocation(n);
    err = NewGWorld(&world, 4, &bounds, nullptr, nullptr, 0);
    // Disarmed before the checks, since in the last round the failure was never used up and would
    // hit a later allocation.
    TLMem_FailAllocation(0);
    if (err != noErr) {
      EXPECT_EQ(err, memFullErr);
      EXPECT_EQ(world, nullptr);
      EXPECT_EQ(TLMem_LiveHandles(), before) << n;
    }
  }
  ASSERT_EQ(err, noErr);
  DisposeGWorld(world);
  // Disposing of a null world has to be harmless.
  DisposeGWorld(nullptr);
}

TEST_F(OffscreenTest, PortsAndDevices) {
  const Rect bounds = {0, 0, 8, 8};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  CGrafPtr screenPort = nullptr;
  GDHandle mainDevice = nullptr;
  // Remembers the port that was current before the world, which disposal must bring back.
  GetGWorld(&screenPort, &mainDevice);

  SetGWorld(world, nullptr);  // takes the world's own device
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  EXPECT_EQ(port, world);
  EXPECT_EQ(device, GetGWorldDevice(world));
  const RGBColor wanted = {1, 2, 3};
  // Goes to the current port, so it relies on the SetGWorld above; the colour is then read back
  // from the world itself.
  RGBForeColor(&wanted);  // the world's port takes port state
  RGBColor colour;
  EXPECT_EQ(GetPortForeColor(world, &colour)->blue, 3);

  // Disposing of the current world puts back the screen port and the main device.
  DisposeGWorld(world);
  GetGWorld(&port, &device);
  EXPECT_EQ(port, screenPort);
  EXPECT_EQ(device, GetMainDevice());

  // Without a device of its own, a world uses the one given.
  ASSERT_EQ(NewGWorld(&world, 8, &bounds, nullptr, GetMainDevice(), noNewDevice), noErr);
  EXPECT_EQ(GetGWorldDevice(world), GetMainDevice());
  // The main device was only lent to this world and must outlive it: the checks below still read
  // its pixel map.
  DisposeGWorld(world);

  // Other ports show the screen's pixel map, which has no pixels.
  PixMapHandle screen = GetPortPixMap(screenPort);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetPixDepth(screen), 32);
  EXPECT_EQ(GetPixBaseAddr(screen), nullptr);
  EXPECT_EQ(PixMapOf(GetMainDevice()), screen);
  EXPECT_TRUE(IsPortColor(screenPort));
  EXPECT_FALSE(IsPortColor(nullptr));
  EXPECT_EQ(GetPortPixMap(nullptr), nullptr);
}

// Takes one world through a chain of updates, each step starting from the pixels and state the one
// before left. The pixel map handle is fetched once, so the test also requires UpdateGWorld to
// change the map in place.
TEST_F(OffscreenTest, PurgeAndUpdate) {
  const Rect bounds = {0, 0, 4, 4};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 8, &bounds, nullptr, nullptr, pixPurge), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  EXPECT_EQ(GetPixelsState(pm), static_cast<GWorldFlags>(pixelsPurgeable));
  EXPECT_EQ(TLMem_PurgeAll(), 1);
  // Purged pixels cannot be locked; the update below has to allocate them again first.
  EXPECT_FALSE(LockPixels(pm));
  EXPECT_EQ(GetPixBaseAddr(pm), nullptr);
  EXPECT_EQ(UpdateGWorld(&world, 8, &bounds, nullptr, nullptr, 0), static_cast<GWorldFlags>(reallocPix));
  EXPECT_EQ(GetPixelsState(pm), static_cast<GWorldFlags>(pixelsPurgeable));  // the state is kept
  NoPurgePixels(pm);
  ASSERT_TRUE(LockPixels(pm));
  // Each byte names its place, row in the high digit and column in the low one, so 0x13 is row 1,
  // column 3. Rows are 4 bytes long here, with no padding.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) GetPixBaseAddr(pm)[y * 4 + x] = static_cast<char>(y * 16 + x);

  // The same size elsewhere: nothing is made again.
  const Rect moved = {10, 10, 14, 14};
  EXPECT_EQ(UpdateGWorld(&world, 8, &moved, nullptr, nullptr, 0), 0u);
  Rect r;
  EXPECT_TRUE(EqualRect(GetPortBounds(world, &r), &moved));
  // Offset 5 is row 1, column 1.
  EXPECT_EQ(GetPixBaseAddr(pm)[5], 0x11);

  // Wider and shorter: the pixels both bounds hold are kept.
  const Rect wide = {0, 0, 2, 6};
  // The old bounds start at (10, 10) and the new ones at (0, 0), so the kept pixels are matched
  // from the top left corners, not by coordinates. Six pixels make an 8-byte row, hence the new
  // row length.
  EXPECT_EQ(UpdateGWorld(&world, 8, &wide, nullptr, nullptr, clipPix),
            static_cast<GWorldFlags>(reallocPix | newRowBytes));
  // Still locked from the LockPixels above, although the block is a new one.
  EXPECT_EQ(GetPixelsState(pm), static_cast<GWorldFlags>(pixelsLocked));
  EXPECT_EQ(GetPixRowBytes(pm), 8);
  EXPECT_EQ(GetHandleSize(PixelsHandle(pm)), 16);
  // The address has to be fetched again after an update that reallocates; the old one points into
  // the former block.
  const char* p = GetPixBaseAddr(pm);
  EXPECT_EQ(p[3], 0x03);
  EXPECT_EQ(p[8 + 3], 0x13);

  // Stretched: every old pixel covers two by two new ones.
  const Rect big = {0, 0, 4, 12};
  // The source is now the 2 x 6 world of the step before, which doubles to 4 x 12.
  EXPECT_EQ(UpdateGWorld(&world, 8, &big, nullptr, nullptr, stretchPix),
            static_cast<GWorldFlags>(reallocPix | newRowBytes));
  p = GetPixBaseAddr(pm);
  EXPECT_EQ(GetPixRowBytes(pm), 12);
  EXPECT_EQ(p[1], 0x00);
  EXPECT_EQ(p[2], 0x01);
  // Row 3, column 7 halves to row 1, column 3 of the old pixels.
  EXPECT_EQ(p[3 * 12 + 7], 0x13);

  // A new depth: new rows, the direct depth's fields, no table.
  EXPECT_EQ(UpdateGWorld(&world, 32, &big, nullptr, nullptr, 0),
            static_cast<GWorldFlags>(reallocPix | newDepth | newRowBytes));
  EXPECT_EQ(GetPixDepth(pm), 32);
  EXPECT_EQ(GetPixRowBytes(pm), 48);
  EXPECT_EQ(TableOf(pm), nullptr);
  EXPECT_EQ((**GetGWorldDevice(world)).gdPixelSize, 32);
  // Writes all four rows of 48 bytes, which a block still sized for 8-bit pixels could not hold.
  std::memset(GetPixBaseAddr(pm), 0, 48 * 4);

  // A failed update leaves the world as it was.
  const Rect bigger = {0, 0, 100, 100};
  TLMem_FailAllocation(1);
  // The flags only say that the update failed; the reason is in QDError.
  EXPECT_EQ(UpdateGWorld(&world, 32, &bigger, nullptr, nullptr, 0), static_cast<GWorldFlags>(gwFlagErr));
  TLMem_FailAllocation(0);
  EXPECT_EQ(QDError(), memFullErr);
  EXPECT_TRUE(EqualRect(GetPortBounds(world, &r), &big));
  // The old pixels must still be there, so the new block has to be obtained before the old one is
  // given up.
  EXPECT_EQ(GetHandleSize(PixelsHandle(pm)), 48 * 4);
  EXPECT_EQ(UpdateGWorld(&world, 5, &big, nullptr, nullptr, 0), static_cast<GWorldFlags>(gwFlagErr));
  EXPECT_EQ(QDError(), cDepthErr);
  GWorldPtr none = nullptr;
  EXPECT_EQ(UpdateGWorld(&none, 8, &big, nullptr, nullptr, 0), static_cast<GWorldFlags>(gwFlagErr));
  DisposeGWorld(world);
}

TEST_F(OffscreenTest, LongRowsAndCallersPixels) {
  // Rows longer than the row-bytes field holds.
  const Rect wide = {0, 0, 2, 5000};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, &wide, nullptr, nullptr, 0), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  EXPECT_EQ(GetPixRowBytes(pm), 20000);
  // The field has 14 bits for the length, at most 16383, so 20000 is stored as 20000 - 16384 =
  // 3616. Code that walks long rows has to ask GetPixRowBytes.
  EXPECT_EQ((**pm).rowBytes & 0x3FFF, 20000 & 0x3FFF);
  EXPECT_NE((**pm).rowBytes & 0x3FFF, GetPixRowBytes(pm));
  DisposeGWorld(world);

  // The caller's pixels, with rows of its own length and its own colour table.
  std::vector<char> buffer(3 * 16);
  const Rect bounds = {0, 0, 3, 10};
  CTabHandle table = reinterpret_cast<CTabHandle>(NewHandleClear(8 + 8 * 2));
  (**table).ctSize = 1;
  (**table).ctTable[1].rgb = RGBColor{0x1234, 0, 0};
  // Ten pixels of 4 bits need 5 bytes, so rows of 4 are too short.
  EXPECT_EQ(NewGWorldFromPtr(&world, k4IndexedPixelFormat, &bounds, table, nullptr, 0, buffer.data(), 4), paramErr);
  // Rows need only hold their pixels (5 bytes here), as QuickTime's rows of an even length do.
  ASSERT_EQ(NewGWorldFromPtr(&world, k4IndexedPixelFormat, &bounds, table, nullptr, 0, buffer.data(), 6), noErr);
  // The caller's row length is kept as given, not rounded up to a multiple of four.
  EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(world)), 6);
  DisposeGWorld(world);
  ASSERT_EQ(NewGWorldFromPtr(&world, k4IndexedPixelFormat, &bounds, table, nullptr, 0, buffer.data(), 16), noErr);
  pm = GetGWorldPixMap(world);
  EXPECT_EQ(GetPixBaseAddr(pm), buffer.data());
  EXPECT_EQ(GetPixRowBytes(pm), 16);
  EXPECT_NE(TableOf(pm), table);  // a copy
  EXPECT_EQ((**TableOf(pm)).ctTable[1].rgb.red, 0x1234);
  EXPECT_TRUE(LockPixels(pm));
  // Locking is tracked even though these pixels are not in a handle of the world's own.
  EXPECT_EQ(GetPixelsState(pm), static_cast<GWorldFlags>(pixelsLocked));
  SetPixelsState(pm, 0);
  EXPECT_EQ(GetPixelsState(pm), 0u);
  const Rect taller = {0, 0, 6, 10};
  // Six rows would not fit the caller's three, and the world cannot enlarge a buffer it does not
  // own.
  EXPECT_EQ(UpdateGWorld(&world, 4, &taller, nullptr, nullptr, 0), static_cast<GWorldFlags>(gwFlagErr));
  DisposeGWorld(world);
  // The world worked on its own copy, so the original table is still the caller's to dispose of.
  DisposeHandle(reinterpret_cast<Handle>(table));
}

class ScrapTest : public CToolboxTest {};

TEST_F(ScrapTest, RoundTrip) {
  ASSERT_EQ(ClearCurrentScrap(), noErr);
  ScrapRef scrap = nullptr;
  ASSERT_EQ(GetCurrentScrap(&scrap), noErr);
  ASSERT_NE(scrap, nullptr);
  EXPECT_EQ(PutScrapFlavor(scrap, 'TEXT', kScrapFlavorMaskNone, 5, "hello"), noErr);
  // Null data is accepted when the size is 0; with a size of 4 it is refused further down.
  EXPECT_EQ(PutScrapFlavor(scrap, 'PICT', kScrapFlavorMaskSenderOnly, 0, nullptr), noErr);
  // The refused put must leave the first flavor alone: the size read below is still 5.
  EXPECT_EQ(PutScrapFlavor(scrap, 'TEXT', 0, 2, "hi"), duplicateScrapFlavorErr);

  ScrapFlavorFlags flags = 99;
  Size size = -1;
  EXPECT_EQ(GetScrapFlavorFlags(scrap, 'PICT', &flags), noErr);
  EXPECT_EQ(flags, static_cast<ScrapFlavorFlags>(kScrapFlavorMaskSenderOnly));
  EXPECT_EQ(GetScrapFlavorSize(scrap, 'TEXT', &size), noErr);
  EXPECT_EQ(size, 5);
  char out[8] = {};
  // On entry the size is the room in the buffer, on return the number of bytes copied.
  size = 8;
  EXPECT_EQ(GetScrapFlavorData(scrap, 'TEXT', &size, out), noErr);
  EXPECT_EQ(size, 5);
  EXPECT_STREQ(out, "hello");
  size = 2;  // a smaller buffer takes the start
  // Scrap data carries no terminator, so the string comparison relies on the zeros after it.
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(GetScrapFlavorData(scrap, 'TEXT', &size, out), noErr);
  EXPECT_EQ(size, 2);
  EXPECT_STREQ(out, "he");

  struct Case {
    ScrapRef fScrap;
    ScrapFlavorType fType;
    OSStatus fErr;
  };
  // A live scrap without the type, a non-null reference that is no scrap, and a null reference
  // each have their own error.
  const Case cases[] = {
      {scrap, 'moov', noTypeErr},
      {reinterpret_cast<ScrapRef>(out), 'TEXT', noScrapErr},
      {nullptr, 'TEXT', paramErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fErr);
    // Set again in each round because the calls may write to it.
    size = 8;
    EXPECT_EQ(GetScrapFlavorFlags(c.fScrap, c.fType, &flags), c.fErr);
    EXPECT_EQ(GetScrapFlavorSize(c.fScrap, c.fType, &size), c.fErr);
    EXPECT_EQ(GetScrapFlavorData(c.fScrap, c.fType, &size, out), c.fErr);
    // Always puts 'TEXT', whatever the row's type. With the live scrap that flavor already exists,
    // so the first row expects a duplicate; the other rows fail on the reference before the flavor
    // matters.
    EXPECT_EQ(PutScrapFlavor(c.fScrap, 'TEXT', 0, 1, "x"), c.fErr == noTypeErr ? duplicateScrapFlavorErr : c.fErr);
  }
  EXPECT_EQ(PutScrapFlavor(scrap, 'utxt', 0, -1, "x"), paramErr);
  EXPECT_EQ(PutScrapFlavor(scrap, 'utxt', 0, 4, nullptr), paramErr);
  size = -1;
  EXPECT_EQ(GetScrapFlavorData(scrap, 'TEXT', &size, out), paramErr);

  ASSERT_EQ(ClearCurrentScrap(), noErr);
  // The reference outlives the clearing: the answer is a missing type, not a missing scrap.
  EXPECT_EQ(GetScrapFlavorSize(scrap, 'TEXT', &size), noTypeErr);
  EXPECT_EQ(PutScrapFlavor(scrap, 'TEXT', 0, 2, "hi"), noErr);  // the same scrap after clearing
  ClearCurrentScrap();
}

class DescriptorTest : public CToolboxTest {};

TEST_F(DescriptorTest, CreateCopyDispose) {
  AEDesc desc, copy;
  ASSERT_EQ(AECreateDesc(typeChar, "text", 4, &desc), noErr);
  EXPECT_EQ(desc.descriptorType, static_cast<DescType>(typeChar));
  EXPECT_EQ(AEGetDescDataSize(&desc), 4);
  ASSERT_EQ(AEDuplicateDesc(&desc, &copy), noErr);
  // The copy has data of its own, which is why it can still be coerced after the original is
  // disposed of.
  EXPECT_NE(copy.dataHandle, desc.dataHandle);
  char out[8] = {};
  // The limit of 2 cuts the data short, and the zeroed buffer ends the string.
  EXPECT_EQ(AEGetDescData(&copy, out, 2), noErr);
  EXPECT_STREQ(out, "te");
  EXPECT_EQ(AEDisposeDesc(&desc), noErr);
  EXPECT_EQ(desc.descriptorType, static_cast<DescType>(typeNull));
  EXPECT_EQ(desc.dataHandle, nullptr);
  ASSERT_EQ(AECoerceDesc(&copy, typeWildCard, &desc), noErr);  // any type: a copy
  EXPECT_EQ(AEGetDescDataSize(&desc), 4);
  AEDisposeDesc(&desc);
  AEDisposeDesc(&copy);

  ASSERT_EQ(AECreateDesc(typeNull, nullptr, 0, &desc), noErr);
  EXPECT_EQ(desc.dataHandle, nullptr);
  EXPECT_EQ(AEGetDescDataSize(&desc), 0);
  // Reading a null descriptor succeeds and copies nothing.
  EXPECT_EQ(AEGetDescData(&desc, out, sizeof out), noErr);
  EXPECT_EQ(AECreateDesc(typeChar, nullptr, 4, &desc), paramErr);
  EXPECT_EQ(AECreateDesc(typeChar, "x", -1, &desc), paramErr);
  EXPECT_EQ(AECreateDesc(typeChar, "x", 1, nullptr), paramErr);
  TLMem_FailAllocation(1);
  EXPECT_EQ(AECreateDesc(typeChar, "x", 1, &desc), memFullErr);
  TLMem_FailAllocation(0);
  // A failed create leaves a null descriptor, not a half-made one.
  EXPECT_EQ(desc.descriptorType, static_cast<DescType>(typeNull));
  EXPECT_EQ(AEDisposeDesc(nullptr), paramErr);
}

TEST_F(DescriptorTest, FileCoercions) {
  const std::string path = fDir + "/movie.mov";
  // The file has to exist, since coercing a spec of an absent file is refused below.
  tltest::WriteFile(path, "data");
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec), noErr);
  AEDesc fss;
  ASSERT_EQ(AECreateDesc(typeFSS, &theSpec, sizeof theSpec, &fss), noErr);

  // Every way between the three file types arrives at the same file.
  const DescType kinds[] = {typeFSS, typeAlias, typeFSRef};
  for (DescType via : kinds)
    for (DescType to : kinds) {
      SCOPED_TRACE(std::to_string(via) + " -> " + std::to_string(to));
      AEDesc middle, last, back;
      // Goes from the spec to `via`, on to `to` and back to a spec, which covers all nine pairs,
      // including a type coerced to itself.
      ASSERT_EQ(AECoerceDesc(&fss, via, &middle), noErr);
      EXPECT_EQ(middle.descriptorType, via);
      ASSERT_EQ(AECoerceDesc(&middle, to, &last), noErr);
      EXPECT_EQ(last.descriptorType, to);
      ASSERT_EQ(AECoerceDesc(&last, typeFSS, &back), noErr);
      FSSpec out;
      // Checked before the data is copied, so that `out` is known to be filled completely.
      ASSERT_EQ(AEGetDescDataSize(&back), static_cast<Size>(sizeof out));
      AEGetDescData(&back, &out, sizeof out);
      // EXPECT_EQ takes its arguments by reference; the casts hand it copies instead of the packed
      // fields.
      EXPECT_EQ(static_cast<short>(out.vRefNum), static_cast<short>(theSpec.vRefNum));
      EXPECT_EQ(static_cast<long>(out.parID), static_cast<long>(theSpec.parID));
      EXPECT_EQ(tltest::P(out.name), "movie.mov");
      AEDisposeDesc(&middle);
      AEDisposeDesc(&last);
      AEDisposeDesc(&back);
    }

  // Refusals: the result is the null descriptor.
  FSSpec absent = theSpec;
  // Seven bytes: the length and six letters. The literal is split because the hex escape would
  // otherwise swallow the "a" and "b" of "absent" as digits.
  std::memcpy(absent.name, "\x06" "absent", 7);
  AEDesc gone, text, shortSpec, badAlias;
  // A descriptor only stores bytes, so making one for an absent file or from broken data succeeds;
  // the coercion is what refuses.
  ASSERT_EQ(AECreateDesc(typeFSS, &absent, sizeof absent, &gone), noErr);
  ASSERT_EQ(AECreateDesc(typeChar, path.c_str(), static_cast<Size>(path.size()), &text), noErr);
  // Ten bytes are only the start of an FSSpec.
  ASSERT_EQ(AECreateDesc(typeFSS, &theSpec, 10, &shortSpec), noErr);
  ASSERT_EQ(AECreateDesc(typeAlias, "not an alias record", 19, &badAlias), noErr);
  struct Case {
    const AEDesc* fFrom;
    DescType fTo;
    OSErr fErr;
  };
  const Case cases[] = {
      {&gone, typeAlias, fnfErr},           {&gone, typeFSRef, fnfErr},
      {&text, typeFSS, errAECoercionFail},  {&fss, typeChar, errAECoercionFail},
      {&shortSpec, typeFSRef, errAECoercionFail}, {&badAlias, typeFSS, errAECoercionFail},
      {nullptr, typeFSS, paramErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fErr);
    // Left uninitialised, so the checks below pass reliably only if the failing call writes the
    // null descriptor itself, even when its source is null.
    AEDesc result;
    EXPECT_EQ(AECoerceDesc(c.fFrom, c.fTo, &result), c.fErr);
    EXPECT_EQ(result.descriptorType, static_cast<DescType>(typeNull));
    EXPECT_EQ(result.dataHandle, nullptr);
  }
  for (AEDesc* d : {&fss, &gone, &text, &shortSpec, &badAlias}) AEDisposeDesc(d);
}

}  // namespace
