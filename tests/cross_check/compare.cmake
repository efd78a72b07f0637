# Converts one archive with the Linux build and with the Windows build (under an emulator) and
# requires the same BMP files, byte for byte, the same failure report and the same listings; the
# same PNG files, and the same sprite sheet and its JSON. Then
# packs the frames with both builds of bmp2sprite and requires the same archives and the same
# failure message.
#   cmake -DEMULATOR=wine -DMAKE_INPUTS=<exe> -DLINUX_TOOL=<file> -DWINDOWS_TOOL=<exe>
#         -DLINUX_PACKER=<file> -DWINDOWS_PACKER=<exe> -DWORK_DIR=<folder> -P compare.cmake
foreach(name EMULATOR MAKE_INPUTS LINUX_TOOL WINDOWS_TOOL LINUX_PACKER WINDOWS_PACKER WORK_DIR)
  if(NOT ${name})
    message(FATAL_ERROR "${name} is not set")
  endif()
endforeach()
foreach(linux_program "${LINUX_TOOL}" "${LINUX_PACKER}")
  if(NOT EXISTS "${linux_program}")
    message(FATAL_ERROR "No Linux build at ${linux_program}")
  endif()
endforeach()

# Runs a command in a folder; its standard output goes to <prefix>_out, its standard error to
# <prefix>_err, its exit code to <prefix>_code.
function(run_in folder prefix)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${folder}" RESULT_VARIABLE code
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
  set(${prefix}_code "${code}" PARENT_SCOPE)
endfunction()

# After a failing run of both builds (run_in() with the prefixes linux and windows): both must
# exit with 1 and say the same, `linux_text` and `windows_text`.
function(require_same_failure linux_text windows_text what)
  if(NOT linux_code EQUAL 1 OR NOT windows_code EQUAL 1 OR NOT linux_text STREQUAL windows_text OR
     linux_text STREQUAL "")
    message(FATAL_ERROR "${what} differ.\nLinux (${linux_code}): ${linux_text}\n"
                        "Windows (${windows_code}): ${windows_text}")
  endif()
endfunction()

