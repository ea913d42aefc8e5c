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
//   case passed). The driver carries no symbols, so its frames have no names
//   to match, only its module. What naming the module hides: a block
//   allocated while the driver runs one of its calls, whenever the leak
//   checker's stack (taken by frame pointers) reaches through the driver's
//   frames, which it can. The engine gives the driver no callback, so none of
//   its own code runs there: a block the engine makes for OpenGL (a texture's
//   pixels, a buffer's data) and loses has the engine's frames only and is
//   still reported (tests/host/gx/glleak_test.cpp). What the checker cannot
//   see at all, with or without this line: an OpenGL object, buffer or
//   context the engine never deletes, which the driver keeps reachable from
//   its display to the end (the program never ends the display; were it
//   ended, the driver's module would be unloaded first and its frames would
//   show no module either).
// - libdbus leaves a block of about a kilobyte (from its own realloc) behind
//   after SDL has used the session bus for a window: a run in a window under
//   the sanitizers reports it at exit. The engine never calls libdbus itself;
//   SDL closes its connection but leaves the library's own state, which only
//   libdbus's global shutdown frees (a call for the program's last moment
//   that a library must not make).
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
         "leak:swrast_dri.so\n"
         "leak:libdbus-1.so\n";
}
#endif
