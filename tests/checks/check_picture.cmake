# Converts the sample in WORK with TOOL, as 'make demo' does, and fails unless PICTURE shows the
# frames it writes.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SAMPLES}/walk.dat" "${SAMPLES}/walk-low.pal" "${SAMPLES}/walk-high.pal"
     DESTINATION "${WORK}")
execute_process(COMMAND "${TOOL}" walk.dat walk-low.pal walk-high.pal
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "sprite2bmp failed on the sample: ${result}")
endif()
file(GLOB frames "${WORK}/walk_*.bmp")
list(SORT frames COMPARE NATURAL)
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --check "${PICTURE}" ${frames}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the picture does not match the demo's output")
endif()
