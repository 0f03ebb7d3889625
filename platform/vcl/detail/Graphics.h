#pragma once
// Internal to platform/vcl's graphics: helpers shared by the graphic classes.
#include <cstdint>
#include <vector>

#include "platform/vcl/Streams.h"

namespace detail {

// The rest of the stream, from its position to its end. A stream larger than any picture we
// read raises EInvalidGraphic before anything is allocated.
std::vector<std::uint8_t> ReadGraphicBytes(TStream& stream);

}  // namespace detail
