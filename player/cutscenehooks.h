// What the cutscene components ask of the layers above them: the cutscene
// player of the game flow (start and stop a cutscene), the game's time scale
// (a camera note sets it), and the non-player characters that act in a
// cutscene (found by name, put into and out of cutscene mode). Game flow
// installs them at start-up; without them a cutscene never starts, the time
// scale stays and no character is found by name.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class CutsceneComponent;
class PersonSim;

struct CutsceneHooks {
  void (*start)(CutsceneComponent* cutscene);
  void (*stop)(int immediate, CutsceneComponent* cutscene);
  void (*setTimeMultiplier)(float multiplier);
  // The person of the non-player character of that name, or null.
  PersonSim* (*findNpcPerson)(u32 name);
  // Cutscene mode of the character of that name (placed there when beam is
  // non-zero); nothing when no character has the name.
  void (*npcEnterCutsceneMode)(u32 name, const V_t* position, float angle, int beam);
  void (*npcExitCutsceneMode)(u32 name, const V_t* position, float angle, int beam);
};

// Kept by address; null removes them.
void Cutscene_SetHooks(const CutsceneHooks* hooks);

void Cutscene_Start(CutsceneComponent* cutscene);
void Cutscene_Stop(int immediate, CutsceneComponent* cutscene);
void Cutscene_SetTimeMultiplier(float multiplier);
PersonSim* Cutscene_FindNpcPerson(u32 name);
void Cutscene_NpcEnterCutsceneMode(u32 name, const V_t* position, float angle, int beam);
void Cutscene_NpcExitCutsceneMode(u32 name, const V_t* position, float angle, int beam);
