#pragma once
// The sample preview form: a preview window holding its own preview component, whose OnFormShow
// records a one-page demonstration of the nine anchors of boxed text each time it is shown.
#include <cstdint>
#include <vector>

#include "preview/ZXPREVFRM.h"
#include "preview/zxPrev.h"

class TzxPrevForm2 : public TzxPrevForm {
 public:
  explicit TzxPrevForm2(TComponent* AOwner);
  String ClassName() const override { return u"TzxPrevForm2"; }

  TzxPrev* zxPrev1;

  // Bound to zxPrev1's OnFormShow; Sender is the window.
  void zxPrev1FormShow(TObject* Sender);
  // Bound to zxPrev1's OnAfterView: names the file a print was kept as, if it was.
  void zxPrev1AfterView(TObject* Sender, int Page);

 private:
  String ReportedJobFile;
};

extern TzxPrevForm2* zxPrevForm2;

// zxPrev1's stored properties as the form keeps them: its own component stream holding
// "DesignPaperValue" (the geometry of the printer it was designed on) and "PrinterData" (the
// component stream of its private settings component "Default").
std::vector<std::uint8_t> SamplePreviewStoredData();
// The "PrinterData" part alone.
std::vector<std::uint8_t> SamplePrinterData();
