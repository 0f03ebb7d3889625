// Drawing text on images: placement by alignment, DrawTextW's anchors and prefixes, clipping,
// backgrounds, escapement, and recording contexts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/gdi/RecorderAdapter.h"
#include "tests/gdi/fonts/FontFixtures.h"

namespace {

using fonttest::DiffCount;
using fonttest::Ink;
using fonttest::InkBox;
using fonttest::SelectedFont;

constexpr int kW = 400, kH = 200;

SIZE Extent(HDC dc, std::u16string_view s) {
  SIZE size{};
  GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
  return size;
}

TEXTMETRICW Tm(HDC dc) {
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  return tm;
}

// A glyph that fills its cell horizontally and most of it vertically, so ink boxes show the cell.
const std::u16string kBlock = u"■■";

// DrawTextW's nine anchors: the text's box moves by exactly the free space (or half of it).
TEST(DrawText, NineAnchorsPlaceTheTextInTheRectangle) {
  const RECT r{30, 20, 370, 180};
  Ink base;
  int baseReturn = 0;
  SIZE ext{};
  for (UINT v : {DT_TOP, DT_VCENTER, DT_BOTTOM}) {
    for (UINT h : {DT_LEFT, DT_CENTER, DT_RIGHT}) {
      gdi::ImageTarget img(kW, kH);
      HDC dc = img.DC();
      SetBkMode(dc, TRANSPARENT);
      SelectedFont f(dc, u"ＭＳ ゴシック", -31);
      ext = Extent(dc, kBlock);
      RECT rr = r;
      const UINT format = DT_SINGLELINE | h | v;
      ASSERT_GE(format, 0x20u);
      ASSERT_LE(format, 0x2Au);
      const int ret = DrawTextW(dc, kBlock.data(), -1, &rr, format);
      const Ink ink = InkBox(img);
      ASSERT_FALSE(ink.Empty());
      if (h == DT_LEFT && v == DT_TOP) {
        base = ink;
        baseReturn = ret;
        EXPECT_EQ(ret, ext.cy);
        EXPECT_GE(ink.Left, r.Left);
        EXPECT_LE(ink.Right, r.Left + ext.cx);
        EXPECT_GE(ink.Top, r.Top);
        EXPECT_LE(ink.Bottom, r.Top + ext.cy);
        continue;
      }
      const int dx = h == DT_LEFT ? 0 : h == DT_CENTER ? (r.Right - r.Left - ext.cx) / 2 : r.Right - r.Left - ext.cx;
      const int dy = v == DT_TOP ? 0 : v == DT_VCENTER ? (r.Bottom - r.Top - ext.cy) / 2 : r.Bottom - r.Top - ext.cy;
      SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << format);
      EXPECT_NEAR(ink.Left, base.Left + dx, 1);
      EXPECT_NEAR(ink.Right, base.Right + dx, 1);
      EXPECT_NEAR(ink.Top, base.Top + dy, 1);
      EXPECT_NEAR(ink.Bottom, base.Bottom + dy, 1);
      // The height, and for centred/bottom text the offset from the top as well.
      EXPECT_EQ(ret, baseReturn + dy);
    }
  }
}

