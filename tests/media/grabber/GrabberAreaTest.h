// The fixture of the capture area tests: a form window holding one capture area of 400 x 300 at
// 10,10 (window 10,10 - 410,310), on the sequence grabber's synthetic sources.
#pragma once

#include <memory>
#include <string>

#include "HostFixture.h"
#include "Menus.h"
#include "QuickTimeTesting.h"
#include "TavlinHost.h"

namespace grabbertest {

enum { kGrabberSlot = 2, kAreaLeft = 10, kAreaTop = 10 };

class CGrabberAreaTest : public tltest::CHostTest {
 protected:
  void SetUp() override {
    TLQT_ResetGrabber();
    tltest::CHostTest::SetUp();
  }
  void TearDown() override {
    fWindow.reset();
    tltest::CHostTest::TearDown();
    TLQT_ResetGrabber();
  }

  // Opens the form with one capture area of the size given, and any more lines.
  void OpenForm(short width = 400, short height = 300, const std::string& more = "") {
    fWindow = std::make_unique<tlhost::CFormWindow>(host);
    std::string why;
    const std::string form = "form " + std::to_string(width + 20) + " " + std::to_string(height + 20) +
                             " Capture\narea grabArea TLGrabber_Area 10 10 " + std::to_string(10 + width) + " " +
                             std::to_string(10 + height) + "\n" + more;
    ASSERT_TRUE(fWindow->Parse(form, &why)) << why;
    ASSERT_TRUE(fWindow->Open());
    fArea = host.Variable("grabArea")->Long();
    ASSERT_NE(0, fArea);
  }
  void Step(tlhost::CFormAction::EVerb verb, long a = 0, long b = 0) {
    tlhost::CFormAction action;
    action.verb = verb;
    action.a = a;
    action.b = b;
    fWindow->Run(action);
  }
  void Click(short h, short v) { Step(tlhost::CFormAction::kClick, h, v); }
  void Wait(long ticks) { Step(tlhost::CFormAction::kWait, ticks); }
  void Edit(long event) { Step(tlhost::CFormAction::kEdit, event); }
  void Resize(short width, short height) {
    tlhost::CFormAction action;
    action.verb = tlhost::CFormAction::kResize;
    action.path = "grabArea";
    action.a = width;
    action.b = height;
    fWindow->Run(action);
  }
  // Whether the area enables Copy (item 4) in the host's Edit menu.
  bool CopyEnabled() {
    Click(kAreaLeft + 1, kAreaTop + 1);  // the area takes the menu
    Edit(30);                            // opens the menu (Undo is never enabled)
    return IsMenuItemEnabled((MenuRef)fWindow->EditMenu(), 4);
  }

  std::unique_ptr<tlhost::CFormWindow> fWindow;
  long fArea = 0;
};

}  // namespace grabbertest
