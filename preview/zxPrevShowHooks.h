#pragma once
// Internal to the preview engine and the preview window: how the component reaches its window.
//
// The engine library records, prints and renders without any toolkit; the window needs Qt. The
// component's window operations are virtual, so their definitions must sit in the engine (its
// virtual table names them). They do the window-free part there (the re-entry guard, the
// PDF-writer short cut, the range check) and call through this table for the rest. The
// preview_window library installs the table while the program starts; a program without it has
// no table and so no window.
class TCustomzxPrev;

namespace detail {

struct TzxPrevShowHooks {
  void (*Show)(TCustomzxPrev& Prev);       // the guard is idle, no PDF short cut applied
  void (*ShowModal)(TCustomzxPrev& Prev);  // as Show; the window is not showing
  void (*Close)(TCustomzxPrev& Prev);
  bool (*Display)(TCustomzxPrev& Prev, int Page);  // guard idle, Page in 1..PageCount, a Form
  void (*ImageVisibleChanged)(TCustomzxPrev& Prev);  // the new value is stored; a Form in use
  void (*PrintWithDialog)(TCustomzxPrev& Prev);      // a Form in use
};

// Null until the window library has installed its table.
const TzxPrevShowHooks* zxPrevShowHooks();
void InstallzxPrevShowHooks(const TzxPrevShowHooks* Hooks);

}  // namespace detail
