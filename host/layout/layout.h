// The layout: the document's lines and pages, as WordPerfect printed them. A Writer (events.h)
// that takes the document layer's events and hands each page (page.h) to a PageSink as soon
// as it is laid out.
//
// Where the document holds the breaks of WordPerfect's last formatting (soft line and page
// ends, hyphens at a line's end, hard returns that end a page), its lines and pages are
// exactly those. Where it holds none, or the options ask for it, the text is laid out here by
// WordPerfect's rules, in fixed pitch: margins, tabs and their kinds, indents, centred and
// flush-right text, pitch, lines per inch, line spacing, the page's length and its lines of
// text, the top margin, each header's and footer's height, the page-number line, footnotes
// at the foot of their page, conditional end of page, block protect, widow and orphan lines,
// suppression for a page, hard pages.
#ifndef WP4CONV_LAYOUT_H
#define WP4CONV_LAYOUT_H

#include <memory>
#include <string>

#include "events.h"
#include "page.h"

namespace wp4conv {

struct LayoutOptions {
  bool reflow = false;  // lay the text out by the rules even where it holds its own breaks
};

// A writer that lays the document out into `pages`.
std::unique_ptr<Writer> MakeLayoutWriter(std::unique_ptr<PageSink> pages,
                                         const LayoutOptions& options);

// A writer that tells `inner` every event as it comes, lays the pages out beside it and tells
// `inner` where each begins (Writer::PageBegins); with `numbers`, a page number of the main text
// carries the number of the page it prints on. Its PageCount is the document's pages.
std::unique_ptr<Writer> MakePaginatingWriter(std::unique_ptr<Writer> inner, bool numbers,
                                             const LayoutOptions& options);

// A page number as WordPerfect prints it: "12", or lower-case Roman "xii".
std::string PageLabel(int number, NumberStyle style);

}  // namespace wp4conv

#endif
