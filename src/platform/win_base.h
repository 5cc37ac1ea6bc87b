/* The operating-system calls beneath the module: the process heap and structured exceptions.
   On Windows they are kernel32's own; elsewhere libkernel32 stands in for them. */
#ifndef WP4FILTER_WIN_BASE_H
#define WP4FILTER_WIN_BASE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HEAP_ZERO_MEMORY 0x00000008u
#define EXCEPTION_NONCONTINUABLE 0x1u

/* The process heap: one heap, never null. */
WP4_PLATFORM_API void* GetProcessHeap(void);
/* A block of `bytes` (zeroed with HEAP_ZERO_MEMORY), or null when the heap is exhausted. */
WP4_PLATFORM_API void* HeapAlloc(void* heap, uint32_t flags, size_t bytes);
/* Returns a block; non-zero on success. */
WP4_PLATFORM_API int32_t HeapFree(void* heap, uint32_t flags, void* block);
/* Raises a structured exception: the handler set below sees it first. A non-continuable
   exception that the handler does not leave (by siglongjmp) ends the process, as does any
   exception with no handler. */
WP4_PLATFORM_API void RaiseException(uint32_t code, uint32_t flags, uint32_t argCount,
                                     const uintptr_t* args);

/* Host side: the handler RaiseException calls, or null for none; returns the previous one. */
typedef void (*RaiseExceptionHandler)(uint32_t code, uint32_t flags, uint32_t argCount,
                                      const uintptr_t* args);
WP4_PLATFORM_API RaiseExceptionHandler SetRaiseExceptionHandler(RaiseExceptionHandler handler);

#ifdef __cplusplus
}
#endif
#endif

#endif
