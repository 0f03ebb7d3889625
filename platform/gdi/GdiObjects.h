#pragma once
// Pens, brushes and fonts. Handles are pointers to these objects; every handle given out is
// registered, so a stale or foreign handle is refused instead of dereferenced.
#include <memory>
#include <thread>

#include "platform/gdi/GdiTypes.h"

namespace gdi {
class GdiObjectTable;

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  virtual DWORD Type() const = 0;
  bool IsStock() const { return FStock; }
  // The thread whose private contexts alone may hold it (made while that thread had one);
  // a default id: the shared contexts'.
  std::thread::id Owner() const { return FOwner; }

 protected:
  bool FStock = false;
  std::thread::id FOwner;
  friend class GdiObjectTable;
};

class GdiPen final : public GdiObject {
 public:
  explicit GdiPen(const LOGPEN& log, bool geometric = false) : Log(log), Geometric(geometric) {}
  DWORD Type() const override { return OBJ_PEN; }
  LOGPEN Log;
  // Made by ExtCreatePen as PS_GEOMETRIC: its styles scale with its width at any width.
  bool Geometric = false;
};

class GdiBrush final : public GdiObject {
 public:
  explicit GdiBrush(const LOGBRUSH& log) : Log(log) {}
  DWORD Type() const override { return OBJ_BRUSH; }
  LOGBRUSH Log;
};

class GdiFont final : public GdiObject {
 public:
  explicit GdiFont(const LOGFONTW& log) : Log(log) {}
  DWORD Type() const override { return OBJ_FONT; }
  LOGFONTW Log;
  // The matched face, filled on first use by the text code (opaque here).
  mutable std::shared_ptr<void> Realized;
};
}  // namespace gdi

// True when h is a live handle of the given type (0 = any type).
bool IsValidGdiObject(HGDIOBJ h, DWORD type = 0);

// Every field equal; the faces compared up to their terminator (what follows it does not count).
bool SameLogFont(const LOGFONTW& a, const LOGFONTW& b);
