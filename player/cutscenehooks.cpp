/*
 * Passes cutscene requests on to a table of functions installed from a higher layer, so that the
 * components need not know that layer. Each call checks both the table and its own entry, so a
 * partly filled table works: an empty entry makes its call do nothing, or find nobody.
 */
#include "player/cutscenehooks.h"

namespace {
// Borrowed, not owned: the table must stay alive until it is replaced or removed.
const CutsceneHooks* sCutsceneHooks = nullptr;
}

void Cutscene_SetHooks(const CutsceneHooks* hooks) { sCutsceneHooks = hooks; }

void Cutscene_Start(CutsceneComponent* cutscene) {
  if (sCutsceneHooks != nullptr && sCutsceneHooks->start != nullptr) sCutsceneHooks->start(cutscene);
}

void Cutscene_Stop(int immediate, CutsceneComponent* cutscene) {
  if (sCutsceneHooks != nullptr && sCutsceneHooks->stop != nullptr) sCutsceneHooks->stop(immediate, cutscene);
}

void Cutscene_SetTimeMultiplier(float multiplier) {
  if (sCutsceneHooks != nullptr && sCutsceneHooks->setTimeMultiplier != nullptr) sCutsceneHooks->setTimeMultiplier(multiplier);
}

PersonSim* Cutscene_FindNpcPerson(u32 name) {
  return sCutsceneHooks != nullptr && sCutsceneHooks->findNpcPerson != nullptr ? sCutsceneHooks->findNpcPerson(name) : nullptr;
}

void Cutscene_NpcEnterCutsceneMode(u32 name, const V_t* position, float angle, int beam) {
  if (sCutsceneHooks != nullptr && sCutsceneHooks->npcEnterCutsceneMode != nullptr) sCutsceneHooks->npcEnterCutsceneMode(name, position, angle, beam);
}

void Cutscene_NpcExitCutsceneMode(u32 name, const V_t* position, float angle, int beam) {
  if (sCutsceneHooks != nullptr && sCutsceneHooks->npcExitCutsceneMode != nullptr) sCutsceneHooks->npcExitCutsceneMode(name, position, angle, beam);
}
