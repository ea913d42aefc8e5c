// Named heaps laid in place inside memory blocks, the current-heap push stack
// and the allocation entry points of the engine.
//
// A heap's header sits at the start of its own block, followed by a circular,
// address-ordered ring of free blocks. Allocation is best fit, cut from the top
// end of the chosen free block, with an 8-byte header in front of every block;
// freeing merges with both neighbours. Every field that holds an address is a
// 32-bit arena offset, so the header sizes and placement arithmetic are the same
// as on the console.
#pragma once

#include <cstddef>

#include "host/arena.h"
#include "host/types.h"

// An alignment exponent: the alignment is 1 << value.
using Align_t = s32;
constexpr Align_t ALIGN_8 = 3;
constexpr Align_t ALIGN_16 = 4;
constexpr Align_t ALIGN_32 = 5;
constexpr Align_t ALIGN_64 = 6;
constexpr Align_t ALIGN_128 = 7;

// Header of a free block: the next free block in the ring and the payload bytes
// that follow this header.
struct FreeBlock {
  host::ArenaRef<FreeBlock> next;
  u32 size;
};

struct Heap;

// Header in front of every allocated block: the heap it came from and its
// payload size (alignment padding included).
struct BlockHeader {
  host::ArenaRef<Heap> owner;
  u32 size;
};

constexpr u32 HEAP_FLAG_TRACKING = 1;
// Freed blocks wait in the quarantine before reuse (the core heaps and the
// heaps made inside a heap; builds under AddressSanitizer only).
constexpr u32 HEAP_FLAG_QUARANTINE = 2;

struct Heap {
  char name[24];                    // at most 23 characters, always terminated
  host::ArenaRef<Heap> nextHeap;    // tried after this one by the entry points
  u32 flags;                        // HEAP_FLAG_TRACKING, HEAP_FLAG_QUARANTINE
  host::ArenaRef<u8> base;          // the block's address (this header's own)
  u32 size;                         // bytes of the whole block, header included
  u32 used;                         // bytes handed out, headers and padding included
  u32 lowestFree;                   // low-water mark of size - used - 64
  Align_t defaultAlign;             // ALIGN_8
  host::ArenaRef<FreeBlock> rover;  // where the free ring is entered
  FreeBlock firstFree;              // header of the initial free block
};

static_assert(sizeof(FreeBlock) == 8 && sizeof(BlockHeader) == 8);
static_assert(offsetof(Heap, firstFree) == 56 && sizeof(Heap) == 64);

// Heaps.
Heap* Heap_NewInPlace(void* mem, u32 size, const char* name);
Heap* Heap_NewInMem1(u32 size, const char* name, Align_t align);
Heap* Heap_NewInMem2(u32 size, const char* name, Align_t align);
void Heap_Delete(Heap* heap);
void* Heap_Base(Heap* heap);
void Heap_DisableTracking(Heap* heap);

void* Heap_Alloc(Heap* heap, u32 size);
void* Heap_AllocAlign(Heap* heap, u32 size, Align_t align);
// Returns a block to the heap named in its header; null is ignored.
void Heap_Free(void* p);

// Current heap selection: a non-null heap is pushed and becomes current; null
// pops back to the heap below it (nothing happens when nothing is pushed).
void Mem_SetHeap(Heap* heap);
Heap* Mem_GetHeap();
Heap* Mem_GetCore2Heap();

// Entry points over the current heap (or the core2 heap), following the
// next-heap links. Each returns null after "Error NO MEMORY" when none has room.
void* _Mem_Alloc(u32 size);
void* _Mem_AllocAlign(u32 size, Align_t align);
void* _Mem2_Alloc(u32 size);
void* _Mem2_AllocAlign(u32 size, Align_t align);
void Mem_Free(void* p);

// The C library allocator's system hooks: 32-byte aligned, set up the core
// heaps when they are missing.
void* OMBRIL_sys_alloc(u32 size);
void OMBRIL_sys_free(void* p);

// Lays the two core heaps in the arena on first call ("core1 Heap" in MEM1 and
// "core2 - Heap" in MEM2); later calls do nothing.
void Mem_InitCoreHeaps();

// Tiny heaps: true when the environment variable BRISVANE_TINY_HEAPS is 1.
// Then the core heaps get half their size and the stream block heap and the
// physics heap a quarter, so that running out of memory shows early while the
// start-up heaps still fit (the tests run so a second time).
bool Mem_TinyHeaps();

// Under AddressSanitizer a freed block of the core heaps, or of a heap made
// inside a heap, is poisoned and waits in a small quarantine before its heap
// may hand it out again, so that a use after free is reported as one rather
// than landing in the block's next owner (core/heapquarantine.h). A heap out of
// room takes its held blocks back first. Without the sanitizer nothing is held.
// Mem_SetQuarantineBlocks sets the most blocks held (0: none) and returns the
// previous setting; Mem_DrainQuarantine returns every held block to its heap.
u32 Mem_SetQuarantineBlocks(u32 blocks);
void Mem_DrainQuarantine();

// Allocation failure injection: the n-th allocation from now (1 = the next one)
// fails as if its heap were full; 0 turns it off. Every heap allocation counts.
void Mem_FailAllocation(u32 n);

extern Heap* Mem_apPushedHeap[20];
extern s32 Mem_iPushed;
extern s32 __OMBRIL_InitSetup;

// Engine classes allocate through these: heap-routed new and delete over the
// current heap with 16-byte alignment. Allocation failure yields null (the
// operators are noexcept, so the constructor is skipped), never an exception.
// The global operator new is left alone for the libraries' own threads.
struct HeapAllocated {
  static void* operator new(std::size_t size) noexcept;
  static void* operator new[](std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
};
