/*
 * Serves printers described in a text file and prints to them by placing PDFs in a folder. List
 * and Find call Load under FLock, which rereads the file when it may have changed and passes the
 * text to ParseVirtualPrinters. The parser hands a section's lines to ParseLine and closes the
 * section with Finish; a Fail on the way rejects the whole file, leaving no printers. Submit links
 * a finished PDF into the jobs folder under the next number. Registered forms sit in a
 * process-wide table under their own lock, apart from the file's state.
 */
#include "platform/spooler/detail/VirtualPrinters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/base/StringList.h"
#include "platform/spooler/PaperTable.h"

namespace detail {

namespace {

// Bounds that keep a damaged or hostile file from asking for absurd amounts of anything.
constexpr std::size_t MaxFileBytes = 1 << 20;
constexpr std::size_t MaxPrinters = 256;
constexpr std::size_t MaxEntries = 512;  // papers, bins, resolutions per printer
constexpr std::size_t MaxNameUnits = 255;
constexpr long MaxDpi = 9600;
constexpr long MaxPixels = 1000000;

struct ParseError {
  std::string What;
};

[[noreturn]] void Fail(const std::string& what) { throw ParseError{what}; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Cuts a comment that starts outside quotes.
std::string_view StripComment(std::string_view line) {
  // Quotes and backslashes are followed the way Tokenize reads them, so an escaped quote does not
  // end the quoted part: in "a\"#b" the # is text and stays.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '#' && !quoted) {
      return line.substr(0, i);
    }
  }
  return line;
}

struct Token {
  std::string Text;
  bool Quoted = false;
};

// Splits at spaces and tabs. A quoted part can hold blanks, and "" gives an empty token, not none.
// A backslash is an escape inside quotes and an ordinary character outside them.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
      continue;
    }
    Token t;
    if (s[i] == '"') {
      t.Quoted = true;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (i >= s.size() || (s[i] != '"' && s[i] != '\\')) Fail("only \\\" and \\\\ may follow a backslash");
          t.Text += s[i++];
        } else {
          t.Text += c;
        }
      }
      if (!closed) Fail("unterminated quoted value");
      if (i < s.size() && s[i] != ' ' && s[i] != '\t') Fail("text directly after a quoted value");
    } else {
      while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
        if (s[i] == '"') Fail("quote inside an unquoted value");
        t.Text += s[i++];
      }
    }
    out.push_back(std::move(t));
    if (out.size() > 64) Fail("too many values");
  }
  return out;
}

// Reads an unsigned decimal or 0x number and refuses one outside min..max, so callers can narrow
// the result to the type whose range they passed. For 0x2A the digits give 2, then 2 * 16 + 10 =
// 42.
long ParseNumber(std::string_view s, long min, long max, const char* what) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Ten digits, hexadecimal included, stay below 2^40, so v cannot overflow before the range
  // check.
  if (s.empty() || s.size() > 10) Fail(std::string(what) + ": not a number");
  long long v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      Fail(std::string(what) + ": not a number");
    }
    v = v * base + d;
  }
  if (v < min || v > max)
    Fail(std::string(what) + ": " + std::to_string(v) + " is outside " + std::to_string(min) + ".." +
         std::to_string(max));
  return static_cast<long>(v);
}

bool ParseBool(std::string_view s, const char* what) {
  if (s == "yes" || s == "true") return true;
  if (s == "no" || s == "false") return false;
  Fail(std::string(what) + ": expected yes or no");
}

// Length is counted in UTF-16 units, after the conversion from UTF-8. Refusing control characters
// also keeps a newline out of printer names, and FormKey uses a newline as its separator.
String ParseName(const std::string& utf8, const char* what, bool allowEmpty) {
  const String s = Utf8ToString(utf8);
  if (s.empty() && !allowEmpty) Fail(std::string(what) + ": empty");
  if (s.size() > MaxNameUnits) Fail(std::string(what) + ": longer than 255 characters");
  for (char16_t c : s)
    if (c < 0x20 || c == 0x7F) Fail(std::string(what) + ": control character");
  return s;
}

