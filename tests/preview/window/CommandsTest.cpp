// The preview window's commands: printing through the print dialog, the print button's veto
// and the no-printer message, closing with the component's events, dragging the picture, the
// pop-up menu's copies and the hard copy of the window.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/base/Exceptions.h"
#include "platform/spooler/DevMode.h"
#include "platform/spooler/GlobalMemory.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/forms/Clipbrd.h"
#include "platform/vcl/forms/Menus.h"
#include "tests/preview/window/WindowFixtures.h"

namespace window_test {
namespace {

using CommandsTest = WindowTest;

// Each pass goes back to page 2 and presses the real button; the answer reads what the dialog was
// prepared with and then plays the user's choice. The prefilled pages must both be 2, within
// limits 1 to 5.
TEST_F(CommandsTest, ThePrintDialogStartsAtTheCurrentPageAndThePageComesBack) {
  struct Case {
    TPrintRange range;
    int from, to;
    int pages;  // printed
  };
  const Case cases[] = {
      {prAllPages, 0, 0, 5},
      {prPageNums, 2, 3, 2},
      {prSelection, 0, 0, 5},  // no selection to speak of: everything
  };
  TzxPrev& p = OnDemand(5);
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  // Job files pile up over the passes, so the count is carried along: 1, 2, then 3. The last file
  // in the list is taken as the job of the current pass.
  std::size_t jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range);
    ASSERT_TRUE(p.Display(2));
    Asked.clear();
    // Page numbers that the window cannot offer: if the dialog is not asked, the checks below fail
    // instead of passing on leftovers.
    int from = -1, to = -1, min = -1, max = -1;
    bool pageNums = false;
    // The answer holds references to locals of this pass, so it must be replaced before anything
    // else is asked once the pass ends. The next pass does that, and after the loop the cancelling
    // answer does.
    Answer([&](TComponent& d) {
      auto* dialog = dynamic_cast<TPrintDialog*>(&d);
      if (dialog == nullptr) return false;
      from = dialog->FromPage();
      to = dialog->ToPage();
      min = dialog->MinPage();
      max = dialog->MaxPage();
      pageNums = dialog->Options().Contains(poPageNums);
      dialog->SetPrintRange(c.range);
      // The other two ranges leave the prefilled 2 to 2 in place and still expect 5 pages: the
      // kind of range decides, not the page fields. With pages 2 to 3 chosen the job has 3 - 2 + 1
      // = 2 pages.
      if (c.range == prPageNums) {
        dialog->SetFromPage(c.from);
        dialog->SetToPage(c.to);
      }
      return true;
    });
    Press(w->PrintBtn);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 2);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 5);
    EXPECT_TRUE(pageNums);
    const auto files = JobFiles();
    ASSERT_EQ(files.size(), ++jobs);
    EXPECT_EQ(preview_test::PdfJob(files.back()).Pages(), c.pages);
    // Printing drew other pages on demand; the preview is back on its own.
    EXPECT_EQ(p.PageNumber(), 2);
    EXPECT_EQ(w->StatusBar->Panels()->Items(0)->Text(), u" Page  2/5  A4 210 x 297 mm");
    EXPECT_TRUE(w->PrintBtn->Enabled());
  }

  // A cancelled dialog prints nothing; the component's own call runs the same button.
  Asked.clear();
  Answer([](TComponent&) { return false; });
  p.PrintWithDialog();
  // One entry shows that the dialog was reached; without this check, a call that did nothing would
  // also leave the job count at 3.
  EXPECT_EQ(Asked, std::vector<String>{u"TPrintDialog"});
  EXPECT_EQ(JobFiles().size(), jobs);
}

