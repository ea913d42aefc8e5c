// PersonSim: the simulated body of the player and of every non-player
// character: position and velocity, facing, the animated model and its hair,
// the locomotion that moves it, its state machine, health, the effect and
// weapon containers riding on its skeleton markers, and its script object.
//
// The person manager constructs every PersonSim once, empty and
// script-inactive, in its fixed pools; creation fills one in place and
// destruction empties it again. This file holds the record that all person
// code shares; the operations live with their subjects (creation, update,
// damage, states, locomotion).
//
// Pointers are not owned unless the comment says so.
#pragma once

#include "character/personsimflags.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "script/talmyrobject.h"

struct PersonSimDesc;
struct PersonSimHairDesc;
struct CharacterDesc;
class Character;
class LocoMotion;
class Component;
class ComponentContainer;
class TriggerListener;
class TriggerComponent;
class MaterialPropertiesComponent;
class MeshComponent;
class PointOfInterestComponent;
class CarryObjectComponent;
class ShadowMap;
class ZoneList;
class PlayerInput;
class LightState;
class hkpRigidBody;
namespace Halvoran::Sound {
class SoundEmitter;
}

class PersonSim;

// The fields of a person, with the values a person starts from at creation
// (before the creation arguments apply). Grouped apart from the class so that
// creation can put a pooled record back to them in one assignment.
struct PersonSimFields {
  static constexpr u32 kNamePlayer = 0x98197A65u;      // name id of "player"
  static constexpr u32 kDeathCauseNone = 0x7F9000CFu;  // name id of "none"
  static constexpr int kMaxPoi = 8;
  static constexpr int kMaxBoneManips = 1;
  static constexpr int kMaxInterests = 8;  // per bone manipulator
  static constexpr int kNumWeaponLocations = 5;
  static constexpr int kMaxAttached = 2;

  using ConstraintFn = void (*)(void* arg, PersonSim* person);
  using CarryEventFn = void (*)(void* arg, PersonSim* person, int event);
  using ForceIdleFn = int (*)(void* arg, PersonSim* person);

  // One bone turned toward points of interest.
  struct BoneManip {
    s8 bone;
    s8 parentBone;
    u8 state;
    Mtx_t bindMtx;  // bind matrix of the bone in its parent's space
  };
  struct Interest {
    PointOfInterestComponent* poi;
    s8 ready;
    f32 timer;
  };
  struct AttachPending {
    PersonSim* person;
    u32 archetype;
    u32 markerType;
  };
  struct Attached {
    ComponentContainer* container;
    u32 archetype;
    u32 markerType;
  };

