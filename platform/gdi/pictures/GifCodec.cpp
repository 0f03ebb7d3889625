// GIF through giflib: the first frame only, on the logical screen, with the transparent
// index of the graphics control extension that precedes it. Outside the frame is transparent.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gdi/pictures/DibFormat.h"
#include "platform/gdi/pictures/Pictures.h"

namespace gdi {

using namespace detail;

namespace {

// Read position over the caller's bytes, which it borrows and does not own. DecodeGif hands its
// address to giflib as UserData and later takes Size - Pos as the bytes left. Pos must not pass
// Size, or that unsigned difference would wrap to a huge count.
struct GifSource {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0, Pos = 0;
};

// giflib's read callback. A request beyond the end is cut to what remains, so with 10 bytes left a
// request for 255 copies and returns 10; the short count is how giflib learns that the data ended.
// A negative n counts as 0.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  const std::size_t k = std::min(static_cast<std::size_t>(std::max(n, 0)), s->Size - s->Pos);
  std::memcpy(out, s->Data + s->Pos, k);
  s->Pos += k;
  return static_cast<int>(k);
}

// Closes the giflib handle on every way out of DecodeGif, the exceptions of FailGif and
// FailPicture included. Gif stays null when the open failed, and then there is nothing to close.
struct GifGuard {
  GifFileType* Gif = nullptr;
  ~GifGuard() {
    int error = 0;
    if (Gif) DGifCloseFile(Gif, &error);
  }
};

[[noreturn]] void FailGif(int error) {
  const char* text = GifErrorString(error);
  throw EInvalidGraphic("GIF picture is damaged: " + std::string(text ? text : "unknown error"));
}

// An LZW code stands for at most 4096 pixels and takes at least 12 bits once the table is
// full: a frame needs at least this many bytes per pixel before its pixels can be there.
constexpr std::uint64_t kMaxPixelsPerByte = 2731;

Dib ReadFrame(GifFileType* gif, int transparent, std::size_t bytesLeft, const PictureFit& fit) {
  const GifImageDesc& d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) FailPicture("GIF frame has no pixels");
  // The canvas is the logical screen, widened where the frame sticks out of it: a screen 100 wide
  // with a frame 20 wide at Left 90 gives 110. The sums are made in 64 bits, and frameRow relies
  // on Left + Width fitting in the row.
  const std::int64_t canvasW = std::max<std::int64_t>(gif->SWidth, std::int64_t{d.Left} + d.Width);
  const std::int64_t canvasH = std::max<std::int64_t>(gif->SHeight, std::int64_t{d.Top} + d.Height);
  CheckDimensions(canvasW, canvasH);
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) FailPicture("GIF has no colour table");
  const std::uint64_t framePixels = static_cast<std::uint64_t>(d.Width) * static_cast<std::uint64_t>(d.Height);
  // Checked before any row is stored: a 10000 x 10000 frame gives 100000000 / 2731 = 36616, so it
  // is refused when fewer bytes than that remain.
  if (framePixels / kMaxPixelsPerByte > bytesLeft) FailPicture("GIF picture is damaged: image data is cut short");

  const int cw = static_cast<int>(canvasW), ch = static_cast<int>(canvasH);
  int outW = 0, outH = 0;
  FitSize(fit, cw, ch, outW, outH);
  RowSink sink(cw, ch, 4, outW, outH, true);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(cw) * 4, 0);  // zero: transparent
  std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
  // Builds one canvas-wide B G R A row from a line of colour indexes. The row is cleared first
  // because skipped pixels keep what is there, which must be zero. An index past the end of the
  // colour table comes out opaque black. With no transparent index, transparent is -1 and matches
  // no pixel.
  auto frameRow = [&](const GifPixelType* px) {
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    std::uint8_t* dst = row.data() + 4 * static_cast<std::size_t>(d.Left);
    for (int x = 0; x < d.Width; ++x, dst += 4) {
      const int index = px[x];
      if (index == transparent) continue;
      if (index < map->ColorCount) {
        const GifColorType& c = map->Colors[index];
        dst[0] = c.Blue;
        dst[1] = c.Green;
        dst[2] = c.Red;
      }
      dst[3] = 255;
    }
    sink.Add(row.data());
  };
  // Takes the total of rows the sink should hold, not how many to add, so the same call serves
  // above the frame (d.Top) and below it (ch).
  auto blankRows = [&](int until) {
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    while (sink.RowsAdded() < until) sink.Add(row.data());
  };
  blankRows(d.Top);
  if (d.Interlace) {
    // The passes cover the whole frame from the start: its indexes are held, a byte a pixel.
    std::vector<GifPixelType> frame(framePixels);
    // Lines arrive in pass order, not top to bottom. With a height of 10 the passes bring rows 0
    // 8, then 4, then 2 6, then 1 3 5 7 9.
    static constexpr int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = Start[pass]; y < d.Height; y += Step[pass])
        if (DGifGetLine(gif, frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width), d.Width) ==
            GIF_ERROR)
          FailGif(gif->Error);
    // The sink takes rows top first, so none can be passed on until the last pass is read.
    for (int y = 0; y < d.Height; ++y) frameRow(frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width));
  } else {
    for (int y = 0; y < d.Height; ++y) {
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) FailGif(gif->Error);
      frameRow(line.data());
    }
  }
  blankRows(ch);
  Dib dib = sink.Finish();
  // Without a transparent index and with the frame covering the whole canvas, every pixel has
  // alpha 255 and the mark is not needed. Otherwise it keeps a fully transparent result from being
  // taken as opaque.
  dib.SetAlphaDefined(transparent >= 0 || canvasW > d.Width || canvasH > d.Height);
  return dib;
}

}  // namespace

Dib DecodeGif(std::span<const std::uint8_t> bytes, const PictureFit& fit) {
  if (bytes.size() < 6 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0))
    FailPicture("Not a GIF picture");
  GifSource source{bytes.data(), bytes.size(), 0};
  int error = 0;
  GifGuard g;
  g.Gif = DGifOpen(&source, ReadFromMemory, &error);
  if (g.Gif == nullptr) FailGif(error);
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(g.Gif, &type) == GIF_ERROR) FailGif(g.Gif->Error);
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(g.Gif) == GIF_ERROR) FailGif(g.Gif->Error);
        // Returns at the first image, so later records are not read.
        return ReadFrame(g.Gif, transparent, source.Size - source.Pos, fit);
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(g.Gif, &code, &ext) == GIF_ERROR) FailGif(g.Gif->Error);
        // ext[0] is the length of the block and the data starts at ext + 1. Each valid control
        // block replaces the earlier value, and one without transparency sets it back to -1.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] == 4) {
          GraphicsControlBlock gcb{};
          if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
        }
        // The remaining sub-blocks must be consumed up to the null that ends them, or the next
        // DGifGetRecordType would start in the middle of the extension.
        while (ext != nullptr)
          if (DGifGetExtensionNext(g.Gif, &ext) == GIF_ERROR) FailGif(g.Gif->Error);
        break;
      }
      case TERMINATE_RECORD_TYPE:
        FailPicture("GIF holds no image");
      default:
        FailPicture("GIF picture is damaged: unknown record");
    }
  }
}

}  // namespace gdi
