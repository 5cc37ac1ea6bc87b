// What a WordPerfect 4.x document holds, counted from the filter's reports as it reads the
// document and from the codes the filter reads over (recovery.h): for surveying an archive
// before converting it, and for identifying a file by the way its first bytes read.
#ifndef WP4CONV_SURVEY_H
#define WP4CONV_SURVEY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "code_scanner.h"
#include "filter_session.h"
#include "host_io.h"
#include "identify.h"
#include "module.h"

namespace wp4conv {

struct Contents {
  uint64_t characters = 0;
  uint64_t malformed = 0;         // malformed function codes
  bool cutShort = false;          // the last of them was cut short by the end of the data
  std::vector<UnclosedCode> unclosed;  // the codes the document ends inside
  uint32_t headersOrFooters = 0;  // the filter gives both one kind of sub-document
  uint32_t notes = 0;             // footnotes and endnotes
  uint32_t blocks = 0;            // comments and the document summary (0xF2)
  bool columns = false;           // column mode is switched on

  // What only the document's own bytes tell, not the filter's reports: headers and footers A
  // and B (one whose bytes are not what the format says is neither), comments, and whether
  // it has a summary. Unset until a reader of those bytes fills them in (Survey does).
  std::optional<uint32_t> headers, footers, comments;
  std::optional<bool> summary;
  // Its pages, as the layout finds them (Survey sets it).
  std::optional<int> pages;
};

// Reads the document behind `io` to its end through `session` (which may have read other
// documents before) and counts what it holds. False, with the reason, when the filter cannot
// start or the document cannot be read.
bool Survey(FilterSession& session, HostIoAdapter& io, Contents& contents, std::string& error);

// Reads a file's first bytes for Identify, through the filter.
Wp4Reader FilterReader(const FilterModule& module);
// The same through `session` and `io`, kept from one look to the next (`io` is restarted on
// each look's bytes).
Wp4Reader FilterReader(FilterSession& session, HostIoAdapter& io);

}  // namespace wp4conv

#endif
