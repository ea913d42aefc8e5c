/*
 * Runs the brain that steers one PersonSim. PersonUse attaches the body, CreateClass the
 * behaviour, the Connect calls the ground and CreateTalmyr the script side. Update then feeds the
 * body its ground height and alpha, handles death, refreshes the world database, lets the goal
 * manager act and turns the body last, towards the angle left in mVars. mVars is the state shared
 * between these steps, and its body pointer decides whether Update does anything. Remove takes the
 * attachments apart in a fixed order and returns the record to its pooled state. The service table
 * hands persons the map and voice functions.
 */
#include "ai/ainpc.h"

#include <cmath>

#include "ai/aibody.h"
#include "ai/aiclassdesc.h"
#include "ai/aicreatecomponent.h"
#include "ai/aihooks.h"
#include "ai/aimath.h"
#include "ai/aispatialmgr.h"
#include "ai/aivomanager.h"
#include "ai/maparea.h"
#include "character/personaiservices.h"
#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "script/vmtable.h"

AiNpc* AiNpc::spAiNpc = nullptr;

namespace {

using aibody::InAir;

using aimath::kPi;
using aimath::kTwoPi;

// The body stands this far above the ground plane the NPC gives it.
constexpr float kGroundLift = 0.03f;
// A ground plane steeper than this (|normal.y| below it) gives no height.
constexpr float kMinGroundNormalY = 1e-4f;

// Runs fn as a delayed call with the NPC's script table as its one argument.
void CallWithTable(VM::VMObject* fn, AiNpc* npc) {
  if (fn == nullptr || !VM::IsCreated()) return;
  VM::VMObject* table = npc->GetTalmyrTable();
  // The argument goes into the first safe stack slot. Without a table an empty value is written
  // there, so fn still gets its one argument and not whatever the slot held before.
  const int slot = VM::mnSafeStackIndex;
  if (table != nullptr) {
    VM::SetTable(&VM::mpStack[slot], table);
  } else {
    VM::mpStack[slot] = VM::VarType{};
  }
  DScriptMgr::DelayedCall(fn, 1, slot);
}

}  // namespace

// The callback pointers are overwritten here without being unlocked, so Remove has to let them go
// through HoldFunction before it clears the variables.
void AiNpcVariables::Init() {
  mpPersonSim = nullptr;
  mnSector = AiSpatialReader::kNoSector;
  mnFlags = 0;
  mnMoveSide = 0;
  mnName = 0;
  mnHoldFacing = 0;
  mfTurnSpeed = kTwoPi;
  mfTargetAngle = 0;
  mfHomeAngle = 0;
  mvHomePos = {0, 0, 0};
  mvMoveTarget = {0, 0, 0};
  mfDeltaTime = 0;
  mpClassDesc = nullptr;
  mpDeathCB = nullptr;
  mpDeleteCB = nullptr;
  mpVOLookup = nullptr;
  mGroundPlane = {{0, 1, 0}, 0};
}

AiNpc::AiNpc(int index) : AiSpatialReader(SPATIALREADER_NPC) {
  // The index must be set before ResetPooledFields, which derives the clock's start from it.
  mVars.mnIndex = static_cast<u8>(index);
  mVars.Init();
  mWorldDb.Init(&mVars);
  ResetPooledFields();
}

AiNpc::~AiNpc() = default;

void AiNpc::ResetPooledFields() {
  mnAiFlags = 0;
  mpMission = nullptr;
  mpCreateComponent = nullptr;
  mnPrio = 0;
  mnLodState = 0;
  mnGoalInterval = kDefaultGoalInterval;
  mfTargetAlpha = 1.0f;
  mfOffscreenTime = 0;
  // Staggers the pool's periodic work over the frames: index 5 starts at 165 and reaches the 167
  // ms sector test 2 ms later, while index 0 needs the full 167 ms.
  mnClock = kClockOffsetPerIndex * mVars.mnIndex;
  mnLastRayCast = 0;
  mnLastGoalEval = 0;
  mnLastSectorTest = 0;
  mnLastPhysicalCheck = 0;
}

