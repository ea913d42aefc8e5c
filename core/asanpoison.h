#pragma once

// BRISVANE_ASAN is 1 in a build under AddressSanitizer, whichever compiler made
// it: GCC announces the sanitizer with __SANITIZE_ADDRESS__, Clang through
// __has_feature. The heaps poison the blocks they hold free only then.

#if defined(__SANITIZE_ADDRESS__)
#define BRISVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRISVANE_ASAN 1
#endif
#endif

#ifndef BRISVANE_ASAN
#define BRISVANE_ASAN 0
#endif

#if BRISVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif
