// The spreadsheet application: its settings, the macro call, reference conversion, dialogs,
// commands of the view, and the wrapper components.
#include <chrono>
#include <thread>

#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/util/URL.hpp>
#include <com/sun/star/util/URLTransformer.hpp>
#include <com/sun/star/util/XURLTransformer.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include "platform/officeserver/ExcelServer.h"
#include "platform/officeserver/detail/ExcelImpl.h"
#include "platform/vcl/Application.h"

namespace officeserver::detail {

void DispatchCommand(const std::shared_ptr<ExcelBook>& b, const char* command, const Sequence<css::beans::PropertyValue>& args,
                     bool async) {
  auto app = b->A();
  auto inst = app->C().Instance();
  auto frame = b->Call(u"Dispatch", [&] {
    auto c = b->Model->getCurrentController();
    if (!c.is()) throw EOleSysError(u"The workbook has no view", DISP_E_EXCEPTION);
    return c->getFrame();
  });
  auto run = [inst, frame, cmd = OUString::createFromAscii(command), args] {
    Reference<css::frame::XDispatchProvider> dp(frame, UNO_QUERY_THROW);
    css::frame::DispatchHelper::create(inst->Context())->executeDispatch(dp, cmd, "_self", 0, args);
  };
  if (!async) {
    b->Call(u"Dispatch", run);
    return;
  }
  // A modal dialog keeps its command until the user closes it: never on the GUI thread. No
  // deadline either (the user may take their time); a hung office shows at the next call.
  std::thread([run] {
    try {
      run();
    } catch (...) {
    }
  }).detach();
}

}  // namespace officeserver::detail

namespace Excel {

using namespace officeserver::detail;

namespace {

std::shared_ptr<ExcelBook> NeedBook(const std::shared_ptr<ExcelApp>& app) {
  auto b = app->Active();
  if (!b) throw EOleSysError(u"No workbook is open", DISP_E_EXCEPTION);
  return b;
}

// The frame window's rectangle on the screen in pixels (96 per inch), shown in points. The
// office's own answer is 0, 0, 0, 0 until its window was first placed, and relative to ours
// when we hold it: the window layer, which asks the X server, answers first.
css::awt::Rectangle FrameRect(const std::shared_ptr<ExcelApp>& app) {
  auto& core = app->C();
  core.Frame();  // created on demand, as every member of the window does
  const TOfficeFrame::TBounds b = core.FrameApi().ScreenBounds();
  return css::awt::Rectangle(b.X, b.Y, b.Width, b.Height);
}
void SetFrameRect(const std::shared_ptr<ExcelApp>& app, const css::awt::Rectangle& r) {
  app->C().FrameApi().SetScreenBounds(TOfficeFrame::TBounds{r.X, r.Y, r.Width, r.Height});
}
int PointsToPixels(double pt) { return static_cast<int>(pt * 96.0 / 72.0 + (pt >= 0 ? 0.5 : -0.5)); }
double PixelsToPoints(int px) { return px * 72.0 / 96.0; }

}  // namespace

WorkbooksPtr Application::Workbooks() {
  FApp->C();
  return std::make_shared<Excel::Workbooks>(FApp);
}

WorkbookPtr Application::ActiveWorkbook() {
  auto b = FApp->Active();
  return b ? std::make_shared<Workbook>(b) : nullptr;
}

WindowPtr Application::ActiveWindow() {
  auto b = FApp->Active();
  return b ? std::make_shared<Window>(b) : nullptr;
}

WorksheetPtr Application::ActiveSheet() {
  auto b = FApp->Active();
  return b ? b->WorksheetOf(b->ActiveSheet()) : nullptr;
}

RangePtr Application::ActiveCell() { return std::make_shared<Window>(NeedBook(FApp))->ActiveCell(); }

DialogsPtr Application::Dialogs() {
  FApp->C();
  return std::make_shared<Excel::Dialogs>(FApp);
}

String Application::Version() { return OfficeObjectModelVersion; }

bool Application::Visible() { return FApp->Visible; }
void Application::SetVisible(bool v) {
  if (FApp->C().HasFrame()) FApp->C().FrameApi().SetVisible(v);
  FApp->Visible = v;
}

int Application::WindowState() { return FApp->WindowState; }
void Application::SetWindowState(int s) {
  if (s != xlNormal && s != xlMaximized && s != xlMinimized) throw EOleSysError(u"Unknown window state", DISP_E_TYPEMISMATCH);
  FApp->WindowState = s;
}

double Application::Left() { return PixelsToPoints(FrameRect(FApp).X); }
double Application::Top() { return PixelsToPoints(FrameRect(FApp).Y); }
double Application::Width() { return PixelsToPoints(FrameRect(FApp).Width); }
double Application::Height() { return PixelsToPoints(FrameRect(FApp).Height); }
void Application::SetLeft(double pt) {
  auto r = FrameRect(FApp);
  r.X = PointsToPixels(pt);
  SetFrameRect(FApp, r);
}
void Application::SetTop(double pt) {
  auto r = FrameRect(FApp);
  r.Y = PointsToPixels(pt);
  SetFrameRect(FApp, r);
}
void Application::SetWidth(double pt) {
  auto r = FrameRect(FApp);
  r.Width = std::max(1, PointsToPixels(pt));
  SetFrameRect(FApp, r);
}
void Application::SetHeight(double pt) {
  auto r = FrameRect(FApp);
  r.Height = std::max(1, PointsToPixels(pt));
  SetFrameRect(FApp, r);
}

namespace {
// The state of a view command as the office reports it to a status listener (it answers at
// once, on adding).
class StateProbe : public cppu::WeakImplHelper1<css::frame::XStatusListener> {
 public:
  void SAL_CALL statusChanged(const css::frame::FeatureStateEvent& e) override {
    bool on = false;
    if (e.State >>= on) State = on ? 1 : 0;
  }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}
  int State = -1;
};

int CommandState(const std::shared_ptr<ExcelBook>& b, const char* command) {
  auto ctx = b->A()->C().Instance()->Context();
  return b->Call(u"Application.DisplayFormulaBar", [&] {
    auto c = b->Model->getCurrentController();
    if (!c.is()) return -1;
    css::util::URL url;
    url.Complete = OUString::createFromAscii(command);
    css::util::URLTransformer::create(ctx)->parseStrict(url);
    Reference<css::frame::XDispatchProvider> dp(c->getFrame(), UNO_QUERY_THROW);
    Reference<css::frame::XDispatch> d = dp->queryDispatch(url, "", 0);
    if (!d.is()) return -1;
    rtl::Reference<StateProbe> probe(new StateProbe);
    const Reference<css::frame::XStatusListener> l(probe.get());
    d->addStatusListener(l, url);
    d->removeStatusListener(l, url);
    return probe->State;
  });
}
}  // namespace

