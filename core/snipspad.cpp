/*
 * Hands out scratch memory by moving one cursor through a single block, which the first request
 * creates. Nothing is given back: after the cursor returns to the start, new requests overwrite
 * old ones.
 */
#include "core/snipspad.h"

#include "core/snipheap.h"
#include "host/os.h"

namespace {
ScratchPad* spScratch = nullptr;

bool Spad_Create() {
  auto* pad = static_cast<ScratchPad*>(_Mem_Alloc(sizeof(ScratchPad)));
  if (pad == nullptr) return false;
  auto* block = static_cast<u8*>(_Mem_AllocAlign(SPAD_SIZE, ALIGN_32));
  if (block == nullptr) {
    Mem_Free(pad);
    return false;
  }
  pad->base.set(block);
  pad->size = SPAD_SIZE;
  pad->cursor.set(block);
  pad->lastSize = 0;
  spScratch = pad;
  return true;
}
}  // namespace

void* Spad_Alloc(u32 size) {
  if (spScratch == nullptr && !Spad_Create()) return nullptr;
  if (size > SPAD_SIZE) {
    // Could never fit: handing out the ring's start would run past its end.
    OSReport("Spad_Alloc: %u bytes do not fit in the %u-byte scratch ring\n", size, SPAD_SIZE);
    return nullptr;
  }
  const u32 n = (size + 15) & ~15u;
  u8* base = spScratch->base.get();
  u8* cursor = spScratch->cursor.get();
  // Ending exactly at the ring's end also counts as not fitting: 16 bytes asked for at offset
  // 16368 come from offset 0.
  if (cursor + n >= base + SPAD_SIZE) cursor = base;
  spScratch->cursor.set(cursor + n);
  spScratch->lastSize = n;
  return cursor;
}
