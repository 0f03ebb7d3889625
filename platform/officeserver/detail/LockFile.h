#pragma once
// The lock files the office writes beside an open document (".~lock.NAME#"), and the rule
// before loading: a stale lock of our own profile goes, any other makes the file in use.
// No UNO here (the fuzz target and the unit tests use it alone).
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/String.h"

namespace officeserver::detail {

struct TLockFileInfo {
  std::string Name;        // the user's name as the office knows it (often empty)
  std::string SystemUser;  // the login
  std::string Host;
  std::string Date;
  std::string ProfileUrl;  // file:// URL of the office's profile; empty when none is named
};

// "name,system user,host,date,profile URL;" as the office writes it; fields may be missing.
TLockFileInfo ParseLockFile(std::string_view content);
// The same profile folder (trailing slashes do not count).
bool SameProfileUrl(std::string_view a, std::string_view b);
// "login@host" or a fallback for the message of EOleFileInUse.
std::string LockHolder(const TLockFileInfo& info);

// Returns normally when the file may be opened (removing a stale lock of ours), raises
// EOleFileInUse when another office holds it or when openHere (our office has it open now).
// staleProfile, when given, tells of another profile named in the lock that no office can be
// running on (a profile of ours whose office died): such a lock is stale too.
void CheckDocumentLock(const String& path, const std::string& ourProfileUrl, bool openHere,
                       const std::function<bool(const std::string& profileUrl)>& staleProfile = {});

}  // namespace officeserver::detail