TEST(DrawText, PrefixesUnderlineOrTurnIntoOneAmpersand) {
  struct Case {
    std::u16string Text;
    UINT Extra;
    std::u16string Same;  // drawn with DT_NOPREFIX, then the images must agree
    bool Underline;       // pixels beyond those of Same, only below the baseline
  } cases[] = {
      {u"A&&B", 0, u"A&B", false},
      {u"&&", 0, u"&", false},
      {u"&Save", DT_HIDEPREFIX, u"Save", false},
      {u"&Save", 0, u"Save", true},
      {u"名前(&N)", 0, u"名前(N)", true},
      {u"A&B", DT_NOPREFIX, u"A&B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    gdi::ImageTarget a(kW, 60), b(kW, 60);
    RECT r{10, 10, 390, 50};
    for (gdi::ImageTarget* img : {&a, &b}) {
      SetBkMode(img->DC(), TRANSPARENT);
    }
    SelectedFont fa(a.DC(), u"ＭＳ Ｐゴシック", -24), fb(b.DC(), u"ＭＳ Ｐゴシック", -24);
    RECT ra = r, rb = r;
    DrawTextW(a.DC(), c.Text.data(), static_cast<int>(c.Text.size()), &ra, DT_SINGLELINE | c.Extra);
    DrawTextW(b.DC(), c.Same.data(), static_cast<int>(c.Same.size()), &rb, DT_SINGLELINE | DT_NOPREFIX);
    const int baseline = r.Top + Tm(a.DC()).tmAscent;
    int above = 0, below = 0;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.Pixel(x, y) != b.Pixel(x, y)) (y > baseline ? below : above)++;
    EXPECT_EQ(above, 0);
    if (c.Underline)
      EXPECT_GT(below, 10);
    else
      EXPECT_EQ(below, 0);
  }
}

TEST(DrawText, ClipsToTheRectangleUnlessNoClip) {
  const std::u16string text = u"請求書の明細はここから始まります";
  for (bool noclip : {false, true}) {
    gdi::ImageTarget img(kW, 100);
    HDC dc = img.DC();
    SetBkMode(dc, TRANSPARENT);
    SelectedFont f(dc, u"ＭＳ 明朝", -30);
    RECT r{100, 30, 200, 50};  // narrower and lower than the text
    DrawTextW(dc, text.data(), -1, &r, DT_SINGLELINE | (noclip ? UINT(DT_NOCLIP) : 0u));
    const Ink ink = InkBox(img, 32);
    if (noclip) {
      EXPECT_GT(ink.Right, r.Right + 100);
      EXPECT_GT(ink.Bottom, r.Bottom);
    } else {
      EXPECT_GE(ink.Left, r.Left);
      EXPECT_LE(ink.Right, r.Right);
      EXPECT_GE(ink.Top, r.Top);
      EXPECT_LE(ink.Bottom, r.Bottom);
      EXPECT_GT(ink.Width(), 90);
    }
  }
}

