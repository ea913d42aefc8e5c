// Shadow maps: a light camera aimed from above at a shadow caster, whose
// depth the drawing layer renders and copies into the shadow texture. A
// caster moves its map's light every update (ShadowMap_SetLight) and renders
// itself in render bin 1 between ShadowMap_CreatePreRender and
// ShadowMap_CreatePostRender; render bin 10 then lays map 0 over the
// receivers queued there.
//
// The manager keeps at most 30 maps in creation order; deleting a map moves
// the later ones down, so map 0 is always the oldest surviving map.
#pragma once

#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/types.h"

constexpr int SHADOWMAPMGR_MAX_MAPS = 30;

struct alignas(16) ShadowMap {
  Mtx_t viewMtx;     // the inverse of the light camera
  Mtx_t projMtx;     // the light camera's perspective
  Mtx_t texProjMtx;  // view x projection x the layer's shadow texture matrix
  Frustum6 frustum;  // caster culling
  u32 texture;       // the map's texture name
  u32 lightSet;      // 1 after creation and after a light is set; 0 after a light at the origin
  f32 size;          // given with the light
  // The map's own 8-bit depth copy, freed with the map; null (no room for
  // it) shares the drawing layer's one, which the last caster pass wrote.
  void* depthImage;
  Mtx_t projMtxT;    // projMtx transposed
  // The depth range of the light's view, which the layer's depth ramp is set
  // to at each caster pass: maps whose lights lie at different distances
  // then compare their own depths.
  f32 depthNear, depthFar;
};

extern ShadowMap* ShadowMapMgr_aMaps[SHADOWMAPMGR_MAX_MAPS];
extern int ShadowMapMgr_nMaps;
// Set when a caster rendered map 0 this frame; render bin 1's set-up clears it.
extern u8 ShadowMapMgr_areMapsRendered;

// A new map with identity matrices and its texture name, appended to the
// manager; null when 30 maps exist or the heap is full.
ShadowMap* ShadowMap_New();
// Removes the map from the manager, closing the gap, and frees it with its texture.
void ShadowMap_Delete(ShadowMap* map);
// Aims the light camera from light at target (a 22.5 degree lens, near 0.9,
// far twice their distance) and remakes the matrices and the culling
// frustum. A light at exactly the origin only marks the map as without light.
void ShadowMap_SetLight(ShadowMap* map, const V_t* light, const V_t* target, f32 size);
// Pushes both matrix stacks, loads the map's light view and projection and
// starts the layer's caster pass.
void ShadowMap_CreatePreRender(ShadowMap* map);
// Pops both stacks and ends the caster pass: the layer copies the depth into
// the shadow texture.
void ShadowMap_CreatePostRender(ShadowMap* map);
// Makes the map the one the layer's next projection passes lay over their
// receivers: its depth copy, its light view and its depth range, whatever
// other maps were cast since.
void ShadowMap_UseForProjection(const ShadowMap* map);
const Mtx_t* ShadowMap_GetProjectionMtx(const ShadowMap* map);
const Frustum6* ShadowMap_GetFrustum6(const ShadowMap* map);
u32 ShadowMap_IsRendered(const ShadowMap* map);

int ShadowMapMgr_GetNumMaps();
// Map i, or null when there is no map i.
ShadowMap* ShadowMapMgr_GetMap(int i);