// A string value: one quoted token, or the rest of the line as written.
std::string StringValue(std::string_view raw, const char* what) {
  // Unquoted text keeps its inner blanks, so name = Office Laser needs no quotes. Once a quote
  // opens the value, a single token must fill it.
  if (raw.empty()) return {};
  if (raw.front() == '"') {
    auto tokens = Tokenize(raw);
    if (tokens.size() != 1) Fail(std::string(what) + ": one quoted value expected");
    return tokens.front().Text;
  }
  if (raw.find('"') != std::string_view::npos) Fail(std::string(what) + ": stray quote");
  return std::string(raw);
}

std::pair<int, int> ParseResolution(std::string_view s) {
  const auto x = s.find('x');
  if (x == std::string_view::npos) Fail("resolutions: expected <x>x<y>");
  return {static_cast<int>(ParseNumber(s.substr(0, x), 1, MaxDpi, "resolutions")),
          static_cast<int>(ParseNumber(s.substr(x + 1), 1, MaxDpi, "resolutions"))};
}

// One [printer] section while it is being read. The flags record that a key was given, which the
// values alone cannot show, and Line lets Finish point at the section's start.
struct Section {
  PrinterModel P;
  std::set<std::string> Seen;
  bool HasName = false, HasDpi = false, HasDefaultPaper = false, HasDefaultBin = false;
  int Line = 0;
};

// Does the checks and derivations that need the whole section, since its keys may come in any
// order: a paper can stand before the dpi that scales it. It ends by moving the printer out, so
// the section must not be used afterwards.
void Finish(Section& s, std::vector<PrinterModel>& out) {
  PrinterModel& p = s.P;
  const std::string where = "printer at line " + std::to_string(s.Line) + ": ";
  if (!s.HasName) Fail(where + "no name");
  if (!s.HasDpi) Fail(where + "no dpi");
  if (p.Papers.empty()) Fail(where + "no paper");
  if (p.Resolutions.empty()) {
    p.Resolutions.emplace_back(p.DpiX, p.DpiY);
  } else if (std::find(p.Resolutions.begin(), p.Resolutions.end(), std::pair<int, int>(p.DpiX, p.DpiY)) ==
             p.Resolutions.end()) {
    Fail(where + "dpi is not among the resolutions");
  }
  for (PaperSpec& paper : p.Papers) {
    paper.DenomX = p.DpiX;
    paper.DenomY = p.DpiY;
    // The test is W * 254 / DpiX > 30000 tenths of a millimetre, multiplied out to avoid a
    // division. The limit also keeps Width and Length inside the short fields of the device-mode
    // block.
    if (paper.W * 254 > 30000L * p.DpiX || paper.H * 254 > 30000L * p.DpiY)
      Fail(where + "paper " + std::to_string(paper.Code) + " is larger than 3 m");
    // The code's own size when the pixels agree with it, else what the pixels say.
    const int w = Roundoff(static_cast<double>(paper.W) * 254.0 / p.DpiX);
    const int l = Roundoff(static_cast<double>(paper.H) * 254.0 / p.DpiY);
    const spooler::PaperEntry* e = spooler::FindPaperByCode(paper.Code);
    // Up to 2 mm of difference counts as agreement. At 600 dpi a width of 4958 pixels gives 2099,
    // so a table entry of 2100 is used; with an entry further off, the computed size stands.
    const bool agrees = e != nullptr && std::abs(e->Width - w) <= 20 && std::abs(e->Length - l) <= 20;
    paper.Width = agrees ? e->Width : w;
    paper.Length = agrees ? e->Length : l;
    if (e != nullptr) paper.Media = std::string(e->Media);
    p.MaxExtentX = std::max(p.MaxExtentX, paper.Width);
    p.MaxExtentY = std::max(p.MaxExtentY, paper.Length);
  }
  if (s.HasDefaultPaper &&
      std::none_of(p.Papers.begin(), p.Papers.end(), [&](const PaperSpec& x) { return x.Code == p.DefaultPaper; }))
    Fail(where + "default-paper " + std::to_string(p.DefaultPaper) + " is not one of its papers");
  if (!s.HasDefaultPaper) p.DefaultPaper = p.Papers.front().Code;
  if (s.HasDefaultBin && std::none_of(p.Bins.begin(), p.Bins.end(), [&](const BinSpec& b) { return b.Code == p.DefaultBin; }))
    Fail(where + "default-bin " + std::to_string(p.DefaultBin) + " is not one of its bins");
  if (!s.HasDefaultBin) p.DefaultBin = p.Bins.empty() ? 0 : p.Bins.front().Code;
  if (p.Driver.empty()) p.Driver = p.Name;
  if (out.size() >= MaxPrinters) Fail("more than 256 printers");
  out.push_back(std::move(p));
}

