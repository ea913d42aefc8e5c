// The movement functions of the AI's plan building: mov_ and macro_.
#include "ai/actionfacing.h"
#include "ai/aiscriptargs.h"
#include "ai/aiworlddb.h"
#include "ai/movactions.h"
#include "core/reversecrc32mgr.h"
#include "script/dscriptmgr.h"

namespace aiscript {

AiNpc* RunningNpc(const char* function) {
  if (AiNpc::spAiNpc == nullptr) VM::Error("%s: ERROR: called outside an NPC's goal or plan function\n", function);
  return AiNpc::spAiNpc;
}

// Reports stay printable without a CRC name manager: "?" stands in for the name then.
const char* NpcName(const AiNpc* npc) {
  Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance();
  return names != nullptr ? names->Get(Halvoran::Crc32::FromValue(npc->mVars.mnName)) : "?";
}

// Callers hand over whatever the action pool returned without testing it, so a full pool is caught
// here. The plan then lacks that one step but keeps the steps before it.
void Append(AiNpc* npc, ActionBase* action) {
  if (action == nullptr) {
    VM::Error("AiScriptActions Ai[%s] -> ERROR: the action pool is full, the action is left out!\n", NpcName(npc));
    return;
  }
  npc->mGoalMgr.Plan().AddAction(action);
}

// A table is taken as a position, and anything else is looked up as a world database entry. When
// the argument is missing or gives no entry, entry stays null and isPosition false, so a caller
// has to test both before using the target.
Target ReadTarget(int nArgs, int slot) {
  Target t;
  if (nArgs <= slot) return t;
  if (const VM::VMObject* table = VM::Table(nArgs, slot)) {
    t.isPosition = true;
    DScriptMgr::Table2PosAngle(table, &t.position, nullptr);
  } else {
    t.entry = AiWorldDbEntry::FromScript(VM::Arg(nArgs, slot));
  }
  return t;
}

}  // namespace aiscript

using namespace aiscript;

namespace {

struct MoveToParams {
  float speed;
  int side;
  float arriveSq;
};

// (speed, [side rule = 0], [arrive radius = 2]); false (reported) for another count.
bool GetMoveToParameters(AiNpc* npc, int nArgs, MoveToParams* p) {
  if (nArgs < 1 || nArgs > 3) {
    VM::Error("AiBackupMgr::GetMoveToParameters Ai[%s] -> ERROR: wrong number of arguments!\n", NpcName(npc));
    return false;
  }
  // The move actions are given the squared radius, so it is squared once here: the default 2
  // becomes 4, and a script's 1.5 becomes 2.25.
  const float arrive = Number(nArgs, 2, 2.0f);
  *p = {Number(nArgs, 0, 0.0f), Int(nArgs, 1, 0), arrive * arrive};
  return true;
}

void ReportNoTarget(const char* who, AiNpc* npc) {
  VM::Error("AiScriptActions::%s Ai[%s] -> ERROR: 1st argument isn't a table nor an object!\n", who, NpcName(npc));
}

}  // namespace

// Builds one plan step out of two: a MovMoveTo and a GenFace are made first and then wrapped in a
// MacroMoveToFace. Slot 0 gives the speed for both parts, slot 2 the arrive radius, slot 3 the
// target and slot 4 the side rule.
void AiScriptMoves::DMacroMoveToFace(int nArgs, int retSlot) {
  // Nil is set as the result before anything can fail, so the early returns below still leave the
  // script a defined value.
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("macro_movetoface");
  if (npc == nullptr) return;
  if (nArgs != 5) {
    VM::Error("AiBackupMgr::DMacroMoveToFace Ai[%s] -> ERROR: wrong number of arguments!\n", NpcName(npc));
    return;
  }
  const Target t = ReadTarget(nArgs, 3);
  if (t.entry == nullptr && !t.isPosition) {
    ReportNoTarget("DMacroMoveToFace", npc);
    return;
  }
  const float speed = Number(nArgs, 0, 0.0f);
  const float arrive = Number(nArgs, 2, 0.0f);
  AiNpcVariables* vars = &npc->mVars;
  MovMoveTo* move = ActionMemPool::New<MovMoveTo>(vars, speed, 0.5f, arrive * arrive, Int(nArgs, 4, 0));
  GenFace* face = t.entry != nullptr ? ActionMemPool::New<GenFace>(vars, t.entry, speed, 0.0f)
                                     : ActionMemPool::New<GenFace>(vars, t.position, speed, 0.0f);
  MacroMoveToFace* macro = nullptr;
  if (move != nullptr && face != nullptr) macro = ActionMemPool::New<MacroMoveToFace>(vars, move, face);
  // Each of the three pool requests may have failed. Parts already made then belong to no macro
  // and go back to the pool here, or they would keep their room in it. Append reports the null
  // macro.
  if (macro == nullptr) {
    ActionMemPool::DeleteAction(move);
    ActionMemPool::DeleteAction(face);
  }
  Append(npc, macro);
}

// The argument is passed on as its raw word, so an id is not changed by a number conversion; a
// missing one becomes 0.
void AiScriptMoves::DInteract(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("mov_interact")) Append(npc, ActionMemPool::New<MovInteract>(&npc->mVars, Raw(nArgs, 0)));
}

