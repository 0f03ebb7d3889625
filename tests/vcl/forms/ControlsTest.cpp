// Controls: tool buttons in a cool bar, the status bar, the scroll box, the wheel, dragging
// and the pop-up menu.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/vcl/forms/Buttons.h"
#include "platform/vcl/forms/ComCtrls.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/Menus.h"
#include "tests/vcl/forms/FormsFixtures.h"

namespace forms_test {
namespace {

using ControlsTest = FormsTest;

// `states` pictures of size x size side by side: a blue square (grey when disabled) on the face.
void TestPicture(TBitmap& target, int size, int states, int scale = 1) {
  size *= scale;
  target.SetSize(size * states, size);
  TCanvas& c = *target.Canvas();
  c.Brush()->SetColor(clBtnFace);
  c.FillRect(Rect(0, 0, size * states, size));
  const int inset = 4 * scale;
  for (int i = 0; i < states; ++i) {
    // The second picture is the disabled one: grey.
    c.Brush()->SetColor(static_cast<TColor>(i == 1 ? RGB(128, 128, 128) : RGB(30, 90, 190)));
    c.FillRect(Rect(i * size + inset, inset, i * size + size - inset, size - inset));
  }
}

// Sends a mouse event to a control's widget at a point of its client area.
void Mouse(TControl* c, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF local(x, y);
  const QPointF global = c->Widget()->mapToGlobal(local);
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(c->Widget(), &e);
}

void ClickAt(TControl* c, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
  Mouse(c, QEvent::MouseButtonPress, x, y, button);
  Mouse(c, QEvent::MouseButtonRelease, x, y, button);
}

// Pixels of text or lines: darker than the face around them.
int CountDark(const QImage& image, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(image.pixel(x, y)) < 110;
  return n;
}

int CountPixels(const QImage& image, const QRect& r, QRgb colour) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

TEST_F(ControlsTest, ToolButtonsPackSideBySideAndKeepTheirOrder) {
  TForm* f = Make<TForm>();
  f->SetClientWidth(878);
  f->SetClientHeight(521);
  auto* bar = Create<TCoolBar>(f);
  bar->SetParent(f);
  bar->SetHeight(54);
  EXPECT_EQ(bar->BoundsRect(), Bounds(0, 0, 878, 54));

  // The preview window's buttons: width and whether the option shows them.
  struct Tool {
    int Width;
    bool Shown;
  };
  const std::vector<Tool> tools = {{80, true}, {80, false}, {52, true}, {52, true}, {52, false}, {52, true}};
  std::vector<TSpeedButton*> buttons;
  std::vector<int> clicks(tools.size(), 0);
  for (std::size_t i = 0; i < tools.size(); ++i) {
    auto* b = Create<TSpeedButton>(f);
    b->SetParent(bar);
    b->SetBounds(5 + 60 * static_cast<int>(i), 0, tools[i].Width, 50);
    b->SetLayout(blGlyphTop);
    b->SetNumGlyphs(2);
    TestPicture(*b->Glyph(), 24, 2);
    b->OnClick = [&clicks, i](TObject*) { ++clicks[i]; };
    buttons.push_back(b);
  }
  // Pack the shown ones from the first one's left, one pixel apart, then widen each by 3 so
  // that neighbours overlap.
  int x = buttons[0]->Left();
  for (std::size_t i = 0; i < tools.size(); ++i) {
    buttons[i]->SetVisible(tools[i].Shown);
    if (!tools[i].Shown) continue;
    buttons[i]->SetLeft(x);
    x = buttons[i]->Left() + buttons[i]->Width() + 1;
    buttons[i]->SetWidth(buttons[i]->Width() + 3);
  }
  const std::vector<int> lefts = {5, buttons[1]->Left(), 86, 139, buttons[4]->Left(), 192};
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (!tools[i].Shown) continue;
    EXPECT_EQ(buttons[i]->Left(), lefts[i]) << i;
    EXPECT_EQ(buttons[i]->Widget()->geometry(), QRect(lefts[i], 0, tools[i].Width + 3, 50)) << i;
  }
  f->Show();
  Pump();

