/*
 * Finds which lights reach which receivers by letting a physics broadphase watch their boxes for
 * overlaps. A light is given a trigger and a receiver a light state, and handles stand for both in
 * the broadphase; a pair that begins or ends becomes CallEnter or CallExit on the state. Without a
 * manager from Create nothing is registered. Moving a light only rewrites its box, and the next
 * Update turns that into pairs. Handles, triggers and states come from fixed pools whose pointer
 * arrays keep the used entries in front: removal swaps the last used entry into the gap.
 */
#include "render/lightmgr.h"

#include <initializer_list>
#include <new>
#include <utility>

#include "host/os.h"
#include "host/physics/world.h"
#include "render/light.h"
#include "render/lightstate.h"

LightMgr* LightMgr::spLightMgr = nullptr;
// For each used handle, its index here, its mSlot and the index of its box in saBroadPhaseAABBs
// are the same number; Update passes both arrays side by side and relies on it.
LightMgrHkBroadPhaseHandle* LightMgr::sapBroadPhaseObjects[LIGHTMGR_MAX_HANDLES];
s16 LightMgr::snBroadPhaseObjects = 0;
hkAabb LightMgr::saBroadPhaseAABBs[LIGHTMGR_MAX_HANDLES];
LightTrigger* LightMgr::sapTriggers[LIGHTMGR_MAX_TRIGGERS];
s16 LightMgr::snTriggers = 0;
LightState* LightMgr::sapListeners[LIGHTMGR_MAX_LISTENERS];
s16 LightMgr::snListeners = 0;
f32 LightMgr::saGlobalAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};

namespace {

// Pair reports of one call; the callbacks only change light lists, never the
// broadphase, so one scratch pair of arrays serves every call.
hkArray<hkpBroadPhaseHandlePair>* spNewPairs = nullptr;
hkArray<hkpBroadPhaseHandlePair>* spEndedPairs = nullptr;

// Both kinds pair only with the other kind.
void SetCategory(LightMgrHkBroadPhaseHandle* handle, int type) {
  handle->m_category = static_cast<u16>(type);
  handle->m_collidesWith = static_cast<u16>(type == LIGHTHANDLE_STATE ? LIGHTHANDLE_TRIGGER : LIGHTHANDLE_STATE);
}

V_t LightPosition(const Light* light) {
  return V_t{light->position[0], light->position[1], light->position[2]};
}

// Raw memory on a 16-byte boundary, or null; no constructor runs here. LightMgr::Create builds
// each element in place before its pointer goes into a pool array.
template <class T>
T* NewBlock(int count) {
  void* memory = _Mem_AllocAlign(static_cast<u32>(sizeof(T) * count), ALIGN_16);
  return static_cast<T*>(memory);
}

// Calls fn(state, trigger) for each pair of a state and a trigger.
template <class Fn>
void ForEachStateTrigger(const hkArray<hkpBroadPhaseHandlePair>& pairs, Fn fn) {
  for (const hkpBroadPhaseHandlePair& pair : pairs) {
    auto* a = static_cast<LightMgrHkBroadPhaseHandle*>(pair.m_a);
    auto* b = static_cast<LightMgrHkBroadPhaseHandle*>(pair.m_b);
    if (a->mType == b->mType) continue;
    // A pair may name its two handles in either order. After the swap a is the state, which the
    // casts need: mpOwner is untyped, and the wrong order would treat a trigger as a state.
    if (a->mType != LIGHTHANDLE_STATE) std::swap(a, b);
    fn(static_cast<LightState*>(a->mpOwner), static_cast<LightTrigger*>(b->mpOwner));
  }
}

}  // namespace

// ---- handles ----

LightMgrHkBroadPhaseHandle* LightMgrHkBroadPhaseHandle::Create(int type, void* owner) {
  if (LightMgr::spLightMgr == nullptr) return nullptr;
  if (LightMgr::snBroadPhaseObjects >= LIGHTMGR_MAX_HANDLES) {
    OSReport("LightMgr: all %d broadphase handles are in use\n", LIGHTMGR_MAX_HANDLES);
    return nullptr;
  }
  // Entries from the count upwards are the free handles, so taking one is only a step of the
  // count.
  const s16 slot = LightMgr::snBroadPhaseObjects++;
  LightMgrHkBroadPhaseHandle* handle = LightMgr::sapBroadPhaseObjects[slot];
  handle->mType = static_cast<u16>(type);
  handle->mSlot = slot;
  handle->mpOwner = owner;
  SetCategory(handle, type);
  // The slot may still hold the box of an earlier handle; the caller fills in the new one through
  // GetAABB before AddToBroadPhase.
  LightMgr::saBroadPhaseAABBs[slot] = hkAabb{};
  return handle;
}

