// Player: the controller of one human player. It takes its body (a PersonSim)
// from the person manager at the start position, turns the controller's
// commands into requests on that body every frame (the control update,
// playercontrol.cpp, and the steering, playersteer.cpp), and keeps the
// player's abilities, unlocked attacks, maximum health and journal in the
// game's and the mission's persistence stores under the name id of "player".
//
// The player manager creates one Player per human player, updates and draws
// it each frame and destroys it when the mission ends.
//
// Control modes: 0 normal (walk, run, jump), 3 held (dead or held by the
// game), push box (4), ledge (5), animation control (6), slingshot (7), put
// away (8), the spline race (9) and balance (10). Modes 1 and 2 have no
// handler.
#pragma once

#include "core/snipmath.h"
#include "player/playerattackdefinition.h"
#include "host/types.h"
#include "script/talmyrobject.h"

class Component;
class PathISectInterface;
class PersonInteractPoint;
class PersonSim;
class PlayerInput;
class TriggerListener;
class TriggerComponent;
class ComponentContainer;
struct PlayerDesc;
struct Input;
namespace Halvoran::Sound {
class SoundEmitter;
}

class Player : public TalmyrObject {
 public:
  // The name id of "player": the body's name, the persistence key and the
  // script type id.
  static constexpr u32 kNameId = 0x98197A65u;
  static constexpr int kTalmyrTypeId = static_cast<int>(kNameId);

  enum Mode : s8 {
    kModeNormal = 0,
    kModeHeld = 3,
    kModePushBox = 4,
    kModeLedge = 5,
    kModeAnimControl = 6,
    kModeSlingshot = 7,
    kModePutAway = 8,
    kModeSplineRace = 9,
    kModeBalance = 10,
  };

  enum Ability : int {
    kAbilityJump = 0,
    kAbilityDoubleJump = 1,
    kAbilityPushBoxStep = 2,
    kAbilityLedgeGrab = 3,
    kAbilityLedgeGrabGround = 4,
    kAbilityLedgeGrabJump = 5,
    kAbilityRun = 6,
    kAbilityAttack = 7,
    kNumAbilities = 8,
  };
  // Ability name ids, by index.
  static const u32 kAbilityIds[kNumAbilities];

  static constexpr int kMaxAttackNodes = 20;
  static constexpr int kPlayerStartAttackNodes = 4;
  static constexpr int kMaxJournal = 16;
  static constexpr int kMaxTriggers = 32;
  static constexpr int kMaxPrompts = 4;
  static constexpr u32 kGameRecordSize = 24;
  static constexpr u32 kMissionRecordSize = 128;
  static constexpr f32 kTargetListenerRadius = 10.0f;
  // Trigger types the two listeners hear ("vehiclepos", "rumble", "interact",
  // "camerashake", "playercallback", "player"; "heat", "enemies").
  static constexpr u32 kInteractionFilter = 0x4000A0D0u;
  static constexpr u32 kTargetFilter = 0x08000004u;
  // A prompt that a cutscene without player control never lists.
  static constexpr u32 kCutsceneHiddenPrompt = 0x0688A1E8u;
  // The body's object and its children hear when enemies come within this
  // distance of the body, and when the last of them has gone.
  static constexpr f32 kEnemiesNearRadius = 10.0f;
  static constexpr u32 kMsgEnemiesNear = 0x3EAF1997u;
  static constexpr u32 kMsgEnemiesGone = 0x32432B21u;

  struct JournalEntry {
    u32 objective;
    u32 description;
  };

  // Player number 1 or 2; the two creation flags go unchanged into the
  // body's creation parameters. Without the descriptor, the person manager
  // or a free body the player has no body (reported) and does nothing.
  Player(const Mtx_t& start, int descId, int playerNumber, int creationFlagA, int creationFlagB);
  ~Player() override;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;

  // The frame step (playercontrol.cpp).
  void Update(Input* input, float dt);
  void Render();

  // Queries of the body.
  const V_t* GetPosition() const;
  const V_t* GetVelocity() const;  // null while being created or without a body
  f32 GetRadius() const;
  const Mtx_t* GetMtx() const;
  f32 GetHealth() const;

