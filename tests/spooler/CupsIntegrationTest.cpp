// Against the private scheduler of scripts/lib/cups-test-env.sh only: CUPS_SERVER must name its
// socket. Printers there: PDF (cups-pdf, default) and PS (generic PostScript into a file).
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/Exceptions.h"
#include "platform/gdi/Gdi.h"
#include "platform/spooler/PrintJob.h"
#include "platform/spooler/Spooler.h"
#include "platform/vcl/Printers.h"

namespace {

namespace fs = std::filesystem;

// An unset variable and one set to nothing both come back as "", so callers only have to test for
// empty.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Why the scheduler cannot be used, or empty.
std::string PrivateSchedulerProblem() {
  const std::string server = Env("CUPS_SERVER");
  const char* how = " (start one with scripts/lib/cups-test-env.sh start <dir> and export what it prints)";
  // Only an absolute path passes. CUPS_SERVER may also hold a host name such as localhost, which
  // would lead the tests to a scheduler on the network instead of a socket file.
  if (server.empty() || server[0] != '/') return "CUPS_SERVER is not set to a private socket" + std::string(how);
  // Both spellings are refused because /var/run is usually a link to /run; the comparison is on
  // the text of the path, not on the file behind it.
  if (server == "/run/cups/cups.sock" || server == "/var/run/cups/cups.sock")
    return "CUPS_SERVER names the system scheduler's socket " + server + how;
  // Looks at the file's type without connecting, so a plain file or a folder at that path is
  // turned down here with a clear message.
  struct stat st;
  if (::stat(server.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "no scheduler socket at " + server + how;
  // The tests look for results in these two places: the PDF variable names a folder that is
  // searched for new files, the PS one a single file that is read whole.
  if (Env("HARBOR_CUPS_PDF_OUT").empty() || Env("HARBOR_CUPS_PS_OUT").empty())
    return "HARBOR_CUPS_PDF_OUT and HARBOR_CUPS_PS_OUT are not set" + std::string(how);
  return {};
}

// Gives each test an empty configuration folder and the cups backend. The printers themselves are
// shared with whatever else uses the same scheduler, so tests must recognise their own output.
class CupsPrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string problem = PrivateSchedulerProblem();
    // GTEST_FAIL returns from SetUp; gtest then leaves out the test body but still calls TearDown.
    if (!problem.empty()) GTEST_FAIL() << problem;
    // One folder per process: two test runs at once run the same case side by side.
    FConfig = fs::path(::testing::TempDir()) / ("cups-forms-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                                "-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an earlier run could otherwise bring its stored
    // forms into this one.
    fs::remove_all(FConfig);
    fs::create_directories(FConfig);
    ::setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
    ::setenv("HARBOR_PRINTER_BACKEND", "cups", 1);
    ::unsetenv("HARBOR_VIRTUAL_PRINTERS");
    // Comes after the environment changes, so that printer state built from here on meets the cups
    // backend and the empty folder.
    ResetPrinterForTests();
  }
  void TearDown() override {
    ResetPrinterForTests();
    ::unsetenv("HARBOR_PRINTER_BACKEND");
    fs::remove_all(FConfig);
  }
  // Stands in for the user's configuration folder; forms added by a test land below it in
  // harbor/forms.
  fs::path FConfig;
};

// Asks twice, as DocumentPropertiesW is meant to be used: mode 0 returns the bytes needed,
// DM_OUT_BUFFER fills them with the printer's defaults. A size of zero or less gives an empty
// vector, which must be checked before Head is used on it.
std::vector<BYTE> DefaultBlock(const char16_t* printer) {
  const LONG size = DocumentPropertiesW(nullptr, nullptr, printer, nullptr, nullptr, 0);
  std::vector<BYTE> block(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (!block.empty())
    DocumentPropertiesW(nullptr, nullptr, printer, reinterpret_cast<DEVMODEW*>(block.data()), nullptr, DM_OUT_BUFFER);
  return block;
}
// A view into the vector, not a copy: writing through it changes the block. It needs a block of at
// least sizeof(DEVMODEW) bytes and is void once the vector is resized.
DEVMODEW& Head(std::vector<BYTE>& b) { return *reinterpret_cast<DEVMODEW*>(b.data()); }

// For capabilities whose entries are single WORDs, such as DC_PAPERS and DC_BINS. Without a buffer
// the call returns the number of entries; -1 for an unknown printer ends as an empty vector. The
// cast is needed because the function takes one pointer type for all capabilities.
std::vector<WORD> Words(const char16_t* printer, WORD cap) {
  const int n = DeviceCapabilitiesW(printer, nullptr, cap, nullptr, nullptr);
  std::vector<WORD> v(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (n > 0) DeviceCapabilitiesW(printer, nullptr, cap, reinterpret_cast<WCHAR*>(v.data()), nullptr);
  return v;
}

// The names come back in one buffer as slots of `width` characters, 64 for papers and 24 for bins.
// With 24, name 2 starts at character 48. A wrong width would overrun the buffer or cut names
// apart, and each name has to end with a null inside its slot.
std::vector<String> Names(const char16_t* printer, WORD cap, std::size_t width) {
  const int n = DeviceCapabilitiesW(printer, nullptr, cap, nullptr, nullptr);
  std::vector<WCHAR> buf(n > 0 ? static_cast<std::size_t>(n) * width : 0);
  if (n > 0) DeviceCapabilitiesW(printer, nullptr, cap, buf.data(), nullptr);
  std::vector<String> out;
  for (int i = 0; i < n; ++i) out.emplace_back(buf.data() + static_cast<std::size_t>(i) * width);
  return out;
}

// Waits until the scheduler has no unfinished job left on the printer.
bool WaitForJobs(const char* printer) {
  // The steady clock keeps the 60 second limit right even if the system time is changed meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    // Each round opens its own connection, with 5000 ms to connect, and closes it again.
    // cupsServer() takes the socket from CUPS_SERVER. No connection ends the wait at once with
    // false.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    if (http == nullptr) return false;
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, so jobs of a test run going on beside this one are
    // waited for too. A failed request returns -1, which is not 0, so the loop tries again until
    // the deadline.
    const int active = cupsGetJobs2(http, &jobs, printer, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(active, jobs);
    httpClose(http);
    if (active == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Returns full paths, so that a set taken before a job can be compared with one taken after it.
// Subfolders are searched as well, and with `ec` a folder that cannot be opened gives an empty set
// instead of an exception.
std::set<std::string> PdfOutputs() {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(Env("HARBOR_CUPS_PDF_OUT"), ec))
    if (e.path().extension() == ".pdf") files.insert(e.path().string());
  return files;
}

// The file of the job with this title (letters and digits only, so that cups-pdf keeps it in
// the file name) that appeared since `before`, once the job is done. Tests may run at once.
std::string NewPdf(const std::set<std::string>& before, const std::string& title) {
  if (!WaitForJobs("PDF")) return {};
  // Allows up to 50 x 100 ms, about 5 seconds, for the file to show up after the queue has become
  // empty. The title alone would not do, since a file from an earlier run can carry the same one;
  // `before` rules those out.
  for (int i = 0; i < 50; ++i) {
    for (const std::string& f : PdfOutputs())
      if (!before.count(f) && fs::path(f).filename().string().find(title) != std::string::npos) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// The starting values match no real document, so if pdfinfo cannot be run or reports an error, the
// expectations on pages and size fail.
struct PdfFacts {
  int pages = -1;
  double width = 0, height = 0;
};

// What pdfinfo says about a file: page count and the first page's size in points.
PdfFacts PdfInfo(const std::string& path) {
  PdfFacts f;
  // Error messages are led into the same pipe, where they match neither pattern below and are
  // dropped.
  const std::string command = "pdfinfo '" + path + "' 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return f;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    // A blank in the format matches any run of blanks, so pdfinfo's padded columns are read: "Page
    // size:      595 x 842 pts" gives 595 and 842. A line that does not match leaves the values as
    // they are.
    std::sscanf(line, "Pages: %d", &f.pages);
    std::sscanf(line, "Page size: %lf x %lf", &f.width, &f.height);
  }
  ::pclose(p);
  return f;
}

// A file that cannot be opened reads as an empty string, which the caller tests for.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(CupsPrinters, ListsPrintersWithTheirPapersAndBins) {
  DWORD needed = 0, count = 0;
  // Has no buffer on purpose: its result is ignored and only the byte count in `needed` is used
  // for the second call.
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed, &needed,
                            &count));
  // Must hold before info[0] and info[1] are touched, hence ASSERT rather than EXPECT.
  ASSERT_EQ(count, 2u);
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  EXPECT_EQ(String(info[0].pPrinterName), u"PDF");  // the scheduler's order
  EXPECT_EQ(String(info[1].pPrinterName), u"PS");
  EXPECT_EQ(info[0].Attributes, DWORD{PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT});
  EXPECT_EQ(info[1].Attributes, DWORD{PRINTER_ATTRIBUTE_LOCAL});
  WCHAR def[64];
  // On entry the size is the room in `def`, counted in characters.
  DWORD size = 64;
  ASSERT_TRUE(GetDefaultPrinterW(def, &size));
  EXPECT_EQ(String(def), u"PDF");

  for (const char16_t* p : {u"PDF", u"PS"}) {
    const auto papers = Words(p, DC_PAPERS);
    const auto paperNames = Names(p, DC_PAPERNAMES, 64);
    const auto bins = Words(p, DC_BINS);
    const auto binNames = Names(p, DC_BINNAMES, 24);
    // Codes and names are parallel lists, joined only by their index; the loops below rely on the
    // equal lengths.
    ASSERT_EQ(papers.size(), paperNames.size());
    ASSERT_EQ(bins.size(), binNames.size());
    std::cout << StringToUtf8(p) << ": " << papers.size() << " papers, " << bins.size() << " bins\n";
    for (std::size_t i = 0; i < papers.size(); ++i) std::cout << "  paper " << papers[i] << " " << StringToUtf8(paperNames[i]) << "\n";
    for (std::size_t i = 0; i < bins.size(); ++i) std::cout << "  bin " << bins[i] << " " << StringToUtf8(binNames[i]) << "\n";
    gdi::PageGeometry g;
    // No block is given, so the geometry is that of the printer's default settings.
    ASSERT_TRUE(spooler::GetPageGeometry(p, nullptr, 0, g));
    std::cout << "  default sheet " << g.SheetWidth << " x " << g.SheetHeight << " px at " << g.DpiX << " x " << g.DpiY
              << " dpi, printable " << g.PrintableWidth << " x " << g.PrintableHeight << " at (" << g.OffsetX << ", "
              << g.OffsetY << ")\n";
  }
  // The PostScript printer's papers come back as their codes and the table's names.
  const auto papers = Words(u"PS", DC_PAPERS);
  for (WORD code : {DMPAPER_A4, DMPAPER_A3, DMPAPER_A5, DMPAPER_B5, DMPAPER_LETTER})
    EXPECT_NE(std::find(papers.begin(), papers.end(), code), papers.end()) << code;
  const auto names = Names(u"PS", DC_PAPERNAMES, 64);
  EXPECT_NE(std::find(names.begin(), names.end(), u"A4 210 x 297 mm"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), u"B5 (JIS) 182 x 257 mm"), names.end());
  EXPECT_EQ(Words(u"PS", DC_BINS), (std::vector<WORD>{DMBIN_AUTO, DMBIN_UPPER, DMBIN_MANUAL}));
  EXPECT_EQ(Names(u"PS", DC_BINNAMES, 24), (std::vector<String>{u"自動選択", u"上段トレイ", u"手差し"}));
  EXPECT_EQ(Words(u"PDF", DC_BINS), (std::vector<WORD>{DMBIN_AUTO}));  // names no source: one bin

  EXPECT_EQ(DeviceCapabilitiesW(u"PS", nullptr, DC_DUPLEX, nullptr, nullptr), 1);
  EXPECT_EQ(DeviceCapabilitiesW(u"PDF", nullptr, DC_DUPLEX, nullptr, nullptr), 0);
  EXPECT_EQ(DeviceCapabilitiesW(u"PDF", nullptr, DC_COLORDEVICE, nullptr, nullptr), 1);
  EXPECT_EQ(DeviceCapabilitiesW(u"PDF", nullptr, DC_COLLATE, nullptr, nullptr), 1);
  EXPECT_EQ(DeviceCapabilitiesW(u"PDF", nullptr, DC_COPIES, nullptr, nullptr), 9999);
  // With a null buffer the result is the number of resolutions. The geometry test needs at least
  // two of them, 300 and 600 dpi.
  EXPECT_GE(DeviceCapabilitiesW(u"PDF", nullptr, DC_ENUMRESOLUTIONS, nullptr, nullptr), 2);
  // An unknown printer is told apart from one that lacks a feature: -1 here, 0 for the PDF
  // printer's duplex above.
  EXPECT_EQ(DeviceCapabilitiesW(u"NoSuchQueue", nullptr, DC_PAPERS, nullptr, nullptr), -1);
}

TEST_F(CupsPrinters, GeometryFromMediaMarginsAndResolution) {
  struct Case {
    const char16_t* printer;
    short orientation;
    // Expected pixels: sheet size, offset of the printable area, size of the printable area. For
    // PS, 12 pt / 72 x 300 = 50 on every side, so the width is 2480 - 2 x 50 = 2380.
    int w, h, x, y, pw, ph;
  };
  // A4 snapped to 210 x 297 mm at 300 dpi: 2480 x 3508. The PostScript printer's 12 pt
  // margins (4.23 mm) are 50 pixels; in landscape they turn with the sheet.
  const Case cases[] = {{u"PDF", DMORIENT_PORTRAIT, 2480, 3508, 0, 0, 2480, 3508},
                        {u"PS", DMORIENT_PORTRAIT, 2480, 3508, 50, 50, 2380, 3408},
                        {u"PS", DMORIENT_LANDSCAPE, 3508, 2480, 50, 50, 3408, 2380}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.printer) + (c.orientation == DMORIENT_LANDSCAPE ? " landscape" : " portrait"));
    std::vector<BYTE> block = DefaultBlock(c.printer);
    ASSERT_FALSE(block.empty());
    // The table's pixel numbers hold only for A4 at 300 dpi, so both defaults are checked before
    // they are relied on.
    EXPECT_EQ(Head(block).dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(Head(block).dmPrintQuality, 300);
    Head(block).dmOrientation = c.orientation;
    gdi::PageGeometry g;
    ASSERT_TRUE(spooler::GetPageGeometry(c.printer, &Head(block), block.size(), g));
    EXPECT_EQ(g.DpiX, 300);
    EXPECT_EQ(g.SheetWidth, c.w);
    EXPECT_EQ(g.SheetHeight, c.h);
    EXPECT_EQ(g.OffsetX, c.x);
    EXPECT_EQ(g.OffsetY, c.y);
    EXPECT_EQ(g.PrintableWidth, c.pw);
    EXPECT_EQ(g.PrintableHeight, c.ph);
  }
  // Through the printer object: a higher resolution the PDF printer offers.
  TPrinter* p = Printer();
  ASSERT_EQ(p->Printers()[p->PrinterIndex()], u"PDF");
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  p->GetPrinter(device, driver, port, h);
  EXPECT_EQ(String(port), u"cups-pdf:/");
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(h));
  // The handle leads to the printer object's own settings: the change takes effect without handing
  // the block back, as the device values read after the unlock show.
  dm->dmPrintQuality = dm->dmYResolution = 600;
  GlobalUnlock(h);
  EXPECT_EQ(GetDeviceCaps(p->Handle(), LOGPIXELSX), 600);
  // 210 mm / 25.4 x 600 = 4960.6, rounded to 4961.
  EXPECT_EQ(GetDeviceCaps(p->Handle(), PHYSICALWIDTH), 4961);
  // HORZSIZE is in millimetres, so it stays the same at any resolution; it equals the paper width
  // because this printer has no margins.
  EXPECT_EQ(GetDeviceCaps(p->Handle(), HORZSIZE), 210);
}

TEST_F(CupsPrinters, DocumentPropertiesChangesPaperBinOrientationCopies) {
  std::vector<BYTE> in = DefaultBlock(u"PS");
  // 220 bytes is the size of the Windows DEVMODEW with two-byte characters, so the block has no
  // driver data behind it.
  ASSERT_EQ(in.size(), 220u);
  Head(in).dmPaperSize = DMPAPER_A5;
  Head(in).dmDefaultSource = DMBIN_MANUAL;
  Head(in).dmOrientation = DMORIENT_LANDSCAPE;
  Head(in).dmCopies = 3;
  Head(in).dmDuplex = DMDUP_VERTICAL;
  // Starts zeroed, so what is found in it afterwards was put there by the call.
  std::vector<BYTE> out(in.size());
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, u"PS", &Head(out), &Head(in), DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(Head(out).dmPaperSize, DMPAPER_A5);
  // The form name was not set by the test; it has to follow from the paper code.
  EXPECT_EQ(String(Head(out).dmFormName), u"A5 148 x 210 mm");
  EXPECT_EQ(Head(out).dmDefaultSource, DMBIN_MANUAL);
  EXPECT_EQ(Head(out).dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Head(out).dmCopies, 3);
  EXPECT_EQ(Head(out).dmDuplex, DMDUP_VERTICAL);
  // What the printer does not offer falls back: a bin it lacks, duplex on the PDF printer,
  // a user size on a printer without custom sizes.
  Head(in).dmDefaultSource = DMBIN_TRACTOR;
  Head(in).dmPaperSize = DMPAPER_USER;
  // Paper sizes in the block are in tenths of a millimetre: 150 x 200 mm.
  Head(in).dmPaperWidth = 1500;
  Head(in).dmPaperLength = 2000;
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, u"PS", &Head(out), &Head(in), DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(Head(out).dmDefaultSource, DMBIN_AUTO);
  // The fallback is the printer's default paper, not the A5 accepted by the call before.
  EXPECT_EQ(Head(out).dmPaperSize, DMPAPER_A4);
  std::vector<BYTE> pdf = DefaultBlock(u"PDF");
  Head(pdf).dmDuplex = DMDUP_VERTICAL;
  // Marks the duplex field as filled in, so that it is refused for the printer's sake and not
  // passed over as unset.
  Head(pdf).dmFields |= DM_DUPLEX;
  Head(pdf).dmPaperSize = DMPAPER_USER;
  Head(pdf).dmPaperWidth = 1500;
  Head(pdf).dmPaperLength = 2000;
  // Input and output are the same block here, so this also holds the call to reading its input
  // before overwriting it.
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, u"PDF", &Head(pdf), &Head(pdf), DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(Head(pdf).dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(Head(pdf).dmPaperSize, DMPAPER_USER);  // cups-pdf takes custom sizes
}

TEST_F(CupsPrinters, AThreePageJobComesOutAsAThreePagePdf) {
  TPrinter* p = Printer();
  ASSERT_EQ(p->Printers()[p->PrinterIndex()], u"PDF");
  // Taken before the job starts; a later snapshot could already contain the new file and NewPdf
  // would then never return it.
  const auto before = PdfOutputs();
  p->SetTitle(u"itestThreePages");
  p->BeginDoc();
  for (int page = 1; page <= 3; ++page) {
    // BeginDoc has already opened page 1, so NewPage is called only ahead of pages 2 and 3.
    // Calling it for page 1 too would give four pages.
    if (page > 1) p->NewPage();
    Rectangle(p->JobDC(), 100, 100, 100 + 200 * page, 400);
  }
  p->EndDoc();
  const std::string file = NewPdf(before, "itestThreePages");
  ASSERT_FALSE(file.empty()) << "no PDF from cups-pdf in " << Env("HARBOR_CUPS_PDF_OUT");
  const PdfFacts f = PdfInfo(file);
  EXPECT_EQ(f.pages, 3);
  // cups-pdf cuts page sizes to whole points: A4 is 595 x 842 give or take one.
  EXPECT_NEAR(f.width, 595.3, 1.0);
  EXPECT_NEAR(f.height, 841.9, 1.0);
}

TEST_F(CupsPrinters, PaperAndCopiesReachThePdfPrinter) {
  TPrinter* p = Printer();
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  p->GetPrinter(device, driver, port, h);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(h));
  dm->dmPaperSize = DMPAPER_A5;
  dm->dmCopies = 2;
  dm->dmCollate = DMCOLLATE_TRUE;
  GlobalUnlock(h);
  // The settings are changed before BeginDoc, so the job starts with A5 and two copies.
  const auto before = PdfOutputs();
  p->SetTitle(u"itestCopies");
  p->BeginDoc();
  Rectangle(p->JobDC(), 0, 0, 300, 300);
  p->NewPage();
  Rectangle(p->JobDC(), 0, 0, 300, 300);
  p->EndDoc();
  const std::string file = NewPdf(before, "itestCopies");
  ASSERT_FALSE(file.empty());
  const PdfFacts f = PdfInfo(file);
  // The count shows that the copies arrived, whatever their order: collated or not, 2 x 2 pages
  // make 4.
  EXPECT_EQ(f.pages, 4);  // two copies of two pages
  // The PDF printer's own A5 (148.52 x 209.9 mm in its PPD), in whole points.
  EXPECT_NEAR(f.width, 420.5, 1.0);
  EXPECT_NEAR(f.height, 595.0, 1.0);
}

TEST_F(CupsPrinters, OptionsReachThePostScriptPrinter) {
  TPrinter* p = Printer();
  // The printer is chosen first, because GetPrinter hands out the settings of the selected one.
  p->SetPrinterIndex(p->Printers().IndexOf(u"PS"));
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  p->GetPrinter(device, driver, port, h);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(h));
  dm->dmPaperSize = DMPAPER_A5;
  dm->dmDefaultSource = DMBIN_MANUAL;
  dm->dmDuplex = DMDUP_VERTICAL;
  GlobalUnlock(h);
  const std::string out = Env("HARBOR_CUPS_PS_OUT");
  std::error_code ec;
  // The PS printer writes to one fixed file, so an old one is removed to make sure that what is
  // read below comes from this job. With `ec` it does not matter if there is none.
  fs::remove(out, ec);
  p->BeginDoc();
  for (int page = 1; page <= 3; ++page) {
    if (page > 1) p->NewPage();
    Rectangle(p->JobDC(), 0, 0, 100, 100);
  }
  p->EndDoc();
  ASSERT_TRUE(WaitForJobs("PS"));
  const std::string ps = ReadAll(out);
  ASSERT_FALSE(ps.empty()) << "no output in " << out;
  EXPECT_NE(ps.find("%%BeginFeature: *InputSlot Manual"), std::string::npos);
  // DMDUP_VERTICAL binds on the long edge, which PostScript printer descriptions call
  // DuplexNoTumble.
  EXPECT_NE(ps.find("%%BeginFeature: *Duplex DuplexNoTumble"), std::string::npos);
  // A5 in whole points: 148 / 25.4 x 72 = 419.5, so 420, and 210 / 25.4 x 72 = 595.3, so 595.
  EXPECT_NE(ps.find("%%PageBoundingBox: 0 0 420 595"), std::string::npos) << "not A5";
  EXPECT_NE(ps.find("%%Pages: 3"), std::string::npos);
}