void LightMgrHkBroadPhaseHandle::Destroy() {
  // A zero m_id is taken as not being in the broadphase, so there are no pairs to end. The exit
  // callbacks run before mpOwner and mType are cleared below, since ForEachStateTrigger reads
  // both.
  if (m_id != 0) {
    spEndedPairs->clear();
    LightMgr::spLightMgr->mpBroadPhase->removeObject(this, *spEndedPairs);
    DoExitCallbacks(*spEndedPairs);
  }
  const s16 last = static_cast<s16>(LightMgr::snBroadPhaseObjects - 1);
  // With 5 handles in use and slot 1 destroyed, the handle and box of slot 4 move to slot 1, this
  // handle goes to slot 4, and the count drops to 4. The next Create then hands this one out
  // again.
  if (mSlot != last) {
    LightMgrHkBroadPhaseHandle* moved = LightMgr::sapBroadPhaseObjects[last];
    LightMgr::sapBroadPhaseObjects[mSlot] = moved;
    LightMgr::saBroadPhaseAABBs[mSlot] = LightMgr::saBroadPhaseAABBs[last];
    moved->mSlot = mSlot;
    LightMgr::sapBroadPhaseObjects[last] = this;
    mSlot = last;
  }
  --LightMgr::snBroadPhaseObjects;
  mpOwner = nullptr;
  mType = 0;
}

// The box must be set beforehand. Overlaps that exist already are reported at once, so the enter
// callbacks run inside this call and not at the next Update.
void LightMgrHkBroadPhaseHandle::AddToBroadPhase() {
  spNewPairs->clear();
  LightMgr::spLightMgr->mpBroadPhase->addObject(this, *GetAABB(), *spNewPairs);
  DoEnterCallbacks(*spNewPairs);
}

hkAabb* LightMgrHkBroadPhaseHandle::GetAABB() { return &LightMgr::saBroadPhaseAABBs[mSlot]; }

void LightMgrHkBroadPhaseHandle::DoEnterCallbacks(const hkArray<hkpBroadPhaseHandlePair>& pairs) {
  ForEachStateTrigger(pairs, [](LightState* s, LightTrigger* t) { s->CallEnter(t); });
}

void LightMgrHkBroadPhaseHandle::DoExitCallbacks(const hkArray<hkpBroadPhaseHandlePair>& pairs) {
  ForEachStateTrigger(pairs, [](LightState* s, LightTrigger* t) { s->CallExit(t); });
}

// ---- triggers ----

void LightTrigger::AttachLight(Light* light) {
  // Set before the handle enters the broadphase, so that the enter callbacks get a trigger that
  // already has its light. When no handle is left the light keeps its trigger, and RemoveLight can
  // still give it back.
  mpLight = light;
  mpHandle = LightMgrHkBroadPhaseHandle::Create(LIGHTHANDLE_TRIGGER, this);
  if (mpHandle == nullptr) return;
  *mpHandle->GetAABB() = LightMgr_Box(LightPosition(light), light->farRadius);
  mpHandle->AddToBroadPhase();
}

void LightTrigger::DetachLight(Light*) {
  // The handle goes first: its exit callbacks still see mpLight.
  if (mpHandle != nullptr) mpHandle->Destroy();
  mpHandle = nullptr;
  mpLight = nullptr;
}

// Rewrites the box from the light's present position and range; pairs change only when
// LightMgr::Update hands the boxes to the broadphase.
void LightTrigger::Update() {
  if (mpHandle == nullptr || mpLight == nullptr) return;
  *mpHandle->GetAABB() = LightMgr_Box(LightPosition(mpLight), mpLight->farRadius);
}

// ---- manager ----

