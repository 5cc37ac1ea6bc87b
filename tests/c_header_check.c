/* The public headers compile as C: the records have the sizes hosts rely on. */
#include "filter_api.h"
#include "wp4conv.h"

_Static_assert(sizeof(DocState) == WP4_DOC_STATE_SIZE, "DocState is the save record");
_Static_assert(sizeof(struct FilterInstance) == WP4_INSTANCE_SIZE, "instance layout");
_Static_assert(sizeof(TabStop) == 16 && sizeof(ColumnSetInfo) == 20 && sizeof(ColumnInfo) == 16,
               "records passed to the host");
/* The converter's structs each begin with their size. */
_Static_assert(offsetof(wp4conv_options, size) == 0 && offsetof(wp4conv_result, size) == 0 &&
                   offsetof(wp4conv_input, size) == 0 && offsetof(wp4conv_output, size) == 0 &&
                   offsetof(wp4conv_setup, size) == 0,
               "a struct's size comes first");
