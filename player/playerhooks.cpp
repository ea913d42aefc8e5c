#include "player/playerhooks.h"

#include "player/playerobjects.h"

namespace {

// The aim dead-zone option as a new game has it.
constexpr float kDefaultAimDeadZone = 0.4f;

const PlayerHooks* sHooks = nullptr;
const PlayerObjectHooks* sObjectHooks = nullptr;

}  // namespace

void Player_SetHooks(const PlayerHooks* hooks) { sHooks = hooks; }

float Player_AimDeadZone() {
  return sHooks != nullptr && sHooks->aimDeadZone != nullptr ? sHooks->aimDeadZone() : kDefaultAimDeadZone;
}

bool Player_CutscenePlaying() {
  return sHooks != nullptr && sHooks->cutscenePlaying != nullptr && sHooks->cutscenePlaying() != 0;
}

bool Player_CutsceneWithoutControl() {
  if (!Player_CutscenePlaying()) return false;
  return sHooks->cutscenePlayerControl == nullptr || sHooks->cutscenePlayerControl() == 0;
}

u32 Player_OverlayUserBits() {
  return sHooks != nullptr && sHooks->overlayUserBits != nullptr ? sHooks->overlayUserBits() : 0u;
}

float Player_RumbleStrength(ComponentContainer* container, const V_t* position) {
  return sHooks != nullptr && sHooks->rumbleStrength != nullptr ? sHooks->rumbleStrength(container, position) : -1.0f;
}

bool Player_CameraShake(ComponentContainer* container, float* strength, float* time) {
  return sHooks != nullptr && sHooks->cameraShake != nullptr && sHooks->cameraShake(container, strength, time) != 0;
}

void Player_VoPlay(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done,
                   int positional, int queue) {
  if (sHooks != nullptr && sHooks->voPlay != nullptr) sHooks->voPlay(speaker, owner, lookup, line, done, positional, queue);
}

void Player_VoFlushAndStop(const V_t* speaker) {
  if (sHooks != nullptr && sHooks->voFlushAndStop != nullptr) sHooks->voFlushAndStop(speaker);
}

void Player_SetObjectHooks(const PlayerObjectHooks* hooks) { sObjectHooks = hooks; }

const PlayerObjectHooks* Player_ObjectHooks() { return sObjectHooks; }