TEST(DrawText, MultipleLinesBreakAtLineEndsAndWrapAtSpaces) {
  gdi::ImageTarget img(kW, kH);
  HDC dc = img.DC();
  SelectedFont f(dc, u"ＭＳ ゴシック", -20);
  const int lh = Tm(dc).tmHeight;
  struct Case {
    std::u16string Text;
    UINT Format;
    int Lines;
    int Width;  // of DT_CALCRECT's rectangle, -1: not checked
  } cases[] = {
      {u"one\r\ntwo\nthree\rfour", 0, 4, 5 * 10},
      {u"one two three four", DT_WORDBREAK, 2, -1},  // 120 wide: "one two" / "three four"
      {u"one two three four", 0, 1, 18 * 10},
      {u"一二三四五六七八九十一二三四五", DT_WORDBREAK, 2, 12 * 20},
      {u"a\r\nb", DT_SINGLELINE, 1, 2 * 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    RECT r{10, 10, 10 + 120 + 125, 190};
    r.Right = c.Format & DT_WORDBREAK ? (c.Text[0] == u'o' ? 10 + 120 : 10 + 245) : 390;
    RECT calc = r;
    const int h = DrawTextW(dc, c.Text.data(), -1, &calc, c.Format | DT_CALCRECT);
    EXPECT_EQ(h, c.Lines * lh);
    EXPECT_EQ(calc.Bottom, r.Top + c.Lines * lh);
    if (c.Width >= 0) {
      EXPECT_EQ(calc.Right, r.Left + c.Width);
    }
    if (c.Format & DT_WORDBREAK) {
      EXPECT_LE(calc.Right, r.Right);
    }
    EXPECT_EQ(DrawTextW(dc, c.Text.data(), -1, &r, c.Format), c.Lines * lh);
  }
  // Only the line breaks' own lines get ink: nothing drawn for CR/LF.
  const Ink ink = InkBox(img);
  EXPECT_LE(ink.Bottom, 10 + 4 * lh);
}

TEST(TextOut, AlignmentMovesTheTextAgainstTheReferencePoint) {
  const std::u16string text = u"Ag漢字";
  gdi::ImageTarget ref(kW, kH);
  SIZE ext;
  TEXTMETRICW tm;
  {
    SelectedFont f(ref.DC(), u"ＭＳ ゴシック", -40);
    ext = Extent(ref.DC(), text);
    tm = Tm(ref.DC());
    ASSERT_EQ(ext.cx % 2, 0);
    TextOutW(ref.DC(), 100, 50, text.data(), static_cast<int>(text.size()));
  }
  struct Case {
    UINT Align;
    int X, Y;
  } cases[] = {
      {TA_RIGHT | TA_TOP, 100 + ext.cx, 50},
      {TA_CENTER | TA_TOP, 100 + ext.cx / 2, 50},
      {TA_LEFT | TA_BASELINE, 100, 50 + tm.tmAscent},
      {TA_LEFT | TA_BOTTOM, 100, 50 + tm.tmHeight},
      {TA_CENTER | TA_BASELINE, 100 + ext.cx / 2, 50 + tm.tmAscent},
  };
  for (const Case& c : cases) {
    gdi::ImageTarget img(kW, kH);
    SelectedFont f(img.DC(), u"ＭＳ ゴシック", -40);
    SetTextAlign(img.DC(), c.Align);
    TextOutW(img.DC(), c.X, c.Y, text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(DiffCount(img, ref), 0) << "align " << c.Align;
  }
}

TEST(TextOut, UpdateCpContinuesWhereTheLastTextEnded) {
  gdi::ImageTarget whole(kW, kH), parts(kW, kH);
  SelectedFont fw(whole.DC(), u"ＭＳ Ｐ明朝", -30), fp(parts.DC(), u"ＭＳ Ｐ明朝", -30);
  TextOutW(whole.DC(), 20, 40, u"合計金額Total", 9);
  SetTextAlign(parts.DC(), TA_UPDATECP);
  MoveToEx(parts.DC(), 20, 40, nullptr);
  TextOutW(parts.DC(), 999, 999, u"合計", 2);
  TextOutW(parts.DC(), 999, 999, u"金額Total", 7);
  EXPECT_EQ(DiffCount(whole, parts), 0);
  POINT cp;
  MoveToEx(parts.DC(), 0, 0, &cp);
  EXPECT_EQ(cp.X, 20 + Extent(whole.DC(), u"合計金額Total").cx);
  EXPECT_EQ(cp.Y, 40);
}

TEST(ExtTextOut, AdvancesPlaceEachCharacter) {
  gdi::ImageTarget spaced(kW, kH), single(kW, kH);
  SelectedFont fa(spaced.DC(), u"ＭＳ ゴシック", -24), fb(single.DC(), u"ＭＳ ゴシック", -24);
  const int dx[] = {50, 31, 70, 1};
  ExtTextOutW(spaced.DC(), 10, 10, 0, nullptr, u"あiうe", 4, dx);
  int x = 10;
  const char16_t* chars = u"あiうe";
  for (int i = 0; i < 4; ++i) {
    TextOutW(single.DC(), x, 10, chars + i, 1);
    x += dx[i];
  }
  EXPECT_EQ(DiffCount(spaced, single), 0);
}

TEST(ExtTextOut, OpaqueBackgroundsAndClipping) {
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 160, 0);
  gdi::ImageTarget img(kW, kH);
  HDC dc = img.DC();
  SelectedFont f(dc, u"ＭＳ ゴシック", -20);
  const SIZE ext = Extent(dc, u"ABCD");
  // Background mode OPAQUE: exactly the text cell, no white left in it, no red outside.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, red);
  TextOutW(dc, 20, 20, u"ABCD", 4);
  EXPECT_EQ(fonttest::CountColor(img, 0xFFFFFF, 10, 20, 20, 20 + ext.cx, 20 + ext.cy), 0);
  EXPECT_GT(fonttest::CountColor(img, 0xFF0000, 10, 20, 20, 20 + ext.cx, 20 + ext.cy), ext.cx * ext.cy / 2);
  const int allRed = fonttest::CountColor(img, 0xFF0000, 60);
  EXPECT_EQ(fonttest::CountColor(img, 0xFF0000, 60, 20, 20, 20 + ext.cx, 20 + ext.cy), allRed);
  // ETO_OPAQUE fills the rectangle whatever the mode, ETO_CLIPPED keeps the text inside it.
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, green);
  const RECT r{200, 100, 240, 130};
  ExtTextOutW(dc, 190, 105, ETO_OPAQUE | ETO_CLIPPED, &r, u"WWWWWW", 6, nullptr);
  EXPECT_EQ(fonttest::CountColor(img, 0xFFFFFF, 10, r.Left, r.Top, r.Right, r.Bottom), 0);
  EXPECT_GT(fonttest::CountColor(img, 0x000000, 60, r.Left, r.Top, r.Right, r.Bottom), 40);
  for (int y = 90; y < 140; ++y)
    for (int x = 150; x < 300; ++x)
      if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) {
        ASSERT_EQ(img.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
      }
}

