// The printer's canvas: one canvas for the printer object's life, on the job's context while a
// job runs and on the reference context otherwise.
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"

namespace {

class TPrinterCanvas final : public TCanvas {
 public:
  void Bind(HDC dc, bool job) {
    // A job's context dies with its job (EndDoc, Abort), and the next job's context may come
    // back at the same address. So nothing is put back into a job's context once the canvas
    // moves on, and on "the same" job context the selection is believed only while the
    // context still holds it: a new context starts with stock objects where ours would be.
    if (FJob && (dc != FDC || !job || !StillSelected())) SetHandleDirect(nullptr);
    if (dc != FDC) FollowResolution(dc);
    SetHandle(dc);
    FDC = dc;
    FJob = job;
  }

  // The reference context `dc` is about to go: give back our objects while it still lives.
  void Forget(HDC dc) {
    if (FJob || FDC != dc) return;
    SetHandle(nullptr);
    FDC = nullptr;
  }

  void Release() {
    if (FJob) SetHandleDirect(nullptr);  // the job has already gone with the printer's state
    FDC = nullptr;
    FJob = false;
  }

 private:
  bool StillSelected() {
    const auto holds = [this](UINT type, HGDIOBJ ours) {
      HGDIOBJ current = GetCurrentObject(FDC, type);
      return current == ours || (current != nullptr && !current->IsStock());
    };
    return holds(OBJ_FONT, Font()->Handle()) && holds(OBJ_PEN, Pen()->Handle()) && holds(OBJ_BRUSH, Brush()->Handle());
  }

  // Text keeps its size in points on every device: 9 pt on the screen is 9 pt on paper.
  void FollowResolution(HDC dc) {
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    if (ppi <= 0 || ppi == Font()->PixelsPerInch()) return;
    const int points = Font()->Size();
    Font()->SetPixelsPerInch(ppi);
    Font()->SetSize(points);
  }

  HDC FDC = nullptr;
  bool FJob = false;
};

}  // namespace

void TPrinter::CanvasDeleter::operator()(TCanvas* canvas) const {
  auto* c = static_cast<TPrinterCanvas*>(canvas);
  c->Release();
  delete c;
}

void TPrinter::ForgetContext(HDC dc) {
  if (FCanvas) static_cast<TPrinterCanvas*>(FCanvas.get())->Forget(dc);
}

TCanvas* TPrinter::Canvas() {
  if (!FCanvas) FCanvas.reset(new TPrinterCanvas);
  auto* c = static_cast<TPrinterCanvas*>(FCanvas.get());
  HDC job = JobDC();
  if (job != nullptr)
    c->Bind(job, true);
  else
    c->Bind(Handle(), false);
  return c;
}
