// AiNpc: the brain of one non-player character. It drives one PersonSim (its
// body) and owns the character's blackboard, its perception (the world
// database) and its goal manager. Its class of behaviour comes from an
// "aiclass" descriptor; scripts see it as an object of class "ai"
// (ainpc_script.cpp).
//
// NPCs are never made or deleted one by one: the spatial manager constructs
// its pool of 30 once, hands one out for each create request, updates the
// active ones every frame and gives them back with Remove, which returns the
// record to its constructed state (its pool index stays).
#pragma once

#include "ai/aigoalmgr.h"
#include "ai/aispatialreader.h"
#include "ai/aiworlddb.h"
#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/types.h"

class PersonSim;
class Mission;
class AiCreateComponent;
struct AiClassDesc;
namespace VM {
struct VMObject;
}

// The blackboard of one NPC: plan actions read and change the NPC only
// through these fields.
struct AiNpcVariables {
  // mnFlags bits.
  static constexpr u16 kFlagBusy = 0x8;
  static constexpr u16 kFlagAvoidValid = 0x20;
  static constexpr u16 kFlagIgnoreAvoidance = 0x40;
  static constexpr u16 kFlagBlocked = 0x80;
  static constexpr u16 kFlagStuck = 0x100;
  static constexpr u16 kFlagTurnSmoothly = 0x200;

  // Leaves mnIndex, the avoidance directions and the desired direction alone.
  void Init();
  void Clear() { Init(); }

  PersonSim* mpPersonSim = nullptr;
  u32 mnSector = 0xFFFFFFFFu;
  u16 mnFlags = 0;
  u8 mnIndex = 0;
  s8 mnMoveSide = 0;
  u32 mnName = 0;
  u32 mnHoldFacing = 0;
  f32 mfTurnSpeed = 0;
  f32 mfTargetAngle = 0;
  f32 mfHomeAngle = 0;
  V_t mvHomePos{0, 0, 0};
  V_t mvMoveTarget{0, 0, 0};
  V_t mvAvoidDir1{0, 0, 0};
  V_t mvAvoidDir2{0, 0, 0};
  f32 mfDeltaTime = 0;
  const AiClassDesc* mpClassDesc = nullptr;
  VM::VMObject* mpDeathCB = nullptr;
  VM::VMObject* mpDeleteCB = nullptr;
  VM::VMObject* mpVOLookup = nullptr;
  Plane mGroundPlane{{0, 1, 0}, 0};
  V_t mvDesiredDir{0, 0, 0};
};

class AiNpc : public AiSpatialReader {
 public:
  // The name id of "ai": the script type id and the key of a mission's NPC table.
  static constexpr u32 kTalmyrTypeId = 0x095191E5u;
  static constexpr u32 kWorldDbEntryKey = 0x23A7E974u;  // "worlddbentry"

  // mnAiFlags bits.
  static constexpr u32 kAiFading = 0x1;
  static constexpr u32 kAiDead = 0x2;
  static constexpr u32 kAiReevaluate = 0x4;
  static constexpr u32 kAiAlwaysPhysical = 0x8;
  static constexpr u32 kAiNoPhysics = 0x10;
  static constexpr u32 kAiForceRayCast = 0x20;
  static constexpr u32 kAiMoodForced = 0x400;
  static constexpr u32 kAiCutsceneMode = 0x800;
  static constexpr u32 kAiCutsceneExcluded = 0x1000;

  // Periods of the NPC's clock work, milliseconds.
  static constexpr u32 kSectorTestPeriod = 167;
  static constexpr u32 kRayCastPeriod = 4000;
  static constexpr u32 kPhysicalCheckPeriod = 500;
  static constexpr u32 kClockOffsetPerIndex = 33;
  static constexpr u32 kDefaultGoalInterval = 2000;

  explicit AiNpc(int index);
  ~AiNpc() override;

  void InitTalmyrFields(VM::VMObject* table) override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  // The class table "ai", built on first use (ainpc_script.cpp).
  static VM::VMObject* BuildTalmyrClass();
  static void DestroyTalmyrClass();

  const V_t* GetPosition() const override;
  const V_t* GetVelocity() const override;
  float GetRadius() const override;

  void PersonUse(PersonSim* body, int hidden);
  void CreateClass(const AiClassDesc* desc);
  void ConnectToAreaMap(const V_t* position);
  void ConnectToPosition(const V_t* position);
  void CreateTalmyr(VM::VMObject* init, VM::VMObject* deathCB, VM::VMObject* deleteCB);
  void SetPrio(u8 prio);
  void Freeze();
  void UnFreeze();
  int CanBePhysical() const { return (mnAiFlags & (kAiAlwaysPhysical | kAiNoPhysics)) == 0 ? 1 : 0; }
  int ReadyToCheckPhysical();
  // One brain update; the int is not read. Always 0.
  int Update(int, float dt);
  // Back to the pooled state.
  void Remove();
  void UseAiCreateComponent(AiCreateComponent* component) { mpCreateComponent = component; }
  void ReleaseAiCreateComponent();
  void Render() {}
  void AddMission(Mission* mission);
  void RemMission();
  void EnterCutsceneMode(const V_t* position, float angle, int beam);
  void ExitCutsceneMode(const V_t* position, float angle, int beam);
  static float PersonSimConstraintCB(void* npc, PersonSim* body, const V_t* position);

  // The flat ground through the home position.
  void SetFlatGroundThroughHome();
  // Reloads the ground plane after a sector test that moved the NPC into
  // another sector, and rebuilds the reader's edges.
  void RefreshSector(const V_t* position);
  // Replaces a held script function: the old reference goes, a new one is held.
  static void HoldFunction(VM::VMObject** slot, VM::VMObject* fn);

  AiNpcVariables mVars;
  AiWorldDb mWorldDb;
  u8 mnPrio = 0;
  u8 mnLodState = 0;
  u32 mnAiFlags = 0;
  Mission* mpMission = nullptr;
  AiCreateComponent* mpCreateComponent = nullptr;
  AiGoalMgr mGoalMgr;
  f32 mfTargetAlpha = 1.0f;
  f32 mfOffscreenTime = 0;
  u32 mnClock = 0;
  u32 mnGoalInterval = kDefaultGoalInterval;
  u32 mnLastRayCast = 0;
  u32 mnLastGoalEval = 0;
  u32 mnLastSectorTest = 0;
  u32 mnLastPhysicalCheck = 0;

  // The NPC whose goal manager runs (null outside Update).
  static AiNpc* spAiNpc;

 private:
  void ResetPooledFields();
  // The entries scripts kept in the "worlddbentry" sub-table give their locks back.
  void UnlockScriptEntries();
};

// "past by at least period": the clock is strictly past the stamp and the
// difference reaches the period (unsigned millisecond values).
inline bool AiClockDue(u32 clock, u32 stamp, u32 period) { return clock > stamp && clock - stamp >= period; }

// The persons' table of AI services (voice lines, map sectors and ground
// planes of the NPC that controls a body), filled from the AI.
void AiNpc_InstallPersonServices();
