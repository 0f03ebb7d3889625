#pragma once
// The layer's inside: the office instance, the call wrapper with its deadline, and the
// conversions between our values and UNO's. Only .cpp files of platform/officeserver include
// this header; the public headers stay free of UNO.
//
// Every UNO call goes through OfficeInstance::Call (or the Call() helper below):
//
//   auto model = detail::Call(inst, u"Documents.Open", [&] { return loader->loadComponentFromURL(...); });
//
// It raises EOleSysError(RPC_E_DISCONNECTED) at once when the office is gone, registers the
// call's deadline with the watchdog (which kills a hung office, so that the pending call
// returns), and turns the office's exceptions into EOleException with the office's message.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <condition_variable>
#include <cppu/unotype.hxx>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <rtl/ustring.hxx>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/String.h"
#include "platform/officeserver/OfficeConnection.h"
#include "platform/officeserver/OleErrors.h"
#include "platform/officeserver/OleVariant.h"

namespace css = ::com::sun::star;

namespace officeserver::detail {

using ::rtl::OUString;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

// ---- conversions ----
OUString ToOU(std::u16string_view s);
String FromOU(const OUString& s);
// A local path (or a file URL) to a file URL, and back.
OUString PathToUrl(const String& path);
String UrlToPath(const OUString& url);
css::beans::PropertyValue Prop(const char* name, const Any& value);
// A property sequence (this SDK's Sequence has no initializer-list constructor).
Sequence<css::beans::PropertyValue> Props(std::initializer_list<css::beans::PropertyValue> props);
// A variant as an Any (Empty/Null become void; arrays become Sequence<Any>), and back.
Any ToAny(const OleVariant& v);
OleVariant FromAny(const Any& a);

// The pages a print job asks the office for. Uncollated copies are made here, each page
// repeated in the list ("2,2,3,3"): the print system leaves them to the printer, and a printer
// that makes no copies of its own (a PDF printer) would give one. Collated copies stay with
// the print system, which makes them when the printer cannot.
struct PrintPages {
  String Range;
  int CopyCount;
};
inline PrintPages PagesToPrint(int from, int to, int copies, bool collate) {
  if (collate || copies <= 1) return {IntToStr(from) + u"-" + IntToStr(to), copies};
  String range;
  for (int page = from; page <= to; ++page)
    for (int i = 0; i < copies; ++i) range += (range.empty() ? u"" : u",") + IntToStr(page);
  return {range, 1};
}

class OfficeProcess;
class OfficeProfile;

// One office process with its bridge. Shared by every connection of the program run; once
// dead (killed, crashed, ended by the watchdog) it stays dead and the next Connect makes a
// new one.
class OfficeInstance : public std::enable_shared_from_this<OfficeInstance> {
 public:
  // Starts an office and connects to it (retrying while it comes up; restarting once on the
  // first-start exit code 81). Raises EOleSysError(CO_E_SERVER_EXEC_FAILURE) on failure.
  static std::shared_ptr<OfficeInstance> Start(const TOfficeOptions& options);
  ~OfficeInstance();

  // False as soon as the process has ended, also before its death handlers ran.
  bool Alive() const;
  pid_t Pid() const;
  const TOfficeOptions& Options() const { return FOptions; }
  // The profile's URL, as the office writes it into lock files.
  std::string ProfileUrl() const;
  bool WarmStart() const { return FWarm; }

  Reference<css::uno::XComponentContext> Context() const { return FContext; }
  Reference<css::lang::XMultiComponentFactory> ServiceManager() const;
  Reference<css::frame::XDesktop2> Desktop() const { return FDesktop; }

  // Runs f (which makes UNO calls) under a deadline; see the top of this file.
  template <class F>
  auto Call(std::u16string_view what, F&& f, std::chrono::milliseconds deadline = std::chrono::milliseconds(0))
      -> decltype(f()) {
    CheckAlive(what);
    Pending p(*this, deadline);
    try {
      return f();
    } catch (...) {
      Translate(what, p.TimedOut());
    }
  }

  // Raises EOleSysError(RPC_E_DISCONNECTED) when the office is gone.
  void CheckAlive(std::u16string_view what) const;
  // Calls under way (under their deadline) right now.
  std::size_t PendingCalls() const {
    std::lock_guard g(FLock);
    return FPending.size();
  }
  // Ends the office: terminate() (within a short deadline), then SIGKILL if it lingers.
  void Shutdown();
  // SIGKILL now; every pending and later call raises.
  void Kill();
  // Called (on some thread) once when the office dies.
  void AddDeathHandler(std::function<void()> fn);

 private:
  explicit OfficeInstance(const TOfficeOptions& options);
  void StartAndConnect();
  void MarkDead();
  void Watchdog();
  [[noreturn]] void Translate(std::u16string_view what, bool timedOut);

  class Pending {
   public:
    Pending(OfficeInstance& inst, std::chrono::milliseconds deadline);
    ~Pending();
    bool TimedOut() const;

   private:
    OfficeInstance& FInst;
    unsigned long FId;
  };

  TOfficeOptions FOptions;
  std::unique_ptr<OfficeProfile> FProfile;
  std::unique_ptr<OfficeProcess> FProcess;
  std::vector<std::string> FPipes;  // every pipe name used (a restart takes a new one)
  bool FWarm = false;
  Reference<css::uno::XComponentContext> FContext;
  Reference<css::frame::XDesktop2> FDesktop;
  Reference<css::lang::XComponent> FBridge;
  std::atomic<bool> FDead{false};
  std::atomic<bool> FServing{false};  // connected: its exit releases the profile

  // The watchdog's table of pending calls: id -> deadline; ids whose deadline passed.
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::map<unsigned long, std::chrono::steady_clock::time_point> FPending;
  std::vector<unsigned long> FExpired;
  unsigned long FNextId = 1;
  bool FStopWatchdog = false;
  std::thread FWatchdog;
  std::vector<std::function<void()>> FDeathHandlers;
};

// The live office of this program run, started when there is none (or the last one died).
std::shared_ptr<OfficeInstance> SharedInstance(const TOfficeOptions& options);
// The live office, or nullptr (ckRunningInstance).
std::shared_ptr<OfficeInstance> RunningInstance();
// The office last started, also when it has died meanwhile (its end may not be handled yet).
std::shared_ptr<OfficeInstance> LastInstance();

template <class F>
auto Call(const std::shared_ptr<OfficeInstance>& inst, std::u16string_view what, F&& f) -> decltype(f()) {
  if (!inst) throw EOleSysError(u"Not connected to the office", RPC_E_DISCONNECTED);
  return inst->Call(what, std::forward<F>(f));
}

}  // namespace officeserver::detail
