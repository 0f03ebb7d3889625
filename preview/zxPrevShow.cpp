// The preview component's side of its window: which window it uses (one the application
// names, one it was given, or one it makes), showing it modelessly or modally, closing it,
// displaying a page and the picture's visibility. The engine calls these through the table
// installed below (see zxPrevShowHooks.h); the guard, the PDF short cut and the range checks
// have already been made there.
#include <exception>

#include "platform/vcl/forms/Forms.h"
#include "preview/ZXPREVFRM.h"
#include "preview/zxPrev.h"
#include "preview/zxPrevShowHooks.h"

// The re-entry guard is busy for the life of one of these, also when the body fails.
namespace {
struct GuardBusy {
  bool& Idle;
  explicit GuardBusy(bool& idle) : Idle(idle) { Idle = false; }
  ~GuardBusy() { Idle = true; }
  GuardBusy(const GuardBusy&) = delete;
  GuardBusy& operator=(const GuardBusy&) = delete;
};
}  // namespace

struct TzxPrevShow {
  static void Show(TCustomzxPrev& p) {
    GuardBusy busy(p.fgDisplay);
    if (p.FIsPrevFormShow) {
      if (auto* window = dynamic_cast<TzxPrevForm*>(p.FForm)) window->Show();
      return;
    }
    if (!p.MakePrevForm()) return;
    auto* window = static_cast<TzxPrevForm*>(p.FForm);
    p.PrepareDocument();
    window->Show();
    // A window closed again while its first display ran (messages are processed there) is not
    // showing any more.
    if (p.FForm == window && window->Visible()) p.FIsPrevFormShow = true;
  }

  static void ShowModal(TCustomzxPrev& p) {
    GuardBusy busy(p.fgDisplay);
    if (p.MakePrevForm()) {
      auto* window = static_cast<TzxPrevForm*>(p.FForm);
      p.PrepareDocument();
      p.FIsPrevFormShow = true;
      struct Closed {
        TCustomzxPrev& p;
        TzxPrevForm* window;
        ~Closed() {
          // The close handler has normally done this; a modal loop ended another way has not.
          p.FIsPrevFormShow = false;
          if (!p.FAutoCreateForm) return;
          if (p.FForm == window) delete window;
          p.FForm = nullptr;
          p.FFormName.clear();
        }
      } closed{p, window};
      window->ShowModal();
      return;
    }
    // An application form that is not a preview window: shown as it is.
    if (p.FForm == nullptr) return;
    try {
      p.PrepareDocument();
      p.FIsPrevFormShow = true;
      p.FForm->ShowModal();
    } catch (const std::exception&) {
      // Whatever that form does is its own business.
    }
    p.FViewWidth = p.FViewHeight = 0;
    p.FIsPrevFormShow = false;
  }

  static void Close(TCustomzxPrev& p) {
    if (p.FForm != nullptr) p.FForm->Close();
  }

  static bool Display(TCustomzxPrev& p, int Page) {
    auto* window = dynamic_cast<TzxPrevForm*>(p.FForm);
    // Only a preview window can draw a page.
    if (window == nullptr || !window->Visible()) return false;
    GuardBusy busy(p.fgDisplay);
    p.FPageNumber = Page;
    window->DrawMetaImage();
    return true;
  }

  static void ImageVisibleChanged(TCustomzxPrev& p) {
    auto* window = dynamic_cast<TzxPrevForm*>(p.FForm);
    if (window == nullptr) return;
    if (p.FImageVisible) {
      window->Image1->SetVisible(true);
      window->Shape1->SetVisible(true);
      if (p.FImageShade) window->Shape2->SetVisible(true);
      p.Display(p.FPageNumber);
    } else {
      window->Image1->SetVisible(false);
      window->Shape1->SetVisible(false);
      window->Shape2->SetVisible(false);
    }
  }

  static void PrintWithDialog(TCustomzxPrev& p) {
    if (auto* window = dynamic_cast<TzxPrevForm*>(p.FForm)) window->PrintBtnClick(&p);
  }
};

bool TCustomzxPrev::MakePrevForm() {
  FAutoCreateForm = false;
  // A window already held stays in use, whatever FormName says (the name is the held window's
  // own once it has been shown, and that window need not belong to the application).
  if (!FFormName.empty() && FForm == nullptr) {
    const String wanted = UpperCase(FFormName);
    TComponent* forms = ApplicationOwner();
    for (int i = 0; i < forms->ComponentCount(); ++i) {
      TComponent* c = forms->Components(i);
      if (UpperCase(c->Name()) != wanted) continue;
      if (auto* window = dynamic_cast<TzxPrevForm*>(c)) {
        FForm = window;
        window->SetzxPrev(this);
        return true;
      }
      FForm = dynamic_cast<TForm*>(c);
      return false;
    }
    return false;
  }
  if (FForm != nullptr) {
    FFormName = FForm->Name();
    auto* window = dynamic_cast<TzxPrevForm*>(FForm);
    if (window == nullptr) return false;
    window->SetzxPrev(this);
    return true;
  }
  auto* window = Create<TzxPrevForm>(this);  // runs the window's OnCreate
  const String name = window->Name() + u"__" + Name();
  window->SetName(name);
  FFormName = name;
  window->SetzxPrev(this);
  FAutoCreateForm = true;
  return true;
}

namespace {

const detail::TzxPrevShowHooks kHooks{&TzxPrevShow::Show,
                                      &TzxPrevShow::ShowModal,
                                      &TzxPrevShow::Close,
                                      &TzxPrevShow::Display,
                                      &TzxPrevShow::ImageVisibleChanged,
                                      &TzxPrevShow::PrintWithDialog};

const bool kInstalled = (detail::InstallzxPrevShowHooks(&kHooks), true);

}  // namespace

// Linking the window library pulls this file in by this symbol (see PreviewWindow.cmake), so
// that the table above is installed even in a program that never names the window class.
extern "C" const bool harbor_preview_window_hooks = kInstalled;
