// Whether a sanitizer's allocator stands in for the C library's, and so
// whether glibc's heaps are the program's: a sanitizer's heaps keep freed
// blocks out of use for a while and are not glibc's, so what the engine does
// with glibc's heaps (trims, reserves) means nothing there.
#pragma once

#include <cstdlib>  // brings the C library's own macros (__GLIBC__ with glibc)

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRISVANE_SANITIZER_HEAPS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRISVANE_SANITIZER_HEAPS 1
#endif
#endif
#ifndef BRISVANE_SANITIZER_HEAPS
#define BRISVANE_SANITIZER_HEAPS 0
#endif

// glibc's own heaps are the ones in use: a trim or a reserve means something.
#if defined(__GLIBC__) && !BRISVANE_SANITIZER_HEAPS
#define BRISVANE_GLIBC_HEAPS 1
#else
#define BRISVANE_GLIBC_HEAPS 0
#endif