LightMgr* LightMgr::Create() {
  if (spLightMgr != nullptr) return spLightMgr;
  auto* mgr = new LightMgr;
  if (mgr == nullptr) {
    OSReport("LightMgr::Create: no memory for the manager\n");
    return nullptr;
  }
  mgr->mpHandleBlock = NewBlock<LightMgrHkBroadPhaseHandle>(LIGHTMGR_MAX_HANDLES);
  mgr->mpTriggerBlock = NewBlock<LightTrigger>(LIGHTMGR_MAX_TRIGGERS);
  mgr->mpStateBlock = NewBlock<LightState>(LIGHTMGR_MAX_LISTENERS);
  spNewPairs = new (hkMemory::Allocate(sizeof(*spNewPairs), 16)) hkArray<hkpBroadPhaseHandlePair>;
  spEndedPairs = new (hkMemory::Allocate(sizeof(*spEndedPairs), 16)) hkArray<hkpBroadPhaseHandlePair>;
  if (mgr->mpHandleBlock == nullptr || mgr->mpTriggerBlock == nullptr || mgr->mpStateBlock == nullptr) {
    OSReport("LightMgr::Create: no memory for the lights and light states\n");
    // Destroy works on spLightMgr, so the half-made manager is put there for it to free what was
    // allocated. The counts are still 0, so its loop over the states does not touch the empty
    // pointer array.
    spLightMgr = mgr;
    Destroy();
    return nullptr;
  }
  for (int i = 0; i < LIGHTMGR_MAX_HANDLES; ++i)
    sapBroadPhaseObjects[i] = new (&mgr->mpHandleBlock[i]) LightMgrHkBroadPhaseHandle;
  for (int i = 0; i < LIGHTMGR_MAX_TRIGGERS; ++i) sapTriggers[i] = new (&mgr->mpTriggerBlock[i]) LightTrigger;
  // Each state is told its index, which DeleteLightState later uses to find its place in the
  // array.
  for (int i = 0; i < LIGHTMGR_MAX_LISTENERS; ++i)
    sapListeners[i] = new (&mgr->mpStateBlock[i]) LightState(static_cast<short>(i));
  snBroadPhaseObjects = snTriggers = snListeners = 0;

  hkpWorldCinfo info;
  info.setBroadPhaseWorldSize(LIGHTMGR_WORLD_SIZE);
  mgr->mpWorld = new hkpWorld(info);
  mgr->mpBroadPhase = mgr->mpWorld->getBroadPhase();
  // Published only when the pools and the broadphase are ready, since the other calls take a
  // non-null pointer as leave to use them.
  spLightMgr = mgr;
  return mgr;
}

void LightMgr::Destroy() {
  LightMgr* mgr = spLightMgr;
  if (mgr == nullptr) return;
  // The world goes first: handles still in its broadphase are only let go.
  if (mgr->mpWorld != nullptr) mgr->mpWorld->removeReference();
  for (int i = 0; i < snListeners; ++i) {
    // Ambient records are the only thing a state owns besides its handle.
    LightState* s = sapListeners[i];
    if (s->mpAmbient != nullptr) Mem_Free(s->mpAmbient);
  }
  using PairArray = hkArray<hkpBroadPhaseHandlePair>;
  for (PairArray* array : {spNewPairs, spEndedPairs}) {
    if (array == nullptr) continue;
    // The array was built by placement new in hkMemory's memory, so its destructor is called by
    // hand before that memory is given back.
    array->~PairArray();
    hkMemory::Free(array);
  }
  spNewPairs = spEndedPairs = nullptr;
  Mem_Free(mgr->mpHandleBlock);
  Mem_Free(mgr->mpTriggerBlock);
  Mem_Free(mgr->mpStateBlock);
  for (auto& p : sapBroadPhaseObjects) p = nullptr;
  for (auto& p : sapTriggers) p = nullptr;
  for (auto& p : sapListeners) p = nullptr;
  snBroadPhaseObjects = snTriggers = snListeners = 0;
  delete mgr;
  spLightMgr = nullptr;
}

void LightMgr::Update(float dt) {
  LightMgr* mgr = spLightMgr;
  // Written as a negated comparison so that a NaN step is turned away along with zero and negative
  // ones.
  if (mgr == nullptr || !(dt > 0.0f)) return;
  mgr->mpWorld->stepDeltaTime(dt);
  spNewPairs->clear();
  spEndedPairs->clear();
  // The broadphase wants an array of base-class pointers, and an array of derived pointers does
  // not convert to one, so they are copied one by one in slot order.
  hkpBroadPhaseHandle* handles[LIGHTMGR_MAX_HANDLES];
  for (int i = 0; i < snBroadPhaseObjects; ++i) handles[i] = sapBroadPhaseObjects[i];
  mgr->mpBroadPhase->updateAabbs(handles, saBroadPhaseAABBs, snBroadPhaseObjects, *spNewPairs, *spEndedPairs);
  LightMgrHkBroadPhaseHandle::DoEnterCallbacks(*spNewPairs);
  LightMgrHkBroadPhaseHandle::DoExitCallbacks(*spEndedPairs);
}