TEST(ExtTextOut, UnderlineAndStrikeOutSpanTheText) {
  gdi::ImageTarget plain(kW, 80), lined(kW, 80);
  SelectedFont fp(plain.DC(), u"ＭＳ Ｐゴシック", -30);
  LOGFONTW lf = fonttest::Log(u"ＭＳ Ｐゴシック", -30);
  lf.lfUnderline = 1;
  lf.lfStrikeOut = 1;
  SelectedFont fl(lined.DC(), lf);
  TextOutW(plain.DC(), 10, 10, u"ア イ", 3);
  TextOutW(lined.DC(), 10, 10, u"ア イ", 3);
  const SIZE ext = Extent(plain.DC(), u"ア イ");
  const int baseline = 10 + Tm(plain.DC()).tmAscent;
  // Rows that are dark across the whole width, one below the baseline and one through the middle.
  int under = 0, through = 0;
  for (int y = 0; y < 80; ++y) {
    bool full = true;
    for (int x = 11; x < 10 + ext.cx - 1; ++x) full = full && lined.Pixel(x, y) != 0xFFFFFFu;
    if (full) (y > baseline ? under : through)++;
  }
  EXPECT_GE(under, 1);
  EXPECT_GE(through, 1);
  EXPECT_GT(DiffCount(plain, lined), ext.cx);
}

TEST(TextOut, EscapementTurnsTheBaseline) {
  const std::u16string text = u"ABCDEF";
  gdi::ImageTarget img(kW, 300);
  HDC dc = img.DC();
  LOGFONTW lf = fonttest::Log(u"ＭＳ ゴシック", -30);
  lf.lfEscapement = 900;
  SelectedFont f(dc, lf);
  const SIZE ext = Extent(dc, text);
  TextOutW(dc, 100, 250, text.data(), static_cast<int>(text.size()));
  const Ink ink = InkBox(img);
  // Upwards from the reference point; the cell lies to the right of it.
  EXPECT_LE(ink.Bottom, 251);
  EXPECT_GE(ink.Top, 250 - ext.cx - 1);
  EXPECT_GT(ink.Height(), ext.cx * 3 / 4);
  EXPECT_GE(ink.Left, 99);
  EXPECT_LE(ink.Right, 100 + ext.cy + 1);
  // The first character is at the bottom: its ink is there alone.
  gdi::ImageTarget first(kW, 300);
  SelectedFont f1(first.DC(), lf);
  TextOutW(first.DC(), 100, 250, u"A", 1);
  const Ink a = InkBox(first);
  EXPECT_GT(a.Top, ink.Top + ext.cx / 2);
  EXPECT_NEAR(a.Bottom, ink.Bottom, 1);
}

