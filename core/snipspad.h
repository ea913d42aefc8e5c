// The scratch ring: 16 KB of short-lived memory handed out in 16-byte steps,
// going back to its start when a request does not fit before its end.
#pragma once

#include "host/arena.h"
#include "host/types.h"

constexpr u32 SPAD_SIZE = 16384;

struct ScratchPad {
  host::ArenaRef<u8> base;
  u32 size;
  host::ArenaRef<u8> cursor;
  u32 lastSize;
};

// Hands out size bytes rounded up to 16; the first call creates the ring from
// the current heap. A request larger than the ring gets null and a message.
void* Spad_Alloc(u32 size);
