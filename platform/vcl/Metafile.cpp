// Enhanced metafiles and the canvas that records them.
#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/pictures/Pictures.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/detail/Graphics.h"

namespace {

constexpr int kScreenPixelsPerInch = 96;

// 0.01 mm -> pixels of the reference device, as the header's sizes give it.
int DevicePixels(int hundredthsOfMM, LONG devicePixels, LONG deviceMM) {
  // The frame is in 0.01 mm but the device size in whole millimetres, hence the factor 100: 2540
  // on a device 1920 pixels and 508 mm wide gives 2540 * 1920 / 50800 = 96. A device size of zero
  // yields 0 instead of a division by it.
  return deviceMM > 0 ? MulDiv(hundredthsOfMM, devicePixels, deviceMM * 100) : 0;
}

// Without a picture there is no reference device: the screen stands in.
int ScreenPixels(int hundredthsOfMM) { return MulDiv(hundredthsOfMM, kScreenPixelsPerInch, 2540); }

// Raises when the header cannot be read, so it also serves as the check that a handle is valid.
ENHMETAHEADER HeaderOf(HENHMETAFILE h) {
  ENHMETAHEADER header;
  if (GetEnhMetaFileHeader(h, static_cast<UINT>(sizeof header), &header) == 0)
    throw EInvalidGraphic("Invalid metafile handle");
  return header;
}

}  // namespace

TMetafile::TMetafile() = default;

TMetafile::~TMetafile() { Clear(); }

void TMetafile::Clear() {
  if (FHandle != nullptr) DeleteEnhMetaFile(FHandle);
  FHandle = nullptr;
  FMMWidth = FMMHeight = FWidth = FHeight = 0;
}

// Takes ownership of h. Setting the current handle again must do nothing, because deleting the old
// picture would destroy the new one.
void TMetafile::SetHandle(HENHMETAFILE h) {
  if (h == FHandle) return;
  if (h == nullptr) {
    Clear();
    return;
  }
  // Read before the old picture is deleted: if this raises, the object is unchanged and h still
  // belongs to the caller.
  const ENHMETAHEADER header = HeaderOf(h);
  if (FHandle != nullptr) DeleteEnhMetaFile(FHandle);
  FHandle = h;
  const RECT& f = header.rclFrame;
  FMMWidth = f.Right - f.Left;
  FMMHeight = f.Bottom - f.Top;
  FWidth = DevicePixels(FMMWidth, header.szlDevice.cx, header.szlMillimeters.cx);
  FHeight = DevicePixels(FMMHeight, header.szlDevice.cy, header.szlMillimeters.cy);
}

int TMetafile::Width() const { return FWidth; }
int TMetafile::Height() const { return FHeight; }

// Changes only the stated size, not the recorded picture. It also works before there is a picture,
// and TMetafileCanvas then takes the size as its frame.
void TMetafile::SetMMWidth(int v) {
  FMMWidth = v;
  if (FHandle != nullptr) {
    const ENHMETAHEADER header = HeaderOf(FHandle);
    FWidth = DevicePixels(v, header.szlDevice.cx, header.szlMillimeters.cx);
  } else {
    FWidth = ScreenPixels(v);
  }
}

void TMetafile::SetMMHeight(int v) {
  FMMHeight = v;
  if (FHandle != nullptr) {
    const ENHMETAHEADER header = HeaderOf(FHandle);
    FHeight = DevicePixels(v, header.szlDevice.cy, header.szlMillimeters.cy);
  } else {
    FHeight = ScreenPixels(v);
  }
}

void TMetafile::Assign(const TMetafile& source) {
  if (&source == this) return;
  // The copy is made before Clear, so a failed copy leaves this object as it was.
  HENHMETAFILE copy = nullptr;
  if (source.FHandle != nullptr) {
    copy = CopyEnhMetaFileW(source.FHandle, nullptr);
    if (copy == nullptr) throw EInvalidGraphic("Cannot copy the metafile");
  }
  Clear();
  FHandle = copy;
  // The source's sizes as they stand, including ones set after its recording.
  FMMWidth = source.FMMWidth;
  FMMHeight = source.FMMHeight;
  FWidth = source.FWidth;
  FHeight = source.FHeight;
}

void TMetafile::LoadFromStream(TStream& stream) {
  const std::vector<std::uint8_t> bytes = detail::ReadGraphicBytes(stream);
  const std::optional<gdi::PictureKind> kind = gdi::DetectPictureKind(bytes);
  // An empty optional equals neither kind, so unrecognised data is rejected here too.
  if (kind != gdi::PictureKind::Emf && kind != gdi::PictureKind::Wmf) throw EInvalidGraphic("Not an enhanced metafile");
  // Both raise when damaged; an old-style one comes back as an enhanced one.
  HENHMETAFILE h = kind == gdi::PictureKind::Wmf ? SetWinMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data())
                                                  : SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  if (h == nullptr) throw EInvalidGraphic("Not an enhanced metafile");
  SetHandle(h);
}

void TMetafile::SaveToStream(TStream& stream) const {
  if (FHandle == nullptr) return;
  // The first call only asks for the size, the second fills the buffer. A short result raises
  // before anything reaches the stream.
  std::vector<BYTE> bytes(GetEnhMetaFileBits(FHandle, 0, nullptr));
  if (bytes.empty() || GetEnhMetaFileBits(FHandle, static_cast<UINT>(bytes.size()), bytes.data()) != bytes.size())
    throw EInvalidGraphic("Cannot read the metafile's bytes");
  stream.WriteBuffer(bytes.data(), bytes.size());
}

void TMetafile::Draw(TCanvas& canvas, const TRect& r) {
  if (FHandle == nullptr) return;
  const RECT rect = r;
  PlayEnhMetaFile(canvas.Handle(), FHandle, &rect);
}

// --- TMetafileCanvas ---

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice) : FMetafile(metafile) {
  // The metafile is not owned and must outlive this canvas, whose destructor hands it the picture.
  if (metafile == nullptr) throw EInvalidOperation("A metafile canvas needs a metafile");
  const RECT frame{0, 0, metafile->MMWidth(), metafile->MMHeight()};
  // A frame needs both sizes; if either is zero, null is passed and the frame comes from the
  // bounds of what is drawn.
  const bool sized = frame.Right != 0 && frame.Bottom != 0;
  FRecording = CreateEnhMetaFileW(referenceDevice, nullptr, sized ? &frame : nullptr, nullptr);
  if (FRecording == nullptr) throw EInvalidOperation("Cannot record a metafile against this reference device");
  SetHandle(FRecording);
}

TMetafileCanvas::~TMetafileCanvas() {
  // Runs while an exception from the drawing unwinds too: the picture so far is kept.
  try {
    // The canvas lets go of the recording context first, since closing the metafile ends that
    // context.
    SetHandle(nullptr);
    HENHMETAFILE h = CloseEnhMetaFile(FRecording);
    // Only here does the metafile receive the picture, so the canvas must be destroyed before the
    // drawing can be used.
    if (h != nullptr) FMetafile->SetHandle(h);
  } catch (...) {
    // A destructor does not raise; the metafile keeps what it had.
  }
}
