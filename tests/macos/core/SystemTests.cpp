// Gestalt, the Process Manager and the loaded-image list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Dyld.h"
#include "Gestalt.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Processes.h"

namespace {

// Exercises the Gestalt selector table, process identity and the list of loaded images. The
// selector values and process settings are shared by the whole program, so the tests that change
// them put the expected values back at the end. Those closing calls must stay, or later tests
// would see altered values.
TEST(Gestalt, SelectorsAndCounts) {
  long value = 0;
  EXPECT_EQ(Gestalt('sysv', &value), noErr);
  EXPECT_EQ(value, 0x1049);
  EXPECT_EQ(Gestalt('none', &value), gestaltUndefSelectorErr);

  // Adding refuses a selector that exists, while replacing and deleting refuse one that does not.
  EXPECT_EQ(NewGestaltValue('tst1', 5), noErr);
  EXPECT_EQ(NewGestaltValue('tst1', 6), gestaltDupSelectorErr);
  EXPECT_EQ(ReplaceGestaltValue('tst1', 7), noErr);
  EXPECT_EQ(ReplaceGestaltValue('tst2', 7), gestaltUndefSelectorErr);
  EXPECT_EQ(Gestalt('tst1', &value), noErr);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(DeleteGestaltValue('tst1'), noErr);
  EXPECT_EQ(DeleteGestaltValue('tst1'), gestaltUndefSelectorErr);
  EXPECT_EQ(Gestalt('tst1', &value), gestaltUndefSelectorErr);

  // Counts are kept for each selector, and failed lookups count too. The reset discards the calls
  // made above.
  TLGestalt_ResetCallCounts();
  Gestalt('sysv', &value);
  Gestalt('sysv', &value);
  Gestalt('nope', &value);
  EXPECT_EQ(TLGestalt_CallCount('sysv'), 2);
  EXPECT_EQ(TLGestalt_CallCount('nope'), 1);
  SetGestaltValue('sysv', 0x1039);
  Gestalt('sysv', &value);
  EXPECT_EQ(value, 0x1039);
  SetGestaltValue('sysv', 0x1049);
}

TEST(Processes, SerialNumbersAndInformation) {
  ProcessSerialNumber psn, front;
  EXPECT_EQ(GetCurrentProcess(&psn), noErr);
  EXPECT_EQ(psn.highLongOfPSN, 0u);
  EXPECT_EQ(psn.lowLongOfPSN, 0x1234u);
  // With no front process set explicitly, the front process follows the current one, so both calls
  // return the new number.
  TLProc_SetCurrentProcess(0xAB, 0xCD);
  GetCurrentProcess(&psn);
  GetFrontProcess(&front);
  EXPECT_EQ(psn.highLongOfPSN, 0xABu);
  EXPECT_EQ(psn.lowLongOfPSN, 0xCDu);
  Boolean same = 0;
  EXPECT_EQ(SameProcess(&psn, &front, &same), noErr);
  EXPECT_TRUE(same);
  // This pair is an alias for the current process, whatever its real number is.
  ProcessSerialNumber self = {0, kCurrentProcess};
  EXPECT_EQ(SameProcess(&psn, &self, &same), noErr);
  EXPECT_TRUE(same);

  TLProc_SetFrontProcess(0, 0x999);
  GetFrontProcess(&front);
  EXPECT_EQ(SameProcess(&psn, &front, &same), noErr);
  EXPECT_FALSE(same);

  Str31 name;
  ProcessInfoRec info;
  std::memset(&info, 0, sizeof info);
  // The caller must fill in the record's length and supply the name buffer before the call.
  info.processInfoLength = sizeof info;
  info.processName = name;
  EXPECT_EQ(GetProcessInformation(&self, &info), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "4D");
  // The alias went in, but the record comes back with the real serial number.
  EXPECT_EQ(info.processNumber.lowLongOfPSN, 0xCDu);
  TLProc_SetProcessName("");
  EXPECT_EQ(GetProcessInformation(&psn, &info), noErr);
  EXPECT_EQ(name[0], 0);
  ProcessSerialNumber other = {0, 0x4242};
  EXPECT_EQ(GetProcessInformation(&other, &info), procNotFound);
  // A length that does not match the full record is refused, even for a valid process.
  info.processInfoLength = 40;
  EXPECT_EQ(GetProcessInformation(&psn, &info), paramErr);

  TLProc_SetProcessName("4D");
  // Zero for both halves removes the explicit front process, so it follows the current one again.
  TLProc_SetFrontProcess(0, 0);
  TLProc_SetCurrentProcess(0, 0x1234);
}

TEST(Dyld, ImageContainingAnAddress) {
  // The test program and the Toolbox library are both among the loaded images, by file path.
  const struct mach_header* exe = _dyld_get_image_header_containing_address(reinterpret_cast<const void*>(&Gestalt));
  ASSERT_NE(exe, nullptr);
  bool found = false;
  for (UInt32 i = 0; i < _dyld_image_count(); ++i) {
    // Images are listed by index, so the name is found by first matching the header.
    if (_dyld_get_image_header(i) != exe) continue;
    found = true;
    std::string name = _dyld_get_image_name(i);
    EXPECT_NE(name.find("libTavlinMacOS.so"), std::string::npos) << name;
    EXPECT_EQ(name[0], '/');
  }
  EXPECT_TRUE(found);
  // The count itself is one past the last valid index and must give null, not an error or a stale
  // entry.
  EXPECT_EQ(_dyld_get_image_header(_dyld_image_count()), nullptr);
  EXPECT_EQ(_dyld_get_image_name(_dyld_image_count()), nullptr);
  // A stack address is valid memory but belongs to no loaded image.
  int onTheStack = 0;
  EXPECT_EQ(_dyld_get_image_header_containing_address(&onTheStack), nullptr);
}

}  // namespace
