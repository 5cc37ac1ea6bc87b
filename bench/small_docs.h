// Archives of small documents: wp4conv -r -d over one folder of many generated documents of a
// few kilobytes, at several worker counts, beside the floor of the same file work and, where
// they are installed, the peer readers run once per document; and, asked, over the same
// documents on a FAT disk image.
#ifndef WP4BENCH_SMALL_DOCS_H
#define WP4BENCH_SMALL_DOCS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc_generator.h"

namespace wp4bench {

struct SmallDocsSettings {
  size_t count = 20000;                  // documents
  uint64_t smallest = 2048, largest = 8192;  // their sizes, drawn evenly between these
  std::vector<unsigned> jobs;            // worker counts; empty: 1, 2, 4, 8 and one per processor
  unsigned runs = 5;                     // of each command at each worker count
  std::string conv;                      // wp4conv; empty leaves its rows out
  std::string baseline;                  // another wp4conv measured beside; empty: none
  std::string format = "text";           // wp4conv -t
  bool sync = false;                     // wp4conv --sync, and an fsync in the floor
  Mix mix = Mix::kFull;                  // of the documents; the peers read only the plain mix
  std::vector<std::string> peers;        // peer readers (wpd2text, wpd2html) found installed
  size_t peerCount = 2000;               // documents the peers convert: one process each
  std::string scratch;                   // where the folders go; empty: TMPDIR or /tmp
  // The same documents on a FAT16 disk image (made with mkfs.fat and mtools), converted with
  // -r from it beside the folder: the image's cost as a ratio to the folder's.
  bool image = false;
};

// Runs the measurements and prints their table; the process's exit status.
int RunSmallDocuments(const SmallDocsSettings& settings);

}  // namespace wp4bench

#endif
