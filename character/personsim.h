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

#include "character/animtable.h"
#include "character/personsimflags.h"
#include "core/snipmath.h"
#include "host/physics/kitmath.h"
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
class PersonLedge;
class PersonPushBox;
class PersonInteractPoint;
class PersonAttackDef;
struct ShadowMap;
class ZoneList;
class PlayerInput;
class SplineLocoMotion;
struct KeyNote;
struct SkelAnim;
struct SkelBone;
struct CharacterBlendMaskDesc;
class LightState;
class hkpRigidBody;
class hkpShape;
namespace Halvoran::Sound {
class SoundEmitter;
}

class PersonSim;
struct MoveData_t;

// The fields of a person, with the values a person starts from at creation
// (before the creation arguments apply). Grouped apart from the class so that
// creation can put a pooled record back to them in one assignment.
struct PersonSimFields {
  static constexpr u32 kNamePlayer = 0x98197A65u;      // name id of "player"
  static constexpr u32 kDeathCauseNone = 0x7F9000CFu;  // name id of "none"
  // Bone types of the bones a person finds in its body.
  static constexpr int kBoneTypeLeftFoot = 77;
  static constexpr int kBoneTypeRightFoot = 95;
  static constexpr int kBoneTypePelvis = 31;
  // The gravity a jump to a destination is planned with, less the air's
  // "extragravity".
  static constexpr f32 kJumpToDestGravity = 9.81f;
  static constexpr int kMaxPoi = 8;
  static constexpr int kMaxBoneManips = 1;
  static constexpr int kMaxInterests = 8;  // per bone manipulator
  static constexpr int kNumWeaponLocations = 5;
  static constexpr int kMaxAttached = 2;
  // Weapon places (mapWeapon).
  static constexpr int kWeaponLeftHand = 0;
  static constexpr int kWeaponRightHand = 1;
  static constexpr int kWeaponLeftFoot = 2;
  static constexpr int kWeaponRightFoot = 3;
  static constexpr int kWeaponHead = 4;

  // The free fraction (1: all free) of the way from the person to probe.
  using ConstraintFn = float (*)(void* arg, PersonSim* person, const V_t* probe);
  // The carried object's events as the player code hears them.
  using CarryEventFn = void (*)(void* arg, int event, int param);
  using ForceIdleFn = int (*)(void* arg, PersonSim* person);

