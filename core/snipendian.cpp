/*
 * Reverses each 16-bit value in place; a zero or negative count changes nothing.
 */
#include "core/snipendian.h"

#include "host/bigendian.h"

void u16Array_FlipEndianess(u16* array, int count) {
  for (int i = 0; i < count; ++i) array[i] = host::ByteSwap(array[i]);
}
