// Version texts from the plug-in's 'vers' resources and 'STR#' items as C strings.
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "Files.h"
#include "FourD.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "PStrings.h"
#include "Resources.h"
#include "ScratchFiles.h"
#include "TestStrings.h"

namespace {

// A resource file of the test's own, made the plug-in's file, holding 'vers' resources.
class PluginVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(fFile, 0);
    fSavedPackageFile = FourD::fPackageResFile;
    FourD::fPackageResFile = fFile;
    Add(1, "\x01\x55\x80\x00", "1.5.5");
    Add(2, "\x02\x10\x20\x03", "2.1d3");
    Add(3, "\x10\x23\x40\x12", "10.2.3a12");
    Add(4, "\x03\x00\x60\x01", "");
    Add(5, "\x07\x66\x50\x09", "x");
    UseResFile(kSystemResFile);  // reads must make the plug-in's file current themselves
  }
  void TearDown() override {
    FourD::fPackageResFile = fSavedPackageFile;
  }
  // A 'vers' record: numbers, region 0, the short version string and an empty long one.
  void Add(short id, const char numbers[4], const std::string& shortVersion) {
    std::string data(numbers, 4);
    data += std::string(2, '\0');
    data += static_cast<char>(shortVersion.size());
    data += shortVersion;
    data += '\0';
    Handle h = NewHandle(static_cast<Size>(data.size()));
    memcpy(*h, data.data(), data.size());
    UseResFile(fFile);
    AddResource(h, 'vers', id, nullptr);
    ASSERT_EQ(ResError(), noErr);
  }
  tltest::CScratchResFile fScratch;
  const short fFile = fScratch.RefNum();
  short fSavedPackageFile = 0;
};

TEST_F(PluginVersions, NumbersAndShortStrings) {
  struct Case {
    short id;
    const char* built;       // choice 0
    const char* shortText;   // choice 1
  } cases[] = {
      {1, "1.5.5", "1.5.5"},   {2, "2.1d3", "2.1d3"}, {3, "10.2.3a12", "10.2.3a12"},
      {4, "3.0b1", ""},        {5, "7.6.69", "x"},    // an unknown stage appends no stage text
  };
  for (const Case& c : cases) {
    PStr text("junk");
    GetVersionStrings(c.id, text, 0);
    EXPECT_EQ(Text(text), c.built) << c.id;
    GetVersionStrings(c.id, text, 1);
    EXPECT_EQ(Text(text), c.shortText) << c.id;
  }
  PStr text("junk");
  GetVersionStrings(99, text, 0);  // missing: empty
  EXPECT_EQ(Text(text), "");
  EXPECT_EQ(CurResFile(), kSystemResFile);
}

TEST_F(PluginVersions, ShortResourceIsNotOverread) {
  // A 'vers' cut inside its short version string gives what the resource holds.
  Handle h = NewHandle(9);
  memcpy(*h, "\x01\x00\x80\x00\x00\x00\x05" "ab", 9);
  UseResFile(fFile);
  AddResource(h, 'vers', 7, nullptr);
  Handle tiny = NewHandle(3);
  memcpy(*tiny, "\x01\x00\x80", 3);
  AddResource(tiny, 'vers', 8, nullptr);
  UseResFile(kSystemResFile);
  PStr text;
  GetVersionStrings(7, text, 1);
  EXPECT_EQ(Text(text), "ab");
  GetVersionStrings(8, text, 0);
  EXPECT_EQ(Text(text), "");
}

TEST_F(PluginVersions, IndexedCStrings) {
  Handle list = NewHandle(0);
  const char items[] = "\x00\x02\x05" "first" "\x06" "second";
  SetHandleSize(list, sizeof(items) - 1);
  memcpy(*list, items, sizeof(items) - 1);
  UseResFile(fFile);
  AddResource(list, 'STR#', 128, nullptr);
  char text[256] = "junk";
  GetIndCString(text, 128, 2);
  EXPECT_STREQ(text, "second");
  GetIndCString(text, 128, 3);
  EXPECT_STREQ(text, "");
  GetIndCString(text, 129, 1);
  EXPECT_STREQ(text, "");
}

}  // namespace