  // One bone turned toward points of interest.
  struct BoneManip {
    s32 bone;  // of the body's finest level; -1 none (wide enough for any skeleton)
    s32 parentBone;
    u8 state;
    Mtx_t bindMtx;  // bind matrix of the bone in its parent's space
  };
  struct Interest {
    Component* poi;  // a "pointofinterest" component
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
  V_t mvRootOffset{};  // animated root from mvPos, body space (in cutscene mode; else zero)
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
  V_t mvInterestLookAt[kMaxBoneManips] = {};  // the target's look-at point, world space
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
  Component* mpCarry = nullptr;  // the carried object: a "carryobject" component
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
  u32 mnDamageKind = kDeathCauseNone;  // name id of the kind of the last damage taken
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
  Component* mpSoundBankZone = nullptr;  // the sound-bank zone whose groups are loaded for the person
  s32 mnRayCastResult = 0;
  ForceIdleFn mpfForceIdleCB = nullptr;
  void* mpForceIdleArg = nullptr;
  V_t mvForceA{};  // cleared by each update just before the locomotion integrates
  V_t mvForceB{};
  void* mpOldPhysics = nullptr;  // deleted by Destroy
  const Mtx_t* mpAttachMtx = nullptr;
  ComponentContainer* mpAttachContainer = nullptr;  // locked while ridden on (its matrix is mpAttachMtx)
  V_t mvAttachPrevPos{};
  V_t mvAttachOffset{};
  s32 mnAnimMove = 0;
  ComponentContainer* mpHint = nullptr;
  f32 mfHintHeight = 0;
  f32 mfTurnFromAngle = 0;
  s32 mnThrowInstance = 0;  // instance id of the object a throw makes
  // Spawn state.
  s32 mnSpawnPhase = 0;  // 100: animation requested; 200: its length is known
  f32 mfSpawnTimer = 0;  // seconds of the spawn animation left
  f32 mfSpawnInvDuration = 0;
  // Jump parameters, read by the jump state.
  s32 mnJumpKind = 0;  // 0 jump, 1 jump to mvJumpDest
  V_t mvJumpDest{};
  f32 mfJumpHeight = 0;
  u8 mbDoubleJumpRequest = 0;
  // Air, jump and land states.
  f32 mfJumpTime = 0;      // seconds since the jump (or the double jump) started
  f32 mfJumpDuration = 0;  // expected flight time
  f32 mfJumpPrevY = 0;     // mvPos.y at the previous frame, for the apex
  u8 mbDoubleJumped = 0;
  u8 mnJumpPhase = 0;  // 0 rising, 1 falling
  f32 mfAirNearGroundTime = 0;  // seconds in the air within 0.1 of mfGroundY
  f32 mfAirStillTime = 0;       // seconds in the air with almost no vertical speed
  s32 mbFallVOPlayed = 0;
  f32 mfLandLockTime = 0;  // seconds a very hard landing holds the person in place
  // Hit, pushback, stunned and dizzy states.
  s32 mnHitAnim = 0;     // move of the being-hit state, chosen by DoHit
  f32 mfHitTimer = 0;    // seconds of hit animation left
  s32 mnHitPhase = 0;    // 100 request, 101 waiting for the animation, 102 playing
  V_t mvPushbackVel{};   // unit push direction; the push velocity once the animation's length is known
  s32 mnPushbackPhase = 0;  // 0 request, 1 waiting, 2 moving
  f32 mfPushbackTime = 0;   // seconds of pushback movement left
  f32 mfPushbackDist = 0;   // how far the person will be pushed
  s32 mnStunPhase = 0;      // 100 request, 101, 102 counting down, 103 done
  s32 mnDizzyPhase = 0;     // 0 dizzy in the air, 100 waiting for the animation, 101 playing
  f32 mfDizzyTimer = 0;     // seconds of dizzy animation left
  Halvoran::Sound::SoundEmitter* mpDizzyEmitter = nullptr;  // owned
  // Dead state and regeneration.
  s32 mnDeadPhase = 0;  // 0 waiting for the death animation's length, 1 dying, 2 pose locked
  f32 mfDeadTimer = 0;  // seconds of death animation left
  f32 mfRegenElapsed = 0;  // seconds since regeneration started
  // Interaction request, read by the interact state: the point's animation
  // words (in, loop, out; 0 none) and its loop count (-1: until ended).
  PersonInteractPoint* mpInteract = nullptr;
  s32 maInteractParams[4] = {};
  s32 mnInteractActive = 0;  // 0 ends the interaction
  f32 mfInteractAngle = 0;
  f32 mfInteractTimer = 0;  // the walking time left, then the animation's
  s32 mnInteractPhase = 0;  // 0 walk; 100-102 in, 200-202 loop, 300-302 out
  // Alert state.
  s32 mnAlertPhase = 0;  // 0-2 "alertin", 100-102 "alert", 200-202 "alertout"
  s32 mbAlertEnd = 0;    // ends the "alert" loop
  f32 mfAlertTimer = 0;
  // Ledge state.
  PersonLedge* mpLedge = nullptr;  // linked by the ledge itself
  f32 mfLedgeTimer = 0;
  f32 mfLedgeDuration = 0;
  f32 mfLedgeDist = 0;   // distance the current animation covers
  f32 mfLedgeAngle = 0;  // facing the wall
  s32 mnLedgePhase = 0;
  V_t mvLedgeMove{};     // the current move; the animation's length makes it a velocity
  V_t mvLedgeHangPos{};  // feet while hanging
  V_t mvLedgeTopPos{};   // feet on top after the pull-up
  // Throw state.
  ComponentContainer* mpThrowProjectile = nullptr;  // a reference is held
  s32 mnThrowPhase = 0;  // 0 start, 1-2 waiting for the release note, 3 launch, 4 follow-through
  f32 mfThrowTimer = 0;
  f32 mfThrowSpeed = 0;  // horizontal
  V_t mvThrowTarget{};
  // Balance state.
  s32 mnBalancePhase = 0;
  f32 mfBalanceTimer = 0;
  f32 mfBalanceSpeed = 0;
  f32 mfBalancePos = 0;  // 0..1, 0.5 centred; lost below 0.0001 or above 0.9999
  s32 mnBalanceUserAnim = 0;
  LocoMotion* mpSavedLocoMotion = nullptr;  // the own locomotion while a balance one is used
  VM::VMObject* mpBalanceLoseCB = nullptr;  // locked while held, as the three below
  VM::VMObject* mpBalanceHangCB = nullptr;
  VM::VMObject* mpBalanceFallCB = nullptr;
  // First-person state.
  s8 mnFirstPersonPhase = 0;  // 0 aiming, 1 shooting, 2 reloading, 3 leave
  u8 mbSlingShot = 0;
  u8 mbSlingShotFire = 0;
  f32 mfFirstPersonTimer = 0;
  // Attack state.
  const PersonAttackDef* mpAttackDef = nullptr;
  const PersonAttackDef* mpQueuedAttackDef = nullptr;  // the combo's next attack
  s32 mnAttackInMove = 0;  // lead-in move; 0 none
  s32 mnAttackPhase = 0;
  s32 mnAttackNextPhase = 0;  // where the animation callback goes
  f32 mfAttackTimer = 0;
  V_t mvAttackLunge{};
  // Push-box step state.
  PersonPushBox* mpPushBox = nullptr;
  f32 mfPushBoxTimer = 0;  // the walk time, then the animation's time left
  f32 mfPushBoxAngle = 0;  // facing the box
  s8 mnPushBoxPhase = 0;
  s8 mnPushBoxNextPhase = 0;
  s8 mnPushBoxSide = 0;  // 0 the upper interaction point, else the lower
  s8 mbPushBoxHolding = 0;
  s8 mbPushBoxForceExit = 0;
  void (*mpfPushBoxDoneCB)(void*) = nullptr;
  void* mpPushBoxDoneArg = nullptr;
  // User animation request, read by the useranim state: the loop animation,
  // the in and out animations (0 none), the plays of the loop (0 or less:
  // until broken off), the sub-step and the seconds left of what plays.
  s32 mnUserAnim = 0;
  s32 mnUserAnimArgA = 0;
  s32 mnUserAnimArgB = 0;
  s32 mnUserAnimLoops = 0;
  s32 mnUserAnimMode = 0;  // 0-2 in animation, 100-102 loop, 200-202 out
  f32 mfUserAnimTime = 0;
  s32 mbUserAnimCancel = 0;
  f32 mfUserAnimBlend = 0;
  f32 mfFreezePoseTime = 0;  // fraction of the frozen pose's animation
};

// The person states, numbered as the state table orders them.
enum PersonState : s32 {
  kPsIdle = 0,
  kPsSpawn = 1,
  kPsRun = 2,
  kPsAir = 3,
  kPsJump = 4,
  kPsLand = 5,
  kPsInteract = 6,
  kPsBeingHit = 7,
  kPsPushback = 8,
  kPsUserAnim = 9,
  kPsDead = 10,
  kPsAlert = 11,
  kPsDizzy = 12,
  kPsPushBoxStep = 13,
  kPsLedge = 14,
  kPsThrow = 15,
  kPsFirstPerson = 16,
  kPsStunned = 17,
  kPsBalance = 18,
  kPsAttack = 19,
  kPsCutscene = 20,
  kPsNumStates = 21,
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