bool Application::DisplayFormulaBar() {
  // The view's own state when there is a view, else the application's wish.
  if (auto b = FApp->Active(); b && b->View().is()) {
    const int state = CommandState(b, ".uno:InputLineVisible");
    if (state >= 0) return state == 1;
  }
  return FApp->FormulaBar;
}
void Application::SetDisplayFormulaBar(bool on) {
  // The view's input line; the setting belongs to the application and outlives workbooks.
  FApp->FormulaBar = on;
  if (auto b = FApp->Active(); b && b->View().is()) {
    Sequence<css::beans::PropertyValue> args(1);
    args.getArray()[0] = Prop("InputLineVisible", Any(on));
    DispatchCommand(b, ".uno:InputLineVisible", args);
  }
}

bool Application::DisplayAlerts() { return FApp->DisplayAlerts; }
void Application::SetDisplayAlerts(bool on) { FApp->DisplayAlerts = on; }

bool Application::ScreenUpdating() { return FApp->ScreenUpdating; }
void Application::SetScreenUpdating(bool on) {
  if (on == FApp->ScreenUpdating) return;
  FApp->ScreenUpdating = on;
  if (auto b = FApp->Active()) {
    b->Call(u"Application.ScreenUpdating", [&] {
      if (on) {
        if (b->Model->hasControllersLocked()) b->Model->unlockControllers();
      } else {
        b->Model->lockControllers();
      }
    });
  }
}

String Application::ActivePrinter() {
  auto b = NeedBook(FApp);
  return b->Call(u"Application.ActivePrinter", [&] {
    const auto props = Reference<css::view::XPrintable>(b->Model, UNO_QUERY_THROW)->getPrinter();
    for (const auto& p : props)
      if (p.Name == "Name") {
        OUString n;
        p.Value >>= n;
        return FromOU(n);
      }
    return String();
  });
}

