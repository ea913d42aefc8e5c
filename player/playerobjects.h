// What the player reads of and asks of the world objects its interaction
// listener finds, whose components lie above it: interaction points, push-box
// steps and animation controls. The program installs the calls at start-up
// (game/layerhooks.cpp); without them the player finds none of these objects.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class Component;
class PersonInteractPoint;
class PersonPushBox;
class Player;

// An interaction point as the scan sees it.
struct PlayerInteractInfo {
  bool on = false;
  bool automatic = false;
  u32 flags = 0;
  u32 activateText = 0;  // the prompt near it
  u32 inUseText = 0;     // the prompt while a person uses it
  u32 mode = 0;          // the gesture that uses it ("normal", "use", a swipe)
};

// A push-box step as the scan and the push-box mode see it.
struct PlayerPushBoxInfo {
  bool occupied = false;  // a person uses it
  bool pushable = false;  // its active bit
  int state = 0;          // 1 idle, 2 pushed, 3 tipping over an edge, 4 falling, 5 turning
  bool hasStep = false;   // a step to climb onto: the box is pushed from above too
  f32 height = 0;         // half its edge
  f32 pushRadius = 0;     // how near the player may take it
  u32 approachText = 0;   // the prompt near it
  u32 pushingText = 0;    // the prompt while pushing it
};

// The animation control a player may drive.
struct PlayerAnimControlInfo {
  bool controlEnabled = false;
  bool interacting = false;  // a player holds it
  Player* holder = nullptr;
  bool actionReleases = false;  // the action button lets go of it
};

struct PlayerObjectHooks {
  // The interaction point of an "interact" component, its view filled.
  PersonInteractPoint* (*interactOf)(Component* component, PlayerInteractInfo* info);
  // The push box of a "pushboxstep" component, its view filled.
  PersonPushBox* (*pushBoxOf)(Component* component, PlayerPushBoxInfo* info);
  // The interaction position the box offers a person at personPos (row 3 of
  // the matrix is where to stand).
  const Mtx_t* (*pushBoxInteractPos)(Component* component, const V_t* personPos, int upper);
  // An "animationcontrol" component's view; false for any other component.
  bool (*animControlOf)(Component* component, PlayerAnimControlInfo* info);
  void (*animControlStart)(Component* component, Player* player);
  void (*animControlStop)(Component* component, Player* player);
  void (*animControlDirInput)(Component* component, f32 x, f32 y);
};

// Installs the calls (kept by address; null removes them).
void Player_SetObjectHooks(const PlayerObjectHooks* hooks);
const PlayerObjectHooks* Player_ObjectHooks();
