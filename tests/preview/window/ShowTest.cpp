// The component's side of its window: finding, making and releasing it, showing modelessly
// and modally with the re-entry guard, displaying a page, the picture's visibility and the
// PDF-writer short cut.
#include "tests/preview/window/WindowFixtures.h"

namespace window_test {
namespace {

using ShowTest = WindowTest;

// Hears of a component's end.
class Watcher : public TComponent {
 public:
  explicit Watcher(TComponent* watched) : TComponent(nullptr) { FreeNotification(watched); }
  bool Gone = false;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove) Gone = true;
  }
};

TEST_F(ShowTest, FormNameFindsTheApplicationsWindowWhateverTheCase) {
  auto* plain = AppForm<TForm>(u"PlainForm");
  auto* window = AppForm<TzxPrevForm>(u"zxPrevForm2");
  TzxPrev& p = OnePass(2);
  p.SetFormName(u"ZXPREVFORM2");
  p.Show();
  EXPECT_EQ(p.Form(), window);
  EXPECT_EQ(window->zxPrev(), &p);
  EXPECT_TRUE(window->Visible());
  EXPECT_TRUE(window->Image1->Visible());
  EXPECT_EQ(window->Caption(), p.Title());

  // A form that is no preview window is taken, but Show cannot show it.
  OnePass(1).SetFormName(u"plainform");
  Prev->Show();
  EXPECT_EQ(Prev->Form(), plain);
  EXPECT_FALSE(plain->Visible());
  // No such name: nothing is shown and nothing made.
  OnePass(1).SetFormName(u"NoSuchForm");
  Prev->Show();
  EXPECT_EQ(Prev->Form(), nullptr);
}

TEST_F(ShowTest, AnAutoCreatedWindowIsReleasedOnCloseAndMadeAgain) {
  TzxPrev& p = OnePass(2);
  p.Show();
  TzxPrevForm* first = Window();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Owner(), &p);
  EXPECT_EQ(p.FormName(), u"zxPrevForm__zxPrev1");
  EXPECT_EQ(first->Name(), p.FormName());
  EXPECT_TRUE(first->Visible());
  Watcher watch(first);

  Press(first->CloseBtn);
  EXPECT_EQ(p.Form(), nullptr);
  EXPECT_EQ(p.FormName(), u"");
  EXPECT_EQ(p.ViewWidth(), 0);  // the next recording takes the sheet size again
  Pump();
  EXPECT_TRUE(watch.Gone);

  OnePass(2);  // a fresh component: recording again
  Prev->Show();
  TzxPrevForm* second = Window();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->Visible());
  Press(second->CloseBtn);
  Pump();
  // The same component shows a new window after its first went.
  Prev->Show();
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->Visible());
  EXPECT_EQ(Prev->FormName(), u"zxPrevForm__zxPrev1");
}

TEST_F(ShowTest, AWindowTheApplicationMadeStaysBoundAfterClosing) {
  // Owned by the application, where FormName looks, or by anyone else.
  for (bool applications : {true, false}) {
    SCOPED_TRACE(applications ? "the application's" : "someone else's");
    std::unique_ptr<TzxPrevForm> own;
    TzxPrevForm* window = nullptr;
    if (applications) {
      window = AppForm<TzxPrevForm>(u"zxPrevForm2");
    } else {
      own.reset(Create<TzxPrevForm>(nullptr));
      window = own.get();
    }
    TzxPrev& p = OnePass(1);
    p.SetForm(window);
    p.Show();
    EXPECT_EQ(p.FormName(), window->Name());
    EXPECT_TRUE(window->Visible());
    window->Close();
    Pump();
    EXPECT_FALSE(window->Visible());
    EXPECT_EQ(p.Form(), window);
    p.Show();
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(window->zxPrev(), &p);
    Prev.reset();
  }
}

