/*
 * Lets scripts give NPCs goals and actions. SetupScriptFunctions publishes numeric constants and
 * binds script names to handlers. A handler here sets its result to nil, asks RunningNpc for the
 * NPC, reads its arguments, builds an action in ActionMemPool and passes it to Append; DCreateGoal
 * adds a goal to the NPC's goal manager instead. Nil is set first so that an early return, for
 * want of an NPC or over a bad argument, already has its result.
 */
#include "ai/aiscriptactions.h"

#include "ai/actattack.h"
#include "ai/actionfacing.h"
#include "ai/actiongeneral.h"
#include "ai/actionplayanimation.h"
#include "ai/aimath.h"
#include "ai/aiscriptargs.h"
#include "ai/movactions.h"
#include "core/crc32.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

using namespace aiscript;

namespace {

using aimath::kDegToRad;

// Ids that DPlayAnimations compares with the word of its second argument to choose the play order.
constexpr u32 kSequential = 0xD3281BB0u;  // 'sequential'
constexpr u32 kRandom = 0x163BDAD5u;      // 'random'

// ---- goals ----

void DCreateGoal(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("creategoal");
  if (npc == nullptr) return;
  // The function is checked before the goal is made, so a bad call leaves no goal behind. Indexes
  // count from 0 and messages from 1: index 2 is the 3rd argument.
  VM::VMObject* fn = VM::Function(nArgs, 2);
  if (fn == nullptr) {
    VM::Error("AiScriptActions::CreateGoal Ai[%s] -> ERROR: 3rd argument isn't a function!\n", NpcName(npc));
    return;
  }
  AiGoal* goal = npc->mGoalMgr.AddGoal(Int(nArgs, 0, 0), Number(nArgs, 1, 0.0f), fn);
  // Without a goal there is nothing to hold the entries, so the remaining arguments are not read.
  if (goal == nullptr) return;
  // A goal holds three entries; further ones are left out.
  for (int i = 3; i < nArgs && goal->mnCount < AiGoal::kMaxEntries; ++i) {
    // Entries start at index 3. With seven good arguments, indexes 3, 4 and 5 fill the goal and
    // index 6 is left out. An argument that gives no entry is reported, index 3 as argument 4, and
    // the loop goes on without using up a place.
    if (AiWorldDbEntry* e = AiWorldDbEntry::FromScript(VM::Arg(nArgs, i))) {
      goal->AddEntry(e);
    } else {
      VM::Error("AiScriptActions::CreateGoal Ai[%s] -> ERROR: argument %d isn't an object!\n", NpcName(npc), i + 1);
    }
  }
}

// ---- act_ ----

void DAttackMelee(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("act_attackmelee")) {
    Append(npc, ActionMemPool::New<ActAttackMelee>(&npc->mVars, Number(nArgs, 0, 0.0f), Raw(nArgs, 1)));
  }
}

void DFaceFront(int, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("act_facefront")) Append(npc, ActionMemPool::New<ActionFaceFront>(&npc->mVars));
}

void DThrow(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("act_throw");
  if (npc == nullptr) return;
  float params[6];
  // Argument 0 is the target, so arguments 1 to 6 fill params 0 to 5. Together they make the 7
  // that act_throw is registered with.
  for (int i = 0; i < 6; ++i) params[i] = Number(nArgs, i + 1, 0.0f);
  Target t = ReadTarget(nArgs, 0);
  // An entry is tried before a plain position; with neither, the error is reported and no action
  // is appended.
  if (t.entry != nullptr) {
    Append(npc, ActionMemPool::New<ActThrowAt>(&npc->mVars, t.entry, params));
  } else if (t.isPosition) {
    Append(npc, ActionMemPool::New<ActThrowAt>(&npc->mVars, t.position, params));
  } else {
    VM::Error("AiScriptActions::DThrow Ai[%s] -> ERROR: 1st argument isn't a table nor an object!\n", NpcName(npc));
  }
}

// ---- gen_ ----