  // Where two overlap, the one in front gets the click.
  const TPoint overlap = bar->ClientToScreen({139, 25});  // buttons 2 (86..140) and 3 (139..193)
  EXPECT_EQ(FindControlAtPos(overlap), buttons[3]);
  buttons[2]->BringToFront();
  EXPECT_EQ(FindControlAtPos(overlap), buttons[2]);
  EXPECT_EQ(bar->Controls(bar->ControlCount() - 1), buttons[2]);
  buttons[2]->SendToBack();
  EXPECT_EQ(FindControlAtPos(overlap), buttons[3]);
  EXPECT_EQ(bar->Controls(0), buttons[2]);

  // Clicks: a press and release inside clicks once; a disabled button does not click and lets
  // the mouse through; releasing outside does not click.
  ClickAt(buttons[0], 10, 10);
  EXPECT_EQ(clicks[0], 1);
  Mouse(buttons[0], QEvent::MouseButtonPress, 10, 10);
  Mouse(buttons[0], QEvent::MouseButtonRelease, 200, 10);
  EXPECT_EQ(clicks[0], 1);
  buttons[5]->SetEnabled(false);
  EXPECT_EQ(buttons[5]->State(), bsDisabled);
  EXPECT_NE(FindControlAtPos(bar->ClientToScreen({200, 25})), buttons[5]);

  // The glyph shows above the caption: the normal picture differs from the greyed one.
  buttons[3]->SetCaption(u"次頁");
  buttons[5]->SetCaption(u"次頁");
  const QImage up = Grab(buttons[3]), disabled = Grab(buttons[5]);
  const QRect glyphArea(14, 2, 24, 26);
  EXPECT_GT(CountPixels(up, glyphArea, qRgb(30, 90, 190)), 20);
  EXPECT_EQ(CountPixels(disabled, glyphArea, qRgb(30, 90, 190)), 0);

