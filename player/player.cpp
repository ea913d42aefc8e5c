// The player's life: creation at the start position with its body and
// listeners, the records it keeps, teleports and queries. The frame step is
// in playercontrol.cpp, the steering in playersteer.cpp.
#include "player/player.h"

#include <cmath>
#include <cstring>

#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "core/descmgr.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/persistentstore.h"
#include "host/bigendian.h"
#include "host/os.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "player/playerdesc.h"
#include "player/playerhooks.h"
#include "player/playeritems.h"
#include "player/playermgr.h"
#include "script/vm.h"
#include "script/vmglobals.h"
#include "sound/soundemitter.h"

const u32 Player::kAbilityIds[kNumAbilities] = {0xA7B30616u, 0xE8D6AE27u, 0x013183B0u, 0xD1514EFEu,
                                                0x8BAD822Au, 0xB9A245ADu, 0x5076A4C0u, 0x47C02D3Bu};

VM::VMObject* Player_pClassTable = nullptr;
// Head of the list of live players, chained through mpNextLive. The constructor adds to it, the
// destructor takes out, and ForgetWorldObject walks it.
Player* Player::spFirstLive = nullptr;

namespace {

using playeritems::kUserBitNoDamage;

constexpr int kBodyPool = 1;
constexpr f32 kFirstUpdateDt = 0.01f;
// Byte offsets of the game record.
constexpr int kRecordAbility0 = 0;
// Six bytes, 6 to 11, which end just before the unlock word. Bytes 2 to 5 are not written by the
// player.
constexpr int kRecordAbility2 = 6;  // abilities 2 to 7 follow
// Bit n holds the unlocked flag of attack node n.
constexpr int kRecordUnlockWord = 12;
constexpr int kRecordMaxHealth = 16;
// The body's flags a player changes: no strafing and no turning animations,
// and a smooth turn.
constexpr u64 kBodyFlagsCleared = kPsfAllowTurningAnims | kPsfStrafe;
constexpr u64 kBodyFlagsSet = kPsfSmoothTurn;

// The global script function named id, or null when that global is no function.
VM::VMObject* GlobalFunction(u32 id) {
  // An id of 0 stands for no function, and without the script machine there are no globals to look
  // up.
  if (id == 0u || !VM::IsCreated()) return nullptr;
  return VM::GetFunction(VM::GetVar(id));
}

}  // namespace

// Construction can end early, without a descriptor or without a body. The player is then still on
// the live list and has its records, but no listeners or slingshot object, so code that uses
// mpBody has to test it for null.
Player::Player(const Mtx_t& start, int descId, int playerNumber, int creationFlagA, int creationFlagB) {
  LinkLive();
  mpDesc = static_cast<const PlayerDesc*>(DescMgr::FindID(descId, -1));
  // Must come before LoadRecords, whose saved unlock word overwrites the flags of the attack
  // nodes.
  BuildComboGraph();
  LoadRecords();
  mfMeterDrainDelay = mpDesc != nullptr ? static_cast<f32>(mpDesc->degeneratetimer) : 0.0f;
  // The angle of row 2 of the start matrix in the x-z plane: a row of (1, 0, 0) gives 0, and (0,
  // 0, 1) gives a quarter turn.
  mfFacingAngle = std::atan2(start.m[2][2], start.m[2][0]);
  if (mpDesc == nullptr) {
    OSReport("Player: no \"player\" descriptor %08X; player %d has no body\n", static_cast<u32>(descId),
             playerNumber);
    return;
  }
  // While this is set GetVelocity answers null, even once mpBody is filled in.
  mbCreating = 1;
  TakeBody(start, playerNumber, creationFlagA, creationFlagB);
  mbCreating = 0;
  if (mpBody == nullptr) return;

  if (ComponentContainerMgr::mpMgr != nullptr) {
    mpSlingshotObject = ComponentContainerMgr::CreateContainer(&start, mpDesc->slingshotArchetype, 1, 0, 0, nullptr);
  }
  if (mpDesc->DoSplineRace != 0) {
    // The race steers the body's facing by its own angle (unless stunned).
    if (mpBody->mnState != kPsStunned) mpBody->mnFlags |= kPsfUseAltFacing;
    mnMode = kModeSplineRace;
  } else {
    mnMode = kModeNormal;
  }
  mpBody->SetShadowType(2);
  CreateListeners();
  // One short step, so that the position recorded next is that of a body already updated once.
  mpBody->Update(kFirstUpdateDt);
  mvPositionAfterUpdate = mpBody->mvPos;
  mpBody->mfMaxHealth = mfMaxHealth;
  // The body calls back with this player as its argument, so the destructor has to undo both
  // fields before the body is released.
  mpBody->mpfCarryEventCB = PersonSimEventCB;
  mpBody->mpCarryEventArg = this;
  if (VM::IsCreated()) TalmyrActivate();
  if ((Player_OverlayUserBits() & kUserBitNoDamage) != 0) mpBody->mnFlags |= kPsfSpawning;
}

