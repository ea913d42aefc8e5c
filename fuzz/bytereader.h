// The fuzz input read front to back as bytes, big-endian words and floats;
// past its end everything reads as 0.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "host/types.h"

struct FuzzBytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  u32 Word() {
    u32 w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
    return w;
  }
  float Float() { return std::bit_cast<float>(Word()); }
};
