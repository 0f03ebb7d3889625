// The spreadsheet host form without an office: its designed parts and tool bar, the chords its
// keyboard hook keeps from the office, the hooks' start and stop, the button pictures, and
// what it answers before any office is there.
#include <gtest/gtest.h>

#include <QImage>

#include <set>
#include <vector>

#include "office/zxExcelEx.h"
#include "office/zxExcelExGlyphs.h"
#include "platform/vcl/Streams.h"

namespace {

using namespace zxExcelEx;

// Member order matters: Form's initializer reads Owner, so Owner must be declared first. Form is a
// plain pointer because the owner frees the form. When an Owned goes out of scope, the form goes
// with it and must not be deleted separately.
struct Owned {
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TzxExcelFormEx* Form = Create<TzxExcelFormEx>(Owner.get());
};

TEST(ExcelFormDesign, PartsCaptionsAndTheToolBarAsDesigned) {
  Owned o;
  TzxExcelFormEx& f = *o.Form;
  EXPECT_EQ(f.Name(), u"zxExcelFormEx");
  EXPECT_EQ(f.Caption(), u"zxExcelFormEx");
  EXPECT_EQ(f.ClientWidth(), 794);
  EXPECT_EQ(f.ClientHeight(), 525);
  EXPECT_EQ(f.Font()->Name(), u"ＭＳ Ｐゴシック");
  EXPECT_EQ(f.Font()->Height(), -12);
  EXPECT_EQ(f.Font()->Charset(), SHIFTJIS_CHARSET);
  EXPECT_EQ(f.PanelRight->Align(), alRight);
  EXPECT_EQ(f.PanelRight->Width(), 200);
  EXPECT_EQ(f.PanelLeft->Align(), alClient);
  EXPECT_EQ(f.PanelLeft->Color(), static_cast<TColor>(0xD9D9D9));
  EXPECT_EQ(f.CoolBar1->Align(), alTop);
  EXPECT_EQ(f.CoolBar1->Height(), 54);
  // PanelLeft takes whatever the other aligned parts leave, so its right edge must meet PanelRight
  // with neither gap nor overlap.
  EXPECT_EQ(f.PanelLeft->Left() + f.PanelLeft->Width(), f.PanelRight->Left());
  EXPECT_EQ(f.SaveDialog1->DefaultExt(), u"doc");
  EXPECT_EQ(f.SaveDialog1->Options(), (TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing}));

  struct Row {
    TSpeedButton* Button;
    const char16_t* Caption;
    const char16_t* Hint;
    bool Visible;
    int Left;  // the visible ones side by side, one pixel apart
  };
  // A visible button starts 53 pixels after the previous visible one, 52 of width plus 1 of gap,
  // so the eighth, btnClose, lands at 7 * 53 = 371. Hidden buttons take up no slot; their -1 is a
  // filler that is not compared.
  const Row rows[] = {
      {f.btnPrint, u"印刷", u"印刷", true, 0},
      {f.btnNewDoc, u"新規", u"新規作成", false, -1},
      {f.btnFileOpen, u"開く", u"既存の文書を開く", true, 53},
      {f.btnOverWrite, u"上書き", u"上書き保存", true, 106},
      {f.btnFileSave, u"保存", u"名前を付けて保存", true, 159},
      {f.btnZoomDown, u"縮小", u"縮小表示", true, 212},
      {f.btnZoomUp, u"拡大", u"拡大表示", true, 265},
      {f.btnZoomNormal, u"標準", u"標準サイズ100%表示", true, 318},
      {f.btnHelp, u"ヘルプ", u"ヘルプ", false, -1},
      {f.btnInfo, u"情報", u"各種情報", false, -1},
      {f.btnClose, u"閉じる", u"閉じる", true, 371},
  };
  for (const Row& r : rows) {
    // The checks below are shared by all rows, so the caption in the trace is what tells which
    // button failed.
    SCOPED_TRACE(StringToUtf8(r.Caption));
    EXPECT_EQ(r.Button->Parent(), f.CoolBar1);
    EXPECT_EQ(r.Button->Caption(), r.Caption);
    EXPECT_EQ(r.Button->Hint(), r.Hint);
    EXPECT_EQ(r.Button->Visible(), r.Visible);
    EXPECT_EQ(r.Button->Width(), 52);
    EXPECT_EQ(r.Button->Height(), 50);
    EXPECT_TRUE(r.Button->Flat());
    EXPECT_EQ(r.Button->Layout(), blGlyphTop);
    EXPECT_EQ(r.Button->Spacing(), 2);
    EXPECT_EQ(r.Button->NumGlyphs(), 2);
    if (r.Visible) {
      EXPECT_EQ(r.Button->Left(), r.Left);
      EXPECT_EQ(r.Button->Top(), 0);
    }
  }
  // The defaults of creation: no office, page breaks wished for, the rest not.
  EXPECT_EQ(f.xlfExcelApp(), nullptr);
  EXPECT_EQ(f.ExcelHandle(), nullptr);
  EXPECT_TRUE(f.xlfDisplayPageBreaks());
  EXPECT_FALSE(f.xlfDisplayFormulaBar());
  EXPECT_FALSE(f.xlfDisplayWorkBookTabs());
  EXPECT_FALSE(f.xlfDisplayGridLines());
  EXPECT_FALSE(f.xlfDisplayHeadings());
  EXPECT_EQ(f.xlfScrollArea(), u"");
  // No office: nothing unsaved, and writing the flag does nothing.
  EXPECT_TRUE(f.xlfBookSaved());
  f.SetxlfBookSaved(false);
  EXPECT_TRUE(f.xlfBookSaved());
  EXPECT_FALSE(f.xlfCheckSheetName(u"第１四半期"));
}

TEST(ExcelFormDesign, ClosingAFormThatNeverShowedAsksNothing) {
  Owned o;
  int asked = 0;
  // The handler holds a reference to the local counter, so it has to be replaced by an empty one
  // before the test returns.
  SetDialogAnswer([&](TComponent&) {
    ++asked;
    return false;
  });
  o.Form->Close();
  SetDialogAnswer({});
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(o.Form->Visible());
}

TEST(ExcelFormDesign, EnablingAButtonTwiceChangesNothingAndDisablingTakesIt) {
  Owned o;
  TSpeedButton* b = o.Form->btnZoomNormal;
  o.Form->xlfSetBtnEnabled(b, true);
  EXPECT_TRUE(b->Enabled());
  o.Form->xlfSetBtnEnabled(b, false);
  EXPECT_FALSE(b->Enabled());
  // The repeated call shows that the argument sets the state and does not toggle it.
  o.Form->xlfSetBtnEnabled(b, false);
  EXPECT_FALSE(b->Enabled());
}

// Freed by its owner, the form runs OnDestroy once while it is still itself (run from the
// base's destructor, a handler would meet a half-destroyed form).
TEST(ExcelFormDesign, OnDestroyRunsOnceWhileTheFormIsStillWhole) {
  int runs = 0;
  bool whole = false;
  {
    // The inner scope destroys the form while runs and whole, which the handler writes through
    // references, are still alive.
    Owned o;
    o.Form->OnDestroy = [&](TObject* sender) {
      ++runs;
      // Once a derived destructor has finished, the object's dynamic type is only its base, and
      // this cast would give null. A non-null result therefore proves that the handler ran before
      // the form's own part was torn down.
      whole = dynamic_cast<TzxExcelFormEx*>(sender) != nullptr;
    };
  }
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(whole);
}

TEST(ExcelFormDesign, VersionNumberIsTheLeadingDigits) {
  // Reading stops at the first character that is not a digit, so "16.0" gives 16. With no digit at
  // the start, as in "" or "v12", the answer is 0.
  const std::pair<const char16_t*, int> cases[] = {{u"16.0", 16}, {u"11.0", 11}, {u"14", 14}, {u"", 0}, {u"v12", 0}};
  for (const auto& [text, n] : cases) EXPECT_EQ(LeadingVersionNumber(text), n) << StringToUtf8(text);
}

TEST(ExcelFormHooks, StartingTwiceInstallsOnceAndStoppingTakesWhatItSays) {
  Owned o;
  o.Form->xlfStartHook();
  // The handles are shared by the whole program, not held per form. These copies let the second
  // start be checked for leaving the same hooks in place.
  const HHOOK mouse = MouseHookHandle, key = KeyHookHandle;
  ASSERT_NE(mouse, nullptr);
  ASSERT_NE(key, nullptr);
  // Registering the same name again returns the same message number, so the test can work out the
  // expected value for itself.
  EXPECT_EQ(MouseHookMsgID, RegisterWindowMessage(u"ExcelExMouseHookMsgID"));
  o.Form->xlfStartHook();
  EXPECT_EQ(MouseHookHandle, mouse);
  EXPECT_EQ(KeyHookHandle, key);
  // True takes down the mouse hook and clears its message number, leaving the keyboard hook in
  // place; false takes down the keyboard hook.
  o.Form->xlfStopHook(true);
  EXPECT_EQ(MouseHookHandle, nullptr);
  EXPECT_EQ(MouseHookMsgID, 0u);
  EXPECT_EQ(KeyHookHandle, key);
  o.Form->xlfStopHook(false);
  // Stopping a hook that is already gone must do no harm.
  o.Form->xlfStopHook(false);
  EXPECT_EQ(KeyHookHandle, nullptr);
}