  // A picture drawn at twice the size with GlyphScale 2 takes the plain one's place and size.
  TBitmap sharp;
  TestPicture(sharp, 24, 2, 2);
  buttons[3]->SetGlyph(&sharp);
  buttons[3]->SetGlyphScale(2);
  const QImage scaled = Grab(buttons[3]);
  EXPECT_EQ(CountPixels(scaled, glyphArea, qRgb(30, 90, 190)), CountPixels(up, glyphArea, qRgb(30, 90, 190)));
  EXPECT_EQ(CountPixels(scaled, QRect(0, 0, scaled.width(), scaled.height()), qRgb(30, 90, 190)),
            CountPixels(up, QRect(0, 0, up.width(), up.height()), qRgb(30, 90, 190)));
}

TEST_F(ControlsTest, GroupedSpeedButtonsStayDownOneAtATime) {
  TForm* f = Make<TForm>();
  f->SetBounds(0, 0, 300, 100);
  std::vector<TSpeedButton*> b;
  for (int i = 0; i < 3; ++i) {
    auto* s = Create<TSpeedButton>(f);
    s->SetParent(f);
    s->SetBounds(30 * i, 0, 25, 25);
    s->SetGroupIndex(i < 2 ? 1 : 0);
    b.push_back(s);
  }
  f->Show();
  ClickAt(b[0], 5, 5);
  EXPECT_TRUE(b[0]->Down());
  ClickAt(b[1], 5, 5);
  EXPECT_FALSE(b[0]->Down());
  EXPECT_TRUE(b[1]->Down());
  ClickAt(b[1], 5, 5);  // the group does not allow all up
  EXPECT_TRUE(b[1]->Down());
  b[0]->SetAllowAllUp(true);
  ClickAt(b[1], 5, 5);
  EXPECT_FALSE(b[1]->Down());
  b[2]->SetDown(true);  // not in a group: never stays down
  EXPECT_FALSE(b[2]->Down());
}

TEST_F(ControlsTest, StatusBarPanels) {
  TForm* f = Make<TForm>();
  f->SetClientWidth(763);
  f->SetClientHeight(384);
  auto* bar = Create<TStatusBar>(f);
  bar->SetParent(f);
  bar->SetHeight(26);
  EXPECT_EQ(bar->BoundsRect(), Bounds(0, 358, 763, 26));
  TStatusPanel* first = bar->Panels()->Add();
  first->SetWidth(300);
  TStatusPanel* second = bar->Panels()->Add();
  second->SetWidth(50);
  EXPECT_EQ(bar->Panels()->Count(), 2);
  EXPECT_EQ(second->Index(), 1);
  EXPECT_THROW(bar->Panels()->Items(2), EListError);
  // The last panel reaches the right edge, whatever its width.
  EXPECT_EQ(bar->PanelRect(0), Rect(0, 2, 300, 26));
  EXPECT_EQ(bar->PanelRect(1), Rect(300, 2, 763, 26));

  f->Show();
  Pump();
  const QRect firstArea(2, 4, 294, 20), secondArea(302, 4, 440, 20);
  const QImage empty = Grab(bar);
  EXPECT_EQ(CountDark(empty, firstArea), 0);
  EXPECT_EQ(CountDark(empty, secondArea), 0);
  first->SetText(u" Page  1/3  A4 210 x 297 mm");
  second->SetText(u"準備完了");
  Pump();
  const QImage written = Grab(bar);
  EXPECT_GT(CountDark(written, firstArea), 30);
  EXPECT_GT(CountDark(written, secondArea), 10);
  EXPECT_EQ(first->Text(), u" Page  1/3  A4 210 x 297 mm");

  // The size grip: only on a sizeable window, and only when asked for.
  EXPECT_TRUE(bar->SizeGripShowing());
  bar->SetSizeGrip(false);
  EXPECT_FALSE(bar->SizeGripShowing());
  bar->SetSizeGrip(true);
  f->SetBorderStyle(bsSingle);
  EXPECT_FALSE(bar->SizeGripShowing());
}

// The preview's page area: a scroll box in a panel holding the picture.
struct PageArea {
  TForm* Form;
  TScrollBox* Box;
  TImage* Image;
};

PageArea MakePageArea(FormsTest& t) {
  (void)t;
  PageArea a{nullptr, nullptr, nullptr};
  a.Form = Create<TForm>(nullptr);
  a.Form->SetBounds(100, 100, 763, 304);
  a.Box = Create<TScrollBox>(a.Form);
  a.Box->SetParent(a.Form);
  a.Box->SetBorderStyle(bsNone);
  a.Box->SetAlign(alClient);
  a.Box->SetAutoScroll(false);
  a.Box->SetTabStop(true);
  a.Image = Create<TImage>(a.Form);
  a.Image->SetParent(a.Box);
  a.Image->SetBounds(15, 15, 100, 100);
  return a;
}

TEST_F(ControlsTest, ScrollBoxRangeBarsAndPositions) {
  const PageArea a = MakePageArea(*this);
  Owner->InsertComponent(a.Form);
  a.Form->Show();
  TScrollBox* box = a.Box;
  EXPECT_EQ(box->ClientWidth(), 763);
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());

  box->SetAutoScroll(true);
  box->HorzScrollBar()->SetMargin(10);
  box->VertScrollBar()->SetMargin(10);
  // Page width: the picture as wide as the client less 30; a tall one brings the vertical bar,
  // which takes client width away at once.
  a.Image->SetBounds(15, 15, box->ClientWidth() - 30, 1000);
  EXPECT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_TRUE(box->HorzScrollBar()->IsScrollBarVisible());  // the picture is now too wide
  const int narrower = box->ClientWidth();
  EXPECT_LT(narrower, 763);
  EXPECT_EQ(box->VertScrollBar()->Range(), 15 + 1000 + 10);
  a.Image->SetBounds(15, 15, narrower - 30, 1000);
  EXPECT_EQ(box->ClientWidth(), narrower);
  EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());

  // Scrolling moves the children; the position stays inside the range.
  box->VertScrollBar()->SetPosition(24);
  EXPECT_EQ(a.Image->Top(), 15 - 24);
  EXPECT_EQ(a.Image->Widget()->y(), 15 - 24);
  box->VertScrollBar()->SetPosition(5000);
  EXPECT_EQ(box->VertScrollBar()->Position(), 1025 - box->ClientHeight());
  box->VertScrollBar()->SetPosition(-3);
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
  EXPECT_EQ(a.Image->Top(), 15);

  // A hidden bar is at position 0, and the client gets its width back.
  box->VertScrollBar()->SetPosition(100);
  box->VertScrollBar()->SetVisible(false);
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
  EXPECT_EQ(a.Image->Top(), 15);
  EXPECT_EQ(box->ClientWidth(), 763);
}

