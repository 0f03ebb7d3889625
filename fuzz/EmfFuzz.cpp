// Any bytes given as an enhanced metafile: the reader checks them, the dumper shows them, and
// what loads is played into an image (straight and turned) and into a recording, whose output
// must itself load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    mf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  Check(mf != nullptr);
  const std::string dump = emf::DumpEnhMetaFile(mf);
  Check(!dump.empty() && dump.rfind("EMR_HEADER", 0) == 0);

  gdi::ImageTarget image(48, 32);
  const RECT straight{0, 0, 48, 32}, turned{48, 32, 0, 0};
  PlayEnhMetaFile(image.DC(), mf, &straight);
  PlayEnhMetaFile(image.DC(), mf, &turned);

  HDC recording = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  PlayEnhMetaFile(recording, mf, &straight);
  HENHMETAFILE again = CloseEnhMetaFile(recording);  // raises if we wrote something unsound
  Check(again != nullptr);
  DeleteEnhMetaFile(again);
  DeleteEnhMetaFile(mf);
  return 0;
}