  // ---- creation and destruction (personcreate.cpp) ----
  // Turns the empty record into a person standing at pos; only the person
  // manager calls it. A part that cannot be had (hair, effects, light state,
  // streamed instances) is left out. 0 when the body's character could not
  // be had (no memory): the record is left empty.
  int Create(const V_t* pos, float angle, const PersonSimDesc* desc, const CharacterDesc* charDesc, int animTable,
             int charOption, int bare, int throwInstance, int physical, int keyFrameBody, int player,
             VM::VMObject* voLookup, TalmyrObject* owner, int splineArg);
  // Takes apart everything Create built; the record can be created again.
  void Destroy();
  void ChangeDesc(const PersonSimDesc* desc);
  void ChangeAnimTable(int id);
  void ChangeVOLookupTable(VM::VMObject* fn);
  void Loaded();
  void SetAmbientSound(unsigned int id);
  static void AmbientSoundEmitterDeleteCB(void* person);
  // Makes and starts the ambient emitter while an ambient sound is set and
  // none plays: from silence up to full volume over a second.
  void StartAmbientEmitter();
  static void StunnedEffectCB(void* person, ComponentContainer* container);

  // The person manager deletes a person once its last lock is gone.
  void Lock() { ++mnLocks; }
  void Unlock() { --mnLocks; }

  // ---- update and state machine (personupdate.cpp) ----
  void Update(float dt);
  // Exit of the current state, mnPrevState = mnState, mnState = s, Enter of s.
  void SwitchState(int s);
  void ExitState();
  void EnterState(int s);
  void UpdateContainers(const Mtx_t* m);
  static void NoteTrackCB(const KeyNote* note, void* person);
  static void SubStateAnimCB(Character* character, void* person, SkelAnim* anim);
  // A body marker matrix of that type at the current level of detail (level
  // 3 reads level 2's); null without a body or without such a marker.
  const Mtx_t* FindMarker(int type) const;
  // While a user animation or a cutscene moves a skinned body away from
  // mvPos, its root (pelvis) stands in for the feet: for the ground,
  // footprints and the blob.
  bool PelvisStandsIn() const;
  // mvPos moved by the root offset turned into the world.
  V_t RootPosition() const;