  s32 mbActive = 0;  // 1 from Create to Destroy
  s32 mnState = -1;  // -1 between an Exit and the next Enter
  s32 mnPrevState = -1;
  s32 mnNextState = -1;  // requested by the running state function; -1 none
  const PersonSimDesc* mpDesc = nullptr;
  const PersonSimHairDesc* mpHairDesc = nullptr;  // null: no hair model
  Halvoran::Sound::SoundEmitter* mpRegenEmitter = nullptr;  // owned
  LocoMotion* mpLocoMotion = nullptr;                       // owned
  V_t mvPos{};  // feet
  V_t mvVel{};
  f32 mfAngle = 0;  // wanted facing, radians about the vertical axis
  f32 mfStartAngle = 0;
  f32 mfAttachYaw = 0;
  f32 mfAltAngle = 0;  // facing target while kPsfUseAltFacing
  V_t mvMoveDir{};     // wanted move, length = speed
  f32 mfLeanTarget = 0;
  f32 mfLean = 0;
  f32 mfFacing = 0;  // current facing, kept in [-pi, pi]
  f32 mfGroundY = 0;
  f32 mfPelvisGroundY = 0;
  V_t mvGroundNormal{0, 1, 0};
  V_t mvGroundVel{};
  s32 mnMoveMode = 0;  // 0 forward, 1 backward, 2 and 3 the strafe sides
  f32 mfUnused = 0;    // cleared at creation, read by nothing
  Mtx_t mMtx{};        // rows side, up, forward, position
  Mtx_t mRenderMtx{};
  Mtx_t mHairMtx{};
  Mtx_t mPelvisMtx{};
  V_t mvRootOffset{};  // animated root from mvPos, body space
  V_t mvLightPos{};
  f32 mfStunTime = 0;
  u8 mnStunFlag = 0;
  u32 mnStunAnim = 0;
  f32 mfStunBlend = 0;
  s32 mnFlashlightStep = 0;
  CarryEventFn mpfCarryEventCB = nullptr;
  void* mpCarryEventArg = nullptr;
  u64 mnFlags = kPsfCreationFlags;
  u32 mnName = 0;
  hkpRigidBody* mpKeyFrameBody = nullptr;
  ComponentContainer* mpBodyTrigger = nullptr;
  s32 mnAnimTable = 0;
  const CharacterDesc* mpCharacterDesc = nullptr;
  Character* mpCharacter = nullptr;         // owned
  Character* mpHairCharacter = nullptr;     // owned
  Character* mpOldHairCharacter = nullptr;  // owned until the new hair has been shown
  ConstraintFn mpfConstraintCB = nullptr;   // its argument is mpConstraintArg
  const Mtx_t* mpLeftHandMarkerMtx = nullptr;
  const Mtx_t* mpRightHandMarkerMtx = nullptr;
  const Mtx_t* mpHairMarkerMtx = nullptr;
  const Mtx_t* mpHairGearMarkerMtx = nullptr;
  ComponentContainer* mpContainer = nullptr;  // the person's own container
  TriggerListener* mpDamageListener = nullptr;
  TriggerListener* mpPoiListener = nullptr;
  TriggerComponent* mapPoi[kMaxPoi] = {};
  s32 mnPoi = 0;
  BoneManip maBoneManip[kMaxBoneManips] = {};
  Interest maInterest[kMaxBoneManips][kMaxInterests] = {};
  s32 mnInterest[kMaxBoneManips] = {};
  Interest* mpInterestTarget[kMaxBoneManips] = {};
  f32 mfZoneDamage = 0;
  f32 mfZoneInterval = 0;
  f32 mfZoneTimer = 0;
  s8 mnPlayer = 0;  // 0: not a player
  u8 mnShadowType = 1;
  u8 mbShadowDrawn = 0;
  ShadowMap* mpShadowMap = nullptr;
  f32 mfBlobX = 0;
  f32 mfBlobZ = 0;
  ComponentContainer* mpBreath = nullptr;
  u32 mbBreath = 0;  // archetype of the breath particles; 0 none
  f32 mfBreathTimer = 0;
  ComponentContainer* mpBodyFx = nullptr;
  ComponentContainer* mpEyeCenterFx = nullptr;
  ComponentContainer* mpEyeLeftFx = nullptr;
  ComponentContainer* mpEyeRightFx = nullptr;
  MeshComponent* mpHairGearMesh = nullptr;
  ComponentContainer* mpDizzyFx = nullptr;
  ComponentContainer* mpStunnedFx = nullptr;
  ComponentContainer* mapWeapon[kNumWeaponLocations] = {};  // left hand, right hand, left foot, right foot, head
  MeshComponent* mpLeftHandMesh = nullptr;
  MeshComponent* mpRightHandMesh = nullptr;
  CarryObjectComponent* mpCarry = nullptr;
  u32 mnPendingCarryId = 0;
  ComponentContainer* mpPendingCarry = nullptr;
  ComponentContainer* mpHairGear = nullptr;
  AttachPending maAttachPending[kMaxAttached] = {};
  Attached maAttached[kMaxAttached] = {};
  s16 mnAttached = 0;
  s16 mnAttachPending = 0;
  s32 mnHitSubState = 0;
  s32 mbHitSubStateAnim = 0;
  u32 maHitSubStateWords[2] = {};
  f32 mfHitSubStateTimer = 0;
  f32 mfLastDt = 0;  // frame time of the running update
  s32 mnLocks = 0;   // the manager deletes the person when it drops to 0
  void* mpConstraintArg = nullptr;  // the AI character or the player object in control
  s32 mnMood = 0;
  f32 mfHealth = 1.0f;
  f32 mfMaxHealth = 1.0f;  // the player code and scripts raise it
  f32 mfRegenDelay = 0;
  s32 mnRegenPhase = 100;
  ZoneList* mpZoneList = nullptr;  // owned
  PlayerInput* mpInput = nullptr;  // null for non-players
  f32 mfAirSafetyTime = 0;
  LightState* mpLightState = nullptr;  // owned
  // Script callbacks, locked while held.
  VM::VMObject* mpHealthChangedCB = nullptr;
  VM::VMObject* mpMeleeHitCB = nullptr;
  VM::VMObject* mpMagicHitCB = nullptr;
  VM::VMObject* mpFumesHitCB = nullptr;
  VM::VMObject* mpDeathCB = nullptr;
  VM::VMObject* mpVOLookupTable = nullptr;
  VM::VMObject* mpSwitchCharacterCB = nullptr;
  VM::VMObject* mpUserAnimEndCB = nullptr;
  TalmyrObject* mpOwner = nullptr;
  u32 mnDeathCause = kDeathCauseNone;  // name id of the cause of death
  u32 mnDamageKind = 0;
  f32 mfMinVelY = 0;
  const void* mpGroundSurface = nullptr;  // surface found by the ground ray
  MaterialPropertiesComponent* mpMaterial = nullptr;
  s32 mnLeftFootBone = -1;
  s32 mnRightFootBone = -1;
  s32 mnPelvisBone = -1;
  u32 mnAmbientSound = 0;
  Halvoran::Sound::SoundEmitter* mpAmbientEmitter = nullptr;
  Component* mpWindZone = nullptr;
  Component* mpMirrorZone = nullptr;
  s32 mnRayCastResult = 0;
  ForceIdleFn mpfForceIdleCB = nullptr;
  void* mpForceIdleArg = nullptr;
  V_t mvForceA{};  // cleared by each update just before the locomotion integrates
  V_t mvForceB{};
  void* mpOldPhysics = nullptr;  // deleted by Destroy
  const Mtx_t* mpAttachMtx = nullptr;
  V_t mvAttachPrevPos{};
  V_t mvAttachOffset{};
  s32 mnAnimMove = 0;
  ComponentContainer* mpHint = nullptr;
  f32 mfHintHeight = 0;
  f32 mfTurnFromAngle = 0;
  s32 mnThrowInstance = 0;  // instance id of the object a throw makes
};

class PersonSim : public TalmyrObject, public PersonSimFields {
 public:
  // The script type id of persons: the name id of "personsim".
  static constexpr int kTalmyrTypeId = static_cast<int>(0x69F0BC67u);

  // Empty and script-inactive (mbActive 0).
  PersonSim();
  ~PersonSim() override;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  // The class table of the script class "person", once it is built.
  static VM::VMObject* spTalmyrClass;

  // Puts every field back to its value at creation: the flag word
  // kPsfCreationFlags, ground normal up, full health, regeneration phase 100,
  // no cause of death, blob shadow, no bones; pointers null, the rest 0.
  void ResetForCreate();
};
