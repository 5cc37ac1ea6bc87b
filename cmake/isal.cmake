# ISA-L's igzip, the deflate DOCX and ODT are compressed with where the build has it: Debian's
# libisal-dev, for the build machine's own system (Linux on x86-64 or ARM64), several times
# zlib's speed at a slightly smaller size. The cross-builds (Windows, WebAssembly) have no
# ISA-L and compress with zlib. WP4_HAVE_ISAL when it is used; WP4_WITH_ISAL=OFF compresses
# with zlib here too, to compare the two.
option(WP4_WITH_ISAL "compress DOCX and ODT with ISA-L where it is installed" ON)
set(WP4_HAVE_ISAL OFF)
if(WP4_WITH_ISAL AND NOT CMAKE_CROSSCOMPILING AND NOT EMSCRIPTEN)
  find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
  find_library(ISAL_LIBRARY isal)
  if(ISAL_INCLUDE_DIR AND ISAL_LIBRARY)
    add_library(wp4_isal INTERFACE)
    target_include_directories(wp4_isal SYSTEM INTERFACE ${ISAL_INCLUDE_DIR})
    target_link_libraries(wp4_isal INTERFACE ${ISAL_LIBRARY})
    target_compile_definitions(wp4_isal INTERFACE WP4CONV_DEFLATE_ISAL)
    add_library(ISAL::ISAL ALIAS wp4_isal)
    set(WP4_HAVE_ISAL ON)
  endif()
endif()
if(WP4_HAVE_ISAL)
  message(STATUS "DOCX and ODT are deflated with ISA-L (${ISAL_LIBRARY})")
else()
  message(STATUS "DOCX and ODT are deflated with zlib")
endif()
