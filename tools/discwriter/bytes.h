// Appending to the byte images the writers build.
#pragma once

#include <cstring>
#include <vector>

#include "host/bigendian.h"
#include "host/types.h"

namespace discwriter {

// Appends the bytes of a value as they lie in memory (a record of big-endian
// fields). The vector is grown, then copied into: GCC 12's optimiser takes an
// insert at the end of a freshly sized vector for an overflow (a false
// -Wstringop-overflow).
template <class T>
void AppendBytes(std::vector<u8>& out, const T& value) {
  const size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

// Appends a number in big-endian order.
inline void AppendBig16(std::vector<u8>& out, u16 value) { AppendBytes(out, be_u16(value)); }
inline void AppendBig32(std::vector<u8>& out, u32 value) { AppendBytes(out, be_u32(value)); }
inline void AppendBigFloat(std::vector<u8>& out, f32 value) { AppendBytes(out, be_f32(value)); }

}  // namespace discwriter
