// Font, pen and brush: attributes kept as the logical object they stand for, the platform
// object made from them on first use and dropped whenever an attribute changes.
#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/vcl/Graphics.h"

namespace {

constexpr char16_t kDefaultFontName[] = u"ＭＳ Ｐゴシック";
constexpr int kDefaultFontPoints = 9;

void CopyFace(LOGFONTW& lf, std::u16string_view name) {
  const std::size_t n = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
  std::copy_n(name.begin(), n, lf.lfFaceName);
}

// The handle goes after OnChange has run, so a canvas has already stopped counting on it;
// DeleteObject itself waits while a context still holds it.
template <typename H>
void Drop(H old) {
  if (old != nullptr) DeleteObject(old);
}

}  // namespace

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// --- TFont ---

TFont::TFont() {
  CopyFace(FLog, kDefaultFontName);
  FLog.lfHeight = -MulDiv(kDefaultFontPoints, FPixelsPerInch, 72);
  FLog.lfCharSet = DEFAULT_CHARSET;
  FLog.lfWeight = FW_NORMAL;
}

TFont::~TFont() { Drop(FHandle); }

// An attribute changed: the font is made again from the attributes. A width that came with an
// adopted handle was asked for that font's height and face, so it goes, as on the platform
// (callers that want a fixed width set it again on the new font); the escapement stays, it is
// the Orientation attribute.
void TFont::Modified() {
  FLog.lfWidth = 0;
  HFONT old = FHandle;
  FHandle = nullptr;
  Changed();
  Drop(old);
}

void TFont::Assign(const TFont& source) {
  if (&source == this) return;
  FLog = source.FLog;  // the width included: the copy is the same font
  FColor = source.FColor;
  FPixelsPerInch = source.FPixelsPerInch;
  HFONT old = FHandle;
  FHandle = nullptr;
  Changed();
  Drop(old);
}

HFONT TFont::Handle() {
  if (FHandle == nullptr) FHandle = CreateFontIndirectW(&FLog);
  return FHandle;
}

void TFont::SetHandle(HFONT h) {
  if (h == FHandle) return;
  if (h != nullptr) {
    LOGFONTW lf;
    if (GetObjectType(h) != OBJ_FONT || GetObjectW(h, static_cast<int>(sizeof lf), &lf) != static_cast<int>(sizeof lf))
      throw EInvalidGraphic("Invalid font handle");
    lf.lfFaceName[LF_FACESIZE - 1] = u'\0';
    FLog = lf;
  }
  HFONT old = FHandle;
  FHandle = h;
  Changed();
  Drop(old);
}

LOGFONTW TFont::LogFont() const { return FLog; }

void TFont::SetHeight(int v) {
  if (v == FLog.lfHeight) return;
  FLog.lfHeight = v;
  Modified();
}

int TFont::Size() const { return -MulDiv(FLog.lfHeight, 72, FPixelsPerInch); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, FPixelsPerInch, 72)); }

TFontName TFont::Name() const {
  const auto end = std::find(std::begin(FLog.lfFaceName), std::end(FLog.lfFaceName), u'\0');
  return TFontName(std::begin(FLog.lfFaceName), end);
}

void TFont::SetName(const TFontName& v) {
  LOGFONTW lf = FLog;
  CopyFace(lf, v);
  if (SameLogFont(lf, FLog)) return;
  FLog = lf;
  Modified();
}

void TFont::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  Changed();  // the colour is the canvas's text colour, not part of the font object
}

TFontStyles TFont::Style() const {
  TFontStyles s;
  if (FLog.lfWeight >= FW_BOLD) s.Include(fsBold);
  if (FLog.lfItalic) s.Include(fsItalic);
  if (FLog.lfUnderline) s.Include(fsUnderline);
  if (FLog.lfStrikeOut) s.Include(fsStrikeOut);
  return s;
}

void TFont::SetStyle(TFontStyles v) {
  if (v == Style()) return;
  FLog.lfWeight = v.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  FLog.lfItalic = v.Contains(fsItalic) ? 1 : 0;
  FLog.lfUnderline = v.Contains(fsUnderline) ? 1 : 0;
  FLog.lfStrikeOut = v.Contains(fsStrikeOut) ? 1 : 0;
  Modified();
}

