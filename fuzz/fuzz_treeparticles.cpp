// A tree's particle set as an instance record carries it, over any bytes:
// the record's check, the particle entry's check, and for a set that passes,
// a tree in the tree manager (its bounds over every particle), culled, drawn
// into the recording layer and removed.
#include <cstdint>
#include <cstring>

#include "core/snipheap.h"
#include "render/components/treecomponent.h"
#include "render/rendermgr.h"
#include "render/treemgr.h"
#include "stream/rominstance.h"

namespace {

volatile f32 sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  Mem_InitCoreHeaps();
  const u32 bytes = static_cast<u32>((size + 127) & ~size_t{127});
  auto* block = static_cast<u8*>(_Mem_AllocAlign(bytes > 0 ? bytes : 128, ALIGN_128));
  if (block == nullptr) return 0;
  std::memset(block, 0, bytes > 0 ? bytes : 128);
  if (size > 0) std::memcpy(block, data, size);
  auto* record = reinterpret_cast<RomInstance*>(block);
  if (RomInstance_FitsData(record, bytes)) {
    if (const RomTreeParticles* set = RomInstance_TreeParticles(record, "fuzz")) {
      TreeMgr::Create();
      Mtx_t place{};
      for (int i = 0; i < 4; ++i) place.m[i][i] = 1.0f;
      if (TreeBase* tree = TreeMgr::AddTree(&place, set)) {
        sink = sink + tree->Radius() + tree->Centre().y;
        TreeMgr::Update(1.0f / 60.0f);
      }
      TreeMgr::Destroy();
    }
  }
  Mem_Free(block);
  return 0;
}