void ParseLine(Section& s, const std::string& key, std::string_view raw) {
  PrinterModel& p = s.P;
  static const std::set<std::string> repeatable = {"paper", "bin"};
  if (!repeatable.count(key) && !s.Seen.insert(key).second) Fail(key + ": given twice");
  const char* k = key.c_str();
  auto single = [&]() -> std::string {
    auto t = Tokenize(raw);
    if (t.size() != 1) Fail(key + ": one value expected");
    return t.front().Text;
  };
  if (key == "name") {
    p.Name = ParseName(StringValue(raw, k), k, false);
    s.HasName = true;
  } else if (key == "hidden") {
    p.Hidden = ParseBool(single(), k);
  } else if (key == "default") {
    p.IsDefault = ParseBool(single(), k);
  } else if (key == "server") {
    p.Server = ParseName(StringValue(raw, k), k, true);
  } else if (key == "driver") {
    p.Driver = ParseName(StringValue(raw, k), k, true);
  } else if (key == "port") {
    p.Port = ParseName(StringValue(raw, k), k, true);
  } else if (key == "dpi") {
    auto t = Tokenize(raw);
    if (t.empty() || t.size() > 2) Fail("dpi: expected <x> <y>");
    p.DpiX = static_cast<int>(ParseNumber(t[0].Text, 1, MaxDpi, k));
    p.DpiY = t.size() == 2 ? static_cast<int>(ParseNumber(t[1].Text, 1, MaxDpi, k)) : p.DpiX;
    s.HasDpi = true;
  } else if (key == "resolutions") {
    auto t = Tokenize(raw);
    if (t.empty()) Fail("resolutions: none given");
    for (const Token& r : t) {
      const auto res = ParseResolution(r.Text);
      if (std::find(p.Resolutions.begin(), p.Resolutions.end(), res) != p.Resolutions.end())
        Fail("resolutions: " + r.Text + " given twice");
      p.Resolutions.push_back(res);
    }
  } else if (key == "devmode-size") {
    // The upper bound leaves at most 32768 private bytes, a count that fits the WORD dmDriverExtra
    // in DefaultBlock.
    p.DevModeSize = static_cast<int>(ParseNumber(single(), 220, 220 + 32768, k));
  } else if (key == "driver-version") {
    p.DriverVersion = static_cast<WORD>(ParseNumber(single(), 0, 0xFFFF, k));
  } else if (key == "color") {
    p.Color = ParseBool(single(), k);
  } else if (key == "duplex") {
    p.Duplex = ParseBool(single(), k);
  } else if (key == "collate") {
    p.Collate = ParseBool(single(), k);
  } else if (key == "fields") {
    // HasFields marks the mask as given, so a value of 0 also replaces the fields PrinterFields
    // would derive.
    p.Fields = static_cast<DWORD>(ParseNumber(single(), 0, 0xFFFFFFFFL, k));
    p.HasFields = true;
  } else if (key == "max-copies") {
    p.MaxCopies = static_cast<int>(ParseNumber(single(), 1, 9999, k));
  } else if (key == "paper") {
    auto t = Tokenize(raw);
    if (t.size() != 8) Fail("paper: expected code \"name\" width height left top right bottom");
    PaperSpec paper;
    paper.Code = static_cast<short>(ParseNumber(t[0].Text, 1, 32767, k));
    // MergeBlock takes 256 to mean that the block carries its own extents.
    if (paper.Code == DMPAPER_USER) Fail("paper: 256 is the user size, not a paper");
    paper.Name = ParseName(t[1].Text, k, false);
    paper.W = ParseNumber(t[2].Text, 1, MaxPixels, k);
    paper.H = ParseNumber(t[3].Text, 1, MaxPixels, k);
    paper.L = ParseNumber(t[4].Text, 0, MaxPixels, k);
    paper.T = ParseNumber(t[5].Text, 0, MaxPixels, k);
    paper.R = ParseNumber(t[6].Text, 0, MaxPixels, k);
    paper.B = ParseNumber(t[7].Text, 0, MaxPixels, k);
    if (paper.L + paper.R >= paper.W || paper.T + paper.B >= paper.H)
      Fail("paper " + t[0].Text + ": strips leave no printable area");
    for (const PaperSpec& other : p.Papers)
      if (other.Code == paper.Code) Fail("paper " + t[0].Text + ": code given twice");
    if (p.Papers.size() >= MaxEntries) Fail("paper: too many papers");
    p.Papers.push_back(std::move(paper));
  } else if (key == "bin") {
    auto t = Tokenize(raw);
    if (t.size() != 2) Fail("bin: expected code \"name\"");
    BinSpec bin;
    bin.Code = static_cast<short>(ParseNumber(t[0].Text, 1, 32767, k));
    bin.Name = ParseName(t[1].Text, k, false);
    if (const spooler::BinEntry* e = spooler::FindBinByCode(bin.Code)) bin.Source = std::string(e->Source);
    for (const BinSpec& other : p.Bins)
      if (other.Code == bin.Code) Fail("bin " + t[0].Text + ": code given twice");
    if (p.Bins.size() >= MaxEntries) Fail("bin: too many bins");
    p.Bins.push_back(std::move(bin));
  } else if (key == "default-paper") {
    // Whether the code is one of the papers is checked in Finish, because paper lines may still
    // follow.
    p.DefaultPaper = static_cast<short>(ParseNumber(single(), 1, 32767, k));
    s.HasDefaultPaper = true;
  } else if (key == "default-bin") {
    p.DefaultBin = static_cast<short>(ParseNumber(single(), 1, 32767, k));
    s.HasDefaultBin = true;
  } else if (key == "jobs") {
    p.JobsFolder = StringValue(raw, k);
    if (p.JobsFolder.find('\0') != std::string::npos) Fail("jobs: NUL in the folder name");
  } else {
    Fail("unknown key '" + key + "'");
  }
}

}  // namespace

