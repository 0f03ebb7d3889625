// The engine's text methods on recorded pages and printed sheets: justified and vertical
// text, text in cells, turned text, wrapped text in columns and the postal code field.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "preview/TextUtils.h"
#include "tests/preview/PdfReadback.h"
#include "tests/preview/PreviewFixtures.h"
#include "tests/preview/textutils/PageRecords.h"

namespace {

using namespace preview_test;
using page_records::Page;

// A round view size keeps the expected positions easy to check: a field 552 units from the right
// edge starts at 448.
constexpr int kView = 1000;

// Tests draw between Begin, which opens a document, and Finish, which closes it and decodes page
// 1. Anything measured on the canvas has to be measured before Finish, because EndDoc takes the
// canvas away.
class PreviewText : public PreviewTest {
 protected:
  // A printer at 254 dpi: one page unit is one printer pixel, so that widths measured on the
  // page are the font's own, without the rounding to a finer device.
  void UseTextPrinter() {
    UsePrinters("[printer]\nname = Text Printer\ndefault = yes\ndpi = 254 254\ndevmode-size = 300\n"
                "paper = 9 \"A4\" 2100 2970 30 30 30 30\nbin = 7 \"Auto\"\njobs = " + Jobs() + "\n");
  }
  // A page 1000 x 1000 units with the fixed-pitch gothic at an em of 40 units: full-width
  // characters 40 wide, half-width 20.
  std::unique_ptr<TzxPrev> Begin(std::u16string_view face = u"ＭＳ ゴシック", int height = -40) {
    UseTextPrinter();
    auto prev = MakePreview();
    // The view size is set before BeginDoc, which opens the page canvas.
    prev->SetViewWidth(kView);
    prev->SetViewHeight(kView);
    prev->BeginDoc();
    prev->FontName(String(face));
    // A negative height sets the em and not the whole cell, which makes a full-width character
    // exactly 40 units wide.
    prev->FontHeight(height);
    return prev;
  }
  static Page Finish(TzxPrev& prev) {
    // The document must be closed first: GetMetaImage throws while one is open. The result is a
    // decoded copy and does not depend on the image afterwards.
    prev.EndDoc();
    return page_records::Read(prev.GetMetaImage(1)->Handle());
  }
  // One entry for each text call, so the length also shows whether a text went out whole or
  // character by character.
  static std::vector<int> Xs(const Page& p) {
    std::vector<int> out;
    for (const auto& t : p.Texts) out.push_back(t.X);
    return out;
  }
  static std::vector<int> Ys(const Page& p) {
    std::vector<int> out;
    for (const auto& t : p.Texts) out.push_back(t.Y);
    return out;
  }
  static std::string Chars(const Page& p) {
    std::string out;
    for (const auto& t : p.Texts) out += StringToUtf8(t.Chars);
    return out;
  }
};

// --- Justified text ---

TEST_F(PreviewText, JustifiedTextSpreadsItsGapsAndRemainder) {
  struct Case {
    const char* What;
    std::u16string_view Text;
    int X1, X2;
    std::vector<int> Xs;
    int FontWidth;  // the width asked of the temporary font
  };
  // Characters are 40 wide, so four take 160. In a box of 165 the spare 5 goes to three gaps as 2,
  // 2 and 1, which puts the characters at 100, 142, 184 and 225.
  const Case cases[] = {
      {"2 characters, 3 spare: one gap of 3", u"あい", 100, 183, {100, 143}, 20},
      {"4 characters, 5 spare: gaps 2, 2, 1", u"あいうえ", 100, 265, {100, 142, 184, 225}, 20},
      {"exactly as wide: no spacing", u"あいうえ", 100, 260, {100, 140, 180, 220}, 20},
      {"box given right to left", u"あいうえ", 265, 100, {100, 142, 184, 225}, 20},
      // 80 % of the text: below 85 %, the glyphs are condensed to 80 % and keep no gap.
      {"80 % box", u"あいうえ", 100, 228, {100, 132, 164, 196}, 16},
      // 90 %: the glyphs keep their width and the gaps go negative, -16 = 3 x -5 - 1.
      {"90 % box", u"あいうえ", 100, 244, {100, 134, 169, 204}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto prev = Begin();
    prev->TextRectJust(c.X1, c.X2, 300, 400, String(c.Text));
    // Measured after the call with the page font, which TextRectJust has put back, and before
    // Finish removes the canvas.
    const int cy = prev->Canvas()->TextHeight(String(c.Text));
    const Page p = Finish(*prev);
    ASSERT_EQ(p.Texts.size(), c.Text.size()) << p.Dump;
    // The remainder goes to the first gaps in both directions: in the 90 % box the steps are 34,
    // 35 and 35, which makes the gaps -6, -5 and -5.
    EXPECT_EQ(Xs(p), c.Xs);
    EXPECT_EQ(Chars(p), StringToUtf8(c.Text));
    for (const auto& t : p.Texts) {
      EXPECT_EQ(t.Y, Roundoff(350 - cy / 2.0));  // centred in the box
      // The half-width character is 20 wide at this em, so 20 means natural width; the 80 % box
      // asks for 16.
      EXPECT_EQ(t.Font.lfWidth, c.FontWidth);
      EXPECT_EQ(t.Font.lfQuality, ANTIALIASED_QUALITY);
      EXPECT_EQ(t.BkMode, TRANSPARENT);
    }
  }
}

TEST_F(PreviewText, OneCharacterOrNoneIsCentredInTheBox) {
  for (std::u16string_view text : {std::u16string_view(u"あ"), std::u16string_view(u"")}) {
    auto prev = Begin();
    prev->TextRectJust(100, 300, 300, 400, String(text));
    prev->TextRectJustTate(500, 600, 100, 900, String(text));
    Page p = Finish(*prev);
    // An empty text may give an empty text call or none; either is accepted, so the empty calls
    // are taken out before counting.
    std::erase_if(p.Texts, [](const auto& t) { return t.Chars.empty(); });
    ASSERT_EQ(p.Texts.size(), text.empty() ? 0u : 2u) << p.Dump;
    // A width of 0 lets the font choose its own, which tells the page font from the temporary ones
    // that name a width.
    for (const auto& t : p.Texts) EXPECT_EQ(t.Font.lfWidth, 0) << "drawn with the page font";
    if (!text.empty()) {
      // The box centre is 200 and the character 40 wide, so it starts at 180. In the vertical
      // method the centre is 550, which gives 530.
      EXPECT_EQ(p.Texts[0].X, 180);
      EXPECT_EQ(p.Texts[1].X, 530);
    }
  }
}

TEST_F(PreviewText, TheFontIsPutBackAfterEachMethod) {
  auto prev = Begin();
  // The box has 128 units for 160 of text, so this call needs a condensed font; the turned and the
  // vertical text below change the angle and the face. A plain TextOut after each shows what is
  // left behind.
  prev->TextRectJust(100, 228, 100, 200, u"あいうえ");
  prev->TextOut(100, 300, u"A");
  prev->TextSpecial(100, 400, 270, 50, u"B");
  prev->TextOut(100, 500, u"C");
  prev->TextRectJustTate(600, 700, 100, 200, u"かきくけ");
  prev->TextOut(100, 600, u"D");
  const Page p = Finish(*prev);
  for (const auto& t : p.Texts)
    if (t.Chars == u"A" || t.Chars == u"C" || t.Chars == u"D") {
      EXPECT_EQ(t.Font.lfWidth, 0) << StringToUtf8(t.Chars);
      EXPECT_EQ(t.Font.lfEscapement, 0) << StringToUtf8(t.Chars);
      EXPECT_EQ(StringToUtf8(t.Font.lfFaceName), "ＭＳ ゴシック") << StringToUtf8(t.Chars);
    }
}

TEST_F(PreviewText, BoxedTextFallsBackOnJustificationWhenItDoesNotFit) {
  struct Case {
    const char* What;
    int X2;
    std::vector<int> Xs;  // one text call for the whole text, or one per character
  };
  // The text is 120 wide. A box with even one unit to spare gets it in one call; at equal width it
  // already goes through justification, one call for each character.
  const Case cases[] = {
      {"narrower than the box", 221, {100}},
      {"exactly as wide", 220, {100, 140, 180}},
      // 100 of 120: condensed to 83 %, characters 34 wide, gaps of -1.
      {"wider", 200, {100, 133, 166}},
  };
  for (const Case& c : cases) {
    // The box of 221 leaves only half a unit on either side, so the centred text also starts at
    // 100 and both methods share one table of positions.
    for (bool centred : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (centred ? ", centred" : ", left"));
      auto prev = Begin();
      if (centred)
        prev->TextRectCCEx(100, c.X2, 300, 400, u"あいう");
      else
        prev->TextRectLCEx(100, c.X2, 300, 400, u"あいう");
      const Page p = Finish(*prev);
      EXPECT_EQ(Xs(p), c.Xs) << p.Dump;
      if (c.Xs.size() == 1) {
        EXPECT_EQ(Chars(p), "あいう");
      }
    }
  }
}

// --- Vertical text ---

TEST_F(PreviewText, VerticalJustifiedTextRunsDownFromTheTopEdge) {
  auto prev = Begin();
  prev->TextRectJustTate(500, 600, 100, 265, u"あいうえ");
  const int cy = prev->Canvas()->TextHeight(u"あいうえ");
  // With Y1 at 265 the column starts there and runs down, past the box; the two ends are not
  // swapped as in the horizontal method.
  prev->TextRectJustTate(700, 800, 265, 100, u"あいうえ");  // starts at Y1 all the same
  const Page p = Finish(*prev);
  ASSERT_EQ(p.Texts.size(), 8u) << p.Dump;
  const std::vector<int> down{100, 142, 184, 225};
  for (int k = 0; k < 4; ++k) {
    const auto& t = p.Texts[static_cast<std::size_t>(k)];
    EXPECT_EQ(t.Y, down[static_cast<std::size_t>(k)]);
    // Text turned by 270 degrees has the tops of its glyphs to the right, so the reference corner
    // lies half a text height to the right of the column's centre.
    EXPECT_EQ(t.X, Roundoff(550 + cy / 2.0));
    EXPECT_EQ(t.Font.lfEscapement, 2700);
    // A face name with @ in front selects the vertical form, whose full-width glyphs are turned so
    // that they stand upright in the column.
    EXPECT_EQ(StringToUtf8(t.Font.lfFaceName), "@ＭＳ ゴシック");
  }
  // The same steps from 265: 265, 307, 349 and 390.
  for (int k = 4; k < 8; ++k) EXPECT_EQ(p.Texts[static_cast<std::size_t>(k)].Y, 265 + (down[static_cast<std::size_t>(k - 4)] - 100));
}

TEST_F(PreviewText, VerticalFaceNamesAreCutToTheField) {
  auto prev = Begin(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ12345");  // 31 characters
  prev->TextRectJustTate(500, 600, 100, 300, u"あい");
  const Page p = Finish(*prev);
  ASSERT_EQ(p.Texts.size(), 2u);
  // The face name field holds 32 characters including the closing zero. With the @ in front only
  // 30 of the 31 letters fit, so the final 5 goes.
  EXPECT_EQ(StringToUtf8(p.Texts[0].Font.lfFaceName), "@ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
}

TEST_F(PreviewText, VerticalTextCompressesBelowEightyFivePercent) {
  auto prev = Begin();
  prev->TextRectJustTate(500, 600, 100, 228, u"あいうえ");  // 128 of 160: 80 %, rounded up
  prev->TextRectJustTate(700, 800, 100, 233, u"あいうえ");  // 133 of 160: 83.125 % -> 84
  const Page p = Finish(*prev);
  ASSERT_EQ(p.Texts.size(), 8u);
  EXPECT_EQ(p.Texts[0].Font.lfWidth, 16);
  // 20 x 84 / 100 is 16.8, which rounds to 17.
  EXPECT_EQ(p.Texts[4].Font.lfWidth, Roundoff(20 * 84 / 100.0));
}

// --- Text in cells, turned text ---

TEST_F(PreviewText, TextInCellsIsRightAlignedOrRunsOn) {
  struct Case {
    const char* What;
    int X1, X2, Cnt;
    std::u16string_view Text;
    std::vector<int> Centres;
  };
  // Ten cells over 1000 units are 100 wide, and three characters take the last three, centred at
  // 750, 850 and 950. With more characters than cells the text starts in the first cell and goes
  // on at the same pitch. In the last case 100 / 3 rounds to 33 and half a cell, 16.5, to 17.
  const Case cases[] = {
      {"short text into the last cells", 0, 1000, 10, u"123", {750, 850, 950}},
      {"long text runs past the box", 0, 300, 3, u"12345", {50, 150, 250, 350, 450}},
      {"cell rounded to nearest", 10, 110, 3, u"ab", {10 + 33 + 17, 10 + 33 + 33 + 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto prev = Begin();
    const int h = prev->Canvas()->TextHeight(u"Hg");
    prev->TextRectFit(c.X1, c.X2, 0, 100, c.Cnt, String(c.Text));
    const Page p = Finish(*prev);
    ASSERT_EQ(p.Texts.size(), c.Centres.size()) << p.Dump;
    for (std::size_t k = 0; k < c.Centres.size(); ++k) {
      EXPECT_EQ(p.Texts[k].X, c.Centres[k] - 10) << k;  // half-width: 20 wide
      // Half the height is rounded up, so an odd height moves the text up: a height of 41 gives 50
      // - 21 = 29.
      EXPECT_EQ(p.Texts[k].Y, 50 - Ceil(h / 2.0)) << k;
    }
  }
}

TEST_F(PreviewText, NoCellsIsRefused) {
  auto prev = Begin();
  EXPECT_THROW(prev->TextRectFit(0, 100, 0, 100, 0, u"1"), EInvalidOperation);
  // The refused call leaves the document open, so it still has to be closed, and can be.
  prev->EndDoc();
}

TEST_F(PreviewText, TurnedAndCondensedText) {
  auto prev = Begin();
  TEXTMETRICW tm;
  // The canvas selects its font into the handle only when needed. Without this call the metrics
  // read directly from the handle could belong to another font.
  prev->Canvas()->RequiredState({TCanvas::csHandleValid, TCanvas::csFontValid});
  GetTextMetricsW(prev->Canvas()->Handle(), &tm);
  prev->TextSpecial(300, 400, 270, 100, u"1");
  prev->TextSpecial(500, 400, 0, 50, u"2");
  // A solid brush is set on purpose, because the call must leave the brush clear and print its
  // text without a filled background.
  prev->BrushStyle(bsSolid);
  prev->TextSpecial(700, 400, 90, 100, u"3");
  EXPECT_EQ(prev->Canvas()->Brush()->Style(), bsClear);
  const Page p = Finish(*prev);
  ASSERT_EQ(p.Texts.size(), 3u) << p.Dump;
  EXPECT_EQ(p.Texts[0].Font.lfEscapement, 2700);
  // At 100 % the font names its average width outright instead of leaving it at 0; at 50 % it
  // names half of it.
  EXPECT_EQ(p.Texts[0].Font.lfWidth, tm.tmAveCharWidth);
  EXPECT_EQ(p.Texts[1].Font.lfWidth, Roundoff(tm.tmAveCharWidth / 2.0));
  EXPECT_EQ(p.Texts[2].Font.lfEscapement, 900);
  // The point passed in is the reference point itself; turning the text does not shift it.
  EXPECT_EQ(p.Texts[0].X, 300);
  EXPECT_EQ(p.Texts[0].Y, 400);
  for (const auto& t : p.Texts) EXPECT_EQ(t.BkMode, TRANSPARENT);
}

// --- Wrapped text ---

TEST_F(PreviewText, WrappedTextFillsTheColumnAndKeepsTheRest) {
  struct Case {
    const char* What;
    std::vector<String> Paragraphs;
    int Yb, RowH;
    std::vector<std::string> Lines;  // drawn, top to bottom
    std::vector<int> Rows;           // their rows
    int Result;
    std::vector<std::string> Left;
  };
  // The column is 200 wide, room for five characters of 40. A row is drawn while its top is no
  // lower than the column's end: with an end at 540, rows start at 500 and 540, and the result is
  // 580, the top of the next row.
  const Case cases[] = {
      {"rows at 0, 40 and 80 of 100; the empty paragraph stays",
       {u"あいうえおかきくけこさし", u"", u"す"}, 600, 40, {"あいうえお", "かきくけこ", "さし"}, {0, 1, 2}, 620, {"", "す"}},
      {"a paragraph cut at the column end",
       {u"あいうえおかきくけこさしすせそ", u"た"}, 540, 40, {"あいうえお", "かきくけこ"}, {0, 1}, 580, {"さしすせそ", "た"}},
      {"an empty paragraph in the middle takes a row", {u"あ", u"", u"い"}, 900, 50, {"あ", "い"}, {0, 2}, 650, {}},
      {"a column upside down has the same height", {u"あいうえおかき"}, 400, 40, {"あいうえお", "かき"}, {0, 1}, 580, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto prev = Begin();
    TStringList sl;
    for (const String& p : c.Paragraphs) sl.Add(p);
    // The list is used up from the front: what was drawn is removed and what found no room stays
    // in it, so a caller can pass the same list on to the next column.
    const int result = prev->StringListOut(sl, {}, 100, 300, 500, c.Yb, c.RowH, 2);
    const Page p = Finish(*prev);
    EXPECT_EQ(result, c.Result);
    std::vector<std::string> left;
    for (const String& e : sl) left.push_back(StringToUtf8(e));
    EXPECT_EQ(left, c.Left);
    ASSERT_EQ(p.Texts.size(), c.Lines.size()) << p.Dump;
    for (std::size_t i = 0; i < c.Lines.size(); ++i) {
      const auto& t = p.Texts[i];
      EXPECT_EQ(StringToUtf8(t.Chars), c.Lines[i]);
      EXPECT_EQ(t.X, 100);
      // The row number counts empty paragraphs too: after one in the middle, the next text stands
      // in row 2, not 1.
      EXPECT_EQ(t.Y, 500 + c.RowH * c.Rows[i]);
      EXPECT_EQ(t.Options, 0u);
      EXPECT_EQ(t.BkMode, TRANSPARENT);
      // Without justification each advance is the character's own width.
      EXPECT_EQ(t.Dx, std::vector<LONG>(t.Chars.size(), 40)) << "advances in page units";
    }
  }
}

TEST_F(PreviewText, WrappedLinesCarryTheirLayout) {
  auto prev = Begin();
  TStringList sl;
  sl.Add(u"あいうえ「かきくけこ");
  sl.Add(u"あいうえおかき");
  sl.Add(u"あいう");
  // Five characters leave 10 of the 210 units spare for four gaps, hence steps of 42 and 43.
  prev->StringListOut(sl, {foJustify, foCenter}, 100, 310, 100, 900, 40, 2);
  const Page p = Finish(*prev);
  ASSERT_EQ(p.Texts.size(), 6u) << p.Dump;
  // The bracket moves on and the gaps take its width (the justified line had 42, 43, 42, 43).
  EXPECT_EQ(StringToUtf8(p.Texts[0].Chars), "あいうえ");
  // The opening bracket may not end a line, so its 40 units go to the three gaps before it as 14,
  // 13 and 13: 42 + 14, 43 + 13 and 42 + 13. Together with the last 43 the line still fills 210.
  EXPECT_EQ(p.Texts[0].Dx, (std::vector<LONG>{56, 56, 55, 43}));
  EXPECT_EQ(p.Texts[0].X, 100);
  EXPECT_EQ(StringToUtf8(p.Texts[1].Chars), "「かきくけ");
  // Justified over 210; the last line of a paragraph keeps its width and is centred.
  EXPECT_EQ(p.Texts[3].Dx, (std::vector<LONG>{42, 43, 42, 43, 40}));
  EXPECT_EQ(StringToUtf8(p.Texts[4].Chars), "かき");
  // Two characters take 80 of 210, so the line moves in by 65 and starts at 165.
  EXPECT_EQ(p.Texts[4].X, 100 + (210 - 80) / 2);
  EXPECT_EQ(p.Texts[5].X, 100 + (210 - 120) / 2);
  // The three paragraphs take three, two and one rows, so the last line stands in row 5, at 300.
  EXPECT_EQ(p.Texts[5].Y, 100 + 5 * 40);
}

TEST_F(PreviewText, AnEmptyListDrawsNothing) {
  auto prev = Begin();
  TStringList sl;
  // With nothing to draw the result is the top that was passed in, so output placed below it does
  // not move.
  EXPECT_EQ(prev->StringListOut(sl, {foJustify}, 100, 300, 500, 900, 40, 2), 500);
  const Page p = Finish(*prev);
  EXPECT_TRUE(p.Texts.empty());
}

TEST_F(PreviewText, TextFilesAreWrappedDownToTheBottomMargin) {
  auto prev = Begin();
  prev->SetBottomMargin(100);
  const int bottom = prev->PaperHeight() - prev->BottomMargin();
  {
    std::ofstream f(StringToUtf8(FileName("text.txt")), std::ios::binary);
    // The file starts with a UTF-8 byte order mark. It must not come out as a character, which the
    // comparison of the first line below checks.
    f << "\xEF\xBB\xBF";
    for (int i = 0; i < 200; ++i) f << "あいうえおかきくけこ\r\n";
  }
  // The temporary stream creates the file and closes it again at the end of the statement.
  std::ofstream(StringToUtf8(FileName("empty.txt")), std::ios::binary);
  // An empty file takes no row, so the start position comes back unchanged.
  EXPECT_EQ(prev->TextOutFile(300, 100, 500, 40, FileName("empty.txt")), 300);
  // The column is 400 wide, exactly the ten characters of each line, so one line of the file makes
  // one row.
  const int result = prev->TextOutFile(300, 100, 500, 40, FileName("text.txt"));
  EXPECT_THROW(prev->TextOutFile(300, 100, 500, 40, FileName("missing.txt")), Exception);
  const Page p = Finish(*prev);
  ASSERT_FALSE(p.Texts.empty());
  // Rows start while their top is within the room down to the bottom margin.
  const int rows = (bottom - 300) / 40 + 1;
  EXPECT_EQ(static_cast<int>(p.Texts.size()), rows);
  EXPECT_EQ(result, 300 + 40 * rows);
  EXPECT_EQ(StringToUtf8(p.Texts[0].Chars), "あいうえおかきくけこ");
  EXPECT_EQ(p.Texts.back().Y, 300 + 40 * (rows - 1));
}

// --- Postal code boxes ---

class PostalCode : public PreviewText {
 protected:
  // A box is drawn as a closed polyline of five points, so points 0 and 2 are opposite corners.
  // The pens come out in the same order as the boxes, one for each.
  static std::vector<TRect> Boxes(const Page& p, std::vector<page_records::Pen>* pens = nullptr) {
    std::vector<TRect> out;
    for (const auto& l : p.Polylines) {
      if (l.Points.size() != 5) continue;
      out.push_back(TRect{l.Points[0].X, l.Points[0].Y, l.Points[2].X, l.Points[2].Y});
      if (pens) pens->push_back(l.With);
    }
    return out;
  }
};

TEST_F(PostalCode, PortraitFieldOnAPaperThousandWide) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "ZipOutEx" : "ZipOut");
    auto prev = Begin(u"ＭＳ ゴシック", -50);
    if (large)
      prev->ZipOutEx(u"123-4567", 0, 0, false, 0);
    else
      prev->ZipOut(u"123-4567", 0, 0, false, 0);
    // Taken before Finish, with the page font the digits are drawn in.
    const int w0 = prev->Canvas()->TextWidth(u"0");
    const int h0 = prev->Canvas()->TextHeight(u"0");
    const Page p = Finish(*prev);
    std::vector<page_records::Pen> pens;
    const std::vector<TRect> boxes = Boxes(p, &pens);
    ASSERT_EQ(boxes.size(), 7u) << p.Dump;
    // Both fields are placed from the right edge. The large one is 1007 units wide, so on a view
    // of 1000 it starts at -7, outside the page.
    const int left = large ? 1000 - 1007 : 448, top = large ? 185 : 120;
    const int w = large ? 105 : 60, h = large ? 138 : 85, pitch = large ? 120 : 70, second = large ? 370 : 216;
    for (int k = 0; k < 7; ++k) {
      // The boxes form a group of three and a group of four, and the second group has its own
      // start: box 3 of the small field lies at 448 + 216 = 664, not at 448 + 210.
      const int x = left + (k < 3 ? k * pitch : second + (k - 3) * pitch);
      EXPECT_EQ(boxes[static_cast<std::size_t>(k)], (TRect{x, top, x + w, top + h})) << "box " << k;
      EXPECT_EQ(pens[static_cast<std::size_t>(k)].Width, k < 3 ? (large ? 7 : 5) : (large ? 3 : 2));
      EXPECT_EQ(pens[static_cast<std::size_t>(k)].Color, RGB(255, 170, 170)) << "light red in the preview";
    }
    ASSERT_EQ(p.Lines.size(), 1u);
    // The dash runs from the right edge of the third box to just before the fourth: 140 + 60 = 200
    // in the small field and 240 + 105 = 345 in the large one.
    const int a = large ? 345 : 200, b = large ? 368 : 214, c = large ? 65 : 40;
    EXPECT_EQ(p.Lines[0].From, (TPoint{left + a, top + c}));
    EXPECT_EQ(p.Lines[0].To, (TPoint{left + b, top + c}));
    if (!large) {
      EXPECT_EQ(boxes[0], (TRect{448, 120, 508, 205}));
      EXPECT_EQ(p.Lines[0].From, (TPoint{648, 160}));
      EXPECT_EQ(p.Lines[0].To, (TPoint{662, 160}));
      EXPECT_EQ(boxes[3].Left, 664);
    }
    // The digits are centred in their boxes, the large field's 2 units lower.
    ASSERT_EQ(Chars(p), "1234567");
    for (int k = 0; k < 7; ++k) {
      const TRect& box = boxes[static_cast<std::size_t>(k)];
      const auto& t = p.Texts[static_cast<std::size_t>(k)];
      // Half the spare width is cut to a whole number: a digit 25 wide in a box of 60 moves in by
      // 17, not 17.5.
      EXPECT_EQ(t.X, box.Left + (w - w0) / 2) << k;
      EXPECT_EQ(t.Y, box.Top + (large ? 2 : 0) + (h - h0) / 2) << k;
    }
  }
}

TEST_F(PostalCode, DisplayOffsetMovesTheFieldDownInPortrait) {
  auto prev = Begin();
  prev->ZipOut(u"1234567", 50, 50, false, 30);  // print offsets: not while previewing
  const Page p = Finish(*prev);
  const std::vector<TRect> boxes = Boxes(p);
  ASSERT_EQ(boxes.size(), 7u) << p.Dump;
  // Only the last argument acts here: the top goes from 120 to 150, while the two offsets of 50
  // leave the left edge at 448.
  EXPECT_EQ(boxes[0], (TRect{448, 150, 508, 235}));
  EXPECT_EQ(boxes[3], (TRect{664, 150, 724, 235}));
  ASSERT_EQ(p.Lines.size(), 1u);
  EXPECT_EQ(p.Lines[0].From, (TPoint{648, 190}));
}

TEST_F(PostalCode, OnlyTheDigitsCount) {
  struct Case {
    std::u16string_view Zip;
    std::string Digits;
  };
  // Full-width digits count as digits, and marks and dashes are skipped. Digits after the seventh
  // are dropped; with fewer, the later boxes stay empty.
  const Case cases[] = {
      {u"１２３－４５６７", "1234567"}, {u"〒123-4567", "1234567"}, {u"1234567", "1234567"},
      {u"12", "12"}, {u"123456789", "1234567"}, {u"ー", ""},
  };
  std::vector<int> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Zip));
    auto prev = Begin();
    prev->ZipOut(String(c.Zip), 0, 0, true, 0);
    const Page p = Finish(*prev);
    EXPECT_EQ(Boxes(p).size(), 7u) << "the outline is always there";
    EXPECT_EQ(Chars(p), c.Digits);
    if (c.Digits.size() == 7) {
      // The first code with seven digits sets the positions that the later ones must match,
      // whatever stood between their digits.
      if (reference.empty()) reference = Xs(p);
      EXPECT_EQ(Xs(p), reference) << "the same digits in the same places";
    }
  }
}

