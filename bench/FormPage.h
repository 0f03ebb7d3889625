/*
 * Parses a tab-separated page description into a list of operations and replays it on a preview
 * object. The first call reads the file and keeps the result for the life of the program, so later
 * drawing needs no file access. Row order matters: font, pen and brush rows set the state that
 * later shapes and text use.
 */
#pragma once
// The standard form page (bench/data/form-page.txt): read once, drawn with the preview engine's
// own methods. Shared by the benchmarks and the tests that compare printed output.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "preview/zxPrev.h"

#ifndef HARBOR_BENCH_DATA
#error "HARBOR_BENCH_DATA names the folder of form-page.txt"
#endif

namespace formpage {

struct Op {
  std::string Kind;
  std::vector<std::string> Fields;
  std::vector<int> Ints;  // the fields read as numbers once (0 where one is not a number)
  std::vector<bool> IsInt;
  // A field not stored as a whole number is parsed again here, so plain text raises
  // invalid_argument and a missing index out_of_range instead of passing as 0.
  int Int(std::size_t i) const { return i < IsInt.size() && IsInt[i] ? Ints[i] : std::stoi(Fields.at(i), nullptr, 0); }
};

inline const std::vector<Op>& FormPage() {
  static const std::vector<Op> ops = [] {
    std::vector<Op> out;
    // If the file cannot be opened, the loop reads nothing and the page stays empty for the whole
    // run.
    std::ifstream in(HARBOR_BENCH_DATA "/form-page.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::stringstream s(line);
      Op op;
      std::getline(s, op.Kind, '\t');
      for (std::string f; std::getline(s, f, '\t');) {
        op.Fields.push_back(f);
        // Drawing the page reads its numbers, not its text, a thousand times over.
        std::size_t used = 0;
        int v = 0;
        try {
          v = std::stoi(f, &used, 0);
        } catch (const std::exception&) {
          used = 0;
        }
        op.Ints.push_back(v);
        // True only when the whole field was consumed: "0x10" gives 16 with used 4, while "12px"
        // stops at 2 of 4. An empty field leaves used equal to its size, hence the second test.
        op.IsInt.push_back(used == f.size() && !f.empty());
      }
      out.push_back(op);
    }
    return out;
  }();
  return ops;
}

// Takes 0xRRGGBB and returns red in the low byte: 0x102030 becomes 0x302010.
inline TColor FromRgb(int rgb) { return static_cast<TColor>(RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb))); }

// The page with the engine's own drawing methods.
inline void DrawForm(TCustomzxPrev& prev) {
  for (const Op& op : FormPage()) {
    if (op.Kind == "font") {
      prev.FontName(Utf8ToString(op.Fields.at(0)));
      prev.FontHeight(op.Int(1));
    } else if (op.Kind == "pen") {
      prev.PenWidth(op.Int(0));
      prev.PenColor(FromRgb(op.Int(1)));
    } else if (op.Kind == "brush") {
      // Any word but solid means clear, and the colour field may be left out.
      prev.BrushStyle(op.Fields.at(0) == "solid" ? bsSolid : bsClear);
      if (op.Fields.size() > 1) prev.BrushColor(FromRgb(op.Int(1)));
    } else if (op.Kind == "rect") {
      prev.Rectangle(op.Int(0), op.Int(1), op.Int(2), op.Int(3));
    } else if (op.Kind == "line") {
      prev.Line(op.Int(0), op.Int(1), op.Int(2), op.Int(3));
    } else if (op.Kind == "text") {
      prev.TextOut(op.Int(0), op.Int(1), Utf8ToString(op.Fields.at(2)));
    } else if (op.Kind == "box") {
      const String text = Utf8ToString(op.Fields.at(5));
      const int x1 = op.Int(1), x2 = op.Int(2), y1 = op.Int(3), y2 = op.Int(4);
      const std::string& a = op.Fields.at(0);
      // The first letter is horizontal, the second vertical; an unmatched code falls through to
      // right bottom.
      if (a == "LT") prev.TextRectLT(x1, x2, y1, y2, text);
      else if (a == "CT") prev.TextRectCT(x1, x2, y1, y2, text);
      else if (a == "RT") prev.TextRectRT(x1, x2, y1, y2, text);
      else if (a == "LC") prev.TextRectLC(x1, x2, y1, y2, text);
      else if (a == "CC") prev.TextRectCC(x1, x2, y1, y2, text);
      else if (a == "RC") prev.TextRectRC(x1, x2, y1, y2, text);
      else if (a == "LB") prev.TextRectLB(x1, x2, y1, y2, text);
      else if (a == "CB") prev.TextRectCB(x1, x2, y1, y2, text);
      else prev.TextRectRB(x1, x2, y1, y2, text);
    }
  }
}

}  // namespace formpage
