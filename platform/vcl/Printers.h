#pragma once
// The process-wide printer object: the list of printers, the current one with its device-mode
// block, a reference context for questions about it, and the print job.
#include <cstddef>
#include <memory>

#include "platform/base/StringList.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/spooler/GlobalMemory.h"
#include "platform/spooler/Spooler.h"

enum TPrinterOrientation { poPortrait, poLandscape };

class TCanvas;

class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Names in enumeration order, hidden printers left out. Raises EPrinter when empty and an
  // index is asked for.
  TStringList& Printers();
  int PrinterIndex();          // the current printer; the default one until chosen
  void SetPrinterIndex(int i); // -1 selects the system's default printer

  // Device, driver and port (buffers of at least 512 code units) and the current block.
  void GetPrinter(WCHAR* device, WCHAR* driver, WCHAR* port, HGLOBAL& devMode);
  // Makes the named printer current with that block; a null block falls back to the
  // printer's own default settings. The object takes ownership of a block it did not make.
  // Raises EPrinter (and takes nothing) for a name that is not in Printers().
  void SetPrinter(const WCHAR* device, const WCHAR* driver, const WCHAR* port, HGLOBAL devMode);

  // A context that answers GetDeviceCaps and measures text for the current printer and
  // settings (paper, orientation, resolution), also while no job runs. The same settings give
  // the same context back; one stays valid while its settings are among the 16 latest used.
  HDC Handle();
  // The job's canvas between BeginDoc and EndDoc, the reference context's otherwise.
  TCanvas* Canvas();
  // The job's device context between BeginDoc and EndDoc (null otherwise): printer pixels, the
  // origin at the printable corner. What Canvas() draws on while printing.
  HDC JobDC();

  String Title() const { return FTitle; }
  void SetTitle(const String& title) { FTitle = title; }
  TPrinterOrientation Orientation();
  void SetOrientation(TPrinterOrientation o);
  int Copies();
  void SetCopies(int n);

  void BeginDoc();  // raises EPrinter when already printing or no printer exists
  void NewPage();
  void EndDoc();    // submits the job
  // The file the last finished job was kept as, on a printer that keeps its jobs as files
  // (a virtual printer with a jobs folder); empty after a job that went to paper.
  const String& LastJobFile() const { return FLastJobFile; }
  void Abort();     // drops the job
  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  int PageNumber() const { return FPageNumber; }
  int PageWidth();   // HORZRES
  int PageHeight();  // VERTRES

  // Forget the printer list and blocks (after the print system changed).
  void Refresh();

  // Reference contexts alive now (at most 16; a handle from Handle() stays valid while its
  // settings are among the most recently used). For tests.
  std::size_t ReferenceContextCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  String FTitle;
  String FLastJobFile;
  bool FPrinting = false;
  bool FAborted = false;
  int FPageNumber = 0;
  // The canvas Canvas() hands out (PrinterCanvas.cpp). Declared last: it lets go of the
  // contexts before they go.
  struct CanvasDeleter {
    void operator()(TCanvas* canvas) const;
  };
  std::unique_ptr<TCanvas, CanvasDeleter> FCanvas;
  // Lets the canvas off a reference context about to go (PrinterCanvas.cpp).
  void ForgetContext(HDC dc);
};

TPrinter* Printer();
// For tests: drop the process-wide object so the next Printer() sees a new environment.
void ResetPrinterForTests();
