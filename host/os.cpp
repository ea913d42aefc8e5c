#include "host/os.h"

#include <cstdarg>
#include <cstdio>

#include "host/arena.h"

void OSInit() { host::Arena_Init(); }

void OSReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}
