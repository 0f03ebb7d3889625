// The office behind the automation layer, headless: starting it (fresh and warm profile), a
// new frame against a new process (the choice of one shared process), opening and saving
// documents in both formats, one property round trip, and filling a table cell by cell
// (goal: at least 1,000 cells per second). The document text comes from bench/data.
// Until the sample documents exist, the opened documents are generated here from the corpus.
#include <benchmark/benchmark.h>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/style/BreakType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/TextFile.h"
#include "platform/officeserver/WordApplication.h"
#include "platform/officeserver/detail/Document.h"

namespace fs = std::filesystem;
using namespace officeserver::detail;

namespace {

fs::path TempDir(const char* stem) {
  std::string t = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!::mkdtemp(t.data())) std::abort();
  return t;
}

// One folder for the run: the warm profile and the documents; removed at the end.
const fs::path& RunDir() {
  static const fs::path dir = TempDir("harbor-office-bench");
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup;
  return dir;
}

TOfficeOptions Options(const fs::path& profileRoot) {
  TOfficeOptions o;
  o.Headless = true;
  o.ProfileRoot = Utf8ToString(profileRoot.string());
  return o;
}

std::vector<String> CorpusLines(std::size_t n) {
  std::ifstream in(HARBOR_BENCH_DATA "/ja-corpus.txt");
  std::vector<String> lines;
  std::string line;
  while (lines.size() < n && std::getline(in, line))
    if (!line.empty()) lines.push_back(Utf8ToString(line));
  if (lines.empty()) lines.push_back(u"帳票");
  return lines;
}

void StartAndStop(const fs::path& root) {
  auto inst = OfficeInstance::Start(Options(root));
  inst->Shutdown();
}

void BM_OfficeStartFreshProfile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = TempDir("harbor-office-fresh");
    state.ResumeTiming();
    StartAndStop(root);
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(root, ec);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OfficeStartFreshProfile)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OfficeStartWarmProfile(benchmark::State& state) {
  const fs::path root = RunDir() / "warm";
  StartAndStop(root);  // makes the profile
  for (auto _ : state) StartAndStop(root);
}
BENCHMARK(BM_OfficeStartWarmProfile)->Unit(benchmark::kMillisecond)->Iterations(4);

// The shared office of the remaining benchmarks.
void UseSharedOffice() { SetOfficeOptions(Options(RunDir() / "shared")); }

// A new connection as the layer makes it (a frame of the shared process and a blank document)
// against a new process for it; the ratio says what sharing saves.
void BM_NewConnectionFrameVsProcess(benchmark::State& state) {
  UseSharedOffice();
  TWordApplication keep;  // keeps the shared process up
  keep.Connect();
  double frameMs = 0, processMs = 0;
  int n = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    {
      TWordApplication app;
      app.SetConnectKind(ckNewInstance);
      app.Connect();
      app.Documents().Add();
      app.Quit();
    }
    auto t1 = std::chrono::steady_clock::now();
    {
      auto inst = OfficeInstance::Start(Options(RunDir() / "own"));
      auto core = std::make_shared<ConnectionCore>(TOfficeAppKind::WordProcessor, inst);
      core->LoadDocument(u"private:factory/swriter", {});
      core.reset();
      inst->Shutdown();
    }
    auto t2 = std::chrono::steady_clock::now();
    frameMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    processMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    ++n;
  }
  state.counters["frame_ms"] = frameMs / n;
  state.counters["process_ms"] = processMs / n;
  state.counters["process_per_frame"] = processMs / frameMs;
  keep.Quit();
}
BENCHMARK(BM_NewConnectionFrameVsProcess)->Unit(benchmark::kMillisecond)->Iterations(3);

// A three-page document of corpus text with a table, in both formats.
// The launcher's sample document (made at build time from app/samples), copied into the run's
// folder so that the office's lock files stay out of the build tree; the .docx form is that
// same document saved by the office.
const String& SampleFile(int format) {
  static std::map<int, String> files;
  auto it = files.find(format);
  if (it != files.end()) return it->second;
  const fs::path doc = RunDir() / "AWordTest.doc";
  if (!fs::exists(doc)) fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AWordTest.doc", doc);
  if (format == wdFormatDocument) return files[format] = Utf8ToString(doc.string());
  UseSharedOffice();
  TWordApplication app;
  auto opened = app.Documents().Open(Utf8ToString(doc.string()));
  const String path = Utf8ToString((RunDir() / "AWordTest.docx").string());
  opened->SaveAs(path, format);
  app.Quit();
  return files[format] = path;
}

void BM_OpenDocument(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const String path = SampleFile(format);
  UseSharedOffice();
  TWordApplication app;
  app.Connect();
  for (auto _ : state) {
    auto doc = app.Documents().Open(path);
    state.PauseTiming();
    doc->Close();
    state.ResumeTiming();
  }
  state.SetLabel(format == wdFormatDocument ? ".doc" : ".docx");
  app.Quit();
}
BENCHMARK(BM_OpenDocument)->Arg(wdFormatDocument)->Arg(wdFormatXMLDocument)->Unit(benchmark::kMillisecond);

