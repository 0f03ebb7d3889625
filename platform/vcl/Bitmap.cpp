// Bitmaps and the decoded raster formats.
//
// The pixels live in a DIB. A canvas on the bitmap draws into a raster target made from that
// DIB when the canvas first needs its context; from then on the target holds the pixels, and
// every read (GetDIB, Draw, SaveToStream, Assign) takes them back from it. A new size, a load or
// an assignment lets go of the target, and the canvas makes a new one on its next operation.
//
// A bitmap with alpha is drawn with the alpha blend, so what lies beneath shows through. Handed
// out as a DIB (GetDIB, for StretchDIBits, which draws opaque) it is composited over white
// (paper is white); its canvas starts from that composite too.
#include <algorithm>
#include <cstring>

#include "platform/base/Exceptions.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/pictures/Pictures.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/detail/Graphics.h"

namespace {

constexpr int kMaxSide = 32767;                          // what one raster target can hold
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 27;  // an A3 sheet at 600 dpi, with room

void CheckSize(int width, int height) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
      std::int64_t{width} * height > kMaxPixels)
    throw EInvalidGraphic("Bitmap size out of range (" + std::to_string(width) + " x " + std::to_string(height) + ")");
}

// 24 bits, alpha composited over white (premultiplied: colour + (255 - alpha)).
gdi::Dib OverWhite(const gdi::Dib& source) {
  gdi::Dib out(source.Width(), source.Height(), 24);
  const std::vector<std::uint32_t> argb = source.ToArgb32();
  const auto w = static_cast<std::size_t>(source.Width());
  for (int y = 0; y < source.Height(); ++y) {
    std::uint8_t* row = out.Row(y);
    const std::uint32_t* src = argb.data() + static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t p = src[x];
      const std::uint32_t back = 255 - (p >> 24);
      row[3 * x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (p & 0xFF) + back));
      row[3 * x + 1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, ((p >> 8) & 0xFF) + back));
      row[3 * x + 2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, ((p >> 16) & 0xFF) + back));
    }
  }
  return out;
}

// What a bitmap keeps: 24 or 32 bits as they came, anything else widened to 24.
gdi::Dib Normalize(gdi::Dib d) {
  if (d.Empty() || d.BitCount() == 24 || d.BitCount() == 32) return d;
  return OverWhite(d);
}

gdi::Dib FromTarget(const gdi::ImageTarget& t) {
  gdi::Dib out(t.Width(), t.Height(), 24);
  const std::uint32_t* data = t.Data();
  const auto stride = static_cast<std::size_t>(t.Stride());
  for (int y = 0; y < t.Height(); ++y) {
    std::uint8_t* row = out.Row(y);
    const std::uint32_t* src = data + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < t.Width(); ++x) {
      const std::uint32_t p = src[x];  // opaque: premultiplied is straight
      row[3 * x] = static_cast<std::uint8_t>(p);
      row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
    }
  }
  return out;
}

void Blit(HDC dc, int x, int y, int w, int h, const gdi::Dib& d, DWORD rop) {
  const std::vector<std::uint8_t> info = d.BitmapInfoBytes();
  StretchDIBits(dc, x, y, w, h, 0, 0, d.Width(), d.Height(), d.Bits().data(),
                reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, rop);
}

// Source-over onto what is already there: a top-down 32-bit DIB of premultiplied pixels.
void BlendOnto(HDC dc, int x, int y, int w, int h, const gdi::Dib& d) {
  const std::vector<std::uint32_t> argb = d.ToArgb32();  // premultiplied 0xAARRGGBB = bytes B, G, R, A
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = d.Width();
  bi.bmiHeader.biHeight = -d.Height();
  bi.bmiHeader.biBitCount = 32;
  GdiAlphaBlend(dc, x, y, w, h, argb.data(), &bi, 0, 0, d.Width(), d.Height());
}

}  // namespace

class TBitmapCanvas final : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap::Impl& owner) : FOwner(owner) {}

 protected:
  void CreateHandle() override;

 private:
  TBitmap::Impl& FOwner;
};

struct TBitmap::Impl {
  int Width = 0, Height = 0;
  gdi::Dib Pixels;  // the pixels while there is no target; a copy of the target's after Current()
  std::unique_ptr<gdi::ImageTarget> Target;
  std::unique_ptr<gdi::DeviceContext> NoPixels;  // the canvas's context while the bitmap is empty
  std::unique_ptr<TBitmapCanvas> Canvas;    // last: it gives its context back before the target goes

  const gdi::Dib& Current() {
    if (Target) Pixels = FromTarget(*Target);
    return Pixels;
  }

  void Replace(gdi::Dib d, int width, int height) {
    if (Canvas) Canvas->SetHandle(nullptr);
    Target.reset();
    NoPixels.reset();
    Pixels = std::move(d);
    Width = width;
    Height = height;
  }

  void Replace(gdi::Dib d) {
    const int w = d.Width(), h = d.Height();
    Replace(std::move(d), w, h);
  }

  HDC CanvasDC() {
    if (Pixels.Empty()) {
      // Nothing to draw on; the canvas still answers questions (text extents) like a screen.
      if (!NoPixels) NoPixels = CreateReferenceContext(gdi::ScreenCaps());
      return NoPixels.get();
    }
    if (!Target) {
      Target = std::make_unique<gdi::ImageTarget>(Width, Height);
      Blit(Target->DC(), 0, 0, Width, Height, Pixels.UsesAlpha() ? OverWhite(Pixels) : Pixels, SRCCOPY);
    }
    return Target->DC();
  }
};

void TBitmapCanvas::CreateHandle() { SetHandleDirect(FOwner.CanvasDC()); }

TBitmap::TBitmap() : FImpl(std::make_unique<Impl>()) {}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return FImpl->Width; }
int TBitmap::Height() const { return FImpl->Height; }

