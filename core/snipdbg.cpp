#include "core/snipdbg.h"

#include <cstdarg>

#include "host/os.h"

// Goes to the program's log, like every other report.
void DbgPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OSVReport(format, args);
  va_end(args);
}