TEST_F(PostalCode, LandscapeFieldIsTurnedAlongTheRightEdge) {
  UseEpson();
  auto prev = MakePreview();
  // The orientation has to be set before BeginDoc, which opens the page in the form the printer
  // then has.
  prev->zxSetPrinter()->WriteOrientation(poLandscape);
  prev->SetViewWidth(kView);
  prev->SetViewHeight(kView);
  prev->BeginDoc();
  prev->FontName(u"ＭＳ ゴシック");
  prev->FontHeight(-50);
  prev->ZipOut(u"1234567", 0, 0, false, 30);
  const int w0 = prev->Canvas()->TextWidth(u"0");
  const int h0 = prev->Canvas()->TextHeight(u"0");
  const Page p = Finish(*prev);
  const std::vector<TRect> boxes = Boxes(p);
  ASSERT_EQ(boxes.size(), 7u) << p.Dump;
  // The portrait field turned by 90 degrees: its distance of 120 from the top becomes one from the
  // right edge, and 120 + 85 gives 205. The display offset of 30 now moves the field to the right.
  const int x0 = kView - 205 + 30, y0 = kView - 552;
  for (int k = 0; k < 7; ++k) {
    const int y = y0 + (k < 3 ? k * 70 : 216 + (k - 3) * 70);
    // Width and height change places: the boxes are 85 wide and 60 high and follow each other
    // downwards.
    EXPECT_EQ(boxes[static_cast<std::size_t>(k)], (TRect{x0, y, x0 + 85, y + 60})) << "box " << k;
  }
  ASSERT_EQ(p.Lines.size(), 1u);
  EXPECT_EQ(p.Lines[0].From, (TPoint{x0 + 40, y0 + 200}));
  EXPECT_EQ(p.Lines[0].To, (TPoint{x0 + 40, y0 + 215}));
  ASSERT_EQ(Chars(p), "1234567");
  // The digits are turned, so their reference corner lies to the right of the box's centre by half
  // the height and above it by half the width. The casts cut fractions off and do not round.
  const int cx = static_cast<int>(85 / 2.0 + h0 / 2.0), cy = static_cast<int>(60 / 2.0 - w0 / 2.0);
  for (int k = 0; k < 7; ++k) {
    const auto& t = p.Texts[static_cast<std::size_t>(k)];
    EXPECT_EQ(t.Font.lfEscapement, 2700) << k;
    EXPECT_EQ(t.X, x0 + cx + 3) << k;
    EXPECT_EQ(t.Y, y0 + (k < 3 ? 0 : 216) + cy + (k < 3 ? k : k - 3) * 70) << k;
  }
}

