// Byte order of loaded 16-bit arrays.
#pragma once

#include "host/types.h"

// Swaps the two bytes of each of count 16-bit values in place.
void u16Array_FlipEndianess(u16* array, int count);
