# An installation as a packager makes it, checked as a host author meets it:
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DSAMPLE=... -DGENERATOR=Ninja -DMAKE_PROGRAM=...
#         -DC_COMPILER=... -DC_FLAGS=... -DLIBDIR=lib -DDOCDIR=share/doc/wp4filter
#         -P check_install.cmake
# Installs the build tree into a fresh prefix; the library directory must hold the module and
# its package files only, the platform libraries being in their own directory. Then builds the
# installed example host from the installed files alone, once through the CMake package and
# once through pkg-config, and has it and the installed wp4conv read documents; then the
# example of the converter's library, and the Python package installed beside it. The example is
# built with the build tree's generator, the one build tool sure to be there.
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR SCRATCH SAMPLE GENERATOR MAKE_PROGRAM C_COMPILER LIBDIR DOCDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()

set(prefix ${SCRATCH}/prefix)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Nothing with a generic name straight in the library directory.
file(GLOB entries RELATIVE ${prefix}/${LIBDIR} ${prefix}/${LIBDIR}/*)
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(lib(wp4filter|wp4conv)\\.so(\\.[0-9]+)*|cmake|pkgconfig|wp4filter|python3)$")
    message(SEND_ERROR "stray name in ${LIBDIR}/: ${entry}")
  endif()
endforeach()
foreach(lib liblumautil.so liblumacore.so libkernel32.so)
  if(NOT EXISTS ${prefix}/${LIBDIR}/wp4filter/${lib})
    message(SEND_ERROR "${LIBDIR}/wp4filter/${lib} is not installed")
  endif()
endforeach()
file(GLOB_RECURSE libraries RELATIVE ${prefix} ${prefix}/*.so ${prefix}/*.so.*)
foreach(lib IN LISTS libraries)
  if(NOT lib MATCHES "^${LIBDIR}/(libwp4filter\\.so|libwp4conv\\.so|wp4filter/)")
    message(SEND_ERROR "library outside the module's places: ${lib}")
  endif()
endforeach()

# The example host, built from what was installed.
set(examples ${prefix}/${DOCDIR}/examples)
foreach(file CMakeLists.txt wp4text.c wp4convert.c)
  if(NOT EXISTS ${examples}/${file})
    message(FATAL_ERROR "${DOCDIR}/examples/${file} is not installed")
  endif()
endforeach()
run("configuring the example host" ${CMAKE_COMMAND} -S ${examples} -B ${SCRATCH}/example
  -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("building the example host" ${CMAKE_COMMAND} --build ${SCRATCH}/example)
set(hosts ${SCRATCH}/example/wp4text)

# The same program through pkg-config, as the example's CMakeLists.txt says: with the library
# directory as its run path; the module must still find its platform libraries itself.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is not installed (scripts/deps.sh test installs it)")
endif()
set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig ${PKG_CONFIG})
run("pkg-config" ${pkg_config} --cflags --libs wp4filter)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run("pkg-config's libdir" ${pkg_config} --variable=libdir wp4filter)
string(STRIP "${run_output}" pc_libdir)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
run("building the example host with pkg-config" ${C_COMPILER} ${c_flags}
  ${examples}/wp4text.c ${pc_flags} -Wl,-rpath,${pc_libdir} -o ${SCRATCH}/wp4text-pkg-config)
list(APPEND hosts ${SCRATCH}/wp4text-pkg-config)
file(READ ${examples}/CMakeLists.txt example_notes)
if(NOT example_notes MATCHES "-Wl,-rpath,\\$\\(pkg-config --variable=libdir wp4filter\\)")
  message(SEND_ERROR "the example's CMakeLists.txt does not give the pkg-config route's run path")
endif()

# Codes 0x01..0x1F are DOS glyphs and 0x80..0xFF the IBM PC set's upper half: an A, then
# extended characters 0x01 and 0x82, then 0x7F, then a hard return. Each host runs as a user
# runs it, with nothing on the loader's path.
string(ASCII 225 1 225 225 130 225 127 10 codes)
file(WRITE ${SCRATCH}/codes.wp "A${codes}")
foreach(host IN LISTS hosts)
  run("${host} on the sample" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${host} ${SAMPLE})
  if(NOT run_output MATCHES "Sluwe Sjaantje sloeg de slome slager")
    message(SEND_ERROR "${host} read the sample as:\n${run_output}")
  endif()
  run("${host} on character codes" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
    ${host} ${SCRATCH}/codes.wp)
  if(NOT run_output STREQUAL "A☺é⌂\n")
    message(SEND_ERROR "${host} read the character codes as '${run_output}'")
  endif()
endforeach()

# The installed converter finds the module and the platform libraries of the prefix.
run("the installed wp4conv" ${prefix}/bin/wp4conv ${SAMPLE})
if(NOT run_output MATCHES "Sluwe Sjaantje sloeg de slome slager")
  message(SEND_ERROR "the installed wp4conv read the sample as:\n${run_output}")
endif()

# The example of the converter's library, through its CMake package and through pkg-config,
# finds the module beside the library and writes what the installed wp4conv writes.
run("pkg-config for wp4conv" ${pkg_config} --cflags --libs wp4conv)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run("building the library's example with pkg-config" ${C_COMPILER} ${c_flags}
  ${examples}/wp4convert.c ${pc_flags} -Wl,-rpath,${pc_libdir} -o ${SCRATCH}/wp4convert-pkg-config)
run("the installed wp4conv to DOCX" ${prefix}/bin/wp4conv -t docx -o ${SCRATCH}/wp4conv.docx
  ${SAMPLE})
file(SHA256 ${SCRATCH}/wp4conv.docx expected)
foreach(host ${SCRATCH}/example/wp4convert ${SCRATCH}/wp4convert-pkg-config)
  run("${host} on the sample" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
    ${host} text ${SAMPLE} -)
  if(NOT run_output MATCHES "Sluwe Sjaantje sloeg de slome slager")
    message(SEND_ERROR "${host} read the sample as:\n${run_output}")
  endif()
  run("${host} to DOCX" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
    ${host} docx ${SAMPLE} ${SCRATCH}/wp4convert.docx)
  file(SHA256 ${SCRATCH}/wp4convert.docx got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${host} wrote another DOCX than the installed wp4conv")
  endif()
endforeach()

# The Python package installed beside the library finds it there, and writes the same DOCX.
# A sanitized build's library needs its runtime preloaded (PRELOAD), and Python's own
# allocations are no leaks of ours.
set(preload "")
if(PRELOAD)
  set(preload LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0)
endif()
run("the installed Python package" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
  --unset=WP4CONV_LIBRARY ${preload} PYTHONPATH=${prefix}/lib/python3/dist-packages
  /usr/bin/python3 -c
  "import sys, wp4conv\nwp4conv.convert(sys.argv[1], 'docx', output=sys.argv[2])"
  ${SAMPLE} ${SCRATCH}/python.docx)
file(SHA256 ${SCRATCH}/python.docx got)
if(NOT got STREQUAL expected)
  message(SEND_ERROR "the installed Python package wrote another DOCX than the installed wp4conv")
endif()