// On failure mpBody stays null and the reason is reported; the constructor then stops. Needs
// mpDesc, and mfFacingAngle already computed.
void Player::TakeBody(const Mtx_t& start, int playerNumber, int creationFlagA, int creationFlagB) {
  PersonSimMgr* persons = PersonSimMgr::mpMgr;
  if (persons == nullptr) {
    OSReport("Player: no person manager; player %d has no body\n", playerNumber);
    return;
  }
  // Each player wears a skin of its own: player 1 the character's first,
  // player 2 its second (a character with one skin dresses both alike).
  const int skin = playerNumber > 1 ? playerNumber - 1 : 0;
  PersonSimCreateParams params{};
  params.Init(kBodyPool, static_cast<int>(static_cast<u32>(mpDesc->persondesc)),
              static_cast<int>(static_cast<u32>(mpDesc->chardesc)), static_cast<int>(static_cast<u32>(mpDesc->animdesc)),
              skin, creationFlagA, creationFlagB, 0, 1, GlobalFunction(mpDesc->vosetupFunction), this);
  const V_t at{start.m[3][0], start.m[3][1], start.m[3][2]};
  mpBody = persons->GetPersonSimPlayer(&at, mfFacingAngle, playerNumber, params);
  if (mpBody == nullptr) {
    OSReport("Player: the person manager gave no body for player %d (person %08X, character %08X)\n", playerNumber,
             static_cast<u32>(mpDesc->persondesc), static_cast<u32>(mpDesc->chardesc));
    return;
  }
  mpBody->SetName(static_cast<int>(kNameId));
  mpBody->mpOwner = this;
  mpBody->mpConstraintArg = this;
  // Clears first and then sets; the body's other flags keep what the person manager gave them.
  mpBody->mnFlags = (mpBody->mnFlags & ~kBodyFlagsCleared) | kBodyFlagsSet;
}

void Player::LoadRecords() {
  u32 size = 0;
  const u8* game = nullptr;
  if (PersistentStore* store = Persistence_GameStore()) {
    game = static_cast<const u8*>(store->Load(kNameId, &size));
    // A record too short for all the fields counts as missing, so nothing is read past its end.
    if (game != nullptr && size < kGameRecordSize) game = nullptr;
  }
  if (game != nullptr) {
    // The saved unlock word replaces the descriptors' flags.
    const u32 word = host::ReadBig<u32>(game + kRecordUnlockWord);
    // Every node is set from its bit: a word of 5 unlocks nodes 0 and 2 and locks the others,
    // including those the descriptors had unlocked.
    for (int n = 0; n < kMaxAttackNodes; ++n) maAttackNodes[n].unlocked = static_cast<s32>((word >> n) & 1u);
    masAbilities[kAbilityJump] = static_cast<s8>(game[kRecordAbility0]);
    masAbilities[kAbilityDoubleJump] = static_cast<s8>(game[kRecordAbility0 + 1]);
    for (int i = kAbilityPushBoxStep; i < kNumAbilities; ++i) {
      masAbilities[i] = static_cast<s8>(game[kRecordAbility2 + i - kAbilityPushBoxStep]);
    }
    mfMaxHealth = host::ReadBig<f32>(game + kRecordMaxHealth);
  } else {
    // Without a saved game only the attack ability is switched on here, and the maximum health is
    // 1.
    masAbilities[kAbilityAttack] = 1;
    mfMaxHealth = 1.0f;
  }
  if (PersistentStore* store = Persistence_MissionStore()) {
    const u8* mission = static_cast<const u8*>(store->Load(kNameId, &size));
    // A missing or short record leaves the journal untouched.
    if (mission != nullptr && size >= kMissionRecordSize) {
      for (int i = 0; i < kMaxJournal; ++i) {
        // Each entry takes 8 bytes, the objective and then the description: entry 2 lies at bytes
        // 16 and 20.
        maJournal[i].objective = host::ReadBig<u32>(mission + 8 * i);
        maJournal[i].description = host::ReadBig<u32>(mission + 8 * i + 4);
      }
    }
  }
}

