# Sample office documents made at build time from flat ODF sources (readable, diffable text)
# by a headless office. The conversion runs only when the source or the converter changes.
set(HARBOR_SOFFICE_BIN "/usr/lib/libreoffice/program/soffice.bin"
    CACHE FILEPATH "The office program that converts the sample documents")

# harbor_office_sample(SOURCE file.fodt OUTPUT dir/Name.doc CONVERT "doc:MS Word 97")
# CONVERT is the office's --convert-to argument: the extension and the export filter's name.
function(harbor_office_sample)
  cmake_parse_arguments(ARG "" "SOURCE;OUTPUT;CONVERT" "" ${ARGN})
  get_filename_component(source "${ARG_SOURCE}" ABSOLUTE)
  get_filename_component(name "${ARG_OUTPUT}" NAME)
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" "-DSOFFICE=${HARBOR_SOFFICE_BIN}" "-DSOURCE=${source}"
            "-DOUTPUT=${ARG_OUTPUT}" "-DCONVERT=${ARG_CONVERT}"
            -P "${PROJECT_SOURCE_DIR}/cmake/ConvertOfficeSample.cmake"
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/ConvertOfficeSample.cmake"
    COMMENT "Making the sample document ${name} with the office"
    VERBATIM)
endfunction()
