# Runs the example's generator and compares its output with the committed example.wp.
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH} ${COMMITTED}
  RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "examples/example.wp is not what examples/make_example.cpp makes; "
                      "run it and commit the result")
endif()