void AiNpc::InitTalmyrFields(VM::VMObject* table) {
  TalmyrObject::InitTalmyrFields(table);
  // Scripts keep world database entries in this sub-table. UnlockScriptEntries walks it on removal
  // and copes with a table that was never made.
  if (VM::VMObject* entries = VM::NewTable(nullptr)) {
    VM::VarType v;
    VM::SetTable(&v, entries);
    VM::SetTableVar(table, kWorldDbEntryKey, &v);
  }
}

bool AiNpc::IsTalmyrType(int typeId) {
  return typeId == static_cast<int>(kTalmyrTypeId) || TalmyrObject::IsTalmyrType(typeId);
}

VM::VMObject* AiNpc::GetTalmyrClass() { return BuildTalmyrClass(); }

// The pointer leads into the body, so it must not be kept past Remove. The voice manager is given
// this same address to tell speakers apart.
const V_t* AiNpc::GetPosition() const { return mVars.mpPersonSim != nullptr ? &mVars.mpPersonSim->mvPos : nullptr; }

const V_t* AiNpc::GetVelocity() const {
  static const V_t kStill{0, 0, 0};
  return mVars.mpPersonSim != nullptr ? &mVars.mpPersonSim->mvVel : &kStill;
}

float AiNpc::GetRadius() const { return mVars.mpPersonSim != nullptr ? mVars.mpPersonSim->GetBallRadius() : 0.0f; }

void AiNpc::PersonUse(PersonSim* body, int hidden) {
  body->Lock();
  mVars.mpPersonSim = body;
  // Who drives the body: peers that inform it reach its world database.
  body->mpOwner = this;
  body->SetName(static_cast<int>(mVars.mnName));
  body->mpfConstraintCB = PersonSimConstraintCB;
  body->mpConstraintArg = this;
  // Update supplies the ground through SetGroundNormal, so the body starts with its own forced ray
  // cast off.
  body->mnFlags &= ~kPsfForceRayCast;
  body->mnFlags |= kPsfExternalGround;
  mWorldDb.InitVisionMtx();
  // Update writes mfTargetAngle to the body every time it gets that far. Without this copy the
  // body would turn to a stale angle; a held facing keeps the angle chosen earlier.
  if (mVars.mnHoldFacing == 0) {
    mVars.mfTargetAngle = body->mfAngle;
    mVars.mfTurnSpeed = kPi;
  }
  body->SetAlpha(hidden != 0 ? 0.0f : 1.0f);
  // Lets the first Update choose a goal without waiting for the goal interval.
  mnAiFlags |= kAiReevaluate;
}

void AiNpc::CreateClass(const AiClassDesc* desc) {
  mVars.mpClassDesc = desc;
  if (desc == nullptr) return;  // a request without a class: a body without a brain
  // Needs the body already attached by PersonUse; without one the turning flag is not carried
  // over.
  if (PersonSim* body = mVars.mpPersonSim) {
    if (desc->useturnanimations != 0) {
      body->mnFlags |= kPsfAllowTurningAnims;
    } else {
      body->mnFlags &= ~kPsfAllowTurningAnims;
    }
  }
  mGoalMgr.Init(this, desc->goalsFunction, desc->goalsInit);
  mWorldDb.CreateListener(&mVars.mvHomePos, desc->range, desc->friendsFaction | desc->friendsObjects,
                          desc->enemiesFaction | desc->enemiesObjects, desc->neutralFaction | desc->neutralObjects);
}

void AiNpc::SetFlatGroundThroughHome() {
  mVars.mGroundPlane.n = {0, 1, 0};
  mVars.mGroundPlane.d = mVars.mvHomePos.y;
}

void AiNpc::ConnectToAreaMap(const V_t* position) {
  mVars.mnSector = MapArea_SectorFind(position);
  if (mVars.mnSector != kMapAreaNoSector) {
    MapArea_GetGndPlane(&mVars.mGroundPlane, mVars.mnSector);
  } else {
    SetFlatGroundThroughHome();
  }
}

void AiNpc::ConnectToPosition(const V_t*) {
  mVars.mnSector = kMapAreaNoSector;
  SetFlatGroundThroughHome();
}

void AiNpc::RefreshSector(const V_t* position) {
  // A result of 0 means the test has put a new sector into mnSector, so the plane is reloaded. The
  // edges are rebuilt either way.
  if (MapArea_SectorTest(position, &mVars.mnSector) == 0) MapArea_GetGndPlane(&mVars.mGroundPlane, mVars.mnSector);
  UpdateMapAreaEdges(mVars.mnSector);
}

