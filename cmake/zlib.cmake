# zlib, which wp4conv's package formats (DOCX, ODT) are compressed with where there is no ISA-L
# (cmake/isal.cmake), and whose CRCs they join: ZLIB::ZLIB, and WP4_HAVE_ZLIB when there is
# one. The target system's where it has one (Debian's zlib1g-dev, and libz-mingw-w64-dev for
# the Windows build, linked statically); otherwise (WebAssembly) built from zlib's source in
# WP4_ZLIB_SOURCE_DIR, which scripts/fetch-zlib-source.sh puts there. The builds that deflate
# with zlib all use 1.2.13, so that they write the same packages.
set(WP4_ZLIB_SOURCE_DIR ${PROJECT_SOURCE_DIR}/build/sources/zlib-1.2.13 CACHE PATH
    "zlib's source, for targets that have no zlib")
set(WP4_HAVE_ZLIB OFF)
if(CMAKE_CROSSCOMPILING)
  set(ZLIB_USE_STATIC_LIBS ON)  # the programs import no DLL of their own
endif()
find_package(ZLIB QUIET)
if(ZLIB_FOUND)
  set(WP4_HAVE_ZLIB ON)
elseif(EXISTS ${WP4_ZLIB_SOURCE_DIR}/zlib.h)
  add_library(wp4_zlib STATIC)
  foreach(name adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr
               zutil)
    target_sources(wp4_zlib PRIVATE ${WP4_ZLIB_SOURCE_DIR}/${name}.c)
  endforeach()
  target_include_directories(wp4_zlib SYSTEM PUBLIC ${WP4_ZLIB_SOURCE_DIR})
  target_compile_options(wp4_zlib PRIVATE -w)  # not our code: its warnings are not ours
  add_library(ZLIB::ZLIB ALIAS wp4_zlib)
  set(WP4_HAVE_ZLIB ON)
  message(STATUS "zlib: built from ${WP4_ZLIB_SOURCE_DIR}")
else()
  message(STATUS "zlib not found (scripts/fetch-zlib-source.sh fetches its source): "
                 "wp4conv is built without DOCX and ODT")
endif()
