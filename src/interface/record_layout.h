// The layout of every record that crosses the module boundary, checked when the module is
// compiled: hosts rely on these sizes and offsets, and stored save data on DocState's.
#ifndef WP4FILTER_RECORD_LAYOUT_H
#define WP4FILTER_RECORD_LAYOUT_H

#include <cstddef>

#include "filter_api.h"

namespace wp4 {

static_assert(sizeof(TabStop) == 16);
static_assert(offsetof(TabStop, kind) == 0 && offsetof(TabStop, alignChar) == 4);
static_assert(offsetof(TabStop, leader) == 8 && offsetof(TabStop, position) == 12);
static_assert(sizeof(ColumnSetInfo) == 20 && offsetof(ColumnSetInfo, columnCount) == 8);
static_assert(sizeof(ColumnInfo) == 16 && offsetof(ColumnInfo, width) == 4);

static_assert(sizeof(DocState) == WP4_DOC_STATE_SIZE);
static_assert(offsetof(DocState, leftMargin) == 0);
static_assert(offsetof(DocState, rightMargin) == 4);
static_assert(offsetof(DocState, leftIndent) == 8);
static_assert(offsetof(DocState, rightIndent) == 12);
static_assert(offsetof(DocState, firstLineIndent) == 16);
static_assert(offsetof(DocState, lineHeight) == 20);
static_assert(offsetof(DocState, lineSpacing) == 22);
static_assert(offsetof(DocState, fontHalfPoints) == 24);
static_assert(offsetof(DocState, alignChar) == 26);
static_assert(offsetof(DocState, subdocKind) == 28);
static_assert(offsetof(DocState, subdocMarker) == 30);
static_assert(offsetof(DocState, inF2Block) == 32);
static_assert(offsetof(DocState, inNote) == 33);
static_assert(offsetof(DocState, boldOn) == 34);
static_assert(offsetof(DocState, underlineOn) == 35);
static_assert(offsetof(DocState, strikeOn) == 36);
static_assert(offsetof(DocState, scriptPending) == 37);
static_assert(offsetof(DocState, underlineStyle) == 38);
static_assert(offsetof(DocState, inColumns) == 39);
static_assert(offsetof(DocState, reserved40) == 40);
static_assert(offsetof(DocState, tabs) == 52);

// The fields ahead of the routine slots are the same on every port; the slots, the user words
// and allocBase are pointer-sized (8 bytes on Linux and Windows, 4 in WebAssembly).
constexpr size_t kPointerFieldsFrom = 1568 + WP4_ROUTINE_SLOTS * sizeof(void*);
static_assert(sizeof(FilterInstance) == WP4_INSTANCE_SIZE);
static_assert(sizeof(void*) != 8 || WP4_INSTANCE_SIZE == 2776);
static_assert(offsetof(FilterInstance, state) == 0);
static_assert(offsetof(FilterInstance, savedState) == 692);
static_assert(offsetof(FilterInstance, unused) == 1384);
static_assert(offsetof(FilterInstance, tabBitmap) == 1484);
static_assert(offsetof(FilterInstance, tabKinds) == 1524);
static_assert(offsetof(FilterInstance, alignPending) == 1564);
static_assert(offsetof(FilterInstance, tabsOnLine) == 1565);
static_assert(offsetof(FilterInstance, routines) == 1568);
static_assert(offsetof(FilterInstance, userHandle) == kPointerFieldsFrom);
static_assert(offsetof(FilterInstance, userData) == kPointerFieldsFrom + sizeof(void*));
static_assert(offsetof(FilterInstance, allocBase) == kPointerFieldsFrom + 2 * sizeof(void*));

}  // namespace wp4

#endif
