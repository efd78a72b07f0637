# Runs the sample generator into WORK and fails unless it writes the committed files in SAMPLES
# byte for byte.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${GENERATOR}" "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the sample generator failed: ${result}")
endif()
foreach(name walk.dat walk-low.pal walk-high.pal)
  file(SHA256 "${SAMPLES}/${name}" committed)
  file(SHA256 "${WORK}/${name}" generated)
  if(NOT committed STREQUAL generated)
    message(FATAL_ERROR "samples/${name} differs from what samples/make_sample.cc writes: "
                        "run 'make sample' and commit the result")
  endif()
endforeach()
