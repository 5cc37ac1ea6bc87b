# Runs a generator of a committed file and compares what it writes with the committed copy:
# GENERATOR writes SCRATCH, which must equal COMMITTED; MAKER names the generator's source.
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH} ${COMMITTED}
  RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${COMMITTED} is not what ${MAKER} makes; run it and commit the result")
endif()
