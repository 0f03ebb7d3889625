// Filling a table cell by cell, as the Word host's wdfPutCellText does it (Tables.Item, Cell,
// Range, Text per cell), against the office's own two calls per cell (getCellByPosition,
// setString) as the peer, in one headless office. 100 rows of 5 cells; the texts are the
// fields of bench/data/form-page.txt. Goal: at least 1,000 cells per second through the layer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/officeserver/WordApplication.h"
#include "platform/officeserver/detail/Document.h"

namespace {

using namespace officeserver::detail;
namespace text = css::text;

constexpr int kRows = 100, kCols = 5;

std::vector<String> Texts() {
  std::vector<String> out;
  std::ifstream in(std::string(HARBOR_BENCH_DATA) + "/form-page.txt");
  std::string line;
  while (std::getline(in, line) && out.size() < kRows * kCols) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t start = 0;
    while (start <= line.size() && out.size() < kRows * kCols) {
      const auto tab = line.find('\t', start);
      out.push_back(Utf8ToString(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  while (out.size() < kRows * kCols) out.push_back(u"セル" + IntToStr(static_cast<int>(out.size())));
  return out;
}

struct Office {
  TWordApplication App;
  std::shared_ptr<TWordDocument> Doc;
  Office() {
    TOfficeOptions o;
    o.Headless = true;
    if (!std::getenv("XDG_CACHE_HOME")) {
      static std::string root = (std::filesystem::temp_directory_path() / ("harbor-bench-office-" + std::to_string(::getpid()))).string();
      o.ProfileRoot = Utf8ToString(root);
    }
    SetOfficeOptions(o);
    App.SetConnectKind(ckNewInstance);
    App.Connect();
    Doc = App.Documents().Add();
  }
  // A new table of kRows x kCols at the end of the document; returns its 1-based index.
  int NewTable() {
    return Doc->Core().Call(u"bench", [&] {
      Reference<text::XTextDocument> td(Doc->Core().Doc(), UNO_QUERY_THROW);
      Reference<css::lang::XMultiServiceFactory> fac(td, UNO_QUERY_THROW);
      Reference<text::XTextTable> t(fac->createInstance("com.sun.star.text.TextTable"), UNO_QUERY_THROW);
      t->initialize(kRows, kCols);
      auto body = td->getText();
      body->insertTextContent(body->getEnd(), Reference<text::XTextContent>(t, UNO_QUERY_THROW), false);
      Reference<text::XTextTablesSupplier> s(td, UNO_QUERY_THROW);
      return static_cast<int>(s->getTextTables()->getElementNames().getLength());
    });
  }
  Reference<text::XTextTable> Table(int index) {
    return Doc->Core().Call(u"bench", [&] {
      Reference<text::XTextTablesSupplier> s(Doc->Core().Doc(), UNO_QUERY_THROW);
      Reference<css::container::XIndexAccess> all(s->getTextTables(), UNO_QUERY_THROW);
      return Reference<text::XTextTable>(all->getByIndex(index - 1), UNO_QUERY_THROW);
    });
  }
};

Office& TheOffice() {
  static Office office;
  return office;
}

// The host's loop, then one read through the layer: the layer holds the texts and writes them
// in blocks when the burst ends, so the time counts until they are in the document.
void FillThroughTheLayer(Office& o, int table, const std::vector<String>& texts) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      o.Doc->Tables()->Item(table)->Cell(r, c)->Range()->SetText(texts[static_cast<std::size_t>((r - 1) * kCols + c - 1)]);
  if (o.Doc->Tables()->Item(table)->Cell(kRows, kCols)->Range()->Text() != texts.back() + u"\a") std::abort();
}

void FillWithTheOfficesCalls(Office& o, int table, const std::vector<String>& texts) {
  auto t = o.Table(table);
  o.Doc->Core().Call(u"bench", [&] {
    Reference<css::table::XCellRange> cr(t, UNO_QUERY_THROW);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        Reference<text::XText> cell(cr->getCellByPosition(c, r), UNO_QUERY_THROW);
        cell->setString(ToOU(texts[static_cast<std::size_t>(r * kCols + c)]));
      }
    return 0;
  });
}

// The same with the document's views locked (lockControllers) over the burst: how much of the
// office's time per cell is the relayout and repaint after each write.
void FillWithTheOfficesCallsLocked(Office& o, int table, const std::vector<String>& texts) {
  Reference<css::frame::XModel> model(o.Doc->Core().Doc(), UNO_QUERY_THROW);
  o.Doc->Core().Call(u"bench", [&] {
    model->lockControllers();
    return 0;
  });
  FillWithTheOfficesCalls(o, table, texts);
  o.Doc->Core().Call(u"bench", [&] {
    model->unlockControllers();
    return 0;
  });
}

void BM_FillTableOfficeCallsViewsLocked(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto& o = TheOffice();
  const auto texts = Texts();
  double locked = 0, plain = 0;
  for (auto _ : state) {
    const int a = o.NewTable();
    const auto t0 = Clock::now();
    FillWithTheOfficesCallsLocked(o, a, texts);
    const auto t1 = Clock::now();
    const int b = o.NewTable();
    const auto t2 = Clock::now();
    FillWithTheOfficesCalls(o, b, texts);
    const auto t3 = Clock::now();
    locked += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["locked cells/s"] = locked > 0 ? static_cast<double>(state.iterations()) * kRows * kCols / locked : 0;
  state.counters["plain cells/s"] = plain > 0 ? static_cast<double>(state.iterations()) * kRows * kCols / plain : 0;
}
BENCHMARK(BM_FillTableOfficeCallsViewsLocked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Each iteration fills a new table through the layer, then another one with the office's own
// two calls per cell: "ratio" = the layer's time / the peer's, "cells/s" the layer's rate.
void BM_FillTableCellByCell(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto& o = TheOffice();
  const auto texts = Texts();
  double layer = 0, peer = 0;
  for (auto _ : state) {
    const int a = o.NewTable();
    const auto t0 = Clock::now();
    FillThroughTheLayer(o, a, texts);
    const auto t1 = Clock::now();
    const int b = o.NewTable();
    const auto t2 = Clock::now();
    FillWithTheOfficesCalls(o, b, texts);
    const auto t3 = Clock::now();
    layer += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio"] = peer > 0 ? layer / peer : 0;
  state.counters["cells/s"] = layer > 0 ? static_cast<double>(state.iterations()) * kRows * kCols / layer : 0;
  state.counters["peer cells/s"] = peer > 0 ? static_cast<double>(state.iterations()) * kRows * kCols / peer : 0;
}
BENCHMARK(BM_FillTableCellByCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The office's own block call: the whole table in one setDataArray.
void FillWithOneBlockCall(Office& o, int table, const std::vector<String>& texts) {
  auto t = o.Table(table);
  o.Doc->Core().Call(u"bench", [&] {
    Reference<css::table::XCellRange> cr(t, UNO_QUERY_THROW);
    Reference<css::sheet::XCellRangeData> data(cr->getCellRangeByPosition(0, 0, kCols - 1, kRows - 1), UNO_QUERY_THROW);
    Sequence<Sequence<Any>> rows(kRows);
    for (int r = 0; r < kRows; ++r) {
      Sequence<Any> row(kCols);
      for (int c = 0; c < kCols; ++c) row.getArray()[c] <<= ToOU(texts[static_cast<std::size_t>(r * kCols + c)]);
      rows.getArray()[r] = row;
    }
    data->setDataArray(rows);
    return 0;
  });
}

void BM_FillTableOneBlockCall(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto& o = TheOffice();
  const auto texts = Texts();
  double block = 0;
  for (auto _ : state) {
    const int a = o.NewTable();
    const auto t0 = Clock::now();
    FillWithOneBlockCall(o, a, texts);
    const auto t1 = Clock::now();
    block += std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["cells/s"] = block > 0 ? static_cast<double>(state.iterations()) * kRows * kCols / block : 0;
}
BENCHMARK(BM_FillTableOneBlockCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One call's round trip to the office (a cell looked up), for scale.
void BM_OneCallRoundTrip(benchmark::State& state) {
  auto& o = TheOffice();
  auto t = o.Table(o.NewTable());
  Reference<css::table::XCellRange> cr(t, UNO_QUERY_THROW);
  for (auto _ : state) benchmark::DoNotOptimize(cr->getCellByPosition(1, 1));
}
BENCHMARK(BM_OneCallRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
