#include "ui/printformat.h"

#include <cstddef>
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
    // Length modifiers: only those that keep the argument an int ("h",
    // "hh") or a double ("l") pass. "%ld" and "%lc" read a long, "%llf" and
    // "%Lf" a long double, where the element passes an int or a double.
    const char* modifiers = p;
    while (std::strchr("hlLqjzt", *p) != nullptr && *p != '\0') ++p;
    const std::size_t length = static_cast<std::size_t>(p - modifiers);
    if (*p == '\0' || std::strchr(conversions, *p) == nullptr) return PrintFormatCheck::NOT_A_FORMAT;
    const bool keeps = length == 0 ||
                       (kind == PrintArg::INTEGER ? std::strncmp(modifiers, "hh", length) == 0 && length <= 2
                                                  : length == 1 && *modifiers == 'l');
    if (!keeps) return PrintFormatCheck::ARGUMENT_SIZE;
    if (++count > maxArgs) return PrintFormatCheck::NOT_A_FORMAT;
  }
  return tooWide ? PrintFormatCheck::TOO_WIDE : PrintFormatCheck::TAKES;
}

void PrintFormat_Report(const char* who, const char* format, PrintFormatCheck check, unsigned char* reported) {
  if (*reported || (check != PrintFormatCheck::TOO_WIDE && check != PrintFormatCheck::ARGUMENT_SIZE)) return;
  *reported = 1;
  if (check == PrintFormatCheck::TOO_WIDE) {
    OSReport("%s - the format \"%s\" asks for a width or precision over %d; it is printed as it stands\n", who,
             format, kPrintFormatWidest);
  } else {
    OSReport("%s - the format \"%s\" reads an argument of another size than it is given (a length modifier); it is "
             "printed as it stands\n",
             who, format);
  }
}
