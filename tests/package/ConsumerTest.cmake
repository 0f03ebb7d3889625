# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_ROOT=... -DGENERATOR=... -DCXX=... -P ConsumerTest.cmake
#
# Installs the build into a fresh prefix, then checks the installed tree as a stranger's
# program meets it:
#  - every quoted include of an installed header is installed too, and no detail/ header is;
#  - no installed package file names the source or the build tree (the consumer must not
#    lean on them);
#  - a program linking every installed library links and loads;
#  - the minimal program of docs/using.md builds and prints its two pages;
#  - examples/PreviewReport.cpp builds through find_package(harbor) and through
#    `pkg-config --cflags --libs harbor-preview`, runs, and the PDF it prints has its three
#    pages when poppler's pdfinfo reads it back, beside three PNG page images.
# The run's folder is removed when everything passed and kept for a look otherwise.
cmake_minimum_required(VERSION 3.25)

string(RANDOM LENGTH 8 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 tag)
set(work "${WORK_ROOT}/run-${tag}")
set(prefix "${work}/prefix")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}\n(kept: ${work})")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# Headers: complete and public only.
set(include_root "${prefix}/include/harbor")
file(GLOB_RECURSE headers RELATIVE "${include_root}" "${include_root}/*")
if(NOT headers)
  message(FATAL_ERROR "no headers installed under ${include_root}")
endif()
set(problems "")
foreach(header IN LISTS headers)
  if(header MATCHES "(^|/)detail/")
    string(APPEND problems "internal header installed: ${header}\n")
  endif()
  file(STRINGS "${include_root}/${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(dir "${header}" DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(NOT EXISTS "${include_root}/${included}" AND NOT EXISTS "${include_root}/${dir}/${included}")
      string(APPEND problems "${header} includes \"${included}\", which is not installed\n")
    endif()
  endforeach()
endforeach()

# Package files: nothing of this tree.
file(GLOB_RECURSE package_files "${prefix}/lib/cmake/*" "${prefix}/lib/pkgconfig/*")
foreach(f IN LISTS package_files)
  file(READ "${f}" text)
  foreach(tree IN ITEMS "${SOURCE_DIR}" "${BUILD_DIR}")
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      string(APPEND problems "${f} names ${tree}\n")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "the installed tree (${prefix}) is not self-contained:\n${problems}")
endif()

# Runs a built example into its own folder and reads its output back.
function(check_example program out)
  run("${program}" "${out}")
  string(REGEX MATCHALL "PDF:  [^\n]+" pdfs "${run_output}")
  string(REGEX MATCHALL "PNG:  [^\n]+" pngs "${run_output}")
  list(LENGTH pdfs n_pdf)
  list(LENGTH pngs n_png)
  if(NOT n_pdf EQUAL 1 OR NOT n_png EQUAL 3)
    message(FATAL_ERROR "${program}: expected one PDF and three PNGs, said:\n${run_output}")
  endif()
  string(SUBSTRING "${pdfs}" 6 -1 pdf)
  run(pdfinfo "${pdf}")
  if(NOT run_output MATCHES "\nPages:[ \t]+3\n")
    message(FATAL_ERROR "${pdf}: pdfinfo does not read three pages:\n${run_output}")
  endif()
  foreach(line IN LISTS pngs)
    string(SUBSTRING "${line}" 6 -1 png)
    file(READ "${png}" magic LIMIT 8 HEX)
    if(NOT magic STREQUAL "89504e470d0a1a0a")
      message(FATAL_ERROR "${png} is not a PNG file")
    endif()
  endforeach()
endfunction()

set(example "${SOURCE_DIR}/examples/PreviewReport.cpp")

# The minimal program of docs/using.md, as a reader would copy it.
file(READ "${SOURCE_DIR}/docs/using.md" doc)
string(FIND "${doc}" "```cpp\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "docs/using.md has no C++ program")
endif()
math(EXPR start "${start} + 7")
string(SUBSTRING "${doc}" ${start} -1 doc)
string(FIND "${doc}" "```" end)
string(SUBSTRING "${doc}" 0 ${end} doc)
file(WRITE "${work}/MinimalProgram.cpp" "${doc}")

# Through the CMake package. The example's folder is not on any include path: the package's
# targets must bring every header and every library.
run(${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${work}/cmake" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH=${prefix}
    -DHARBOR_EXAMPLE=${example} -DHARBOR_DOC_PROGRAM=${work}/MinimalProgram.cpp)
# Three programs: two jobs at most beside the rest of the test run.
run(${CMAKE_COMMAND} --build "${work}/cmake" -j 2)
check_example("${work}/cmake/preview_report" "${work}/out-cmake")
run("${work}/cmake/link_all")

# The documented program prints its two pages on the default printer: a virtual one here.
file(MAKE_DIRECTORY "${work}/doc-jobs")
file(WRITE "${work}/printers.txt" "[printer]\nname = P\ndefault = yes\ndpi = 600 600\n"
     "paper = 9 \"A4 210 x 297 mm\" 4960 7016 100 100 100 100\nbin = 7 \"Auto\"\n"
     "jobs = ${work}/doc-jobs\n")
set(ENV{HARBOR_PRINTER_BACKEND} virtual)
set(ENV{HARBOR_VIRTUAL_PRINTERS} "${work}/printers.txt")
run("${work}/cmake/minimal_program")
unset(ENV{HARBOR_PRINTER_BACKEND})
unset(ENV{HARBOR_VIRTUAL_PRINTERS})
file(GLOB doc_jobs "${work}/doc-jobs/*.pdf")
list(LENGTH doc_jobs n_jobs)
if(NOT n_jobs EQUAL 1)
  message(FATAL_ERROR "the program of docs/using.md printed ${n_jobs} jobs, not one")
endif()
run(pdfinfo "${doc_jobs}")
if(NOT run_output MATCHES "\nPages:[ \t]+2\n")
  message(FATAL_ERROR "the program of docs/using.md: pdfinfo does not read two pages:\n${run_output}")
endif()

# Through pkg-config.
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run(pkg-config --cflags --libs harbor-preview)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++20 -o "${work}/pc-preview_report" "${example}" ${flags})
check_example("${work}/pc-preview_report" "${work}/out-pkgconfig")

file(REMOVE_RECURSE "${work}")