void DFace(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("gen_face");
  if (npc == nullptr) return;
  // The count is checked before any argument is read, so from here on argument 0 exists.
  if (nArgs < 1 || nArgs > 4) {
    VM::Error("AiBackupMgr::Face Ai[%s] -> ERROR: wrong number of arguments!\n", NpcName(npc));
    return;
  }
  // This default is already in the unit the action takes, while a speed from the script is scaled
  // by kDegToRad first: a script's 90 becomes about 1.57. Keep the default out of that conversion.
  float speed = 5.0f;
  float offset = 0.0f;
  u32 finish = 0;
  if (nArgs >= 4) finish = VM::Word(nArgs, 3);
  if (nArgs >= 3) offset = Number(nArgs, 2, 0.0f) * kDegToRad;
  // A nil speed keeps the default, which lets a script give an offset or a finish value without
  // choosing a speed.
  if (nArgs >= 2 && VM::ArgType(nArgs, 1) != VM::TYPE_NIL) speed = Number(nArgs, 1, 0.0f) * kDegToRad;
  const Target t = ReadTarget(nArgs, 0);
  GenFace* face = nullptr;
  if (t.entry != nullptr) {
    face = ActionMemPool::New<GenFace>(&npc->mVars, t.entry, speed, offset);
    // The pool's result is tested before the write because it can be null. Any nonzero word
    // becomes 1, and the fourth argument has an effect only in this branch, for an entry target.
    if (face != nullptr) face->mnFinish = finish != 0 ? 1 : 0;
  } else if (t.isPosition) {
    face = ActionMemPool::New<GenFace>(&npc->mVars, t.position, speed, offset);
  } else if (VM::ArgIs(nArgs, 0, VM::TYPE_NUMBER)) {
    // A bare number is a direction in degrees, converted like the speed and the offset.
    face = ActionMemPool::New<GenFace>(&npc->mVars, VM::Number(nArgs, 0) * kDegToRad, speed, offset);
  } else {
    VM::Error("AiScriptActions::Face Ai[%s] -> ERROR: First argument isn't an object, position or a number!\n",
              NpcName(npc));
    return;
  }
  Append(npc, face);
}

void DIgnoreAvoidance(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("gen_ignoreavoidance")) {
    Append(npc, ActionMemPool::New<GenIgnoreAvoidance>(&npc->mVars, static_cast<int>(Raw(nArgs, 0))));
  }
}

void DLookAround(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("gen_lookaround")) {
    Append(npc, ActionMemPool::New<ActionLookAround>(&npc->mVars, Number(nArgs, 0, 0.0f), Number(nArgs, 1, 0.0f),
                                                      Number(nArgs, 2, 0.0f)));
  }
}

void DReevaluateGoals(int, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("gen_reevaluategoals")) {
    Append(npc, ActionMemPool::New<GenReevaluateGoals>(&npc->mVars, npc));
  }
}

void DRestartPlan(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("gen_restartplan")) {
    Append(npc, ActionMemPool::New<ActionRestartPlan>(&npc->mVars, Int(nArgs, 0, 0)));
  }
}

void DSetMood(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("gen_setmood");
  // While the mood is forced, the call appends nothing and reports nothing. The flag is tested
  // when the script makes the call, not when the action would run.
  if (npc == nullptr || (npc->mnAiFlags & AiNpc::kAiMoodForced) != 0) return;
  Append(npc, ActionMemPool::New<ActionSetMood>(&npc->mVars, static_cast<u32>(Int(nArgs, 0, 0))));
}

void DScriptCall(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("gen_scriptcall");
  if (npc == nullptr) return;
  // The argument must be a function before an action is taken from the pool; otherwise the call
  // appends nothing.
  VM::VMObject* fn = VM::Function(nArgs, 0);
  if (fn == nullptr) {
    VM::Error("AiScriptActions::ScriptCall Ai[%s] -> ERROR: 1st argument isn't a function!\n", NpcName(npc));
    return;
  }
  Append(npc, ActionMemPool::New<GenScriptCall>(&npc->mVars, fn));
}

void DPlayVO(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("gen_playvo")) {
    Append(npc, ActionMemPool::New<GenPlayVO>(&npc->mVars, Raw(nArgs, 0), static_cast<int>(Raw(nArgs, 1))));
  }
}

void DWait(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("gen_wait")) {
    Append(npc, ActionMemPool::New<ActionWait>(&npc->mVars, Number(nArgs, 0, 0.0f)));
  }
}

