/*
 * Turns the queues of a CUPS scheduler into printer entries and models, and sends finished PDFs
 * back to it as jobs. Load fetches the queue list, Find picks a queue from it and has Describe
 * build its model through the Read functions, and both results sit in one short-lived cache
 * guarded by one mutex. Submit bypasses that cache: it looks the queue up afresh by its
 * destination name, turns the device-mode block into job options and streams the file. Lengths
 * arrive from CUPS in hundredths of a millimetre, while the paper table and the device-mode use
 * tenths, so conversions sit at each border.
 */
#include "platform/spooler/detail/CupsBackend.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/base/StringList.h"
#include "platform/spooler/PaperTable.h"
#include "platform/spooler/detail/DevModeRules.h"
#include "platform/spooler/detail/FormStore.h"

namespace detail {

namespace {

// Codes for media and sources the table does not know: above anything a form is given.
constexpr short FirstDriverPaper = 30000;
// ReadSources stops at 64 bins, so the codes given out here stay within 1000 to 1063.
constexpr short FirstDriverBin = 1000;
// What the print system said stays good this long; a settings dialog asks many questions at once.
constexpr auto CacheLife = std::chrono::seconds(2);

// Lets unique_ptr close the connection. The deleter is not run for a null pointer, so a failed
// connect needs no special handling.
struct HttpCloser {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

struct InfoFreer {
  void operator()(cups_dinfo_t* i) const { cupsFreeDestInfo(i); }
};
using DestInfo = std::unique_ptr<cups_dinfo_t, InfoFreer>;

// Owns the destination array that libcups allocates. Copying is disabled because two owners would
// free the same array twice. Pointers from At stay valid only while this object lives, so it has
// to outlast each use of a cups_dest_t taken from it.
class Dests {
 public:
  explicit Dests(http_t* http) { FCount = cupsGetDests2(http, &FDests); }
  ~Dests() { cupsFreeDests(FCount, FDests); }
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;
  // Reports 0 when there is no array, which keeps loops over At from touching a null pointer.
  int Count() const { return FDests != nullptr ? FCount : 0; }
  cups_dest_t* At(int i) const { return &FDests[i]; }

