// Line fitting, kinsoku and column filling of wrapped text, measured with the real IPA and
// Liberation faces. The breaking cases live in data/breaks.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Rounding.h"
#include "platform/base/String.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "preview/TextUtils.h"
#include "tests/preview/textutils/LineInvariants.h"

namespace {

constexpr int kResolution = 600;
// Row pitch in page units for the file cases. It bounds them together with Avail: a row is kept
// while its top is within the room, so Avail 80 admits the rows at 0, 40 and 80, three in all.
constexpr int kRowH = 40;

LOGFONTW Log(std::u16string_view face, LONG height) {
  LOGFONTW lf;
  // GDI takes a negative height as the em height and a positive one as the cell height. The tests
  // pass negative values so that the font agrees with the em height they give to the fitting, such
  // as -40 beside Twips(40).
  lf.lfHeight = height;
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return lf;
}

// A font object for the length of a test.
class Font {
 public:
  explicit Font(const LOGFONTW& lf) : FFont(CreateFontIndirectW(&lf)) {}
  ~Font() { DeleteObject(FFont); }
  // The destructor deletes the handle, so a copy would delete the same font twice.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT Handle() const { return FFont; }

 private:
  HFONT FFont;
};

// Page units at 600 dpi, as the wrapped-text output passes them.
double Twips(double pageUnits) { return pageUnits * 1440 / kResolution; }

// --- The case file ---

String Unescape(const std::string& utf8) {
  String s = Utf8ToString(utf8);
  String out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\u2423') {
      out += u' ';
    } else if (s[i] == u'\\' && i + 5 < s.size() && s[i + 1] == u'u') {
      out += static_cast<char16_t>(std::stoi(StringToUtf8(s.substr(i + 2, 4)), nullptr, 16));
      // Together with the loop's own step this passes the six characters of the escape.
      i += 5;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Strips ASCII spaces only; tabs and the ideographic space U+3000 stay. Text of nothing but spaces
// becomes empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Parts come back trimmed, and empty parts are kept: "a||b" split at "|" gives "a", "", "b", and
// an empty string gives one empty part. The separator must not be empty, or the search would never
// advance.
std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size())
    out.push_back(Trim(s.substr(from, at - from)));
  out.push_back(Trim(s.substr(from)));
  return out;
}

// One expected row. EmptyRow marks a row that an empty paragraph takes up without any line being
// drawn on it. HasDX tells a case that leaves the advances out, which are then not compared, from
// one that lists them.
struct ExpectedLine {
  bool EmptyRow = false;
  String Text;
  int Offset = 0;
  bool HasDX = false;
  TDXArray DX;
};

// One line of the case file. The defaults carry meaning: without an Avail field the room is
// unlimited, and an empty Left expects the column to use up the whole text.
struct BreakCase {
  int LineNo = 0;
  std::string Source;
  String Face;
  int FontHeight = 0;
  std::vector<String> Paragraphs;
  TFormatOptions Options;
  int Width = 0;
  int Kinsoku = 0;
  int Avail = std::numeric_limits<int>::max();
  std::vector<ExpectedLine> Lines;
  std::vector<String> Left;
};

// Written as UTF-8 bytes because Split searches the undecoded line. A complete UTF-8 sequence
// cannot match in the middle of another character, so the byte search is exact.
const std::string kParagraphMark = "\xC2\xB6";  // ¶

std::vector<String> Paragraphs(const std::string& field) {
  std::vector<String> out;
  for (const std::string& p : Split(field, kParagraphMark)) out.push_back(Unescape(p));
  return out;
}

// Reads text, then an optional @offset, then optional advances in brackets: "あい@20[40,40]" gives
// the text あい, offset 20 and DX {40, 40}. The brackets are cut off first and the offset next, so
// they must stand in that order. Unescaping comes last, so a literal @ or [ in the text can be
// written as an escape.
ExpectedLine ParseLine(const std::string& item) {
  ExpectedLine e;
  if (item == "\xE2\x88\x85") {  // ∅
    e.EmptyRow = true;
    return e;
  }
  std::string text = item;
  if (const auto lb = text.find('['); lb != std::string::npos) {
    e.HasDX = true;
    std::istringstream in(text.substr(lb + 1, text.find(']') - lb - 1));
    // An empty pair of brackets yields no values but still sets HasDX, which demands a line
    // without advances.
    for (std::string v; std::getline(in, v, ',');) e.DX.push_back(std::stoi(v));
    text = text.substr(0, lb);
  }
  if (const auto at = text.find('@'); at != std::string::npos) {
    e.Offset = std::stoi(text.substr(at + 1));
    text = text.substr(0, at);
  }
  e.Text = Unescape(text);
  return e;
}