OleVariant Application::ExecuteExcel4Macro(const String& macro) {
  String m;
  for (char16_t c : macro)
    if (c != u' ') m += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  const String head = u"GET.DOCUMENT(50";
  if (m.rfind(head, 0) != 0 || m.back() != u')')
    throw EOleSysError(u"Only GET.DOCUMENT(50) is known: " + macro, E_NOTIMPL_CODE);
  auto b = NeedBook(FApp);
  WorksheetPtr sheet;
  String rest = m.substr(head.size(), m.size() - head.size() - 1);
  if (rest.empty()) {
    sheet = b->WorksheetOf(b->ActiveSheet());
  } else {
    // GET.DOCUMENT(50, "name"): the original text's name, quotes off.
    const size_t q1 = macro.find(u'"'), q2 = macro.rfind(u'"');
    if (rest[0] != u',' || q1 == String::npos || q2 <= q1) throw EOleSysError(u"GET.DOCUMENT: bad sheet name", DISP_E_TYPEMISMATCH);
    sheet = std::make_shared<Sheets>(b)->Item(OleVariant(macro.substr(q1 + 1, q2 - q1 - 1)));
  }
  return OleVariant(static_cast<double>(sheet->PageCount()));
}

OleVariant Application::ConvertFormula(const String& Formula, int FromReferenceStyle, const OleVariant& ToReferenceStyle,
                                       const OleVariant& ToAbsolute, const OleVariant& RelativeTo) {
  const int to = ToReferenceStyle.IsEmpty() ? FromReferenceStyle : ToReferenceStyle.AsInteger();
  const int abs = ToAbsolute.IsEmpty() ? xlAbsolute : ToAbsolute.AsInteger();
  int baseRow = 1, baseCol = 1;
  if (!RelativeTo.IsEmpty()) {
    auto r = std::dynamic_pointer_cast<Range>(RelativeTo.AsObject());
    if (!r) throw EOleSysError(u"RelativeTo takes a range", DISP_E_TYPEMISMATCH);
    baseRow = r->Row();
    baseCol = r->Column();
  }
  return OleVariant(ConvertReferences(Formula, FromReferenceStyle, to, abs, baseRow, baseCol));
}

void Application::SendKeys(const String& keys, const OleVariant& /*Wait*/) {
  if (keys != u"^p" && keys != u"^P") throw EOleSysError(u"SendKeys knows only ^p (the print dialog)", E_NOTIMPL_CODE);
  Dialogs()->Item(xlDialogPrint)->Show();
}

void Application::Quit() {
  for (const auto& b : FApp->Books) b->DetachListeners(), b->Open = false;
  FApp->Books.clear();
  FApp->C().CloseAllDocuments();
}

// ---- dialogs ----

DialogPtr Dialogs::Item(int number) {
  if (number != xlDialogPrint && number != xlDialogPrintPreview && number != xlDialogEditDelete)
    throw EOleSysError(u"No such dialog: " + OleVariant(number).AsString(), DISP_E_BADINDEX);
  return std::make_shared<Dialog>(FApp, number);
}

bool Dialog::Show() {
  auto b = NeedBook(FApp);
  switch (FNumber) {
    // Modal dialogs run on a thread of their own, so the caller goes on at once. A headless
    // office has no dialog to show: there the command runs here and returns.
    case xlDialogPrint: DispatchCommand(b, ".uno:Print", {}, !OfficeOptions().Headless); break;
    case xlDialogEditDelete: DispatchCommand(b, ".uno:DeleteCell", {}, !OfficeOptions().Headless); break;
    case xlDialogPrintPreview:
      if (b->View().is()) DispatchCommand(b, ".uno:PrintPreview");
      break;
  }
  // The dialog (or the preview) runs on in the office; see the header.
  return false;
}

}  // namespace Excel

