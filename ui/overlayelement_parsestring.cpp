// The value fields of an element's text: "@", a digit naming the value, and
// four characters of printf format for it.
#include <cstdio>
#include <cstring>

#include "ui/overlayelement.h"

// "@d" followed by a four-character printf format prints values[d]. The
// digit must name one of the values given (anything else prints nothing)
// and the printed text is cut to what out can hold.
void OverlayElement::ParseString(char* out, u32 outSize, const char* in, const float* values, int numValues) {
  if (out == nullptr || outSize == 0) return;
  u32 used = 0;
  out[0] = '\0';
  auto append = [&](const char* text, u32 length) {
    const u32 room = outSize - 1 - used;
    if (length > room) length = room;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
  };
  if (in == nullptr) return;
  while (*in != '\0') {
    if (*in != '@') {
      append(in, 1);
      ++in;
      continue;
    }
    // The field: '@', a digit, then up to four format characters.
    char field[6] = {};
    int length = 0;
    while (length < 6 && in[length] != '\0') {
      field[length] = in[length];
      ++length;
    }
    in += length;
    if (length < 2) continue;
    const int index = field[1] - '0';
    if (index < 0 || index > 9 || values == nullptr || index >= numValues) continue;
    char format[5] = {};
    std::memcpy(format, field + 2, static_cast<size_t>(length - 2));
    // A format with no conversion of a floating value prints its text alone.
    const char* percent = std::strchr(format, '%');
    bool floating = false;
    if (percent != nullptr) {
      const char* c = percent + 1;
      while (*c == '.' || (*c >= '0' && *c <= '9') || *c == '-' || *c == '+' || *c == ' ' || *c == '#') ++c;
      floating = *c == 'f' || *c == 'e' || *c == 'g' || *c == 'F' || *c == 'E' || *c == 'G';
      // Only one conversion: a second '%' would read a value not passed.
      if (std::strchr(c, '%') != nullptr) floating = false;
    }
    char printed[28];
    int n = 0;
    if (floating) {
      n = std::snprintf(printed, sizeof printed, format, static_cast<double>(values[index]));
    } else if (percent == nullptr) {
      n = std::snprintf(printed, sizeof printed, "%s", format);
    }
    if (n > 0) append(printed, static_cast<u32>(n) < sizeof printed ? static_cast<u32>(n) : sizeof printed - 1);
  }
}
