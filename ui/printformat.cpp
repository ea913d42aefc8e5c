#include "ui/printformat.h"

#include <cstring>

bool PrintFormat_Takes(const char* format, PrintArg kind, int maxArgs) {
  const char* conversions = kind == PrintArg::INTEGER ? "diuxXoc" : "fFeEgGaA";
  int count = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    // Flags, width and precision.
    while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr) ++p;
    // Length modifiers that keep the argument an int or a double.
    while (*p == 'h' || *p == 'l') {
      if (kind == PrintArg::FLOATING && *p == 'h') return false;
      ++p;
    }
    if (*p == '\0' || std::strchr(conversions, *p) == nullptr) return false;
    // "%lc", "%ld" and the like take wider arguments than the element passes.
    if (p[-1] == 'l' && kind == PrintArg::INTEGER) return false;
    if (++count > maxArgs) return false;
  }
  return true;
}
