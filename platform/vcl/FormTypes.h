#pragma once
// Window settings that non-visual components keep for the windows they open later: border
// icons and style, placement rule, close actions and the close events. The window classes
// themselves live in the visual layer; these names are here so that a component can hold the
// settings (and a pointer to its window) without depending on it.
#include <functional>

#include "platform/base/Set.h"
#include "platform/vcl/Object.h"

class TForm;
class TWinControl;

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon>;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