void AiNpc::HoldFunction(VM::VMObject** slot, VM::VMObject* fn) {
  if (fn == *slot) return;
  // The new function is locked before the old one is let go. The early return above keeps the lock
  // count right when the same function is set twice, and the unlock is left out once the VM is
  // gone.
  if (fn != nullptr) VM::LockObject(fn);
  if (*slot != nullptr && VM::IsCreated()) VM::UnlockObject(*slot);
  *slot = fn;
}

void AiNpc::CreateTalmyr(VM::VMObject* init, VM::VMObject* deathCB, VM::VMObject* deleteCB) {
  // Activation comes first because init receives the NPC's script table.
  TalmyrActivate();
  if (deleteCB != nullptr) HoldFunction(&mVars.mpDeleteCB, deleteCB);
  if (deathCB != nullptr) HoldFunction(&mVars.mpDeathCB, deathCB);
  CallWithTable(init, this);
}

void AiNpc::SetPrio(u8 prio) {
  mnPrio = prio;
  switch (prio) {
    case 1:
      mnGoalInterval = 1000;
      break;
    case 2:
      mnGoalInterval = 500;
      break;
    case 3:
    case 4:
      mnGoalInterval = 100;
      break;
    default:
      break;  // 0 and 5 and above keep the interval
  }
}

void AiNpc::Freeze() {
  if (PersonSim* body = mVars.mpPersonSim) {
    const V_t still{0, 0, 0};
    body->SetMoveDirection(&still);
    // In a cutscene the body goes on running; only its move direction and the listener are taken
    // away.
    if ((mnAiFlags & kAiCutsceneMode) == 0) body->Freeze();
  }
  mWorldDb.ListenerRemove();
}

void AiNpc::UnFreeze() {
  if (PersonSim* body = mVars.mpPersonSim) body->Unfreeze();
  mWorldDb.ListenerAdd();
}

int AiNpc::ReadyToCheckPhysical() {
  // Asking uses up the turn: a yes stamps the clock, so a second call at the same clock answers 0.
  if (!AiClockDue(mnClock, mnLastPhysicalCheck, kPhysicalCheckPeriod)) return 0;
  mnLastPhysicalCheck = mnClock;
  return 1;
}

