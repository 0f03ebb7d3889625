/*
 * Starts an office process on a profile of its own, connects to it over a named pipe with UNO's
 * urp bridge, and keeps it under watch until it is shut down or killed. Strings, paths and
 * variants are converted at this border. A start takes the profile, launches the process, polls
 * the pipe, builds the bridge and then checks that our process serves the pipe. Three kinds of
 * thread meet here: callers, the process's keeper (through the exit handler) and the watchdog;
 * FLock guards deadlines and death handlers, FDead tells them all that the office is gone.
 * Teardown runs in a fixed order, because the threads use members of the instance.
 */
#include <sys/wait.h>

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <filesystem>
#include <thread>

#include "platform/officeserver/detail/OfficeProcess.h"
#include "platform/officeserver/detail/Uno.h"

namespace officeserver::detail {

// ---- conversions ----

OUString ToOU(std::u16string_view s) {
  return OUString(reinterpret_cast<const sal_Unicode*>(s.data()), static_cast<sal_Int32>(s.size()));
}

String FromOU(const OUString& s) {
  return String(reinterpret_cast<const char16_t*>(s.getStr()), static_cast<std::size_t>(s.getLength()));
}

OUString PathToUrl(const String& path) {
  OUString p = ToOU(path);
  if (p.startsWith("file://") || p.startsWith("private:")) return p;
  if (path.empty()) throw EOleSysError(u"No file name", E_FAIL_CODE);
  // A relative name is taken from the current folder, as the office would not know ours.
  if (path[0] != u'/') p = ToOU(Utf8ToString(std::filesystem::absolute(StringToUtf8(path)).string()));
  OUString url;
  if (osl::FileBase::getFileURLFromSystemPath(p, url) != osl::FileBase::E_None)
    throw EOleSysError(u"Not a file name: " + path, E_FAIL_CODE);
  return url;
}

// A URL with no system path, such as a "private:" one, comes back as it is instead of raising an
// error.
String UrlToPath(const OUString& url) {
  OUString path;
  if (osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None) return FromOU(url);
  return FromOU(path);
}

css::beans::PropertyValue Prop(const char* name, const Any& value) {
  css::beans::PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

Sequence<css::beans::PropertyValue> Props(std::initializer_list<css::beans::PropertyValue> props) {
  Sequence<css::beans::PropertyValue> seq(static_cast<sal_Int32>(props.size()));
  sal_Int32 i = 0;
  for (const auto& p : props) seq.getArray()[i++] = p;
  return seq;
}

// Empty and Null both become a void Any, so the difference between them is lost on the way. A date
// travels as its plain double. Arrays are converted element by element, nested ones by recursion,
// and an object at any depth makes the whole conversion throw.
Any ToAny(const OleVariant& v) {
  switch (v.VarType()) {
    case varEmpty:
    case varNull: return Any();
    case varBoolean: return Any(v.AsBool());
    case varInteger: return Any(static_cast<sal_Int32>(v.AsInteger()));
    case varDouble:
    case varDate: return Any(v.AsDouble());
    case varOleStr: return Any(ToOU(v.AsString()));
    case varDispatch: throw EOleSysError(u"An object of this layer cannot be passed to the office", DISP_E_TYPEMISMATCH);
    default: {
      const auto& arr = v.AsArray();
      Sequence<Any> seq(static_cast<sal_Int32>(arr.size()));
      for (std::size_t i = 0; i < arr.size(); ++i) seq.getArray()[i] = ToAny(arr[i]);
      return Any(seq);
    }
  }
}

// The reverse of ToAny, though not an exact one: the office's value decides the variant type, so a
// date sent as a double returns as a double.
OleVariant FromAny(const Any& a) {
  switch (a.getValueTypeClass()) {
    case css::uno::TypeClass_VOID: return OleVariant();
    case css::uno::TypeClass_BOOLEAN: return OleVariant(static_cast<bool>(*static_cast<const sal_Bool*>(a.getValue())));
    case css::uno::TypeClass_BYTE:
    case css::uno::TypeClass_SHORT:
    case css::uno::TypeClass_UNSIGNED_SHORT:
    case css::uno::TypeClass_LONG:
    case css::uno::TypeClass_ENUM: {
      sal_Int32 n = 0;
      // The extraction operator does not turn an enum into an integer, so its 32-bit value is read
      // from the Any's storage directly. The smaller integer types are widened by the operator.
      if (a.getValueTypeClass() == css::uno::TypeClass_ENUM)
        n = *static_cast<const sal_Int32*>(a.getValue());
      else
        a >>= n;
      return OleVariant(static_cast<int>(n));
    }
    case css::uno::TypeClass_UNSIGNED_LONG:
    case css::uno::TypeClass_HYPER:
    case css::uno::TypeClass_UNSIGNED_HYPER: {
      sal_Int64 n = 0;
      a >>= n;
      // Whole numbers outside the int range become doubles: 2147483647 stays an int, 3000000000
      // becomes 3000000000.0. Beyond 2^53 a double can no longer hold every whole number exactly.
      if (n >= INT32_MIN && n <= INT32_MAX) return OleVariant(static_cast<int>(n));
      return OleVariant(static_cast<double>(n));
    }
    case css::uno::TypeClass_FLOAT:
    case css::uno::TypeClass_DOUBLE: {
      double d = 0;
      a >>= d;
      return OleVariant(d);
    }
    case css::uno::TypeClass_STRING: {
      OUString s;
      a >>= s;
      return OleVariant(FromOU(s));
    }
    case css::uno::TypeClass_SEQUENCE: {
      Sequence<Any> seq;
      // Only a sequence of Any is extracted; one with another element type fails here and ends in
      // the type mismatch below.
      if (a >>= seq) {
        OleVariant::Array arr;
        for (const Any& e : seq) arr.push_back(FromAny(e));
        return OleVariant(std::move(arr));
      }
      break;
    }
    default: break;
  }
  throw EOleSysError(u"The office returned a value of type " + FromOU(a.getValueTypeName()) + u" that has no variant form",
                     DISP_E_TYPEMISMATCH);
}

// ---- the instance ----

namespace {

// UNO's local side, bootstrapped once per program.
Reference<css::uno::XComponentContext> LocalContext() {
  // The lock makes concurrent first callers wait for one bootstrap. If that throws, ctx stays
  // empty and the next call tries again.
  static std::mutex lock;
  static Reference<css::uno::XComponentContext> ctx;
  std::lock_guard g(lock);
  if (!ctx.is()) {
    ::rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc");
    try {
      ctx = ::cppu::defaultBootstrap_InitialComponentContext();
    } catch (const css::uno::Exception& e) {
      throw EOleSysError(u"The UNO runtime could not start: " + FromOU(e.Message), CO_E_SERVER_EXEC_FAILURE);
    }
  }
  return ctx;
}

// Passes the end of the bridge on to a function. The function should hold no strong reference to
// the instance, as the instance holds the bridge and the bridge its listeners.
class BridgeListener : public ::cppu::WeakImplHelper1<css::lang::XEventListener> {
 public:
  explicit BridgeListener(std::function<void()> fn) : FFn(std::move(fn)) {}
  void SAL_CALL disposing(const css::lang::EventObject&) override { FFn(); }

 private:
  std::function<void()> FFn;
};

std::mutex gSharedLock;
// Weak, so that this entry does not keep an office running: it ends when its last user lets go.
// Read and written under gSharedLock.
std::weak_ptr<OfficeInstance> gShared;
std::atomic<unsigned> gBridgeCounter{0};

}  // namespace

OfficeInstance::OfficeInstance(const TOfficeOptions& options) : FOptions(options) {}

// Connecting is not done in the constructor because weak_from_this needs a shared_ptr that already
// owns the object. The watchdog can use a raw pointer, since the destructor joins it before the
// members go.
std::shared_ptr<OfficeInstance> OfficeInstance::Start(const TOfficeOptions& options) {
  std::shared_ptr<OfficeInstance> inst(new OfficeInstance(options));
  inst->FWatchdog = std::thread([raw = inst.get()] { raw->Watchdog(); });
  try {
    inst->StartAndConnect();
  } catch (...) {
    inst->Kill();
    throw;
  }
  return inst;
}

void OfficeInstance::StartAndConnect() {
  Reference<css::uno::XComponentContext> local = LocalContext();
  FProfile = OfficeProfile::Acquire(StringToUtf8(FOptions.ProfileRoot));
  // Read before the process starts, because the office itself writes into the profile once it
  // runs.
  FWarm = FProfile->Warm();
  // One deadline for both attempts: with 30000 ms, a first attempt that took 10000 leaves 20000
  // for the restart.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FOptions.StartTimeoutMs);
  for (int attempt = 0;; ++attempt) {
    const std::string pipe = UniquePipeName();
    // Each attempt has its own pipe name; all are kept so that the destructor can remove the
    // sockets a killed office left behind.
    FPipes.push_back(pipe);
    FProcess = std::make_unique<OfficeProcess>(OfficeProgram(), OfficeArguments(*FProfile, pipe, FOptions.Headless),
                                               [this](int) {
                                                 // The profile is free once its office is reaped
                                                 // (before that, a restart keeps it).
                                                 if (FServing) FProfile->Release();
                                                 MarkDead();
                                               });
    // On a restart the exit of the first process has set this flag. The assignment above destroyed
    // that process object and so joined its keeper, hence no late MarkDead can undo the reset.
    FDead = false;
    FProcess->Start();
    Reference<css::connection::XConnector> connector = css::connection::Connector::create(local);
    Reference<css::connection::XConnection> conn;
    while (!conn.is()) {
      try {
        conn = connector->connect("pipe,name=" + OUString::createFromAscii(pipe.c_str()));
      } catch (const css::connection::NoConnectException&) {
        if (!FProcess->Running()) break;
        if (std::chrono::steady_clock::now() > deadline) {
          FProcess->Kill();
          throw EOleSysError(u"The office did not accept a connection in time", CO_E_SERVER_EXEC_FAILURE);
        }
        // The pipe has no readiness signal of its own: poll it, and the child's exit.
        FProcess->WaitExit(std::chrono::milliseconds(20));
      }
    }
    if (!conn.is()) {
      // The process has already ended here; this waits until its exit handler has finished too.
      FProcess->WaitExit(std::chrono::seconds(5));
      const auto status = FProcess->Status();
      // An office ended by a signal has no exit code and is reported as -1.
      const int code = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
      // A fresh profile: the office sets it up, exits with 81 and wants a restart.
      if (code == 81 && attempt == 0) continue;
      throw EOleSysError(Utf8ToString("The office ended while starting (exit code " + std::to_string(code) + ")"),
                         CO_E_SERVER_EXEC_FAILURE);
    }
    try {
      Reference<css::bridge::XBridgeFactory2> factory = css::bridge::BridgeFactory::create(local);
      // The bridge factory refuses a name already in use, so the counter gives each bridge of this
      // program a fresh one.
      const OUString name = "harbor-bridge-" + OUString::number(++gBridgeCounter);
      Reference<css::bridge::XBridge> bridge = factory->createBridge(name, "urp", conn, nullptr);
      FBridge.set(bridge, UNO_QUERY_THROW);
      // A strong pointer would close a circle from instance to bridge to listener and back, and
      // the destructor would not run.
      std::weak_ptr<OfficeInstance> weak = weak_from_this();
      FBridge->addEventListener(new BridgeListener([weak] {
        if (auto self = weak.lock()) self->FDead = true;
      }));
      Reference<css::uno::XComponentContext> remote(bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
      FContext = remote;
      FDesktop = css::frame::Desktop::create(remote);
    } catch (const css::uno::Exception& e) {
      FProcess->Kill();
      throw EOleSysError(u"The office could not be reached: " + FromOU(e.Message), CO_E_SERVER_EXEC_FAILURE);
    }
    // Two offices on one profile merge: the second hands over and exits, and the pipe is then
    // served by the first, which is not ours to kill or to wait for.
    if (!FProcess->Running() || !ServesPipe(FProcess->Pid(), pipe)) {
      FProcess->Kill();
      throw EOleSysError(u"The office's profile is in use by another office", CO_E_SERVER_EXEC_FAILURE);
    }
    // The flag must be set before Running is asked again. The keeper records the exit before it
    // calls the handler, so an exit is noticed by the handler or by the check below. If both
    // notice it, the second Release returns at once.
    FServing = true;
    // It may have ended between the check and the flag: then the exit handler did not release.
    if (!FProcess->Running()) FProfile->Release();
    return;
  }
}

OfficeInstance::~OfficeInstance() {
  // Comes first, while the watchdog still runs, so that a deadline registered during the shutdown
  // is still enforced.
  Shutdown();
  {
    std::lock_guard g(FLock);
    // Set under FLock so that the watchdog cannot test the flag, miss the wake-up and then sleep
    // on.
    FStopWatchdog = true;
  }
  FWake.notify_all();
  if (FWatchdog.joinable()) FWatchdog.join();
  // Drop the remote references while the bridge is still ours to dispose.
  FDesktop.clear();
  FContext.clear();
  if (FBridge.is()) {
    try {
      FBridge->dispose();
    } catch (...) {
    }
    FBridge.clear();
  }
  // Joins the keeper thread, whose exit handler uses FProfile and this object; the profile must
  // therefore outlive it. The pipes are removed after the process has gone.
  FProcess.reset();
  for (const auto& p : FPipes) RemoveStalePipe(p);
  FProfile.reset();
}

// Both are asked because they change at different moments: a kill or a lost bridge sets FDead
// before the process is reaped, while an exit is recorded before its handler sets FDead.
bool OfficeInstance::Alive() const { return !FDead.load() && FProcess && FProcess->Running(); }

pid_t OfficeInstance::Pid() const { return FProcess ? FProcess->Pid() : 0; }

std::string OfficeInstance::ProfileUrl() const { return FProfile ? FProfile->Url() : std::string(); }

Reference<css::lang::XMultiComponentFactory> OfficeInstance::ServiceManager() const {
  return FContext.is() ? FContext->getServiceManager() : nullptr;
}

void OfficeInstance::CheckAlive(std::u16string_view what) const {
  if (FDead) throw EOleSysError(String(what) + u": the office is gone (killed or ended)", RPC_E_DISCONNECTED);
}

void OfficeInstance::MarkDead() {
  // The exchange lets one caller through, so the bridge is not disposed twice from here.
  if (FDead.exchange(true)) return;
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard g(FLock);
    // Copied so that the handlers run without FLock and may take it themselves. On the keeper
    // thread they must not wait for the exit of the process, which counts as handled only after
    // they return.
    handlers = FDeathHandlers;
  }
  // Pending calls return as soon as the bridge goes (the pipe's end does it too).
  if (FBridge.is()) {
    try {
      FBridge->dispose();
    } catch (...) {
    }
  }
  for (auto& h : handlers) h();
}

void OfficeInstance::AddDeathHandler(std::function<void()> fn) {
  std::lock_guard g(FLock);
  FDeathHandlers.push_back(std::move(fn));
}

void OfficeInstance::Kill() {
  if (FProcess) FProcess->Kill();
  FDead = true;
}

// Asks politely first, then kills. After the quit request the waits add up to at most 3000 + 5000
// ms; a process that has already ended returns at once.
void OfficeInstance::Shutdown() {
  if (!FProcess || !FProcess->Running()) return;
  if (!FDead && FDesktop.is()) {
    try {
      Call(u"Quit", [&] { return FDesktop->terminate(); }, std::chrono::milliseconds(5000));
    } catch (const Exception&) {
      // A vetoed or failed terminate: the kill below ends it.
    }
  }
  if (!FProcess->WaitExit(std::chrono::milliseconds(3000))) FProcess->Kill();
  FProcess->WaitExit(std::chrono::milliseconds(5000));
}

// ---- deadlines ----

OfficeInstance::Pending::Pending(OfficeInstance& inst, std::chrono::milliseconds deadline) : FInst(inst) {
  // A zero or negative deadline means the default from the options.
  const auto ms = deadline.count() > 0 ? deadline : std::chrono::milliseconds(inst.FOptions.CallTimeoutMs);
  {
    std::lock_guard g(inst.FLock);
    FId = inst.FNextId++;
    inst.FPending[FId] = std::chrono::steady_clock::now() + ms;
  }
  // The watchdog may be asleep until a later deadline: if it waits for one 60 s away and this call
  // has 5 s, it must wake and choose again.
  inst.FWake.notify_all();
}

OfficeInstance::Pending::~Pending() {
  std::lock_guard g(FInst.FLock);
  FInst.FPending.erase(FId);
  // The id is in FPending or, once the watchdog has acted, in FExpired; erasing from both covers
  // either case. TimedOut must be asked before this runs.
  std::erase(FInst.FExpired, FId);
}

bool OfficeInstance::Pending::TimedOut() const {
  std::lock_guard g(FInst.FLock);
  return std::find(FInst.FExpired.begin(), FInst.FExpired.end(), FId) != FInst.FExpired.end();
}

void OfficeInstance::Watchdog() {
  std::unique_lock lock(FLock);
  // FLock is held except while waiting or killing. Every wake-up, spurious ones included, starts
  // the search for the nearest deadline afresh, so no iterator is used after a wait.
  while (!FStopWatchdog) {
    if (FPending.empty()) {
      FWake.wait(lock);
      continue;
    }
    auto first = FPending.begin();
    for (auto it = FPending.begin(); it != FPending.end(); ++it)
      if (it->second < first->second) first = it;
    if (const auto until = first->second; std::chrono::steady_clock::now() < until) {
      // A copy: the call may end while we wait, and its entry (first) goes with it.
      FWake.wait_until(lock, until);
      continue;
    }
    // A call passed its deadline: the office is hung. Killing it makes the call return.
    FExpired.push_back(first->first);
    FPending.erase(first);
    lock.unlock();
    Kill();
    lock.lock();
  }
}

// To be called only inside a catch block: the bare throw re-raises the current exception to sort
// it by type, and with none active it would end the program. Errors already of our own kind pass
// unchanged. DisposedException has to come before its base class uno::Exception.
void OfficeInstance::Translate(std::u16string_view what, bool timedOut) {
  const String w(what);
  try {
    throw;
  } catch (const Exception&) {
    throw;
  } catch (const css::lang::DisposedException& e) {
    if (timedOut)
      throw EOleSysError(w + u": the office did not answer within " + IntToStr(FOptions.CallTimeoutMs) +
                             u" ms and was ended",
                         RPC_E_TIMEOUT);
    // The bridge's own disposal means the office is gone; a disposed object of a live office
    // (a closed document) is an ordinary error of the call.
    if (FDead || !FProcess->Running() || e.Message.indexOf("URP") >= 0 || e.Message.indexOf("bridge") >= 0) {
      // Remembered so that CheckAlive refuses the following calls without trying the dead bridge.
      FDead = true;
      throw EOleSysError(w + u": the office is gone (" + FromOU(e.Message) + u")", RPC_E_DISCONNECTED);
    }
    throw EOleException(w + u": the object has been closed", DISP_E_EXCEPTION, u"com.sun.star.lang.DisposedException");
  } catch (const css::uno::Exception& e) {
    if (timedOut) throw EOleSysError(w + u": the office did not answer in time and was ended", RPC_E_TIMEOUT);
    if (FDead) throw EOleSysError(w + u": the office is gone (" + FromOU(e.Message) + u")", RPC_E_DISCONNECTED);
    String message = FromOU(e.Message);
    if (message.empty()) message = w + u" failed";
    throw EOleException(message, DISP_E_EXCEPTION, FromOU(cppu::getTypeFavourUnsigned(&e).getTypeName()));
  }
}

// ---- the run's shared instance ----

std::shared_ptr<OfficeInstance> SharedInstance(const TOfficeOptions& options) {
  // Held during the whole start, so callers arriving together share one office instead of starting
  // several. The options count only when a new one is started.
  std::lock_guard g(gSharedLock);
  if (auto inst = gShared.lock(); inst && inst->Alive()) return inst;
  auto inst = OfficeInstance::Start(options);
  gShared = inst;
  return inst;
}

std::shared_ptr<OfficeInstance> RunningInstance() {
  std::lock_guard g(gSharedLock);
  auto inst = gShared.lock();
  return inst && inst->Alive() ? inst : nullptr;
}

// Unlike RunningInstance, also returns an office that has died, as long as someone still holds it.
std::shared_ptr<OfficeInstance> LastInstance() {
  std::lock_guard g(gSharedLock);
  return gShared.lock();
}

}  // namespace officeserver::detail
