#pragma once
// What both object models' documents share: name, saved state, save and save as with a
// filter, close, page count, the document's printer and printing a page range.
// TWordDocument (WordDocument.h) and the workbook of the spreadsheet model derive from it.
//
// Printing. The office sends one copy of the chosen pages and leaves copies and collation to
// the print system. A range that holds no page makes the office print nothing then and
// afterwards, so PrintOut checks From against the page count and raises instead. Choosing a
// printer does not change Saved (the office would count it as a change).
#include <memory>

#include "platform/officeserver/OleVariant.h"

namespace officeserver::detail {
class DocumentCore;
class ConnectionCore;
}  // namespace officeserver::detail

struct TPrintRequest {
  String Printer;  // empty: the document's current printer
  int From = 0;    // 0: from the first page
  int To = 0;      // 0: to the last page
  int Copies = 1;
  bool Collate = true;
};

class TOfficeDocument : public TOleDispatch {
 public:
  explicit TOfficeDocument(std::shared_ptr<officeserver::detail::DocumentCore> core);
  ~TOfficeDocument() override;

  // The file's full path ("" for a new document never saved) and its name with extension
  // (for a new one the office's title, e.g. "Untitled 1").
  String FullName() const;
  String Name() const;
  // No changes since the last load or save.
  bool Saved() const;
  void SetSaved(bool saved);
  void Save();
  // Saves under fileName with the office's filter (e.g. "MS Word 97"); the document then
  // has that name.
  void SaveAsFilter(const String& fileName, const String& filterName);
  // Closes without asking; with saveChanges the document is stored first.
  void Close(bool saveChanges = false);
  bool Closed() const;
  // Pages of the document's current layout (needs its view: documents are never hidden).
  int PageCount() const;
  // The printer the document prints on.
  String ActivePrinter() const;
  void SetActivePrinter(const String& name);
  // Prints and returns when the office has handed the job to the print system.
  void PrintOut(const TPrintRequest& request);
  // Undo of the last action(s) of the document.
  void Undo(int times = 1);

  const TDispatchTable& DispatchTable() const override;
  static const TDispatchTable& StaticDispatchTable();

  // The inside, for the object models.
  officeserver::detail::DocumentCore& Core() const;

 protected:
  std::shared_ptr<officeserver::detail::DocumentCore> FCore;
};