void TBitmap::SetSize(int width, int height) {
  CheckSize(width, height);
  if (width == FImpl->Width && height == FImpl->Height) return;
  if (width == 0 || height == 0) {
    FImpl->Replace(gdi::Dib(), width, height);
    return;
  }
  // The old picture stays in the top-left corner; what is new is white.
  const gdi::Dib& old = FImpl->Current();
  const int bits = old.Empty() ? 24 : old.BitCount();
  gdi::Dib d(width, height, bits);
  std::fill(d.Bits().begin(), d.Bits().end(), std::uint8_t{0xFF});
  if (!old.Empty()) {
    const std::size_t bytes =
        static_cast<std::size_t>(std::min(width, old.Width())) * static_cast<std::size_t>(bits / 8);
    for (int y = 0; y < std::min(height, old.Height()); ++y) std::memcpy(d.Row(y), old.Row(y), bytes);
    d.SetAlphaDefined(old.AlphaDefined());
  }
  FImpl->Replace(std::move(d));
}

void TBitmap::LoadFromStream(TStream& stream) { LoadFittedFromStream(stream, {}); }

void TBitmap::LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) {
  FImpl->Replace(Normalize(gdi::ReadBmp(detail::ReadGraphicBytes(stream), fit)));
}

void TBitmap::SaveToStream(TStream& stream) const {
  const gdi::Dib& d = FImpl->Current();
  if (d.Empty()) return;
  const std::vector<std::uint8_t> bytes = gdi::EncodeBmp(d);
  stream.WriteBuffer(bytes.data(), bytes.size());
}

void TBitmap::GetDIB(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits) const {
  const gdi::Dib& d = FImpl->Current();
  if (d.Empty()) {
    info.clear();
    bits.clear();
    return;
  }
  const gdi::Dib flat = d.UsesAlpha() ? OverWhite(d) : gdi::Dib();
  const gdi::Dib& out = flat.Empty() ? d : flat;
  info = out.BitmapInfoBytes();
  bits.assign(out.Bits().begin(), out.Bits().end());
}

void TBitmap::GetDIB(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits, int maxWidth,
                     int maxHeight) const {
  const gdi::Dib& d = FImpl->Current();
  if (d.Empty() || (maxWidth >= d.Width() && maxHeight >= d.Height())) {
    GetDIB(info, bits);
    return;
  }
  const gdi::Dib reduced = gdi::ReduceDib(d, maxWidth, maxHeight);
  const gdi::Dib flat = reduced.UsesAlpha() ? OverWhite(reduced) : gdi::Dib();
  const gdi::Dib& out = flat.Empty() ? reduced : flat;
  info = out.BitmapInfoBytes();
  bits.assign(out.Bits().begin(), out.Bits().end());
}

void TBitmap::Draw(TCanvas& canvas, const TRect& r) {
  if (Empty()) return;
  const gdi::Dib& d = FImpl->Current();
  const DWORD rop = canvas.CopyMode();
  if (d.UsesAlpha() && rop == SRCCOPY) {
    BlendOnto(canvas.Handle(), r.Left, r.Top, r.Width(), r.Height(), d);
    return;
  }
  Blit(canvas.Handle(), r.Left, r.Top, r.Width(), r.Height(), d.UsesAlpha() ? OverWhite(d) : d, rop);
}

void TBitmap::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
    gdi::Dib copy = bitmap->FImpl->Current();
    FImpl->Replace(std::move(copy), bitmap->Width(), bitmap->Height());
    return;
  }
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&source)) {
    // Rendered at its own size on white.
    const int w = metafile->Width(), h = metafile->Height();
    if (metafile->Empty() || w <= 0 || h <= 0) {
      FImpl->Replace(gdi::Dib(), std::max(w, 0), std::max(h, 0));
      return;
    }
    CheckSize(w, h);
    gdi::ImageTarget target(w, h);
    const RECT r{0, 0, w, h};
    PlayEnhMetaFile(target.DC(), metafile->Handle(), &r);
    FImpl->Replace(FromTarget(target));
    return;
  }
  throw EInvalidGraphic("Cannot assign this kind of graphic to a bitmap");
}

TCanvas* TBitmap::Canvas() {
  if (!FImpl->Canvas) FImpl->Canvas = std::make_unique<TBitmapCanvas>(*FImpl);
  return FImpl->Canvas.get();
}

// --- Decoded formats ---

void TIcon::LoadFromStream(TStream& stream) { LoadFittedFromStream(stream, {}); }

void TIcon::LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) {
  FImpl->Replace(Normalize(gdi::ReadIco(detail::ReadGraphicBytes(stream), fit)));
}

void TJPEGImage::LoadFromStream(TStream& stream) { LoadFittedFromStream(stream, {}); }

void TJPEGImage::LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) {
  FImpl->Replace(Normalize(gdi::DecodeJpeg(detail::ReadGraphicBytes(stream), fit)));
}

void TGIFImage::LoadFromStream(TStream& stream) { LoadFittedFromStream(stream, {}); }

void TGIFImage::LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) {
  FImpl->Replace(Normalize(gdi::DecodeGif(detail::ReadGraphicBytes(stream), fit)));
}

void TPngImage::LoadFromStream(TStream& stream) { LoadFittedFromStream(stream, {}); }

void TPngImage::LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) {
  FImpl->Replace(Normalize(gdi::DecodePng(detail::ReadGraphicBytes(stream), fit)));
}

void TPngImage::SaveToStream(TStream& stream) const {
  const gdi::Dib& d = FImpl->Current();
  if (d.Empty()) return;
  const std::vector<std::uint8_t> bytes = gdi::EncodePng(d);
  stream.WriteBuffer(bytes.data(), bytes.size());
}
