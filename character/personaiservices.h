// What persons use of the AI: voice-over lines, and the map sectors and ground
// planes that an AI character keeps for the person it controls. The AI lies
// above this library: the program installs its voice-over manager and map
// areas at start-up (AiNpc_InstallPersonServices). A program without the AI
// (a test of persons alone) keeps the empty table, in which every call does
// nothing: no line is played and an AI character's sector stays as it is.
#pragma once

#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/types.h"

class TalmyrObject;
namespace VM {
struct VMObject;
}

struct PersonAiServices {
  // Plays a voice-over line for the speaker whose position vector lives at
  // speakerPos (its address identifies the speaker).
  void (*playVO)(const V_t* speakerPos, TalmyrObject* owner, VM::VMObject* lookupTable, u32 lineId,
                 VM::VMObject* callback, bool forced);
  // Stops that speaker's line.
  void (*stopVO)(const V_t* speakerPos);
  // 1 when pos still lies in *sector; else stores the sector of pos and gives 0.
  int (*sectorTest)(const V_t* pos, unsigned* sector);
  void (*getGndPlane)(Plane* out, unsigned sector);
  // The current sector and ground plane an AI character keeps for its person.
  void (*characterMapState)(void* aiCharacter, unsigned** sector, Plane** groundPlane);
  // Refreshes the AI character's map-area edges for a sector.
  void (*updateMapAreaEdges)(void* aiCharacter, int sector);
};

// services must outlive their use; null restores the empty table.
void PersonSim_SetAiServices(const PersonAiServices* services);
const PersonAiServices& PersonSim_AiServices();
