# Makes the sample's sprite sheet in WORK with TOOL and fails unless it and its JSON are
# docs/walk-sheet.png and docs/walk-sheet.json (shown in docs/formats.md), byte for byte.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SAMPLES}/walk.dat" "${SAMPLES}/walk-low.pal" "${SAMPLES}/walk-high.pal"
     DESTINATION "${WORK}")
execute_process(COMMAND "${TOOL}" --sheet walk.dat walk-low.pal walk-high.pal
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "sprite2bmp --sheet failed on the sample: ${result}")
endif()
foreach(pair "walk.png;walk-sheet.png" "walk.json;walk-sheet.json")
  list(GET pair 0 made)
  list(GET pair 1 kept)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${made}" "${DOCS}/${kept}"
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "docs/${kept} is not what --sheet makes of the sample (${made})")
  endif()
endforeach()