TEST_F(CommandsTest, ThePrintButtonCanBeVetoedAndSaysWhenThereIsNoPrinter) {
  struct Case {
    bool printer;
    bool handler;      // an OnPrintButtonClick is assigned
    bool handlerSays;  // what it leaves in CanPrint
    bool dialog, message;
  };
  const Case cases[] = {
      {true, true, false, false, false},
      {true, true, true, true, false},
      {false, false, false, false, true},
      {false, true, true, false, true},  // a handler cannot make a printer appear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // The printer is chosen before the component is made, so the document is recorded with that
    // printer, or with none, from the start.
    if (c.printer)
      UseEpson();
    else
      UseNoPrinter();
    Messages.clear();
    Asked.clear();
    TzxPrev& p = OnePass(2);
    // Starts as the opposite of what the handler should be offered, so a handler that is not
    // called, or a value not passed in, fails the check. Without a printer it starts true and must
    // become false.
    bool offered = !c.printer;
    TObject* sender = nullptr;
    if (c.handler)
      p.OnPrintButtonClick = [&](TObject* s, bool& CanPrint) {
        sender = s;
        offered = CanPrint;
        CanPrint = c.handlerSays;
      };
    // Cancelling is enough here: what counts is whether the dialog was asked for, not what is
    // printed.
    Answer([](TComponent&) { return false; });
    p.Show();
    ASSERT_NE(Window(), nullptr);
    // Calls the click handler directly, so the outcome does not depend on whether the button is
    // enabled without a printer.
    Window()->PrintBtnClick(Window()->PrintBtn);
    if (c.handler) {
      // The event's sender is the window, not the button that was clicked.
      EXPECT_EQ(sender, Window());
      EXPECT_EQ(offered, c.printer);
    }
    EXPECT_EQ(!Asked.empty(), c.dialog);
    // Fatal on a wrong count, because the text and caption are read from the first entry next.
    ASSERT_EQ(Messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(Messages[0].Text, u"プリンタがインストールされていないので印刷できません．　　");
      EXPECT_EQ(Messages[0].Caption, u"　印刷");
    }
    // The handler refers to locals of this pass, so the component goes before they do. Pumping
    // then lets pending window messages run before the next case.
    Prev.reset();
    Pump();
  }
}

TEST_F(CommandsTest, CloseQueryCanKeepTheWindowAndCloseTellsTheComponent) {
  TzxPrev& p = OnePass(1);
  bool allow = false;
  std::vector<std::string> events;
  p.OnFormCloseQuery = [&](TObject* s, bool& CanClose) {
    EXPECT_EQ(s, p.Form());
    events.push_back("query");
    CanClose = allow;
  };
  p.OnFormClose = [&](TObject*, TCloseAction&) { events.push_back("close"); };
  p.OnFormDestroy = [&](TObject*) { events.push_back("destroy"); };
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  // The first press is refused by the query handler: the window, its view size and the component's
  // link to it must all survive, and no close event may follow.
  Press(w->CloseBtn);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(p.Form(), w);
  EXPECT_EQ(p.ViewWidth(), 2099);
  EXPECT_EQ(events, (std::vector<std::string>{"query"}));

  allow = true;
  Press(w->CloseBtn);
  // The view size and the link to the window are gone as soon as the press returns. The events are
  // compared after pumping, so that a destroy event still waiting in the queue is counted too.
  EXPECT_EQ(p.ViewWidth(), 0);
  EXPECT_EQ(p.Form(), nullptr);
  Pump();
  EXPECT_EQ(events, (std::vector<std::string>{"query", "query", "close", "destroy"}));
}

// What a user changes in the printer set-up dialog: the paper of the printer object's block.
void ChoosePaper(int paper) {
  // Device, driver and port are read and handed back unchanged, so the paper in the settings block
  // is the one thing that differs.
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  Printer()->GetPrinter(device, driver, port, h);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(h));
  // In a helper a fatal check returns from the helper alone; the calling test goes on and fails at
  // its own checks of the paper.
  ASSERT_NE(dm, nullptr);
  dm->dmPaperSize = static_cast<short>(paper);
  // The block is unlocked before its handle goes back to the printer object; the pointer must not
  // be used after this.
  GlobalUnlock(h);
  Printer()->SetPrinter(device, driver, port, h);
}