// The output list is emptied at once and filled after the last check, so a false result comes with
// an empty list and a message in error.
bool ParseVirtualPrinters(std::string_view text, std::vector<PrinterModel>& printers, std::string& error) {
  printers.clear();
  error.clear();
  int lineNo = 0;
  try {
    if (text.size() > MaxFileBytes) Fail("larger than 1 MiB");
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!IsValidUtf8(text)) Fail("not UTF-8 text");
    if (text.find('\0') != std::string_view::npos) Fail("contains NUL bytes");
    std::vector<PrinterModel> out;
    std::optional<Section> current;
    std::size_t pos = 0;
    // Using <= lets the loop handle a last line without a newline; pos then becomes size + 1 and
    // ends it. A text ending in a newline yields one more empty line, which is skipped.
    while (pos <= text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      line = Trim(StripComment(line));
      if (line.empty()) continue;
      if (line.front() == '[') {
        if (line != "[printer]") Fail("unknown section " + std::string(line));
        // A new header closes the section before it. Finish has moved that printer out, so emplace
        // builds a fresh Section.
        if (current) Finish(*current, out);
        current.emplace();
        current->Line = lineNo;
        continue;
      }
      const auto eq = line.find('=');
      if (eq == std::string_view::npos) Fail("expected key = value");
      const std::string key(Trim(line.substr(0, eq)));
      if (key.empty()) Fail("missing key before '='");
      if (!current) Fail("'" + key + "' outside a [printer] section");
      ParseLine(*current, key, Trim(line.substr(eq + 1)));
    }
    // The checks from here on concern no single line. A 0 drops the line prefix from the message,
    // and Finish names the section's line itself.
    lineNo = 0;
    if (current) Finish(*current, out);
    // Names identify printers, the way the print system compares them: case folded.
    int defaults = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j)
        if (CompareStringsIgnoringCase(out[i].Name, out[j].Name) == 0)
          Fail("printer name '" + StringToUtf8(out[i].Name) + "' given twice");
      if (out[i].IsDefault) ++defaults;
    }
    if (defaults > 1) Fail("more than one default printer");
    // With no default given, the first printer that is not hidden becomes it; if every printer is
    // hidden, there is none.
    if (defaults == 0)
      for (PrinterModel& p : out)
        if (!p.Hidden) {
          p.IsDefault = true;
          break;
        }
    printers = std::move(out);
    return true;
  } catch (const ParseError& e) {
    error = lineNo > 0 ? "line " + std::to_string(lineNo) + ": " + e.What : e.What;
    return false;
  }
}