namespace Excel {
void Window::ClosePrintPreview() {
  if (FBook->View().is()) return;
  DispatchCommand(FBook, ".uno:ClosePreview");
  // The office puts a new view in place (at once in the probes, but not promised): the
  // events go with it once it is there.
  for (int i = 0; i < 500 && !FBook->View().is(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  FBook->AttachListeners();
}
}  // namespace Excel

// ---- the wrappers ----

using namespace officeserver::detail;

TExcelApplication::TExcelApplication(TComponent* AOwner) : TComponent(AOwner) {}

TExcelApplication::~TExcelApplication() {
  try {
    Disconnect();
  } catch (const Exception&) {
    // The office is already gone.
  }
}

void TExcelApplication::Connect() {
  if (FApp) return;
  if (FConnectKind == ckRemote) throw EOleSysError(u"Remote servers are not supported", E_NOTIMPL_CODE);
  auto conn = std::make_unique<TOfficeConnection>(TOfficeAppKind::Spreadsheet);
  conn->SetConnectKind(FConnectKind);
  conn->Connect();
  auto app = std::make_shared<ExcelApp>();
  app->Core = &conn->Core();
  // A new view (a document loaded into the frame, the print preview left): the events go with it.
  std::weak_ptr<ExcelApp> weak = app;
  // The office calls this inside its own notification: no UNO call here, only a posted one.
  app->ControllerHook = app->Core->AddControllerHook([weak](const Reference<css::frame::XController>&) {
    Application()->PostCall([weak] {
      auto a = weak.lock();
      if (!a || !a->Core || !a->Core->Alive()) return;
      for (const auto& b : a->Books) {
        try {
          b->AttachListeners();
        } catch (const Exception&) {
          // A view that went again at once.
        }
      }
    });
  });
  FSinks = app->AddSinks({[this](const Excel::WorksheetPtr& sh) {
                            if (OnSheetActivate) OnSheetActivate(this, sh);
                          },
                          {}, {}, {}});
  FConnection = std::move(conn);
  FApp = std::make_shared<Excel::Application>(app);
}

void TExcelApplication::ConnectTo(TExcelApplication& other) {
  if (!other.FApp) throw EOleSysError(u"The other application is not connected", CO_E_SERVER_EXEC_FAILURE);
  Disconnect();
  FApp = other.FApp;
  FSinks = FApp->App()->AddSinks({[this](const Excel::WorksheetPtr& sh) {
                                    if (OnSheetActivate) OnSheetActivate(this, sh);
                                  },
                                  {}, {}, {}});
}

void TExcelApplication::Disconnect() {
  if (!FApp) return;
  auto app = FApp->App();
  app->RemoveSinks(FSinks);
  FApp.reset();
  if (FConnection) {
    // Our own connection: its books go with it.
    if (app->Core) app->Core->RemoveControllerHook(app->ControllerHook);
    for (const auto& b : app->Books) b->DetachListeners(), b->Open = false;
    app->Books.clear();
    app->Core = nullptr;
    FConnection->Disconnect();
    FConnection.reset();
  }
}

Excel::Application* TExcelApplication::operator->() const {
  if (!FApp) throw EOleSysError(u"TExcelApplication is not connected", RPC_E_DISCONNECTED);
  return FApp.get();
}

OleVariant TExcelApplication::AsVariant() const { return OleVariant(std::static_pointer_cast<TOleDispatch>(FApp)); }

TOfficeConnection& TExcelApplication::Connection() const {
  if (!FConnection) throw EOleSysError(u"TExcelApplication has no connection of its own", RPC_E_DISCONNECTED);
  return *FConnection;
}

Excel::Workbook* TExcelWorkbook::operator->() const {
  if (!FBook) throw EOleSysError(u"TExcelWorkbook is not connected", RPC_E_DISCONNECTED);
  return FBook.get();
}

TExcelWorksheet::~TExcelWorksheet() { Disconnect(); }

void TExcelWorksheet::ConnectTo(const Excel::WorksheetPtr& sheet) {
  Disconnect();
  if (!sheet) return;
  FSheet = sheet;
  FSinkApp = sheet->BookRef()->A();
  std::weak_ptr<ExcelSheetRef> ref = sheet->Sheet();
  FSinks = FSinkApp->AddSinks({{},
                               [this](const Excel::RangePtr& t) {
                                 if (OnChange) OnChange(this, t);
                               },
                               [this](const Excel::RangePtr& t) {
                                 if (OnSelectionChange) OnSelectionChange(this, t);
                               },
                               [ref]() {
                                 auto r = ref.lock();
                                 return r ? r->Sheet : Reference<css::sheet::XSpreadsheet>();
                               }});
}

void TExcelWorksheet::Disconnect() {
  if (FSinkApp) FSinkApp->RemoveSinks(FSinks);
  FSinkApp.reset();
  FSheet.reset();
}

Excel::Worksheet* TExcelWorksheet::operator->() const {
  if (!FSheet) throw EOleSysError(u"TExcelWorksheet is not connected", RPC_E_DISCONNECTED);
  return FSheet.get();
}
