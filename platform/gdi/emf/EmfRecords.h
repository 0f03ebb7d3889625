#pragma once
// The enhanced-metafile records we write and read, in one table.
//
// HARBOR_EMF_RECORDS lists every record kind with its type number and the field group that
// holds its fields. Each kind is a type of its own, emf::Rec<EMR_X>, whose Type is its number:
// the writer takes the number from the record it is given, so no record can be written under
// another kind's number. Field groups name their fields once, in file order, through
// Fields(v); the writer, the reader (which validates as it goes), the dumper and the player's
// dispatch are visitors over that list. Types not in the table are skipped on reading.
// docs/architecture.md says what adding a record takes.
//
// Visitor vocabulary (what Fields may call):
//   U32 I32 U16 U8 F32 Color Handle Count  scalars (Count: an element count named later)
//   Point Size Rect Xform FaceName         fixed groups
//   Points16 Points32 Longs Bytes          inline arrays of a count read earlier
//   PolyPoints16 PolyPoints32              polygon count, point total, per-polygon counts, points
//   OffChars OffLongs                      arrays elsewhere in the record: offset here, count earlier
//   Dib                                    a bitmap: offset and size of its header block, offset
//                                          and size of its bits, both elsewhere; the reader checks
//                                          the bitmap against its own header wherever one appears
//   ScanDib                                a Dib whose bits may hold only some of its scan lines
//   Optional                               the fields after it may be missing in other programs' files
//   Reserved(n)                            n zero bytes we write and never read
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"