  using StateFn = void (PersonSim::*)();
  struct StateEntry {
    StateFn enter;
    StateFn exit;
    StateFn state;
    const char* name;
  };
  static StateEntry maFuncTable[kPsNumStates];

  // ---- idle, spawn, run and cutscene (personstatesground.cpp) ----
  void EnterIdle();
  void StateIdle();
  void EnterSpawn();
  void StateSpawn();
  void ExitSpawn();
  void EnterRun();
  void StateRun();
  void ExitRun() {}
  void EnterCutscene();
  void StateCutscene();
  void ExitCutscene() {}
  static void SpawnAnimCB(Character* character, void* person, SkelAnim* anim);
  // Plays a move on the body: 1 when the request was queued.
  int PlayMove(int move, float duration, void (*callback)(Character*, void*, SkelAnim*), void* data);

  // ---- movement calls (personmove.cpp) ----
  int SetMoveDirection(const V_t* dir);
  int GetMovementDir(float cosLimit) const;
  void SetAngle(float angle, int snapToSpline);
  void CalcPlayerMtx();
  int DoJump();
  // Refused (0) when the air's extra gravity leaves nothing to bring the
  // body down (9.81 or more); a negative height rises by nothing.
  int DoJumpToDest(const V_t* dest, float height, int splineId);
  void SetGroundNormal(const V_t* normal, float height);
  void SetWind(Component* zone) { mpWindZone = zone; }
  void SetMirror(Component* zone) { mpMirrorZone = zone; }
  // 1 when one of the zones holding the person belongs to the container of
  // that id (a container's id is the name id of its name).
  int IsInZone(int id) const;
  int IsInAir();
  float GetBallRadius() const;

  // ---- physics body and ray casts (personphysics.cpp) ----
  void InitPhysical(int proxyArg);
  // Frees the trigger body's zone list (the person leaves its zones first).
  void DestroyZoneList();
  void SetPhysical(int on);
  void SetEvents(int on);
  int SwapPhantomShape(hkpShape* shape, const hkVector4& offset);
  hkpRigidBody* GetRigidBody();
  void Freeze();
  void Unfreeze();
  hkpRigidBody* DoRayCast(int updateGround);
  int IsInWorld_RayCast();
  int IntersectSegmentCapsules(const V_t* a, const V_t* b, float* t, int* zone, V_t* normal);
  void SetName(int id);

  // ---- air, jump and land (personstatesair.cpp) ----
  void EnterAir();
  void StateAir();
  void ExitAir() {}
  void EnterJump();
  void StateJump();
  void ExitJump();
  void EnterLand();
  void StateLand();
  void ExitLand() {}
  // Pushes a body that hangs in the air down and, after 3 s, stands it up;
  // lands a body that hovers just above its ground for a second.
  void DoAirSafetyChecks();
  // The ground material's landing effect for a fall speed.
  void LandParticles(float speed);
  // The ground material's landing sound for a fall speed (with "footstepsounds").
  void LandSound(float speed);

  // ---- rendering (personrender.cpp) ----
  void Render();
  static void RenderCB(PersonSim* person);
  static void RenderMirrorCB(PersonSim* person);
  static void RenderCreateShadowMapCB(PersonSim* person);
  static void RenderCBForCustomizationUI(PersonSim* person);
  void SetShadowType(int type);
  void UpdateShadowMap();
  float GetAlpha() const;
  void SetAlpha(float a);
  void GetHeadPosition(V_t* out) const;
  void GetBodyPosition(V_t* out) const;
  const Mtx_t* GetMarkerMtx(int type) const { return FindMarker(type); }
  void SetDontRender(int on);
  void SetBreathParticles(int archetype);

