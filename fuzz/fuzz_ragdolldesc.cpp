// The "ragdoll" descriptor over any file, as text and as binary: the text
// reader brings each record into body space, and every record, from either
// form, is checked as the ragdoll checks it before building from it; a sound
// record's joints are then read through their body indices.
#include <cstdint>

#include "character/ragdolldesc.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "fuzz/descinput.h"

namespace {

void Exercise(const RagdollDesc_t* desc) {
  static volatile float sink;
  if (!RagdollDesc_Check(desc, nullptr)) return;
  float sum = 0.0f;
  for (u32 i = 0; i < desc->numRagdollConstraints.get(); ++i) {
    const RagdollConstraintDesc& c = desc->ragdollConstraints[i];
    sum += desc->bodies[c.bodyA.get()].mass.get() + desc->bodies[c.bodyB.get()].mass.get() + c.coneMin.get();
  }
  for (u32 i = 0; i < desc->numHingeConstraints.get(); ++i) {
    const RagdollHingeDesc& h = desc->hingeConstraints[i];
    sum += desc->bodies[h.bodyA.get()].halfExtents.get().x + desc->bodies[h.bodyB.get()].mass.get() + h.maxAngle.get();
  }
  sink = sink + sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  RagdollDesc_Register();
  LoadDescriptorInput(data, size);
  void* records[16];
  const int n = DescMgr::FindAllByType(static_cast<int>(kRagdollDescTypeId), records, 16);
  for (int i = 0; i < n; ++i) Exercise(static_cast<const RagdollDesc_t*>(records[i]));
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
