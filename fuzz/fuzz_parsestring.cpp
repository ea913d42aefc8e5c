// The text element's value fields ("@" digit and a four-character format)
// over any text, with the values and the output size taken from the input's
// first bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/overlayelement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int numValues = data[0] % 11;
  const uint32_t outSize = 1u + data[1];
  data += 2;
  size -= 2;
  float values[10] = {};
  for (int i = 0; i < numValues && size >= 4; ++i) {
    std::memcpy(&values[i], data, 4);
    data += 4;
    size -= 4;
  }
  std::vector<char> text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  text.push_back('\0');
  std::vector<char> out(outSize + 1, '\x7F');
  OverlayElement::ParseString(out.data(), outSize, text.data(), values, numValues);
  // The text is ended inside its buffer and nothing past it is touched.
  if (std::memchr(out.data(), 0, outSize) == nullptr || out[outSize] != '\x7F') __builtin_trap();
  return 0;
}