// A lone "-" means no options. An unknown name throws, since ignoring a misspelt option would test
// something other than what the case says.
TFormatOptions ParseOptions(const std::string& field) {
  TFormatOptions o;
  if (field == "-") return o;
  for (const std::string& name : Split(field, ",")) {
    if (name == "justify") o.Include(foJustify);
    else if (name == "even") o.Include(foEven);
    else if (name == "right") o.Include(foRight);
    else if (name == "center") o.Include(foCenter);
    else if (name == "kerning") o.Include(foKerning);
    else throw std::runtime_error("unknown option " + name);
  }
  return o;
}

// Face and height carry over from the latest font line to the cases below it, so moving a case in
// the file can change the font it is measured with.
std::vector<BreakCase> LoadCases() {
  std::ifstream in(HARBOR_TEST_DATA "/breaks.txt");
  std::vector<BreakCase> cases;
  String face;
  int height = 0;
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank and comment lines are skipped, so that LineNo is the real line in the
    // file; test names and failure messages rely on it.
    ++lineNo;
    if (Trim(line).empty() || line[0] == '#') continue;
    if (line.rfind("font ", 0) == 0) {
      // The height follows the last space, which lets the face name contain spaces itself.
      const auto sp = line.rfind(' ');
      face = Utf8ToString(Trim(line.substr(5, sp - 5)));
      height = std::stoi(line.substr(sp + 1));
      continue;
    }
    // The first arrow ends the input half, so paragraph text that needs these two characters has
    // to escape one of them.
    const auto arrow = line.find("->");
    if (arrow == std::string::npos) throw std::runtime_error("breaks.txt:" + std::to_string(lineNo) + ": no ->");
    BreakCase c;
    c.LineNo = lineNo;
    c.Source = line;
    c.Face = face;
    c.FontHeight = height;
    // The fields are paragraphs, options, width, kinsoku limit and optionally the room: "あい¶う | -
    // | 80 | 2 | 40" is two paragraphs without options, width 80, limit 2, room 40.
    const std::vector<std::string> f = Split(line.substr(0, arrow), "|");
    if (f.size() < 4 || f.size() > 5) throw std::runtime_error("breaks.txt:" + std::to_string(lineNo) + ": fields");
    c.Paragraphs = Paragraphs(f[0]);
    c.Options = ParseOptions(f[1]);
    c.Width = std::stoi(f[2]);
    c.Kinsoku = std::stoi(f[3]);
    if (f.size() == 5) c.Avail = std::stoi(f[4]);
    std::string right = line.substr(arrow + 2);
    // What follows "=>" is the text the column must hand back. It is cut off before the rows are
    // split, or it would end up in the last expected row.
    if (const auto left = right.find("=>"); left != std::string::npos) {
      c.Left = Paragraphs(Trim(right.substr(left + 2)));
      right = right.substr(0, left);
    }
    // The separator includes its spaces, so a slash without spaces around it remains text.
    for (const std::string& item : Split(Trim(right), " / ")) c.Lines.push_back(ParseLine(item));
    cases.push_back(std::move(c));
  }
  return cases;
}

// Widths of moved characters on a page canvas: the page font on a context whose unit is the
// page unit (96 dpi pixels stand in for it here; the font is sized in them).
class PageWidth {
 public:
  // Members are initialised in declaration order, so the context and the font both exist by the
  // time the body selects one into the other.
  explicit PageWidth(const LOGFONTW& lf) : FDC(CreateReferenceContext(gdi::ScreenCaps())), FFont(lf) {
    FOld = SelectObject(FDC.get(), FFont.Handle());
  }
  // Puts the old font back before the members are destroyed: a GDI font should not be deleted
  // while it is selected into a context.
  ~PageWidth() { SelectObject(FDC.get(), FOld); }
  PageWidth(const PageWidth&) = delete;
  PageWidth& operator=(const PageWidth&) = delete;
  TTextWidth Fn() {
    // The function keeps a pointer to this object, so the PageWidth must outlive whatever holds
    // the function.
    return [this](std::u16string_view t) {
      SIZE sz{};
      GetTextExtentPoint32W(FDC.get(), t.data(), static_cast<int>(t.size()), &sz);
      return static_cast<int>(sz.cx);
    };
  }

