// Leaks of the system's libraries that the engine cannot mend, named to
// LeakSanitizer by the program itself, so that a build under it (with
// AddressSanitizer or alone) takes them as known wherever the program, a test
// or a fuzz target runs, without any setting in the environment: the
// sanitizer asks for the program's own suppressions through this function.
// Every executable of the project compiles this file in (see
// cmake/BrisvaneOptions.cmake), so each program defines it exactly once.
//
// - libsndfile leaves libvorbis's header state behind when the open of
//   damaged Ogg Vorbis data fails part-way, and returns nothing that could be
//   closed.
// - Mesa's software driver now and then leaves a few hundred bytes of its own
//   behind at exit (seen on a fresh machine, about one run in hundreds, every
//   case passed; its frames carry no names). Only the driver's module is named,
//   so a leak of the engine's that passes through it stays reported unless the
//   driver allocated it.
#if defined(__SANITIZE_ADDRESS__)
#define BRISVANE_KNOWN_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define BRISVANE_KNOWN_LEAKS 1
#endif
#endif

#ifdef BRISVANE_KNOWN_LEAKS
#include <sanitizer/lsan_interface.h>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:vorbis_info_init\n"
         "leak:swrast_dri.so\n";
}
#endif
