// The word-processor host form without an office: its designed parts and tool bar, the chords
// its keyboard hook keeps from the office, the version number and the button pictures.
#include <gtest/gtest.h>

#include <QImage>

#include <set>
#include <tuple>

#include "office/zxWordEx.h"
#include "office/zxWordExGlyphs.h"
#include "office/zxWordExKeys.h"
#include "platform/vcl/Streams.h"

namespace {

// Members initialise in the order declared, so the owner exists before the form is created under
// it. Form is a plain pointer: the owner frees the form when an Owned leaves its scope.
struct Owned {
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TzxWordFormEx* Form = Create<TzxWordFormEx>(Owner.get());
};

TEST(WordFormDesign, PartsCaptionsAndTheToolBarAsDesigned) {
  Owned o;
  TzxWordFormEx& f = *o.Form;
  EXPECT_EQ(f.Caption(), u"zxWordFormEx");
  EXPECT_EQ(f.ClientWidth(), 726);
  EXPECT_EQ(f.ClientHeight(), 494);
  EXPECT_EQ(f.Font()->Name(), u"ＭＳ Ｐゴシック");
  EXPECT_EQ(f.Font()->Height(), -12);
  EXPECT_EQ(f.Font()->Charset(), SHIFTJIS_CHARSET);
  EXPECT_EQ(f.Position(), poDefault);
  EXPECT_EQ(f.PanelRight->Align(), alRight);
  EXPECT_EQ(f.PanelRight->Width(), 198);
  EXPECT_EQ(f.PanelLeft->Align(), alClient);
  EXPECT_EQ(f.PanelLeft->Color(), static_cast<TColor>(0xD9D9D9));
  EXPECT_EQ(f.CoolBar1->Align(), alTop);
  EXPECT_EQ(f.CoolBar1->Height(), 54);
  // The right panel sits under the tool bar, the left one fills the rest.
  EXPECT_EQ(f.PanelRight->Top(), 54);
  // The left panel's right edge must meet the right panel's left edge with no gap: 726 less 198
  // puts both at 528.
  EXPECT_EQ(f.PanelLeft->Left() + f.PanelLeft->Width(), f.PanelRight->Left());
  EXPECT_EQ(f.SaveDialog1->Options(), (TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing}));

  struct Row {
    TSpeedButton* Button;
    const char16_t* Caption;
    const char16_t* Hint;
    bool Visible;
    int Left;  // the visible ones side by side, one pixel apart
  };
  // Each button is 52 wide, so the visible ones step by 53. Hidden ones take no room: btnFileOpen
  // stands at 53 although btnNewDoc comes before it, and btnClose, after eight visible buttons, at
  // 8 * 53 = 424. The -1 of a hidden button is not compared.
  const Row rows[] = {
      {f.btnPrint, u"印刷", u"印刷", true, 0},
      {f.btnNewDoc, u"新規", u"新規作成", false, -1},
      {f.btnFileOpen, u"開く", u"既存の文書を開く", true, 53},
      {f.btnOverWrite, u"上書き", u"上書き保存", true, 106},
      {f.btnFileSave, u"保存", u"名前を付けて保存", true, 159},
      {f.btnZoomDown, u"縮小", u"縮小表示", true, 212},
      {f.btnZoomUp, u"拡大", u"拡大表示", true, 265},
      {f.btnZoomPageWhole, u"頁全体", u"頁全体を表示", true, 318},
      {f.btnZoomPageWidth, u"頁幅", u"横幅基準表示", true, 371},
      {f.btnHelp, u"ヘルプ", u"ヘルプ", false, -1},
      {f.btnInfo, u"情報", u"各種情報", false, -1},
      {f.btnClose, u"閉じる", u"閉じる", true, 424},
  };
  for (const Row& r : rows) {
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
    // Two pictures per bitmap, the normal and the disabled one, which is the layout the glyph test
    // below reads.
    EXPECT_EQ(r.Button->NumGlyphs(), 2);
    if (r.Visible) {
      EXPECT_EQ(r.Button->Left(), r.Left);
      EXPECT_EQ(r.Button->Top(), 0);
    }
  }
  // Nothing connected yet: no office, no document, the defaults of creation.
  EXPECT_EQ(f.wdfWordApp(), nullptr);
  EXPECT_EQ(f.wdfWordDoc(), nullptr);
  EXPECT_FALSE(f.wdfFileOpened());
  EXPECT_TRUE(f.wdfHeaderFooterPrint());
  EXPECT_EQ(f.wdfFileExt(), u"doc");
  EXPECT_EQ(f.wdfWordFileOpen(u"AWordTest.doc", false), u"") << "opens nothing before the form has shown";
}

