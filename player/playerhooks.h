// What the player code reads of game flow, of the interface and of the
// gameplay components, which lie above it: the aim dead-zone option, whether
// an in-game cutscene plays (and whether it leaves the player in control),
// the overlay's script-set user bits, and the rumble a tagged object gives at
// a position. Game flow installs them at start-up; without them the option is
// its default, no cutscene plays, the bits are 0 and nothing rumbles.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class ComponentContainer;

struct PlayerHooks {
  float (*aimDeadZone)();
  int (*cutscenePlaying)();
  int (*cutscenePlayerControl)();
  u32 (*overlayUserBits)();
  // The strength of the container's rumble component at the position; below
  // 0 when it has none.
  float (*rumbleStrength)(ComponentContainer* container, const V_t* position);
};

// Installs the hooks (kept by address; null removes them).
void Player_SetHooks(const PlayerHooks* hooks);

float Player_AimDeadZone();
bool Player_CutscenePlaying();
// A cutscene plays and the player has no control.
bool Player_CutsceneWithoutControl();
u32 Player_OverlayUserBits();
// Below 0 when the container has no rumble (or no hook is installed).
float Player_RumbleStrength(ComponentContainer* container, const V_t* position);