 private:
  cups_dest_t* FDests = nullptr;
  int FCount = 0;
};

// Always the scheduler cupsServer() names (CUPS_SERVER honoured), never the printer's own URI.
Http Connect(int msec) {
  // The call blocks for at most msec milliseconds and gives an empty Http on failure, which
  // callers must test. The limits differ by use: 1000 for the probe, 5000 for queries, 30000 for a
  // job.
  return Http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, msec, nullptr));
}

// Joins queue and instance as "name/instance". Find and Submit compare against this exact form, so
// a change here must keep PrinterModel::Destination in step.
std::string DestName(const cups_dest_t* d) {
  std::string n = d->name;
  if (d->instance != nullptr) n += std::string("/") + d->instance;
  return n;
}

bool Truthy(const char* v) {
  return v != nullptr && (std::strcmp(v, "true") == 0 || std::strcmp(v, "yes") == 0 || std::strcmp(v, "on") == 0 ||
                          std::strcmp(v, "1") == 0);
}

// No attribute says "hidden": temporary queues, discovered printers, faxes and scanners are, and
// a user may hide more with the lpoptions option harbor-hidden=true.
bool IsHidden(const cups_dest_t* d) {
  if (Truthy(cupsGetOption("printer-is-temporary", d->num_options, d->options))) return true;
  if (Truthy(cupsGetOption("harbor-hidden", d->num_options, d->options))) return true;
  // The type is a bit mask sent as decimal text. A missing one counts as 0, which leaves the queue
  // visible unless an option above hid it.
  const char* type = cupsGetOption("printer-type", d->num_options, d->options);
  const unsigned long t = type != nullptr ? std::strtoul(type, nullptr, 10) : 0;
  return (t & (CUPS_PRINTER_DISCOVERED | CUPS_PRINTER_FAX | CUPS_PRINTER_SCANNER)) != 0;
}

// Gives a server name only for queues marked remote, as two backslashes and the host from the
// printer's URI. A local queue, a missing URI or one that cannot be split gives an empty string.
String ServerOf(const cups_dest_t* d) {
  const char* type = cupsGetOption("printer-type", d->num_options, d->options);
  const unsigned long t = type != nullptr ? std::strtoul(type, nullptr, 10) : 0;
  if (!(t & CUPS_PRINTER_REMOTE)) return {};
  const char* uri = cupsGetOption("printer-uri-supported", d->num_options, d->options);
  if (uri == nullptr) return {};
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                      resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return {};
  return Utf8ToString(std::string("\\\\") + host);
}

// A missing attribute gives an empty list, so the results of the cupsFindDest calls can be passed
// in unchecked. Values that are not strings are skipped.
std::vector<std::string> Strings(ipp_attribute_t* a) {
  std::vector<std::string> out;
  if (a == nullptr) return out;
  for (int i = 0; i < ippGetCount(a); ++i)
    if (const char* s = ippGetString(a, i, nullptr)) out.emplace_back(s);
  return out;
}

std::string FirstString(ipp_attribute_t* a) {
  const auto s = Strings(a);
  return s.empty() ? std::string() : s.front();
}

bool Contains(const std::vector<std::string>& v, const char* s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// "iso_a4_210x297mm_borderless" -> "iso_a4_210x297mm": class, name and size.
std::string Stem(const std::string& media) {
  // Looks for the third underscore and cuts there. With fewer than three, as in
  // "na_letter_8.5x11in", the name comes back whole.
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    pos = media.find('_', pos);
    if (pos == std::string::npos) return media;
    if (i < 2) ++pos;
  }
  return media.substr(0, pos);
}

// A display name for media the table does not know: its name and size as the media name has it.
String MediaDisplayName(const std::string& stem) {
  const auto first = stem.find('_');
  const auto last = stem.rfind('_');
  // With fewer than two underscores there is no separate name and size to take apart, so the text
  // is shown as it is.
  if (first == std::string::npos || last == first) return Utf8ToString(stem);
  std::string name = stem.substr(first + 1, last - first - 1);
  std::string size = stem.substr(last + 1);
  std::string unit;
  if (size.size() > 2 && size.substr(size.size() - 2) == "mm") unit = " mm";
  if (size.size() > 2 && size.substr(size.size() - 2) == "in") unit = " インチ";
  // The unit is cut off before the "x" is spaced out and is put back at the end:
  // "na_letter_8.5x11in" reads "letter 8.5 x 11 インチ".
  if (!unit.empty()) size.resize(size.size() - 2);
  const auto x = size.find('x');
  if (x != std::string::npos) size = size.substr(0, x) + " x " + size.substr(x + 1);
  if (stem.rfind("custom_", 0) == 0) return Utf8ToString(size + unit);
  // Series sizes read as the table's do: "jis_b2_515x728mm" -> "B2 (JIS) 515 x 728 mm".
  const bool series = name.size() >= 2 && name.size() <= 3 && (name[0] == 'a' || name[0] == 'b' || name[0] == 'c') &&
                      std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (series) name[0] = static_cast<char>(name[0] - 'a' + 'A');
  if (series && stem.rfind("jis_", 0) == 0) name += " (JIS)";
  return Utf8ToString(name + " " + size + unit);
}

// Tenths of a millimetre to hundredths: 2100 becomes 21000. Tenths below goes the other way and
// rounds.
int Hmm(int tenths) { return tenths * 10; }
int Tenths(int hmm) { return Roundoff(hmm / 10.0); }

// Fills the papers, the default paper and the size limits. Each medium is reduced to its stem,
// matched to the paper table by name and then by size, and given either the table's code or one of
// the driver codes. Codes stay unique within a printer, because the device-mode names a paper by
// its code alone.
void ReadMedia(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterModel& p) {
  std::set<std::string> seen;
  std::set<short> codes;
  short nextDriverCode = FirstDriverPaper;
  const int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
  // The cap of 512 papers also bounds the driver codes: the last possible one is 30511, which
  // still fits a short.
  for (int i = 0; i < count && p.Papers.size() < 512; ++i) {
    cups_size_t size;
    if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
    const std::string stem = Stem(size.media);
    // These two entries describe the limits of custom sizes and are no sheets of their own. They
    // are read further down.
    if (stem.rfind("custom_min", 0) == 0 || stem.rfind("custom_max", 0) == 0) continue;
    if (size.width <= 0 || size.length <= 0 || size.width > 300000 || size.length > 300000) continue;
    // Variants such as borderless share a stem, so the first one reported is kept and its margins
    // are the ones used.
    if (!seen.insert(stem).second) continue;
    PaperSpec s;
    s.Media = stem;
    s.W = size.width;
    s.H = size.length;
    s.L = std::max(0, size.left);
    s.R = std::max(0, size.right);
    s.T = std::max(0, size.top);
    s.B = std::max(0, size.bottom);
    // Whole-point sizes of PPDs (A4 = 595 x 842 pt) snap to the paper's own size.
    const spooler::PaperEntry* e = spooler::FindPaperByMedia(stem);
    if (e == nullptr) e = spooler::FindPaperBySize(Tenths(size.width), Tenths(size.length), 10);
    // A table code is handed out once. A second medium matching the same entry is treated as
    // unknown and gets a driver code, a name made from its stem and the size CUPS reported.
    if (e != nullptr && codes.count(e->Code)) e = nullptr;
    // The tolerance is 1 mm per side. 595 x 842 points arrive as about 20990 x 29704 and become
    // 21000 x 29700. An entry found by name but further off keeps the reported size.
    if (e != nullptr && std::abs(Hmm(e->Width) - size.width) <= 100 && std::abs(Hmm(e->Length) - size.length) <= 100) {
      s.W = Hmm(e->Width);
      s.H = Hmm(e->Length);
    }
    // Margins that leave no printable area are dropped altogether, so width minus strips stays
    // positive for later geometry.
    if (s.L + s.R >= s.W || s.T + s.B >= s.H) s.L = s.R = s.T = s.B = 0;
    if (e != nullptr) {
      s.Code = e->Code;
      s.Name = String(e->DisplayName);
    } else {
      s.Code = nextDriverCode++;
      s.Name = MediaDisplayName(stem);
    }
    codes.insert(s.Code);
    s.Width = Tenths(static_cast<int>(s.W));
    s.Length = Tenths(static_cast<int>(s.H));
    s.DenomX = s.DenomY = 2540;
    p.Papers.push_back(std::move(s));
  }
  // The default goes through Stem as well, since Media holds stems. A borderless default therefore
  // still finds its paper.
  const std::string def = Stem(FirstString(cupsFindDestDefault(http, dest, info, CUPS_MEDIA)));
  for (const PaperSpec& s : p.Papers)
    if (s.Media == def) p.DefaultPaper = s.Code;
  // A DefaultPaper of 0 means nothing matched yet. A4 is tried next, then the first paper listed.
  if (p.DefaultPaper == 0)
    for (const PaperSpec& s : p.Papers)
      if (s.Code == DMPAPER_A4) p.DefaultPaper = s.Code;
  if (p.DefaultPaper == 0 && !p.Papers.empty()) p.DefaultPaper = p.Papers.front().Code;

  // Custom sizes exist when the printer gives their range.
  std::optional<std::pair<int, int>> low, high;
  for (const std::string& m : Strings(cupsFindDestSupported(http, dest, info, CUPS_MEDIA))) {
    if (m.rfind("custom_min_", 0) == 0) low = spooler::MediaNameSize(m);
    if (m.rfind("custom_max_", 0) == 0) high = spooler::MediaNameSize(m);
  }
  // Both ends of the range are required. The limits are then held between 1 and 30000 tenths, that
  // is 3 m, the same ceiling the listed sheets have above.
  p.CustomSizes = low.has_value() && high.has_value();
  if (p.CustomSizes) {
    p.MinExtentX = std::max(1, low->first);
    p.MinExtentY = std::max(1, low->second);
    p.MaxExtentX = std::min(30000, high->first);
    p.MaxExtentY = std::min(30000, high->second);
  } else {
    // Without a custom range the limits are the smallest and largest sides among the listed
    // papers. Width and length are taken separately, so the pair need not be the size of one real
    // sheet.
    p.MinExtentX = p.MaxExtentX = p.Papers.empty() ? 100 : p.Papers.front().Width;
    p.MinExtentY = p.MaxExtentY = p.Papers.empty() ? 100 : p.Papers.front().Length;
    for (const PaperSpec& s : p.Papers) {
      p.MinExtentX = std::min(p.MinExtentX, s.Width);
      p.MinExtentY = std::min(p.MinExtentY, s.Length);
      p.MaxExtentX = std::max(p.MaxExtentX, s.Width);
      p.MaxExtentY = std::max(p.MaxExtentY, s.Length);
    }
  }
}

// Fills the bins and the default bin. Known sources take the table's code and display name, others
// a driver code and their keyword as name. The keyword is kept in Source, since JobOptions has to
// send it back unchanged.
void ReadSources(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterModel& p) {
  short next = FirstDriverBin;
  for (const std::string& source : Strings(cupsFindDestSupported(http, dest, info, CUPS_MEDIA_SOURCE))) {
    if (p.Bins.size() >= 64) break;
    BinSpec b;
    b.Source = source;
    if (const spooler::BinEntry* e = spooler::FindBinBySource(source)) {
      b.Code = e->Code;
      b.Name = String(e->DisplayName);
    } else {
      b.Code = next++;
      b.Name = Utf8ToString(source);
    }
    // Two sources can map to the same table code. The first one wins, because a device-mode block
    // could not tell them apart.
    if (FindBin(p, b.Code) == nullptr) p.Bins.push_back(std::move(b));
  }
  // A printer that names no source still feeds from somewhere.
  if (p.Bins.empty()) p.Bins.push_back({DMBIN_AUTO, String(spooler::FindBinByCode(DMBIN_AUTO)->DisplayName), ""});
  const std::string def = FirstString(cupsFindDestDefault(http, dest, info, CUPS_MEDIA_SOURCE));
  for (const BinSpec& b : p.Bins)
    if (!def.empty() && b.Source == def) p.DefaultBin = b.Code;
  // As with papers, 0 stands for no default found. The automatic bin comes next, then the first
  // bin, which exists because the list was filled above.
  if (p.DefaultBin == 0 && FindBin(p, DMBIN_AUTO) != nullptr) p.DefaultBin = DMBIN_AUTO;
  if (p.DefaultBin == 0) p.DefaultBin = p.Bins.front().Code;
}

// Reads one resolution as dots per inch. Values per centimetre are converted, so 118 becomes 300
// (118 * 2.54 = 299.72). A zero or negative axis gives no value.
std::optional<std::pair<int, int>> Dpi(ipp_attribute_t* a, int i) {
  int y = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  const int x = ippGetResolution(a, i, &y, &units);
  if (x <= 0 || y <= 0) return std::nullopt;
  if (units == IPP_RES_PER_CM) return std::pair<int, int>{Roundoff(x * 2.54), Roundoff(y * 2.54)};
  return std::pair<int, int>{x, y};
}

void ReadResolutions(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterModel& p) {
  ipp_attribute_t* supported = cupsFindDestSupported(http, dest, info, "printer-resolution");
  if (supported != nullptr && ippGetValueTag(supported) == IPP_TAG_RESOLUTION)
    for (int i = 0; i < ippGetCount(supported) && p.Resolutions.size() < 32; ++i)
      if (auto r = Dpi(supported, i); r && r->first <= 9600 && r->second <= 9600) p.Resolutions.push_back(*r);
  ipp_attribute_t* def = cupsFindDestDefault(http, dest, info, "printer-resolution");
  std::optional<std::pair<int, int>> d;
  if (def != nullptr && ippGetValueTag(def) == IPP_TAG_RESOLUTION) d = Dpi(def, 0);
  // A printer that lists no resolutions offers just its default, or 300 x 300 when that is missing
  // or above 9600 on an axis.
  if (p.Resolutions.empty()) p.Resolutions.push_back(d && d->first <= 9600 && d->second <= 9600 ? *d : std::pair{300, 300});
  // Keeps the rule that the default is among the offered resolutions: one that is absent from the
  // list gives way to the first entry.
  if (!d || std::find(p.Resolutions.begin(), p.Resolutions.end(), *d) == p.Resolutions.end()) d = p.Resolutions.front();
  p.DpiX = d->first;
  p.DpiY = d->second;
}

// Reads two-sided printing, colour, collation and the copy limit. Support needs an explicit
// keyword from the printer, while the colour and collate defaults stay on unless the printer names
// the opposite.
void ReadFeatures(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterModel& p) {
  const auto sides = Strings(cupsFindDestSupported(http, dest, info, CUPS_SIDES));
  p.Duplex = Contains(sides, CUPS_SIDES_TWO_SIDED_PORTRAIT) || Contains(sides, CUPS_SIDES_TWO_SIDED_LANDSCAPE);
  const std::string sidesDefault = FirstString(cupsFindDestDefault(http, dest, info, CUPS_SIDES));
  p.DefaultDuplex = sidesDefault == CUPS_SIDES_TWO_SIDED_PORTRAIT    ? short{DMDUP_VERTICAL}
                    : sidesDefault == CUPS_SIDES_TWO_SIDED_LANDSCAPE ? short{DMDUP_HORIZONTAL}
                                                                     : short{DMDUP_SIMPLEX};
  const auto colour = Strings(cupsFindDestSupported(http, dest, info, CUPS_PRINT_COLOR_MODE));
  p.Color = Contains(colour, CUPS_PRINT_COLOR_MODE_COLOR);
  p.DefaultColor = FirstString(cupsFindDestDefault(http, dest, info, CUPS_PRINT_COLOR_MODE)) !=
                   CUPS_PRINT_COLOR_MODE_MONOCHROME;
  const auto handling = Strings(cupsFindDestSupported(http, dest, info, "multiple-document-handling"));
  p.Collate = Contains(handling, "separate-documents-collated-copies");
  p.DefaultCollate = FirstString(cupsFindDestDefault(http, dest, info, "multiple-document-handling")) !=
                     "separate-documents-uncollated-copies";
  // One copy is assumed unless the printer states a limit. A range of 1 to 999 gives 999, and
  // anything above 9999 is cut to that.
  p.MaxCopies = 1;
  if (ipp_attribute_t* copies = cupsFindDestSupported(http, dest, info, CUPS_COPIES)) {
    int upper = 1;
    if (ippGetValueTag(copies) == IPP_TAG_RANGE && ippGetRange(copies, 0, &upper) >= 1)
      p.MaxCopies = std::clamp(upper, 1, 9999);
    else if (ippGetValueTag(copies) == IPP_TAG_INTEGER)
      p.MaxCopies = std::clamp(ippGetInteger(copies, 0), 1, 9999);
  }
}

// Builds the full model of one queue. Name, server and port come from the options already in dest,
// and the capabilities need a further request. The fallbacks at the end guarantee at least one
// resolution, one paper and one bin.
std::shared_ptr<PrinterModel> Describe(http_t* http, cups_dest_t* dest) {
  auto p = std::make_shared<PrinterModel>();
  p->Destination = DestName(dest);
  p->Name = Utf8ToString(p->Destination);
  p->Server = ServerOf(dest);
  p->Hidden = IsHidden(dest);
  p->IsDefault = dest->is_default != 0;
  const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
  p->Driver = model != nullptr && *model ? Utf8ToString(model) : p->Name;
  const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
  p->Port = uri != nullptr ? Utf8ToString(uri) : String();
  p->DevModeSize = sizeof(DEVMODEW);
  // When the queue gives no information the Read functions are skipped and the model keeps its
  // initial values, completed by the fallbacks below.
  DestInfo info(cupsCopyDestInfo(http, dest));
  if (info) {
    ReadMedia(http, dest, info.get(), *p);
    ReadSources(http, dest, info.get(), *p);
    ReadResolutions(http, dest, info.get(), *p);
    ReadFeatures(http, dest, info.get(), *p);
  }
  if (p->Resolutions.empty()) p->Resolutions.push_back({p->DpiX, p->DpiY});
  // A queue that tells nothing about its media still prints A4.
  if (p->Papers.empty()) {
    const spooler::PaperEntry* a4 = spooler::FindPaperByCode(DMPAPER_A4);
    PaperSpec s;
    s.Code = a4->Code;
    s.Name = String(a4->DisplayName);
    s.Media = std::string(a4->Media);
    s.Width = a4->Width;
    s.Length = a4->Length;
    s.W = Hmm(a4->Width);
    s.H = Hmm(a4->Length);
    p->Papers.push_back(std::move(s));
    p->DefaultPaper = a4->Code;
  }
  // Reached with an empty list only when there was no destination information, since ReadSources
  // adds the automatic bin itself.
  if (p->Bins.empty()) {
    p->Bins.push_back({DMBIN_AUTO, String(spooler::FindBinByCode(DMBIN_AUTO)->DisplayName), ""});
    p->DefaultBin = DMBIN_AUTO;
  }
  return p;
}

// Writes the number as it is, still in hundredths of a millimetre, which is the unit of
// x-dimension and y-dimension in media-col. An A4 width is sent as "21000".
std::string Millimetres(long hmm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld", hmm);
  return buf;
}

// List, Find and Refresh take FLock before touching the cache. Submit and JobOptions use none of
// the cached members and run without it.
class CupsBackend : public Backend {
 public:
  std::vector<PrinterEntry> List() override {
    std::lock_guard<std::mutex> guard(FLock);
    Load();
    return FEntries;
  }

