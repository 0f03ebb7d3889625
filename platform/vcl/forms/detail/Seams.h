#pragma once
// Internal to platform/vcl/forms: the dialog answerer and the seams the library fills in.
#include "platform/vcl/forms/Dialogs.h"

namespace detail {

// The installed answerer (empty when none), a copy: it may replace itself while it runs.
TDialogAnswer DialogAnswer();
// Message boxes, the printer set-up dialog and the driver's dialog go to our windows (or the
// answerer); RemoveDialogSeams takes them away again.
void InstallDialogSeams();
void RemoveDialogSeams();

}  // namespace detail
