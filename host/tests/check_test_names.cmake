# Every test's name in CTest is its case's name: none carries a parameter's bytes
# ("# GetParam() = 32-byte object <...>"). Run with -DBUILD=<the build tree>.
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N --test-dir ${BUILD}
                OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed")
endif()
string(REGEX MATCHALL "[^\n]*(GetParam|-byte object)[^\n]*" unnamed "${listed}")
if(unnamed)
  string(REPLACE ";" "\n" unnamed "${unnamed}")
  message(FATAL_ERROR "tests named by their parameter's bytes:\n${unnamed}")
endif()
