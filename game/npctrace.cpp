/*
 * Writes one line a frame for each NPC with a body, taken from the spatial manager's active,
 * frozen and dying lists. Between frames an observer on AiVoManager counts the voice lines
 * started, and NpcTrace_Frame prints those running totals beside each NPC's state. The totals are
 * keyed by name id, so NPCs sharing a name share their counts. They last until the trace is
 * closed.
 */
#include "game/npctrace.h"

#include <cstdio>
#include <map>

#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "ai/aivomanager.h"
#include "character/personsim.h"
#include "entity/componentcontainer.h"
#include "game/boot_all.h"
#include "game/tracefile.h"
#include "script/vm.h"

namespace {

std::FILE* sNpcFile = nullptr;

// Voice lines each NPC (by name) started, and the subtitles they showed.
struct Voice {
  unsigned lines = 0;
  unsigned subtitles = 0;
};
std::map<u32, Voice> sVoices;

// The speaker is known only by the address of its position, so it is matched against each active
// body's mvPos by pointer, not by coordinates. A speaker outside the active list is not counted.
void LineStarted(const V_t* speaker, u32, u32 subtitle) {
  const AiSpatialMgr* m = AiSpatialMgr::spAiSpatialMgr;
  if (m == nullptr) return;
  for (int i = 0; i < m->mnActive; ++i) {
    const PersonSim* body = m->mapActive[i]->mVars.mpPersonSim;
    if (body == nullptr || &body->mvPos != speaker) continue;
    Voice& v = sVoices[m->mapActive[i]->mVars.mnName];
    ++v.lines;
    if (subtitle != 0) ++v.subtitles;
    return;
  }
}

void Lines(AiNpc* const* list, int count, char kind) {
  for (int i = 0; i < count; ++i) {
    const AiNpc* npc = list[i];
    const PersonSim* body = npc->mVars.mpPersonSim;
    if (body == nullptr) continue;
    const AiGoalMgr& goals = npc->mGoalMgr;
    const VM::VMObject* goal = goals.mCurrent.mpFunction;
    const u32 goalName = goal != nullptr ? VM::GetFunctionData(goal)->nameId : 0;
    // Looking up an NPC that has not spoken adds an entry with zero counts.
    const Voice& voice = sVoices[npc->mVars.mnName];
    // After the plan step come the sector, the voice line and subtitle counts and the health,
    // which makes 13 fields; a held object adds three more.
    std::fprintf(sNpcFile, "%u %08X %c %d %.3f %.3f %.3f %08X %d %08X %u %u %.3f", Brontavel_FramesRun() + 1,
                 npc->mVars.mnName, kind, body->mnState, body->mvPos.x, body->mvPos.y, body->mvPos.z, goalName,
                 goals.mPlan.CurrentStep(), npc->mVars.mnSector, voice.lines, voice.subtitles, body->mfHealth);
    if (const ComponentContainer* held = body->mapWeapon[PersonSim::kWeaponRightHand]) {
      const V_t at = held->GetWorldPosition();
      std::fprintf(sNpcFile, " %.3f %.3f %.3f", at.x, at.y, at.z);
    }
    std::fputc('\n', sNpcFile);
  }
}

}  // namespace

bool NpcTrace_Open(const char* path) {
  NpcTrace_Close();
  sNpcFile = TraceFile_Open(path);
  if (sNpcFile != nullptr) AiVoManager::AddLineStartedObserver(LineStarted);
  return sNpcFile != nullptr;
}

bool NpcTrace_Close() {
  const bool written = TraceFile_Close(sNpcFile, "NPC");
  // Removed before the counts are cleared, so that the next trace starts from zero.
  AiVoManager::RemoveLineStartedObserver(LineStarted);
  sVoices.clear();
  return written;
}

void NpcTrace_Frame() {
  const AiSpatialMgr* m = AiSpatialMgr::spAiSpatialMgr;
  if (sNpcFile == nullptr || m == nullptr) return;
  Lines(m->mapActive, m->mnActive, 'a');
  Lines(m->mapFrozen, m->mnFrozen, 'f');
  Lines(m->mapDying, m->mnDying, 'd');
  std::fflush(sNpcFile);
}
