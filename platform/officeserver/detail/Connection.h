#pragma once
// The inside of one application (a connection and those attached to it): its office
// instance, its frame, its documents and the listeners kept on the frame's controller.
// The object models (word processor, spreadsheet) reach the office through here.
#include <com/sun/star/awt/XExtendedToolkit.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <atomic>
#include <cstdint>
#include <exception>
#include <rtl/ref.hxx>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/officeserver/OfficeConnection.h"
#include "platform/officeserver/detail/LockFile.h"
#include "platform/officeserver/detail/Uno.h"

namespace officeserver::detail {

class FrameListeners;

class ConnectionCore : public std::enable_shared_from_this<ConnectionCore> {
 public:
  ConnectionCore(TOfficeAppKind kind, std::shared_ptr<OfficeInstance> inst);
  ~ConnectionCore();
  TOfficeAppKind Kind() const { return FKind; }
  // The office; raises EOleSysError(RPC_E_DISCONNECTED) once it is gone.
  const std::shared_ptr<OfficeInstance>& Instance() const;
  bool Alive() const { return FInst && FInst->Alive(); }

  // Calls on this application's office (see OfficeInstance::Call). On the application's own
  // thread a call first writes what is held (below) and ends the burst; an error of a held
  // write raises from here.
  template <class F>
  auto Call(std::u16string_view what, F&& f) -> decltype(f()) {
    EndBurst();
    return Instance()->Call(what, std::forward<F>(f));
  }
  // A call that neither sees nor changes what held writes touch (finding a table, a cell, a
  // sheet's position): it keeps them held and the burst going.
  template <class F>
  auto Lookup(std::u16string_view what, F&& f) -> decltype(f()) {
    return Instance()->Call(what, std::forward<F>(f));
  }

  // ---- held writes ----
  // Filling cells one by one costs the office a round trip and a relayout per cell. The object
  // models hold such writes instead and write them as blocks at the end of the burst: the next
  // call of the application that is no lookup (a read, any other write, a save, a print), or
  // the GUI thread's loop coming round (a posted call). Writes are held only on the thread that
  // made the application; calls from other threads neither write them nor end the burst.
  class HeldWrites {
   public:
    virtual ~HeldWrites() = default;
    // Writes everything held (raw UNO calls under the caller's Call). May raise.
    virtual void Flush() = 0;
  };
  // w has writes held: flush it at the end of this burst (once, however often it is named).
  void Hold(const std::shared_ptr<HeldWrites>& w);
  // True on the thread that holds writes.
  bool OwnThread() const { return std::this_thread::get_id() == FOwner; }
  // Caches of lookups are valid while the burst they were made in lasts.
  std::uint64_t Burst() const { return FBurst.load(std::memory_order_relaxed); }
  // Writes what is held and ends the burst (on the own thread; elsewhere nothing). An error of
  // a held write written by the GUI thread's loop is kept and raised here.
  void EndBurst();

  // ---- the frame ----
  // The application's frame, created top-level on demand.
  Reference<css::frame::XFrame> Frame();
  bool HasFrame() const { return FFrame.is(); }
  void CreateFrame(std::uint64_t parentXid);  // 0: top-level
  void CloseFrame();
  std::uint64_t FrameWindowId();
  Reference<css::frame::XController> Controller();
  Reference<css::frame::XModel> Model();

  // ---- documents ----
  // Loads url (filter arguments in args) into the application's frame when it holds no
  // document, else into a new frame of its own. Checks lock files first (stale ones of our
  // profile go; others raise EOleFileInUse) and that the file exists (EOleException
  // STG_E_FILENOTFOUND). A null result from the office raises EOleException.
  Reference<css::lang::XComponent> LoadDocument(const String& pathOrFactory, Sequence<css::beans::PropertyValue> args);
  // Closes one document without asking (and its extra frame).
  void CloseDocument(const Reference<css::lang::XComponent>& doc);
  void CloseAllDocuments();
  std::vector<Reference<css::lang::XComponent>> Documents();

  // Called with the new controller whenever the frame's controller is replaced (a new
  // document, entering or leaving the print preview), on the office's thread or the caller's:
  // re-add listeners there; post anything for the GUI.
  int AddControllerHook(std::function<void(const Reference<css::frame::XController>&)> fn);
  void RemoveControllerHook(int id);

  // Runs an office command (".uno:Print", ".uno:PrintPreview") on the frame. Commands that
  // open a modal dialog (".uno:Zoom") block their caller until it closes: with async the
  // command runs on a thread of its own and this returns at once (its errors are dropped).
  void Dispatch(const char* command, Sequence<css::beans::PropertyValue> args = {}, bool async = false);

  TOfficeFrame& FrameApi() { return FFrameApi; }

  // The frame API's handlers (guarded: set on the GUI thread, read on the office's).
  struct Handlers {
    std::function<bool(const TOfficeKeyEvent&)> KeyFilter;
    std::function<bool(const TOfficeMouseEvent&)> MouseFilter;
    std::function<void(const TOfficeKeyEvent&)> OnKey;
    std::function<void(const TOfficeMouseEvent&)> OnMouseClick;
    std::function<void(const TOfficeTopWindowEvent&)> OnTopWindow;
    std::function<void()> OnControllerChanged;
    std::function<bool(TOfficeFrame::TBounds&)> GetPlacement;
    std::function<bool(const TOfficeFrame::TBounds&)> SetPlacement;
  };
  Handlers GetHandlers() const;
  void UpdateHandlers(const std::function<void(Handlers&)>& change);

  // Called by the frame listener when the controller changed.
  void ControllerChanged();

  // Live applications of the run, for ckRunningOrNew/ckRunningInstance.
  static std::shared_ptr<ConnectionCore> Running(TOfficeAppKind kind);
  static void Register(const std::shared_ptr<ConnectionCore>& core);
  static int LiveCount();

 private:
  void AttachFrame(const Reference<css::frame::XFrame>& frame);
  void FlushHeld();
  std::thread::id FOwner = std::this_thread::get_id();
  std::atomic<std::uint64_t> FBurst{1};
  std::atomic<bool> FHasHeld{false};
  std::mutex FHeldLock;
  std::vector<std::shared_ptr<HeldWrites>> FHeld;
  std::exception_ptr FHeldError;  // of a flush the GUI loop ran
  bool FFlushing = false;
  TOfficeAppKind FKind;
  std::shared_ptr<OfficeInstance> FInst;
  Reference<css::frame::XFrame> FFrame;
  std::uint64_t FParentXid = 0;
  std::vector<Reference<css::lang::XComponent>> FDocs;
  std::vector<Reference<css::frame::XFrame>> FExtraFrames;
  mutable std::mutex FHandlersLock;
  Handlers FHandlers;
  std::mutex FHooksLock;
  std::vector<std::pair<int, std::function<void(const Reference<css::frame::XController>&)>>> FHooks;
  int FNextHook = 1;
  Reference<css::frame::XController> FHookedController;
  rtl::Reference<FrameListeners> FListeners;
  // Held: a toolkit that nobody references goes, and its listeners with it.
  Reference<css::awt::XExtendedToolkit> FToolkit;
  TOfficeFrame FFrameApi;
};

}  // namespace officeserver::detail