TEST_F(ControlsTest, TheWheelGoesToTheFocusedControlFirstThenItsParents) {
  const PageArea a = MakePageArea(*this);
  Owner->InsertComponent(a.Form);
  a.Form->Show();
  Pump();
  a.Box->SetAutoScroll(true);
  a.Image->SetBounds(15, 15, 300, 2000);
  a.Box->VertScrollBar()->SetPosition(100);
  std::vector<std::string> heard;
  bool formHandles = true;
  a.Box->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
    heard.push_back("box");
    handled = true;
    a.Box->VertScrollBar()->SetPosition(a.Box->VertScrollBar()->Position() - delta / 5);
  };
  a.Form->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint pos, bool& handled) {
    heard.push_back("form");
    EXPECT_EQ(FindVCLWindow(pos), a.Box);
    handled = formHandles;
  };
  auto wheel = [&](int delta) {
    // A point of the picture inside the window, wherever the picture is scrolled to.
    const QPointF local(20, 150), global = a.Image->Widget()->mapToGlobal(local);
    QWheelEvent e(local, global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(a.Image->Widget(), &e);
  };
  // The focused scroll box handles it; the form is not asked.
  a.Box->SetFocus();
  ASSERT_TRUE(a.Box->Focused());
  wheel(120);
  EXPECT_EQ(heard, (std::vector<std::string>{"box"}));
  EXPECT_EQ(a.Box->VertScrollBar()->Position(), 76);
  wheel(-120);
  EXPECT_EQ(a.Box->VertScrollBar()->Position(), 100);
  // With the form itself focused, the form hears it.
  a.Form->Widget()->setFocus();
  heard.clear();
  wheel(120);
  EXPECT_EQ(heard, (std::vector<std::string>{"form"}));
  EXPECT_EQ(a.Box->VertScrollBar()->Position(), 100);
  a.Box->SetFocus();
  // Unhandled, it goes on to the parent form.
  a.Box->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool&) { heard.push_back("box"); };
  heard.clear();
  wheel(120);
  EXPECT_EQ(heard, (std::vector<std::string>{"box", "form"}));
}

