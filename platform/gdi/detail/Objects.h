#pragma once
// Internal to platform/gdi: the handle table's hooks for device contexts.
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

namespace detail {

// The objects a new context starts with: WHITE_BRUSH, BLACK_PEN, SYSTEM_FONT.
void SelectDefaultObjects(gdi::DcState& s);
// Frees the objects DeleteObject left alive because a context or a saved state still held
// them, once none does. Called whenever a context lets go of objects.
void ReleaseUnheldObjects();

// Implemented with the list of live contexts (DeviceContext.cpp).
bool IsHeldByAnyContext(const gdi::GdiObject* object);
std::vector<gdi::GdiRecorder*> LiveRecorders();

}  // namespace detail