 private:
  std::unique_ptr<gdi::DeviceContext> FDC;
  Font FFont;
  HGDIOBJ FOld;
};

// googletest finds this overload by argument lookup and prints the case's place in the file
// instead of the raw bytes of the structure.
void PrintTo(const BreakCase& c, std::ostream* os) { *os << "breaks.txt:" << c.LineNo; }

class BreakCases : public ::testing::TestWithParam<BreakCase> {};

// Runs one case through WrapColumn and checks three results: the returned row count, the lines
// passed to the callback, and the paragraphs left in the list, which WrapColumn changes in place.
TEST_P(BreakCases, LinesAsListed) {
  const BreakCase& c = GetParam();
  SCOPED_TRACE("breaks.txt:" + std::to_string(c.LineNo) + ": " + c.Source);
  const LOGFONTW lf = Log(c.Face, -c.FontHeight);
  Font font(lf);
  PageWidth page(lf);
  TStringList sl;
  for (const String& p : c.Paragraphs) sl.Add(p);

  struct Drawn {
    int Row;
    TWrappedLine Line;
  };
  std::vector<Drawn> drawn;
  const int rows = WrapColumn(sl, font.Handle(), kResolution, Twips(c.FontHeight), Twips(c.Width), c.Options, kRowH,
                              c.Avail, c.Kinsoku, page.Fn(),
                              [&](int row, const TWrappedLine& line) { drawn.push_back({row, line}); });

  // Must be an ASSERT, because the loop below indexes the expected rows by the actual row number.
  ASSERT_EQ(rows, static_cast<int>(c.Lines.size()));
  // Walks the drawn lines apart from the row number, since an empty paragraph uses a row but draws
  // nothing. With expected rows あ, ∅, い the callback sees rows 0 and 2, so at row 1 next already
  // points at the line of row 2.
  std::size_t next = 0;
  for (int row = 0; row < rows; ++row) {
    const ExpectedLine& e = c.Lines[static_cast<std::size_t>(row)];
    SCOPED_TRACE("row " + std::to_string(row));
    if (e.EmptyRow) {
      EXPECT_TRUE(next == drawn.size() || drawn[next].Row != row) << "an empty paragraph's row was drawn on";
      continue;
    }
    ASSERT_LT(next, drawn.size());
    const Drawn& d = drawn[next++];
    EXPECT_EQ(d.Row, row);
    EXPECT_EQ(StringToUtf8(d.Line.Text), StringToUtf8(e.Text));
    EXPECT_EQ(d.Line.Offset, e.Offset);
    if (e.HasDX) {
      EXPECT_EQ(d.Line.DX, e.DX);
    }
  }
  // Catches lines drawn beyond those the expected rows account for.
  EXPECT_EQ(next, drawn.size());
  // Compared as UTF-8 so that a failure prints readable text.
  std::vector<std::string> left, expectedLeft;
  for (const String& p : sl) left.push_back(StringToUtf8(p));
  for (const String& p : c.Left) expectedLeft.push_back(StringToUtf8(p));
  EXPECT_EQ(left, expectedLeft);
}

INSTANTIATE_TEST_SUITE_P(File, BreakCases, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<BreakCase>& p) {
                           // googletest needs unique names of letters, digits and underscores; a
                           // line of the file yields at most one case, so its number is enough.
                           return "line" + std::to_string(p.param.LineNo);
                         });

// --- The pieces of the adjustment ---