TEST(WordFormDesign, EnablingAButtonTwiceChangesNothingAndDisablingTakesIt) {
  Owned o;
  TSpeedButton* b = o.Form->btnPrint;
  o.Form->wdfSetBtnEnabled(b, true);
  EXPECT_TRUE(b->Enabled());
  o.Form->wdfSetBtnEnabled(b, false);
  EXPECT_FALSE(b->Enabled());
  // The repeated call is the point here: asking for the state the button already has must not flip
  // it back.
  o.Form->wdfSetBtnEnabled(b, false);
  EXPECT_FALSE(b->Enabled());
}

// Freed by its owner, the form runs OnDestroy once while it is still itself (run from the
// base's destructor, a handler would meet a half-destroyed form).
TEST(WordFormDesign, OnDestroyRunsOnceWhileTheFormIsStillWhole) {
  // Both results live outside the inner block because the handler writes to them while Owned is
  // being destroyed.
  int runs = 0;
  bool whole = false;
  {
    Owned o;
    o.Form->OnDestroy = [&](TObject* sender) {
      ++runs;
      // Inside a base destructor the object's dynamic type is already the base, so this cast would
      // give null and whole would stay false.
      whole = dynamic_cast<TzxWordFormEx*>(sender) != nullptr;
    };
  }
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(whole);
}

TEST(WordFormDesign, VersionNumberIsTheLeadingDigits) {
  // Reading stops at the first character that is not a digit, so "11.5.3" gives 11. With no digit
  // in front the result is 0, even if one follows as in "x1".
  const std::pair<const char16_t*, int> cases[] = {{u"16.0", 16}, {u"12.0", 12}, {u"9", 9}, {u"", 0}, {u"x1", 0}, {u"11.5.3", 11}};
  for (const auto& [text, n] : cases) EXPECT_EQ(LeadingVersionNumber(text), n) << StringToUtf8(text);
}

// The keyboard hook's table, top-down: the first row whose modifiers match decides.
TEST(WordFormKeys, SwallowTableRowByRow) {
  enum Mods { None = 0, Shift = 1, Ctrl = 2, Alt = 4 };
  // The eight rows cover every combination of the three modifiers. A row stands alone: P is
  // swallowed with Ctrl but must pass with Ctrl+Alt, so a key cannot be inherited from a row with
  // fewer modifiers.
  const std::vector<std::pair<int, std::set<DWORD>>> table = {
      {Ctrl | Shift, {VK_F6, VK_F10, VK_F12}},
      {Ctrl | Shift | Alt, {VK_F6, VK_F10, VK_F12}},
      {Ctrl | Alt, {VK_F1, VK_F2, 'I', 'N', 'O'}},
      {Ctrl, {VK_F2, VK_F4, VK_F5, VK_F6, VK_F7, VK_F10, VK_F12, 'N', 'O', 'P', 'S', 'W'}},
      {Shift | Alt, {VK_F2}},
      {Shift, {VK_F6, VK_F12}},
      {Alt, {VK_F4, VK_F5, VK_F8, VK_F10, VK_F11}},
      {None, {VK_F1, VK_F6, VK_F12}},
  };
  std::vector<DWORD> keys;
  for (DWORD k = 'A'; k <= 'Z'; ++k) keys.push_back(k);
  for (DWORD k = VK_F1; k <= VK_F12; ++k) keys.push_back(k);
  // Return is in none of the sets, so it must reach the office under every combination.
  keys.push_back(VK_RETURN);
  // Every key is tried against every row, 39 keys by 8 rows, so a key swallowed by mistake fails
  // just as a forgotten one does.
  for (const auto& [mods, swallowed] : table)
    for (DWORD vk : keys)
      EXPECT_EQ(WordKeySwallowed(vk, mods & Shift, mods & Ctrl, mods & Alt), swallowed.count(vk) == 1)
          << "key " << vk << " modifiers " << mods;
}

