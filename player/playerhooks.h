// What the player code reads of game flow and of the interface, which lie
// above it: the aim dead-zone option, whether an in-game cutscene plays (and
// whether it leaves the player in control), and the overlay's script-set
// user bits. Game flow installs them at start-up; without them the option is
// its default, no cutscene plays and the bits are 0.
#pragma once

#include "host/types.h"

struct PlayerHooks {
  float (*aimDeadZone)();
  int (*cutscenePlaying)();
  int (*cutscenePlayerControl)();
  u32 (*overlayUserBits)();
};

// Installs the hooks (kept by address; null removes them).
void Player_SetHooks(const PlayerHooks* hooks);

float Player_AimDeadZone();
bool Player_CutscenePlaying();
// A cutscene plays and the player has no control.
bool Player_CutsceneWithoutControl();
u32 Player_OverlayUserBits();