LightState* LightMgr::NewLightState(int dynamic, const V_t* pos, float radius, const Mesh3dData* data) {
  if (spLightMgr == nullptr) return nullptr;
  if (snListeners >= LIGHTMGR_MAX_LISTENERS) {
    OSReport("LightMgr::NewLightState: all %d light states are in use; the receiver draws unlit\n",
             LIGHTMGR_MAX_LISTENERS);
    return nullptr;
  }
  // Both pools are checked before a state is taken, so a refusal leaves the counts unchanged.
  if (snBroadPhaseObjects >= LIGHTMGR_MAX_HANDLES) {
    OSReport("LightMgr::NewLightState: all %d broadphase handles are in use; the receiver draws unlit\n",
             LIGHTMGR_MAX_HANDLES);
    return nullptr;
  }
  LightState* state = sapListeners[snListeners++];
  // States are used again, so the flag is cleared as well as set; otherwise a static receiver
  // could inherit it from the state's earlier user.
  if (dynamic != 0) {
    state->mFlags |= LIGHTSTATE_FLAG_DYNAMIC;
  } else {
    state->mFlags &= static_cast<u16>(~LIGHTSTATE_FLAG_DYNAMIC);
  }
  state->Create(pos, radius, data);
  return state;
}

void LightMgr::DeleteLightState(LightState* state) {
  if (state == nullptr || spLightMgr == nullptr) return;
  state->Remove();
  const s16 last = static_cast<s16>(snListeners - 1);
  // The same swap as for handles: the last used state fills the gap, and the deleted one waits
  // just past the new count for NewLightState.
  if (state->mSlot != last) {
    LightState* moved = sapListeners[last];
    sapListeners[state->mSlot] = moved;
    moved->mSlot = state->mSlot;
    sapListeners[last] = state;
    state->mSlot = last;
  }
  --snListeners;
}

void LightMgr::AddLight(Light* light) {
  if (spLightMgr == nullptr || light == nullptr) return;
  if (snTriggers >= LIGHTMGR_MAX_TRIGGERS) {
    OSReport("LightMgr::AddLight: all %d lights are in use; the light is ignored\n", LIGHTMGR_MAX_TRIGGERS);
    return;
  }
  u32 flags = light->flags;
  if ((flags & LIGHT_FLAG_REGISTERED) == 0) {
    flags |= LIGHT_FLAG_REGISTERED;
    light->position[3] = 1.0f;
  }
  const s16 slot = snTriggers++;
  // The slot is kept in the light's own flags, so removing or moving it needs no search. Slot 3
  // with only the registered bit set gives 0x00030008.
  flags = (flags & ~LIGHT_TRIGGER_SLOT_MASK) | (static_cast<u32>(slot) << LIGHT_TRIGGER_SLOT_SHIFT);
  light->flags = flags;
  sapTriggers[slot]->AttachLight(light);
}

void LightMgr::RemoveLight(Light* light) {
  if (spLightMgr == nullptr || light == nullptr) return;
  const int slot = static_cast<int>((light->flags & LIGHT_TRIGGER_SLOT_MASK) >> LIGHT_TRIGGER_SLOT_SHIFT);
  // A light that never got a trigger (refused when all were in use) has none to give back.
  if (slot >= snTriggers || sapTriggers[slot]->mpLight != light) return;
  LightTrigger* trigger = sapTriggers[slot];
  trigger->DetachLight(light);
  const int last = snTriggers - 1;
  if (slot != last) {
    LightTrigger* moved = sapTriggers[last];
    sapTriggers[slot] = moved;
    sapTriggers[last] = trigger;
    // The light of the moved trigger must learn its new slot. Removing slot 1 of 4 puts the
    // trigger of slot 3 into slot 1, and its light's slot bits change from 3 to 1.
    if (moved->mpLight != nullptr) {
      moved->mpLight->flags = (moved->mpLight->flags & ~LIGHT_TRIGGER_SLOT_MASK) |
                              (static_cast<u32>(slot) << LIGHT_TRIGGER_SLOT_SHIFT);
    }
  }
  --snTriggers;
}

void LightMgr::UpdateLight(Light* light, const V_t* pos) {
  if (light == nullptr) return;
  // The record takes the new position even when the light has no trigger or there is no manager.
  light->position[0] = pos->x;
  light->position[1] = pos->y;
  light->position[2] = pos->z;
  light->position[3] = 1.0f;
  const int slot = static_cast<int>((light->flags & LIGHT_TRIGGER_SLOT_MASK) >> LIGHT_TRIGGER_SLOT_SHIFT);
  // Slot bits may be stale or never set, and zero bits name slot 0, so the trigger must hold this
  // very light before its box is touched.
  if (spLightMgr != nullptr && slot < snTriggers && sapTriggers[slot]->mpLight == light) sapTriggers[slot]->Update();
}

void LightMgr::SetAmbientColor(const float* rgb) {
  // Only the first three values are written; the fourth keeps its starting 0.
  saGlobalAmbient[0] = rgb[0];
  saGlobalAmbient[1] = rgb[1];
  saGlobalAmbient[2] = rgb[2];
}
