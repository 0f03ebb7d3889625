// User paper forms: sizes the driver does not offer, registered on the print server by name.
#include <algorithm>
#include <cstdint>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "printer/zxSetPrinter.h"
#include "printer/zxSetPrinterInternal.h"

namespace {

// Forms are measured in thousandths of a millimetre, page units are tenths.
LONG FormLength(int pageUnits) {
  const std::int64_t v = std::int64_t{pageUnits} * 100;
  return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

bool TzxSetPrinter::SetUserPaper(const String& UserPaperName, int CustomW, int CustomH) {
  if (FPrintersCount == 0) return false;
  bool result = false;
  if (IsNTPlatform()) {
    // Whether the form could be registered matters less than what the printer ended up with.
    RegisterForm(UserPaperName, CustomW, CustomH);
    result = CheckPaperSize(CustomW, CustomH);
  }
  if (result && FCustomPaperName.empty()) FCustomPaperName = UserPaperName;
  if (!result) FCustomPaperName.clear();
  return result;
}

bool TzxSetPrinter::RegisterForm(const String& Name, int W, int H) {
  Printer()->GetPrinter(ADevice, ADriver, APort, hPrtHandle);
  {
    const detail::TPrinterHandle printer(ADevice, PRINTER_ALL_ACCESS);
    int number = -1;
    const bool exists = FindPaperNumber(Name, number);
    String formName = Name;
    FORM_INFO_1W form{FORM_USER, formName.data(), {FormLength(W), FormLength(H)}, {0, 0, FormLength(W), FormLength(H)}};
    // A form of that name is updated in place rather than added twice. Missing rights make
    // both calls fail; the device mode below still asks for the size.
    if (exists || !AddFormW(printer.Get(), 1, reinterpret_cast<const BYTE*>(&form))) {
      const String shortName = Name.substr(0, 63);
      SetFormW(printer.Get(), shortName.c_str(), 1, reinterpret_cast<const BYTE*>(&form));
    }
  }
  bool found = false;
  bool failed = false;
  LockDevMode();
  {
    DEVMODEW* dm = ADevMode;
    ADevMode = nullptr;
    const detail::TBlockUnlock unlock(hPrtHandle, dm);
    try {
      if (dm) {
        // The record holds 31 characters and the terminating zero.
        std::fill(std::begin(dm->dmFormName), std::end(dm->dmFormName), u'\0');
        std::copy_n(Name.begin(), std::min<std::size_t>(Name.size(), 31), dm->dmFormName);
        int number = -1;
        found = FindPaperNumber(Name, number);
        dm->dmPaperSize = found ? static_cast<short>(number) : static_cast<short>(DMPAPER_USER);
        dm->dmPaperLength = static_cast<short>(H);
        dm->dmPaperWidth = static_cast<short>(W);
        FCustomPaperName = Name;
        ApplyDevMode(dm);
      }
    } catch (const Exception&) {
      failed = true;
    }
  }
  Printer()->SetPrinter(ADevice, ADriver, APort, hPrtHandle);
  const bool result = found && !failed;
  // Only a form the driver lists can be deleted again, so this undoes the registration only
  // when it was the device-mode step that failed.
  if (!result) DeleteUserPaper(Name);
  return result;
}

bool TzxSetPrinter::CheckPaperSize(int W, int H) {
  const int xres = XResolution();
  const int yres = YResolution();
  if (xres <= 0 || yres <= 0) return false;
  int w = Ceil(PaperWidth() * 254.0 / xres);
  int h = Ceil(PaperHeight() * 254.0 / yres);
  // The wanted size is in the portrait sense; the printer reports the turned sheet.
  if (Orientation() == poLandscape) std::swap(w, h);
  // 0.2 mm each way absorbs the rounding of sizes to printer pixels.
  const auto near = [](std::int64_t wanted, std::int64_t got) { return wanted - 2 <= got && got <= wanted + 2; };
  return near(W, w) && near(H, h);
}

bool TzxSetPrinter::DeleteUserPaper(const String& UserPaperName) {
  if (FPrintersCount == 0) return false;
  Printer()->GetPrinter(ADevice, ADriver, APort, hPrtHandle);
  bool result = true;
  if (IsNTPlatform()) {
    const detail::TPrinterHandle printer(ADevice, PRINTER_ALL_ACCESS);
    int number = -1;
    result = FindPaperNumber(UserPaperName, number) && DeleteFormW(printer.Get(), UserPaperName.c_str());
  }
  if (result) FCustomPaperName.clear();
  return result;
}