// --- Printed through the virtual printer ---

TEST_F(PreviewText, PrintedVerticalTextStandsUprightWithVerticalPunctuation) {
  UseEpson();
  auto prev = MakePreview();
  prev->BeginDoc();
  prev->FontName(u"ＭＳ 明朝");
  prev->FontHeight(-60);
  // The first character is one horizontal stroke, which shows whether glyphs stand upright; the
  // last is a mark whose place in its cell differs between horizontal and vertical writing.
  const String text = u"一縦書き。";
  prev->TextRectJustTate(1000, 1100, 300, 800, text);
  prev->EndDoc();
  // The recorded positions are used below to find each character on the printed sheet, since page
  // units are tenths of a millimetre there too.
  const Page p = page_records::Read(prev->GetMetaImage(1)->Handle());
  ASSERT_EQ(p.Texts.size(), text.size()) << p.Dump;
  prev->Print();
  const auto files = JobFiles();
  ASSERT_EQ(files.size(), 1u);
  PdfJob job(files.back());
  ASSERT_TRUE(job.Valid());

  std::string joined;
  for (const auto& w : job.Words(0)) joined += w.Text;
  EXPECT_EQ(joined, StringToUtf8(text)) << "the column reads top to bottom";
  // Each character's cell: 6 mm down from where it was placed, in a column centred on 105 mm.
  auto cell = [&](std::size_t k) {
    const double top = p.Texts[k].Y / 10.0;
    // The strip is 8 mm wide around the column's centre, a little more than the 6 mm character, so
    // ink slightly off centre is still found.
    return job.DarkBox(0, 105 - 4, top, 8, 6);
  };
  const auto one = cell(0);
  ASSERT_TRUE(one.has_value());
  EXPECT_GT(one->Right - one->Left, 3 * (one->Bottom - one->Top)) << "一 stands upright: a horizontal stroke";
  EXPECT_NEAR((one->Left + one->Right) / 2, 105, 0.6);
  EXPECT_NEAR((one->Top + one->Bottom) / 2, 33, 0.8) << "in the middle of the first cell, from the box top";
  const auto last = cell(4);
  ASSERT_TRUE(last.has_value());
  // The vertical form of 。 sits in the upper right of its cell; the horizontal one in the
  // lower left, and a turned one in the upper left.
  EXPECT_GT((last->Left + last->Right) / 2, 105.0);
  EXPECT_LT((last->Top + last->Bottom) / 2, p.Texts[4].Y / 10.0 + 3);
  // The last cell ends at the bottom of the box.
  const auto all = job.DarkBox(0, 105 - 5, 29, 10, 53);
  ASSERT_TRUE(all.has_value());
  EXPECT_LE(all->Bottom, 80.2);
  EXPECT_GT(all->Bottom, 74.0);
}

