/* lumautil -- the host utility library: a host-wide store of options. The filter asks it for
   option 112, the read-buffer size in kilobytes; the host sets options before it reads. */
#ifndef WP4FILTER_LUMAUTIL_H
#define WP4FILTER_LUMAUTIL_H

#include <stdint.h>

#include "platform_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies option `optionId` into `value` (room for *valueSize bytes) and returns 0; returns
   non-zero and writes nothing when the option was never set. */
WP4_PLATFORM_API int32_t UTGetGlobalOption(uint32_t optionId, void* value, uint32_t* valueSize);

/* Host side: sets option `optionId` to `size` bytes (at most 16) of `value`, or, with a null
   `value`, removes it. Returns 0, or non-zero when the store is full or `size` too large. */
WP4_PLATFORM_API int32_t UTSetGlobalOption(uint32_t optionId, const void* value, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