  // Teleports the player to pos facing angle: at once in modes 6 and 7,
  // otherwise once the body has gone idle (FinishBeaming).
  void Beam(const V_t& pos, f32 angle);
  static int FinishBeaming(void* player, PersonSim* body);
  // Takes the animation control (a script's useanimationcontrol) and drives
  // it in mode 6 from the next update. What the player held is let go of
  // first, as a beam lets go: another control is released for the next
  // player, the slingshot left with its camera and movement lock.
  void UseAnimControl(Component* control);
  void EnterCutsceneMode(const V_t& pos, f32 angle, int beam);
  void ExitCutsceneMode(const V_t& pos, f32 angle, int beam);

  // A world object is going: every live player forgets it wherever it keeps
  // it over frames (the push box, the animation control, the interaction
  // point waiting for empty hands, the ledge). A player driving the
  // animation control or pushing the box lets go of it at its next update.
  static constexpr s8 kPushBoxDone = 20;
  static void ForgetWorldObject(const Component* component, const PersonInteractPoint* point,
                                const PathISectInterface* ledge);

  // Writes the game record (abilities, unlock word, max health) and the
  // mission record (journal).
  void UpdateGameState();

  // Sets an ability; the double jump brings the jump with it.
  void SetAbility(int index, bool on);
  // The ledge probe: mode 0 falling onto a ledge ahead, 1 climbing down over
  // an edge at the feet, 2 reaching up from the ground. True with mpLedge,
  // mvLedgePoint and mvLedgeNormal set; false with mpLedge cleared.
  bool CheckForLedge(int mode);
  bool HasAbility(int index) const { return index >= 0 && index < kNumAbilities && masAbilities[index] != 0; }

  // Steering (playersteer.cpp): the stick on the ground relative to the
  // camera, and the facing with the move request that follows from it.
  void AdjustMovementToCameraView(V_t& move);
  void UpdateAngle(const V_t& move, V_t& out);

  // Ends the balance mode (playerracebalance.cpp): mode 0, the body's balance
  // stopped, its own facing and smooth turn back, state and balance value 0.
  void LeaveBalance();

  // The combo graph (playerattacks.cpp). AddAttack answers the node of the
  // attack, building it and its follow-ups depth first when new; -1 when the
  // id names no "attackdefinition" record or the graph is full (reported).
  int AddAttack(int id);
  // Starts the next attack when the buttons just pressed, the weapons in
  // hand and the unlocked nodes allow one; 1 when the body took it.
  int AttemptAttack(const Input* input);
  // The first node with the id gets the flag; false when no node has it.
  bool UnlockAttack(u32 id, bool unlocked);

  // Slingshot mode (playerslingshot.cpp): the mode's frame step, the shot,
  // the tracers' flight in every mode and the cursor and tracers drawn.
  struct Tracer {
    V_t start;
    V_t end;
    Mtx_t impact;  // the impact's orientation and place once a hit is seen
    f32 age;
    f32 life;
    f32 brightness;
    // Set at the first hit: a tracer strikes once. Its segments run a frame
    // ahead of the head, so later frames would cross the same body again.
    bool struck;
    // The descriptor's trail object riding the tracer's head (one lock
    // held), or null.
    ComponentContainer* trail;
  };
  static constexpr int kMaxTracers = 5;
  static constexpr u32 kRenderBin = 15;
  void UpdateModeSlingshot();
  void EnterSlingshotRequest();
  void Shoot();
  void UpdateTracers(float dt);
  void StartTracerTrail(Tracer* t);
  static void PlaceTracerTrail(const Tracer& t, const V_t& head);
  static void EndTracerTrail(Tracer* t);
  static void PlayerRenderCB(void* player);

  // Adds a prompt text id for this frame (at most 4).
  void AddPrompt(u32 id);

  // The camera-to-world matrix the player steers by.
  static void GetSteeringCamera(Mtx_t* out);

