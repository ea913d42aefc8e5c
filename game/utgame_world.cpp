// The script global `world`: scripts find the world's objects by name, send
// them messages, change the sky, and ask the game world root for a new,
// resumed or abandoned game, a transition, the title or the credits. The
// functions only raise the root's requests (or set its mission to create,
// alternate start or state step); the states act on them.
//
// Arguments follow the table itself (slot 0). Argument checks go to
// VM::Assert, and a function carries on after a failed check as it can.
#include <cmath>
#include <cstdio>

#include "core/crc32.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/instancerecord.h"
#include "game/gameroot_descs.h"
#include "game/utgame.h"
#include "render/skydome.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"

VM::VMObject* World_pClassTable = nullptr;

namespace {

constexpr u32 kWorldGlobalId = Halvoran::Crc32("world").Value();
constexpr float kDegreesPerRadian = 57.29578f;

UTGame* Root() { return static_cast<UTGame*>(VM::GetCurrentFunctionUserdata()); }

// Every function from "worldstart" on first checks that the root exists.
UTGame* CheckedRoot(const char* native) {
  UTGame* root = Root();
  if (root == nullptr) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s() - Error, unittestgame doesn't exist\n", native);
    VM::Assert(0, text);
  }
  return root;
}

using VM::ReturnUserdata;

ComponentContainer* FindContainer(u32 id) {
  return ComponentContainerMgr::mpMgr != nullptr ? ComponentContainerMgr::FindContainer(id) : nullptr;
}

// getselmission and its siblings: the n-th selectable world's field as a name id.
void ReturnSelectableField(int nArgs, int retSlot, const char* native, int field) {
  UTGame* root = CheckedRoot(native);
  if (root == nullptr) return VM::ReturnNil(retSlot);
  char text[96];
  const bool isNumber = VM::IsNumber(nArgs, 1);
  std::snprintf(text, sizeof(text), "%s() : param 1 must be a number", native);
  VM::Assert(isNumber ? 1 : 0, text);
  if (!isNumber) return VM::ReturnNil(retSlot);
  // Truncated and saturated: beyond int's range counts as "more than there
  // are" (or none, below 1).
  const int wanted = VM::Int(nArgs, 1);
  std::snprintf(text, sizeof(text), "%s - input was greater than the number of selectable worlds", native);
  VM::Assert(wanted <= root->SelectableWorldCount() ? 1 : 0, text);
  const WorldDesc* world = root->SelectableWorld(wanted);
  if (world == nullptr) return VM::ReturnNil(retSlot);
  const u32 values[] = {world->mission.get(), world->caption.get(), world->missionthumb.get(),
                        world->missionimage.get()};
  ReturnUserdata(retSlot, values[field]);
}

}  // namespace

void UTGame::RegisterTalmyr() {
  // The functions find the root through their userdata; the root's teardown
  // lets the table go, so a later root makes it again with itself.
  NativeClass::PublishGlobal(&World_pClassTable, kWorldGlobalId, [](VM::VMObject* table, void* root) {
    static constexpr NativeClass::Function kRows[] = {
        {"obj", "world_obj", 2, DGetObject},
        {"objpos", "world_objpos", 2, DGetObjectPos},
        {"objmessage", "world_objmessage", 3, DObjectMessage},
        {"changeskybox", "world_changeskybox", 2, DChangeSkybox},
        {"setalternatestart", "world_setalternatestart", 2, DSetAlternateStart},
        {"worldstart", "world_worldstart", 2, DWorldStart},
        {"getselworldcount", "world_getselworldcount", 1, DGetSelectableWorldCount},
        {"getselmission", "world_getselmission", 2, DGetSelectableMission},
        {"getselmissiontxt", "world_getselmissiontxt", 2, DGetSelectableMissionText},
        {"getselmissionthumb", "world_getselmissionthumb", 2, DGetSelectableMissionThumb},
        {"getselmissionimage", "world_getselmissionimage", 2, DGetSelectableMissionImage},
        {"dotransition", "dotransition", 3, DDoTransition},
        {"doresumegame", "world_resumegame", 1, DDoResumeGame},
        {"donewgame", "donewgame", -1, DDoNewGame},
        {"doabandongame", "doabandongame", 1, DDoAbandonGame},
        {"doquittitle", "doquittitle", -1, DDoQuitTitle},
        {"docredits", "docredits", 1, DDoCredits},
        {"endcredits", "endcredits", 1, DEndCredits},
    };
    NativeClass::AddFunctions(table, kRows, root);
  }, this);
}

void UTGame::DestroyTalmyrClass() { NativeClass::Release(&World_pClassTable); }

