# Configures the layer checks' small build (layers/) in WORK_DIR with OUTSIDE_LINKS or the probe PROBE, and
# checks the outcome:
# with EXPECT, the configure stops and says it; without, the configure passes.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/layers -B ${WORK_DIR} -G ${GENERATOR}
                        -DQV_SOURCE_DIR=${QV_SOURCE_DIR} "-DQV_OUTSIDE_LINKS=${OUTSIDE_LINKS}"
                        "-DQV_PROBE=${PROBE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT DEFINED EXPECT)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the configure stopped (${result}):\n${output}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "the configure passed; expected it to stop with \"${EXPECT}\":\n${output}")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the configure stopped without \"${EXPECT}\":\n${output}")
endif()
