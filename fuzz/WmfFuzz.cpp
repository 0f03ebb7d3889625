// Any bytes given as an old-style metafile: what converts must be an enhanced metafile that
// loads again from its own bytes and plays into an image and into a recording.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/emf/EnhMetaFile.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  HENHMETAFILE mf = nullptr;
  try {
    mf = SetWinMetaFileBits(static_cast<UINT>(size), data);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  Check(mf != nullptr);
  std::vector<BYTE> bytes(GetEnhMetaFileBits(mf, 0, nullptr));
  Check(!bytes.empty() && GetEnhMetaFileBits(mf, static_cast<UINT>(bytes.size()), bytes.data()) == bytes.size());
  HENHMETAFILE again = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());  // raises if unsound
  Check(again != nullptr);

  gdi::ImageTarget image(48, 32);
  const RECT straight{0, 0, 48, 32};
  PlayEnhMetaFile(image.DC(), mf, &straight);
  HDC recording = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  PlayEnhMetaFile(recording, again, &straight);
  HENHMETAFILE copy = CloseEnhMetaFile(recording);
  Check(copy != nullptr);
  DeleteEnhMetaFile(copy);
  DeleteEnhMetaFile(again);
  DeleteEnhMetaFile(mf);
  return 0;
}