// "@" faces with the baseline turned downwards: full-width characters stand upright (their
// 'vert' forms where there are any), the rest lie turned a quarter turn clockwise.
TEST(TextOut, VerticalFacesStandFullWidthCharactersUpright) {
  struct Case {
    std::u16string Text;
    bool Wide;  // ink wider than tall
  } cases[] = {
      {u"一", true},   // kanji: upright, a horizontal stroke
      {u"ー", false},  // long vowel mark: its vertical form
      {u"-", false},   // half-width: turned
      {u"=", false},
  };
  for (const Case& c : cases) {
    gdi::ImageTarget img(kW, kH);
    LOGFONTW lf = fonttest::Log(u"@ＭＳ ゴシック", -60, FW_NORMAL, SHIFTJIS_CHARSET);
    lf.lfEscapement = lf.lfOrientation = 2700;
    SelectedFont f(img.DC(), lf);
    TextOutW(img.DC(), 200, 20, c.Text.data(), static_cast<int>(c.Text.size()));
    const Ink ink = InkBox(img);
    ASSERT_FALSE(ink.Empty());
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    EXPECT_EQ(ink.Width() > ink.Height(), c.Wide) << ink.Width() << "x" << ink.Height();
    // The column runs down from the reference point, the cell to its left.
    EXPECT_LE(ink.Right, 201);
    EXPECT_GE(ink.Left, 200 - Tm(img.DC()).tmHeight - 1);
    EXPECT_GE(ink.Top, 20);
    EXPECT_LE(ink.Bottom, 20 + 61);
  }
}

// A recorder that keeps the text calls, to look at what a recording context forwards and to
// play it back.
struct TextCall {
  int X, Y;
  UINT Options;
  bool HasRect;
  RECT Rect;
  std::u16string Text;
  std::vector<int> Dx;
  COLORREF Bk;
  UINT Align;
};
class TextRecorder : public gditest::RecorderAdapter {
 public:
  std::vector<TextCall> Calls;
  COLORREF Bk = RGB(255, 255, 255);
  UINT Align = TA_TOP;
  void SetBkColor(COLORREF c) override { Bk = c; }
  void SetTextAlign(UINT a) override { Align = a; }
  void ExtTextOutW(int x, int y, UINT options, const RECT* r, const WCHAR* text, int n, const int* dx) override {
    TextCall c{x, y, options, r != nullptr, r ? *r : RECT{}, std::u16string(text ? text : u"", n), {}, Bk, Align};
    if (n > 0) {
      EXPECT_NE(dx, nullptr);
      c.Dx.assign(dx, dx + n);
    }
    Calls.push_back(c);
  }
  void PlayInto(HDC dc) const {
    for (const TextCall& c : Calls) {
      ::SetBkColor(dc, c.Bk);
      ::SetTextAlign(dc, c.Align);
      ::ExtTextOutW(dc, c.X, c.Y, c.Options, c.HasRect ? &c.Rect : nullptr, c.Text.data(),
                    static_cast<UINT>(c.Text.size()), c.Dx.empty() ? nullptr : c.Dx.data());
    }
  }
};

void PageUnits(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 400, 400, nullptr);
}

