#pragma once
// Guards the spreadsheet host form's parts share: a window-update lock and the workbook's
// Saved flag, both put back when the block ends, on every path.
#include "platform/officeserver/ExcelServer.h"
#include "platform/windows/WindowCalls.h"

namespace zxExcelEx {

// Window updates stay locked only for the block.
class UpdateLock {
 public:
  explicit UpdateLock(void* window) : FLocked(window != nullptr && LockWindowUpdate(window)) {}
  ~UpdateLock() {
    if (FLocked) LockWindowUpdate(nullptr);
  }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  bool FLocked;
};

// The workbook's Saved flag as it was (display settings are no edits).
class KeepSaved {
 public:
  explicit KeepSaved(TExcelWorkbook* book) : FBook(book), FSaved((*book)->Saved()) {}
  ~KeepSaved() {
    try {
      (*FBook)->SetSaved(FSaved);
    } catch (const Exception&) {
    }
  }
  KeepSaved(const KeepSaved&) = delete;
  KeepSaved& operator=(const KeepSaved&) = delete;

 private:
  TExcelWorkbook* FBook;
  bool FSaved;
};

}  // namespace zxExcelEx
