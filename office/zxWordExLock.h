#pragma once
// The window-update lock of the host form, released on every path (also when the office
// raises in the middle of an operation).
#include "platform/vcl/forms/Controls.h"

namespace zxwordex {

class UpdateLock {
 public:
  explicit UpdateLock(void* window) : FLocked(LockWindowUpdate(window)) {}
  ~UpdateLock() {
    if (FLocked) LockWindowUpdate(nullptr);
  }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  bool FLocked;
};

}  // namespace zxwordex
