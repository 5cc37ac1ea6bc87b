/* lumacore -- the host core library: the host's policy for a failed stack-guard check.
   A non-zero answer asks the module to raise the structured exception 0xC0000409, which the
   host can contain; zero lets the runtime's stack-overrun report end the process. */
#ifndef WP4FILTER_LUMACORE_H
#define WP4FILTER_LUMACORE_H

#include <stdint.h>

#include "platform_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host's answer; 0 until the host sets another. */
WP4_PLATFORM_API int32_t Win32VGetUseNewSBOHandler(void);

/* Host side: sets the answer of Win32VGetUseNewSBOHandler. */
WP4_PLATFORM_API void Win32VSetUseNewSBOHandler(int32_t answer);

#ifdef __cplusplus
}
#endif

#endif
