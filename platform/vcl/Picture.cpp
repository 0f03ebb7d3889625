// Graphics from and to files, and the picture that holds a graphic of any kind.
#include "platform/base/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/detail/Graphics.h"

namespace {

constexpr std::int64_t kMaxGraphicBytes = std::int64_t{1} << 30;

// The extension with its dot, as the file name spells it; empty when there is none.
String ExtensionOf(const String& fileName) {
  const std::size_t slash = fileName.find_last_of(u"/\\");
  const std::size_t dot = fileName.find_last_of(u'.');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return String();
  return fileName.substr(dot);
}

std::unique_ptr<TGraphic> GraphicForExtension(const String& ext) {
  const String e = UpperCase(ext);
  if (e == u".BMP") return std::make_unique<TBitmap>();
  if (e == u".ICO") return std::make_unique<TIcon>();
  if (e == u".EMF" || e == u".WMF") return std::make_unique<TMetafile>();
  if (e == u".JPG" || e == u".JPEG") return std::make_unique<TJPEGImage>();
  if (e == u".GIF") return std::make_unique<TGIFImage>();
  if (e == u".PNG") return std::make_unique<TPngImage>();
  throw EInvalidGraphic(u"Unknown picture file extension (" + ext + u")");
}

// A new graphic of the same class holding a copy of source.
template <typename T>
std::unique_ptr<TGraphic> CopyAs(const TGraphic& source) {
  auto g = std::make_unique<T>();
  g->Assign(static_cast<const T&>(source));
  return g;
}

std::unique_ptr<TGraphic> CopyOf(const TGraphic& source) {
  if (dynamic_cast<const TMetafile*>(&source)) return CopyAs<TMetafile>(source);
  std::unique_ptr<TBitmap> b;
  if (dynamic_cast<const TPngImage*>(&source))
    b = std::make_unique<TPngImage>();
  else if (dynamic_cast<const TJPEGImage*>(&source))
    b = std::make_unique<TJPEGImage>();
  else if (dynamic_cast<const TGIFImage*>(&source))
    b = std::make_unique<TGIFImage>();
  else if (dynamic_cast<const TIcon*>(&source))
    b = std::make_unique<TIcon>();
  else if (dynamic_cast<const TBitmap*>(&source))
    b = std::make_unique<TBitmap>();
  else
    throw EInvalidGraphic("Cannot copy this kind of graphic");
  b->Assign(source);
  return b;
}

}  // namespace

namespace detail {

std::vector<std::uint8_t> ReadGraphicBytes(TStream& stream) {
  const std::int64_t n = stream.Remaining();
  if (n < 0) return {};
  if (n > kMaxGraphicBytes) throw EInvalidGraphic("The picture is larger than any we read");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace detail

void TGraphic::LoadFromFile(const String& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::LoadFittedFromStream(TStream& stream, const gdi::PictureFit&) { LoadFromStream(stream); }

void TGraphic::LoadFittedFromFile(const String& fileName, const gdi::PictureFit& fit) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFittedFromStream(stream, fit);
}

void TGraphic::SaveToFile(const String& fileName) const {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

// --- TPicture ---

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> g) {
  FGraphic = std::move(g);
  FBitmapCopy.reset();
}

void TPicture::Assign(const TPicture& source) {
  if (&source == this) return;
  SetGraphic(source.FGraphic ? CopyOf(*source.FGraphic) : nullptr);
}

void TPicture::LoadFromFile(const String& fileName) {
  std::unique_ptr<TGraphic> g = GraphicForExtension(ExtensionOf(fileName));
  g->LoadFromFile(fileName);
  SetGraphic(std::move(g));  // only a picture that loaded replaces the one held
}

void TPicture::LoadFittedFromFile(const String& fileName, const gdi::PictureFit& fit) {
  std::unique_ptr<TGraphic> g = GraphicForExtension(ExtensionOf(fileName));
  g->LoadFittedFromFile(fileName, fit);
  SetGraphic(std::move(g));
}

void TPicture::SaveToFile(const String& fileName) const {
  if (FGraphic) FGraphic->SaveToFile(fileName);
}

TBitmap* TPicture::Bitmap() {
  if (auto* b = dynamic_cast<TBitmap*>(FGraphic.get())) return b;
  if (!FGraphic) {
    SetGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(FGraphic.get());
  }
  // Another kind stays what it is; the bitmap is a rendering of it, made again on every call
  // (the graphic may have changed) into the same object.
  if (!FBitmapCopy) FBitmapCopy = std::make_unique<TBitmap>();
  FBitmapCopy->Assign(*FGraphic);
  return FBitmapCopy.get();
}

TMetafile* TPicture::Metafile() { return dynamic_cast<TMetafile*>(FGraphic.get()); }