  // Returns the cached model or asks the scheduler for it. The lock is held during that request,
  // so other callers wait. The shared pointer keeps a returned model alive after the cache is
  // cleared.
  std::shared_ptr<const PrinterModel> Find(const String& name) override {
    std::lock_guard<std::mutex> guard(FLock);
    Load();
    const PrinterEntry* entry = nullptr;
    // An exact match is tried before one that ignores case, so queues whose names differ only in
    // case can each be reached.
    for (const PrinterEntry& e : FEntries)
      if (e.Name == name) entry = &e;
    if (entry == nullptr)
      for (const PrinterEntry& e : FEntries)
        if (CompareStringsIgnoringCase(e.Name, name) == 0) entry = &e;
    if (entry == nullptr) return nullptr;
    auto it = FModels.find(entry->Name);
    if (it != FModels.end()) return it->second;
    Http http = Connect(5000);
    if (!http) return nullptr;
    // The list Load fetched is already freed, so the queue is looked up again on this connection.
    // If it vanished in between, the result is null.
    Dests dests(http.get());
    for (int i = 0; i < dests.Count(); ++i)
      if (Utf8ToString(DestName(dests.At(i))) == entry->Name) {
        auto model = Describe(http.get(), dests.At(i));
        // Stored under the entry's own spelling, so requests in different case share one model.
        FModels[entry->Name] = model;
        return model;
      }
    return nullptr;
  }

