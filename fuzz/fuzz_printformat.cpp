// Texts from string tables and scripts that elements print as formats: the
// check must pass only formats that take the arguments the element hands
// over. The input's first byte chooses the kind and count; a text the check
// passes is then printed with those arguments, as the elements print it.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ui/printformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool floating = (data[0] & 0x80) != 0;
  const int count = data[0] % 5;
  std::vector<char> text(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);
  text.push_back('\0');
  char out[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  if (floating) {
    if (PrintFormat_Takes(text.data(), PrintArg::FLOATING, count > 1 ? 1 : count))
      std::snprintf(out, sizeof out, text.data(), 12.5);
  } else if (PrintFormat_Takes(text.data(), PrintArg::INTEGER, count)) {
    std::snprintf(out, sizeof out, text.data(), 1, 2, 3, 4);
  }
#pragma GCC diagnostic pop
  return 0;
}