// ---- animations ----

void DIdle(int, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("mov_idle")) {
    // Animation id 0 with 0 loops, whereas mov_playanimation called without arguments passes id 0
    // with 1 loop.
    Append(npc, ActionMemPool::New<ActionPlayAnimation>(&npc->mVars, 0u, 0u, 0u, 0, 0));
  }
}

void DPlayAnimation(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_playanimation");
  if (npc == nullptr) return;
  u32 anim = 0, leadIn = 0, leadOut = 0;
  int loops = 1, force = 0;
  // Two arguments are refused because the lead-in and lead-out are read only when at least three
  // are given. After the error the defaults stand, and the action is still appended, with
  // animation id 0 and one loop.
  if (nArgs == 2 || nArgs > 5) {
    VM::Error("AiBackupMgr::PlayAnimation Ai[%s] -> ERROR: wrong number of arguments!\n", NpcName(npc));
  } else {
    if (nArgs >= 1) anim = VM::Word(nArgs, 0);
    if (nArgs >= 3) {
      // Each lead is taken only from a userdata argument. Another type, such as nil, leaves that
      // lead at 0, so a script can give just one of the two.
      if (VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA)) leadIn = VM::Word(nArgs, 1);
      if (VM::ArgIs(nArgs, 2, VM::TYPE_USERDATA)) leadOut = VM::Word(nArgs, 2);
    }
    // Arguments of the wrong type are passed over without an error: loops stays 1 and force stays
    // 0.
    if (VM::ArgIs(nArgs, 3, VM::TYPE_NUMBER)) loops = VM::Int(nArgs, 3);
    if (VM::ArgIs(nArgs, 4, VM::TYPE_BOOLEAN)) force = VM::Bool(nArgs, 4) ? 1 : 0;
  }
  Append(npc, ActionMemPool::New<ActionPlayAnimation>(&npc->mVars, anim, leadIn, leadOut, loops, force));
}

void DPlayAnimations(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_playanimations");
  if (npc == nullptr) return;
  if (nArgs != 4) {
    VM::Error("AiBackupMgr::PlayAnimation Ai[%s] -> ERROR: wrong number of arguments!\n", NpcName(npc));
    return;
  }
  VM::VMObject* table = VM::Table(nArgs, 0);
  if (table == nullptr) {
    VM::Error("AiScriptActions::PlayAnimation Ai[%s] -> ERROR: 1st argument isn't a table!\n", NpcName(npc));
    return;
  }
  int order = ActionPlayAnimation::kSequential;
  const bool isId = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA);
  // The type is tested first, so the word is read as an id only when the argument is userdata.
  if (isId && VM::Word(nArgs, 1) == kRandom) {
    order = ActionPlayAnimation::kRandom;
  } else if (!isId || VM::Word(nArgs, 1) != kSequential) {
    // An unknown order is reported but does not end the call: order still holds kSequential from
    // above, and the animations are appended with it.
    VM::Error(
        "AiScriptActions::PlayAnimation Ai[%s] -> ERROR: 2nd argument isn't a recoginzed userdata put 'sequential' or "
        "'random' here!\n",
        NpcName(npc));
  }
  // Anything but a number gives 0 plays, unlike the single animation, whose loops default to 1.
  const int plays = VM::ArgIs(nArgs, 2, VM::TYPE_NUMBER) ? VM::Int(nArgs, 2) : 0;
  const int force = VM::Bool(nArgs, 3) ? 1 : 0;
  Append(npc, ActionMemPool::New<ActionPlayAnimation>(&npc->mVars, table, order, plays, force));
}

void AddNumber(const char* name, u32 id, float value) {
  VM::VarType v;
  VM::SetNumber(&v, value);
  v.flags = VM::VARFLAG_CONSTANT;
  // Script variables are keyed by id. A given name is hashed with CRC32 and the id parameter is
  // ignored, hence the 0 passed beside names; a null name uses the id as it stands.
  VM::SetVar(name != nullptr ? Halvoran::Crc32(name).Value() : id, &v);
}

}  // namespace