int AiNpc::Update(int, float dt) {
  PersonSim* body = mVars.mpPersonSim;
  if (body == nullptr) return 0;
  mVars.mfDeltaTime = dt;

  if ((body->mnFlags & kPsfCulled) != 0) {
    mfOffscreenTime += dt;
  } else {
    mfOffscreenTime = 0;
  }

  // With forced ray casts the body finds its own ground, so neither the sector nor the plane is
  // used here.
  if ((mnAiFlags & kAiForceRayCast) == 0) {
    if ((mnAiFlags & kAiNoPhysics) == 0 && !InAir(body) &&
        AiClockDue(mnClock, mnLastSectorTest, kSectorTestPeriod)) {
      mnLastSectorTest = mnClock;
      RefreshSector(&body->mvPos);
    }
    if (!InAir(body) && AiClockDue(mnClock, mnLastRayCast, kRayCastPeriod)) {
      mnLastRayCast = mnClock;
      body->DoRayCast(0);
    }
    // A wall-like plane (from map data) gives no height: the body keeps the
    // one it has instead of a division by almost nothing.
    const Plane& g = mVars.mGroundPlane;
    if (std::fabs(g.n.y) >= kMinGroundNormalY) {
      const V_t& p = body->mvPos;
      // Solves n.p = d for y. With n = (0.6, 0.8, 0), d = 0 and x = -4 this gives 2.4 / 0.8 = 3,
      // and the lift makes it 3.03.
      const float height = (g.d - g.n.x * p.x - g.n.z * p.z) / g.n.y + kGroundLift;
      body->SetGroundNormal(&g.n, height);
    }
  }

  if ((mnAiFlags & kAiFading) != 0) {
    const float a = body->GetAlpha();
    // The class's time is used as alpha change per unit of dt: with time 2 and dt 0.1, alpha 0.5
    // goes to 0.7 on its way to 1. The flag falls one update after the target is reached.
    const float rate = mVars.mpClassDesc != nullptr ? static_cast<float>(mVars.mpClassDesc->time) : 1.0f;
    float next = a;
    if (a < mfTargetAlpha) {
      next = std::fmin(a + rate * dt, mfTargetAlpha);
    } else if (a > mfTargetAlpha) {
      next = std::fmax(a - rate * dt, mfTargetAlpha);
    } else {
      mnAiFlags &= ~kAiFading;
    }
    body->SetAlpha(next);
  }

  // kAiDead makes this run once per life. The fade to 0 starts with the next update, as the fading
  // step has already passed.
  if (body->IsDead() != 0 && (mnAiFlags & kAiDead) == 0) {
    mnAiFlags |= kAiDead | kAiFading;
    mWorldDb.ListenerRemove();
    mfTargetAlpha = 0.0f;
    CallWithTable(mVars.mpDeathCB, this);
    mGoalMgr.Reset();
  }
  if (body->mnState == kPsDead) return 0;

  mWorldDb.Update();

  const bool forced = (mnAiFlags & kAiReevaluate) != 0;
  if (forced || AiClockDue(mnClock, mnLastGoalEval, mnGoalInterval)) {
    // A busy NPC keeps both its old stamp and the reevaluate flag, so the choice is made in the
    // first update after the busy flag falls.
    if ((mVars.mnFlags & AiNpcVariables::kFlagBusy) == 0) {
      mnLastGoalEval = mnClock;
      if (mGoalMgr.mnState != AiGoalMgr::kNotStarted) {
        if (forced) {
          if (AiGoal* goal = mGoalMgr.CurrentGoal()) goal->Reset();
        }
        mGoalMgr.mnState = AiGoalMgr::kChoosing;
      }
      mnAiFlags &= ~kAiReevaluate;
    }
  }

  spAiNpc = this;
  mGoalMgr.Update();
  spAiNpc = nullptr;

  if ((mVars.mnFlags & AiNpcVariables::kFlagTurnSmoothly) != 0) {
    body->SetAngle(ActionUtilsInterpAngle(body->mfAngle, mVars.mfTargetAngle, dt * mVars.mfTurnSpeed), 0);
  } else {
    body->SetAngle(mVars.mfTargetAngle, 1);
  }
  return 0;
}

void AiNpc::UnlockScriptEntries() {
  VM::VMObject* table = VM::IsCreated() ? GetTalmyrTable() : nullptr;
  const VM::VarType* sub = table != nullptr ? VM::GetTableVar(table, kWorldDbEntryKey) : nullptr;
  VM::VMObject* entries = sub != nullptr ? VM::GetTable(sub) : nullptr;
  // Must run while the script table still exists, hence before ClrTalmyrTable in Remove.
  if (entries == nullptr) return;
  VM::TableCall(
      entries,
      [](int, VM::VarType* value, void*) {
        if (AiWorldDbEntry* e = AiWorldDbEntry::FromScript(value)) e->ScriptUnLock();
      },
      nullptr);
}