TEST(KinsokuRuns, TailAndHead) {
  struct Case {
    std::u16string_view Line;
    // Count is the number of characters on the line before the call, CountAfter the number once
    // the run has moved. A limit of zero or less moves nothing.
    int Count, Limit;
    std::u16string_view Tail;
    int CountAfter;
  };
  const Case tails[] = {
      {u"あい「", 3, 2, u"「", 2},
      {u"あ「（", 3, 2, u"「（", 1},
      {u"あ「（［", 4, 2, u"（［", 2},   // at most the limit, from the end
      {u"「（［", 3, 5, u"（［", 1},     // never the first character
      {u"あ(", 2, 1, u"(", 1},           // half-width brackets too
      {u"あ「い", 2, 2, u"「", 1},       // only the line's part counts
      {u"あい」", 3, 2, u"", 3},         // a closing bracket may end a line
      {u"あい「", 3, 0, u"", 3},
      {u"あい「", 3, -1, u"", 3},
      {u"「", 1, 2, u"", 1},
  };
  for (const Case& c : tails) {
    int count = c.Count;
    EXPECT_EQ(StringToUtf8(TakeLineEndRun(c.Line, count, c.Limit)), StringToUtf8(c.Tail)) << StringToUtf8(c.Line);
    EXPECT_EQ(count, c.CountAfter) << StringToUtf8(c.Line);
  }
  // Here Line is the text after the break, and the run is pulled back onto a line that already
  // holds Count characters. For "。あ、" with limit 3 the run stops at あ, so one character moves and
  // 5 becomes 6.
  const Case heads[] = {
      {u"。、あ", 5, 2, u"。、", 7},
      {u"。、」あ", 5, 2, u"。、", 7},
      {u"。あ、", 5, 3, u"。", 6},
      {u").,」", 1, 9, u").,」", 5},
      {u"ｰ。", 5, 2, u"", 5},           // the long vowel mark may start a line
      {u"「あ", 5, 2, u"", 5},
      {u"。", 5, 0, u"", 5},
      {u"", 5, 2, u"", 5},
  };
  for (const Case& c : heads) {
    int count = c.Count;
    EXPECT_EQ(StringToUtf8(TakeLineStartRun(c.Line, count, c.Limit)), StringToUtf8(c.Tail)) << StringToUtf8(c.Line);
    EXPECT_EQ(count, c.CountAfter) << StringToUtf8(c.Line);
  }
}

TEST(KinsokuRuns, ShiftSpreadsOverTheFirstGaps) {
  struct Case {
    TDXArray DX;
    int Gaps, Shift;
    TDXArray After;
  };
  // The shift is divided with truncation toward zero, and the remainder goes one unit at a time to
  // the first gaps. 40 over 3 gaps is 13 with 1 left, giving 54, 53, 53; -7 is -2 with -1 left,
  // giving 37, 38, 38. The fourth advance stays at 40 because it lies beyond the three gaps.
  const Case cases[] = {
      {{40, 40, 40, 40}, 3, 40, {54, 53, 53, 40}},
      {{40, 40, 40, 40}, 3, -7, {37, 38, 38, 40}},
      {{40, 40, 40, 40}, 3, -80, {13, 13, 14, 40}},  // -80 = 3 x -26 - 2
      {{40, 40}, 1, 5, {45, 40}},
      {{40, 40}, 0, 5, {40, 40}},
      {{40}, 3, 5, {45}},  // never past the array
  };
  for (const Case& c : cases) {
    TDXArray dx = c.DX;
    SpreadOverGaps(dx, c.Gaps, c.Shift);
    EXPECT_EQ(dx, c.After) << c.Gaps << " gaps, shift " << c.Shift;
  }
}

// --- Arithmetic of the advances ---

TEST(FitTextLine, HalfUnitPositionsRoundToEvenWithoutDrift) {
  // 39 page units at 600 dpi: a half-width character of a 4096 font is 19.5 units, so every
  // other position is a tie, which the twips conversion must not tip either way.
  Font font(Log(u"ＭＳ ゴシック", -39));
  const String s(40, u'a');
  int offset = 0, count = 0;
  TDXArray dx;
  String rest;
  FitTextLine(s, font.Handle(), kResolution, Twips(39), Twips(1000), {}, offset, count, dx, rest);
  ASSERT_EQ(count, 40);
  // Each pair of characters must add up to 39 units. The running ends are 20, 39, 59, 78, and 40
  // characters end at 780, well inside the width of 1000.
  for (int j = 0; j < count; ++j) EXPECT_EQ(dx[static_cast<std::size_t>(j)], j % 2 == 0 ? 20 : 19) << j;
}