# Both builds must have written `file` (relative to their folders) byte for byte alike.
function(require_same_file file what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${linux}/${file}"
                          "${windows}/${file}" RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

set(linux "${WORK_DIR}/linux")
set(windows "${WORK_DIR}/windows")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${linux}" "${windows}")

run_in("${linux}" inputs ${EMULATOR} "${MAKE_INPUTS}")
if(NOT inputs_code EQUAL 0 OR NOT EXISTS "${linux}/pack.dat")
  message(FATAL_ERROR "Writing the inputs failed (${inputs_code})")
endif()
file(COPY "${linux}/pack.dat" "${linux}/low.pal" "${linux}/high.pal" "${linux}/frame.png"
     DESTINATION "${windows}")
file(READ "${linux}/pack.dat" count_hex LIMIT 2 HEX)
math(EXPR images "0x${count_hex}")

run_in("${linux}" linux "${LINUX_TOOL}" pack.dat low.pal high.pal)
run_in("${windows}" windows ${EMULATOR} "${WINDOWS_TOOL}" pack.dat low.pal high.pal)
foreach(build linux windows)
  if(NOT ${build}_code EQUAL 0 OR NOT "${${build}_out}" STREQUAL "")
    message(FATAL_ERROR "The ${build} build failed (${${build}_code}): ${${build}_out}")
  endif()
endforeach()

file(GLOB linux_files RELATIVE "${linux}" "${linux}/*.bmp")
file(GLOB windows_files RELATIVE "${windows}" "${windows}/*.bmp")
list(SORT linux_files)
list(SORT windows_files)
list(LENGTH linux_files written)
if(NOT written EQUAL images)
  message(FATAL_ERROR "The Linux build wrote ${written} files for ${images} images")
endif()
if(NOT linux_files STREQUAL windows_files)
  message(FATAL_ERROR "Different files.\nLinux: ${linux_files}\nWindows: ${windows_files}")
endif()
foreach(file IN LISTS linux_files)
  require_same_file("${file}" "${file} differs between the Linux and the Windows build")
endforeach()

# The reports differ only in the module's name.
run_in("${linux}" linux "${LINUX_TOOL}" pack.dat missing.pal high.pal)
run_in("${windows}" windows ${EMULATOR} "${WINDOWS_TOOL}" pack.dat missing.pal high.pal)
string(REPLACE " module sprite2bmp.exe " " module sprite2bmp " windows_report "${windows_out}")
require_same_failure("${linux_out}" "${windows_report}" "Reports")
# The listing, as text and as JSON, is the same text in both builds.
foreach(form "--list" "--list;--json")
  run_in("${linux}" linux "${LINUX_TOOL}" ${form} pack.dat)
  run_in("${windows}" windows ${EMULATOR} "${WINDOWS_TOOL}" ${form} pack.dat)
  if(NOT linux_code EQUAL 0 OR NOT windows_code EQUAL 0 OR NOT linux_out STREQUAL windows_out)
    message(FATAL_ERROR "Listings (${form}) differ.\nLinux (${linux_code}): ${linux_out}\n"
                        "Windows (${windows_code}): ${windows_out}")
  endif()
endforeach()
message(STATUS "${written} BMP files, the failure report and the listings are the same in both "
               "builds")

# PNG files and the sprite sheet, each into a folder of its own.
foreach(form "png;-f;png" "sheet;--sheet")
  list(POP_FRONT form folder)
  run_in("${linux}" linux "${LINUX_TOOL}" ${form} -o ${folder} pack.dat low.pal high.pal)
  run_in("${windows}" windows ${EMULATOR} "${WINDOWS_TOOL}" ${form} -o ${folder} pack.dat low.pal
         high.pal)
  if(NOT linux_code EQUAL 0 OR NOT windows_code EQUAL 0)
    message(FATAL_ERROR "${form} failed.\nLinux (${linux_code}): ${linux_err}\n"
                        "Windows (${windows_code}): ${windows_err}")
  endif()
  file(GLOB linux_files RELATIVE "${linux}" "${linux}/${folder}/*")
  file(GLOB windows_files RELATIVE "${windows}" "${windows}/${folder}/*")
  list(SORT linux_files)
  list(SORT windows_files)
  if(NOT linux_files STREQUAL windows_files OR linux_files STREQUAL "")
    message(FATAL_ERROR "${form}: different files.\nLinux: ${linux_files}\n"
                        "Windows: ${windows_files}")
  endif()
  foreach(file IN LISTS linux_files)
    require_same_file("${file}" "${form}: ${file} differs between the Linux and the Windows build")
  endforeach()
endforeach()
message(STATUS "the PNG files, the sprite sheet and its JSON are the same in both builds")

# Packing: the frames just written beside pack.dat, then a PNG frame and a BMP one listed, whose
# colours --nearest maps; then a frame that is missing.
foreach(packing "pack.dat low.pal high.pal"
                "--nearest mixed.dat low.pal high.pal frame.png pack_1.bmp")
  separate_arguments(arguments UNIX_COMMAND "${packing}")
  run_in("${linux}" linux "${LINUX_PACKER}" ${arguments})
  run_in("${windows}" windows ${EMULATOR} "${WINDOWS_PACKER}" ${arguments})
  if(packing MATCHES "^--nearest")
    list(GET arguments 1 archive)
  else()
    list(GET arguments 0 archive)
  endif()
  if(NOT linux_code EQUAL 0 OR NOT windows_code EQUAL 0 OR NOT linux_err STREQUAL windows_err)
    message(FATAL_ERROR "bmp2sprite ${packing} failed.\nLinux (${linux_code}): ${linux_err}\n"
                        "Windows (${windows_code}): ${windows_err}")
  endif()
  require_same_file("${archive}" "bmp2sprite ${packing}: the builds wrote different archives")
endforeach()
run_in("${linux}" linux "${LINUX_PACKER}" pack.dat low.pal high.pal missing.png)
run_in("${windows}" windows ${EMULATOR} "${WINDOWS_PACKER}" pack.dat low.pal high.pal missing.png)
# The system's reason after the name is in each system's own words.
string(REGEX REPLACE "': [^\n]*" "': REASON" linux_err "${linux_err}")
string(REGEX REPLACE "': [^\n]*" "': REASON" windows_err "${windows_err}")
require_same_failure("${linux_err}" "${windows_err}" "Packing messages")
message(STATUS "bmp2sprite wrote the same archives and the same failure message in both builds")
