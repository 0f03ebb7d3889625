// A1 and R1C1 references: parsing, formatting and the conversion of Application.ConvertFormula.
// Pure text work, no office call.
#include <string>
#include <utility>
#include <optional>

#include "platform/officeserver/ExcelObjects.h"

namespace Excel {

namespace {

// Turns cell references between text and numbers, and rewrites the references inside a formula
// from one style to the other. ParseA1 and FormatA1 work on one whole reference and a CellBlock,
// whose bounds are 1-based and inclusive. ConvertReferences scans a formula, reads cells with
// ParsePart or ParseR1C1, has Emit write them in the new style and copies the other text through.
// The part parsers move the caller's index on success alone, so a failed attempt can be treated as
// plain text.
[[noreturn]] void Bad(const String& ref) {
  throw EOleSysError(u"Not a cell reference: " + ref, DISP_E_TYPEMISMATCH);
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

struct Ref {
  int Row = 0, Col = 0;  // 0: the part is absent (whole rows / columns)
  bool RowAbs = false, ColAbs = false;
};

// One A1 reference part at s[i]: [$]letters[$]digits, or only letters (column) or only digits
// (row). Advances i; nullopt when nothing matched.
std::optional<Ref> ParsePart(const String& s, size_t& i) {
  size_t j = i;
  Ref r;
  if (j < s.size() && s[j] == u'$' && j + 1 < s.size() && IsLetter(s[j + 1])) r.ColAbs = true, ++j;
  size_t letters = 0;
  long col = 0;
  // Taking at most four letters bounds the number and still lets the next check tell a column from
  // a longer word. "AB" gives 1 * 26 + 2 = 28.
  while (j < s.size() && IsLetter(s[j]) && letters < 4) {
    col = col * 26 + (Upper(s[j]) - u'A' + 1);
    ++j, ++letters;
  }
  if (letters > 3 || (j < s.size() && IsLetter(s[j]))) return std::nullopt;
  if (letters == 0 && r.ColAbs) return std::nullopt;
  // The dollar sign is consumed just when a digit follows, so a stray one after the letters stays
  // unread for the caller to judge.
  if (j < s.size() && s[j] == u'$' && j + 1 < s.size() && IsDigit(s[j + 1])) r.RowAbs = true, ++j;
  size_t digits = 0;
  long row = 0;
  while (j < s.size() && IsDigit(s[j]) && digits < 8) {
    row = row * 10 + (s[j] - u'0');
    ++j, ++digits;
  }
  if (letters == 0 && digits == 0) return std::nullopt;
  if (j < s.size() && IsDigit(s[j])) return std::nullopt;
  // A written row 0 is refused here, because 0 in Ref means that the part is absent.
  if (col > kMaxColumns || row > kMaxRows || (digits > 0 && row == 0)) return std::nullopt;
  r.Col = static_cast<int>(col);
  r.Row = static_cast<int>(row);
  i = j;
  return r;
}

String Number(long n) {
  const std::string s = std::to_string(n);
  return String(s.begin(), s.end());
}

}  // namespace

// Base 26 without a zero digit, hence the col - 1 in both steps. 28 gives B, then 27 / 26 = 1
// gives A, so "AB"; 26 gives Z and stops. Zero or less yields an empty string.
String ColumnLetters(int col) {
  String s;
  while (col > 0) {
    const int d = (col - 1) % 26;
    s.insert(s.begin(), static_cast<char16_t>(u'A' + d));
    col = (col - 1) / 26;
  }
  return s;
}

CellBlock ParseA1(const String& ref) {
  size_t i = 0;
  std::optional<Ref> a = ParsePart(ref, i);
  if (!a) Bad(ref);
  std::optional<Ref> b;
  if (i < ref.size()) {
    if (ref[i] != u':') Bad(ref);
    ++i;
    b = ParsePart(ref, i);
    if (!b || i != ref.size()) Bad(ref);
  }
  // Both parts are of one kind: cells, whole columns ("A:C") or whole rows ("3:5"); a lone
  // part must be a cell.
  const auto kind = [](const Ref& r) { return r.Row && r.Col ? 0 : r.Col ? 1 : 2; };
  if (!b) {
    if (kind(*a) != 0) Bad(ref);
    // A single cell becomes a block whose two corners are the same.
    b = a;
  }
  if (kind(*a) != kind(*b)) Bad(ref);
  CellBlock out;
  // An absent part opens to the full extent of the sheet, so "A:C" covers rows 1 to kMaxRows.
  out.Row1 = a->Row ? a->Row : 1;
  out.Row2 = b->Row ? b->Row : kMaxRows;
  out.Col1 = a->Col ? a->Col : 1;
  out.Col2 = b->Col ? b->Col : kMaxColumns;
  // Rows and columns are ordered separately, so "C1:A3" becomes the same block as "A1:C3".
  if (out.Row1 > out.Row2) std::swap(out.Row1, out.Row2);
  if (out.Col1 > out.Col2) std::swap(out.Col1, out.Col2);
  return out;
}

String FormatA1(const CellBlock& b, bool absolute) {
  const String d = absolute ? u"$" : u"";
  const auto cell = [&](int r, int c) { return d + ColumnLetters(c) + d + Number(r); };
  // Full-width blocks are tested first, so the whole sheet is written as rows, not as columns.
  if (b.Col1 == 1 && b.Col2 == kMaxColumns) return d + Number(b.Row1) + u":" + d + Number(b.Row2);
  if (b.Row1 == 1 && b.Row2 == kMaxRows) return d + ColumnLetters(b.Col1) + u":" + d + ColumnLetters(b.Col2);
  if (b.Row1 == b.Row2 && b.Col1 == b.Col2) return cell(b.Row1, b.Col1);
  return cell(b.Row1, b.Col1) + u":" + cell(b.Row2, b.Col2);
}

namespace {

// R1C1 part at s[i]: R(n|[n])?C(n|[n])? with both letters; advances i.
std::optional<Ref> ParseR1C1(const String& s, size_t& i, int baseRow, int baseCol) {
  size_t j = i;
  Ref r;
  // Reads the optional number after R or C. "[-2]" with base 5 gives 3 and is relative, "7" is
  // absolute, and no number means the base itself. Malformed brackets return nullopt and the text
  // stays as it was, but a well-formed number outside the sheet raises and ends the whole
  // conversion.
  const auto number = [&](bool& abs, int base, int limit) -> std::optional<int> {
    if (j < s.size() && s[j] == u'[') {
      ++j;
      bool neg = false;
      if (j < s.size() && (s[j] == u'-' || s[j] == u'+')) neg = s[j] == u'-', ++j;
      long n = 0;
      size_t digits = 0;
      while (j < s.size() && IsDigit(s[j]) && digits < 8) n = n * 10 + (s[j++] - u'0'), ++digits;
      if (!digits || j >= s.size() || s[j] != u']') return std::nullopt;
      ++j;
      abs = false;
      const long v = base + (neg ? -n : n);
      if (v < 1 || v > limit) throw EOleSysError(u"The reference leaves the sheet", DISP_E_TYPEMISMATCH);
      return static_cast<int>(v);
    }
    long n = 0;
    size_t digits = 0;
    while (j < s.size() && IsDigit(s[j]) && digits < 8) n = n * 10 + (s[j++] - u'0'), ++digits;
    if (!digits) {
      abs = false;
      return base;
    }
    if (n < 1 || n > limit) throw EOleSysError(u"The reference leaves the sheet", DISP_E_TYPEMISMATCH);
    abs = true;
    return static_cast<int>(n);
  };
  if (j >= s.size() || Upper(s[j]) != u'R') return std::nullopt;
  ++j;
  auto row = number(r.RowAbs, baseRow, kMaxRows);
  if (!row || j >= s.size() || Upper(s[j]) != u'C') return std::nullopt;
  ++j;
  auto col = number(r.ColAbs, baseCol, kMaxColumns);
  if (!col) return std::nullopt;
  // A letter, digit or bracket right behind means the match was the start of a longer name or a
  // function call.
  if (j < s.size() && (IsLetter(s[j]) || IsDigit(s[j]) || s[j] == u'(')) return std::nullopt;
  r.Row = *row;
  r.Col = *col;
  i = j;
  return r;
}

// The $ signs or brackets follow toAbsolute alone; how the reference was written in the source is
// not consulted. In R1C1 style a relative row 3 seen from base row 5 becomes "R[-2]", and a zero
// offset is left out, giving plain "R".
String Emit(const Ref& r, int style, int toAbsolute, int baseRow, int baseCol) {
  const bool rowAbs = toAbsolute == xlAbsolute || toAbsolute == xlAbsRowRelColumn;
  const bool colAbs = toAbsolute == xlAbsolute || toAbsolute == xlRelRowAbsColumn;
  if (style == xlA1)
    return (colAbs ? u"$" : u"") + ColumnLetters(r.Col) + (rowAbs ? u"$" : u"") + Number(r.Row);
  const auto part = [&](char16_t letter, bool abs, int v, int base) {
    String out(1, letter);
    if (abs) return out + Number(v);
    if (v != base) out += u"[" + Number(v - base) + u"]";
    return out;
  };
  return part(u'R', rowAbs, r.Row, baseRow) + part(u'C', colAbs, r.Col, baseCol);
}

bool Joins(char16_t c) { return IsLetter(c) || IsDigit(c) || c == u'_' || c == u'.' || c == u'$'; }

}  // namespace

String ConvertReferences(const String& formula, int fromStyle, int toStyle, int toAbsolute, int baseRow, int baseCol) {
  if (fromStyle != xlA1 && fromStyle != xlR1C1)
    throw EOleSysError(u"Unknown reference style", DISP_E_TYPEMISMATCH);
  if (toStyle != xlA1 && toStyle != xlR1C1) throw EOleSysError(u"Unknown reference style", DISP_E_TYPEMISMATCH);
  if (toAbsolute < xlAbsolute || toAbsolute > xlRelative)
    throw EOleSysError(u"Unknown reference type", DISP_E_TYPEMISMATCH);
  String out;
  bool any = false;
  for (size_t i = 0; i < formula.size();) {
    const char16_t c = formula[i];
    if (c == u'"') {  // a string literal stays as it is
      // An unclosed literal runs to the end of the formula. A doubled quote inside a literal ends
      // one and at once starts the next, so its text is still copied unchanged.
      size_t j = formula.find(u'"', i + 1);
      j = j == String::npos ? formula.size() : j + 1;
      out.append(formula, i, j - i);
      i = j;
      continue;
    }
    // A reference may start only where the previous character can't belong to the same word; this
    // keeps the E3 in "2E3" from being read as a cell.
    const bool boundary = i == 0 || !Joins(formula[i - 1]);
    if (boundary) {
      size_t j = i;
      std::optional<Ref> r = fromStyle == xlA1 ? ParsePart(formula, j) : ParseR1C1(formula, j, baseRow, baseCol);
      // Both row and column are required, so "A:A" is copied unchanged, while "A1:B2" is converted
      // as two cells around a copied colon. The bracket test keeps "LOG10(" from being taken for a
      // cell.
      const bool cell = r && r->Row && r->Col && (j >= formula.size() || !(IsLetter(formula[j]) || formula[j] == u'('));
      if (cell) {
        out += Emit(*r, toStyle, toAbsolute, baseRow, baseCol);
        any = true;
        i = j;
        continue;
      }
    }
    out += c;
    ++i;
  }
  // A formula without a convertible cell, the empty one included, is an error and is not returned
  // as it came.
  if (!any) throw EOleSysError(u"No cell reference to convert in: " + formula, DISP_E_TYPEMISMATCH);
  return out;
}

}  // namespace Excel
