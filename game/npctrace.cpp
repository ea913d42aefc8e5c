#include "game/npctrace.h"

#include <cstdio>

#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "character/personsim.h"
#include "entity/componentcontainer.h"
#include "game/boot_all.h"
#include "script/vm.h"

namespace {

std::FILE* sFile = nullptr;

void Lines(AiNpc* const* list, int count, char kind) {
  for (int i = 0; i < count; ++i) {
    const AiNpc* npc = list[i];
    const PersonSim* body = npc->mVars.mpPersonSim;
    if (body == nullptr) continue;
    const AiGoalMgr& goals = npc->mGoalMgr;
    const VM::VMObject* goal = goals.mCurrent.mpFunction;
    const u32 goalName = goal != nullptr ? VM::GetFunctionData(goal)->nameId : 0;
    std::fprintf(sFile, "%u %08X %c %d %.3f %.3f %.3f %08X %d %08X", Brontavel_FramesRun() + 1, npc->mVars.mnName,
                 kind, body->mnState, body->mvPos.x, body->mvPos.y, body->mvPos.z, goalName, goals.mPlan.CurrentStep(),
                 npc->mVars.mnSector);
    if (const ComponentContainer* held = body->mapWeapon[PersonSim::kWeaponRightHand]) {
      const V_t at = held->GetWorldPosition();
      std::fprintf(sFile, " %.3f %.3f %.3f", at.x, at.y, at.z);
    }
    std::fputc('\n', sFile);
  }
}

}  // namespace

bool NpcTrace_Open(const char* path) {
  NpcTrace_Close();
  sFile = std::fopen(path, "w");
  return sFile != nullptr;
}

void NpcTrace_Close() {
  if (sFile != nullptr) std::fclose(sFile);
  sFile = nullptr;
}

void NpcTrace_Frame() {
  const AiSpatialMgr* m = AiSpatialMgr::spAiSpatialMgr;
  if (sFile == nullptr || m == nullptr) return;
  Lines(m->mapActive, m->mnActive, 'a');
  Lines(m->mapFrozen, m->mnFrozen, 'f');
  Lines(m->mapDying, m->mnDying, 'd');
  std::fflush(sFile);
}
