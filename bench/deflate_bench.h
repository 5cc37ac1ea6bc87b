// The deflate libraries the package formats may be compressed with, on one large part (a
// document.xml): zlib and ISA-L as the package streams them, libdeflate (whole buffers only)
// for comparison, where each is built in.
#ifndef WP4BENCH_DEFLATE_BENCH_H
#define WP4BENCH_DEFLATE_BENCH_H

#include <string>

namespace wp4bench {

// Measures each library on the file at `path`, Google Benchmark's flags in argv; prints the
// table; the process's exit status.
int RunDeflate(const std::string& path, int argc, char** argv);

}  // namespace wp4bench

#endif