// A picture read back through the toolkit's own BMP reader.
QImage ReadBack(const TBitmap& b) {
  TMemoryStream s;
  b.SaveToStream(s);
  QImage image;
  image.loadFromData(s.Memory(), static_cast<int>(s.Size()), "BMP");
  // RGB32 pixels read back with full alpha, as qRgb builds them, so colours can be compared with a
  // plain ==. A picture that failed to load stays null and fails the size checks of the caller.
  return image.convertToFormat(QImage::Format_RGB32);
}

// Greys have equal channels, so the spread between the largest and the smallest tells colour. Up
// to 24 still counts as grey: (200, 180, 170) spreads 30 and is coloured, (128, 128, 140) spreads
// 12 and is not.
bool Saturated(QRgb c) {
  const int hi = std::max({qRed(c), qGreen(c), qBlue(c)}), lo = std::min({qRed(c), qGreen(c), qBlue(c)});
  return hi - lo > 24;
}

TEST(WordFormGlyphs, EachPictureHasANormalAndAGreyDisabledStateAndIsDrawnAtItsScale) {
  // clBtnFace names a system colour, so it is resolved to real channel values first and then
  // repacked in Qt's channel order.
  const COLORREF fc = ColorToRGB(clBtnFace);
  const QRgb face = qRgb(GetRValue(fc), GetGValue(fc), GetBValue(fc));
  std::set<std::vector<QRgb>> distinct;
  for (int g = wgPrint; g <= wgClose; ++g) {
    SCOPED_TRACE(g);
    TBitmap plain, sharp;
    LoadWordGlyph(plain, static_cast<TzxWordGlyph>(g), 24, 2, 1);
    // The last argument is the scale: 1 gives 48 by 24 and 2 gives 96 by 48, each with the normal
    // picture on the left and the disabled one on the right.
    LoadWordGlyph(sharp, static_cast<TzxWordGlyph>(g), 24, 2, 2);
    const QImage a = ReadBack(plain), b = ReadBack(sharp);
    // Sizes are asserted, not just expected, because the pixel reads below would run outside a
    // smaller image.
    ASSERT_EQ(a.size(), QSize(48, 24));
    ASSERT_EQ(b.size(), QSize(96, 48));
    // The VCL takes a glyph's transparent colour from its bottom left pixel, so that corner has to
    // be bare face at both scales.
    EXPECT_EQ(a.pixel(0, 23), face);
    EXPECT_EQ(b.pixel(0, 47), face);
    int drawn = 0, coloured = 0, colouredDisabled = 0, blocksWithDetail = 0;
    std::vector<QRgb> normal;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        normal.push_back(a.pixel(x, y));
        if (a.pixel(x, y) != face) ++drawn;
        if (Saturated(a.pixel(x, y))) ++coloured;
        if (Saturated(a.pixel(24 + x, y))) ++colouredDisabled;
        // The four pixels of the sharp picture that cover one plain pixel: (5, 3) maps to (10, 6),
        // (11, 6), (10, 7) and (11, 7). In a merely doubled copy all four would be equal
        // everywhere.
        const QRgb q[4] = {b.pixel(2 * x, 2 * y), b.pixel(2 * x + 1, 2 * y), b.pixel(2 * x, 2 * y + 1),
                           b.pixel(2 * x + 1, 2 * y + 1)};
        if (q[0] != q[1] || q[0] != q[2] || q[0] != q[3]) ++blocksWithDetail;
      }
    // Only the normal half is kept. Two identical pictures would collapse into one entry and leave
    // the set short at the end.
    distinct.insert(normal);
    EXPECT_GT(drawn, 40) << "a picture, not an empty face";
    EXPECT_GT(coloured, 0) << "the normal picture has colour";
    EXPECT_EQ(colouredDisabled, 0) << "the disabled picture is grey";
    EXPECT_GT(blocksWithDetail, 10) << "drawn at twice the size, not a pixel-doubled copy";
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(wgClose + 1)) << "every button has a picture of its own";
}

}  // namespace
