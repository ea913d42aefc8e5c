// Freed blocks of the engine's heaps held back before reuse, in the builds
// under AddressSanitizer.
//
// A freed block's payload is poisoned at once, but a block handed straight
// back to its heap is soon handed out again, and a read through a stale
// pointer then lands in the new owner's data without a report. So a freed
// block first waits here, poisoned whole (header included, which also makes a
// second free of it a reported fault), and only returns to its heap when newer
// blocks push it out or its heap runs out of room. The quarantine is small: a
// few hundred blocks and at most 1 MB; bigger blocks return at once.
//
// Only heaps that live as long as their blocks may be held (the core heaps and
// the heaps made inside them) have their blocks held. A block whose memory
// goes as a whole (freed, or a heap laid over it again) loses its held blocks
// first: nothing is ever written into memory that has changed owner.
#pragma once

#include <cstdint>

#include "host/types.h"

struct BlockHeader;

namespace HeapQuarantine {

// Whether blocks are held at all: only under AddressSanitizer.
bool Enabled();

// Holds a block of `bytes` (its header included); the blocks it pushes out go
// to `release`. False when the block is not held (too big, or no quarantine).
bool Hold(BlockHeader* header, u32 bytes, void (*release)(BlockHeader*));

// Drops, unreleased, the held blocks lying in [begin, end).
void Forget(uintptr_t begin, uintptr_t end);

// Releases every held block; false when none was held.
bool Drain(void (*release)(BlockHeader*));

// Sets the most blocks held (0 turns holding off, after draining) and returns
// the previous setting.
u32 SetCapacity(u32 blocks, void (*release)(BlockHeader*));

}  // namespace HeapQuarantine