// In both drawing modes. A page recorded in one pass used to print the preview's outline (it
// was in the page image the print replays) and to ignore the print offset.
TEST_F(PostalCode, OutlineShowsInThePreviewAndPrintsOnlyWhenAsked) {
  // The two colour ranges do not overlap: red needs green and blue below 90, light red needs both
  // between 140 and 200, so no pixel counts for both.
  auto red = [](unsigned char r, unsigned char g, unsigned char b) { return r > 200 && g < 90 && b < 90; };
  auto lightRed = [](unsigned char r, unsigned char g, unsigned char b) {
    return r > 200 && g > 140 && g < 200 && b > 140 && b < 200;
  };
  auto outline = [&](bool printed) {
    // The flag is captured by value because the returned function outlives the parameter it was
    // made from.
    return [&, printed](std::uint32_t px) {
      const auto r = static_cast<unsigned char>(px >> 16), g = static_cast<unsigned char>(px >> 8),
                 b = static_cast<unsigned char>(px);
      return printed ? red(r, g, b) : lightRed(r, g, b);
    };
  };
  for (bool onePass : {false, true})
    for (bool prtOut : {false, true}) {
      SCOPED_TRACE(std::string(onePass ? "one pass, " : "on demand, ") +
                   (prtOut ? "outline asked for" : "outline not asked for"));
      UseEpson();
      // The folder is emptied for each combination; files of an earlier round would otherwise
      // break the check for exactly one job.
      std::filesystem::remove_all(Jobs());
      auto prev = MakePreview();
      // Both modes share these calls, so a difference in the result can only come from the mode.
      // The print offset is 30 units, 3 mm.
      auto draw = [&] {
        prev->FontName(u"ＭＳ ゴシック");
        prev->FontHeight(-50);
        prev->ZipOut(u"1234567", 30, 0, prtOut, 0);
      };
      if (onePass) {
        prev->BeginDoc();
        draw();
        prev->EndDoc();
      } else {
        // The same procedure draws the preview and, while printing, the print.
        prev->SetProcName(draw);
        // An on-demand document has to be told its length; one page is enough here.
        prev->SetPageCount(1);
      }
      const Page shown = page_records::Read(prev->GetMetaImage(1)->Handle());
      const std::vector<TRect> boxes = Boxes(shown);
      ASSERT_EQ(boxes.size(), 7u) << shown.Dump;
      const int x0 = prev->ViewWidth() - 552;
      EXPECT_EQ(boxes[0].Left, x0) << "the print offset leaves the preview alone";
      // The colour in the preview shows what will happen in print: full red when the outline is to
      // be printed, light red when it is for the screen only.
      for (const auto& l : shown.Polylines) EXPECT_EQ(l.With.Color, prtOut ? RGB(255, 0, 0) : RGB(255, 170, 170));
      // The preview as the window shows it: the outline in its colour.
      const PageRaster screen = Rasterise(*prev->GetMetaImage(1), prev->ViewWidth(), prev->ViewHeight(), 0.5);
      const TRect ink = InkBox(screen, outline(prtOut));
      // The raster is taken at half size, so the edge is known only to within a few units.
      EXPECT_NEAR(ink.Left, x0, 4);
      EXPECT_NEAR(ink.Top, 120, 4);

      prev->Print();
      const auto files = JobFiles();
      ASSERT_EQ(files.size(), 1u);
      PdfJob job(files.back());
      ASSERT_TRUE(job.Valid());
      const long redPixels = job.CountPixels(0, 150, red);
      // Red must be there exactly when the outline was asked for, so both directions are tested in
      // one comparison.
      EXPECT_EQ(redPixels > 0, prtOut) << redPixels;
      EXPECT_EQ(job.CountPixels(0, 150, lightRed), 0) << "the preview's colour never prints";
      // The digits always print, 3 mm to the right.
      const auto digit = job.FindWord(0, "1");
      ASSERT_TRUE(digit.has_value());
      // The first 30 is the print offset, the second half the width of a box. On a view 2099 wide
      // the field starts at 1547, and the digit's centre is expected at 160.7 mm.
      EXPECT_NEAR((digit->Left + digit->Right) / 2, (x0 + 30 + 30) / 10.0, 0.5);
      std::string digits;
      for (const auto& w : job.Words(0)) digits += w.Text;
      EXPECT_EQ(digits, "1234567");
      // Printing leaves the pages as they were: the preview is the same after it.
      EXPECT_EQ(Boxes(page_records::Read(prev->GetMetaImage(1)->Handle())), boxes);
    }
}

