#include "ui/printformat.h"

#include <cstring>

#include "host/os.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits; false when their value is over kPrintFormatWidest
// (counted without overflow, however many digits there are).
bool SkipNumber(const char*& p) {
  int value = 0;
  bool fits = true;
  for (; IsDigit(*p); ++p) {
    value = value * 10 + (*p - '0');
    if (value > kPrintFormatWidest) {
      fits = false;
      value = kPrintFormatWidest + 1;
    }
  }
  return fits;
}

}  // namespace

PrintFormatCheck PrintFormat_Check(const char* format, PrintArg kind, int maxArgs) {
  const char* conversions = kind == PrintArg::INTEGER ? "diuxXoc" : "fFeEgGaA";
  int count = 0;
  bool tooWide = false;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    // Flags, then the width, then the precision. A digit run after a '.' or
    // after the width is a further number the C library reads as such.
    while (*p != '\0' && std::strchr("-+ #0.123456789", *p) != nullptr) {
      if (IsDigit(*p) && *p != '0') {
        tooWide = !SkipNumber(p) || tooWide;
      } else if (*p == '.') {
        ++p;
        tooWide = !SkipNumber(p) || tooWide;
      } else {
        ++p;
      }
    }
    // Length modifiers that keep the argument an int or a double.
    while (*p == 'h' || *p == 'l') {
      if (kind == PrintArg::FLOATING && *p == 'h') return PrintFormatCheck::NOT_A_FORMAT;
      ++p;
    }
    if (*p == '\0' || std::strchr(conversions, *p) == nullptr) return PrintFormatCheck::NOT_A_FORMAT;
    // "%lc", "%ld" and the like take wider arguments than the element passes.
    if (p[-1] == 'l' && kind == PrintArg::INTEGER) return PrintFormatCheck::NOT_A_FORMAT;
    if (++count > maxArgs) return PrintFormatCheck::NOT_A_FORMAT;
  }
  return tooWide ? PrintFormatCheck::TOO_WIDE : PrintFormatCheck::TAKES;
}

void PrintFormat_ReportTooWide(const char* who, const char* format, unsigned char* reported) {
  if (*reported) return;
  *reported = 1;
  OSReport("%s - the format \"%s\" asks for a width or precision over %d; it is printed as it stands\n", who, format,
           kPrintFormatWidest);
}
