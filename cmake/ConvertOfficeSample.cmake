# cmake -DSOFFICE=... -DSOURCE=... -DOUTPUT=... -DCONVERT="ext:Filter" -P ConvertOfficeSample.cmake
# Converts one sample document with a headless office in a profile of its own: a profile shared
# with a running office would hand the job to that office (or wait for it), so every run gets a
# fresh one inside the build tree, removed afterwards.
foreach(var SOFFICE SOURCE OUTPUT CONVERT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ConvertOfficeSample: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${SOFFICE}")
  message(FATAL_ERROR
    "The sample documents are made by the office, and ${SOFFICE} is missing. "
    "Install LibreOffice's word processor and spreadsheet (scripts/setup-deps does: "
    "packages libreoffice-writer and libreoffice-calc), or point HARBOR_SOFFICE_BIN at soffice.bin.")
endif()

get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
get_filename_component(stem "${SOURCE}" NAME_WE)
string(REGEX REPLACE ":.*" "" ext "${CONVERT}")
string(RANDOM LENGTH 10 tag)
set(work "${out_dir}/.office-sample-${stem}-${tag}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/out")
# The office wants the profile as a file URL.
string(REPLACE "%" "%25" profile_url "${work}/profile")
string(REPLACE " " "%20" profile_url "${profile_url}")

# A fresh profile makes the first start end early (exit code 81) once the profile is made:
# then start again.
set(converted "${work}/out/${stem}.${ext}")
foreach(attempt 1 2 3)
  execute_process(
    COMMAND "${SOFFICE}" --headless --invisible --norestore --nologo --nodefault --nolockcheck
            "-env:UserInstallation=file://${profile_url}"
            --convert-to "${CONVERT}" --outdir "${work}/out" "${SOURCE}"
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log
    TIMEOUT 180)
  if(EXISTS "${converted}")
    break()
  endif()
  if(NOT rc EQUAL 81)
    break()
  endif()
endforeach()

if(NOT EXISTS "${converted}")
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "The office did not convert ${SOURCE} (exit: ${rc}):\n${log}")
endif()
file(RENAME "${converted}" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
