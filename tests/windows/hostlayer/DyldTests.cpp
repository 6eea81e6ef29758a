// The loaded-image list over the Windows loader: every module of the process, by index, with
// its load address and file; nothing past the last.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Dyld.h"

namespace {

TEST(ImageList, ListsTheProcessModulesAndNothingPastTheLast) {
  const UInt32 count = _dyld_image_count();
  ASSERT_GE(count, 2u);  // this program and the host layer at least
  EXPECT_EQ(_dyld_get_image_name(count), nullptr);
  EXPECT_EQ(_dyld_get_image_header(count), nullptr);
  bool sawHostLayer = false;
  for (UInt32 i = 0; i < count; ++i) {
    const char* name = _dyld_get_image_name(i);
    ASSERT_NE(name, nullptr) << i;
    EXPECT_NE(_dyld_get_image_header(i), nullptr) << i;
    const std::string n = name;
    EXPECT_EQ(n.find('\\'), std::string::npos) << n;  // the stand-ins' path form
    if (n.size() >= 12 && _stricmp(n.c_str() + n.size() - 12, "ASINTPPC.dll") == 0) {
      sawHostLayer = true;
      EXPECT_EQ(reinterpret_cast<const void*>(_dyld_get_image_header(i)),
                reinterpret_cast<const void*>(GetModuleHandleA("ASINTPPC.dll")));
    }
  }
  EXPECT_TRUE(sawHostLayer);
  static const int kHere = 0;
  EXPECT_EQ(reinterpret_cast<const void*>(_dyld_get_image_header_containing_address(&kHere)),
            reinterpret_cast<const void*>(GetModuleHandleA(nullptr)));
  EXPECT_EQ(_dyld_get_image_header_containing_address(nullptr), nullptr);
}

}  // namespace