TEST_F(CommandsTest, PrinterSetUpKeepsTheNewPaperForTheLaterPages) {
  TzxPrev& p = OnDemand(3);
  p.SetBtnOptions({boPrintBtn, boPrinterSetBtn, boNextPageBtn});
  int setups = 0;
  TObject* sender = nullptr;
  p.OnPrinterSetupDialog = [&](TObject* s) {
    ++setups;
    sender = s;
  };
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(p.ViewWidth(), 2099);
  // The reference for both passes of the dialog: cancelling must leave these settings equal,
  // accepting B5 must make them differ.
  const String recorded = p.SavedPrinterSettings();
  ASSERT_FALSE(recorded.empty());

  Answer([](TComponent&) { return false; });
  Press(w->PrinterSetBtn);
  EXPECT_EQ(setups, 0);
  EXPECT_EQ(p.ViewWidth(), 2099);
  EXPECT_EQ(p.SavedPrinterSettings(), recorded);

  // The paper is changed while the dialog is being answered, before it returns true, so the
  // button's code finds the new settings in the printer object when the dialog comes back.
  Answer([](TComponent& d) {
    if (dynamic_cast<TPrinterSetupDialog*>(&d) == nullptr) return false;
    ChoosePaper(DMPAPER_B5);
    return true;
  });
  Press(w->PrinterSetBtn);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(sender, w);
  EXPECT_EQ(p.zxSetPrinter()->PaperName(), u"B5 (JIS) 182 x 257 mm");
  // The view is measured in tenths of a millimetre: A4 gave 2099, and B5 must stay below 1830,
  // that is 183 mm.
  EXPECT_EQ(p.ViewWidth(), p.PaperWidth());
  EXPECT_LT(p.ViewWidth(), 1830);  // B5 is 182 mm wide
  EXPECT_NE(p.SavedPrinterSettings(), recorded);
  EXPECT_EQ(p.ZoomType(), ztWholePage);
  EXPECT_EQ(w->StatusBar->Panels()->Items(0)->Text(), u" Page  1/3  B5 (JIS) 182 x 257 mm");
  // The next page is drawn after the change, so its recorded picture must have the new width. The
  // picture counts in hundredths of a millimetre and the view in tenths, hence the factor 10.
  Press(w->NextPageBtn);
  const auto* shown = dynamic_cast<const TzxPageImage*>(w->Image1->Picture()->Graphic());
  ASSERT_NE(shown, nullptr);
  ASSERT_FALSE(shown->Empty());
  EXPECT_EQ(shown->Layers().front()->MMWidth(), p.ViewWidth() * 10);

  // Printing goes back to the settings in force, which are now the new ones.
  Answer([](TComponent& d) { return dynamic_cast<TPrintDialog*>(&d) != nullptr; });
  Press(w->PrintBtn);
  const auto files = JobFiles();
  ASSERT_EQ(files.size(), 1u);
  const auto sheet = preview_test::PdfJob(files[0]).SheetMm(0);
  EXPECT_NEAR(sheet.first, 182, 0.5);
  EXPECT_NEAR(sheet.second, 257, 0.5);
  EXPECT_EQ(p.zxSetPrinter()->PaperName(), u"B5 (JIS) 182 x 257 mm");

  // Without a printer there is nothing to set up.
  UseNoPrinter();
  Messages.clear();
  TzxPrev& none = OnDemand(1);
  none.SetBtnOptions({boPrintBtn, boPrinterSetBtn});
  none.Show();
  ASSERT_NE(Window(), nullptr);
  Press(Window()->PrinterSetBtn);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, u"プリンタがインストールされていないので設定できません．　　");
  EXPECT_EQ(Messages[0].Caption, u"　プリンタと用紙の設定");
}