// Needs the body and the descriptor. The interaction listener passes entering and leaving on to
// the trigger; the target listener has no callbacks and serves only through its list, mapTargets,
// and the count mnTargets.
void Player::CreateListeners() {
  const V_t& at = mpBody->mvPos;
  mpInteractionListener = TriggerListener::Create(&at, mpDesc->Radius, ListenerCBEnter, ListenerCBExit, this,
                                                  mapInteractionTriggers, &mnInteractionTriggers, kMaxTriggers);
  mpTargetListener = TriggerListener::Create(&at, kTargetListenerRadius, nullptr, nullptr, this, mapTargets,
                                             &mnTargets, kMaxTriggers);
  const std::pair<TriggerListener*, u32> listeners[] = {{mpInteractionListener, kInteractionFilter},
                                                        {mpTargetListener, kTargetFilter}};
  for (const auto& [listener, filter] : listeners) {
    if (listener == nullptr) continue;
    // The filter goes into the slot before ApplyFilters and Add, so the listener is added with its
    // own filter in place.
    listener->maSlots[0].mvFilter = filter;
    listener->ApplyFilters(1);
    listener->Add();
  }
}

Player::~Player() {
  UnlinkLive();
  // The control would otherwise keep this player as its holder.
  ReleaseAnimControl();
  // The body goes back to its manager and must not call a destroyed player. The test leaves the
  // callback alone if another owner has set its own since.
  if (mpBody != nullptr && mpBody->mpCarryEventArg == this) {
    mpBody->mpfCarryEventCB = nullptr;
    mpBody->mpCarryEventArg = nullptr;
  }
  // Without a person manager there is nobody to give the body back to, and only the pointer is
  // dropped.
  if (mpBody != nullptr && PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->ReleasePersonSim(mpBody);
  mpBody = nullptr;
  if (mpInteractionListener != nullptr) mpInteractionListener->Destroy();
  if (mpTargetListener != nullptr) mpTargetListener->Destroy();
  mpInteractionListener = mpTargetListener = nullptr;
  mfFlashlightMeter = 0.0f;
  StopFlashlightSound();
  if (mpSlingshotObject != nullptr) mpSlingshotObject->Release();
  mpSlingshotObject = nullptr;
  // Ends every trail still running before the tracers disappear with the player.
  for (int i = 0; i < mnTracers; ++i) EndTracerTrail(&maTracers[i]);
  mnTracers = 0;
  SetScriptCallback(&mpInputCallback, nullptr);
  SetScriptCallback(&mpMeterCallback, nullptr);
  SetScriptCallback(&mpSlingshotCallback, nullptr);
  ClrTalmyrTable();
}

void Player::LinkLive() {
  mpNextLive = spFirstLive;
  spFirstLive = this;
}

void Player::UnlinkLive() {
  // Walks the links rather than the players, so taking out the head needs no special case. A
  // player not on the list changes nothing in it.
  for (Player** link = &spFirstLive; *link != nullptr; link = &(*link)->mpNextLive) {
    if (*link == this) {
      *link = mpNextLive;
      break;
    }
  }
  mpNextLive = nullptr;
}

// Makes all live players drop their pointers to an object of the world that is going away. Callers
// pass null for the kinds that do not apply. The arguments are only compared, never read.
void Player::ForgetWorldObject(const Component* component, const PersonInteractPoint* point,
                               const PathISectInterface* ledge) {
  for (Player* p = spFirstLive; p != nullptr; p = p->mpNextLive) {
    // A null component must not get further: it would match a player that has no push box.
    if (component != nullptr) {
      if (p->mpPushBox == component) {
        p->mpPushBox = nullptr;
        // The body let go of the box with it: the push ends as if it had.
        if (p->mnMode == kModePushBox) p->mnState = kPushBoxDone;
      }
      if (p->mpAnimControl == component) p->mpAnimControl = nullptr;
      if (p->mpBestInteraction == component) p->mpBestInteraction = nullptr;
    }
    if (point != nullptr) {
      if (p->mpPendingInteraction == point) p->mpPendingInteraction = nullptr;
      if (p->mpBestPoint == point) p->mpBestPoint = nullptr;
    }
    // Without the null test a null ledge would match each player that holds none and change its
    // ledge mode.
    if (ledge != nullptr && p->mpLedge == ledge) {
      p->mpLedge = nullptr;
      p->mnLedgeMode = 4;
    }
  }
}

bool Player::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId); }

// The second argument is the player given to TriggerListener::Create; it is not needed, as the
// trigger sends its own message.
void Player::ListenerCBEnter(TriggerComponent* trigger, void*) {
  if (trigger != nullptr) trigger->SendEnterMessage();
}

void Player::ListenerCBExit(TriggerComponent* trigger, void*) {
  if (trigger != nullptr) trigger->SendExitMessage();
}

// Once the pointer is cleared, StopFlashlightSound does nothing and so does not touch a deleted
// emitter.
void Player::EmitterDeleteCB(void* player) { static_cast<Player*>(player)->mpFlashlightSound = nullptr; }