void TFont::SetCharset(TFontCharset v) {
  if (v == FLog.lfCharSet) return;
  FLog.lfCharSet = v;
  Modified();
}

TFontPitch TFont::Pitch() const {
  switch (FLog.lfPitchAndFamily & 0x03) {
    case FIXED_PITCH:
      return fpFixed;
    case VARIABLE_PITCH:
      return fpVariable;
    default:
      return fpDefault;
  }
}

void TFont::SetPitch(TFontPitch v) {
  if (v == Pitch()) return;
  const BYTE pitch = v == fpFixed ? FIXED_PITCH : v == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
  FLog.lfPitchAndFamily = static_cast<BYTE>((FLog.lfPitchAndFamily & ~0x03) | pitch);
  Modified();
}

void TFont::SetOrientation(int tenthsOfDegree) {
  if (tenthsOfDegree == FLog.lfEscapement && tenthsOfDegree == FLog.lfOrientation) return;
  FLog.lfEscapement = tenthsOfDegree;
  FLog.lfOrientation = tenthsOfDegree;
  Modified();
}

void TFont::SetQuality(TFontQuality v) {
  if (static_cast<BYTE>(v) == FLog.lfQuality) return;
  FLog.lfQuality = static_cast<BYTE>(v);
  Modified();
}

// --- TPen ---

TPen::TPen() = default;

TPen::~TPen() { Drop(FHandle); }

void TPen::Modified() {
  HPEN old = FHandle;
  FHandle = nullptr;
  Changed();
  Drop(old);
}

void TPen::Assign(const TPen& source) {
  if (&source == this) return;
  FColor = source.FColor;
  FStyle = source.FStyle;
  FWidth = source.FWidth;
  FMode = source.FMode;
  Modified();
}

HPEN TPen::Handle() {
  if (FHandle == nullptr) {
    static constexpr UINT kStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    LOGPEN lp;
    lp.lopnStyle = kStyles[FStyle];
    lp.lopnWidth = {FWidth, 0};
    lp.lopnColor = ColorToRGB(FColor);
    FHandle = CreatePenIndirect(&lp);
  }
  return FHandle;
}

void TPen::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  Modified();
}

void TPen::SetStyle(TPenStyle v) {
  if (v == FStyle) return;
  FStyle = v;
  Modified();
}

void TPen::SetWidth(int v) {
  if (v < 0 || v == FWidth) return;  // a negative width is refused, as the platform's pen does
  FWidth = v;
  Modified();
}

void TPen::SetMode(TPenMode v) {
  if (v == FMode) return;
  FMode = v;
  Changed();  // the mode is the context's ROP2, not part of the pen object
}

// --- TBrush ---

TBrush::TBrush() = default;

TBrush::~TBrush() { Drop(FHandle); }

void TBrush::Modified() {
  HBRUSH old = FHandle;
  FHandle = nullptr;
  Changed();
  Drop(old);
}

void TBrush::Assign(const TBrush& source) {
  if (&source == this) return;
  FColor = source.FColor;
  FStyle = source.FStyle;
  Modified();
}

HBRUSH TBrush::Handle() {
  if (FHandle == nullptr) {
    LOGBRUSH lb;
    lb.lbColor = ColorToRGB(FColor);
    switch (FStyle) {
      case bsSolid:
        lb.lbStyle = BS_SOLID;
        break;
      case bsClear:
        lb.lbStyle = BS_NULL;
        break;
      default:
        lb.lbStyle = BS_HATCHED;
        lb.lbHatch = static_cast<std::uintptr_t>(FStyle - bsHorizontal) + HS_HORIZONTAL;
        break;
    }
    FHandle = CreateBrushIndirect(&lb);
  }
  return FHandle;
}

void TBrush::SetColor(TColor v) {
  if (v == FColor && FStyle != bsClear) return;
  FColor = v;
  // Giving a clear brush a colour makes it solid, as the platform's brush does; forms that
  // want a transparent background set the style after the colour.
  if (FStyle == bsClear) FStyle = bsSolid;
  Modified();
}

void TBrush::SetStyle(TBrushStyle v) {
  if (v == FStyle) return;
  FStyle = v;
  Modified();
}