// Binds the constants and functions that scripts look up. The mood constants are the numbers
// gen_setmood passes on to its action, so they must keep matching what that action expects.
void AiScriptActions::SetupScriptFunctions() {
  AddNumber("mood_default", 0, 0);
  AddNumber("mood_cautious", 0, 1);
  AddNumber("mood_afraid", 0, 2);
  AddNumber("mood_aggressive", 0, 3);
  AddNumber("mood_shocked", 0, 4);
  AddNumber("mood_alert", 0, 5);
  AddNumber("mood_raining", 0, 6);
  AddNumber("stand", 0, 0);
  AddNumber("crouch", 0, 1);
  // Small selectors scripts pass as side rules or modes; known only by id.
  AddNumber(nullptr, 0x4BE0C4D4u, 0);
  AddNumber(nullptr, 0x6A64A2B4u, 1);
  AddNumber(nullptr, 0x319FEBC8u, 2);

  // The number after the name is the argument count, such as 4 for mov_jumpto. Handlers that
  // accept a varying count or check it themselves are given -1: gen_face takes 1 to 4 arguments
  // and rejects the rest on its own.
  DScriptMgr::AddFunction("macro_movetoface", -1, AiScriptMoves::DMacroMoveToFace, nullptr);
  DScriptMgr::AddFunction("mov_idle", 0, DIdle, nullptr);
  DScriptMgr::AddFunction("mov_interact", 1, AiScriptMoves::DInteract, nullptr);
  DScriptMgr::AddFunction("mov_moveto", -1, AiScriptMoves::DMoveTo, nullptr);
  DScriptMgr::AddFunction("mov_movetoflexible", -1, AiScriptMoves::DMoveToFlexible, nullptr);
  DScriptMgr::AddFunction("mov_runawayto", -1, AiScriptMoves::DRunAwayTo, nullptr);
  DScriptMgr::AddFunction("mov_directmoveto", -1, AiScriptMoves::DDirectMoveTo, nullptr);
  DScriptMgr::AddFunction("mov_playanimation", -1, DPlayAnimation, nullptr);
  DScriptMgr::AddFunction("mov_playanimations", -1, DPlayAnimations, nullptr);
  DScriptMgr::AddFunction("mov_setpos", 1, AiScriptMoves::DSetPos, nullptr);
  DScriptMgr::AddFunction("mov_setposbackoff", -1, AiScriptMoves::DSetPosBackOff, nullptr);
  DScriptMgr::AddFunction("mov_setposclosest", -1, AiScriptMoves::DSetPosClosest, nullptr);
  DScriptMgr::AddFunction("mov_setposhome", 0, AiScriptMoves::DSetPosHome, nullptr);
  DScriptMgr::AddFunction("mov_setposinteract", 1, AiScriptMoves::DSetPosInteract, nullptr);
  DScriptMgr::AddFunction("mov_jumpto", 4, AiScriptMoves::DJumpTo, nullptr);
  DScriptMgr::AddFunction("mov_creategoal", -1, DCreateGoal, nullptr);
  DScriptMgr::AddFunction("act_attackmelee", 2, DAttackMelee, nullptr);
  DScriptMgr::AddFunction("act_facefront", 0, DFaceFront, nullptr);
  DScriptMgr::AddFunction("act_throw", 7, DThrow, nullptr);
  // Shares its handler with mov_creategoal, so a change to DCreateGoal affects both script names.
  DScriptMgr::AddFunction("act_creategoal", -1, DCreateGoal, nullptr);
  DScriptMgr::AddFunction("gen_face", -1, DFace, nullptr);
  DScriptMgr::AddFunction("gen_ignoreavoidance", 1, DIgnoreAvoidance, nullptr);
  DScriptMgr::AddFunction("gen_lookaround", 3, DLookAround, nullptr);
  DScriptMgr::AddFunction("gen_reevaluategoals", 0, DReevaluateGoals, nullptr);
  DScriptMgr::AddFunction("gen_restartplan", -1, DRestartPlan, nullptr);
  DScriptMgr::AddFunction("gen_setmood", 1, DSetMood, nullptr);
  DScriptMgr::AddFunction("gen_scriptcall", 1, DScriptCall, nullptr);
  DScriptMgr::AddFunction("gen_playvo", 2, DPlayVO, nullptr);
  DScriptMgr::AddFunction("gen_wait", 1, DWait, nullptr);
}
