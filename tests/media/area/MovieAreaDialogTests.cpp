// The movie area's properties dialog as the form editor opens it (600), with a scripted person:
// the dialog shows the block's properties, the person's changes come back as a new block that
// the host keeps (1536) and frees (601), and a cancelled dialog hands nothing back.
#include <gtest/gtest.h>

#include <string.h>

#include "AreaTest.h"
#include "AtomContainers.h"
#include "MacMemory.h"

using namespace areatest;

namespace {

class MovieAreaDialog : public CAreaTest {
 protected:
  // Sends the form editor's advanced-properties event with the block; the answer in modifiers.
  uint16_t OpenProperties(const std::string& block, void** out, long* outSize) {
    tlhost::CHostArea editor(host, 1, "movieArea", Rect{10, 10, 270, 330});
    unsigned char record[36];
    memset(record, 0, sizeof record);
    void* pointer = block.empty() ? nullptr : (void*)block.data();
    const int32_t size = (int32_t)block.size();
    memcpy(record + 16, &pointer, 4);
    memcpy(record + 20, &size, 4);
    EventRecord answered = editor.Send(600, (uint32_t)(uintptr_t)record);
    memcpy(out, record + 16, 4);
    memcpy(outSize, record + 20, 4);
    return answered.modifiers;
  }
  static tlhost::CDialogStep Hit(const std::string& object, std::function<void(tlhost::CHostDialog&)> action = nullptr,
                                 bool done = false, bool cancelled = false) {
    tlhost::CDialogStep step;
    step.object = object;
    step.done = done;
    step.cancelled = cancelled;
    step.action = action;
    return step;
  }
  // The big-endian number of the atom (type, id) under TLDI:1; -99 when there is none.
  static long Read(const void* block, long size, QTAtomType type, QTAtomID id = 1) {
    Handle h = NewHandle(size);
    memcpy(*h, block, (size_t)size);
    long value = -99;
    QTAtom root = QTFindChildByID((QTAtomContainer)h, kParentAtomIsContainer, 'TLDI', 1, nullptr);
    QTAtom atom = root ? QTFindChildByID((QTAtomContainer)h, root, type, id, nullptr) : 0;
    unsigned char b[4];
    long actual = 0;
    if (atom && QTCopyAtomDataToPtr((QTAtomContainer)h, atom, false, 4, b, &actual) == noErr)
      value = (long)(int32_t)(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    DisposeHandle(h);
    return value;
  }
};

TEST_F(MovieAreaDialog, PersonChangesThePropertiesAndTheHostKeepsTheNewBlock) {
  tlhost::CForms& forms = tlhost::Forms(host);
  // The person: loop and back and forth on, the step buttons hidden (popup item 2, value 0),
  // placement "top left" (item 2), the event "Play" (row 4) ticked, a method name, then OK.
  std::string seenName, seenMark;
  long seenController = -1, seenPlacementItem = -1;
  forms.QueueStep(Hit("__tl_prop_evt_names", [&](tlhost::CHostDialog& d) {
    seenName = d.Variable("__tl_prop_var_s")->Text();
    seenController = d.Variable("__tl_prop_controller_c")->Long();
    seenPlacementItem = d.Variable("__tl_prop_placement_p")->Current();
    d.Variable("__tl_prop_evt_names")->ArrayRecord()->current = 4;
  }));
  forms.QueueStep(Hit("__tl_prop_ok", [&](tlhost::CHostDialog& d) {
    seenMark = d.Variable("__tl_prop_evt_check")->At(4).AsText();
    d.Variable("__tl_prop_loop_c")->Set(tlhost::CValue::Long(1));
    d.Variable("__tl_prop_palin_c")->Set(tlhost::CValue::Long(1));
    d.Variable("__tl_prop_step_p")->ArrayRecord()->current = 2;
    d.Variable("__tl_prop_placement_p")->ArrayRecord()->current = 2;
    d.Variable("__tl_prop_handler")->Set(tlhost::CValue::Text("Area_Events"));
  }, true));
  void* block = nullptr;
  long size = 0;
  ASSERT_EQ(1536, OpenProperties("", &block, &size));
  tlhost::CHostDialog* shown = forms.Last();
  ASSERT_NE(nullptr, shown);
  EXPECT_EQ("Movie Area Properties", shown->title);
  EXPECT_EQ("movieArea", seenName);
  EXPECT_EQ(1, seenController);  // the defaults were shown
  EXPECT_EQ(1, seenPlacementItem);
  EXPECT_EQ("+", seenMark);       // the person's tick on row 4
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(0, memcmp(block, "\0\0\0\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(0, memcmp((const char*)block + 16, "sean", 4));
  EXPECT_EQ(2, Read(block, size, 'LOOP'));
  EXPECT_EQ(1, Read(block, size, 'PLAC'));
  EXPECT_EQ(0, Read(block, size, 'PART', 2));
  EXPECT_EQ(-1, Read(block, size, 'PART', 3));
  EXPECT_EQ(1L << 3, Read(block, size, 'EVTS'));

  // A form with that block: the area takes the options and the method on its first event.
  const std::string kept((const char*)block, (size_t)size);
  std::string hex;
  for (unsigned char c : kept) {
    char two[3];
    snprintf(two, sizeof two, "%02X", c);
    hex += two;
  }
  tlhost::CHostArea editor(host, 1, "movieArea", Rect{10, 10, 270, 330});
  EXPECT_EQ(1536, editor.Send(601, (uint32_t)(uintptr_t)block).modifiers);  // the host frees it
  OpenForm("video.mov", hex);
  tlhost::CLongint mode;
  ASSERT_EQ(0, Call("TL_GetLooping", {fArea, mode}));
  EXPECT_EQ(2, mode.Long());
  Click(kPlayH - 80, kPlayV - 56);  // placement top left: the play button is at the area's left
  EXPECT_EQ((std::vector<long>{3}), fCodes);
}

// A cancelled dialog answers 0 and hands no block; the back-and-forth box alone stores no loop;
// a method name that names no method is warned about.
TEST_F(MovieAreaDialog, CancelAndWarnings) {
  tlhost::CForms& forms = tlhost::Forms(host);
  forms.QueueStep(Hit("__tl_prop_cancel", nullptr, true, true));
  void* block = nullptr;
  long size = 0;
  EXPECT_EQ(0, OpenProperties("", &block, &size));
  EXPECT_EQ(nullptr, block);

  forms.QueueStep(Hit("__tl_prop_ok", [](tlhost::CHostDialog& d) {
    d.Variable("__tl_prop_palin_c")->Set(tlhost::CValue::Long(1));
    d.Variable("__tl_prop_handler")->Set(tlhost::CValue::Text("Nobody"));
  }, true));
  ASSERT_EQ(1536, OpenProperties("", &block, &size));
  EXPECT_EQ(0, Read(block, size, 'LOOP'));
  bool warned = false;
  for (const auto& s : host.Shown())
    if (s.text.find("Warning: Event handler method \"Nobody\" does not exist.") != std::string::npos) warned = true;
  EXPECT_TRUE(warned);
  tlhost::CHostArea editor(host, 1, "movieArea", Rect{10, 10, 270, 330});
  EXPECT_EQ(1536, editor.Send(601, (uint32_t)(uintptr_t)block).modifiers);
  EXPECT_EQ(0, editor.Send(601, 0).modifiers);
}

}  // namespace
