/*
 * Passes the player code's questions and requests to functions installed from above. The table or
 * a single entry in it may be null, so the wrappers check before calling and otherwise give a
 * neutral answer or do nothing. The object hooks are merely stored and handed back as a pointer.
 */
#include "player/playerhooks.h"

#include "player/playerobjects.h"

namespace {

// The aim dead-zone option as a new game has it.
constexpr float kDefaultAimDeadZone = 0.4f;

// Only the address is kept, so an installed table must outlive its use here.
const PlayerHooks* sPlayerHooks = nullptr;
const PlayerObjectHooks* sObjectHooks = nullptr;

}  // namespace

void Player_SetHooks(const PlayerHooks* hooks) { sPlayerHooks = hooks; }

float Player_AimDeadZone() {
  return sPlayerHooks != nullptr && sPlayerHooks->aimDeadZone != nullptr ? sPlayerHooks->aimDeadZone() : kDefaultAimDeadZone;
}

bool Player_CutscenePlaying() {
  return sPlayerHooks != nullptr && sPlayerHooks->cutscenePlaying != nullptr && sPlayerHooks->cutscenePlaying() != 0;
}

bool Player_CutsceneWithoutControl() {
  if (!Player_CutscenePlaying()) return false;
  // A playing cutscene already proves the table non-null. Without a control entry the scene counts
  // as taking control away.
  return sPlayerHooks->cutscenePlayerControl == nullptr || sPlayerHooks->cutscenePlayerControl() == 0;
}

bool Player_InterfaceHoldsControls() {
  return sPlayerHooks != nullptr && sPlayerHooks->interfaceHoldsControls != nullptr &&
         sPlayerHooks->interfaceHoldsControls() != 0;
}

u32 Player_OverlayUserBits() {
  return sPlayerHooks != nullptr && sPlayerHooks->overlayUserBits != nullptr ? sPlayerHooks->overlayUserBits() : 0u;
}

float Player_RumbleStrength(ComponentContainer* container, const V_t* position) {
  // FeelTriggerTags accepts a strength of 0, so absence needs a negative value.
  return sPlayerHooks != nullptr && sPlayerHooks->rumbleStrength != nullptr ? sPlayerHooks->rumbleStrength(container, position) : -1.0f;
}

// Without the hook, strength and time are left untouched, so callers set them beforehand.
bool Player_CameraShake(ComponentContainer* container, float* strength, float* time) {
  return sPlayerHooks != nullptr && sPlayerHooks->cameraShake != nullptr && sPlayerHooks->cameraShake(container, strength, time) != 0;
}

void Player_VoPlay(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done,
                   int positional, int queue) {
  if (sPlayerHooks != nullptr && sPlayerHooks->voPlay != nullptr) sPlayerHooks->voPlay(speaker, owner, lookup, line, done, positional, queue);
}

void Player_VoFlushAndStop(const V_t* speaker) {
  if (sPlayerHooks != nullptr && sPlayerHooks->voFlushAndStop != nullptr) sPlayerHooks->voFlushAndStop(speaker);
}

bool Player_VoPlaying(const V_t* speaker) {
  return sPlayerHooks != nullptr && sPlayerHooks->voPlaying != nullptr && sPlayerHooks->voPlaying(speaker) != 0;
}

// Missing hooks give true here, unlike in the other yes-or-no wrappers, so UpdateEnemiesNear sends
// no message that enemies are near.
bool Player_ClearOfEnemies(const V_t* position, float radius) {
  return sPlayerHooks == nullptr || sPlayerHooks->clearOfEnemies == nullptr ||
         sPlayerHooks->clearOfEnemies(position, radius) != 0;
}

void Player_SetInteractingPlayer(int player) {
  if (sPlayerHooks != nullptr && sPlayerHooks->setInteractingPlayer != nullptr) sPlayerHooks->setInteractingPlayer(player);
}

void Player_SetObjectHooks(const PlayerObjectHooks* hooks) { sObjectHooks = hooks; }

// Null until a table is installed, so callers must check it.
const PlayerObjectHooks* Player_ObjectHooks() { return sObjectHooks; }
