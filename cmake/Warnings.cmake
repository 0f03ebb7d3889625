# Warnings for our own targets only; third-party headers come in as SYSTEM.
function(harbor_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wconversion -Wno-sign-conversion
    -Wimplicit-fallthrough -Wformat=2)
  # GCC 12 reports optional<variant<..., string>> members as maybe-uninitialized at -O2
  # (a known false positive); clang's builds and the sanitizers still watch for the real thing.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(HARBOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Every library and program of the project goes through here.
function(harbor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  harbor_layer_setup(${name} "${ARG_PUBLIC_DEPS};${ARG_PRIVATE_DEPS}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # The headers are C++20: a program built against the installed package is told so.
  target_compile_features(${name} PUBLIC cxx_std_20)
  harbor_warnings(${name})
endfunction()
