// Light states: their place in the broadphase, their light lists and their
// per-frame update. The ambient colour and the loading of the lights into the
// drawing layer are in lightstaterender.cpp.
#include "render/lightstate.h"

#include <algorithm>
#include <cmath>

#include "render/core/mesh3d.h"
#include "render/light.h"
#include "render/lightmgr.h"

namespace {

// 0..255; a distance that is not a number (a light or receiver placed at
// no number) counts as far.
f32 ClampDistance(f32 d) { return d >= 0.0f ? std::min(d, 255.0f) : (d < 0.0f ? 0.0f : 255.0f); }

u16 Quantise(f32 d) { return d > 255.0f ? LIGHTSTATE_FAR_DISTANCE : static_cast<u16>(static_cast<int>(256.0f * d)); }

// Inserts light (at clamped distance d) by its key d - far radius before the
// first entry whose key is larger; a full list loses its last entry into the
// spare slot, and a light farther than every entry of a full list is not
// recorded.
void InsertSorted(Light** lights, u16* dists, s8* count, int limit, Light* light, f32 d) {
  const f32 key = d - light->farRadius;
  const int n = *count;
  for (int i = 0; i < n; ++i) {
    const f32 entryKey = static_cast<f32>(dists[i]) / 256.0f - lights[i]->farRadius;
    if (key < entryKey) {
      for (int j = n; j > i; --j) {
        lights[j] = lights[j - 1];
        dists[j] = dists[j - 1];
      }
      lights[i] = light;
      dists[i] = Quantise(d);
      if (n < limit) *count = static_cast<s8>(n + 1);
      return;
    }
  }
  if (n < limit) {
    lights[n] = light;
    dists[n] = Quantise(d);
    *count = static_cast<s8>(n + 1);
  }
}

// Removes every occurrence of light, closing the gaps.
void RemoveAll(Light** lights, u16* dists, s8* count, Light* light) {
  int kept = 0;
  for (int i = 0; i < *count; ++i) {
    if (lights[i] == light) continue;
    lights[kept] = lights[i];
    dists[kept] = dists[i];
    ++kept;
  }
  for (int i = kept; i < *count; ++i) lights[i] = nullptr;
  *count = static_cast<s8>(kept);
}

bool Holds(Light* const* lights, int count, const Light* light) {
  for (int i = 0; i < count; ++i)
    if (lights[i] == light) return true;
  return false;
}

}  // namespace

LightState::LightState(short slot) : mSlot(slot) {}

f32 LightState::DistanceTo(const Light* light) const {
  const f32 dx = light->position[0] - mvPosition.x;
  const f32 dy = light->position[1] - mvPosition.y;
  const f32 dz = light->position[2] - mvPosition.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void LightState::Init(const V_t* pos, float radius, const Mesh3dData* data) {
  mvPosition = *pos;
  mvRadius = radius;
  mpMeshData = data;
  mnStatic = mnDynamic = mnApplied = 0;
  for (Light*& l : mapStatic) l = nullptr;
  for (Light*& l : mapDynamic) l = nullptr;
  for (Light*& l : mapApplied) l = nullptr;
}

void LightState::Create(const V_t* pos, float radius, const Mesh3dData* data) {
  Init(pos, radius, data);
  mpHandle = LightMgrHkBroadPhaseHandle::Create(LIGHTHANDLE_STATE, this);
  if (mpHandle == nullptr) return;
  *mpHandle->GetAABB() = LightMgr_Box(*pos, radius);
  mpHandle->AddToBroadPhase();
}

void LightState::Remove() {
  if (mpHandle != nullptr) mpHandle->Destroy();
  mpHandle = nullptr;
  DeleteAmbient();
}

void LightState::CallEnter(LightTrigger* trigger) {
  Light* light = trigger->mpLight;
  if (light == nullptr) return;
  if ((mFlags & LIGHTSTATE_FLAG_DYNAMIC) != 0 || (light->flags & LIGHT_FLAG_DYNAMIC) != 0) {
    AddDynamicLight(light);
  } else {
    AddStaticsLight(light);
  }
}

void LightState::CallExit(LightTrigger* trigger) {
  Light* light = trigger->mpLight;
  if (light == nullptr) return;
  SubStaticsLight(light);
  SubDynamicLight(light);
}

void LightState::AddStaticsLight(Light* light) {
  if (Holds(mapStatic, mnStatic, light)) return;
  InsertSorted(mapStatic, maStaticDist, &mnStatic, LIGHTSTATE_MAX_STATIC, light, ClampDistance(DistanceTo(light)));
}

void LightState::AddDynamicLight(Light* light) {
  RemoveAll(mapDynamic, maDynamicDist, &mnDynamic, light);
  InsertSorted(mapDynamic, maDynamicDist, &mnDynamic, LIGHTSTATE_MAX_DYNAMIC, light,
               ClampDistance(DistanceTo(light)));
}

void LightState::AddAppliedLight(Light* light) {
  if (Holds(mapApplied, mnApplied, light)) return;
  InsertSorted(mapApplied, maAppliedDist, &mnApplied, LIGHTSTATE_MAX_APPLIED, light,
               ClampDistance(DistanceTo(light)));
}

void LightState::SubStaticsLight(Light* light) { RemoveAll(mapStatic, maStaticDist, &mnStatic, light); }

void LightState::SubDynamicLight(Light* light) { RemoveAll(mapDynamic, maDynamicDist, &mnDynamic, light); }

void LightState::Update(const Mtx_t* m, float dt) {
  if (!(dt > 0.0f)) return;
  V_t pos;
  if (mpMeshData != nullptr) {
    const V_t centre{mpMeshData->centre[0], mpMeshData->centre[1], mpMeshData->centre[2]};
    Mtx_MulV(m, &centre, &pos);
  } else {
    // Persons have no mesh data: they sit at the matrix's place.
    pos = V_t{m->m[3][0], m->m[3][1], m->m[3][2]};
  }
  Update(&pos, dt);
}

void LightState::Update(const V_t* pos, float dt) {
  if (!(dt > 0.0f)) return;
  UpdateAmbient(dt);
  mvPosition = *pos;
  if (mpHandle != nullptr) *mpHandle->GetAABB() = LightMgr_Box(*pos, mvRadius);

  // The lights drawn: the nearest statics (at most six, with their stored
  // distances), then the nearest dynamics by their distances now.
  const int statics = std::min<int>(mnStatic, LIGHTSTATE_MAX_APPLIED_STATIC);
  for (int i = 0; i < statics; ++i) {
    mapApplied[i] = mapStatic[i];
    maAppliedDist[i] = maStaticDist[i];
  }
  for (int i = statics; i <= LIGHTSTATE_MAX_APPLIED; ++i) mapApplied[i] = nullptr;
  mnApplied = static_cast<s8>(statics);
  if (mnDynamic > 0) {
    int k = mnDynamic;
    if (mnStatic > 0) k = std::min(k, 8 - mnApplied);
    for (int i = 0; i < k; ++i) AddAppliedLight(mapDynamic[i]);
  }
}