TEST(FitTextLine, LongLinesDoNotDrift) {
  // IPAPGothic "H" is 3072/4096 of the em: 7.5 units at 10, 1000 of them end at 7500.
  Font font(Log(u"ＭＳ Ｐゴシック", -10));
  const String s(1000, u'H');
  int offset = 0, count = 0;
  TDXArray dx;
  String rest;
  FitTextLine(s, font.Handle(), kResolution, Twips(10), Twips(100000), {foRight}, offset, count, dx, rest);
  ASSERT_EQ(count, 1000);
  // The sum is what shows drift: rounding each 7.5 by itself would end at 7000 or 8000. With
  // foRight the unused width becomes the offset, here 92500.
  long long pos = 0;
  for (int v : dx) pos += v;
  EXPECT_EQ(pos, 7500);
  EXPECT_EQ(offset, 100000 - 7500);
}

TEST(FitTextLine, OddNumbersGiveDefinedResults) {
  Font font(Log(u"ＭＳ ゴシック", -40));
  const String s = u"あいう";
  struct Case {
    const char* What;
    HFONT Handle;
    double Height, Width;
    int Count;
  };
  // Count is the number of characters expected on the line, for example 2 when 80 units hold an em
  // of 40. Even negative room or an infinite height takes one character, which loops that continue
  // with the rest depend on to come to an end. A count of -1 asks for at least one character, as
  // the widths of the default face are not fixed here.
  const Case cases[] = {
      {"no height: everything fits, nothing advances", font.Handle(), 0, Twips(100), 3},
      {"negative room: one character a line", font.Handle(), Twips(40), -Twips(100), 1},
      {"not a number", font.Handle(), std::nan(""), Twips(100), 3},
      {"infinite height", font.Handle(), std::numeric_limits<double>::infinity(), Twips(100), 1},
      {"no font: the default face", nullptr, Twips(40), Twips(80), -1},
      {"negative height is an em height too", font.Handle(), -Twips(40), Twips(80), 2},
  };
  for (const Case& c : cases) {
    int offset = 7, count = 0;
    TDXArray dx;
    String rest;
    FitTextLine(s, c.Handle, kResolution, c.Height, c.Width, {foRight}, offset, count, dx, rest);
    if (c.Count < 0) {
      EXPECT_GE(count, 1) << c.What;
    } else {
      EXPECT_EQ(count, c.Count) << c.What;
    }
    // Whatever the input, there is one advance per character taken, and the line and the rest
    // together are as long as the text.
    EXPECT_EQ(dx.size(), static_cast<std::size_t>(count)) << c.What;
    EXPECT_EQ(rest.size() + static_cast<std::size_t>(count), s.size()) << c.What;
  }
}

TEST(FitTextLine, EmptyTextGivesAnEmptyLine) {
  Font font(Log(u"ＭＳ ゴシック", -40));
  // The outputs start out filled so that the test shows they are reset, not merely left alone.
  int offset = 3, count = 3;
  TDXArray dx{1, 2};
  String rest = u"x";
  FitTextLine(u"", font.Handle(), kResolution, Twips(40), Twips(200), {foRight, foEven}, offset, count, dx, rest);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(dx.empty());
  EXPECT_TRUE(rest.empty());
}

TEST(FitTextLine, RestMayBeTheText) {
  Font font(Log(u"ＭＳ ゴシック", -40));
  String s = u"あいうえおかき";
  int offset = 0, count = 0;
  TDXArray dx;
  // The same string is both input and rest, so the text must be fully used before the rest is
  // written. 200 units hold five characters of 40, which leaves two of the seven.
  FitTextLine(s, font.Handle(), kResolution, Twips(40), Twips(200), {}, offset, count, dx, s);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(StringToUtf8(s), "かき");
}

// --- Invariants over generated paragraphs ---

String Generate(std::mt19937& rng, std::size_t maxLen) {
  static const std::u16string_view pieces[] = {
      u"あ", u"い", u"う", u"ゃ", u"ッ", u"ー", u"漢", u"字", u"株", u"式", u"会", u"社",
      u"「", u"」", u"（", u"）", u"［", u"］", u"｛", u"｝", u"｢", u"｣", u"。", u"、", u"．", u"，",
      u"(", u")", u"[", u"]", u"{", u"}", u".", u",", u"A", u"V", u"T", u"o", u"y", u"W", u"a", u"f",
      u"1", u"２", u" ", u"  ", u"\u3000", u"No. ", u"FAX", u"「（", u"。、", u"）」", u"ｱ", u"ﾞ"};
  std::uniform_int_distribution<std::size_t> len(0, maxLen), pick(0, std::size(pieces) - 1);
  String s;
  // The target length is drawn once. The last piece may overshoot it by up to three characters,
  // since the longest piece has four; a target of 0 gives an empty paragraph.
  for (std::size_t n = len(rng); s.size() < n;) s += pieces[pick(rng)];
  return s;
}