  // ---- hits, health and death (personhits.cpp) ----
  // Shows a hit: the being-hit state, or with the health group's
  // "ishitsubstate" a masked hit animation over the running state. 1 when shown.
  int DoHit(int anim, int playVO);
  // kind bit 0: melee; bit 2 (bit 0 clear): magic; any other value: the third
  // kind. dir is the attack vector.
  void HitByAttack(float damage, int kind, const V_t* dir);
  void AddHealth(float amount);
  void Damage(float amount, int kind);
  // Health to 0 and, unless the person cannot die now, the cause of death.
  void Kill(int cause);
  // 1 once the death pose is locked.
  int IsDead() const;
  void SetDamageZone(float damage, float interval);
  // Sets the health to target, moved a further "adjustment" away from the
  // old value, and tells the health callback the change (without the
  // adjustment). A non-finite target changes nothing.
  void ChangeHealth(float target);
  // The reaction of fumes, explosions and zones: the melee group's hit
  // sub-state, or a hit without voice.
  void HitReaction(int move);
  // The cause of death that damage of this kind leaves when the health runs
  // out: kind 0 gives the default cause; a kind that is no cause leaves
  // current as it is.
  static u32 DeathCauseOf(u32 kind, u32 current);
  // Runs fn (when set) as a delayed script call, with the person's script
  // table as its one argument or with none.
  void CallScript(VM::VMObject* fn, int withTable);
  int DoStunned(int anim, int b, float blend);

  // ---- hit, pushback, stunned and dizzy (personstateshit.cpp) ----
  void EnterHit();
  void StateHit();
  void ExitHit();
  static void HitAnimCB(Character* character, void* person, SkelAnim* anim);
  int DoPushback(const V_t* dir);
  void EnterPushback();
  void StatePushback();
  void ExitPushback();
  static void PushbackAnimCB(Character* character, void* person, SkelAnim* anim);
  void EnterStunned();
  void StateStunned();
  void ExitStunned();
  static void StunnedAnimCB(Character* character, void* person, SkelAnim* anim);
  void EnterDizzy();
  void StateDizzy();
  void ExitDizzy();
  static void DizzyAnimCB(Character* character, void* person, SkelAnim* anim);
  static void DizzySoundEmitterDeleteCB(void* person);
  void HitByFumes(float damage);
  void CreateHitParticle(const V_t* at);
  // The damage listener: an explosion trigger reaching the person.
  static void DamageCBEnter(TriggerComponent* trigger, void* person);
  static void DamageCBExit(TriggerComponent* trigger, void* person);

  // ---- dead state and regeneration (personstatesdead.cpp) ----
  void EnterDead();
  // Hands the body to its character's ragdoll when the character names one;
  // true when a ragdoll took it.
  bool FallLimp();
  void StateDead();
  void ExitDead() {}
  static void DeadAnimCB(Character* character, void* person, SkelAnim* anim);
  // One step of giving health back after damage; the update calls it while
  // kPsfRegenPending is set.
  void UpdateRegeneration(float dt);

  // ---- teleport and the carried containers (personbeam.cpp) ----
  // Teleports the body to pos facing angle with its physics, hair and every
  // container it carries; 0 (nothing moves) when it is dead. The body
  // restarts its idle; with resetAnim it also goes to the idle state.
  int Beam(const V_t* pos, float angle, int resetAnim);
  // The hair gear and the attached objects' trees, for a person that the
  // interface shows outside the world's update.
  void UpdateAccessories(float dt);
  static void UpdateAttachedObjectComponent(ComponentContainer* c, float dt);
  // How far above the feet the person's own container rides.
  float ContainerRaise() const;

  // ---- attachment (personattach.cpp) ----
  // Rides on the container's world matrix, or on a matrix the caller keeps
  // alive until DoDetach.
  void DoAttach(ComponentContainer* container, int followYaw, int followVelocity, const V_t* offset);
  void DoAttach(const Mtx_t* mtx, int followYaw, int followVelocity, const V_t* offset);
  void DoDetach();
  // Lets go of the lock of a container ridden on (none: nothing).
  void ReleaseAttachContainer();
  static void HintCreationCB(void* person, ComponentContainer* c);
  static void HeadGearCB(void* person, ComponentContainer* c);
  static void AttachObjectCB(void* request, ComponentContainer* c);
  // Asks for a container of the archetype on the marker (a marker name id);
  // 0 (reported) when the person has no room for another object.
  int RequestAttachObject(u32 markerName, u32 archetype);
  // archetype 0: every object on the marker; else the first of that archetype.
  void RemoveAttachedObject(u32 markerName, u32 archetype);
  void SetHint(u32 archetype, float height);
  void CancelHint();
  void SetHeadGear(u32 archetype);
  void RemoveHeadGear();