namespace emf {

// --- Field groups shared by several records ---

// No fields: SAVEDC, BEGINPATH and the like.
struct NoFields {
  template <class V> void Fields(V&) {}
};
struct U32Fields {
  DWORD Value = 0;
  template <class V> void Fields(V& v) { v.U32("value", Value); }
};
struct I32Fields {
  LONG Value = 0;
  template <class V> void Fields(V& v) { v.I32("value", Value); }
};
struct ColorFields {
  COLORREF Color = 0;
  template <class V> void Fields(V& v) { v.Color("color", Color); }
};
struct PointFields {
  POINT Pt;
  template <class V> void Fields(V& v) { v.Point("point", Pt); }
};
struct SizeFields {
  SIZE Ext;
  template <class V> void Fields(V& v) { v.Size("size", Ext); }
};
// Box: a rectangle in logical units. The figures' boxes (RECTANGLE, ELLIPSE, ROUNDRECT, ARC,
// ARCTO, CHORD, PIE) hold their right and bottom edges inclusive; clip rectangles do not.
struct BoxFields {
  RECT Box;
  template <class V> void Fields(V& v) { v.Rect("box", Box); }
};
struct ScaleExtFields {
  LONG XNum = 1, XDenom = 1, YNum = 1, YDenom = 1;
  template <class V> void Fields(V& v) {
    v.I32("xnum", XNum); v.I32("xdenom", XDenom); v.I32("ynum", YNum); v.I32("ydenom", YDenom);
  }
};
struct RoundRectFields {
  RECT Box;
  SIZE Corner;
  template <class V> void Fields(V& v) { v.Rect("box", Box); v.Size("corner", Corner); }
};
// ARC, ARCTO, CHORD, PIE.
struct ArcFields {
  RECT Box;
  POINT Start, End;
  template <class V> void Fields(V& v) { v.Rect("box", Box); v.Point("start", Start); v.Point("end", End); }
};
struct SetPixelFields {
  POINT Pt;
  COLORREF Color = 0;
  template <class V> void Fields(V& v) { v.Point("point", Pt); v.Color("color", Color); }
};
// ANGLEARC: degrees, counter-clockwise from the x axis; a negative sweep runs clockwise.
struct AngleArcFields {
  POINT Center;
  DWORD Radius = 0;
  float Start = 0, Sweep = 0;
  template <class V> void Fields(V& v) {
    v.Point("center", Center); v.U32("radius", Radius); v.F32("start", Start); v.F32("sweep", Sweep);
  }
};
struct HandleFields {
  DWORD Index = 0;
  template <class V> void Fields(V& v) { v.Handle("ih", Index); }
};
struct XformFields {
  XFORM Xform;
  template <class V> void Fields(V& v) { v.Xform("xform", Xform); }
};
struct ModifyXformFields {
  XFORM Xform;
  DWORD Mode = MWT_IDENTITY;
  template <class V> void Fields(V& v) { v.Xform("xform", Xform); v.U32("mode", Mode); }
};
// Bounds of drawing records are device pixels of the reference device, inclusive.
struct Poly16Fields {
  RECT Bounds;
  DWORD Count = 0;
  std::vector<POINT> Points;
  template <class V> void Fields(V& v) { v.Rect("bounds", Bounds); v.Count("count", Count); v.Points16("points", Points, Count); }
};
struct Poly32Fields {
  RECT Bounds;
  DWORD Count = 0;
  std::vector<POINT> Points;
  template <class V> void Fields(V& v) { v.Rect("bounds", Bounds); v.Count("count", Count); v.Points32("points", Points, Count); }
};
struct PolyPoly16Fields {
  RECT Bounds;
  std::vector<std::vector<POINT>> Polys;
  template <class V> void Fields(V& v) { v.Rect("bounds", Bounds); v.PolyPoints16("polys", Polys); }
};
struct PolyPoly32Fields {
  RECT Bounds;
  std::vector<std::vector<POINT>> Polys;
  template <class V> void Fields(V& v) { v.Rect("bounds", Bounds); v.PolyPoints32("polys", Polys); }
};
// The region travels as its raw RGNDATA (device units); EmfRegionRects reads it.
struct ExtSelectClipRgnFields {
  DWORD DataSize = 0;
  DWORD Mode = ::RGN_COPY;
  std::vector<BYTE> Data;
  template <class V> void Fields(V& v) { v.Count("rgnsize", DataSize); v.U32("mode", Mode); v.Bytes("rgndata", Data, DataSize); }
};
// FILLRGN, FRAMERGN (a brush, and for the frame its width and height in logical units),
// INVERTRGN, PAINTRGN: a region in device units, as EXTSELECTCLIPRGN's.
struct FillRgnFields {
  RECT Bounds;
  DWORD DataSize = 0;
  DWORD Brush = 0;
  std::vector<BYTE> Data;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.Count("rgnsize", DataSize); v.Handle("ih", Brush); v.Bytes("rgndata", Data, DataSize);
  }
};
struct FrameRgnFields {
  RECT Bounds;
  DWORD DataSize = 0;
  DWORD Brush = 0;
  LONG Width = 0, Height = 0;
  std::vector<BYTE> Data;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.Count("rgnsize", DataSize); v.Handle("ih", Brush); v.I32("width", Width);
    v.I32("height", Height); v.Bytes("rgndata", Data, DataSize);
  }
};
struct RgnFields {
  RECT Bounds;
  DWORD DataSize = 0;
  std::vector<BYTE> Data;
  template <class V> void Fields(V& v) { v.Rect("bounds", Bounds); v.Count("rgnsize", DataSize); v.Bytes("rgndata", Data, DataSize); }
};
struct CreatePenFields {
  DWORD Index = 0;
  LOGPEN Pen;
  template <class V> void Fields(V& v) {
    v.Handle("ih", Index); v.U32("style", Pen.lopnStyle); v.Point("width", Pen.lopnWidth); v.Color("color", Pen.lopnColor);
  }
};
struct ExtCreatePenFields {
  DWORD Index = 0;
  std::vector<BYTE> Bmi, Bits;  // pattern of DIB pattern pens; we draw them solid
  DWORD Style = PS_SOLID, Width = 0, BrushStyle = BS_SOLID;
  COLORREF Color = 0;
  DWORD Hatch = 0, StyleCount = 0;
  std::vector<LONG> StyleEntries;
  template <class V> void Fields(V& v) {
    v.Handle("ih", Index); v.Dib("bmi", Bmi, "bits", Bits);
    v.U32("style", Style); v.U32("width", Width); v.U32("brushstyle", BrushStyle); v.Color("color", Color);
    v.U32("hatch", Hatch); v.Count("nstyles", StyleCount); v.Longs("styles", StyleEntries, StyleCount);
  }
};
struct CreateBrushFields {
  DWORD Index = 0;
  DWORD Style = BS_SOLID;
  COLORREF Color = 0;
  DWORD Hatch = 0;
  template <class V> void Fields(V& v) { v.Handle("ih", Index); v.U32("style", Style); v.Color("color", Color); v.U32("hatch", Hatch); }
};
// CREATEDIBPATTERNBRUSHPT and CREATEMONOBRUSH.
struct CreatePatternBrushFields {
  DWORD Index = 0;
  DWORD Usage = DIB_RGB_COLORS;
  std::vector<BYTE> Bmi, Bits;
  template <class V> void Fields(V& v) { v.Handle("ih", Index); v.U32("usage", Usage); v.Dib("bmi", Bmi, "bits", Bits); }
};
// CREATEPALETTE: a logical palette (version 0x300, entry count, entries of red, green, blue
// and flags); SETPALETTEENTRIES: entries from Start on; RESIZEPALETTE: the new entry count.
struct CreatePaletteFields {
  DWORD Index = 0;
  WORD Version = 0x300, Count = 0;
  std::vector<BYTE> Entries;
  template <class V> void Fields(V& v) {
    v.Handle("ih", Index); v.U16("version", Version); v.U16("count", Count);
    v.Bytes("entries", Entries, 4 * std::uint64_t{Count});
  }
};
struct SetPaletteEntriesFields {
  DWORD Index = 0, Start = 0, Count = 0;
  std::vector<BYTE> Entries;
  template <class V> void Fields(V& v) {
    v.Handle("ih", Index); v.U32("start", Start); v.Count("count", Count); v.Bytes("entries", Entries, 4 * std::uint64_t{Count});
  }
};
struct ResizePaletteFields {
  DWORD Index = 0, Count = 0;
  template <class V> void Fields(V& v) { v.Handle("ih", Index); v.U32("count", Count); }
};
struct CreateFontFields {
  DWORD Index = 0;
  LOGFONTW Font;
  template <class V> void Fields(V& v) {
    v.Handle("ih", Index);
    v.I32("height", Font.lfHeight); v.I32("width", Font.lfWidth); v.I32("escapement", Font.lfEscapement);
    v.I32("orientation", Font.lfOrientation); v.I32("weight", Font.lfWeight); v.U8("italic", Font.lfItalic);
    v.U8("underline", Font.lfUnderline); v.U8("strikeout", Font.lfStrikeOut); v.U8("charset", Font.lfCharSet);
    v.U8("outprecision", Font.lfOutPrecision); v.U8("clipprecision", Font.lfClipPrecision);
    v.U8("quality", Font.lfQuality); v.U8("pitchandfamily", Font.lfPitchAndFamily);
    v.FaceName("face", Font.lfFaceName);
    // Full name, style, version, style size, match, reserved, vendor id, culture, panose and
    // padding: written as zeros so that readers which expect the long form find it.
    v.Optional(); v.Reserved(228);
  }
};
inline constexpr UINT ETO_PDY = 0x2000;  // dx holds x and y advances
// SETTEXTJUSTIFICATION: extra space in logical units, shared by that many break characters of
// the text drawn after it.
struct TextJustificationFields {
  LONG BreakExtra = 0, BreakCount = 0;
  template <class V> void Fields(V& v) { v.I32("breakextra", BreakExtra); v.I32("breakcount", BreakCount); }
};
struct ExtTextOutFields {
  RECT Bounds;
  DWORD GraphicsMode = GM_COMPATIBLE;
  float ExScale = 0, EyScale = 0;
  POINT Reference;
  DWORD Chars = 0;
  DWORD Options = 0;
  RECT Rect;
  String Text;
  std::vector<LONG> Dx;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.U32("gmode", GraphicsMode); v.F32("exscale", ExScale); v.F32("eyscale", EyScale);
    v.Point("ref", Reference); v.Count("nchars", Chars); v.OffChars("text", Text, Chars);
    v.U32("options", Options); v.Rect("rect", Rect);
    v.OffLongs("dx", Dx, (Options & ETO_PDY) ? 2 * static_cast<std::uint64_t>(Chars) : Chars);
  }
};
struct StretchDIBitsFields {
  RECT Bounds;
  LONG XDest = 0, YDest = 0, XSrc = 0, YSrc = 0, CxSrc = 0, CySrc = 0;
  std::vector<BYTE> Bmi, Bits;
  DWORD Usage = DIB_RGB_COLORS, Rop = SRCCOPY;
  LONG CxDest = 0, CyDest = 0;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.I32("xdest", XDest); v.I32("ydest", YDest); v.I32("xsrc", XSrc);
    v.I32("ysrc", YSrc); v.I32("cxsrc", CxSrc); v.I32("cysrc", CySrc); v.Dib("bmi", Bmi, "bits", Bits);
    v.U32("usage", Usage); v.U32("rop", Rop); v.I32("cxdest", CxDest); v.I32("cydest", CyDest);
  }
};
// SETDIBITSTODEVICE: the source rectangle counts from the bitmap's lower left corner; the bits
// hold cScans scan lines from iStartScan on; drawn pixel for pixel on the records' device.
struct SetDIBitsToDeviceFields {
  RECT Bounds;
  LONG XDest = 0, YDest = 0, XSrc = 0, YSrc = 0, CxSrc = 0, CySrc = 0;
  std::vector<BYTE> Bmi, Bits;
  DWORD Usage = DIB_RGB_COLORS, StartScan = 0, Scans = 0;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.I32("xdest", XDest); v.I32("ydest", YDest); v.I32("xsrc", XSrc);
    v.I32("ysrc", YSrc); v.I32("cxsrc", CxSrc); v.I32("cysrc", CySrc); v.ScanDib("bmi", Bmi, "bits", Bits);
    v.U32("usage", Usage); v.U32("startscan", StartScan); v.U32("scans", Scans);
  }
};
// BITBLT without a source is a pattern fill (FillRect, FrameRect); with one, a bitmap copy.
struct BitBltFields {
  RECT Bounds;
  LONG XDest = 0, YDest = 0, CxDest = 0, CyDest = 0;
  DWORD Rop = PATCOPY;
  LONG XSrc = 0, YSrc = 0;
  XFORM XformSrc;
  COLORREF BkColorSrc = 0;
  DWORD UsageSrc = DIB_RGB_COLORS;
  std::vector<BYTE> Bmi, Bits;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.I32("xdest", XDest); v.I32("ydest", YDest); v.I32("cxdest", CxDest);
    v.I32("cydest", CyDest); v.U32("rop", Rop); v.I32("xsrc", XSrc); v.I32("ysrc", YSrc);
    v.Xform("xformsrc", XformSrc); v.Color("bksrc", BkColorSrc); v.U32("usage", UsageSrc);
    v.Dib("bmi", Bmi, "bits", Bits);
  }
};
struct StretchBltFields {
  BitBltFields Blt;
  LONG CxSrc = 0, CySrc = 0;
  template <class V> void Fields(V& v) { Blt.Fields(v); v.I32("cxsrc", CxSrc); v.I32("cysrc", CySrc); }
};
// ALPHABLEND: a blit's fields with the blend function where the raster operation would be.
// We write source-over with per-pixel premultiplied alpha (AC_SRC_OVER, flags 0, constant
// alpha 255, AC_SRC_ALPHA); the player also takes a constant alpha and other source layouts.
inline constexpr DWORD kBlendSrcAlpha = 0x01FF0000;
struct AlphaBlendFields {
  RECT Bounds;
  LONG XDest = 0, YDest = 0, CxDest = 0, CyDest = 0;
  DWORD Blend = kBlendSrcAlpha;
  LONG XSrc = 0, YSrc = 0;
  XFORM XformSrc;
  COLORREF BkColorSrc = 0;
  DWORD UsageSrc = DIB_RGB_COLORS;
  std::vector<BYTE> Bmi, Bits;
  LONG CxSrc = 0, CySrc = 0;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.I32("xdest", XDest); v.I32("ydest", YDest); v.I32("cxdest", CxDest);
    v.I32("cydest", CyDest); v.U32("blend", Blend); v.I32("xsrc", XSrc); v.I32("ysrc", YSrc);
    v.Xform("xformsrc", XformSrc); v.Color("bksrc", BkColorSrc); v.U32("usage", UsageSrc);
    v.Dib("bmi", Bmi, "bits", Bits); v.I32("cxsrc", CxSrc); v.I32("cysrc", CySrc);
  }
};
// GRADIENTFILL: vertices of 16 bytes each (x, y as 32 bits; red, green, blue, alpha as 16 bits,
// of which the upper 8 are the colour), then two vertex indexes a rectangle or three a triangle.
inline constexpr DWORD GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1, GRADIENT_FILL_TRIANGLE = 2;
struct GradientFillFields {
  RECT Bounds;
  DWORD VertexCount = 0, MeshCount = 0, Mode = GRADIENT_FILL_RECT_H;
  std::vector<BYTE> Vertices;
  std::vector<LONG> Meshes;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.Count("nver", VertexCount); v.Count("ntri", MeshCount); v.U32("mode", Mode);
    v.Bytes("vertices", Vertices, 16 * static_cast<std::uint64_t>(VertexCount));
    v.Longs("meshes", Meshes, (Mode == GRADIENT_FILL_TRIANGLE ? 3 : 2) * static_cast<std::uint64_t>(MeshCount));
  }
};
struct GdiCommentFields {
  DWORD DataSize = 0;
  std::vector<BYTE> Data;
  template <class V> void Fields(V& v) { v.Count("size", DataSize); v.Bytes("data", Data, DataSize); }
};
// The attribute records we read and ignore carry at most a few scalars; we keep none of them.
struct BoundsOnlyFields {
  RECT Bounds;
  template <class V> void Fields(V& v) { v.Rect("bounds", Bounds); }
};
struct EofFields {
  DWORD PalEntries = 0, OffPalEntries = 0, SizeLast = 20;
  template <class V> void Fields(V& v) { v.U32("npal", PalEntries); v.U32("offpal", OffPalEntries); v.U32("sizelast", SizeLast); }
};
struct HeaderFields {
  RECT Bounds{0, 0, -1, -1};
  RECT Frame{0, 0, -1, -1};
  DWORD Signature = 0x464D4520;  // " EMF"
  DWORD Version = 0x10000;
  DWORD Bytes = 0, Records = 0;
  WORD Handles = 1, Reserved = 0;
  DWORD DescriptionChars = 0;
  String Description;
  DWORD PalEntries = 0;
  SIZE Device, Millimeters;
  DWORD PixelFormatSize = 0, PixelFormatOffset = 0, OpenGL = 0;
  SIZE Micrometers;
  template <class V> void Fields(V& v) {
    v.Rect("bounds", Bounds); v.Rect("frame", Frame); v.U32("signature", Signature); v.U32("version", Version);
    v.U32("bytes", Bytes); v.U32("records", Records); v.U16("handles", Handles); v.U16("reserved", Reserved);
    v.Count("ndesc", DescriptionChars); v.OffChars("description", Description, DescriptionChars);
    v.U32("npal", PalEntries); v.Size("device", Device); v.Size("millimeters", Millimeters);
    v.Optional();
    v.U32("cbpixelformat", PixelFormatSize); v.U32("offpixelformat", PixelFormatOffset); v.U32("opengl", OpenGL);
    v.Size("micrometers", Micrometers);
  }
};

}  // namespace emf

