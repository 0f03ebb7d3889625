#pragma once
// Internal to platform/gdi: turns the drawing calls on a PDF job's context into a page's
// content stream. It sits where a recorder would: the context updates its state and hands
// each call over; the painter reads the state (mapping, playback transform, clip, pen, brush,
// font) and writes what the call draws, in surface pixels under one base matrix per page.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/pdf/PdfDocument.h"

namespace detail {
struct DibOnSurface;
struct TextOnSurface;
}  // namespace detail

namespace detail::pdf {

struct FaceGlyphs;

class Painter final : public gdi::GdiRecorder {
 public:
  // base: surface pixels -> PDF points (with the flip of the y axis). A job's painter hands
  // every metafile played onto its context to a worker of the document, which plays it onto
  // a painter of its own (made without a document), so that pages are drawn in parallel.
  Painter(Document& doc, const double base[6]);
  explicit Painter(const double base[6]);
  ~Painter() override;
  void Attach(gdi::DeviceContext* dc) { FDC = dc; }
  // The page's content so far; the painter starts a new one.
  PageContent TakePage();
  // What was drawn since the last part ended, as a part (empty content: nothing).
  Part TakePart();

  bool DrawsOnDevice() const override { return true; }
  bool TakeMetafile(HENHMETAFILE mf, const RECT& rect) override;

  // State is read from the context when something is drawn.
  void SetMapMode(int) override {}
  void SetWindowExtEx(int, int) override {}
  void SetViewportExtEx(int, int) override {}
  void SetWindowOrgEx(int, int) override {}
  void SetViewportOrgEx(int, int) override {}
  void SetGraphicsMode(int) override {}
  void SetWorldTransform(const XFORM&) override {}
  void ModifyWorldTransform(const XFORM&, DWORD) override {}
  void IntersectClipRect(int, int, int, int) override { Sync(); }
  void ResetClip() override { Sync(); }
  void SaveDC() override { Sync(); }
  void RestoreDC(int) override { Sync(); }
  void SelectObject(HGDIOBJ) override { Sync(); }
  void DeleteObject(HGDIOBJ) override {}
  void SetTextColor(COLORREF) override { Sync(); }
  void SetBkColor(COLORREF) override { Sync(); }
  void SetBkMode(int) override { Sync(); }
  void SetTextAlign(UINT) override { Sync(); }
  void SetROP2(int) override { Sync(); }
  void SetStretchBltMode(int) override { Sync(); }
  void SetBrushOrgEx(int, int) override { Sync(); }
  void MoveToEx(int, int) override { Sync(); }

  void LineTo(int x, int y) override;
  void Polyline(const POINT* points, int count) override;
  void Polygon(const POINT* points, int count) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void RoundRect(int left, int top, int right, int bottom, int width, int height) override;
  void Ellipse(int left, int top, int right, int bottom) override;
  void FillRect(const RECT& rect, HBRUSH brush) override;
  void FrameRect(const RECT& rect, HBRUSH brush) override;
  void ExtTextOutW(int x, int y, UINT options, const RECT* rect, const WCHAR* text, int count, const int* dx) override;
  void StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) override;
  void SelectClipPolygons(const std::vector<std::vector<POINT>>& polygons, int fillMode, int mode) override;
  void SetPolyFillMode(int mode) override;
  void PatBlt(int x, int y, int width, int height, DWORD rop) override;
  void GdiAlphaBlend(int xDest, int yDest, int destWidth, int destHeight, const void* bits, const BITMAPINFO* info,
                     int xSrc, int ySrc, int srcWidth, int srcHeight) override;

  struct Pt {
    double x, y;
  };