  // ---- items, weapons and the carried object (personitems.cpp) ----
  int DoItemUse();
  int DoItemEquip(u32 instanceId);
  int DoItemEquip(ComponentContainer* c);
  // Puts c at a weapon place (kWeapon...), locking it once more when lock.
  void SetWeapon(int location, ComponentContainer* c, int lock);
  // The container at the place lets go (and is released).
  void ReleaseHand(int location);
  // A container of the instance at the place's marker times base; null when
  // the instance cannot be had.
  ComponentContainer* CreateAtHand(u32 instanceId, int location, const Mtx_t& base);
  // mpCarry becomes holder's carried-object component (null: none), the old
  // one's ownership given back.
  void HoldCarried(ComponentContainer* holder);
  // The container to equip once the carried one is put away (null: none),
  // locked while it waits.
  void SetPendingCarry(ComponentContainer* c);
  // 1 when the person now owns mpCarry (then equipped with equipArg).
  int TakeOwnership(int equipArg);
  u32 CarryObjectName() const;
  void CarryObjectReset() { mnFlags |= kPsfCarryReset; }
  void CarryObjectQuickRelease();
  static void CarryObjectEventCB(void* person, int event, int param);
  void SetFlashlightHalo(float meter);
  // The update's exchange of the carried object once it reported the change.
  void ServeCarryChange();
  void SendLightSequence(int step, bool up);

  // ---- actions and animations (personactions.cpp, personhair.cpp) ----
  // A user animation: the loop anim, with an in (argA) and out (argB)
  // animation (0 none). 0 when the state refuses; in the useranim state only
  // with restart.
  int PlayUserAnim(int anim, int argA, int argB, int loops, int restart, float blend, int last);
  int CancelUserAnim();
  // The states that refuse a user animation (useranim itself unless restart).
  static bool RefusesUserAnim(int state, int restart);
  // The switch to the useranim state with a new request.
  void StartUserAnim(int anim, int argA, int argB, int loops, float blend);
  int PlayAnimID(int anim, int mood, const CharacterBlendMaskDesc* mask, float duration,
                 void (*callback)(Character*, void*, SkelAnim*), void* data, float blend, int loop);
  // The hair animation paired with a body animation; -1 when none.
  int GetAnimXRef(int characterAnim) const;
  static void AnimSelectedCB(void* person, const AnimTable::AnimData* data, MoveData_t* move);
  static void SyncAnimCB(Character* character, void* person, SkelAnim* anim);
  static void FreezeAnimCB(Character* character, void* person, SkelAnim* anim);
  // A new body model; the old one is deleted.
  void SetCharacter(const CharacterDesc* desc, int option);
  void FindBodyBones();
  // Each bone manipulator's bone, parent and bind matrix in the body's
  // finest level (-1 where the body has no such bone); the blend tree is
  // given the callbacks again at the next update.
  void FindManipulatedBones();
  // Whether manipulator m's bone (and its parent) lie in the body's finest
  // level: a stale index is never read.
  bool ManipulatedBoneInBody(int m) const;
  static const PersonSimHairDesc* FindHairDesc(u32 id);
  static Character* MakeHair(const PersonSimHairDesc* hairDesc);
  // The hair starts the animation paired with the body's latest one.
  void PlayHairWithBody();
  // 0 when no such "personhair" record is loaded (the hair stays).
  int SetHairStyle(u32 id);
  // id 0: the hair record's own table.
  void ChangeHairAnimTable(int id);

  // ---- useranim state (personstatesuseranim.cpp) ----
  void EnterUserAnim();
  void StateUserAnim();
  void ExitUserAnim();
  // The script function called (once) when the user animation now playing
  // ends; held locked until then. Null clears it.
  void SetUserAnimEndCB(VM::VMObject* endCB);
  static void UserAnimCB(Character* character, void* person, SkelAnim* anim);

  // ---- what the player code asks of its body (personactions.cpp) ----
  // Calls cb(arg) once the body is idle: at once in the idle state, else after
  // switching it to idle.
  void ForceToIdle(ForceIdleFn cb, void* arg);
  // On: the cutscene state with kPsfCutscene; off: idle without it.
  void SetCutsceneMode(int on);
  // Plays a voice-over line unless it is 0 or the person is muted.
  void PlayVO(u32 tag);
  // Ends the line this person is speaking (a muted person too).
  void StopVO();
  void SetDontPlayVO(int on);
  // 1 when the ground (or the person's flag) allows only walking.
  int IsWalkOnly() const;
  // Plays one of the character's random idle animations as a user animation
  // when the state allows (never over a running one).
  void PlayRandomIdleAnim();

