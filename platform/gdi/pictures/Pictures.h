#pragma once
// Picture files: detection by content, decoding into DIBs, and the two encoders the system
// needs (BMP for the clipboard and export, PNG for export). Metafiles are only recognised
// here; their bytes go to the metafile player.
//
// Every reader takes untrusted bytes: damaged, cut-short or lying input raises
// EInvalidGraphic with a readable message, never more than MaxDibPixels pixels are allocated,
// and storage for rows grows with the rows the data really holds.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/pictures/Dib.h"

namespace gdi {

enum class PictureKind { Bitmap, Icon, Png, Jpeg, Gif, Emf, Wmf };

struct Picture {
  PictureKind Kind = PictureKind::Bitmap;
  Dib Image;                            // raster kinds
  std::vector<std::uint8_t> Metafile;   // Emf and Wmf: the bytes as given
  bool IsMetafile() const { return Kind == PictureKind::Emf || Kind == PictureKind::Wmf; }
};

// The size a picture is needed at, given its full size: raster pictures larger than that are
// decoded reduced to it (at least 1, at most the full size on each side; 0 keeps that side's
// full size). JPEG decodes at a reduced scale itself; the others are reduced row by row as
// they are read. Reduction keeps the look: an area filter, not a pick of pixels.
struct PictureSize {
  int Width = 0;
  int Height = 0;
};
using PictureFit = std::function<PictureSize(int width, int height)>;

// The kind the bytes' signature names, if any. Packed DIBs have no signature and are not
// reported here.
std::optional<PictureKind> DetectPictureKind(std::span<const std::uint8_t> bytes);

// Content decides; the extension (".png", "png", any case) is only a hint: it lets a packed DIB
// be read as ".dib" and names the file in the error when the content is not recognised.
Picture LoadPicture(std::span<const std::uint8_t> bytes, std::u16string_view extensionHint = {},
                    const PictureFit& fit = {});
// Reads the file (EFOpenError when it cannot be read) and loads it with its extension as hint.
Picture LoadPictureFile(const String& fileName, const PictureFit& fit = {});

// Individual readers; each throws EInvalidGraphic. The limit (PictureSizeLimit) applies to the
// full size the file gives, whatever fit asks for.
Dib ReadBmp(std::span<const std::uint8_t> bytes, const PictureFit& fit = {});  // BITMAPFILEHEADER + DIB
Dib ReadIco(std::span<const std::uint8_t> bytes, const PictureFit& fit = {});  // icons and cursors: the best image
Dib DecodePng(std::span<const std::uint8_t> bytes, const PictureFit& fit = {});
Dib DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureFit& fit = {});
Dib DecodeGif(std::span<const std::uint8_t> bytes, const PictureFit& fit = {});  // the first frame

// The DIB no larger than width x height (each side at least 1, at most its own), reduced by the
// area filter; 24 bits, or 32 with alpha when it uses alpha. A copy when no reduction is needed.
Dib ReduceDib(const Dib& dib, int width, int height);

// A BMP file (BITMAPFILEHEADER + BITMAPINFOHEADER + table + bits) of the DIB as it is.
std::vector<std::uint8_t> EncodeBmp(const Dib& dib);
// 8-bit RGB, or RGBA when the DIB uses alpha.
std::vector<std::uint8_t> EncodePng(const Dib& dib);
// EFCreateError when the file cannot be written.
void SavePng(const Dib& dib, const String& fileName);

}  // namespace gdi