  PersonSim* mpBody = nullptr;
  PlayerInput* mpInput = nullptr;
  ComponentContainer* mpSlingshotObject = nullptr;
  s16 mnCameraBasisHold = 0;
  s16 mnFacingHold = 0;
  V_t mvPrevCameraForward{0, 0, 0};
  // The steering basis starts as a camera looking along +z would give it, so
  // that such a camera (whose forward axis the basis skips) steers at once.
  V_t mvHeldCameraForward{0, 0, -1};
  V_t mvHeldCameraRight{-1, 0, 0};
  TriggerListener* mpInteractionListener = nullptr;
  TriggerComponent* mapInteractionTriggers[kMaxTriggers] = {};
  s32 mnInteractionTriggers = 0;
  TriggerListener* mpTargetListener = nullptr;
  TriggerComponent* mapTargets[kMaxTriggers] = {};
  s32 mnTargets = 0;
  u32 manPrompts[kMaxPrompts] = {};
  s32 mnPrompts = 0;
  s32 mnEdgeSuppressionFrames = 0;
  // The interaction scan's results (playerinteractions.cpp): the best
  // interaction point of the frame and whether it is automatic, the push box
  // chosen or being pushed, the animation control the player may drive, and
  // the interaction to start once the carried object is put away.
  Component* mpBestInteraction = nullptr;
  PersonInteractPoint* mpBestPoint = nullptr;
  s8 mbBestAutomatic = 0;
  Component* mpPushBox = nullptr;
  Component* mpAnimControl = nullptr;
  PersonInteractPoint* mpPendingInteraction = nullptr;
  u32 mnPendingMode = 0;
  s8 mbLeavePushBox = 0;
  s8 mbPushFromSameLevel = 0;
  // The combo graph: node n's unlocked flag is bit n of the game record's
  // unlock word, so the build order is part of the save format.
  PlayerAttackDefinition maAttackNodes[kMaxAttackNodes];
  PlayerAttackDefinition* mapStartAttacks[kPlayerStartAttackNodes] = {};
  PlayerAttackDefinition* mpCurrentAttack = nullptr;
  s32 mnAttackNodes = 0;
  f32 mfSpeedFactor = 0;
  V_t mvLastMove{0, 0, 0};
  V_t mvLastVelocity{0, 0, 0};
  // Where the body stood as this player's last update ended (or as a beam
  // put it down): the next frame's move of the body starts there.
  V_t mvPositionAfterUpdate{0, 0, 0};
  f32 mfIdleTime = 0;
  s8 mbMoving = 0;
  s8 mbCreating = 0;
  s8 mbMovementLocked = 0;
  s8 mbStopRequest = 0;
  s8 mbLedgeInReach = 0;
  f32 mfMaxHealth = 1.0f;
  f32 mfFlashlightMeter = 1.0f;
  f32 mfMeterDrainDelay = 0;
  V_t mvBeamPos{0, 0, 0};
  f32 mfBeamAngle = 0;
  // The beam under way moves this player alone (a script's beam of one of
  // two players): the view both share is left where it is.
  s8 mbBeamAlone = 0;
  Halvoran::Sound::SoundEmitter* mpFlashlightSound = nullptr;
  JournalEntry maJournal[kMaxJournal] = {};
  s32 mnJournal = 0;
  s32 mnLedgeMode = 4;
  // The ledge the last probe found (null: none), its point and its normal.
  PathISectInterface* mpLedge = nullptr;
  V_t mvLedgePoint{0, 0, 0};
  V_t mvLedgeNormal{0, 0, 0};
  s32 mbEnemiesNear = 0;
  s8 mnMode = kModeNormal;
  s8 mnState = -1;
  s8 mbAutoAimTurning = 0;
  s8 mbBalanceLocked = 1;
  f32 mfFacingAngle = 0;
  f32 mfAimAngle = 0;
  f32 mfStickAngle = 0;
  f32 mfHeldStickAngle = 0;
  f32 mfDt = 0;
  const PlayerDesc* mpDesc = nullptr;
  s16 mnBeamed = 0;
  s8 mbItemInHand = 0;
  s8 mnSlingshotRequest = 0;
  s8 mbStrafe = 0;
  u32 mnStoredCarriedObject = 0;
  s8 masAbilities[kNumAbilities] = {};
  // Set by the script class "player" (player_script.cpp).
  s8 mbInventorySlot1 = 0;
  s8 mbInventorySlot2 = 0;
  s8 mbScriptedItem = 0;
  s8 mbQuickReturn = 0;
  u32 mnKeepJarInCutscene = 0;
  s8 mnSlingshotFireStep = 0;
  Tracer maTracers[kMaxTracers] = {};
  s32 mnTracers = 0;
  f32 mfAimX = 0.5f;
  f32 mfAimY = 0.5f;
  f32 mfBalanceValue = 0;
  f32 mfRaceSpeed = 0;
  s16 mnAnimControlStep = 100;
  // Script functions, locked while held (SetScriptCallback).
  VM::VMObject* mpInputCallback = nullptr;
  VM::VMObject* mpMeterCallback = nullptr;
  VM::VMObject* mpSlingshotCallback = nullptr;

