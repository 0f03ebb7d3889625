# Line fitting and kinsoku for wrapped text; a library of its own so that tests, fuzzing and
# benchmarks need only the graphics layer.
harbor_library(preview_textutils SOURCES TextUtils.cpp PUBLIC_DEPS platform_gdi platform_base)
