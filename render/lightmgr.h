// The light manager: pairs the point lights placed in the world with the
// light receivers (the light states of meshes and persons) whose boxes they
// overlap, so that each receiver knows, nearest first, which lights touch it.
//
// Pairing runs in a private physics-kit world used only for its broadphase
// (extent 5000): every light has a trigger whose box is its position +- its
// range, every receiver a box of its position +- its radius. A pair that
// begins adds the light to the receiver's lists, one that ends removes it.
// Pairs change only in LightMgr::Update (boxes moved), when a handle is added
// (its pairs begin) and when it is destroyed (its pairs end); the callbacks
// run inside those calls.
//
// Everything is made when the manager is created, in fixed arrays: 768
// broadphase handles, 256 light triggers, 512 light states, whose used ones
// are the first of their array. A full array refuses the next one with a
// message: a receiver then has no light state (it draws unlit) and a light
// lights nothing.
//
// The global ambient colour lights every receiver that is not in an
// ambient-texture zone.
//
// Main thread only.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/physics/broadphase.h"
#include "host/types.h"

struct Light;
struct Mesh3dData;
class LightState;
class hkpWorld;

constexpr int LIGHTMGR_MAX_HANDLES = 768;
constexpr int LIGHTMGR_MAX_TRIGGERS = 256;
constexpr int LIGHTMGR_MAX_LISTENERS = 512;
// The kit world's broadphase extent.
constexpr f32 LIGHTMGR_WORLD_SIZE = 5000.0f;

// The kinds of handle.
constexpr u16 LIGHTHANDLE_STATE = 1;
constexpr u16 LIGHTHANDLE_TRIGGER = 2;

// The box of a handle: centre +- half on every axis (w = 0).
inline hkAabb LightMgr_Box(const V_t& centre, f32 half) {
  return hkAabb{hkVector4(centre.x - half, centre.y - half, centre.z - half, 0.0f),
                hkVector4(centre.x + half, centre.y + half, centre.z + half, 0.0f)};
}

class LightMgrHkBroadPhaseHandle : public hkpBroadPhaseHandle {
 public:
  // The next free handle, of the kind, for the owner (a LightState or a
  // LightTrigger); null, with a message, when all 768 are in use.
  static LightMgrHkBroadPhaseHandle* Create(int type, void* owner);
  // Takes the handle out of the broadphase (its pairs' exit callbacks run),
  // then the last used handle moves into its slot with its box.
  void Destroy();
  // Puts it into the broadphase with its box; the enter callbacks of its
  // pairs run.
  void AddToBroadPhase();
  // Its box, in the manager's box array.
  hkAabb* GetAABB();
  // For each pair of a state and a trigger (pairs of one kind are ignored),
  // LightState::CallEnter or CallExit.
  static void DoEnterCallbacks(const hkArray<hkpBroadPhaseHandlePair>& pairs);
  static void DoExitCallbacks(const hkArray<hkpBroadPhaseHandlePair>& pairs);

  u16 mType = 0;     // LIGHTHANDLE_*
  s16 mSlot = 0;     // in LightMgr::sapBroadPhaseObjects
  void* mpOwner = nullptr;
};

// A light's presence in the broadphase.
class LightTrigger {
 public:
  // Remembers the light and puts a trigger handle with the light's box into
  // the broadphase (the receivers it overlaps take the light). With no handle
  // free the light lights nothing.
  void AttachLight(Light* light);
  // Destroys the handle, if any (the receivers drop the light), and forgets
  // the light.
  void DetachLight(Light* light);
  // The box follows the light: its position +- its far radius.
  void Update();

  Light* mpLight = nullptr;
  LightMgrHkBroadPhaseHandle* mpHandle = nullptr;
};

class LightMgr : public HeapAllocated {
 public:
  // Creates the manager once with all its objects and its kit world; later
  // calls return the existing one (null, with a message, when the heap is
  // full).
  static LightMgr* Create();
  // Frees the manager with its objects (when a mission ends); light states
  // and lights of the old manager must not be used after it.
  static void Destroy();
  // When dt > 0: steps the kit world, hands the boxes of all handles in use
  // to its broadphase, and runs the enter callbacks of the pairs that began,
  // then the exit callbacks of those that ended.
  static void Update(float dt);
  static void Flush() {}

  // The next free light state, dynamic (it takes every light into its dynamic
  // list) or not, created at pos with its box; null, with a message, when
  // there is no manager or all 512 states (or every handle) are in use.
  static LightState* NewLightState(int dynamic, const V_t* pos, float radius, const Mesh3dData* data);
  // Removes the state (its lights and ambient record go); the last used state
  // moves into its slot. Nothing for null.
  static void DeleteLightState(LightState* state);

  // On the light's first registration sets its registered flag and w = 1;
  // takes the next free trigger, stores its slot in the light's flags and
  // attaches the light. Ignored, with a message, when all 256 triggers are in
  // use.
  static void AddLight(Light* light);
  // Detaches the light from its trigger; the last used trigger moves into its
  // slot and its light's slot bits follow.
  static void RemoveLight(Light* light);
  // The light's new position (w = 1) and its trigger's box.
  static void UpdateLight(Light* light, const V_t* pos);

  static float* GetAmbientColorPtr() { return saGlobalAmbient; }
  static void SetAmbientColor(const float* rgb);

  static LightMgr* spLightMgr;
  static LightMgrHkBroadPhaseHandle* sapBroadPhaseObjects[LIGHTMGR_MAX_HANDLES];
  static s16 snBroadPhaseObjects;
  static hkAabb saBroadPhaseAABBs[LIGHTMGR_MAX_HANDLES];
  static LightTrigger* sapTriggers[LIGHTMGR_MAX_TRIGGERS];
  static s16 snTriggers;
  static LightState* sapListeners[LIGHTMGR_MAX_LISTENERS];
  static s16 snListeners;
  static f32 saGlobalAmbient[4];

  hkpWorld* mpWorld = nullptr;
  hkpBroadPhase* mpBroadPhase = nullptr;
  // The objects behind the arrays, one block each.
  LightMgrHkBroadPhaseHandle* mpHandleBlock = nullptr;
  LightTrigger* mpTriggerBlock = nullptr;
  LightState* mpStateBlock = nullptr;
};