// world:obj(name): the container's script table, or nil.
void UTGame::DGetObject(int nArgs, int retSlot) {
  const bool ok = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA);
  VM::Assert(ok ? 1 : 0, "*** DGetObject - Error, syntax is world:obj('object_name') ***\n");
  ComponentContainer* c = ok ? FindContainer(VM::Userdata(nArgs, 1)) : nullptr;
  VM::ReturnTableOrNil(retSlot, c != nullptr ? c->GetTalmyrTable() : nullptr);
}

// world:objpos(name): {x, y, z, angle} of the streamed instance, the angle in
// degrees about the vertical axis; nil when no instance entry has the name.
void UTGame::DGetObjectPos(int nArgs, int retSlot) {
  const bool ok = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA);
  VM::Assert(ok ? 1 : 0, "*** DGetObjectPos - Error, syntax is world:objpos('name') ***\n");
  StreamDataEntry* entry = ok && StreamMgr::mpMgr != nullptr ? StreamMgr::FindEntry(VM::Userdata(nArgs, 1), 0) : nullptr;
  const RomInstance* record = entry != nullptr ? static_cast<RomInstanceStr*>(entry)->RomInstance() : nullptr;
  if (record == nullptr) return VM::ReturnTableOrNil(retSlot, nullptr);
  const Q_t q{record->rotation[0], record->rotation[1], record->rotation[2], record->rotation[3]};
  M_t m;
  M_Q(&m, &q);
  const V_t pos{record->position[0], record->position[1], record->position[2]};
  const float heading = std::atan2(m.m[2][2], m.m[2][0]) * kDegreesPerRadian;
  VM::ReturnTableOrNil(retSlot, DScriptMgr::PosAngle2Table(&pos, heading));
}

// world:objmessage(name, message)
void UTGame::DObjectMessage(int nArgs, int retSlot) {
  const bool ok = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA) && VM::ArgIs(nArgs, 2, VM::TYPE_USERDATA);
  VM::Assert(ok ? 1 : 0, "*** DObjectMessage - Error, syntax is world:objmessage('object_name', 'message') ***\n");
  if (ok) {
    if (ComponentContainer* c = FindContainer(VM::Userdata(nArgs, 1))) c->SendMsg(VM::Userdata(nArgs, 2), 0);
  }
  VM::ReturnNil(retSlot);
}

// world:changeskybox(name): the sky dome of that model, or none for 0.
void UTGame::DChangeSkybox(int nArgs, int retSlot) {
  const bool ok = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA);
  VM::Assert(ok ? 1 : 0, "*** DChangeSkybox - Error, syntax is world:changeskybox('skybox_name') ***\n");
  UTGame* root = Root();
  if (ok && root != nullptr) {
    delete root->mpSkydome;
    root->mpSkydome = nullptr;
    root->mnSkyboxId = VM::Userdata(nArgs, 1);
    if (root->mnSkyboxId != 0) root->mpSkydome = new Skydome(root->mnSkyboxId);
  }
  VM::ReturnNil(retSlot);
}

// world:setalternatestart(mission or nil)
void UTGame::DSetAlternateStart(int nArgs, int retSlot) {
  const bool isId = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA);
  VM::Assert(isId || VM::ArgIs(nArgs, 1, VM::TYPE_NIL) ? 1 : 0, "DSetAlternateStart() : param 1 Crc or Nil expected");
  if (UTGame* root = Root()) root->mnAlternateStart = VM::Userdata(nArgs, 1);
  VM::ReturnNil(retSlot);
}

// world:worldstart(mission): selects the world of that mission (the world
// count when none has it) and asks for a new game.
void UTGame::DWorldStart(int nArgs, int retSlot) {
  UTGame* root = CheckedRoot("DWorldStart");
  const bool ok = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA);
  VM::Assert(ok ? 1 : 0, "worldstart() : param 1 must be a Crc32");
  if (root != nullptr && ok) {
    const u32 mission = VM::Userdata(nArgs, 1);
    int i = 0;
    while (i < root->mnWorldCount && root->mapWorlds[i]->mission.get() != mission) ++i;
    root->mnSelectedWorld = i;
    root->mnMissionToCreate = mission;
    root->mnWorldRequests = kRequestNewGame;
  }
  VM::ReturnNil(retSlot);
}

void UTGame::DGetSelectableWorldCount(int, int retSlot) {
  UTGame* root = CheckedRoot("DGetSelectableWorldCount");
  const int count = root != nullptr ? root->SelectableWorldCount() : 0;
  VM::ReturnNumber(retSlot, static_cast<float>(count));
}