  std::vector<FormSpec> LoadForms(const PrinterModel& printer) override {
    return ReadFormStore(FormStorePath(printer.Name));
  }

  void SaveForms(const PrinterModel& printer, const std::vector<FormSpec>& forms) override {
    WriteFormStore(FormStorePath(printer.Name), forms);
  }

  // Submit sends the file's bytes over the connection, so the scheduler needs no access to this
  // folder.
  std::string SpoolFolder(const PrinterModel&) override {
    const char* t = std::getenv("TMPDIR");
    return t != nullptr && *t != 0 ? t : "/tmp";
  }

  // The calls must run in this order: create the job, start the document, write the data, finish.
  // Errors before the job exists just throw, later ones go through fail. The connection is
  // declared first, so it is closed after the destination list and info are freed.
  std::string Submit(const PrinterModel& printer, const DEVMODEW& dm, const std::string& pdfPath,
              const String& title) override {
    Http http = Connect(30000);
    if (!http) throw EPrinter("cannot reach the print scheduler at " + std::string(cupsServer()));
    Dests dests(http.get());
    cups_dest_t* dest = nullptr;
    for (int i = 0; i < dests.Count() && dest == nullptr; ++i)
      if (DestName(dests.At(i)) == printer.Destination) dest = dests.At(i);
    if (dest == nullptr) throw EPrinter("the printer " + printer.Destination + " is gone");
    DestInfo info(cupsCopyDestInfo(http.get(), dest));
    if (!info) throw EPrinter("the printer " + printer.Destination + " does not answer: " + cupsLastErrorString());

    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : JobOptions(printer, dm)) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    const std::string jobTitle = StringToUtf8(title.empty() ? String(u"untitled") : title);
    int jobId = 0;
    const ipp_status_t created = cupsCreateDestJob(http.get(), dest, info.get(), &jobId, jobTitle.c_str(), count, options);
    // Freed before the status is checked, so the refusal path does not leak the options.
    cupsFreeOptions(count, options);
    // Statuses up to this one are successes, including jobs accepted with ignored or conflicting
    // options.
    if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0)
      throw EPrinter("the printer " + printer.Destination + " refused the job: " + cupsLastErrorString());

