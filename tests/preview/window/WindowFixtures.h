#pragma once
// Shared pieces of the preview window's tests: a component with a recorded document on the
// sample form's virtual printer, its window, and the dialogs answered through the seam.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/forms/ComCtrls.h"
#include "platform/vcl/forms/Dialogs.h"
#include "platform/vcl/forms/Forms.h"
#include "preview/ZXPREVFRM.h"
#include "tests/preview/PdfReadback.h"
#include "tests/preview/PreviewFixtures.h"

namespace window_test {

class WindowTest : public preview_test::PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    UseEpson();
  }
  void TearDown() override {
    SetDialogAnswer(nullptr);
    Prev.reset();
    for (TComponent* c : AppForms) delete c;
    AppForms.clear();
    Pump();
    PreviewTest::TearDown();
  }

  // The component zxPrev1 with a one-pass document of `pages` pages.
  TzxPrev& OnePass(int pages) {
    TzxPrev& p = Component();
    p.BeginDoc();
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) p.NewPage();
      p.TextOutLT(200, 200, u"Page " + IntToStr(page));
    }
    p.EndDoc();
    return p;
  }
  // The component zxPrev1 drawing `pages` pages on demand; Drawn counts the calls.
  TzxPrev& OnDemand(int pages) {
    TzxPrev& p = Component();
    p.SetPageCount(pages);
    p.SetProcName([this, &p] {
      ++Drawn;
      p.TextOutLT(200, 200, u"Page " + IntToStr(p.PageNumber()));
    });
    return p;
  }
  TzxPrev& Component() {
    Prev.reset(Create<TzxPrev>(nullptr));
    Prev->SetName(u"zxPrev1");
    return *Prev;
  }
  TzxPrevForm* Window() const { return dynamic_cast<TzxPrevForm*>(Prev->Form()); }

  // A form owned by the application, where FormName looks; freed after the test.
  template <class T>
  T* AppForm(const String& name) {
    T* f = Create<T>(ApplicationOwner());
    f->SetName(name);
    AppForms.push_back(f);
    return f;
  }

  // Answers every dialog, message box and pop-up menu with `answer`; each request is kept.
  void Answer(std::function<bool(TComponent&)> answer) {
    SetDialogAnswer([this, answer](TComponent& d) {
      Asked.push_back(d.ClassName());
      return answer(d);
    });
  }

  static void Pump(int ms = 20) { ProcessMessagesUntil([] { return false; }, ms); }
  // A user's press: only an enabled button can be pressed.
  static void Press(TSpeedButton* b) {
    ASSERT_TRUE(b->Visible() && b->Enabled()) << StringToUtf8(b->Name());
    b->Click();
  }

  std::unique_ptr<TzxPrev> Prev;
  std::vector<TComponent*> AppForms;
  std::vector<String> Asked;
  int Drawn = 0;
};

}  // namespace window_test