// A mouse event at a point of the screen, as the window system delivers it to the widget that
// has the mouse (the one pressed on): its own position is taken where the widget is now.
void Mouse(TControl* c, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
  // If the picture has already followed the mouse by (12, 4), a point 30 right and 10 down of a
  // grab at (50, 40) maps to (68, 46), not (80, 50). Drag code that relies on local positions has
  // to allow for that.
  QWidget* widget = c->Widget();
  QMouseEvent e(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
  // Sending is synchronous: the handlers have run when this returns, so callers can check the
  // result at once, and the event may live on the stack.
  QApplication::sendEvent(widget, &e);
}

// A print that cannot be written is not passed over: pressed in the window it ends in the error
// box of the event loop, called as PrintWithDialog it reaches the caller; either way the window
// is back as it was and no job file exists.
TEST_F(CommandsTest, AFailedPrintIsReportedAndTheWindowComesBack) {
  TzxPrev& p = OnePass(3);
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(p.Display(2));
  Pump();
  Answer([](TComponent& d) {
    auto* dialog = dynamic_cast<TPrintDialog*>(&d);
    if (dialog == nullptr) return false;
    dialog->SetPrintRange(prAllPages);
    return true;
  });
  // Both ways run on the same window and component, so the second pass also shows that the first
  // failure left them usable.
  for (bool pressed : {true, false}) {
    SCOPED_TRACE(pressed ? "pressed" : "PrintWithDialog");
    Messages.clear();
    {
      // The guard lives for this inner block, so just the print meets the full disk; the checks
      // and the final print run after it is gone.
      preview_test::FullDiskAfter full(0);
      if (pressed) {
        const QPoint at = w->PrintBtn->Widget()->mapToGlobal(w->PrintBtn->Widget()->rect().center());
        Mouse(w->PrintBtn, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // On a release the toolkit names the button let go but no longer lists it among those
        // held, hence the two different values.
        Mouse(w->PrintBtn, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
      } else {
        EXPECT_THROW(p.PrintWithDialog(), EPrinter);
      }
    }
    if (pressed) {
      ASSERT_EQ(Messages.size(), 1u);
      EXPECT_EQ(Messages[0].Flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
      EXPECT_NE(Messages[0].Text.find(u"cannot"), String::npos) << StringToUtf8(Messages[0].Text);
    } else {
      EXPECT_TRUE(Messages.empty());
    }
    EXPECT_TRUE(JobFiles().empty());
    EXPECT_FALSE(p.Printing());
    EXPECT_EQ(p.PageNumber(), 2);
    EXPECT_TRUE(w->PrintBtn->Enabled());
  }
  // The same command prints once there is room.
  p.PrintWithDialog();
  ASSERT_EQ(JobFiles().size(), 1u);
  EXPECT_EQ(preview_test::PdfJob(JobFiles()[0]).Pages(), 3);
}

TEST_F(CommandsTest, DraggingThePictureMovesFrameAndShadowAlike) {
  // The pass without dragging sends the same events and expects no movement at all, so the offsets
  // are zero there.
  for (bool drag : {true, false}) {
    SCOPED_TRACE(drag ? "ImageDrag" : "no ImageDrag");
    TzxPrev& p = OnePass(1);
    p.SetImageDrag(drag);
    p.Show();
    TzxPrevForm* w = Window();
    ASSERT_NE(w, nullptr);
    Pump();
    // Taken after pumping, so that a late layout change is not mistaken for a drag.
    const TRect image = w->Image1->BoundsRect(), frame = w->Shape1->BoundsRect(), shadow = w->Shape2->BoundsRect();
    const QPoint grab = w->Image1->Widget()->mapToGlobal(QPoint(50, 40));
    const QPoint drop = grab + QPoint(30, 10);
    Mouse(w->Image1, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(w->ImageDragging(), drag);
    // Two moves, both measured from the grab point: the result must be the last offset, (30, 10).
    // Adding the offsets up would give (42, 14).
    Mouse(w->Image1, QEvent::MouseMove, grab + QPoint(12, 4), Qt::NoButton, Qt::LeftButton);
    Mouse(w->Image1, QEvent::MouseMove, drop, Qt::NoButton, Qt::LeftButton);
    Mouse(w->Image1, QEvent::MouseButtonRelease, drop, Qt::LeftButton, Qt::NoButton);
    const int dx = drag ? 30 : 0, dy = drag ? 10 : 0;
    // Shifts the corner and keeps width and height, so a drag that resized the picture, frame or
    // shadow would fail as well.
    auto moved = [&](TRect r) { return Bounds(r.Left + dx, r.Top + dy, r.Width(), r.Height()); };
    EXPECT_EQ(w->Image1->BoundsRect(), moved(image));
    EXPECT_EQ(w->Shape1->BoundsRect(), moved(frame));
    EXPECT_EQ(w->Shape2->BoundsRect(), moved(shadow));
    EXPECT_FALSE(w->ImageDragging());
    EXPECT_FALSE(w->Image1->Dragging());
    Prev.reset();
    Pump();
  }
}

TEST_F(CommandsTest, TheMenuCopiesTheCurrentPageAndNeedsAPrinterForTheScreenCopies) {
  for (bool printer : {true, false}) {
    SCOPED_TRACE(printer ? "printer" : "no printer");
    // Nothing in the loop brings the printer back, so the pass that needs one has to come first.
    if (!printer) UseNoPrinter();
    TzxPrev& p = OnePass(2);
    p.Show();
    TzxPrevForm* w = Window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(p.Display(2));
    // Emptied for each pass, so a picture left by the pass before cannot satisfy the check below.
    Clipboard()->Clear();
    TPoint at{-1, -1};
    bool copyWindow = false, hardCopy = false;
    // Where the menu opened and which items are enabled is read while it is being answered; the
    // click then stands for the user's choice.
    Answer([&](TComponent& d) {
      auto* menu = dynamic_cast<TPopupMenu*>(&d);
      if (menu == nullptr) return false;
      at = menu->PopupPoint();
      copyWindow = w->N2->Enabled();
      hardCopy = w->N3->Enabled();
      w->N1->Click();
      return true;
    });
    // The handler gets a point relative to the picture, and the menu must open at the same point
    // in screen coordinates. A right press must not start a drag either.
    w->Image1MouseDown(w->Image1, mbRight, {}, 12, 34);
    EXPECT_EQ(at, w->Image1->ClientToScreen({12, 34}));
    EXPECT_EQ(copyWindow, printer);
    EXPECT_EQ(hardCopy, printer);
    EXPECT_FALSE(w->ImageDragging());
    TMetafile copied;
    ASSERT_TRUE(Clipboard()->GetAsMetafile(copied));
    EXPECT_EQ(copied.MMWidth(), p.ViewWidth() * 10);
    EXPECT_EQ(copied.MMHeight(), p.ViewHeight() * 10);
    Prev.reset();
    Pump();
  }
}

// The box (millimetres) of the pixels of the first page that are not white.
std::optional<preview_test::PdfJob::Box> PaintedBox(const std::filesystem::path& file, double dpi) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file.string()));
  if (!doc) return std::nullopt;
  std::unique_ptr<poppler::page> page(doc->create_page(0));
  poppler::page_renderer renderer;
  const poppler::image img = renderer.render_page(page.get(), dpi, dpi);
  // The box starts inside out, so the first painted pixel sets all four sides. Right and bottom
  // are one past the pixel: a lone pixel at x = 5 gives 5 to 6. A right side still at -1 means
  // nothing was painted.
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(img.const_data() + y * img.bytes_per_row());
    // Four bytes a pixel, of which the first three are summed, so their colour order does not
    // matter. A sum of 749 counts as painted, 750 is still white.
    for (int x = 0; x < img.width(); ++x)
      if (row[4 * x] + row[4 * x + 1] + row[4 * x + 2] < 3 * 250) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  }
  if (right < 0) return std::nullopt;
  // At 100 dpi a pixel is 0.254 mm, so an edge at pixel 100 lies at 25.4 mm.
  const double mm = 25.4 / dpi;
  return preview_test::PdfJob::Box{left * mm, top * mm, right * mm, bottom * mm};
}

TEST(HardCopyRect, EightyPercentOfTheWidthCentredBelowATwentiethOfIt) {
  struct Case {
    int pageWidth;
    // Height over width of the picture to print.
    double ratio;
    TRect expected;
  };
  // For 4760 and 0.75 the width is 3808, leaving 476 on each side; the top is 4760 / 20 = 238 and
  // the height 3808 x 0.75 = 2856. The ratios in the tie cases are exact in binary, so the halves
  // really are halves.
  const Case cases[] = {
      {4760, 0.75, Rect(476, 238, 4284, 238 + 2856)},
      {4760, 1.5, Rect(476, 238, 4284, 238 + 5712)},
      {5780, 0.6, Rect(578, 289, 5202, 289 + 2774)},  // 2774.4
      {4761, 0.5, Rect(476, 238, 4285, 238 + 1904)},  // W = 3809: 1904.5 ties to even
      {10, 0.3125, Rect(1, 0, 9, 2)},                 // 2.5 ties to even
      {10, 0.4375, Rect(1, 0, 9, 4)},                 // 3.5 ties to even
      {10, 0.0, Rect(1, 0, 9, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TzxPrevForm::HardCopyRect(c.pageWidth, c.ratio), c.expected) << c.pageWidth << " " << c.ratio;
}

TEST_F(CommandsTest, AHardCopyPrintsThePictureOfTheWindowInThatRectangle) {
  TzxPrev& p = OnePass(2);
  p.SetTitle(u"月次報告");
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(p.Display(2));
  Pump();
  // One answer serves both questions: the menu by clicking an item, the print dialog by accepting
  // it as it stands.
  Answer([&](TComponent& d) {
    if (dynamic_cast<TPopupMenu*>(&d) != nullptr) {
      w->N3->Click();
      return true;
    }
    return dynamic_cast<TPrintDialog*>(&d) != nullptr;
  });
  w->Image1MouseDown(w->Image1, mbRight, {}, 10, 10);
  EXPECT_EQ(Asked, (std::vector<String>{u"TPopupMenu", u"TPrintDialog"}));
  EXPECT_EQ(p.PageNumber(), 2);

  TBitmap shot;
  // The window's picture is read back from the clipboard because its height and width give the
  // ratio for the expected rectangle.
  ASSERT_TRUE(Clipboard()->GetAsBitmap(shot));
  ASSERT_FALSE(shot.Empty());
  EXPECT_EQ(shot.Width(), w->ClientWidth());
  const auto files = JobFiles();
  ASSERT_EQ(files.size(), 1u);
  // The job is named after the component, as its page prints are.
  EXPECT_EQ(files[0].filename().string(), "1-月次報告.pdf");
  const preview_test::PdfJob job(files[0]);
  ASSERT_EQ(job.Pages(), 1);

  // The sample printer: 720 dpi, strips of 85 pixels left and top, 5780 printable pixels wide.
  const TRect r = TzxPrevForm::HardCopyRect(5780, static_cast<double>(shot.Height()) / shot.Width());
  const double mm = 25.4 / 720;
  // The rectangle counts from the printable area, so the 85 pixel strip is added before
  // converting. Its left side is 578, which gives (85 + 578) x 25.4 / 720, about 23.4 mm from the
  // paper's edge.
  const double left = (85 + r.Left) * mm, top = (85 + r.Top) * mm, right = (85 + r.Right) * mm,
               bottom = (85 + r.Bottom) * mm;
  // Everything printed lies in the rectangle, and the window's face (not white) fills it.
  const double dpi = 100;
  const double px = 25.4 / dpi;
  const auto dark = job.DarkBox(0, 0, 0, 210, 297, dpi);
  ASSERT_TRUE(dark.has_value());
  // The dark parts need only lie inside, with a pixel's tolerance, since they may be smaller than
  // the picture. The painted box below must meet all four edges, within 1.5 pixels or 0.38 mm.
  EXPECT_GE(dark->Left, left - px);
  EXPECT_GE(dark->Top, top - px);
  EXPECT_LE(dark->Right, right + px);
  EXPECT_LE(dark->Bottom, bottom + px);
  const auto painted = PaintedBox(files[0], dpi);
  ASSERT_TRUE(painted.has_value());
  EXPECT_NEAR(painted->Left, left, 1.5 * px);
  EXPECT_NEAR(painted->Top, top, 1.5 * px);
  EXPECT_NEAR(painted->Right, right, 1.5 * px);
  EXPECT_NEAR(painted->Bottom, bottom, 1.5 * px);
}

}  // namespace
}  // namespace window_test