    // Cancels the job so that no half-sent one stays in the queue, then throws. The steps below
    // rely on it not returning.
    auto fail = [&](const std::string& what) {
      cupsCancelDestJob(http.get(), dest, jobId);
      throw EPrinter("printing on " + printer.Destination + ": " + what + ": " + cupsLastErrorString());
    };
    if (cupsStartDestDocument(http.get(), dest, info.get(), jobId, jobTitle.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
        HTTP_STATUS_CONTINUE)
      fail("cannot start the document");
    std::ifstream in(pdfPath, std::ios::binary);
    if (!in) fail("cannot read " + pdfPath);
    std::vector<char> buffer(64 * 1024);
    // The last read usually comes up short and ends the loop, but its bytes are still counted by
    // gcount and sent. A file of 100000 bytes goes out as 65536 and then 34464.
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto n = static_cast<std::size_t>(in.gcount());
      if (n > 0 && cupsWriteRequestData(http.get(), buffer.data(), n) != HTTP_STATUS_CONTINUE)
        fail("cannot send the document");
    }
    if (cupsFinishDestDocument(http.get(), dest, info.get()) > IPP_STATUS_OK_CONFLICTING)
      fail("the document was not accepted");
    return {};
  }

  // The entries can stay, because clearing FLoaded makes the next Load discard them before
  // fetching.
  void Refresh() override {
    std::lock_guard<std::mutex> guard(FLock);
    FLoaded = false;
    FModels.clear();
  }

  // The job's options from a validated block. Landscape is already in the PDF's page shape.
  static std::vector<std::pair<std::string, std::string>> JobOptions(const PrinterModel& p, const DEVMODEW& dm) {
    std::vector<std::pair<std::string, std::string>> o;
    const PaperSpec* paper = FindPaper(p, dm.dmPaperSize);
    long w, h;  // hundredths of a millimetre
    std::string media;
    if (paper != nullptr) {
      w = paper->W;
      h = paper->H;
      media = paper->Media;
    } else {
      // A size without a listed paper comes from the block itself, in tenths: a width of 2100
      // becomes 21000 for media-col, while CustomMediaName takes the tenths directly.
      w = Hmm(dm.dmPaperWidth);
      h = Hmm(dm.dmPaperLength);
      media = spooler::CustomMediaName(dm.dmPaperWidth, dm.dmPaperLength);
    }
    // Size and source travel either together in media-col or as a plain media name, not both. The
    // automatic bin added when a printer names no source has an empty Source and so takes the
    // plain path.
    const BinSpec* bin = FindBin(p, dm.dmDefaultSource);
    if (bin != nullptr && !bin->Source.empty()) {
      // A plain media-source is dropped by the scheduler: the source travels in media-col.
      o.emplace_back("media-col", "{media-size={x-dimension=" + Millimetres(w) + " y-dimension=" + Millimetres(h) +
                                      "} media-source=" + bin->Source + "}");
    } else if (!media.empty()) {
      o.emplace_back("media", media);
    }
    o.emplace_back("copies", std::to_string(std::max<int>(1, dm.dmCopies)));
    if (p.Collate && dm.dmCopies > 1)
      o.emplace_back("multiple-document-handling", dm.dmCollate == DMCOLLATE_TRUE
                                                       ? "separate-documents-collated-copies"
                                                       : "separate-documents-uncollated-copies");
    if (p.Color)
      o.emplace_back("print-color-mode", dm.dmColor == DMCOLOR_COLOR ? CUPS_PRINT_COLOR_MODE_COLOR
                                                                     : CUPS_PRINT_COLOR_MODE_MONOCHROME);
    if (p.Duplex)
      o.emplace_back("sides", dm.dmDuplex == DMDUP_VERTICAL     ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                              : dm.dmDuplex == DMDUP_HORIZONTAL ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                                                : CUPS_SIDES_ONE_SIDED);
    // Sent only when there is a choice. Negative qualities are the device-independent levels of a
    // device-mode, not dpi, and are left out. 600 with 600 gives "600dpi", 600 with 1200 gives
    // "600x1200dpi".
    if (p.Resolutions.size() > 1 && dm.dmPrintQuality > 0)
      o.emplace_back("printer-resolution", dm.dmPrintQuality == dm.dmYResolution || dm.dmYResolution <= 0
                                               ? std::to_string(dm.dmPrintQuality) + "dpi"
                                               : std::to_string(dm.dmPrintQuality) + "x" +
                                                     std::to_string(dm.dmYResolution) + "dpi");
    return o;
  }

 private:
  // Must be called with FLock held. Entries and models are dropped together, so no model outlives
  // the list it was found through.
  void Load() {
    const auto now = std::chrono::steady_clock::now();
    if (FLoaded && now - FLoadedAt < CacheLife) return;
    FEntries.clear();
    FModels.clear();
    FLoaded = true;
    // Set before connecting, so an unreachable scheduler also counts as loaded, with an empty
    // list. The time spent connecting is part of the cache's life.
    FLoadedAt = now;
    Http http = Connect(5000);
    if (!http) return;
    Dests dests(http.get());
    for (int i = 0; i < dests.Count(); ++i) {
      const cups_dest_t* d = dests.At(i);
      FEntries.push_back({Utf8ToString(DestName(d)), ServerOf(d), IsHidden(d), d->is_default != 0});
    }
    // The first visible printer stands in when the scheduler names no default.
    if (std::none_of(FEntries.begin(), FEntries.end(), [](const PrinterEntry& e) { return e.IsDefault; }))
      for (PrinterEntry& e : FEntries)
        if (!e.Hidden) {
          e.IsDefault = true;
          break;
        }
  }

  std::mutex FLock;
  bool FLoaded = false;
  std::chrono::steady_clock::time_point FLoadedAt;
  std::vector<PrinterEntry> FEntries;
  std::map<String, std::shared_ptr<const PrinterModel>> FModels;
};

}  // namespace

std::shared_ptr<Backend> MakeCupsBackend(bool mustAnswer) {
  // libcups reads CUPS_SERVER once and keeps it; the environment may have changed since.
  cupsSetServer(nullptr);
  // The probe connection is closed at once and only its success matters. Without mustAnswer the
  // backend is returned even if no scheduler is there, and its list is then empty.
  if (mustAnswer && !Connect(1000)) return nullptr;
  return std::make_shared<CupsBackend>();
}

// Gives access to the option mapping from outside this unnamed namespace. It needs no connection,
// as the result depends only on the model and the block.
std::vector<std::pair<std::string, std::string>> CupsJobOptions(const PrinterModel& p, const DEVMODEW& dm) {
  return CupsBackend::JobOptions(p, dm);
}

}  // namespace detail
