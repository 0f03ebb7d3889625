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

// Implemented with the list of live contexts (DeviceContext.cpp). Contexts, objects and
// recorders come in groups: the shared ones, and those private to one thread (see
// DeviceContext::Sharing); these look within the object's or the calling thread's group.
// The calling thread's group: its id while it has a private context, else a default id.
std::thread::id CurrentGroup();
bool IsHeldByAnyContext(const gdi::GdiObject* object);
std::vector<gdi::GdiRecorder*> LiveRecorders();

}  // namespace detail
