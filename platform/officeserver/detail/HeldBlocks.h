#pragma once
// Held cell writes grouped into rectangles, so that each rectangle is one block call of the
// office (XCellRangeData::setDataArray) instead of one call per cell.
#include <map>
#include <utility>
#include <vector>

namespace officeserver::detail {

template <class V>
struct HeldBlock {
  int Row1, Col1, Row2, Col2;   // 1-based, inclusive
  std::vector<std::vector<V>> Rows;
};

// The cells ((row, column) -> value) as rectangles covering each cell once: runs of
// neighbouring columns in a row, joined with the runs of the same columns in the rows below.
template <class V>
std::vector<HeldBlock<V>> Rectangles(const std::map<std::pair<int, int>, V>& cells) {
  std::vector<HeldBlock<V>> out;
  std::map<std::pair<int, int>, std::size_t> open;  // (col1, col2) -> rectangle ending in the last row
  auto it = cells.begin();
  while (it != cells.end()) {
    const int row = it->first.first;
    std::map<std::pair<int, int>, std::size_t> next;
    while (it != cells.end() && it->first.first == row) {
      const int c1 = it->first.second;
      std::vector<V> run;
      int c2 = c1;
      run.push_back(it->second);
      for (++it; it != cells.end() && it->first.first == row && it->first.second == c2 + 1; ++it) {
        ++c2;
        run.push_back(it->second);
      }
      const auto found = open.find({c1, c2});
      if (found != open.end() && out[found->second].Row2 == row - 1) {
        out[found->second].Row2 = row;
        out[found->second].Rows.push_back(std::move(run));
        next[{c1, c2}] = found->second;
      } else {
        out.push_back({row, c1, row, c2, {std::move(run)}});
        next[{c1, c2}] = out.size() - 1;
      }
    }
    open.swap(next);
  }
  return out;
}

}  // namespace officeserver::detail