TEST(FitTextLineProperties, HoldOverGeneratedParagraphs) {
  // A fixed seed repeats the run with the same standard library. Another library may draw
  // different values, because the standard does not fix the algorithms of the distributions.
  std::mt19937 rng(20240517);
  const LOGFONTW faces[] = {Log(u"ＭＳ ゴシック", -40), Log(u"ＭＳ Ｐ明朝", -40), Log(u"Arial", -40)};
  const int resolutions[] = {300, 360, 600, 720, 1440};
  std::uniform_int_distribution<int> face(0, 2), res(0, 4), height(8, 160), width(1, 1500), limit(0, 4),
      opts(0, 31);
  int lines = 0;
  for (int round = 0; round < 600; ++round) {
    line_check::Setup s;
    s.Log = faces[face(rng)];
    s.Resolution = resolutions[res(rng)];
    // Drawn independently of the faces' own height of -40, so the fitting is also asked for sizes
    // the font object was not created at.
    const int h = height(rng);
    // Converted here because Twips assumes 600 dpi, while the resolution varies from round to
    // round.
    s.Height = h * 1440.0 / s.Resolution;
    s.Width = width(rng) * 1440.0 / s.Resolution;
    s.Options = TFormatOptions::FromBits(static_cast<unsigned>(opts(rng)));
    s.KinsokuCnt = limit(rng);
    Font font(s.Log);
    line_check::Measurer m(s);
    for (int p = 0; p < 5; ++p) {
      const String text = Generate(rng, 120);
      std::vector<TWrappedLine> out;
      // An empty result means the invariants held; otherwise the string says what broke. The lines
      // come back through out and are counted for the check at the end.
      const std::string broken = line_check::CheckParagraph(text, font.Handle(), s, m, &out);
      ASSERT_EQ(broken, "") << "height " << h << ", width " << s.Width << " twips, resolution " << s.Resolution
                            << ", options " << s.Options.Bits() << ", limit " << s.KinsokuCnt;
      lines += static_cast<int>(out.size());
    }
  }
  // 600 rounds of 5 paragraphs make 3000 paragraphs, so the total must exceed one line per
  // paragraph on average.
  EXPECT_GT(lines, 3000);  // the generator must really exercise breaking
}

