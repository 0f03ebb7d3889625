// The document's window, its view and zoom, and the dialogs (print and zoom).
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/view/XViewSettingsSupplier.hpp>
#include <thread>

#include "platform/officeserver/WordApplication.h"
#include "platform/officeserver/WordUnits.h"
#include "platform/officeserver/detail/WordImpl.h"

namespace officeserver::detail::word {

namespace units = ::Word::units;

namespace {

// Asks the controller afresh on each call, so no object here holds on to settings of a controller
// that has since been replaced. Without a controller the query throws. Callers run it inside their
// own Call.
Reference<css::beans::XPropertySet> ViewSettings(const DocCtx& c) {
  Reference<css::view::XViewSettingsSupplier> vs(c.Controller(), UNO_QUERY_THROW);
  return vs->getViewSettings();
}

// Shared by Zoom.Percentage and the zoom dialog's Execute. The range is checked before the office
// is called, both ends included: 20 and 600 pass, 19 and 601 fail, so the narrowing to sal_Int16
// below cannot lose anything.
void ApplyZoom(const DocCtx& c, int percent) {
  if (percent < units::MinZoomPercent || percent > units::MaxZoomPercent)
    Fail(u"The zoom percentage is between " + IntToStr(units::MinZoomPercent) + u" and " +
         IntToStr(units::MaxZoomPercent) + u": " + IntToStr(percent));
  c.Call(u"Zoom.Percentage", [&] {
    auto vs = ViewSettings(c);
    // The same type that SetPageFit treats as no fit, so a percentage replaces a page fit set
    // earlier.
    vs->setPropertyValue("ZoomType", Any(static_cast<sal_Int16>(3)));
    vs->setPropertyValue("ZoomValue", Any(static_cast<sal_Int16>(percent)));
  });
}

class ZoomImpl : public Word::Zoom {
 public:
  explicit ZoomImpl(Ctx c) : C(std::move(c)) {}
  Ctx C;
  int Percentage() override {
    return C->Call(u"Zoom.Percentage", [&] { return GetInt(ViewSettings(*C), "ZoomValue"); });
  }
  void SetPercentage(int percent) override { ApplyZoom(*C, percent); }
  int PageFit() override {
    return C->Call(u"Zoom.PageFit", [&] { return units::ZoomTypeToPageFit(GetInt(ViewSettings(*C), "ZoomType")); });
  }
  // The code is translated first, so an unknown fit fails before any setting has changed.
  void SetPageFit(int fit) override {
    auto type = units::PageFitToZoomType(fit);
    if (!type) Fail(u"Unknown page fit: " + IntToStr(fit));
    C->Call(u"Zoom.PageFit", [&] {
      auto vs = ViewSettings(*C);
      if (*type == 3) {
        // No fit: keep the percentage the fit gave.
        const auto value = vs->getPropertyValue("ZoomValue");
        // The value was read before this switch and is written back after it: with a fit that gave
        // 87 percent, 87 is read, the type changes and 87 is set again.
        vs->setPropertyValue("ZoomType", Any(static_cast<sal_Int16>(3)));
        vs->setPropertyValue("ZoomValue", value);
        return;
      }
      vs->setPropertyValue("ZoomType", Any(static_cast<sal_Int16>(*type)));
    });
  }
};

class ViewImpl : public Word::View {
 public:
  explicit ViewImpl(Ctx c) : C(std::move(c)) {}
  Ctx C;
  // Only two answers are possible: a type set through SetType that is not web layout reads back as
  // wdPrintView, whichever it was.
  int Type() override {
    return C->Call(u"View.Type", [&] {
      return GetProp(ViewSettings(*C), "ShowOnlineLayout").get<bool>() ? static_cast<int>(Word::wdWebView)
                                                                       : static_cast<int>(Word::wdPrintView);
    });
  }
  void SetType(int type) override {
    auto web = units::ViewTypeIsWebLayout(type);
    if (!web) Fail(u"Unknown view type: " + IntToStr(type));
    C->Call(u"View.Type", [&] {
      auto vs = ViewSettings(*C);
      // Written only on a change, so setting the present layout again leaves the view alone.
      if (vs->getPropertyValue("ShowOnlineLayout").get<bool>() != *web) vs->setPropertyValue("ShowOnlineLayout", Any(*web));
    });
  }
  Word::ZoomPtr Zoom() override { return std::make_shared<ZoomImpl>(C); }
};

class WindowImpl : public Word::Window {
 public:
  explicit WindowImpl(Ctx c) : C(std::move(c)) {}
  Ctx C;
  Word::ViewPtr View() override { return std::make_shared<ViewImpl>(C); }
  Word::SelectionPtr Selection() override { return MakeSelection(C); }
  // The owner is held weakly, so a window object does not keep its document alive. The cast gives
  // null for a closed document, which raises instead of returning null.
  std::shared_ptr<TWordDocument> Document() override {
    auto d = std::dynamic_pointer_cast<TWordDocument>(C->Owner.lock());
    if (!d) Fail(u"The window's document is closed.");
    return d;
  }
  void Activate() override {
    C->Call(u"Window.Activate", [&] {
      auto frame = C->Frame();
      if (!frame.is()) return;
      auto w = frame->getContainerWindow();
      if (w.is()) w->setFocus();
    });
  }
};

// Dispatches a command whose dialog runs modal: the dispatch returns only when the dialog
// closes, so it runs on a thread of its own and the caller goes on at once.
void DispatchDetached(const Ctx& c, const char* command) {
  auto core = c->Core;
  // Frame, provider and helper are obtained on the caller's thread, so a failure here still raises
  // to the caller; errors inside the new thread are swallowed.
  Reference<css::frame::XDispatchProvider> provider(c->Frame(), UNO_QUERY_THROW);
  auto helper = css::frame::DispatchHelper::create(core->Instance()->Context());
  const OUString url = OUString::createFromAscii(command);
  std::thread([core, provider, helper, url] {
    try {
      helper->executeDispatch(provider, url, "", 0, {});
    } catch (...) {
      // The office went away while the dialog was up: nobody waits for this thread.
    }
  }).detach();
}

// The zoom is a private copy: SetZoomPercent changes nothing in the office until Execute applies
// it, and the range is checked only then. Setting 700 succeeds, and Execute raises.
class DialogImpl : public Word::Dialog {
 public:
  DialogImpl(Ctx c, int type, int zoom) : C(std::move(c)), Kind(type), Zoom(zoom) {}
  Ctx C;
  int Kind;
  int Zoom;
  int Type() override { return Kind; }
  // Ignores the timeout, and the 0 returned says nothing about which button the user chose.
  int Show(const OleVariant&) override {
    if (C->Headless()) Fail(u"A headless office shows no dialogs.");
    C->Call(u"Dialog.Show", [&] {
      if (Kind == Word::wdDialogFilePrint) {
        // The print command returns at once and its dialog stays up.
        Dispatch(*C, ".uno:Print");
      } else {
        // Only the zoom dialog gets here, since Dialogs.Item refuses other kinds.
        DispatchDetached(C, ".uno:Zoom");
      }
    });
    return 0;
  }
  int Display(const OleVariant& TimeOut) override { return Show(TimeOut); }
  void Execute() override {
    if (Kind == Word::wdDialogViewZoom) {
      ApplyZoom(*C, Zoom);
      return;
    }
    auto doc = C->Owner.lock();
    if (!doc) Fail(u"The dialog's document is closed.");
    OleVariant(doc).Invoke(u"PrintOut");
  }
  int ZoomPercent() override { return Zoom; }
  void SetZoomPercent(int percent) override {
    if (Kind != Word::wdDialogViewZoom) Fail(u"Only the zoom dialog has a zoom percentage.");
    Zoom = percent;
  }
};

class DialogsImpl : public Word::Dialogs {
 public:
  explicit DialogsImpl(Ctx c) : C(std::move(c)) {}
  Ctx C;
  // Not a bound for Item, which takes a dialog's wd* code rather than a position.
  int Count() override { return 2; }
  Word::DialogPtr Item(int index) override {
    if (index != Word::wdDialogFilePrint && index != Word::wdDialogViewZoom) FailIndex(u"Dialogs", index);
    // The print dialog just reports this 100. The zoom dialog starts from the view's present
    // value, so Execute without a change keeps the percentage but ends a page fit.
    int zoom = 100;
    if (index == Word::wdDialogViewZoom) zoom = C->Call(u"Dialogs.Item", [&] { return GetInt(ViewSettings(*C), "ZoomValue"); });
    return std::make_shared<DialogImpl>(C, index, zoom);
  }
};

}  // namespace

// Each call makes a new object over the same shared context, so two pointers to one window may
// differ.
Word::WindowPtr MakeWindow(const Ctx& c) { return std::make_shared<WindowImpl>(c); }
Word::DialogsPtr MakeDialogs(const Ctx& c) { return std::make_shared<DialogsImpl>(c); }

}  // namespace officeserver::detail::word
