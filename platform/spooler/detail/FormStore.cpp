/*
 * Keeps a user's paper forms for one printer in a tab-separated text file. FormStorePath turns the
 * printer name into a path, and its empty result means there is no place for the file:
 * ReadFormStore then gives no forms and WriteFormStore throws. Reading checks and filters line by
 * line, while writing puts down the given list as it is, so a form outside the reader's limits is
 * gone at the next read.
 */
#include "platform/spooler/detail/FormStore.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/Exceptions.h"

namespace detail {

namespace {

constexpr const char* Header = "# paper forms: code width height left top right bottom (0.001 mm) name";
constexpr std::size_t MaxStoreBytes = 1 << 20;

// Printer names may hold anything; the file name keeps letters, digits and a few marks.
std::string FileNameFor(const String& printer) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Bytes are taken as unsigned because c >> 4 indexes the hex table. A space becomes %20 and the
  // percent sign %25, so before the cut below different names stay different.
  for (unsigned char c : StringToUtf8(printer)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  // A leading dot would hide the file, and an empty name would leave just the extension. The cut
  // at 200 bytes keeps the result under the usual limit of 255.
  if (out.empty() || out[0] == '.') out.insert(0, "%");
  return out.substr(0, 200) + ".txt";
}

bool ParseLong(const std::string& s, long& v) {
  // Nine digits fit a 32-bit long, and a sign is rejected, so callers get no negative values.
  if (s.empty() || s.size() > 9) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::string FormStorePath(const String& printerName) {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    base = std::string(h) + "/.config";
  } else {
    return {};
  }
  return base + "/harbor/forms/" + FileNameFor(printerName);
}

std::vector<FormSpec> ReadFormStore(const std::string& path) {
  std::vector<FormSpec> forms;
  if (path.empty()) return forms;
  std::ifstream f(path, std::ios::binary);
  if (!f) return forms;
  std::string line;
  std::size_t total = 0;
  while (std::getline(f, line) && forms.size() < 1000) {
    total += line.size() + 1;
    if (total > MaxStoreBytes) break;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // The loop takes seven tab-ended cells; what follows the seventh tab is the name, which may
    // itself contain tabs.
    for (int i = 0; i < 7; ++i) {
      const auto tab = line.find('\t', start);
      if (tab == std::string::npos) break;
      cells.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    if (cells.size() != 7) continue;
    long v[7];
    bool ok = true;
    for (int i = 0; i < 7; ++i) ok = ok && ParseLong(cells[i], v[i]);
    // Testing ok first matters: after a failed cell the later entries of v are not set. Codes
    // start at 257 because MergeBlock looks up forms just above DMPAPER_USER, and the area must
    // lie within the sheet with a positive size.
    if (!ok || v[0] <= 256 || v[0] > 32767 || v[1] <= 0 || v[2] <= 0 || v[5] > v[1] || v[6] > v[2] ||
        v[3] >= v[5] || v[4] >= v[6])
      continue;
    FormSpec form;
    form.Code = static_cast<short>(v[0]);
    form.Cx = static_cast<LONG>(v[1]);
    form.Cy = static_cast<LONG>(v[2]);
    form.Area = {static_cast<LONG>(v[3]), static_cast<LONG>(v[4]), static_cast<LONG>(v[5]), static_cast<LONG>(v[6])};
    form.Name = Utf8ToString(line.substr(start));
    if (form.Name.empty() || form.Name.size() > 63) continue;
    bool duplicate = false;
    for (const FormSpec& other : forms) duplicate = duplicate || other.Code == form.Code || other.Name == form.Name;
    if (!duplicate) forms.push_back(std::move(form));
  }
  return forms;
}

void WriteFormStore(const std::string& path, const std::vector<FormSpec>& forms) {
  if (path.empty()) throw EFCreateError("no place for paper forms: neither XDG_CONFIG_HOME nor HOME is set");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) throw EFCreateError("cannot create the folder of " + path + ": " + ec.message());
  std::ostringstream text;
  text << Header << '\n';
  for (const FormSpec& f : forms)
    text << f.Code << '\t' << f.Cx << '\t' << f.Cy << '\t' << f.Area.left << '\t' << f.Area.top << '\t'
         << f.Area.right << '\t' << f.Area.bottom << '\t' << StringToUtf8(f.Name) << '\n';
  // Written beside the file and renamed over it, so a crash leaves the old or the new list.
  const std::string temp = path + ".new" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text.str();
    // Closing before the test flushes the buffer, so a full disk shows here and not after the
    // rename.
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      throw EFCreateError("cannot write " + temp);
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw EFCreateError("cannot replace " + path);
  }
}

}  // namespace detail