void UTGame::DGetSelectableMission(int nArgs, int retSlot) {
  ReturnSelectableField(nArgs, retSlot, "DGetSelectableMission", 0);
}
void UTGame::DGetSelectableMissionText(int nArgs, int retSlot) {
  ReturnSelectableField(nArgs, retSlot, "DGetSelectableMissionText", 1);
}
void UTGame::DGetSelectableMissionThumb(int nArgs, int retSlot) {
  ReturnSelectableField(nArgs, retSlot, "DGetSelectableMissionThumb", 2);
}
void UTGame::DGetSelectableMissionImage(int nArgs, int retSlot) {
  ReturnSelectableField(nArgs, retSlot, "DGetSelectableMissionImage", 3);
}

// world:dotransition(marker, callback). A transition still waiting for its
// callback keeps it: the new callback is refused (the held one stays locked
// exactly once).
void UTGame::DDoTransition(int nArgs, int retSlot) {
  UTGame* root = CheckedRoot("DDoTransition");
  if (root != nullptr) {
    const bool busy = root->mpTransitionCallback != nullptr;
    VM::Assert(busy ? 0 : 1, "Error transition done CB already in use! Previous Transition not completed yet!\n");
    const bool marker = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA);
    VM::Assert(marker ? 1 : 0, "DoTransition 1st argument needs to be a crc32\n");
    VM::VMObject* fn = VM::Function(nArgs, 2);
    VM::Assert(fn != nullptr ? 1 : 0, "DoTransition 2st argument needs to be a function\n");
    if (!busy && marker && fn != nullptr) {
      root->mnTransitionMarker = VM::Userdata(nArgs, 1);
      VM::LockObject(fn);
      root->mpTransitionCallback = fn;
      root->mnWorldRequests = kRequestTransition;
    }
  }
  VM::ReturnNil(retSlot);
}

// The functions that only raise one request, replacing the previous ones.
void UTGame::RaiseRequest(const char* native, u32 request, int retSlot) {
  if (UTGame* root = CheckedRoot(native)) root->mnWorldRequests = request;
  VM::ReturnNil(retSlot);
}

void UTGame::DDoResumeGame(int, int retSlot) { RaiseRequest("DDoResumeGame", kRequestResumeGame, retSlot); }

// world:donewgame([isRevisit])
void UTGame::DDoNewGame(int nArgs, int retSlot) {
  UTGame* root = CheckedRoot("DDoNewGame");
  if (root != nullptr) {
    root->mnRevisit = 0;
    if (nArgs == 2) {
      const bool isBool = VM::ArgIs(nArgs, 1, VM::TYPE_BOOLEAN);
      VM::Assert(isBool ? 1 : 0, "DDoNewGame() : param 1 (is re-visit) bool expected");
      root->mnRevisit = VM::Bool(nArgs, 1) ? 1 : 0;
    }
    if (nArgs <= 2) {
      root->mnWorldRequests = kRequestNewGame;
    } else {
      VM::Assert(0, "DDoNewGame() : invalid number of parameters");
    }
  }
  VM::ReturnNil(retSlot);
}

void UTGame::DDoAbandonGame(int, int retSlot) { RaiseRequest("DDoAbandonGame", kRequestAbandonGame, retSlot); }

// world:doquittitle([saveCallback]): the callback runs first, its result
// becoming this function's.
void UTGame::DDoQuitTitle(int nArgs, int retSlot) {
  UTGame* root = CheckedRoot("DDoQuitTitle");
  if (root == nullptr) return VM::ReturnNil(retSlot);
  if (nArgs > 2) {
    VM::Assert(0, "DDoQuitToTitle() : invalid number of parameters");
    return VM::ReturnNil(retSlot);
  }
  bool called = false;
  if (nArgs == 2) {
    VM::VMObject* fn = VM::Function(nArgs, 1);
    VM::Assert(fn != nullptr ? 1 : 0, "doquit() : param 2 (savecb) function expected");
    if (fn != nullptr) {
      // The callback's frame begins after this function's own arguments.
      const int base = VM::mnSafeStackIndex;
      const int ret = retSlot >= 0 ? static_cast<int>(&VM::maFullStack[retSlot] - VM::mpStack) : -1;
      VM::Call(fn, base, 0, ret);
      called = true;
    }
  }
  root->mnWorldRequests = kRequestQuitToTitle;
  if (!called) VM::ReturnNil(retSlot);
}

void UTGame::DDoCredits(int, int retSlot) { RaiseRequest("DDoCredits", kRequestCredits, retSlot); }

void UTGame::DEndCredits(int, int retSlot) {
  if (UTGame* root = CheckedRoot("DEndCredits")) ++root->mnStateStep;
  VM::ReturnNil(retSlot);
}
