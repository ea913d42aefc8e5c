// A texture file from the disc, over any bytes: every image the reader finds
// lies inside the file, and its bytes are read.
#include <cstdint>

#include "host/tpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const u32 length = static_cast<u32>(size);
  const s32 count = TPLBind(data, length);
  u32 sum = 0;
  for (s32 i = 0; i < count && i < 64; ++i) {
    TPLImage image = {};
    if (!TPLGet(data, length, static_cast<u32>(i), &image)) continue;
    if (image.data < data || image.data + image.dataSize > data + size) __builtin_trap();
    for (u32 b = 0; b < image.dataSize; b += 61) sum += image.data[b];
  }
  return static_cast<int>(sum & 0);
}