// X(name, type number, field group). Written by the recorder: HEADER, EOF, the mapping and
// attribute setters, SAVEDC/RESTOREDC, INTERSECTCLIPRECT, EXTSELECTCLIPRGN (reset),
// object creation/selection/deletion, MOVETOEX, LINETO, POLYLINE(16), POLYGON(16), RECTANGLE,
// ROUNDRECT, ELLIPSE, EXTTEXTOUTW, STRETCHDIBITS, ALPHABLEND, BITBLT (pattern fills) and the world
// transform records. The rest is read so that other programs' files play.
#define HARBOR_EMF_RECORDS(X)                              \
  X(EMR_HEADER, 1, emf::HeaderFields)                         \
  X(EMR_POLYBEZIER, 2, emf::Poly32Fields)                     \
  X(EMR_POLYGON, 3, emf::Poly32Fields)                        \
  X(EMR_POLYLINE, 4, emf::Poly32Fields)                       \
  X(EMR_POLYBEZIERTO, 5, emf::Poly32Fields)                   \
  X(EMR_POLYLINETO, 6, emf::Poly32Fields)                     \
  X(EMR_POLYPOLYLINE, 7, emf::PolyPoly32Fields)               \
  X(EMR_POLYPOLYGON, 8, emf::PolyPoly32Fields)                \
  X(EMR_SETWINDOWEXTEX, 9, emf::SizeFields)                   \
  X(EMR_SETWINDOWORGEX, 10, emf::PointFields)                 \
  X(EMR_SETVIEWPORTEXTEX, 11, emf::SizeFields)                \
  X(EMR_SETVIEWPORTORGEX, 12, emf::PointFields)               \
  X(EMR_SETBRUSHORGEX, 13, emf::PointFields)                  \
  X(EMR_EOF, 14, emf::EofFields)                              \
  X(EMR_SETPIXELV, 15, emf::SetPixelFields)                   \
  X(EMR_SETMAPPERFLAGS, 16, emf::U32Fields)                   \
  X(EMR_SETMAPMODE, 17, emf::U32Fields)                       \
  X(EMR_SETBKMODE, 18, emf::U32Fields)                        \
  X(EMR_SETPOLYFILLMODE, 19, emf::U32Fields)                  \
  X(EMR_SETROP2, 20, emf::U32Fields)                          \
  X(EMR_SETSTRETCHBLTMODE, 21, emf::U32Fields)                \
  X(EMR_SETTEXTALIGN, 22, emf::U32Fields)                     \
  X(EMR_SETTEXTCOLOR, 24, emf::ColorFields)                   \
  X(EMR_SETBKCOLOR, 25, emf::ColorFields)                     \
  X(EMR_MOVETOEX, 27, emf::PointFields)                       \
  X(EMR_SETMETARGN, 28, emf::NoFields)                     \
  X(EMR_EXCLUDECLIPRECT, 29, emf::BoxFields)                  \
  X(EMR_INTERSECTCLIPRECT, 30, emf::BoxFields)                \
  X(EMR_SCALEVIEWPORTEXTEX, 31, emf::ScaleExtFields)          \
  X(EMR_SCALEWINDOWEXTEX, 32, emf::ScaleExtFields)            \
  X(EMR_SAVEDC, 33, emf::NoFields)                         \
  X(EMR_RESTOREDC, 34, emf::I32Fields)                        \
  X(EMR_SETWORLDTRANSFORM, 35, emf::XformFields)              \
  X(EMR_MODIFYWORLDTRANSFORM, 36, emf::ModifyXformFields)     \
  X(EMR_SELECTOBJECT, 37, emf::HandleFields)                  \
  X(EMR_CREATEPEN, 38, emf::CreatePenFields)                  \
  X(EMR_CREATEBRUSHINDIRECT, 39, emf::CreateBrushFields)      \
  X(EMR_DELETEOBJECT, 40, emf::HandleFields)                  \
  X(EMR_ANGLEARC, 41, emf::AngleArcFields)                    \
  X(EMR_ELLIPSE, 42, emf::BoxFields)                          \
  X(EMR_RECTANGLE, 43, emf::BoxFields)                        \
  X(EMR_ROUNDRECT, 44, emf::RoundRectFields)                  \
  X(EMR_ARC, 45, emf::ArcFields)                              \
  X(EMR_CHORD, 46, emf::ArcFields)                            \
  X(EMR_PIE, 47, emf::ArcFields)                              \
  X(EMR_SELECTPALETTE, 48, emf::U32Fields)                    \
  X(EMR_CREATEPALETTE, 49, emf::CreatePaletteFields)          \
  X(EMR_SETPALETTEENTRIES, 50, emf::SetPaletteEntriesFields)  \
  X(EMR_RESIZEPALETTE, 51, emf::ResizePaletteFields)          \
  X(EMR_REALIZEPALETTE, 52, emf::NoFields)                 \
  X(EMR_LINETO, 54, emf::PointFields)                         \
  X(EMR_ARCTO, 55, emf::ArcFields)                            \
  X(EMR_SETARCDIRECTION, 57, emf::U32Fields)                  \
  X(EMR_SETMITERLIMIT, 58, emf::U32Fields)                    \
  X(EMR_BEGINPATH, 59, emf::NoFields)                      \
  X(EMR_ENDPATH, 60, emf::NoFields)                        \
  X(EMR_CLOSEFIGURE, 61, emf::NoFields)                    \
  X(EMR_FILLPATH, 62, emf::BoundsOnlyFields)                  \
  X(EMR_STROKEANDFILLPATH, 63, emf::BoundsOnlyFields)         \
  X(EMR_STROKEPATH, 64, emf::BoundsOnlyFields)                \
  X(EMR_FLATTENPATH, 65, emf::NoFields)                    \
  X(EMR_WIDENPATH, 66, emf::NoFields)                      \
  X(EMR_SELECTCLIPPATH, 67, emf::U32Fields)                   \
  X(EMR_ABORTPATH, 68, emf::NoFields)                      \
  X(EMR_GDICOMMENT, 70, emf::GdiCommentFields)                \
  X(EMR_FILLRGN, 71, emf::FillRgnFields)                      \
  X(EMR_FRAMERGN, 72, emf::FrameRgnFields)                    \
  X(EMR_INVERTRGN, 73, emf::RgnFields)                        \
  X(EMR_PAINTRGN, 74, emf::RgnFields)                         \
  X(EMR_EXTSELECTCLIPRGN, 75, emf::ExtSelectClipRgnFields)    \
  X(EMR_BITBLT, 76, emf::BitBltFields)                        \
  X(EMR_SETDIBITSTODEVICE, 80, emf::SetDIBitsToDeviceFields)                        \
  X(EMR_STRETCHBLT, 77, emf::StretchBltFields)                \
  X(EMR_STRETCHDIBITS, 81, emf::StretchDIBitsFields)          \
  X(EMR_EXTCREATEFONTINDIRECTW, 82, emf::CreateFontFields)    \
  X(EMR_EXTTEXTOUTW, 84, emf::ExtTextOutFields)               \
  X(EMR_POLYBEZIER16, 85, emf::Poly16Fields)                  \
  X(EMR_POLYGON16, 86, emf::Poly16Fields)                     \
  X(EMR_POLYLINE16, 87, emf::Poly16Fields)                    \
  X(EMR_POLYBEZIERTO16, 88, emf::Poly16Fields)                \
  X(EMR_POLYLINETO16, 89, emf::Poly16Fields)                  \
  X(EMR_POLYPOLYLINE16, 90, emf::PolyPoly16Fields)            \
  X(EMR_POLYPOLYGON16, 91, emf::PolyPoly16Fields)             \
  X(EMR_CREATEMONOBRUSH, 93, emf::CreatePatternBrushFields)   \
  X(EMR_CREATEDIBPATTERNBRUSHPT, 94, emf::CreatePatternBrushFields) \
  X(EMR_EXTCREATEPEN, 95, emf::ExtCreatePenFields)            \
  X(EMR_SETICMMODE, 98, emf::U32Fields)                       \
  X(EMR_ALPHABLEND, 114, emf::AlphaBlendFields)              \
  X(EMR_SETLAYOUT, 115, emf::U32Fields)                       \
  X(EMR_GRADIENTFILL, 118, emf::GradientFillFields)           \
  X(EMR_SETTEXTJUSTIFICATION, 120, emf::TextJustificationFields)

