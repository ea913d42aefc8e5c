// A city cell record as its entry resolves it: checked against the bytes
// read (in a heap block of exactly that size), relocated, then every list it
// names walked, each inside the record, and a point tested against its planes.
#include <cstdint>
#include <cstring>

#include "core/snipheap.h"
#include "stream/citygridcell.h"

namespace {

template <class T>
void Walk(const T* list, u64 count, const u8* begin, u32 size) {
  const auto* at = reinterpret_cast<const u8*>(list);
  if (count == 0) return;
  if (at < begin || at + count * sizeof(T) > begin + size) __builtin_trap();  // a list outside the record passed
  volatile u32 sum = 0;
  for (u64 i = 0; i < count; ++i) sum = sum + static_cast<u32>(list[i].get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  if (size > 0x40000) return 0;
  const auto bytes = static_cast<u32>(size);
  auto* block = static_cast<u8*>(_Mem_AllocAlign(bytes > 0 ? bytes : 1, ALIGN_32));
  if (block == nullptr) return 0;
  std::memcpy(block, data, size);
  auto* cell = reinterpret_cast<CityGridCell*>(block);
  if (CityGridCell_Check(cell, bytes) == nullptr) {
    CityGridCell_Relocate(cell);
    const auto* planes = reinterpret_cast<const u8*>(cell->planes.get());
    if (cell->numPlanes > 0 && (planes < block || planes + 16u * cell->numPlanes > block + bytes)) __builtin_trap();
    Walk(cell->neighbours.get(), cell->numNeighbours, block, bytes);
    for (int i = 0; i < CELL_NUM_LISTS; ++i) {
      Walk(cell->lists[i].get(), cell->counts[i].total, block, bytes);
      Walk(cell->releaseLists[i].get(), cell->releaseLengths[i], block, bytes);
    }
    Walk(cell->extras.get(), cell->numExtras, block, bytes);
    for (u32 v = 0; v < cell->numViews; ++v) {
      const CellView* view = CityGridCell_View(cell, v);
      Walk(&view->count, 1, block, bytes);
      Walk(CityGridCell_ViewIndices(view), view->count, block, bytes);
    }
    const V_t point{1, 2, 3};
    CityGridCell_IsInside(cell, &point);
  }
  Mem_Free(block);
  return 0;
}
