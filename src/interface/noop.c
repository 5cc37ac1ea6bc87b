/* The no-op routine. It is written in C so that calling it through any routine type is an
   ordinary call with arguments it never reads. */
#include "filter_api.h"

void SODummy(void) {}

/* The same routine under the names hosts look up for the calls this format does not need
   (the Windows module exports them through its .def file, as aliases there too). */
void VwStreamClose(void) __attribute__((alias("SODummy")));
void VwStreamReadRecord(void) __attribute__((alias("SODummy")));
void VwGetSectionDataFunc(void) __attribute__((alias("SODummy")));
void VwSetSectionDataFunc(void) __attribute__((alias("SODummy")));

/* The special request: nothing to do for this format. Also written in C, as hosts may pass it
   any arguments. */
int32_t VwDoSpecial(void) { return 0; }
