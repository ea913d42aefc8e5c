#include "player/cutscenehooks.h"

namespace {
const CutsceneHooks* sHooks = nullptr;
}

void Cutscene_SetHooks(const CutsceneHooks* hooks) { sHooks = hooks; }

void Cutscene_Start(CutsceneComponent* cutscene) {
  if (sHooks != nullptr && sHooks->start != nullptr) sHooks->start(cutscene);
}

void Cutscene_Stop(int immediate, CutsceneComponent* cutscene) {
  if (sHooks != nullptr && sHooks->stop != nullptr) sHooks->stop(immediate, cutscene);
}

void Cutscene_SetTimeMultiplier(float multiplier) {
  if (sHooks != nullptr && sHooks->setTimeMultiplier != nullptr) sHooks->setTimeMultiplier(multiplier);
}

PersonSim* Cutscene_FindNpcPerson(u32 name) {
  return sHooks != nullptr && sHooks->findNpcPerson != nullptr ? sHooks->findNpcPerson(name) : nullptr;
}

void Cutscene_NpcEnterCutsceneMode(u32 name, const V_t* position, float angle, int beam) {
  if (sHooks != nullptr && sHooks->npcEnterCutsceneMode != nullptr) sHooks->npcEnterCutsceneMode(name, position, angle, beam);
}

void Cutscene_NpcExitCutsceneMode(u32 name, const V_t* position, float angle, int beam) {
  if (sHooks != nullptr && sHooks->npcExitCutsceneMode != nullptr) sHooks->npcExitCutsceneMode(name, position, angle, beam);
}
