// The combat descriptors over any file, as text and as binary: the
// "attackdefinition" type (its trigger buttons read by name), "lockonmgr" and
// "cameraaim", every record read the way its users read it: an attack and
// its follow-ups looked up through their clamped count, and the trigger
// buttons written back as names.
#include <cstdint>

#include "character/attackdefinition.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "fuzz/descinput.h"
#include "core/snipheap.h"
#include "player/attackdefinitiondesc.h"
#include "player/cameradescs.h"
#include "player/lockonmgr.h"

namespace {

volatile f32 sink;

void ReadAttack(const AttackDefinitionDesc* d) {
  sink = sink + d->movedist + d->dmgmultiplier + d->attackRange + static_cast<f32>(d->triggerbuttons.get() & 0xFF);
  for (const AttackLimbDesc& limb : d->limbs) sink = sink + static_cast<f32>(limb.weapontype.get() & 0xFF);
  char names[256];
  AttackDefinitionBitField_ParseBitFieldToStr(static_cast<int>(d->triggerbuttons.get()), names, sizeof names);
  sink = sink + static_cast<f32>(names[0]);
  const int next = AttackDefinitionDesc_NextCount(*d);
  for (int j = 0; j < next; ++j) {
    AttackDefinition follow(static_cast<int>(d->nextattacks[j].attackdef.get()));
    if (follow.Desc() != nullptr) sink = sink + follow.MoveDist() + static_cast<f32>(follow.ActivatesEffect(j));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  AttackDefinitionDesc_Register();
  LockOnMgrDesc_Register();
  CamAimDesc_Register();
  LoadDescriptorInput(data, size);
  void* records[DescMgr::kMaxRecords];
  int n = DescMgr::FindAllByType(static_cast<int>(kAttackDefinitionTypeId), records, DescMgr::kMaxRecords);
  for (int i = 0; i < n; ++i) ReadAttack(static_cast<const AttackDefinitionDesc*>(records[i]));
  if (const auto* lock = static_cast<const LockOnMgrDesc*>(DescMgr::FindName("lockonmgr", static_cast<int>(Halvoran::Crc32("lockonmgr").Value())))) {
    sink = sink + lock->timetoleavewithoutlockon + lock->timetowaitforplayerinput + lock->timetomovetotarget;
  }
  const CameraAimDesc* aim = CamAimDesc_Find();
  sink = sink + aim->campos[0] + aim->focuspos[2] + aim->minpitch + aim->maxpitch + aim->switchratio;
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
