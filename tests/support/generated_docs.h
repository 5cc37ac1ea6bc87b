// Documents made by program: one with every code, and seeded mixtures of every kind of piece,
// for tests that must hold for any document (the resume property, no allocation while reading).
#ifndef WP4TEST_GENERATED_DOCS_H
#define WP4TEST_GENERATED_DOCS_H

#include <cstddef>
#include <cstdint>

#include "doc_builder.h"

namespace wp4test {

// Every byte value 0x00..0xBF and 0xF4..0xFE alone, each followed by two letters, then every
// multi-byte code once, well formed: margins to column definitions, headers, notes, a block.
Doc EveryCodeDocument();

// `pieces` pieces drawn by `seed` (the same seed gives the same bytes on every platform): text,
// hard returns, any single-byte code, the codes that change the state (attributes, indents,
// alignment, spacing, font, underline style, rulers, column mode) and headers, notes and
// blocks with hard returns inside, nested up to three deep, with stray ends among them. With
// `malformed`, some function codes end with a wrong closing byte.
Doc RandomDocument(uint32_t seed, size_t pieces, bool malformed = false);

}  // namespace wp4test

#endif