  // ---- interaction and alert (personstatesinteract.cpp, personstatesalert.cpp) ----
  // Takes the point into use from idle, run or useranim: 1 when the person
  // now interacts, or when the point has no animation to play.
  int UseInteractComponent(PersonInteractPoint* point, int mode);
  void EndInteractComponent();
  // The point is going away (its destructor): the person forgets it and the
  // interaction ends (the out animation still plays).
  void ForgetInteractPoint(PersonInteractPoint* point);
  void EnterInteract();
  void StateInteract();
  void ExitInteract();
  static void InteractAnimCB(Character* character, void* person, SkelAnim* anim);
  void EnterAlert();
  void StateAlert();
  void ExitAlert();
  static void AlertAnimCB(Character* character, void* person, SkelAnim* anim);

  // ---- ledge (personstatesledge.cpp) ----
  enum LedgeMode : s32 {
    kLedgeGrab = 0,      // from the air
    kLedgeClimbDown = 1, // from the top into the hanging position
    kLedgeGrabHigh = 2,  // from the air
    kLedgeFailPullUp = 3 // a pull-up tried from the ground; no ledge needed
  };
  // point: the grab point on the edge; normal: horizontal, out of the wall.
  int GrabLedge(PersonLedge* ledge, const V_t* point, const V_t* normal, LedgeMode mode);
  // True while a player's person grabs, hangs from, climbs onto or down a
  // ledge in a frame whose controls an interface holds: its locomotion takes
  // nothing of its velocity and its timing waits, so that the frame a menu
  // closes in moves it nowhere and the first frame after goes on where the
  // menu found it.
  bool IsLedgeHeld() const { return mnState == kPsLedge && IsPlayerHeldByInterface(); }
  void EnterLedge();
  void StateLedge();
  void ExitLedge();
  static void LedgeAnimCB(Character* character, void* person, SkelAnim* anim);

  // ---- throw (personstatesthrow.cpp) ----
  // Throws the creation's throw instance at target with that horizontal
  // speed: 1 when the throw started.
  int DoThrow(const V_t* target, float speed);
  void EnterThrow();
  void StateThrow();
  void ExitThrow();
  static void ThrowAnimCB(Character* character, void* person, SkelAnim* anim);

  // ---- balance and first person (personstatesbalance.cpp, personstatesfirstperson.cpp) ----
  void DoBalance(float speed, int spline, int struggle, VM::VMObject* loseCB, VM::VMObject* hangCB,
                 VM::VMObject* fallCB);
  void StopBalance() { mnBalancePhase = 12; }
  void SetCurrentBalancePos(float p) { mfBalancePos = 0.5f * p + 0.5f; }
  void SetBalanceStruggleFinished(int pulledUp) { mnBalancePhase = pulledUp != 0 ? 4 : 6; }
  // True once the balance can no longer be held: the person is falling or
  // has fallen off the beam, is stopping, or is out of the balance state.
  bool IsBalanceFinished() const;
  // True while a player's person balances in a frame whose controls an
  // interface holds (a menu, also in the frame it closes): its walk along the
  // beam stands as it stood, the step it had under way and the move its
  // player gave it kept for the first frame after.
  bool IsBalanceHeld() const;
  // A player's person whose controls an interface holds this frame (a menu,
  // also in the frame it closes); personinterfacehold.cpp.
  bool IsPlayerHeldByInterface() const;
  // A balance or a ledge held so (IsBalanceHeld, IsLedgeHeld): the body
  // stands where the interface found it and keeps the move its player gave it.
  bool IsHeldInPlace() const { return IsBalanceHeld() || IsLedgeHeld(); }
  void EnterBalance();
  void StateBalance();
  void ExitBalance();
  static void BalanceAnimCB(Character* character, void* person, SkelAnim* anim);
  int DoFirstPersonMode(int slingShot);
  void StopFirstPersonMode() { mnFirstPersonPhase = 3; }
  void DoSlingShotFireAnim() { mbSlingShotFire = 1; }
  void EnterFirstPersonMode();
  void StateFirstPersonMode();
  void ExitFirstPersonMode() {}
  static void FirstPersonModeAnimCB(Character* character, void* person, SkelAnim* anim);

  // ---- attack (personstatesattack.cpp) ----
  // Starts the attack (with a lead-in move, 0 none) or queues it as the
  // combo's next: 1 when started or queued.
  int DoAttack(const PersonAttackDef* def, int inMove);
  // The definition goes away: the body forgets it, and an attack still
  // playing it ends (the body stands).
  void ForgetAttackDef(const PersonAttackDef* def);
  void EnterAttack();
  void StateAttack();
  void ExitAttack();
  static void AttackAnimCB(Character* character, void* person, SkelAnim* anim);
  // The collision note flags of each weapon place: {on, off}.
  static const u32 mWeaponCollisionNotes[kNumWeaponLocations][2];