TEST_F(CupsPrinters, FormsAreKeptPerUserAndPrintAtTheirSize) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"PDF", &h, &all));
  // Form sizes are in thousandths of a millimetre: 203.2 x 139.7 mm, or 8 x 5.5 inches. The
  // printable area is the whole sheet.
  FORM_INFO_1W form{FORM_USER, const_cast<WCHAR*>(u"納品書 (連続)"), {203200, 139700}, {0, 0, 203200, 139700}};
  ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<const BYTE*>(&form)));
  EXPECT_TRUE(fs::exists(FConfig / "harbor" / "forms" / "PDF.txt"));
  const auto papers = Words(u"PDF", DC_PAPERS);
  ASSERT_FALSE(papers.empty());
  // The first form gets the code right after DMPAPER_USER, which is 256, and is listed behind the
  // printer's own papers.
  EXPECT_EQ(papers.back(), 257);
  EXPECT_EQ(Names(u"PDF", DC_PAPERNAMES, 64).back(), u"納品書 (連続)");
  EXPECT_EQ(Words(u"PS", DC_PAPERS).back(), DMPAPER_A3) << "forms are per printer";

  // The store outlives the process's view of the scheduler.
  spooler::RefreshPrinters();
  EXPECT_EQ(Words(u"PDF", DC_PAPERS).back(), 257);

  TPrinter* p = Printer();
  WCHAR device[512], driver[512], port[512];
  HGLOBAL block = nullptr;
  p->GetPrinter(device, driver, port, block);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(block));
  // Setting the code is enough: width and length are found through the stored form.
  dm->dmPaperSize = 257;
  GlobalUnlock(block);
  EXPECT_EQ(GetDeviceCaps(p->Handle(), PHYSICALWIDTH), 2400);  // 203.2 mm at 300 dpi
  const auto before = PdfOutputs();
  p->SetTitle(u"itestForm");
  p->BeginDoc();
  Rectangle(p->JobDC(), 0, 0, 100, 100);
  p->EndDoc();
  const std::string file = NewPdf(before, "itestForm");
  ASSERT_FALSE(file.empty());
  const PdfFacts f = PdfInfo(file);
  EXPECT_EQ(f.pages, 1);
  // 8 and 5.5 inches at 72 points each: 576 x 396.
  EXPECT_NEAR(f.width, 576.0, 1.0);
  EXPECT_NEAR(f.height, 396.0, 1.0);
  // The form is deleted by name, through the handle it was added with, so the handle stays open
  // until here.
  EXPECT_TRUE(DeleteFormW(h, u"納品書 (連続)"));
  ClosePrinter(h);
}

}  // namespace