void AiScriptMoves::DMoveTo(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_moveto");
  MoveToParams p;
  // The NPC test has to come first, because GetMoveToParameters needs the NPC's name when it
  // reports a wrong count.
  if (npc == nullptr || !GetMoveToParameters(npc, nArgs, &p)) return;
  Append(npc, ActionMemPool::New<MovMoveTo>(&npc->mVars, p.speed, 0.5f, p.arriveSq, p.side));
}

void AiScriptMoves::DMoveToFlexible(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_movetoflexible");
  MoveToParams p;
  if (npc == nullptr || !GetMoveToParameters(npc, nArgs, &p)) return;
  Append(npc, ActionMemPool::New<MovMoveToFlexible>(&npc->mVars, p.speed, 0.5f, p.arriveSq, p.side));
}

void AiScriptMoves::DRunAwayTo(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_runawayto");
  if (npc == nullptr) return;
  // The argument count is not checked here, so each value has its own default. The side rule and
  // the arrive radius sit in slots 3 and 4, not in 1 and 2 as in mov_moveto.
  const float arrive = Number(nArgs, 4, 2.0f);
  float nearDist = Number(nArgs, 1, 5.0f);
  float farDist = Number(nArgs, 2, 20.0f);
  // Equal distances would divide by zero between them; the far one wins.
  if (!(farDist > nearDist)) nearDist = farDist;
  Append(npc, ActionMemPool::New<MovRunAwayTo>(&npc->mVars, Number(nArgs, 0, 0.3f), nearDist, farDist, 1.0f,
                                               arrive * arrive, Int(nArgs, 3, 0)));
}

// Shares the argument layout of mov_moveto, but the side rule is not handed on to this action.
void AiScriptMoves::DDirectMoveTo(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_directmoveto");
  MoveToParams p;
  if (npc == nullptr || !GetMoveToParameters(npc, nArgs, &p)) return;
  Append(npc, ActionMemPool::New<ActionDirectMoveTo>(&npc->mVars, p.speed, 1.0f, p.arriveSq));
}

void AiScriptMoves::DSetPos(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_setpos");
  if (npc == nullptr) return;
  const Target t = ReadTarget(nArgs, 0);
  if (t.entry != nullptr) {
    Append(npc, ActionMemPool::New<MovSetPos>(&npc->mVars, t.entry));
  } else if (t.isPosition) {
    Append(npc, ActionMemPool::New<MovSetPos>(&npc->mVars, t.position));
  } else {
    ReportNoTarget("SetPos", npc);
  }
}

void AiScriptMoves::DSetPosBackOff(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_setposbackoff");
  if (npc == nullptr) return;
  // Resolves an object directly instead of calling ReadTarget, so this function has no position
  // form.
  AiWorldDbEntry* e = AiWorldDbEntry::FromScript(VM::Arg(nArgs, 0));
  if (e == nullptr) {
    VM::Error("AiScriptActions::SetPosBackOff Ai[%s] -> ERROR: 1st argument isn't an object!\n", NpcName(npc));
    return;
  }
  Append(npc, ActionMemPool::New<MovSetPosBackOff>(&npc->mVars, e, Number(nArgs, 1, 10.0f)));
}

void AiScriptMoves::DSetPosClosest(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_setposclosest");
  if (npc == nullptr) return;
  // The mode counts only when exactly two arguments are given, otherwise it is 0. It is read as a
  // raw word and not converted from a float, which suits ids and Booleans.
  const int mode = nArgs == 2 ? static_cast<int>(Raw(nArgs, 1)) : 0;
  const Target t = ReadTarget(nArgs, 0);
  if (t.entry != nullptr) {
    Append(npc, ActionMemPool::New<MovSetPosClosest>(&npc->mVars, t.entry, mode));
  } else if (t.isPosition) {
    Append(npc, ActionMemPool::New<MovSetPosClosest>(&npc->mVars, t.position, mode));
  } else {
    VM::Error("AiScriptActions::SetPosClosest Ai[%s] -> ERROR: No entity or position set!\n", NpcName(npc));
  }
}

void AiScriptMoves::DSetPosHome(int, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("mov_setposhome")) Append(npc, ActionMemPool::New<ActionSetPosHome>(&npc->mVars));
}

void AiScriptMoves::DSetPosInteract(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (AiNpc* npc = RunningNpc("mov_setposinteract")) {
    Append(npc, ActionMemPool::New<MovSetPosInteract>(&npc->mVars, Raw(nArgs, 0)));
  }
}

void AiScriptMoves::DJumpTo(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = RunningNpc("mov_jumpto");
  if (npc == nullptr) return;
  const Target t = ReadTarget(nArgs, 0);
  // The path is an unconverted word, while height and delay are numbers; all three may be left out
  // and are then 0.
  const u32 path = Raw(nArgs, 1);
  const float height = Number(nArgs, 2, 0.0f);
  const float delay = Number(nArgs, 3, 0.0f);
  if (t.entry != nullptr) {
    Append(npc, ActionMemPool::New<MovJumpTo>(&npc->mVars, t.entry, path, height, delay));
  } else if (t.isPosition) {
    Append(npc, ActionMemPool::New<MovJumpTo>(&npc->mVars, t.position, path, height, delay));
  } else {
    ReportNoTarget("JumpTo", npc);
  }
}