// Replaces control characters and those that file names commonly forbid, then trims blanks and
// dots at both ends. The title "a/b: c." becomes "a_b_ c", and one with nothing left becomes
// "untitled".
std::string SanitizedJobTitle(const String& title) {
  String s;
  for (char16_t c : title) {
    if (s.size() >= 100) break;
    const bool bad = c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
                     c == u'"' || c == u'<' || c == u'>' || c == u'|';
    s += bad ? u'_' : c;
  }
  // A lone surrogate cut at the limit would not survive the trip to UTF-8.
  if (!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF) s.pop_back();
  while (!s.empty() && (s.back() == u' ' || s.back() == u'.')) s.pop_back();
  while (!s.empty() && (s.front() == u' ' || s.front() == u'.')) s.erase(s.begin());
  if (s.empty()) s = u"untitled";
  return StringToUtf8(s);
}

namespace {

// Forms registered on virtual printers live as long as the process, across re-reads of the
// description, so a test can register a form and find it again.
std::mutex FormsLock;
// Callers hold FormsLock. The table is allocated and not freed, so it is still there for code that
// runs while the process exits.
std::map<std::string, std::vector<FormSpec>>& FormTable() {
  static auto* table = new std::map<std::string, std::vector<FormSpec>>;
  return *table;
}

// A damaged description is reported once, not on every call that looks at printers.
void ReportOnce(const std::string& message) {
  static std::mutex lock;
  static auto* reported = new std::set<std::string>;
  std::lock_guard<std::mutex> guard(lock);
  // The full text is the key, so the same file failing with another error is reported again.
  if (reported->insert(message).second) std::fprintf(stderr, "%s\n", message.c_str());
}

// FLock guards the cached state of the file, FormsLock the shared form table; no method takes
// both. FPath does not change after construction, so FormKey reads it without FLock.
class VirtualBackend : public Backend {
 public:
  explicit VirtualBackend(std::string path) : FPath(std::move(path)) {}

  std::vector<PrinterEntry> List() override {
    std::lock_guard<std::mutex> guard(FLock);
    Load();
    std::vector<PrinterEntry> out;
    for (const auto& p : FPrinters) out.push_back({p->Name, p->Server, p->Hidden, p->IsDefault});
    return out;
  }

