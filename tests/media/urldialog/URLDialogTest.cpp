// The URL dialog, on the plug-in's own form "TL_Open_URL" and its titles, against the host
// stand-in: the person types a URL and confirms, cancels, or confirms an empty entry.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "FourD.h"
#include "FrameworkFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Resources.h"
#include "TLCalls.h"
#include "URLDialog.h"

namespace {

// The framework bound to the host stand-in, with the plug-in's resource file open.
class URLDialog : public tltest::CFrameworkTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the resource file and the call log are set up on top of
    // the framework it binds.
    tltest::CFrameworkTest::SetUp();
    UsePluginResFile(TL_PLUGIN_RSRC);
    TLCalls_Reset();
  }

 public:
  // Queues what the person does: types `text` into the entry area (unless null), then hits
  // `object`, which ends the dialog as the host would (OK accepts, Cancel cancels).
  void Queue(const char* text, const std::string& object, bool done, bool cancelled) {
    tlhost::CDialogStep step;
    step.object = object;
    step.done = done;
    step.cancelled = cancelled;
    // A null `text` leaves the entry as it stands, while "" writes an empty text into it. The rows
    // below use both ways to confirm an empty entry.
    if (text) {
      std::string typed = text;
      // The step runs later, while GetURLDialog plays the dialog, so the lambda holds its own copy
      // of the text and not the caller's pointer.
      step.action = [typed](tlhost::CHostDialog& d) {
        tlhost::CVar* entry = d.Variable("__tl_url_e");
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->Set(tlhost::CValue::Text(typed)));
      };
    }
    forms().QueueStep(step);
  }
  void TypeAndOK(const char* text) { Queue(text, "__tl_url_ok", true, false); }
  void HitCancel() { Queue(nullptr, "__tl_url_cancel", true, true); }
};

std::string Text(Handle h) { return h ? std::string(*h, (size_t)GetHandleSize(h)) : "<none>"; }

}  // namespace

// Each row queues its steps first and then makes a single GetURLDialog call, which must use them
// all up.
TEST_F(URLDialog, WhatThePersonDoes) {
  // 19 + 300 + 4 = 323 characters, more than the 255 a Pascal string can hold, so a URL passed
  // through one would come back cut.
  const std::string longURL = "http://example.org/" + std::string(300, 'a') + ".mov";
  struct Row {
    const char* what;
    std::function<void(URLDialog*)> person;
    bool confirmed;
    std::string url;  // "<none>" when nothing comes back
    // Each confirmed empty entry costs one beep and one more round of the modal call: two empty
    // OKs and a cancel make 2 beeps and 3 calls.
    long beeps, modalCalls;
  } rows[] = {
      {"types a URL and OK", [](URLDialog* t) { t->TypeAndOK("http://example.org/movie.mov"); }, true,
       "http://example.org/movie.mov", 0, 1},
      {"a URL longer than a string", [&](URLDialog* t) { t->TypeAndOK(longURL.c_str()); }, true, longURL, 0, 1},
      {"a single character", [](URLDialog* t) { t->TypeAndOK("x"); }, true, "x", 0, 1},
      {"cancels", [](URLDialog* t) { t->HitCancel(); }, false, "<none>", 0, 1},
      {"types, then cancels", [](URLDialog* t) { t->Queue("http://example.org/", "__tl_url_cancel", true, true); },
       false, "<none>", 0, 1},
      {"nobody answers", [](URLDialog*) {}, false, "<none>", 0, 1},
      {"empty OK, then a URL and OK",
       [](URLDialog* t) {
         t->TypeAndOK("");
         t->TypeAndOK("rtsp://example.org/live");
       },
       true, "rtsp://example.org/live", 1, 2},
      {"empty OK twice, then cancel",
       [](URLDialog* t) {
         // The null step leaves the untouched entry empty and the next one writes "" into it. Both
         // must count as empty, hence one beep for each.
         t->TypeAndOK(nullptr);
         t->TypeAndOK("");
         t->HitCancel();
       },
       false, "<none>", 2, 3},
      {"a click in the entry area, then OK",
       [](URLDialog* t) {
         // With `done` false the hit doesn't end the dialog, so a second modal call follows. The
         // OK step types nothing, so the URL that comes back must be the text kept from this step.
         t->Queue("http://example.org/a", "__tl_url_e", false, false);
         t->Queue(nullptr, "__tl_url_ok", true, false);
       },
       true, "http://example.org/a", 0, 2},
      {"the host accepts without OK", [](URLDialog* t) { t->Queue("http://example.org/a", "", true, false); },
       false, "<none>", 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Steps and logged calls are cleared for each row. The host's own call count runs on through
    // the rows, so it is compared as a difference.
    forms().ClearSteps();
    TLCalls_Reset();
    const long modalBefore = host.CountCalls(kFDSel_DlgModal);
    const long live = TLMem_LiveHandles();
    row.person(this);
    // 1 is never a real handle. If it is still there after the call, the output was not written,
    // and the ASSERT below stops before Text would dereference it.
    Handle url = (Handle)1;
    EXPECT_EQ(GetURLDialog(&url), row.confirmed);
    ASSERT_NE(url, (Handle)1) << "the output is always set";
    EXPECT_EQ(Text(url), row.url);
    EXPECT_EQ(TLCalls_Count("SysBeep"), row.beeps);
    // The log can hold other calls too, so just the entries that start with the 7 letters of
    // "SysBeep" are compared.
    for (long i = 0; i < TLCalls_Kept(); i++) {
      char entry[128];
      ASSERT_TRUE(TLCalls_Get(i, entry, sizeof entry));
      if (strncmp(entry, "SysBeep", 7) == 0) {
        EXPECT_STREQ(entry, "SysBeep 50");
      }
    }
    EXPECT_EQ(host.CountCalls(kFDSel_DlgModal) - modalBefore, row.modalCalls);
    // A step left over would mean that the dialog ended before the person was done.
    EXPECT_EQ(forms().PendingSteps(), 0u);
    EXPECT_EQ(forms().CountOpen(), 0) << "the dialog is closed";
    // The URL handle belongs to the caller. It has to go before the count, or it would itself show
    // up as a leak.
    if (url) DisposeHandle(url);
    EXPECT_EQ(TLMem_LiveHandles(), live) << "no handle is left behind";
  }
}

TEST_F(URLDialog, TheFormAndItsTitle) {
  Handle url = nullptr;
  TypeAndOK("http://example.org/");
  ASSERT_TRUE(GetURLDialog(&url));
  DisposeHandle(url);

  tlhost::CHostDialog* d = forms().Last();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->form, "TL_Open_URL");
  EXPECT_EQ(d->title, "Open URL");
  EXPECT_EQ(d->resFile, PluginResFile()) << "built from the plug-in's resource file";
  EXPECT_EQ(d->creationShort, 1);
  EXPECT_EQ(d->creationLong, 5);
  EXPECT_TRUE(d->closed);

  struct Object {
    std::string name;
    int kind, role;
  };
  std::vector<Object> objects;
  for (const tlhost::CFormObject& o : d->objects) objects.push_back({o.name, o.kind, o.role});
  ASSERT_EQ(objects.size(), 3u) << "every object of the form was read";
  EXPECT_EQ(objects[0].name, "__tl_url_e");
  EXPECT_EQ(objects[0].kind, tlhost::kText) << "a text: URLs longer than 255 characters";
  EXPECT_EQ(objects[1].name, "__tl_url_ok");
  EXPECT_EQ(objects[1].role, tlhost::kFormAccept);
  EXPECT_EQ(objects[2].name, "__tl_url_cancel");
  EXPECT_EQ(objects[2].role, tlhost::kFormCancel);

  // The fonts come from the dialog style list (Geneva 10, plain and bold), and no style id is
  // left for the host.
  ASSERT_EQ(d->fonts.size(), 2u);
  for (const tlhost::CFormFont& f : d->fonts) {
    EXPECT_NE(f.font, 0);
    EXPECT_EQ(f.size, 10);
    EXPECT_EQ(f.style, -1);
  }
}

