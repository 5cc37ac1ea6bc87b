// Visibility of the platform stand-ins' own entry points.
#ifndef WP4FILTER_PLATFORM_EXPORT_H
#define WP4FILTER_PLATFORM_EXPORT_H

#if defined(_WIN32)
#if defined(WP4_PLATFORM_BUILDING)
#define WP4_PLATFORM_API __declspec(dllexport)
#else
#define WP4_PLATFORM_API __declspec(dllimport)
#endif
#else
#define WP4_PLATFORM_API __attribute__((visibility("default")))
#endif

#endif