 private:
  // The current position as it was before the call being handed over.
  void Sync() { FPos = FDC->State().CurrentPos; }
  // Brings the clip of the page in line with the context's; false when nothing shows.
  // ink: the surface box of what is about to be drawn, when known (text).
  bool ApplyClip(const double* ink = nullptr);
  bool InkBox(const TextOnSurface& t, double box[4]);
  // Coordinates in surface pixels: a tenth of a pixel at 600 dpi and more, a hundredth below.
  void Num(double v, int decimals = -1) {
    AppendNumber(FOut, v, decimals < 0 ? FDecimals : decimals);
    FOut.push_back(' ');
  }
  void Point(Pt p) {
    Num(p.x);
    Num(p.y);
  }
  void MoveTo(Pt p) { Point(p), FOut += "m\n"; }
  void LineToPt(Pt p) { Point(p), FOut += "l\n"; }
  void CurveTo(Pt a, Pt b, Pt c) { Point(a), Point(b), Point(c), FOut += "c\n"; }
  void Polygon(const std::vector<Pt>& pts);
  void FillColor(COLORREF c);
  void StrokeColor(COLORREF c);
  // Sets up a brush fill; false for a hollow brush (nothing to fill).
  bool SetBrush(const gdi::GdiBrush& brush);
  // Raster operation of the context on a colour; false: draw nothing.
  bool Rop(COLORREF& color);
  void EndRop();
  struct PenSpec;
  PenSpec ResolvePen() const;
  void Stroke(const PenSpec& pen);
  void StrokeDevicePoints(const std::vector<POINT>& device, bool closed);
  void Figure(int left, int top, int right, int bottom, int kind, int cornerW, int cornerH);
  void Image(const DibOnSurface& dib, bool alpha);
  void Glyphs(const TextOnSurface& t, std::u16string_view text, bool glyphIndices);

  void Init(const double base[6]);
  // The part's own numbers for what it uses.
  int LocalFont(const FontFace* face, bool bold, bool italic);
  int LocalGlyph(int font, std::uint32_t glyph, std::u16string_view text);
  double GlyphWidth(int font, std::uint32_t glyph);
  void PutRef(Ref::Kind kind, std::size_t index) {
    FPart.Refs.push_back({static_cast<std::uint32_t>(FOut.size()), kind, static_cast<std::uint32_t>(index)});
  }
  const char* UseBlend(int b) {
    FPart.Res.Blends[b] = true;
    return b == 0 ? "/GSd gs\n" : b == 1 ? "/GSm gs\n" : "/GSs gs\n";
  }
  void EndPart();

  Document* FDoc = nullptr;
  gdi::DeviceContext* FDC = nullptr;
  Part FPart;  // its Content is FOut until the part ends
  std::vector<std::future<Part>> FParts;
  // By local font: glyph -> 1 + its index in FPart.Res.Glyphs (0: not used yet); glyphs beyond
  // two-byte numbers in FGlyphIndex by (font, glyph).
  std::vector<std::vector<int>> FSlots;
  std::unordered_map<std::uint64_t, int> FGlyphIndex;
  std::vector<FaceGlyphs*> FKnown;  // by local font: what this thread knows of its face's glyphs
  double FBase[6];
  int FDecimals = 2;
  std::string FOut;
  POINT FPos{0, 0};
  // What the page has set, so that it is not set again: reset with the clip's group.
  bool FClipOpen = false;
  double FClip[4] = {0, 0, 0, 0};
  bool FClipNone = true;
  std::string FClipShapes;
  // Graphics state the page has set (-1: unknown), saved with q and given back with Q.
  struct State {
    long long Fill = -1, Stroke = -1;
    double Width = -1;
    int Cap = -1, Join = -1;
    std::string Dash;
    double CharSpace = 0;  // Tc, text space units
    int Font = -1;
    double FontSize = -1;
    double Scaling = 100;  // Tz
  };
  State FState;
  std::vector<State> FSaved;
  void Save() {
    FOut += "q ";
    FSaved.push_back(FState);
  }
  void Restore() {
    FOut += "Q\n";
    if (!FSaved.empty()) {
      FState = std::move(FSaved.back());
      FSaved.pop_back();
    }
  }
  bool FDifference = false;
  // Where the last text object ended (0: none), and the start of its last line when that was
  // placed by a plain matrix.
  std::size_t FTextEnd = 0;
  bool FLineValid = false;
  double FLineX = 0, FLineY = 0;
  std::unique_ptr<TextOnSurface> FText;  // reused from run to run
  std::vector<std::pair<int, int>> FCounts;
};

}  // namespace detail::pdf
