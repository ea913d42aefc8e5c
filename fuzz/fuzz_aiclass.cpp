// The NPCs' class descriptors over any file, as text and as binary: the
// "aiclass" type registered as the game registers it (its faction and object
// masks read by the trigger names' parser), every record found read whole
// the way an NPC reads it, then the manager torn down.
#include <cstdint>

#include "ai/aiclassdesc.h"
#include "core/descmgr.h"
#include "fuzz/descinput.h"
#include "core/snipheap.h"

namespace {

volatile f32 sink;

void ReadClass(const AiClassDesc* d) {
  sink = sink + d->hfov + d->vfovupper + d->vfovlower + d->range + d->time + d->lookahead;
  const u32 masks = d->friendsFaction | d->enemiesFaction | d->neutralFaction | d->friendsObjects |
                    d->enemiesObjects | d->neutralObjects;
  sink = sink + static_cast<f32>((masks ^ d->goalsFunction ^ d->goalsInit) & 0xFF) +
         static_cast<f32>(d->useturnanimations.get() & 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  AiDesc_Register();
  LoadDescriptorInput(data, size);
  void* records[DescMgr::kMaxRecords];
  const int n = DescMgr::FindAllByType(static_cast<int>(kAiClassDescTypeId), records, DescMgr::kMaxRecords);
  for (int i = 0; i < n; ++i) ReadClass(static_cast<const AiClassDesc*>(records[i]));
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
