# The repository stands alone: a copy of it in a fresh temporary folder, with nothing beside
# it, configures, builds and passes its test suite, and none of its files refers to a folder
# beside the repository.
#   cmake -DSOURCE_DIR=... -DGENERATOR=Ninja -DMAKE_PROGRAM=... -DC_COMPILER=...
#         -DCXX_COMPILER=... -DJOBS=4 -P check_standalone.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER JOBS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_standalone.cmake needs -D${var}=...")
  endif()
endforeach()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temp "$ENV{TMPDIR}")
else()
  set(temp /tmp)
endif()
string(RANDOM LENGTH 12 token)
set(scratch ${temp}/wp4filter-standalone-${token})
set(copy ${scratch}/wp4filter)
file(MAKE_DIRECTORY ${scratch})

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# The working tree as it is, without its build trees, version control and the packages npm
# installs for the browser test.
file(COPY ${SOURCE_DIR}/ DESTINATION ${copy}
  PATTERN .git EXCLUDE
  REGEX "^${SOURCE_DIR}/build$" EXCLUDE
  REGEX "^${SOURCE_DIR}/web/node_modules$" EXCLUDE)

# No file reaches for a folder beside the repository.
file(GLOB_RECURSE files LIST_DIRECTORIES false ${copy}/*)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "\\.\\./shared")
  if(lines)
    file(RELATIVE_PATH name ${copy} ${file})
    list(GET lines 0 line)
    message(SEND_ERROR "${name} refers to a folder beside the repository: ${line}")
  endif()
endforeach()

# The suite, apart from this test itself.
run("configuring ${copy}" ${CMAKE_COMMAND} -S ${copy} -B ${copy}/build
  -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${C_COMPILER}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DWP4_BUILD_BENCH=OFF)
run("building ${copy}" ${CMAKE_COMMAND} --build ${copy}/build -j ${JOBS})
run("testing ${copy}" ${CMAKE_CTEST_COMMAND} --test-dir ${copy}/build -j ${JOBS} -LE standalone
  --no-tests=error --output-on-failure)

file(REMOVE_RECURSE ${scratch})