void Player::StopFlashlightSound() {
  if (mpFlashlightSound == nullptr) return;
  mpFlashlightSound->Stop();
  mpFlashlightSound->Release();
  // Cleared so that a second call, such as the destructor's, does not release the emitter again.
  mpFlashlightSound = nullptr;
}

// Points into the body, so it is valid only as long as the player keeps that body; null without
// one. GetMtx works the same way.
const V_t* Player::GetPosition() const { return mpBody != nullptr ? &mpBody->mvPos : nullptr; }

const V_t* Player::GetVelocity() const {
  return mbCreating != 0 || mpBody == nullptr ? nullptr : &mpBody->mvVel;
}

f32 Player::GetRadius() const { return mpBody != nullptr ? mpBody->GetBallRadius() : 0.0f; }

const Mtx_t* Player::GetMtx() const { return mpBody != nullptr ? &mpBody->mMtx : nullptr; }

f32 Player::GetHealth() const { return mpBody != nullptr ? mpBody->mfHealth : 0.0f; }

void Player::SetAbility(int index, bool on) {
  if (index < 0 || index >= kNumAbilities) return;
  masAbilities[index] = on ? 1 : 0;
  // Double jump brings the plain jump with it. It does not work backwards: switching double jump
  // off leaves jump on.
  if (index == kAbilityDoubleJump && on) masAbilities[kAbilityJump] = 1;
}

void Player::AddPrompt(u32 id) {
  // In a cutscene without control one particular prompt is dropped even when there is room.
  if (Player_CutsceneWithoutControl() && (id == kCutsceneHiddenPrompt || mnPrompts >= kMaxPrompts)) return;
  // The list has room for four; later prompts of the frame are dropped.
  if (mnPrompts >= kMaxPrompts) return;
  // Ids are not compared, so the same prompt added twice takes two places.
  manPrompts[mnPrompts++] = id;
}

// Writes the layout that LoadRecords reads; the two must change together. A store that is missing
// or gives no room is skipped without a report.
void Player::UpdateGameState() {
  if (PersistentStore* store = Persistence_GameStore()) {
    // Asked before Save, because afterwards a new record could not be told from an old one.
    const bool existed = store->Load(kNameId, nullptr) != nullptr;
    if (auto* game = static_cast<u8*>(store->Save(kNameId, kGameRecordSize, nullptr))) {
      // A new record starts cleared: the bytes the player does not write
      // would otherwise go to the save file as they happen to be.
      if (!existed) std::memset(game, 0, kGameRecordSize);
      game[kRecordAbility0] = static_cast<u8>(masAbilities[kAbilityJump]);
      game[kRecordAbility0 + 1] = static_cast<u8>(masAbilities[kAbilityDoubleJump]);
      for (int i = kAbilityPushBoxStep; i < kNumAbilities; ++i) {
        game[kRecordAbility2 + i - kAbilityPushBoxStep] = static_cast<u8>(masAbilities[i]);
      }
      // Starts from the stored word, so any bits not belonging to an attack node survive. With
      // nodes 0 and 2 unlocked and node 1 locked, the low bits 110 become 101.
      u32 word = host::ReadBig<u32>(game + kRecordUnlockWord);
      for (int n = 0; n < kMaxAttackNodes; ++n) {
        word = maAttackNodes[n].unlocked != 0 ? word | (1u << n) : word & ~(1u << n);
      }
      host::WriteBig<u32>(game + kRecordUnlockWord, word);
      host::WriteBig<f32>(game + kRecordMaxHealth, mfMaxHealth);
    }
  }
  if (PersistentStore* store = Persistence_MissionStore()) {
    if (auto* mission = static_cast<u8*>(store->Save(kNameId, kMissionRecordSize, nullptr))) {
      for (int i = 0; i < kMaxJournal; ++i) {
        host::WriteBig<u32>(mission + 8 * i, maJournal[i].objective);
        host::WriteBig<u32>(mission + 8 * i + 4, maJournal[i].description);
      }
    }
  }
}

// The position and angle count only when beam is not 0. The move comes first, before the body
// enters cutscene mode.
void Player::EnterCutsceneMode(const V_t& pos, f32 angle, int beam) {
  if (beam != 0) {
    mnBeamed = 0;
    Beam(pos, angle);
  }
  if (mpBody != nullptr) mpBody->SetCutsceneMode(1);
}

void Player::ExitCutsceneMode(const V_t& pos, f32 angle, int beam) {
  // Here too the move comes first, so the body is still in cutscene mode while it is placed.
  // Unlike on entry, mnBeamed is not cleared beforehand.
  if (beam != 0) Beam(pos, angle);
  if (mpBody != nullptr) mpBody->SetCutsceneMode(0);
}