  // ---- push-box step (personstatespushbox.cpp) ----
  void InitPushBoxStep();
  int IsPushingBoxStep() const { return mnState == kPsPushBoxStep && mnPushBoxPhase == 3 ? 1 : 0; }
  int DoPushBoxStep(PersonPushBox* box, int side, void (*doneCB)(void*), void* arg);
  int StopPushingBoxStep();
  void ForcePushBoxStepExit();
  // The box is going away (its destructor): the person gets off its matrix
  // and forgets it; the state ends at its next frame as after a release.
  void ForgetPushBox(PersonPushBox* box);
  // The end of the push-box step: idle, then the done and force-idle callbacks.
  void FinishPushBoxStep();
  void EnterPushBoxStep();
  void StatePushBoxStep();
  void ExitPushBoxStep();
  static void PushBoxStepAnimCB(Character* character, void* person, SkelAnim* anim);

  // ---- bone manipulation toward points of interest (personbonemanip.cpp) ----
  void UpdateManipulatedBones(float dt);
  static int IsBoneManipValid(const Mtx_t* m, int axis, const V_t* dir, float maxH, float maxV);
  static void ManipulateBone(int bone, void* person, const Q_t* parentRot, const Q_t* curRot, SkelBone* out);
};

// What a person reads of a point of interest in range: a "pointofinterest"
// component on the container of a trigger its point-of-interest listener
// reports. The components live above this library, which installs the
// reader at start-up; without one no point is ever a candidate.
struct PersonPoi {
  Component* component;  // the point itself (null: the trigger's container has none)
  u32 type;
  s32 priority;   // higher first
  f32 reach;      // ignored beyond
  f32 looktime;   // seconds a person keeps looking
  f32 againtime;  // seconds before it may be looked at again; below 0 never
  V_t offset;     // the look-at point in the container's space
  Mtx_t world;    // the container's world matrix
};
using PersonPoiReader = bool (*)(TriggerComponent* trigger, PersonPoi* out);
void PersonSim_SetPoiReader(PersonPoiReader reader);

// The heat a person gives off: its descriptor's heat factor becomes the
// current heat of the "heat" component of its own container, which lives
// above this library; the setter is installed at start-up, and without one
// the component keeps its own value.
constexpr u32 kPersonHeatComponentType = 0xBA44E6F8u;  // name id of "heat"
using PersonHeatSetter = void (*)(Component* heat, float value);
void PersonSim_SetHeatSetter(PersonHeatSetter setter);

// The controller a person rumbles through belongs to the player code, which
// installs how to rumble it at start-up.
using RumbleHook = void (*)(PlayerInput* input, float length, float force);
void PersonSim_SetRumbleHook(RumbleHook hook);
// Rumbles the person's controller (nothing without one).
void PersonSim_Rumble(PersonSim* person, float length, float force);
// Plays the sound of that name id once at a point; nothing for id 0 or
// without a sound manager.
void PersonSim_PlaySound(u32 id, const V_t& at);
// Stops and releases an owned emitter and clears the pointer; nothing when
// it is null.
void PersonSim_StopEmitter(Halvoran::Sound::SoundEmitter** emitter);

// The plane of a mirror zone (its unit normal and a point on it). Mirror
// zones are components above this library, which installs the reader at
// start-up; without one (or when it returns false) no mirror copy is drawn.
using MirrorPlaneFn = bool (*)(Component* zone, V_t* normal, V_t* point);
void PersonSim_SetMirrorPlaneSource(MirrorPlaneFn fn);

// Whether an interface (a menu, a save dialog waiting for an answer) holds
// the players' controls this frame. The player code installs it at start-up;
// without it no one is held.
using PersonControlsHeldHook = bool (*)();
void PersonSim_SetControlsHeldHook(PersonControlsHeldHook hook);

// The zone list of a person's trigger body. Zones are components above this
// library, which installs these at start-up: create makes the list, marked on
// the body, before the body enters the world (the zones that hold it then
// come in); destroy takes the person out of its zones (their defaults set)
// and the mark off the body before the list goes, so that a removal the
// world reports later (inside a step it waits) finds no list. Without hooks
// a person has no zone list.
struct PersonZoneListHooks {
  ZoneList* (*create)(hkpRigidBody* body, PersonSim* person);
  void (*destroy)(ZoneList* list, hkpRigidBody* body);
  int (*isInZone)(const ZoneList* list, int id);
};
void PersonSim_SetZoneListHooks(const PersonZoneListHooks& hooks);
