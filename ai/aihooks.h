// What the AI asks of the game above it: whether an in-game cutscene plays,
// the missions that list NPCs in their script tables, and the subtitles of
// spoken lines. The game installs the table at start-up; until it does (and
// for each entry left null), no cutscene plays, no mission lists an NPC and
// no subtitle shows.
#pragma once

#include "host/types.h"

class Mission;
namespace VM {
struct VMObject;
}

struct AiGameHooks {
  int (*isCutscenePlaying)();
  // The mission manager's current mission, or null.
  Mission* (*currentMission)();
  // Stores the NPC's table in the mission's "ai" sub-table under its name.
  void (*missionAddAi)(Mission* mission, u32 name, VM::VMObject* npcTable);
  // Mission::ClrAiTable: the mission forgets the NPC of that name.
  void (*missionClrAiTable)(Mission* mission, u32 name);
  // The subtitle manager: the localised string's timed lines start, or stop.
  void (*subtitleStart)(u32 stringId);
  void (*subtitleStop)();
};

// hooks must outlive their use; null restores the empty table.
void Ai_SetGameHooks(const AiGameHooks* hooks);
const AiGameHooks& Ai_GameHooks();
