// The component's window operations, engine side: the re-entry guard, the PDF-writer short cut
// and the checks that need no window; the rest goes to the preview window library's table.
#include "preview/zxPrevShowHooks.h"

#include "preview/zxPrev.h"

namespace {

const detail::TzxPrevShowHooks* gHooks = nullptr;

const char16_t* const kShowingModal = u"表示中のフォームをモーダル表示で開くことはできません(矛盾)．　　";
const char16_t* const kComponentCaption = u"印刷プレビュー制御コンポーネント";

}  // namespace

const detail::TzxPrevShowHooks* detail::zxPrevShowHooks() { return gHooks; }
void detail::InstallzxPrevShowHooks(const TzxPrevShowHooks* Hooks) { gHooks = Hooks; }

void TCustomzxPrev::Show() {
  if (!fgDisplay) return;
  // A PDF writer gets the document at once; there is nothing to look at before.
  if (AcrobatOut()) {
    if (FDrawType == dtCont) Print();
    return;
  }
  if (gHooks) gHooks->Show(*this);
}

void TCustomzxPrev::ShowModal() {
  if (!fgDisplay) return;
  if (AcrobatOut()) {
    if (FDrawType == dtCont) Print();
    return;
  }
  if (FIsPrevFormShow) {
    Application()->MessageBox(kShowingModal, kComponentCaption, MB_ICONWARNING);
    return;
  }
  if (gHooks) gHooks->ShowModal(*this);
}

void TCustomzxPrev::Close() {
  if (AcrobatOut() || FForm == nullptr || gHooks == nullptr) return;
  gHooks->Close(*this);
}

bool TCustomzxPrev::Display(int Page) {
  if (FForm == nullptr || !fgDisplay || Page < 1 || Page > FPageCount || gHooks == nullptr) return false;
  return gHooks->Display(*this, Page);
}

void TCustomzxPrev::SetImageVisible(bool V) {
  if (V == FImageVisible) return;
  FImageVisible = V;
  if (FForm != nullptr && gHooks != nullptr) gHooks->ImageVisibleChanged(*this);
}

void TCustomzxPrev::PrintWithDialog() {
  if (FForm != nullptr && gHooks != nullptr) gHooks->PrintWithDialog(*this);
}
