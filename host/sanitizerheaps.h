// Whether a sanitizer's allocator stands in for the C library's: its heaps
// keep freed blocks out of use for a while and are not glibc's, so what the
// engine does with glibc's heaps (trims, reserves) means nothing there.
#pragma once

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
