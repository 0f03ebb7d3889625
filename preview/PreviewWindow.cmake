# The preview window, in a library of its own so that the engine records, prints and renders
# without a toolkit. The component's window operations are virtual, so the engine defines them
# (zxPrevShowHooks.cpp, compiled into the engine) and reaches the window through a table that
# this library installs while the program starts (zxPrevShow.cpp).
target_sources(preview PRIVATE zxPrevShowHooks.cpp)
harbor_library(preview_window
  SOURCES
    ZXPREVFRM.cpp
    ZXPREVFRMView.cpp
    ZXPREVFRMCommands.cpp
    ZXPREVFRMGlyphs.cpp
    zxPrevShow.cpp
  PUBLIC_DEPS preview platform_vcl_forms
)
# A program that links the window but never names its class must still get the table: this
# symbol pulls zxPrevShow.cpp out of the archive.
target_link_options(preview_window INTERFACE "LINKER:--undefined=harbor_preview_window_hooks")
