// Engine heap against the C library's allocator on the same mixed workload:
// blocks of varied size allocated and freed out of order, as managers do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/snipheap.h"

namespace {

constexpr int kLive = 256;

template <class Alloc, class Free>
void MixedWorkload(benchmark::State& state, Alloc alloc, Free free) {
  std::vector<void*> live(kLive, nullptr);
  u32 seed = 12345;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    const int slot = static_cast<int>(seed >> 24) % kLive;
    if (live[slot] != nullptr) free(live[slot]);
    live[slot] = alloc(16 + (seed >> 8) % 512);
    benchmark::DoNotOptimize(live[slot]);
  }
  for (void* p : live)
    if (p != nullptr) free(p);
}

void BM_EngineHeap(benchmark::State& state) {
  Mem_InitCoreHeaps();
  MixedWorkload(state, [](u32 n) { return _Mem_Alloc(n); }, [](void* p) { Mem_Free(p); });
}
BENCHMARK(BM_EngineHeap);

void BM_CLibraryMalloc(benchmark::State& state) {
  MixedWorkload(state, [](u32 n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_CLibraryMalloc);

}  // namespace
