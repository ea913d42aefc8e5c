// What the player code reads of game flow, of the interface and of the
// gameplay components, which lie above it: the aim dead-zone option, whether
// an in-game cutscene plays (and whether it leaves the player in control),
// the overlay's script-set user bits, the rumble a tagged object gives at a
// position and the camera shake it asks for, the voice-over manager that
// speaks the player's lines, the AI's enemies near the player and the
// overlay's interacting player. Game flow installs them at start-up; without
// them the option is its default, no cutscene plays, the bits are 0, nothing
// rumbles or shakes, the player says nothing and no enemy is ever near.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class ComponentContainer;
class TalmyrObject;
namespace VM {
struct VMObject;
}

struct PlayerHooks {
  float (*aimDeadZone)();
  int (*cutscenePlaying)();
  int (*cutscenePlayerControl)();
  u32 (*overlayUserBits)();
  // The strength of the container's rumble component at the position; below
  // 0 when it has none.
  float (*rumbleStrength)(ComponentContainer* container, const V_t* position);
  // The container's camera shake (strength and time, both 0 while it is
  // switched off); 0 when it has none.
  int (*cameraShake)(ComponentContainer* container, float* strength, float* time);
  // A voice-over line spoken at the speaker's position (the address names
  // the speaker): played now, or queued behind the line playing.
  void (*voPlay)(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done,
                 int positional, int queue);
  // The speaker's queue emptied and its line stopped.
  void (*voFlushAndStop)(const V_t* speaker);
  // Non-zero while a voice-over line of the speaker plays.
  int (*voPlaying)(const V_t* speaker);
  // Zero when a living enemy of the players is within radius of the position.
  int (*clearOfEnemies)(const V_t* position, float radius);
  // The overlay learns which player (0 or 1) pressed for the last interaction.
  void (*setInteractingPlayer)(int player);
  // Non-zero while an interface menu takes the controllers' presses (the
  // title's world plays on behind its menus): the players are held still.
  int (*interfaceHoldsControls)();
};

// Installs the hooks (kept by address; null removes them).
void Player_SetHooks(const PlayerHooks* hooks);

float Player_AimDeadZone();
bool Player_CutscenePlaying();
// A cutscene plays and the player has no control.
bool Player_CutsceneWithoutControl();
bool Player_InterfaceHoldsControls();
u32 Player_OverlayUserBits();
// Below 0 when the container has no rumble (or no hook is installed).
float Player_RumbleStrength(ComponentContainer* container, const V_t* position);
// False when the container has no camera shake (or no hook is installed).
bool Player_CameraShake(ComponentContainer* container, float* strength, float* time);
void Player_VoPlay(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done,
                   int positional, int queue);
void Player_VoFlushAndStop(const V_t* speaker);
bool Player_VoPlaying(const V_t* speaker);
// True without the hook: no AI, no enemies.
bool Player_ClearOfEnemies(const V_t* position, float radius);
void Player_SetInteractingPlayer(int player);