// A column stops at the first row whose top lies beyond the room and hands back the rest.
TEST(WrapColumnProperties, DrawsWhatFitsAndKeepsTheRest) {
  std::mt19937 rng(77);
  const LOGFONTW lf = Log(u"ＭＳ Ｐゴシック", -40);
  Font font(lf);
  PageWidth page(lf);
  // Negative room is included on purpose: the top of row 0 is already beyond it, so nothing may be
  // drawn and the whole list must stay.
  std::uniform_int_distribution<int> paragraphs(0, 6), avail(-10, 900), rowH(1, 120), empty(0, 3);
  for (int round = 0; round < 200; ++round) {
    std::vector<String> paras;
    const int n = paragraphs(rng);
    for (int i = 0; i < n; ++i) paras.push_back(empty(rng) == 0 ? String() : Generate(rng, 80));
    const int room = avail(rng), pitch = rowH(rng);
    // What each paragraph gives line by line, by itself.
    std::vector<std::vector<TWrappedLine>> full;
    for (const String& p : paras) {
      std::vector<TWrappedLine> ls;
      // Each step continues with the rest of the line before. An empty paragraph gives no lines at
      // all, which the comparison below turns into one blank row.
      for (String s = p; !s.empty(); s = ls.back().Rest)
        ls.push_back(WrapLine(s, font.Handle(), kResolution, Twips(40), Twips(400), {foJustify}, 2, page.Fn()));
      full.push_back(std::move(ls));
    }
    TStringList sl;
    for (const String& p : paras) sl.Add(p);
    std::vector<std::pair<int, String>> drawn;
    const int rows = WrapColumn(sl, font.Handle(), kResolution, Twips(40), Twips(400), {foJustify}, pitch, room, 2,
                                page.Fn(), [&](int row, const TWrappedLine& l) { drawn.emplace_back(row, l.Text); });
    // The same by hand: rows while their top is within the room.
    int row = 0;
    std::size_t d = 0;
    std::vector<String> left;
    for (std::size_t i = 0; i < paras.size(); ++i) {
      const std::size_t lineCount = std::max<std::size_t>(full[i].size(), 1);
      std::size_t j = 0;
      // The comparison includes equality, so a row whose top lies exactly at the room is still
      // drawn: pitch 40 and room 80 give three rows. The continue below still advances j and row,
      // so a blank row is counted.
      for (; j < lineCount && static_cast<long long>(pitch) * row <= room; ++j, ++row) {
        if (paras[i].empty()) continue;
        ASSERT_LT(d, drawn.size());
        EXPECT_EQ(drawn[d].first, row);
        EXPECT_EQ(drawn[d].second, full[i][j].Text);
        ++d;
      }
      if (j < lineCount) {
        // The column ended inside or before this paragraph. If no line of it was drawn it stays
        // whole; otherwise what is left is the rest of its last drawn line. An empty paragraph
        // that found no room stays as an empty entry.
        left.push_back(paras[i].empty() ? String() : (j == 0 ? paras[i] : full[i][j - 1].Rest));
        for (std::size_t k = i + 1; k < paras.size(); ++k) left.push_back(paras[k]);
        break;
      }
    }
    EXPECT_EQ(rows, row);
    EXPECT_EQ(d, drawn.size());
    EXPECT_EQ(std::vector<String>(sl.begin(), sl.end()), left);
  }
}

// A paragraph far longer than a column, poured column after column: the rows are those that
// WrapLine gives line by line, and each column hands the next exactly the rest.
TEST(WrapColumnProperties, LongParagraphAcrossColumnsGivesTheLinesOfWrapLine) {
  std::mt19937 rng(5);
  const LOGFONTW lf = Log(u"ＭＳ Ｐゴシック", -40);
  Font font(lf);
  PageWidth page(lf);
  String para;
  while (para.size() < 6000) para += Generate(rng, 120) + u" ";
  std::vector<TWrappedLine> expected;
  for (String s = para; !s.empty(); s = expected.back().Rest)
    expected.push_back(WrapLine(s, font.Handle(), kResolution, Twips(40), Twips(400), {foJustify}, 2, page.Fn()));
  // At 27 rows a column, more than 100 lines guarantee at least four columns.
  ASSERT_GT(expected.size(), 100u);

  TStringList sl;
  sl.Add(para);
  // Runs on across the columns, so a line repeated or dropped at a column break shows up as a
  // mismatch.
  std::size_t k = 0;
  for (int column = 0; sl.Count() > 0; ++column) {
    // Ends the test if a column hands back its text without making progress; the loop would
    // otherwise not stop.
    ASSERT_LT(column, 1000);
    const int rows = WrapColumn(sl, font.Handle(), kResolution, Twips(40), Twips(400), {foJustify}, 10, 260, 2,
                                page.Fn(), [&](int, const TWrappedLine& l) {
                                  // An ASSERT in a lambda leaves only the lambda. It protects the
                                  // indexing below but does not end the test.
                                  ASSERT_LT(k, expected.size());
                                  EXPECT_EQ(StringToUtf8(l.Text), StringToUtf8(expected[k].Text)) << "line " << k;
                                  EXPECT_EQ(l.DX, expected[k].DX) << "line " << k;
                                  EXPECT_EQ(l.Offset, expected[k].Offset) << "line " << k;
                                  ++k;
                                });
    // Only a column that left text behind has to be full; the last one may have fewer rows.
    if (sl.Count() > 0) {
      EXPECT_EQ(rows, 27);  // rows 0..26 have their top within 260 units
      ASSERT_LT(k, expected.size());
      EXPECT_EQ(StringToUtf8(sl[0]), StringToUtf8(expected[k - 1].Rest));
    }
  }
  // Fails if the list ran empty before the last expected line was drawn.
  EXPECT_EQ(k, expected.size());
}

}  // namespace
