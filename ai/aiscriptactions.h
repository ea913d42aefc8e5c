// The script functions that goals and plan functions call: mov_ for moving
// and animation, act_ for acts on the world, gen_ for general plan steps,
// macro_ for a combined action, and mov_/act_creategoal to propose goals.
// Each works on the NPC whose goal manager runs (AiNpc::spAiNpc) and
// appends one action made in the action pool to its plan.
#pragma once

class AiScriptActions {
 public:
  // The 12 number constants (moods, stances, selectors) and the 29 functions.
  static void SetupScriptFunctions();
};