// The keyboard hook's table, top-down: the first row whose modifiers match decides.
TEST(ExcelFormKeys, SwallowTableRowByRow) {
  enum Mods { None = 0, Shift = 1, Ctrl = 2, Alt = 4 };
  // The rows cover all eight combinations of the three modifiers. F2, for example, is swallowed
  // with Ctrl, Alt, Ctrl+Alt or Shift+Alt, but not alone, with Shift or with Ctrl+Shift.
  const std::vector<std::pair<int, std::set<DWORD>>> table = {
      {Ctrl | Shift, {VK_F6, VK_F12, VK_PRIOR, VK_NEXT}},
      {Ctrl | Shift | Alt, {VK_F6, VK_F12, VK_PRIOR, VK_NEXT}},
      {Ctrl | Alt, {VK_F1, VK_F2}},
      {Ctrl, {VK_F2, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12, VK_PRIOR, VK_NEXT, VK_ESCAPE, 'O',
              'P', 'S', 'W'}},
      {Shift | Alt, {VK_F1, VK_F2}},
      {Shift, {VK_F11, VK_F12}},
      {Alt, {VK_F1, VK_F2, VK_F4, VK_F8, VK_F11, 'W'}},
      {None, {VK_F1, VK_F11, VK_F12}},
  };
  // Every key here is tried against every row, so keys missing from a row are checked to pass
  // through. A key added to the table must be in this list too, or its entry goes untested.
  std::vector<DWORD> keys;
  for (DWORD k = 'A'; k <= 'Z'; ++k) keys.push_back(k);
  for (DWORD k = VK_F1; k <= VK_F12; ++k) keys.push_back(k);
  for (DWORD k : {VK_RETURN, VK_ESCAPE, VK_PRIOR, VK_NEXT, VK_TAB}) keys.push_back(k);
  for (const auto& [mods, swallowed] : table)
    for (DWORD vk : keys)
      EXPECT_EQ(ExcelKeySwallowed(vk, mods & Shift, mods & Ctrl, mods & Alt), swallowed.count(vk) == 1)
          << "key " << vk << " modifiers " << mods;
}

// Going through a BMP stream lets Qt read the pixels. RGB32 makes each one opaque, so it compares
// directly with a qRgb value. Data that fails to load gives a null image, which the size
// assertions stop before any pixel is read.
QImage ReadBack(const TBitmap& b) {
  TMemoryStream s;
  b.SaveToStream(s);
  QImage image;
  image.loadFromData(s.Memory(), static_cast<int>(s.Size()), "BMP");
  return image.convertToFormat(QImage::Format_RGB32);
}

bool Saturated(QRgb c) {
  // Grey has equal channels, and a spread of up to 24 still passes as grey: (200, 190, 180)
  // differs by 20 and does not count as coloured, while (200, 190, 170) differs by 30 and does.
  const int hi = std::max({qRed(c), qGreen(c), qBlue(c)}), lo = std::min({qRed(c), qGreen(c), qBlue(c)});
  return hi - lo > 24;
}

TEST(ExcelFormGlyphs, EachPictureHasANormalAndAGreyDisabledStateAndIsDrawnAtItsScale) {
  const COLORREF fc = ColorToRGB(clBtnFace);
  // COLORREF and QRgb keep red and blue at opposite ends, so the colour is rebuilt channel by
  // channel.
  const QRgb face = qRgb(GetRValue(fc), GetGValue(fc), GetBValue(fc));
  std::set<std::vector<QRgb>> distinct;
  for (int g = xgPrint; g <= xgClose; ++g) {
    SCOPED_TRACE(g);
    TBitmap plain, sharp;
    // Two states of 24 pixels side by side make 48 x 24 at scale 1 and 96 x 48 at scale 2.
    LoadExcelGlyph(plain, static_cast<TzxExcelGlyph>(g), 24, 2, 1);
    LoadExcelGlyph(sharp, static_cast<TzxExcelGlyph>(g), 24, 2, 2);
    const QImage a = ReadBack(plain), b = ReadBack(sharp);
    ASSERT_EQ(a.size(), QSize(48, 24));
    ASSERT_EQ(b.size(), QSize(96, 48));
    EXPECT_EQ(a.pixel(0, 23), face);
    int drawn = 0, coloured = 0, colouredDisabled = 0, blocksWithDetail = 0;
    std::vector<QRgb> normal;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        normal.push_back(a.pixel(x, y));
        if (a.pixel(x, y) != face) ++drawn;
        if (Saturated(a.pixel(x, y))) ++coloured;
        // The disabled state is the right half, hence the offset of 24.
        if (Saturated(a.pixel(24 + x, y))) ++colouredDisabled;
        // One pixel at scale 1 corresponds to a 2 x 2 block at scale 2: (5, 7) becomes (10, 14) to
        // (11, 15). A merely enlarged copy would have four equal pixels in each block and count no
        // detail.
        const QRgb q[4] = {b.pixel(2 * x, 2 * y), b.pixel(2 * x + 1, 2 * y), b.pixel(2 * x, 2 * y + 1),
                           b.pixel(2 * x + 1, 2 * y + 1)};
        if (q[0] != q[1] || q[0] != q[2] || q[0] != q[3]) ++blocksWithDetail;
      }
    distinct.insert(normal);
    EXPECT_GT(drawn, 40) << "a picture, not an empty face";
    EXPECT_GT(coloured, 0) << "the normal picture has colour";
    EXPECT_EQ(colouredDisabled, 0) << "the disabled picture is grey";
    EXPECT_GT(blocksWithDetail, 10) << "drawn at twice the size, not a pixel-doubled copy";
  }
  // The set drops identical pictures, so a duplicate makes it smaller. The expected size relies on
  // the glyph numbers starting at 0.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(xgClose + 1)) << "every button has a picture of its own";
}

}  // namespace