TEST_F(PostalCode, PrintedLandscapeFieldRunsDownTheRightEdge) {
  UseEpson();
  auto prev = MakePreview();
  prev->zxSetPrinter()->WriteOrientation(poLandscape);
  prev->SetProcName([&] {
    prev->FontName(u"ＭＳ ゴシック");
    prev->FontHeight(-50);
    prev->ZipOut(u"1234567", 0, 0, true, 0);
  });
  prev->SetPageCount(1);
  // No image is taken before this, so the print has to run the procedure itself.
  prev->Print();
  const auto files = JobFiles();
  ASSERT_EQ(files.size(), 1u);
  PdfJob job(files.back());
  ASSERT_TRUE(job.Valid());
  const auto [w, h] = job.SheetMm(0);
  EXPECT_GT(w, h) << "a landscape sheet";
  std::vector<PdfJob::Word> digits;
  for (const auto& word : job.Words(0))
    if (word.Text.size() == 1 && word.Text[0] >= '0' && word.Text[0] <= '9') digits.push_back(word);
  ASSERT_EQ(digits.size(), 7u);
  // Sorted by position, because the order in which the words are read from the print need not be
  // the order on the sheet.
  std::sort(digits.begin(), digits.end(), [](const auto& a, const auto& b) { return a.Top < b.Top; });
  std::string order;
  for (const auto& d : digits) order += d.Text;
  EXPECT_EQ(order, "1234567") << "read down the edge, the three-group above the four-group";
  const double x = (digits[0].Left + digits[0].Right) / 2;
  for (const auto& d : digits) {
    EXPECT_NEAR((d.Left + d.Right) / 2, x, 0.5) << d.Text;
    // The boxes reach from 20.5 to 12 mm from the right edge (205 and 120 units), and the digits'
    // centres must lie within that strip with a little tolerance.
    EXPECT_GT(x, w - 21.0);
    EXPECT_LT(x, w - 11.0);
  }
  // 7 mm from box to box; the dash makes the step from the third to the fourth 7.6 mm.
  auto centre = [&](std::size_t i) { return (digits[i].Top + digits[i].Bottom) / 2; };
  EXPECT_NEAR(centre(1) - centre(0), 7.0, 0.3);
  EXPECT_NEAR(centre(3) - centre(2), 21.6 - 14.0, 0.3);
  EXPECT_NEAR(centre(6) - centre(5), 7.0, 0.3);
  // The outline was asked for in the call to ZipOut, so its red must be on the printed sheet.
  EXPECT_GT(job.CountPixels(0, 100, [](unsigned char r, unsigned char g, unsigned char b) {
    return r > 200 && g < 90 && b < 90;
  }), 0) << "outline printed";
}

}  // namespace
