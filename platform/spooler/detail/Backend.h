#pragma once
// Internal: what a print system tells the spooler about its printers, and the one interface
// the spooler calls go through. No system-library types here.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/String.h"
#include "platform/spooler/Spooler.h"

namespace detail {

// A paper the driver offers. Its geometry is kept in the units the print system gave it:
// device pixels = Roundoff(value * dpi / Denom) per axis, so a virtual printer's pixels at its
// own resolution come back exactly and CUPS's hundredths of a millimetre use Denom 2540.
struct PaperSpec {
  short Code = 0;
  String Name;
  std::string Media;           // media name for the print system (may be empty)
  int Width = 0, Length = 0;   // 0.1 mm, portrait as fed
  long W = 0, H = 0;           // sheet
  long L = 0, T = 0, R = 0, B = 0;  // unprintable strips
  int DenomX = 2540, DenomY = 2540;
};

struct BinSpec {
  short Code = 0;
  String Name;
  std::string Source;  // media-source keyword (may be empty)
};

struct PrinterModel {
  String Name, Server, Driver, Port;
  bool Hidden = false;
  bool IsDefault = false;
  int DpiX = 300, DpiY = 300;                    // the default resolution
  std::vector<std::pair<int, int>> Resolutions;  // all offered, the default among them
  int DevModeSize = 220;
  WORD DriverVersion = 0;
  bool Color = false, Duplex = false, Collate = false;
  bool DefaultColor = true;
  bool HasFields = false;
  DWORD Fields = 0;  // override of the default dmFields when HasFields
  int MaxCopies = 999;
  std::vector<PaperSpec> Papers;
  std::vector<BinSpec> Bins;
  short DefaultPaper = 0, DefaultBin = 0;
  short DefaultDuplex = 1;
  bool DefaultCollate = true;
  bool CustomSizes = true;  // DMPAPER_USER sizes accepted
  int MinExtentX = 100, MinExtentY = 100;        // 0.1 mm
  int MaxExtentX = 10000, MaxExtentY = 10000;    // 0.1 mm
  std::string JobsFolder;   // virtual printers
  std::string Destination;  // CUPS destination name ("name" or "name/instance")
};

struct PrinterEntry {
  String Name, Server;
  bool Hidden = false;
  bool IsDefault = false;
};

// A paper form in thousandths of a millimetre, with the code it is offered under.
struct FormSpec {
  short Code = 0;
  String Name;
  LONG Cx = 0, Cy = 0;
  RECTL Area{0, 0, 0, 0};
};

class Backend {
 public:
  virtual ~Backend() = default;
  // In the print system's order.
  virtual std::vector<PrinterEntry> List() = 0;
  // Null for an unknown printer.
  virtual std::shared_ptr<const PrinterModel> Find(const String& name) = 0;

  virtual std::vector<FormSpec> LoadForms(const PrinterModel& printer) = 0;
  // Raises on failure; the caller validated the forms.
  virtual void SaveForms(const PrinterModel& printer, const std::vector<FormSpec>& forms) = 0;

  // Where the job's PDF is written while it is drawn (same file system as its destination
  // where that matters).
  virtual std::string SpoolFolder(const PrinterModel& printer) = 0;
  // Hands a finished PDF (device-mode already validated) to the print system. The file belongs
  // to the caller, who removes it afterwards. Raises EPrinter on failure. Returns the file the
  // job was kept as when the printer keeps its jobs as files (empty when it goes to paper).
  virtual std::string Submit(const PrinterModel& printer, const DEVMODEW& devMode, const std::string& pdfPath,
                             const String& title) = 0;
  // Forget cached answers.
  virtual void Refresh() {}
  // Whether the print system makes the copies the block asks for; a backend that only keeps
  // the file gets them written into it.
  virtual bool MakesCopies() const { return true; }
};

// The backend the environment selects; rebuilt when the environment changes. Never null.
std::shared_ptr<Backend> CurrentBackend();

}  // namespace detail