TEST_F(ShowTest, DisplayTakesOnlyPagesOfTheDocumentInAVisibleWindow) {
  TzxPrev& p = OnePass(3);
  EXPECT_FALSE(p.Display(1));  // no window yet
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  for (int page : {0, 4, -1}) {
    EXPECT_FALSE(p.Display(page)) << page;
    EXPECT_EQ(p.PageNumber(), 1);
  }
  EXPECT_TRUE(p.Display(3));
  EXPECT_EQ(p.PageNumber(), 3);
  EXPECT_EQ(w->StatusBar->Panels()->Items(0)->Text(), u" Page  3/3  A4 210 x 297 mm");
  EXPECT_FALSE(w->NextPageBtn->Enabled());
  w->Hide();
  EXPECT_FALSE(p.Display(2));
  EXPECT_EQ(p.PageNumber(), 3);
}

TEST_F(ShowTest, ModalShowingWarnsOnAShowingWindowAndGuardsAgainstReentry) {
  TzxPrev& p = OnePass(2);
  p.Show();
  ASSERT_NE(Window(), nullptr);
  p.ShowModal();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, u"表示中のフォームをモーダル表示で開くことはできません(矛盾)．　　");
  EXPECT_EQ(Messages[0].Caption, u"印刷プレビュー制御コンポーネント");
  EXPECT_EQ(Messages[0].Flags & 0xF0u, static_cast<unsigned>(MB_ICONWARNING));
  EXPECT_TRUE(Window()->Visible());
  Press(Window()->CloseBtn);
  Pump();

  // While the modal window is open, Show and Display do nothing.
  OnePass(2);
  bool displayed = true, ran = false;
  TzxPrevForm* modal = nullptr;
  PostCall([&] {
    ran = true;
    modal = Window();
    displayed = Prev->Display(2);
    Prev->Show();
    if (modal != nullptr) modal->Close();
  });
  Prev->ShowModal();
  EXPECT_TRUE(ran);
  ASSERT_NE(modal, nullptr);
  EXPECT_FALSE(displayed);
  EXPECT_EQ(Prev->PageNumber(), 1);
  // The auto-created window went with the modal showing.
  EXPECT_EQ(Prev->Form(), nullptr);
  EXPECT_EQ(Prev->FormName(), u"");
  // Idle again: the next Show works.
  Prev->Show();
  EXPECT_NE(Window(), nullptr);
}

TEST_F(ShowTest, ThePictureCanBeHiddenAndShownAgain) {
  TzxPrev& p = OnePass(2);
  int views = 0;
  p.OnAfterView = [&](TObject*, int) { ++views; };
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(p.Display(2));
  const int before = views;
  p.SetImageVisible(false);
  EXPECT_FALSE(w->Image1->Visible());
  EXPECT_FALSE(w->Shape1->Visible());
  EXPECT_FALSE(w->Shape2->Visible());
  EXPECT_EQ(views, before);
  p.SetImageVisible(true);
  EXPECT_TRUE(w->Image1->Visible());
  EXPECT_TRUE(w->Shape1->Visible());
  EXPECT_TRUE(w->Shape2->Visible());
  EXPECT_EQ(views, before + 1);  // the current page drawn again
  EXPECT_EQ(p.PageNumber(), 2);
}

TEST_F(ShowTest, APdfWriterPrintsAOnePassDocumentInsteadOfShowingIt) {
  UsePrinters(preview_test::Epson(Jobs(), "Adobe ACROBAT PDF"));
  TzxPrev& p = OnePass(3);
  ASSERT_TRUE(p.AcrobatOut());
  p.Show();
  EXPECT_EQ(p.Form(), nullptr);
  p.ShowModal();
  EXPECT_EQ(p.Form(), nullptr);
  const auto jobs = JobFiles();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(preview_test::PdfJob(jobs[0]).Pages(), 3);

  // On demand there is nothing to print in one go: nothing happens.
  OnDemand(2).Show();
  EXPECT_EQ(Prev->Form(), nullptr);
  EXPECT_EQ(JobFiles().size(), 2u);
  EXPECT_EQ(Drawn, 0);
}

}  // namespace
}  // namespace window_test
