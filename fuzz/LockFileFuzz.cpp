// Any bytes a lock file beside a document may hold (another program wrote it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/officeserver/detail/LockFile.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace officeserver::detail;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TLockFileInfo info = ParseLockFile(bytes);
  // Fields are pieces of the record: never longer than it, never holding its separators.
  for (const std::string* f : {&info.Name, &info.SystemUser, &info.Host, &info.Date, &info.ProfileUrl}) {
    Check(f->size() <= size);
    Check(f->find_first_of(",;\r\n") == std::string::npos);
  }
  Check(info.ProfileUrl.empty() || info.ProfileUrl.rfind("file://", 0) == 0);
  // A profile is the same as itself, and an empty one is nobody's.
  if (!info.ProfileUrl.empty()) Check(SameProfileUrl(info.ProfileUrl, info.ProfileUrl + "/"));
  Check(!SameProfileUrl("", info.ProfileUrl));
  Check(LockHolder(info).size() <= size + 1);
  return 0;
}
