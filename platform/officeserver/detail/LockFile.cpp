#include "platform/officeserver/detail/LockFile.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/officeserver/OleErrors.h"

namespace fs = std::filesystem;

namespace officeserver::detail {

TLockFileInfo ParseLockFile(std::string_view content) {
  // Fields end at ',' and the record at ';' (or the end); line ends are no part of a field.
  std::vector<std::string> fields;
  std::string cur;
  bool ended = false;
  for (char c : content) {
    if (c == ';') {
      ended = true;
      break;
    }
    if (c == ',') {
      fields.push_back(cur);
      cur.clear();
    } else if (c != '\n' && c != '\r') {
      cur.push_back(c);
    }
  }
  if (!cur.empty() || ended) fields.push_back(cur);
  TLockFileInfo info;
  std::string* slots[] = {&info.Name, &info.SystemUser, &info.Host, &info.Date};
  for (std::size_t i = 0; i < fields.size() && i < 4; ++i) *slots[i] = fields[i];
  // The profile is the field that is a file URL (older offices wrote fewer fields).
  for (const auto& f : fields)
    if (f.rfind("file://", 0) == 0) info.ProfileUrl = f;
  return info;
}

bool SameProfileUrl(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view s) {
    while (s.size() > 7 && s.back() == '/') s.remove_suffix(1);
    return s;
  };
  return !a.empty() && trim(a) == trim(b);
}

std::string LockHolder(const TLockFileInfo& info) {
  std::string who = !info.SystemUser.empty() ? info.SystemUser : info.Name;
  if (!info.Host.empty()) who += (who.empty() ? "" : "@") + info.Host;
  return who;
}

void CheckDocumentLock(const String& path, const std::string& ourProfileUrl, bool openHere,
                       const std::function<bool(const std::string& profileUrl)>& staleProfile) {
  const fs::path p(StringToUtf8(path));
  const fs::path lock = p.parent_path() / (".~lock." + p.filename().string() + "#");
  std::error_code ec;
  if (!fs::exists(lock, ec)) return;
  std::ifstream in(lock, std::ios::binary);
  std::string content;
  content.resize(4096);  // a lock file is one short line; more is not a lock file of an office
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  const TLockFileInfo info = ParseLockFile(content);
  const bool ours = SameProfileUrl(info.ProfileUrl, ourProfileUrl);
  if ((!openHere && ours) || (!ours && !info.ProfileUrl.empty() && staleProfile && staleProfile(info.ProfileUrl))) {
    // Left by an office of ours that was killed: nobody holds it.
    fs::remove(lock, ec);
    return;
  }
  const std::string who = LockHolder(info);
  throw EOleFileInUse(path + u" is in use by " + Utf8ToString(who.empty() ? "another program" : who), path,
                      Utf8ToString(who));
}

}  // namespace officeserver::detail