void AiNpc::Remove() {
  // Done while the body is still held, since the speaker is named by the address of the body's
  // position.
  if (const V_t* at = GetPosition()) AiVoManager::Remove(at);
  if (mVars.mpDeleteCB != nullptr) {
    CallWithTable(mVars.mpDeleteCB, this);
    HoldFunction(&mVars.mpDeleteCB, nullptr);
  }
  HoldFunction(&mVars.mpDeathCB, nullptr);
  HoldFunction(&mVars.mpVOLookup, nullptr);
  RemMission();
  UnlockScriptEntries();
  ClrTalmyrTable();
  mGoalMgr.Reset();
  mGoalMgr.mnState = AiGoalMgr::kNotStarted;
  mWorldDb.Clear();
  // Has to precede ResetPooledFields, which clears both the component pointer and the kAiDead bit
  // that is reported to it.
  ReleaseAiCreateComponent();
  if (PersonSim* body = mVars.mpPersonSim) {
    body->Unlock();
    // A released body must not call back into this record. The owner is cleared only if it is
    // still this NPC.
    body->mpConstraintArg = nullptr;
    body->mpfConstraintCB = nullptr;
    if (body->mpOwner == this) body->mpOwner = nullptr;
    if (PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->ReleasePersonSim(body);
    mVars.mpPersonSim = nullptr;
  }
  mVars.Clear();
  ResetPooledFields();
}

void AiNpc::ReleaseAiCreateComponent() {
  if (mpCreateComponent == nullptr) return;
  AiCreateComponent* component = mpCreateComponent;
  // Cleared before the call, so a nested release finds nothing to do. The component gets the raw
  // bit: 2 for a dead NPC, otherwise 0.
  mpCreateComponent = nullptr;
  component->ReleaseAi(static_cast<int>(mnAiFlags & kAiDead));
}

void AiNpc::AddMission(Mission* mission) {
  mpMission = mission;
  if (mission == nullptr) return;
  if (const auto add = Ai_GameHooks().missionAddAi) add(mission, mVars.mnName, GetTalmyrTable());
}

void AiNpc::RemMission() {
  // A repeated call ends here, so the mission is told only once.
  if (mpMission == nullptr) return;
  if (const auto clr = Ai_GameHooks().missionClrAiTable) clr(mpMission, mVars.mnName);
  mpMission = nullptr;
}

void AiNpc::EnterCutsceneMode(const V_t* position, float angle, int beam) {
  PersonSim* body = mVars.mpPersonSim;
  if (body == nullptr) return;
  if (beam != 0) body->Beam(position, angle, 0);
  body->SetCutsceneMode(1);
  mnAiFlags |= kAiCutsceneMode;
}

void AiNpc::ExitCutsceneMode(const V_t* position, float angle, int beam) {
  PersonSim* body = mVars.mpPersonSim;
  if (body == nullptr) return;
  if (beam != 0) body->Beam(position, angle, 0);
  body->SetCutsceneMode(0);
  // Follows the beam, so that sector and home are taken from where the cutscene left the body.
  RefreshSector(&body->mvPos);
  mVars.mvHomePos = body->mvPos;
  mVars.mfHomeAngle = body->mfAngle;
  if (mVars.mnHoldFacing == 0) {
    mVars.mfTargetAngle = body->mfAngle;
    mVars.mfTurnSpeed = kPi;
  }
  mnAiFlags |= kAiReevaluate;
  mnAiFlags &= ~kAiCutsceneMode;
}

float AiNpc::PersonSimConstraintCB(void* arg, PersonSim*, const V_t* position) {
  auto* npc = static_cast<AiNpc*>(arg);
  // An NPC off the AI map (no map loaded where it stands) is not held
  // still: nothing bounds its moves there.
  if (npc->mVars.mnSector == kMapAreaNoSector) return 1.0f;
  // A position the map reports as clear from the NPC's sector gets the full 1; otherwise the
  // sector's sides decide, measured from where the body stands now.
  if (MapArea_Clear2Position(npc->mVars.mnSector, position) != 0) return 1.0f;
  const V_t* at = npc->GetPosition();
  return at != nullptr ? MapArea_PositionOnSectorSide(npc->mVars.mnSector, at, position) : 1.0f;
}

namespace {

// Gives out the addresses of the NPC's own fields, so a person that writes through them changes
// what Update uses next.
void CharacterMapState(void* ai, unsigned** sector, Plane** groundPlane) {
  auto* npc = static_cast<AiNpc*>(ai);
  *sector = &npc->mVars.mnSector;
  *groundPlane = &npc->mVars.mGroundPlane;
}

// A sector of -1 becomes kMapAreaNoSector through the cast.
void UpdateEdges(void* ai, int sector) { static_cast<AiNpc*>(ai)->UpdateMapAreaEdges(static_cast<u32>(sector)); }

int SectorTest(const V_t* pos, unsigned* sector) { return MapArea_SectorTest(pos, sector); }

void GndPlane(Plane* out, unsigned sector) { MapArea_GetGndPlane(out, sector); }

void PlayVO(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done,
            bool positional) {
  AiVoManager::Play(speaker, owner, lookup, line, done, positional);
}

// Filled by position, so the order must follow the members of PersonAiServices.
const PersonAiServices kPersonServices = {PlayVO, AiVoManager::Stop, SectorTest, GndPlane,
                                          CharacterMapState, UpdateEdges};

}  // namespace

void AiNpc_InstallPersonServices() { PersonSim_SetAiServices(&kPersonServices); }
