// Documents whose pages carry what a real one carries, for the tests that read the printed
// pages back (pages_test.cpp, browser_test.cpp).
#ifndef WP4CONV_TESTS_PAGE_DOCUMENTS_H
#define WP4CONV_TESTS_PAGE_DOCUMENTS_H

#include "doc_builder.h"

namespace wp4conv::test {

// A manual's pages: margins at 5 and 79 and a ruler of left stops; a header "Page ^B" and the
// page number at the bottom centre from a Roman first page on, then Arabic from 6 on the
// second; odd footers that end with the page number flush right and even ones with the title
// flush right; comments in the middle of paragraphs; a footnote marked "ssssssss"; a bit
// diagram of twelve columns one and two characters wide ([15,15], [17,18], ...) followed by prose;
// four parallel columns across the whole line.
wp4test::Doc ManualLikeDocument();

// A bit of everything a page prints: the summary, headers A and B and footers of every kind
// (two of no known kind in a row among them), centred and flush-right text in them, the page
// number on the outer edge and restarted in Roman numerals, footnotes from 31 with a marked
// one and an endnote, comments between and inside paragraphs, every tab kind and leader,
// character attributes, newspaper and parallel columns, and page breaks.
wp4test::Doc TortureDocument();

}  // namespace wp4conv::test

#endif