enum : DWORD {
#define HARBOR_EMF_ENUM(name, id, F) name = id,
  HARBOR_EMF_RECORDS(HARBOR_EMF_ENUM)
#undef HARBOR_EMF_ENUM
};

namespace emf {

// The record of type number T: its field group, its number and its name. Only the table's
// numbers have one.
template <DWORD T>
struct Rec;
#define HARBOR_EMF_REC(name, id, F)                  \
  template <>                                        \
  struct Rec<id> : F {                               \
    static constexpr DWORD Type = id;                \
    static constexpr const char* Name = #name;       \
  };
HARBOR_EMF_RECORDS(HARBOR_EMF_REC)
#undef HARBOR_EMF_REC

template <class R>
concept Record = requires { R::Type; } && std::is_same_v<R, Rec<R::Type>>;

// One record of a metafile's bytes (type and size already checked against the file).
struct RecordView {
  DWORD Type = 0;
  DWORD Size = 0;
  std::size_t Offset = 0;      // in the file
  std::size_t Index = 0;       // 0 = the header
  const BYTE* Data = nullptr;  // Size bytes, starting with the type
};

// The record's name ("EMR_POLYLINE16"), or null for a type outside the table.
const char* RecordName(DWORD type);

// Calls fn(rec) with a default-constructed Rec<type>; false for a type outside the table.
template <class Fn>
bool WithRecord(DWORD type, Fn&& fn) {
  switch (type) {
#define HARBOR_EMF_CASE(name, id, F) \
  case id: {                         \
    Rec<id> rec{};                   \
    fn(rec);                         \
    return true;                     \
  }
    HARBOR_EMF_RECORDS(HARBOR_EMF_CASE)
#undef HARBOR_EMF_CASE
    default:
      return false;
  }
}

// Every type number of the table, in table order (for tests and tools).
const std::vector<DWORD>& RecordTypes();

}  // namespace emf
