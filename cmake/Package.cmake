# The Debian package: `cpack -G DEB` in a build folder (scripts/package does it) makes
# harbor_<version>_<arch>.deb with the launcher, the libraries, their headers and the package
# files. Installed into /usr.
#
# Runtime dependencies of the programs come from dpkg-shlibdeps. The libraries are static
# archives, so a program built against them needs the development packages of what they link:
# those are listed here, one per dependency the package's config file names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harbor)
set(CPACK_PACKAGE_VENDOR "harbor")
set(CPACK_PACKAGE_CONTACT "harbor developers <harbor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese business-form printing: print preview, printer settings, launcher")
# One paragraph: the control file's continuation lines are made from it.
set(CPACK_PACKAGE_DESCRIPTION "A print-preview engine recording pages as enhanced metafiles in 0.1 mm units, Japanese text layout, a printer-settings component over CUPS, the preview window over Qt, the office automation layer, and the launcher harbor3. Static libraries with their headers, a CMake package (find_package(harbor)) and pkg-config files (harbor-preview and one per library).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The office's libraries live in its program folder, which the launcher names as its run path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${HARBOR_OFFICE_PROGRAM_DIR}" "${HARBOR_OFFICE_SDK_DIR}/lib")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  # what the static libraries link, for programs built against them
  "pkg-config, libcairo2-dev, libfontconfig-dev, libfreetype-dev, libharfbuzz-dev, libpng-dev, libjpeg-dev, libgif-dev, libcups2-dev, qt6-base-dev, libx11-dev, libxcb1-dev, libreoffice-dev"
  # the faces the text layout asks for
  "fonts-ipafont-gothic, fonts-ipafont-mincho, fonts-liberation2"
  # the office the automation layer and the launcher drive
  "libreoffice-writer, libreoffice-calc, ure")
list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# lpstat: the launcher's script asks it whether the print system offers printers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
# Only what the install rules name; tests and benchmarks are never installed.
include(CPack)
