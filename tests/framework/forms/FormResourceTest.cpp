// The atoms of form resources: the walk over generated forms (odd lengths, lengths beyond the
// resource, atoms running past the end) and the font patch from the test style list.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "FourD.h"
#include "MacMemory.h"
#include "PluginResFile.h"
#include "Resources.h"
#include "SXDialog.h"

namespace {

std::string Be32(uint32_t v) {
  return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}
std::string Be16(int v) { return {(char)((uint16_t)v >> 8), (char)v}; }

std::string Atom(const char* type, const std::string& data, bool pad = true) {
  std::string a = std::string(type, 4) + Be32((uint32_t)data.size()) + data;
  if (pad && (data.size() & 1)) a += '\0';
  return a;
}

// 'FORM', a length (by default the atoms' bytes plus 4), 'LAYO', the atoms.
std::string Form(const std::string& atoms, long length = -1) {
  return "FORM" + Be32((uint32_t)(length < 0 ? (long)atoms.size() + 4 : length)) + "LAYO" + atoms;
}

std::string Font(int font, int size, int style) { return Be16(font) + Be16(size) + std::string(4, '\0') + Be16(style); }

Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle((Size)bytes.size());
  memcpy(*h, bytes.data(), bytes.size());
  return h;
}

struct CSeen {
  std::vector<std::string> atoms;  // "TYPE@offset/length"
  int stopAfter = -1;
};

long Record(OSType type, unsigned char* data, long length, void* user) {
  CSeen* seen = (CSeen*)user;
  (void)data;
  char text[64];
  snprintf(text, sizeof text, "%c%c%c%c/%ld", (char)(type >> 24), (char)(type >> 16), (char)(type >> 8), (char)type,
           length);
  seen->atoms.push_back(text);
  return seen->stopAfter >= 0 && (int)seen->atoms.size() > seen->stopAfter ? 1 : 0;
}

std::vector<std::string> Walk(const std::string& bytes, int stopAfter = -1) {
  Handle h = HandleOf(bytes);
  CSeen seen;
  seen.stopAfter = stopAfter;
  WalkFO4DAtoms(h, &Record, &seen);
  EXPECT_FALSE(HGetState(h) & 0x80) << "the handle is unlocked after the walk";
  DisposeHandle(h);
  return seen.atoms;
}

}  // namespace

TEST(FormAtoms, Walk) {
  const std::string five = Atom("ODD ", "abcde");  // 8 + 5 + a pad byte: the next atom is 14 bytes on
  const std::string flag = Atom("FLAG", std::string(17, '\0'));
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> atoms;
  } rows[] = {
      {"odd length is padded", Form(five + flag), {"ODD /5", "FLAG/17"}},
      {"length beyond the resource: nothing", Form(five + flag, 12 + 14 + 26 + 1), {}},
      {"length equal to the size is walked up to it", Form(five + flag, 12 + 14 + 26), {"ODD /5", "FLAG/17"}},
      // The form claims 8 bytes more than the handle holds: the last atom's data would run past
      // the handle, so it is not given.
      {"atom past the handle", Form(five + Atom("FONT", Font(1, 2, 3)).substr(0, 14), 12 + 14 + 14), {"ODD /5"}},
      {"atom past the form's end", Form(five + flag, 4 + 14 + 20) + std::string(8, '\0'), {"ODD /5"}},
      {"not a FORM", "FROM" + Form(five).substr(4), {}},
      {"no LAYO", Form(five).replace(8, 4, "LAYX"), {}},
      {"header only", Form(""), {}},
      {"shorter than a header", "FORM", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Walk(row.bytes), row.atoms);
  }
  EXPECT_EQ(Walk(Form(five + flag + five), 0), std::vector<std::string>{"ODD /5"}) << "a non-zero answer stops";
  WalkFO4DAtoms(nullptr, &Record, nullptr);  // nothing without a resource
}

// The test forms as the plug-in's resource file.
class FormFonts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(fForms.File(), 0); }
  tltest::SPluginResFile fForms{TL_TEST_FORMS};
};

TEST_F(FormFonts, PatchFromTheStyleList) {
  struct Row {
    const char* what;
    std::string font;      // the atom's data
    short list;
    std::string expected;  // the data after the patch
  } rows[] = {
      {"a style of the list", Font(3, 12, 1), 200, Font(21, 14, -1)},
      {"no style: untouched", Font(3, 12, -1), 200, Font(3, 12, -1)},
      {"a style the list lacks: font kept, no style", Font(3, 12, 7), 200, Font(3, 12, -1)},
      {"a missing list: no style", Font(3, 12, 1), 201, Font(3, 12, -1)},
      {"list 0: nothing patched", Font(3, 12, 1), 0, Font(3, 12, 1)},
      {"an atom too short for its style id is skipped", Font(3, 12, 1).substr(0, 9), 200, Font(3, 12, 1).substr(0, 9)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string before = Form(Atom("FLAG", std::string(17, 'x')) + Atom("FONT", row.font));
    Handle h = HandleOf(before);
    PatchFO4DFONTAtoms(h, row.list);
    std::string after(*h, (size_t)GetHandleSize(h));
    EXPECT_EQ(after.substr(0, 38), before.substr(0, 38)) << "nothing but the FONT atom changes";
    EXPECT_EQ(after.substr(46, row.expected.size()), row.expected);
    DisposeHandle(h);
  }
}