  // The exact spelling is tried first, then a case-folded match. The shared pointer keeps the
  // model alive after a later Load replaces the list, so a caller may hold an outdated printer.
  std::shared_ptr<const PrinterModel> Find(const String& name) override {
    std::lock_guard<std::mutex> guard(FLock);
    Load();
    for (const auto& p : FPrinters)
      if (p->Name == name) return p;
    for (const auto& p : FPrinters)
      if (CompareStringsIgnoringCase(p->Name, name) == 0) return p;
    return nullptr;
  }

  std::vector<FormSpec> LoadForms(const PrinterModel& printer) override {
    std::lock_guard<std::mutex> guard(FormsLock);
    auto it = FormTable().find(FormKey(printer));
    return it == FormTable().end() ? std::vector<FormSpec>{} : it->second;
  }

  void SaveForms(const PrinterModel& printer, const std::vector<FormSpec>& forms) override {
    std::lock_guard<std::mutex> guard(FormsLock);
    FormTable()[FormKey(printer)] = forms;
  }

  // Submit uses link(), which cannot cross file systems, so a PDF spooled in the jobs folder
  // itself can be linked there. The folder is created here on demand.
  std::string SpoolFolder(const PrinterModel& printer) override {
    if (printer.JobsFolder.empty()) return TempFolder();
    std::error_code ec;
    std::filesystem::create_directories(printer.JobsFolder, ec);
    if (ec) throw EPrinter("cannot create the jobs folder " + printer.JobsFolder + ": " + ec.message());
    return printer.JobsFolder;
  }

  // The file is the paper: copies and collation are written into it.
  bool MakesCopies() const override { return false; }

  std::string Submit(const PrinterModel& printer, const DEVMODEW&, const std::string& pdfPath,
                     const String& title) override {
    // A printer without a jobs folder prints to nowhere.
    if (printer.JobsFolder.empty()) return {};
    const std::string name = SanitizedJobTitle(title);
    // The number is worked out afresh in each attempt, since EEXIST means that another job took
    // the name after the folder was read.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string target =
          printer.JobsFolder + "/" + std::to_string(NextJobNumber(printer.JobsFolder)) + "-" + name + ".pdf";
      // link() never replaces a file: two processes printing at once get different numbers.
      if (::link(pdfPath.c_str(), target.c_str()) == 0) {
        // The job's name is on the disk too, not only its bytes.
        const int dir = ::open(printer.JobsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The sync is best effort: the job is already in place, so a folder that cannot be opened
        // is no error.
        if (dir >= 0) {
          ::fsync(dir);
          ::close(dir);
        }
        return target;
      }
      if (errno != EEXIST) throw EPrinter("cannot write " + target + ": " + std::strerror(errno));
    }
    throw EPrinter("cannot find a free job number in " + printer.JobsFolder);
  }

 private:
  static std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    return t != nullptr && *t != 0 ? t : "/tmp";
  }

  // The name is the model's own spelling, so a printer found under another case reaches the same
  // forms.
  std::string FormKey(const PrinterModel& p) const { return FPath + "\n" + StringToUtf8(p.Name); }