  // Holds fn (a function object or null) in *slot: the old one is unlocked,
  // the new one locked.
  static void SetScriptCallback(VM::VMObject** slot, VM::VMObject* fn);
  // The equip notification: the script function told what the body now holds.
  static void NotifyEquip(u32 itemId, bool delayed);
  // The script class "player" (player_script.cpp); released with the last player.
  static void ReleaseTalmyrClass();

 private:
  // The live players, newest first (ForgetWorldObject walks them).
  static Player* spFirstLive;
  Player* mpNextLive = nullptr;
  void LinkLive();
  void UnlinkLive();

  void TakeBody(const Mtx_t& start, int playerNumber, int creationFlagA, int creationFlagB);
  void BuildComboGraph();
  bool HoldsWeaponsFor(const AttackDefinitionDesc& desc) const;
  void LoadRecords();
  void CreateListeners();
  void FinishBeam();
  // The beam's letting go (playerbeam.cpp): the animation control is
  // released and forgotten; the item in hand is dropped ("hand" told); the
  // slingshot mode's camera, lock and first-person body are given up.
  void ReleaseAnimControl();
  void DropItemInHand();
  void LeaveSlingshotForBeam();
  static void ListenerCBEnter(TriggerComponent* trigger, void* player);
  static void ListenerCBExit(TriggerComponent* trigger, void* player);
  static void EmitterDeleteCB(void* player);

  // Control update steps (playercontrol.cpp).
  bool IsLocked() const;
  void UpdateCutscene();
  // A tagged object's rumble among the interaction listener's triggers shakes
  // the controller for a moment. (A camera-shake tag waits for the cameras.)
  void FeelTriggerTags();
  static constexpr f32 kTagRumbleTime = 0.2f;
  void UpdateModeNormal(bool locked);
  // A mode other than the normal one while a modal menu takes the presses:
  // it keeps its state and the body is asked to stand.
  static constexpr int kModeMenuHeld = -1;
  void HoldModeUnderMenu();
  void UpdateJump(bool locked);
  // Ledges (playerledges.cpp): the probe ahead of the body, the grab from the
  // normal mode, and the ledge mode while the body hangs.
  void UpdateLedgeGrab();
  void UpdateModeLedge();
  // Interactions (playerinteractions.cpp): the scan of the interaction
  // listener's triggers, and the tail of the frame that starts what it found.
  void ScanInteractions();
  void UpdateInteractionTail(bool locked);
  void UseBestInteraction();
  void ActivateAutomaticInteraction();
  void StartPushBox();
  // The climb prompt's probe, every 0.3 s (one timer for every player).
  void UpdateLedgeInReach();
  // Modes and items (playermodes.cpp).
  void UpdateModePushBox(bool locked);
  void UpdateModeAnimControl();
  void UpdateModePutAway();
  // The spline race and the balance on a beam (playerracebalance.cpp).
  void UpdateModeSplineRace();
  void UpdateModeBalance();
  // The beam's own ways off a balance walked along a spline: past either end
  // of it, the stick pushed across it (when the balance is held steady) or a
  // jump. True when the balance was left.
  bool LeaveBalanceOnCue();
  void UpdateItems();
  // An item of the inventory taken into the hand (the slingshot locks the
  // movement), with its equip notification.
  void EquipItem(u32 item);
  // The jar (playerflashlight.cpp): the meter drains while it shines, a
  // swipe of it costs more.
  bool JarShines() const;
  void DrainFlashlightMeter(f32 amount);
  void UpdateFlashlight();
  void SwipeJar();
  // The carried object goes into the store (a scripted item does not) and
  // the hands are emptied.
  void PutCarriedAway();
  // A stored carried object comes back into the hand and is forgotten.
  void ReequipStored();
  static void PushBoxStepEndCB(void* player);
  // What the body's carried object tells (playermodes.cpp): handed over (0),
  // equipped (1), let go of (2), put away (3) and exchanged (4).
  static void PersonSimEventCB(void* player, int event, int item);
  // The slingshot callback, once: called at the next script update and forgotten.
  void CallSlingshotCallback();
  void UpdateAttack();
  void UpdateSteering();
  void UpdateRandomIdle();
  void UpdateEndOfFrame();
  void UpdateEnemiesNear();
  void StopFlashlightSound();
  void CallInputCallback(Input* input, float dt);
};

// The shared class table of the script class "player", or null until the
// class is published.
extern VM::VMObject* Player_pClassTable;
