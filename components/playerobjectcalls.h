// The calls through which the player reaches the interaction points, push-box
// steps and animation controls of this library (player/playerobjects.h).
#pragma once

struct PlayerObjectHooks;

const PlayerObjectHooks* Components_PlayerObjectHooks();