TEST(Recording, TextGoesOutWithLogicalAdvances) {
  TextRecorder rec;
  gdi::DeviceContext recording(gdi::ScreenCaps(), nullptr, &rec);
  HDC dc = &recording;
  PageUnits(dc);
  SelectedFont f(dc, u"ＭＳ Ｐゴシック", -60);
  const std::u16string text = u"御請求額 ￥12,345-";
  SetTextCharacterExtra(dc, 2);
  ASSERT_TRUE(TextOutW(dc, 100, 200, text.data(), static_cast<int>(text.size())));
  ASSERT_EQ(rec.Calls.size(), 1u);
  const TextCall& c = rec.Calls[0];
  EXPECT_EQ(c.X, 100);
  EXPECT_EQ(c.Y, 200);
  EXPECT_EQ(c.Text, text);
  ASSERT_EQ(c.Dx.size(), text.size());
  int sum = 0;
  for (int d : c.Dx) sum += d;
  EXPECT_NEAR(sum, Extent(dc, text).cx, 1);
  int width = 0;
  GetCharWidthW(dc, u'御', u'御', &width);
  EXPECT_NEAR(c.Dx[0], width + 2, 1);
  // Given advances pass through unchanged.
  const int dx[] = {10, 20, 30};
  ExtTextOutW(dc, 5, 6, ETO_CLIPPED, nullptr, u"abc", 3, dx);
  ASSERT_EQ(rec.Calls.size(), 2u);
  EXPECT_EQ(rec.Calls[1].Dx, (std::vector<int>{10, 20, 30}));
}

TEST(Recording, DrawTextPlaysBackAsItDraws) {
  const std::u16string text = u"合計(&T)  ￥98,765";
  const RECT box{100, 100, 900, 300};
  for (UINT format : {UINT(DT_SINGLELINE | DT_CENTER | DT_VCENTER), UINT(DT_SINGLELINE | DT_RIGHT | DT_BOTTOM)}) {
    TextRecorder rec;
    gdi::DeviceContext recording(gdi::ScreenCaps(), nullptr, &rec);
    PageUnits(&recording);
    gdi::ImageTarget direct(kW, 160), played(kW, 160);
    PageUnits(direct.DC());
    PageUnits(played.DC());
    for (HDC dc : {&recording, direct.DC(), played.DC()}) SetBkMode(dc, TRANSPARENT);
    int heights[2];
    {
      SelectedFont f(&recording, u"ＭＳ Ｐゴシック", -80);
      RECT r = box;
      heights[0] = DrawTextW(&recording, text.data(), -1, &r, format);
    }
    {
      SelectedFont f(direct.DC(), u"ＭＳ Ｐゴシック", -80);
      RECT r = box;
      heights[1] = DrawTextW(direct.DC(), text.data(), -1, &r, format);
    }
    EXPECT_EQ(heights[0], heights[1]);
    // One clipped line of text, then the prefix underline as an opaque rectangle.
    ASSERT_EQ(rec.Calls.size(), 2u);
    EXPECT_EQ(rec.Calls[0].Options, UINT(ETO_CLIPPED));
    EXPECT_TRUE(rec.Calls[0].HasRect);
    EXPECT_EQ(rec.Calls[0].Rect, box);
    EXPECT_EQ(rec.Calls[0].Text, u"合計(T)  ￥98,765");
    EXPECT_EQ(rec.Calls[1].Options, UINT(ETO_OPAQUE));
    EXPECT_EQ(rec.Calls[1].Bk, GetTextColor(&recording));
    EXPECT_EQ(rec.Bk, RGB(255, 255, 255));  // put back
    SelectedFont f(played.DC(), u"ＭＳ Ｐゴシック", -80);
    rec.PlayInto(played.DC());
    EXPECT_LE(DiffCount(direct, played), 6) << "format " << format;
    EXPECT_FALSE(InkBox(played).Empty());
  }
}