void BM_SaveAs(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  UseSharedOffice();
  TWordApplication app;
  auto doc = app.Documents().Open(SampleFile(wdFormatDocument));
  const String out = Utf8ToString((RunDir() / (format == wdFormatDocument ? "saved.doc" : "saved.docx")).string());
  for (auto _ : state) doc->SaveAs(out, format);
  state.SetLabel(format == wdFormatDocument ? ".doc" : ".docx");
  app.Quit();
}
BENCHMARK(BM_SaveAs)->Arg(wdFormatDocument)->Arg(wdFormatXMLDocument)->Unit(benchmark::kMillisecond);

// One call there and back: the document's Saved property.
void BM_PropertyRoundTrip(benchmark::State& state) {
  UseSharedOffice();
  TWordApplication app;
  auto doc = app.Documents().Add();
  for (auto _ : state) benchmark::DoNotOptimize(doc->Saved());
  app.Quit();
}
BENCHMARK(BM_PropertyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: the same call straight over the bridge, without the layer's deadline and checks.
void BM_PropertyRoundTripBare(benchmark::State& state) {
  UseSharedOffice();
  TWordApplication app;
  auto doc = app.Documents().Add();
  Reference<css::util::XModifiable> m(doc->Core().Doc(), UNO_QUERY_THROW);
  for (auto _ : state) benchmark::DoNotOptimize(m->isModified());
  app.Quit();
}
BENCHMARK(BM_PropertyRoundTripBare)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 100 rows of 5 cells, each cell written on its own, as a host form fills a table.
void BM_FillTableRowsCellByCell(benchmark::State& state) {
  UseSharedOffice();
  TWordApplication app;
  auto lines = CorpusLines(5);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = app.Documents().Add();
    auto& core = doc->Core();
    Reference<css::text::XTextTable> table;
    core.Call(u"bench", [&] {
      Reference<css::lang::XMultiServiceFactory> f(core.Doc(), UNO_QUERY_THROW);
      table.set(f->createInstance("com.sun.star.text.TextTable"), UNO_QUERY_THROW);
      table->initialize(100, 5);
      Reference<css::text::XTextDocument> t(core.Doc(), UNO_QUERY_THROW);
      auto text = t->getText();
      text->insertTextContent(text->getEnd(), Reference<css::text::XTextContent>(table, UNO_QUERY_THROW), false);
    });
    Reference<css::table::XCellRange> cells(table, UNO_QUERY_THROW);
    // 0 as a host writes cells; 1 the same with the view locked (the layer's screen-updating
    // switch); 2 and 3 the two halves of it alone: finding the cells, writing found cells.
    const bool locked = state.range(0) == 1 || state.range(0) == 2;
    Reference<css::frame::XModel> model = doc->Core().Model();
    state.ResumeTiming();
    Reference<css::document::XActionLockable> actions(core.Doc(), UNO_QUERY);
    if (locked) {
      model->lockControllers();
      if (actions.is()) actions->addActionLock();
    }
    if (state.range(0) == 2) {
      std::vector<Reference<css::table::XCell>> got;
      for (sal_Int32 r = 0; r < 100; ++r)
        for (sal_Int32 c = 0; c < 5; ++c) got.push_back(cells->getCellByPosition(c, r));
    } else if (state.range(0) == 3) {
      state.PauseTiming();
      std::vector<Reference<css::text::XText>> got;
      for (sal_Int32 r = 0; r < 100; ++r)
        for (sal_Int32 c = 0; c < 5; ++c) got.emplace_back(cells->getCellByPosition(c, r), UNO_QUERY_THROW);
      state.ResumeTiming();
      for (auto& g : got) g->setString(ToOU(lines[0]));
    } else
    for (sal_Int32 r = 0; r < 100; ++r)
      for (sal_Int32 c = 0; c < 5; ++c)
        core.Call(u"Cell.Range.Text", [&] {
          Reference<css::text::XText> cell(cells->getCellByPosition(c, r), UNO_QUERY_THROW);
          cell->setString(ToOU(lines[static_cast<std::size_t>(c) % lines.size()]));
        });
    if (locked) {
      if (actions.is()) actions->removeActionLock();
      model->unlockControllers();
    }
    state.PauseTiming();
    doc->Close();
    state.ResumeTiming();
  }
  static const char* labels[] = {"as is", "view locked", "getCellByPosition only", "setString only"};
  state.SetLabel(labels[state.range(0)]);
  state.SetItemsProcessed(state.iterations() * 500);
  state.counters["cells_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * 500), benchmark::Counter::kIsRate);
  app.Quit();
}
BENCHMARK(BM_FillTableRowsCellByCell)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
