#pragma once
// The drawing calls. Integer results are rounded the way the platform rounds; a call on an
// invalid context or handle fails (0 / FALSE / nullptr) and changes nothing.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

// --- Device and mapping (Mapping.cpp) ---
int GetDeviceCaps(HDC dc, int index);
int SetMapMode(HDC dc, int mode);  // returns the previous mode
int GetMapMode(HDC dc);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetWindowExtEx(HDC dc, SIZE* size);
BOOL GetViewportExtEx(HDC dc, SIZE* size);
BOOL GetWindowOrgEx(HDC dc, POINT* point);
BOOL GetViewportOrgEx(HDC dc, POINT* point);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);
int SetGraphicsMode(HDC dc, int mode);
BOOL SetWorldTransform(HDC dc, const XFORM* xf);
BOOL ModifyWorldTransform(HDC dc, const XFORM* xf, DWORD mode);
BOOL GetWorldTransform(HDC dc, XFORM* xf);
// out = a then b (points are row vectors: p * a * b); out may be a or b. FALSE for a null argument.
BOOL CombineTransform(XFORM* out, const XFORM* a, const XFORM* b);

// --- State (State.cpp) ---
int SaveDC(HDC dc);                // returns the new save level, 0 on failure
BOOL RestoreDC(HDC dc, int level);  // level < 0: relative to the current one
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);  // region kind
int SelectClipRgn(HDC dc, std::nullptr_t);  // removes the clip
int GetClipBox(HDC dc, RECT* rect);         // logical units
// Clips to polygons in logical units, filled by fillMode (ALTERNATE, WINDING): RGN_AND keeps
// what lies inside both, RGN_COPY replaces the clip, RGN_DIFF cuts the polygons out (taken
// as alternate), RGN_OR and RGN_XOR combine them with the clip pixel by pixel. What regions
// and clip paths do, in one call. Returns the region kind; ERROR for another mode.
int SelectClipPolygons(HDC dc, const std::vector<std::vector<POINT>>& polygons, int fillMode, int mode);
int SetPolyFillMode(HDC dc, int mode);  // ALTERNATE or WINDING; the previous one, 0 on failure
int GetPolyFillMode(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetROP2(HDC dc, int rop2);
int SetStretchBltMode(HDC dc, int mode);
// Where pattern and hatch tiles start, in device pixels.
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC dc, POINT* point);
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;  // SetTextColor/SetBkColor on an invalid context
constexpr UINT GDI_ERROR = 0xFFFFFFFF;       // SetTextAlign/GetTextAlign on an invalid context

// --- Objects (Objects.cpp) ---
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* log);
// Solid-brush pens only, without user styles (count 0, styles null). PS_COSMETIC pens are one
// pixel wide (width must be 1); PS_GEOMETRIC pens are width logical units wide, their styles
// scaled with the width.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD count, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* log);
// A brush that tiles a packed DIB (header, colour table, bits) in device pixels; its colours
// are the bitmap's own (DIB_RGB_COLORS only: our contexts have no palette). Null for a bitmap
// we do not read or one larger than 1024 x 1024 pixels.
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HFONT CreateFontIndirectW(const LOGFONTW* log);  // the face is cut to 31 characters
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // returns the previous object of that type
BOOL DeleteObject(HGDIOBJ object);  // stock objects are never deleted; a selected object
                                    // is freed once no context holds it any more
int GetObjectW(HGDIOBJ object, int size, void* buffer);  // LOGPEN / LOGBRUSH / LOGFONTW
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
DWORD GetObjectType(HGDIOBJ object);

// --- Lines and shapes (Shapes.cpp) ---
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);

// --- Bitmaps (Bitmaps.cpp) ---
// A raster operation without a source over a rectangle: the selected brush's colour as the
// pattern (PATCOPY, PATINVERT, DSTINVERT, BLACKNESS...). FALSE for one that reads a source.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Returns the number of scan lines drawn, 0 on failure. Any raster operation; those other
// than copies combine with the target's pixels bit by bit where it has pixels, and are
// approximated by blends on PDF and SVG targets.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
// Source-over with per-pixel alpha: a 32-bit BI_RGB DIB whose colours are premultiplied by the
// fourth byte. The source rectangle counts from the bitmap's top row, as a blit source does.
// FALSE on failure.
BOOL GdiAlphaBlend(HDC dest, int xDest, int yDest, int wDest, int hDest, const void* bits,
                   const BITMAPINFO* info, int xSrc, int ySrc, int wSrc, int hSrc);

// --- Text (Text.cpp) ---
BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                 const int* dx);
int DrawTextW(HDC dc, const WCHAR* text, int count, RECT* rect, UINT format);  // height of the text
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm);
BOOL GetCharWidthW(HDC dc, UINT first, UINT last, int* widths);  // logical units
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths);
BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, SIZE* size);
DWORD GetKerningPairsW(HDC dc, DWORD count, KERNINGPAIR* pairs);  // null pairs: the number
int GetTextFaceW(HDC dc, int count, WCHAR* face);
int SetTextCharacterExtra(HDC dc, int extra);

// --- Enhanced metafiles (platform/gdi/emf) ---
// Frame in 0.01 mm; null frame: the bounds of what is drawn. Null reference: the screen.
HDC CreateEnhMetaFileW(HDC reference, const WCHAR* fileName, const RECT* frame, const WCHAR* description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
BOOL DeleteEnhMetaFile(HENHMETAFILE mf);
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE mf, const WCHAR* fileName);
HENHMETAFILE GetEnhMetaFileW(const WCHAR* fileName);
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// An old-style metafile (.wmf, with or without the placeable header) as an enhanced one: its
// records played onto a recording, the placeable header's box (or the window records') on
// the frame. Raises EInvalidGraphic when the headers are not a metafile's; a damaged record
// ends the picture there.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data);
UINT GetEnhMetaFileBits(HENHMETAFILE mf, UINT size, BYTE* data);
UINT GetEnhMetaFileHeader(HENHMETAFILE mf, UINT size, ENHMETAHEADER* header);
// Plays into rect (logical units of dc); a rectangle given right-to-left or bottom-to-top mirrors.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE mf, const RECT* rect);