// Text at sizes no page has: an em beyond 16384 surface pixels, or glyphs squeezed more than a
// thousandfold, draws nothing (not even its background), still succeeds and measures as it
// would on a context that does not draw. Sizes just inside the limits still draw, and the face
// keeps drawing afterwards. (Sanitizer builds also see that nothing leaks.)
TEST(TextOut, AbsurdGlyphSizesDrawNothingAndMeasureAsBefore) {
  struct Case {
    const char* name;
    SIZE window, viewport;  // MM_ANISOTROPIC when window.cx != 0
    double squeeze;         // the playback transform's y scale
    LONG height;
    POINT at;
    bool draws;
  } cases[] = {
      {"page mapping squashed flat", {2099, 2969}, {53, 7734370}, 1, -50, {0, 0}, false},
      {"an em of 100000 pixels", {}, {}, 1, -100000, {-50000, -50000}, false},
      {"an em of 20000 pixels", {}, {}, 1, -20000, {-10000, -10000}, false},
      {"squeezed 1500 times", {}, {}, 1.0 / 1500, -12000, {-6000, -6000}, false},
      {"an em of 16000 pixels", {}, {}, 1, -16000, {-8000, -8000}, true},
      {"squeezed 500 times", {}, {}, 1.0 / 500, -5000, {-2500, -2500}, true},
  };
  const std::u16string text = u"■■";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gdi::ImageTarget img(100, 100);
    auto ref = CreateReferenceContext(gdi::ScreenCaps());
    for (HDC dc : {img.DC(), ref.get()}) {
      if (c.window.cx != 0) {
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, c.window.cx, c.window.cy, nullptr);
        SetViewportExtEx(dc, c.viewport.cx, c.viewport.cy, nullptr);
      }
    }
    img.DC()->State().Playback = gdi::Affine::Scale(1, c.squeeze);
    SelectedFont f(img.DC(), u"ＭＳ ゴシック", c.height);
    SelectedFont g(ref.get(), u"ＭＳ ゴシック", c.height);
    SetBkMode(img.DC(), OPAQUE);
    SetBkColor(img.DC(), RGB(255, 0, 0));
    EXPECT_TRUE(TextOutW(img.DC(), c.at.X, c.at.Y, text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(InkBox(img).Empty(), !c.draws);
    const SIZE drawn = Extent(img.DC(), text), measured = Extent(ref.get(), text);
    EXPECT_EQ(drawn.cx, measured.cx);
    EXPECT_EQ(drawn.cy, measured.cy);
    EXPECT_EQ(Tm(img.DC()).tmAscent, Tm(ref.get()).tmAscent);
    EXPECT_GT(drawn.cx, 0);
  }
  gdi::ImageTarget after(kW, kH);
  SelectedFont f(after.DC(), u"ＭＳ ゴシック", -40);
  EXPECT_TRUE(TextOutW(after.DC(), 10, 10, kBlock.data(), static_cast<int>(kBlock.size())));
  const Ink ink = InkBox(after);
  EXPECT_GE(ink.Width(), 60) << "the face still draws";
}

TEST(ReferenceContext, DrawingSucceedsAndDrawsNothing) {
  auto ref = CreateReferenceContext(gdi::ScreenCaps());
  SelectedFont f(ref.get(), u"ＭＳ ゴシック", -12);
  RECT r{0, 0, 100, 20};
  EXPECT_TRUE(TextOutW(ref.get(), 0, 0, u"abc", 3));
  EXPECT_TRUE(ExtTextOutW(ref.get(), 0, 0, ETO_OPAQUE, &r, u"abc", 3, nullptr));
  EXPECT_EQ(DrawTextW(ref.get(), u"abc", 3, &r, DT_SINGLELINE), Tm(ref.get()).tmHeight);
  EXPECT_FALSE(TextOutW(nullptr, 0, 0, u"abc", 3));
  EXPECT_FALSE(TextOutW(ref.get(), 0, 0, nullptr, 3));
  EXPECT_EQ(DrawTextW(ref.get(), u"abc", 3, nullptr, 0), 0);
}

}  // namespace