  // Gives one more than the highest number in front of a dash: with 3-a.pdf and 12-b.pdf the next
  // is 13, and gaps are not filled. An empty folder, or one that cannot be opened, gives 1.
  static int NextJobNumber(const std::string& folder) {
    int highest = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string n = entry.path().filename().string();
      std::size_t i = 0;
      long v = 0;
      while (i < n.size() && i < 9 && n[i] >= '0' && n[i] <= '9') v = v * 10 + (n[i++] - '0');
      // Nine digits at most are read, so v + 1 fits an int. A longer run leaves a digit where the
      // dash is expected, and the name is ignored.
      if (i > 0 && i < n.size() && n[i] == '-') highest = std::max(highest, static_cast<int>(v));
    }
    return highest + 1;
  }

  // What identifies one state of the file without reading it.
  struct FileState {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{}, Changed{};
    // Device and inode show a file replaced by rename; the change time moves even when a program
    // sets the modification time back.
    bool operator==(const FileState& o) const {
      return Device == o.Device && Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec &&
             Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec &&
             Changed.tv_nsec == o.Changed.tv_nsec;
    }
  };

  // File times tick coarsely (a few ms here, seconds on some file systems): a rewrite of the
  // same size right after our read may keep every time. Until the times are this far behind
  // the read, the bytes are compared as well.
  static constexpr time_t SettleSeconds = 2;

  // Parsed once per state of the file (tests rewrite it between cases): a question on an
  // unchanged file costs one open and fstat.
  void Load() {
    // The clock is read before the file, so a write that happens during the read looks recent and
    // the state does not count as settled.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::string problem;
    std::optional<FileState> state;
    std::string content;
    // O_NONBLOCK keeps the open from waiting when the path is a pipe without a writer; the S_ISREG
    // test then refuses it.
    const int fd = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      problem = "cannot open it";
    } else {
      struct stat st {};
      if (::fstat(fd, &st) != 0) {
        problem = "cannot read it";
      } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
      } else if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > MaxFileBytes) {
        problem = "larger than 1 MiB";
      } else {
        state = FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        // Equal times prove nothing until the state has settled, so an unsettled one goes on to
        // read and compare the bytes.
        if (FLoaded && FSettled && FState && *FState == *state) {
          ::close(fd);
          return;
        }
        // Only what the file has; one that grows meanwhile shows a new size next time.
        content.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // A read may return fewer bytes than asked for. Zero means the file shrank since fstat,
        // and content is then cut to what was read.
        while (got < content.size()) {
          const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) problem = "cannot read it";
          if (n <= 0) break;
          got += static_cast<std::size_t>(n);
        }
        content.resize(got);
      }
      ::close(fd);
    }
    if (!problem.empty()) {
      // Clearing the state rules out the shortcut above, so a failing file is tried again at the
      // next call.
      state.reset();
      content.clear();
    }
    // A file last written at second 100 is unsettled when read at 102 (102 < 102 is false) and
    // settled at 103.
    const bool settled = state && state->Modified.tv_sec + SettleSeconds < now.tv_sec &&
                         state->Changed.tv_sec + SettleSeconds < now.tv_sec;
    // Unchanged bytes keep FPrinters, and with it the model objects already handed out; the state
    // is refreshed so that the shortcut can work next time.
    if (FLoaded && content == FContent && problem == FProblem) {
      FState = state;
      FSettled = settled;
      return;
    }
    FLoaded = true;
    FState = state;
    FSettled = settled;
    FContent = std::move(content);
    FProblem = problem;
    // Dropped before parsing, so a file that turned bad offers no printers instead of the earlier
    // ones.
    FPrinters.clear();
    std::vector<PrinterModel> parsed;
    std::string error = problem;
    // When reading failed, && skips the parser, which would clear error, and the message from
    // reading stays.
    if (problem.empty() && ParseVirtualPrinters(FContent, parsed, error)) {
      for (PrinterModel& p : parsed) FPrinters.push_back(std::make_shared<PrinterModel>(std::move(p)));
      return;
    }
    ReportOnce("harbor: virtual printers file " + FPath + ": " + error + "; no printers");
  }

  std::mutex FLock;
  std::string FPath;
  bool FLoaded = false;
  std::optional<FileState> FState;  // none while the file cannot be read
  bool FSettled = false;            // FState alone tells whether the file changed
  std::string FContent, FProblem;
  std::vector<std::shared_ptr<const PrinterModel>> FPrinters;
};

}  // namespace

// The file is not opened here but at the first List or Find, so a missing one shows as an empty
// list and a message on stderr.
std::shared_ptr<Backend> MakeVirtualBackend(const std::string& descriptionPath) {
  return std::make_shared<VirtualBackend>(descriptionPath);
}

}  // namespace detail