TEST_F(ControlsTest, DraggingAPictureAroundItsScrollBox) {
  const PageArea a = MakePageArea(*this);
  Owner->InsertComponent(a.Form);
  a.Form->Show();
  TImage* image = a.Image;
  int downX = 0, downY = 0;
  std::vector<std::string> events;
  image->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int x, int y) {
    downX = x;
    downY = y;
    if (button == mbLeft) image->BeginDrag(true);
  };
  image->OnDragOver = [&](TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept) {
    EXPECT_EQ(sender, image);
    accept = source == image;
    if (state == dsDragEnter) events.push_back("enter");
    if (accept) image->SetBounds(image->Left() + x - downX, image->Top() + y - downY, image->Width(), image->Height());
  };
  image->OnDragDrop = [&](TObject* sender, TObject* source, int x, int y) {
    EXPECT_EQ(sender, source);
    events.push_back("drop");
    image->SetBounds(image->Left() + x - downX, image->Top() + y - downY, image->Width(), image->Height());
    image->EndDrag(true);
  };
  image->OnEndDrag = [&](TObject*, TObject* target, int, int) { events.push_back(target ? "end on target" : "end"); };

  Mouse(image, QEvent::MouseButtonPress, 40, 50);
  EXPECT_TRUE(image->Dragging());
  // The grabbed point stays under the mouse: 30 right and 10 down.
  Mouse(image, QEvent::MouseMove, 70, 60);
  EXPECT_EQ(image->BoundsRect(), Bounds(45, 25, 100, 100));
  Mouse(image, QEvent::MouseButtonRelease, 40, 50);
  EXPECT_FALSE(image->Dragging());
  EXPECT_EQ(image->BoundsRect(), Bounds(45, 25, 100, 100));
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "drop", "end on target"}));

  // Without the drag, a press and release is a click.
  int clicks = 0;
  image->OnMouseDown = nullptr;
  image->OnClick = [&](TObject*) { ++clicks; };
  ClickAt(image, 10, 10);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, AnExceptionFromAHandlerGoesToTheErrorReport) {
  TForm* f = Make<TForm>();
  auto* b = Create<TSpeedButton>(f);
  b->SetParent(f);
  b->OnClick = [](TObject*) { throw EInvalidOperation(u"ブックが開かれていません"); };
  f->Show();
  Application()->SetTitle(u"Lobby");
  std::vector<String> reported;
  SetDialogAnswer([&](TComponent& d) {
    auto& box = dynamic_cast<TMessageBoxDialog&>(d);
    EXPECT_EQ(box.Caption(), u"Lobby");
    EXPECT_EQ(box.Flags(), MB_OK | MB_ICONERROR);
    reported.push_back(box.Text());
    return true;
  });
  ClickAt(b, 5, 5);
  PostCall([] { throw EReadError(u"壊れたファイル"); });
  Pump();
  EXPECT_EQ(reported, (std::vector<String>{u"ブックが開かれていません", u"壊れたファイル"}));

  // An application-events component with OnException takes the report instead.
  auto* events = Make<TApplicationEvents>();
  String caught;
  events->OnException = [&](TObject* s, const std::exception& e) {
    EXPECT_EQ(s, Application());
    caught = dynamic_cast<const Exception&>(e).Message();
  };
  ClickAt(b, 5, 5);
  EXPECT_EQ(caught, u"ブックが開かれていません");
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(ControlsTest, PopupMenuGoesThroughTheAnswerer) {
  auto* menu = Make<TPopupMenu>();
  std::vector<std::string> clicked;
  auto add = [&](const char16_t* caption, const std::string& name) {
    auto* item = Create<TMenuItem>(menu);
    item->SetCaption(caption);
    item->OnClick = [&clicked, name](TObject*) { clicked.push_back(name); };
    menu->Items()->Add(item);
    return item;
  };
  add(u"現在の頁をコピー", "page");
  TMenuItem* screen = add(u"画面をコピー", "screen");
  add(u"キャンセル", "cancel");
  TestPicture(*menu->Items()->Items(0)->Bitmap(), 16, 1);
  EXPECT_EQ(menu->Items()->Items(0)->Bitmap()->Width(), 16);
  screen->SetEnabled(false);
  EXPECT_EQ(screen->MenuIndex(), 1);

  bool popped = false;
  menu->OnPopup = [&](TObject*) { popped = true; };
  SetDialogAnswer([&](TComponent& dialog) {
    auto* m = dynamic_cast<TPopupMenu*>(&dialog);
    EXPECT_EQ(m, menu);
    EXPECT_EQ(m->PopupPoint(), Point(300, 200));
    m->Items()->Items(1)->Click();  // disabled: nothing
    m->Items()->Items(0)->Click();
    return true;
  });
  menu->Popup(300, 200);
  EXPECT_TRUE(popped);
  EXPECT_EQ(clicked, (std::vector<std::string>{"page"}));

  // Freeing an item takes it out of its menu.
  delete screen;
  EXPECT_EQ(menu->Items()->Count(), 2);
  EXPECT_EQ(ShortCutToText(ShortCut('C', {ssCtrl})), u"Ctrl+C");
}

}  // namespace
}  // namespace forms_test
