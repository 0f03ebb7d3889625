#pragma once
// Internal to platform/gdi: the enhanced-metafile writer behind a recording context.
//
// It receives every call made on the context (gdi::GdiRecorder) after the context's state has
// been updated, and writes the matching records in the caller's logical units. Pens, brushes and
// fonts get an object index when first selected (a create record, then the selection) and a
// delete record when the object is deleted and no longer selected, or when the recording ends.
// rclBounds accumulates what is drawn in pixels of the reference device.
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/emf/EmfRecords.h"

namespace emf {

class EmfRecorder final : public gdi::GdiRecorder {
 public:
  // frame: 0.01 mm, or null for the bounds of what is drawn. description: the platform's
  // "application\0title\0\0" form, or null.
  EmfRecorder(gdi::DeviceContext& dc, const RECT* frame, const WCHAR* description);

  // Ends the recording: deletes the objects still alive, writes EMR_EOF and the header.
  // The recorder writes nothing after this.
  std::vector<BYTE> Finish();

  // Bounds so far, device pixels of the reference device, inclusive; empty = nothing drawn.
  std::optional<RECT> Bounds() const { return FBounds; }

  // Every recorded call (platform/gdi/DeviceContext.h), defined in EmfRecorder.cpp.
#define HARBOR_EMF_RECORDER_CALL(name, params) void name params override;
  HARBOR_GDI_RECORDED_CALLS(HARBOR_EMF_RECORDER_CALL)
#undef HARBOR_EMF_RECORDER_CALL

 private:
  struct Slot {
    bool Used = false;
    HGDIOBJ Object = nullptr;  // compared, never dereferenced: the object may be gone
    DWORD Type = 0;
    LOGPEN Pen;
    bool Geometric = false;
    LOGBRUSH Brush;
    std::shared_ptr<const gdi::BrushPattern> Pattern;  // the same tile, not an equal one
    LOGFONTW Font;
    bool DeletePending = false;
  };

  template <DWORD T> void Emit(const Rec<T>& rec);
  template <DWORD T> void EmitAttribute(std::optional<DWORD>& written, DWORD value);
  // Select h in the metafile, creating it first if it has no index yet.
  void WriteSelect(HGDIOBJ h);
  DWORD IndexOf(HGDIOBJ h);
  bool Held(HGDIOBJ h) const;
  void FlushDeletes();
  void WriteDelete(DWORD index);
  void PatternFill(const RECT& r, DWORD rop = PATCOPY);
  // Bounds of logical points (device pixels), widened by the pen and clipped.
  RECT Extent(const POINT* pts, std::size_t n, bool withPen);
  RECT RecordedBox(int left, int top, int right, int bottom) const;
  void Touch(const RECT& deviceInclusive);

  gdi::DeviceContext& FDC;
  std::optional<RECT> FFrame;
  String FDescription;
  std::vector<BYTE> FBody;  // records after the header
  DWORD FRecords = 0;
  DWORD FMaxHandle = 1;
  std::vector<Slot> FSlots;  // index 0 is the metafile's own slot
  std::size_t FDepth = 0;
  POINT FPos{0, 0};  // where the next LineTo starts, for the bounds
  std::optional<RECT> FBounds;
  bool FFinished = false;
  // The attributes as the records written since the last save or restore left them.
  struct Written {
    std::optional<DWORD> TextColor, BkColor, BkMode, TextAlign, Rop2, StretchBltMode;
  } FWritten;
};

// The recorder of a recording context made by CreateEnhMetaFileW, or null.
EmfRecorder* RecorderOf(HDC dc);

}  // namespace emf
