#pragma once
// Pens, brushes and fonts. Handles are pointers to these objects; every handle given out is
// registered, so a stale or foreign handle is refused instead of dereferenced.
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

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

// A pattern brush's tile, in device pixels, top row first, repeated from the context's brush
// origin. A monochrome tile holds 0 where the context's text colour goes and 1 where its
// background colour goes (what they are when the brush is used); others 0x00RRGGBB.
struct BrushPattern {
  int Width = 0, Height = 0;
  bool Mono = false;
  std::vector<std::uint32_t> Pixels;
};

class GdiBrush final : public GdiObject {
 public:
  explicit GdiBrush(const LOGBRUSH& log, std::shared_ptr<const BrushPattern> pattern = nullptr)
      : Log(log), Pattern(std::move(pattern)) {}
  DWORD Type() const override { return OBJ_BRUSH; }
  LOGBRUSH Log;  // BS_PATTERN (monochrome) and BS_DIBPATTERN have a Pattern
  std::shared_ptr<const BrushPattern> Pattern;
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
