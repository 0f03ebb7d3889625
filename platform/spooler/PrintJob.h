#pragma once
// What the printer object needs beyond the print system's calls: the page geometry a block
// gives on a printer, and print jobs whose device context is a PDF document in printer pixels.
#include <cstddef>
#include <memory>

#include "platform/base/String.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/spooler/DevMode.h"

namespace spooler {

// The page (platform/gdi/DeviceContext.h) for the printer and a block of devModeBytes bytes
// (null: the printer's defaults),
// the block validated as DocumentPropertiesW validates it. False for an unknown printer.
bool GetPageGeometry(const WCHAR* device, const DEVMODEW* devMode, std::size_t devModeBytes,
                     gdi::PageGeometry& geometry);

// Driver and port of a printer as the print system names them. False for an unknown printer.
bool GetPrinterDriverAndPort(const WCHAR* device, String& driver, String& port);

// One print job. Pages are drawn on DC(): device units are printer pixels with the origin at the
// printable corner, one PDF page per page, the sheet of the block's paper and orientation.
class SpoolJob {
 public:
  // Raises EPrinter for an unknown printer or when the job's file cannot be created.
  SpoolJob(const String& device, const DEVMODEW* devMode, std::size_t devModeBytes, const String& title);
  ~SpoolJob();  // an unfinished job is dropped
  SpoolJob(const SpoolJob&) = delete;
  SpoolJob& operator=(const SpoolJob&) = delete;

  HDC DC() const;
  const gdi::PageGeometry& Geometry() const;
  void NewPage();
  int PageCount() const;
  // Finishes the document and hands it to the print system; raises EPrinter when it refuses.
  void End();
  void Abort();
  // After End: the file the printer kept the job as (empty when it went to paper).
  const String& KeptFile() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

// Forget what the print system said about its printers (they changed) and look at the
// environment again.
void RefreshPrinters();

}  // namespace spooler
