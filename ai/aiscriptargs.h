// Shared by the AI's plan-building script functions (aiscriptactions.cpp and
// aiscriptmoves.cpp): the running NPC, argument reading and appending.
#pragma once

#include "ai/actionbase.h"
#include "ai/ainpc.h"
#include "script/nativeargs.h"

namespace aiscript {

// The NPC whose goal manager runs; null (reported) outside its goal, init
// and plan functions.
AiNpc* RunningNpc(const char* function);
// The NPC's name for messages.
const char* NpcName(const AiNpc* npc);
// Appends to the NPC's plan; an action the full pool could not make is
// reported and nothing is appended.
void Append(AiNpc* npc, ActionBase* action);

// A number argument (float), or the default when it is missing or not a number.
using VM::Number;
// A number argument truncated toward zero (saturating), or the default.
using VM::Int;
// An argument's value word as it is (ids, Booleans), 0 when missing.
inline u32 Raw(int nArgs, int slot) { return VM::Word(nArgs, slot); }

// An entry or a position table.
struct Target {
  AiWorldDbEntry* entry = nullptr;
  bool isPosition = false;
  V_t position{0, 0, 0};
};
Target ReadTarget(int nArgs, int slot);

}  // namespace aiscript

// The movement functions (mov_, macro_), in aiscriptmoves.cpp.
struct AiScriptMoves {
  static void DMacroMoveToFace(int nArgs, int retSlot);
  static void DInteract(int nArgs, int retSlot);
  static void DMoveTo(int nArgs, int retSlot);
  static void DMoveToFlexible(int nArgs, int retSlot);
  static void DRunAwayTo(int nArgs, int retSlot);
  static void DDirectMoveTo(int nArgs, int retSlot);
  static void DSetPos(int nArgs, int retSlot);
  static void DSetPosBackOff(int nArgs, int retSlot);
  static void DSetPosClosest(int nArgs, int retSlot);
  static void DSetPosHome(int nArgs, int retSlot);
  static void DSetPosInteract(int nArgs, int retSlot);
  static void DJumpTo(int nArgs, int retSlot);
};