namespace {

// Small text on an image keeps the advances it was given, to a fraction of a pixel: a page seen
// at a small zoom is spaced like its print. Twenty bars 3.7 pixels apart (37 units at 0.1 pixel
// per unit) are found by the centres of their ink, which must step by 3.7, not by 3 and 4.
TEST(DrawText, SmallTextOnAnImageKeepsFractionalAdvances) {
  struct Case {
    const char* Name;
    int Advance;  // logical units of 0.1 pixel
    LONG Height;  // logical units
  };
  const Case cases[] = {{"3.7 px apart, em 10 px", 37, -100}, {"5.4 px apart, em 14 px", 54, -140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    constexpr int n = 20;
    gdi::ImageTarget img(kW, 60);
    HDC dc = img.DC();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 100, 100, nullptr);
    SetBkMode(dc, TRANSPARENT);
    SelectedFont f(dc, u"Liberation Mono", c.Height);
    const std::u16string bars(n, u'|');
    const std::vector<int> dx(n, c.Advance);
    ASSERT_TRUE(ExtTextOutW(dc, 100, 150, 0, nullptr, bars.data(), n, dx.data()));

    // Column darkness, then the centre of each run of inked columns.
    std::vector<double> dark(static_cast<std::size_t>(kW), 0.0);
    for (int x = 0; x < kW; ++x)
      for (int y = 0; y < 60; ++y) {
        const std::uint32_t p = img.Pixel(x, y);
        dark[static_cast<std::size_t>(x)] += 255 - ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
      }
    std::vector<double> centres;
    double sum = 0, moment = 0;
    for (int x = 0; x < kW; ++x) {
      const double d = dark[static_cast<std::size_t>(x)];
      if (d > 20) {
        sum += d;
        moment += d * x;
      } else if (sum > 0) {
        centres.push_back(moment / sum);
        sum = moment = 0;
      }
    }
    ASSERT_EQ(centres.size(), static_cast<std::size_t>(n));
    const double step = c.Advance / 10.0;
    for (int i = 1; i < n; ++i)
      EXPECT_NEAR(centres[static_cast<std::size_t>(i)] - centres[static_cast<std::size_t>(i - 1)], step, 0.2)
          << "between bars " << i << " and " << i + 1;
    // And the whole row where the advances put it.
    EXPECT_NEAR(centres.back() - centres.front(), step * (n - 1), 0.3);
  }
}

}  // namespace

namespace {

// A run of small glyphs goes onto the image in one composite. It must cover as the glyphs laid
// one by one do, also where their edges meet (tight advances, glyphs running backwards): the
// same text drawn a character at a time, at the same positions, gives the same pixels to within
// the rounding of the composites (each of those rounds, the run's one composite rounds once).
TEST(DrawText, ARunOfSmallGlyphsCoversAsItsGlyphsOneByOne) {
  struct Case {
    const char* Name;
    int Advance;  // logical units of 0.1 pixel; negative: the run goes leftwards
  };
  const Case cases[] = {{"spaced", 80}, {"touching", 45}, {"overlapping", 30}, {"backwards", -55}};
  const std::u16string text = u"請求書WMgy記上件";
  const int n = static_cast<int>(text.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto draw = [&](bool oneByOne) {
      auto img = std::make_unique<gdi::ImageTarget>(kW, 60);
      HDC dc = img->DC();
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowExtEx(dc, 1000, 1000, nullptr);
      SetViewportExtEx(dc, 100, 100, nullptr);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(20, 40, 160));
      SelectedFont f(dc, u"ＭＳ ゴシック", -110);
      const int x0 = c.Advance < 0 ? 1500 : 100;
      const std::vector<int> dx(static_cast<std::size_t>(n), c.Advance);
      if (!oneByOne) {
        EXPECT_TRUE(ExtTextOutW(dc, x0, 150, 0, nullptr, text.data(), n, dx.data()));
      } else {
        for (int i = 0; i < n; ++i)
          EXPECT_TRUE(ExtTextOutW(dc, x0 + i * c.Advance, 150, 0, nullptr, text.data() + i, 1, dx.data()));
      }
      return img;
    };
    const auto run = draw(false), single = draw(true);
    int inked = 0, off = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t a = run->Pixel(x, y), b = single->Pixel(x, y);
        inked += a != 0xFFFFFF;
        for (int shift : {0, 8, 16})
          if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) ++off;
      }
    EXPECT_GT(inked, 200);
    EXPECT_EQ(off, 0);
  }
}

}  // namespace
