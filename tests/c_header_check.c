/* The public header compiles as C: the records have the sizes hosts rely on. */
#include "filter_api.h"

_Static_assert(sizeof(DocState) == WP4_DOC_STATE_SIZE, "DocState is the save record");
_Static_assert(sizeof(struct FilterInstance) == WP4_INSTANCE_SIZE, "instance layout");
_Static_assert(sizeof(TabStop) == 16 && sizeof(ColumnSetInfo) == 20 && sizeof(ColumnInfo) == 16,
               "records passed to the host");
