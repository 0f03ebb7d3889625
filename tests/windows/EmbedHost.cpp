// A host program for the window test: embeds a windowed office's frame into a panel of its
// form as the host forms do, prints the frame's X window id once the document is open, and
// runs until it is killed.
#include <cstdio>

#include "platform/officeserver/WordApplication.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/Forms.h"
#include "platform/windows/WindowCalls.h"

int main(int argc, char** argv) {
  InitVisualApplication(argc, argv);
  TOfficeOptions o;
  o.Headless = false;
  SetOfficeOptions(o);
  TComponent owner(nullptr);
  auto* form = Create<TForm>(&owner);
  form->SetBounds(60, 60, 640, 480);
  auto* panel = Create<TPanel>(form);
  panel->SetParent(form);
  panel->SetAlign(alClient);
  form->Show();
  TWordApplication app;
  app.SetConnectKind(ckNewInstance);
  app.Connect();
  const HWND h = FindWindow(u"OpusApp", nullptr);
  if (!h) return 1;
  SetParent(h, WindowHandle(panel));
  SetWindowLong(h, GWL_STYLE, static_cast<LONG>(WS_MAXIMIZE));
  ShowWindow(h, SW_SHOWMAXIMIZED);
  auto doc = app.Documents().Add();
  ProcessMessagesUntil([] { return false; }, 300);
  std::printf("%llu\n", static_cast<unsigned long long>(app.Connection().Frame().WindowId()));
  std::fflush(stdout);
  ProcessMessagesUntil([] { return false; }, 3600 * 1000);
  return 0;
}