TEST_F(URLDialog, NoDialogNoURL) {
  struct Row {
    const char* what;
    long selector;
    long createCalls;  // dialog creations asked of the host
  } rows[] = {
      {"no dialog context", kFDSel_DlgCreateContext, 0},
      {"the host builds no dialog", kFDSel_DlgCreate, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The queued answer would give a URL if a dialog did open, so a failure here can't come from a
    // person who did not reply.
    TypeAndOK("http://example.org/");
    const long creates = host.CountCalls(kFDSel_DlgCreate);
    const long live = TLMem_LiveHandles();
    // The error must not outlast its row: the second row needs the dialog context to succeed
    // before it can reach the failing creation.
    host.InjectError(row.selector, -108, tlhost::kInsteadOfService, 1);
    Handle url = (Handle)1;
    EXPECT_FALSE(GetURLDialog(&url));
    EXPECT_EQ(url, nullptr);
    EXPECT_EQ(host.CountCalls(kFDSel_DlgCreate) - creates, row.createCalls);
    EXPECT_EQ(host.CountCalls(kFDSel_DlgModal), 0);
    EXPECT_EQ(forms().CountOpen(), 0);
    EXPECT_EQ(TLMem_LiveHandles(), live);
    // No dialog ran, so the queued step is still waiting and would carry over into the next row.
    forms().ClearSteps();
  }
  EXPECT_FALSE(GetURLDialog(nullptr)) << "no output: nothing is asked";
  // The two rows asked for one context each. A count still at 2 shows that the null output was
  // turned away before the host was asked.
  EXPECT_EQ(host.CountCalls(kFDSel_DlgCreateContext), 2);
}

TEST_F(URLDialog, WithoutTheForm) {
  // A resource file with the titles but not the form: the host builds no dialog.
  tltest::SPluginResFile noForm(TL_NO_FORM_RSRC);
  // Without this check, a resource file that failed to open would also give no dialog, and the
  // test would pass for the wrong reason.
  ASSERT_GT(noForm.File(), 0);
  TypeAndOK("http://example.org/");
  Handle url = (Handle)1;
  EXPECT_FALSE(GetURLDialog(&url));
  EXPECT_EQ(url, nullptr);
  // The creation is asked for once and refused, unlike the case without a dialog context, where it
  // is not reached.
  EXPECT_EQ(host.CountCalls(kFDSel_DlgCreate), 1);
  EXPECT_EQ(host.CountCalls(kFDSel_DlgModal), 0);
  EXPECT_EQ(forms().CountOpen(), 0);
  forms().ClearSteps();
}
