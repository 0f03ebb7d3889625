# Install rules for the libraries, derived from cmake/Layers.txt: every layer that this build
# makes is installed with its public headers (detail/ stays behind), exported as
# harbor::<layer> in the CMake package "harbor", and described by a pkg-config file
# harbor-<layer> (underscores as dashes). A new layer needs nothing here.
#
# The archives are static, so a consumer links what they link: the package names each of
# those dependencies in a form the consumer's CMake or pkg-config resolves on its own machine
# (find_dependency, pkg-config modules), never as this build's link line.
#
# Included at the end of the top-level CMakeLists.txt, once every library exists.
include(CMakePackageConfigHelpers)

# The launcher's own units are not a library for others.
set(HARBOR_UNINSTALLED_LAYERS harbor3_app)

set(HARBOR_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/harbor)
set(HARBOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/harbor)
set(HARBOR_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(_installed "")
foreach(layer IN LISTS HARBOR_LAYERS)
  if(TARGET ${layer} AND NOT layer IN_LIST HARBOR_UNINSTALLED_LAYERS)
    list(APPEND _installed ${layer})
  endif()
endforeach()
set(HARBOR_INSTALLED_LAYERS ${_installed})

# A link item without a target's $<LINK_ONLY:...> wrapper.
function(_harbor_plain_item item out)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

function(_harbor_link_items target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(items ${target} LINK_LIBRARIES)
  endif()
  if(NOT items)
    set(items "")
  endif()
  set(plain "")
  foreach(item IN LISTS items)
    _harbor_plain_item("${item}" item)
    # Links added from another folder come between directory markers ("::@(...)", "::@").
    if(NOT item MATCHES "^::@")
      list(APPEND plain "${item}")
    endif()
  endforeach()
  set(${out} ${plain} PARENT_SCOPE)
endfunction()

# The project's own helper targets the installed layers link (the office binding, say): they
# are exported too, since an exported archive may only name exported targets.
set(_exported ${HARBOR_INSTALLED_LAYERS})
set(_queue ${HARBOR_INSTALLED_LAYERS})
set(_foreign "")
while(_queue)
  list(POP_FRONT _queue _t)
  _harbor_link_items(${_t} _items)
  foreach(_item IN LISTS _items)
    # Imported targets (Qt6::Widgets, PkgConfig::CAIRO) are known here by name alone: most
    # are visible only in the folder that found them.
    if(_item MATCHES "::")
      list(APPEND _foreign ${_item})
    elseif(TARGET ${_item})
      if(NOT _item IN_LIST _exported)
        if(_item IN_LIST HARBOR_LAYERS)
          message(FATAL_ERROR "installed library ${_t} links ${_item}, which is not installed")
        endif()
        list(APPEND _exported ${_item})
        list(APPEND _queue ${_item})
      endif()
    endif()
  endforeach()
endwhile()
list(REMOVE_DUPLICATES _foreign)

# The consumer's side of each imported dependency, for the package's config file.
set(HARBOR_CONFIG_DEPENDENCIES "")
set(_qt_components "")
foreach(_dep IN LISTS _foreign)
  if(_dep MATCHES "^PkgConfig::(.+)$")
    set(_prefix ${CMAKE_MATCH_1})
    set(_args ${__pkg_config_arguments_${_prefix}})
    list(REMOVE_ITEM _args REQUIRED QUIET GLOBAL IMPORTED_TARGET NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH)
    list(JOIN _args " " _modules)
    set(HARBOR_PKG_MODULES_${_prefix} ${_args})
    string(APPEND HARBOR_CONFIG_DEPENDENCIES
      "if(NOT TARGET PkgConfig::${_prefix})\n"
      "  pkg_check_modules(${_prefix} REQUIRED IMPORTED_TARGET ${_modules})\n"
      "endif()\n")
  elseif(_dep MATCHES "^Qt6::(.+)$")
    list(APPEND _qt_components ${CMAKE_MATCH_1})
  elseif(_dep STREQUAL "Cups::Cups")
    string(APPEND HARBOR_CONFIG_DEPENDENCIES "find_dependency(Cups)\n")
  elseif(_dep STREQUAL "Threads::Threads")
    string(APPEND HARBOR_CONFIG_DEPENDENCIES "find_dependency(Threads)\n")
  else()
    message(FATAL_ERROR "cmake/Install.cmake: no rule for the dependency ${_dep} in the package's config file")
  endif()
endforeach()
if(HARBOR_CONFIG_DEPENDENCIES MATCHES "pkg_check_modules")
  string(PREPEND HARBOR_CONFIG_DEPENDENCIES "find_dependency(PkgConfig)\n")
endif()
if(_qt_components)
  list(JOIN _qt_components " " _qt)
  string(APPEND HARBOR_CONFIG_DEPENDENCIES "find_dependency(Qt6 COMPONENTS ${_qt})\n")
endif()

# Libraries, headers and the export set.
foreach(_t IN LISTS _exported)
  install(TARGETS ${_t} EXPORT harborTargets
          ARCHIVE DESTINATION ${HARBOR_INSTALL_LIBDIR} COMPONENT development)
  get_property(_headers TARGET ${_t} PROPERTY HARBOR_PUBLIC_HEADERS)
  foreach(_h IN LISTS _headers)
    get_filename_component(_dir ${_h} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${_h} DESTINATION ${HARBOR_INSTALL_INCLUDEDIR}/${_dir}
            COMPONENT development)
  endforeach()
endforeach()
install(EXPORT harborTargets NAMESPACE harbor:: DESTINATION ${HARBOR_INSTALL_CMAKEDIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/harborConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/harborConfig.cmake INSTALL_DESTINATION ${HARBOR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/harborConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/harborConfig.cmake
              ${PROJECT_BINARY_DIR}/package/harborConfigVersion.cmake
        DESTINATION ${HARBOR_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: one file a layer. Its own archive goes in Libs, the layers and modules it links
# in Requires, anything else (CUPS, UNO, the GIF library) as flags; the archives are static,
# so all of it is needed by a plain `pkg-config --libs`.
function(_harbor_pc_name layer out)
  string(REPLACE "_" "-" n "harbor-${layer}")
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# Appends a link option (as CMake spells it) as a compiler-driver flag.
function(_harbor_pc_option option libs_var)
  set(libs ${${libs_var}})
  if(option MATCHES "^LINKER:(.*)$")
    list(APPEND libs "-Wl,${CMAKE_MATCH_1}")
  else()
    list(APPEND libs "${option}")
  endif()
  set(${libs_var} ${libs} PARENT_SCOPE)
endfunction()

# Collects Requires and Libs for one link item; a helper target of ours is inlined.
function(_harbor_pc_item item requires_var libs_var)
  set(requires ${${requires_var}})
  set(libs ${${libs_var}})
  if(item IN_LIST HARBOR_INSTALLED_LAYERS)
    _harbor_pc_name(${item} n)
    list(APPEND requires ${n})
  elseif(item MATCHES "^PkgConfig::(.+)$")
    list(APPEND requires ${HARBOR_PKG_MODULES_${CMAKE_MATCH_1}})
  elseif(item MATCHES "^Qt6::(.+)$")
    list(APPEND requires Qt6${CMAKE_MATCH_1})
  elseif(item STREQUAL "Threads::Threads")
    list(APPEND libs -pthread)
  elseif(item STREQUAL "Cups::Cups")
    # libcups has no pkg-config file on Debian.
    list(APPEND libs -lcups)
  elseif(item MATCHES "::")
    message(FATAL_ERROR "cmake/Install.cmake: no pkg-config rule for the dependency ${item}")
  elseif(TARGET ${item})
    get_target_property(dirs ${item} INTERFACE_LINK_DIRECTORIES)
    foreach(d IN LISTS dirs)
      if(d)
        list(APPEND libs "-L${d}")
      endif()
    endforeach()
    _harbor_link_items(${item} inner)
    foreach(i IN LISTS inner)
      _harbor_pc_item("${i}" requires libs)
    endforeach()
    get_target_property(options ${item} INTERFACE_LINK_OPTIONS)
    foreach(o IN LISTS options)
      if(o)
        _harbor_pc_option("${o}" libs)
      endif()
    endforeach()
  elseif(item MATCHES "^/.*/lib([^/]+)\\.so$")
    # A library found by path on this machine is named, not located, on the consumer's.
    list(APPEND libs "-l${CMAKE_MATCH_1}")
  elseif(item MATCHES "^(/|-)")
    list(APPEND libs "${item}")
  elseif(NOT item STREQUAL "")
    list(APPEND libs "-l${item}")
  endif()
  set(${requires_var} ${requires} PARENT_SCOPE)
  set(${libs_var} ${libs} PARENT_SCOPE)
endfunction()

# The prefix from the file's own folder, so that an installed tree may be moved.
file(RELATIVE_PATH _pc_to_prefix /${HARBOR_INSTALL_PKGCONFIGDIR} /)
string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
foreach(_layer IN LISTS HARBOR_INSTALLED_LAYERS)
  _harbor_pc_name(${_layer} _name)
  set(_requires "")
  set(_libs "-L\${libdir}" "-l${_layer}")
  get_target_property(_options ${_layer} INTERFACE_LINK_OPTIONS)
  foreach(_o IN LISTS _options)
    if(_o)
      _harbor_pc_option("${_o}" _libs)
    endif()
  endforeach()
  _harbor_link_items(${_layer} _items)
  foreach(_item IN LISTS _items)
    _harbor_pc_item("${_item}" _requires _libs)
  endforeach()
  list(REMOVE_DUPLICATES _requires)
  list(JOIN _requires ", " _requires)
  list(JOIN _libs " " _libs)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/${_name}.pc CONTENT
"prefix=\${pcfiledir}/${_pc_to_prefix}
libdir=\${prefix}/${HARBOR_INSTALL_LIBDIR}
includedir=\${prefix}/${HARBOR_INSTALL_INCLUDEDIR}

Name: ${_name}
Description: harbor library ${_layer}
Version: ${PROJECT_VERSION}
Requires: ${_requires}
Cflags: -I\${includedir}
Libs: ${_libs}
")
  install(FILES ${PROJECT_BINARY_DIR}/package/${_name}.pc DESTINATION ${HARBOR_INSTALL_PKGCONFIGDIR}
          COMPONENT development)
endforeach()
