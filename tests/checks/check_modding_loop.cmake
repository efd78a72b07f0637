# The README's modding loop on the sample, step by step: convert, mirror frame 3 with
# docs/mirror_frame.py, pack, convert again. Frame 3 must come back mirrored and every other
# frame as it was; the repacked archive differs from the sample's, and packing its frames again
# gives it byte for byte.
#   cmake -DCONVERTER=<file> -DPACKER=<file> -DPYTHON=<file> -DSCRIPT=docs/mirror_frame.py
#         -DSAMPLES=samples -DWORK=<folder> -P check_modding_loop.cmake
foreach(name CONVERTER PACKER PYTHON SCRIPT SAMPLES WORK)
  if(NOT ${name})
    message(FATAL_ERROR "${name} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${ARGN} failed (${code}): ${out}${err}")
  endif()
endfunction()

function(expect_same first second what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${first}" "${second}"
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/before")
file(COPY "${SAMPLES}/walk.dat" "${SAMPLES}/walk-low.pal" "${SAMPLES}/walk-high.pal"
     DESTINATION "${WORK}")
set(palettes walk-low.pal walk-high.pal)

run("${CONVERTER}" walk.dat ${palettes})
file(GLOB frames "${WORK}/walk_*.bmp")
list(LENGTH frames count)
if(NOT count EQUAL 8)
  message(FATAL_ERROR "the sample gave ${count} frames, not 8")
endif()
file(COPY ${frames} DESTINATION "${WORK}/before")
run("${PYTHON}" "${SCRIPT}" walk_3.bmp)
file(COPY "${WORK}/walk_3.bmp" DESTINATION "${WORK}/edited")
run("${PACKER}" -q walk.dat ${palettes})
file(REMOVE ${frames})
run("${CONVERTER}" walk.dat ${palettes})

foreach(n RANGE 7)
  if(n EQUAL 3)
    expect_same("${WORK}/walk_3.bmp" "${WORK}/edited/walk_3.bmp"
                "frame 3 did not come back as edited")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/walk_3.bmp"
                            "${WORK}/before/walk_3.bmp" RESULT_VARIABLE changed)
    if(NOT changed)
      message(FATAL_ERROR "the edit did not change frame 3")
    endif()
  else()
    expect_same("${WORK}/walk_${n}.bmp" "${WORK}/before/walk_${n}.bmp" "frame ${n} changed")
  endif()
endforeach()

# Bytes: the sample's stored frames use a magenta entry for their empty pixels, which packing
# turns into skips; an archive bmp2sprite wrote comes back the same.
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/walk.dat"
                        "${SAMPLES}/walk.dat" RESULT_VARIABLE differs_from_sample)
if(NOT differs_from_sample)
  message(FATAL_ERROR
    "the repacked sample is byte-identical to the original; update the README and docs/formats.md")
endif()
file(COPY "${WORK}/walk.dat" DESTINATION "${WORK}/packed_once")
run("${PACKER}" -q walk.dat ${palettes})
expect_same("${WORK}/walk.dat" "${WORK}/packed_once/walk.dat"
            "packing the frames of a packed archive changed its bytes")
message(STATUS "frame 3 came back mirrored, the others unchanged; repacking is stable")
