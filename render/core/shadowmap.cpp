// Shadow maps and their manager.
#include "render/core/shadowmap.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/cam.h"
#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/mtxvec.h"
#include "render/gl/gl.h"
#include "render/gl/shadowpass.h"

// Slots 0 to ShadowMapMgr_nMaps - 1 hold maps without gaps and the rest are null. ShadowMap_New
// appends and ShadowMap_Delete closes the gap to keep it so.
ShadowMap* ShadowMapMgr_aMaps[SHADOWMAPMGR_MAX_MAPS];
int ShadowMapMgr_nMaps = 0;
u8 ShadowMapMgr_areMapsRendered = 0;

namespace {

constexpr f32 kNear = 0.9f;
constexpr f32 kFovY = 22.5f;  // pi / 8, in degrees
constexpr f32 kAspect = 1.0f;
// The culling frustum looks down at the target from this far above it and
// is this many times the lens wide.
constexpr f32 kFrustumEyeHeight = 3.0f;
constexpr f32 kFrustumWidening = 2.5f;
constexpr f32 kShadowDegToRad = 0.017453292f;

// The two matrices must be different objects: in place, elements would be overwritten before they
// are read.
void Transpose(const Mtx_t& in, Mtx_t* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = in.m[j][i];
}

}  // namespace

ShadowMap* ShadowMap_New() {
  if (ShadowMapMgr_nMaps >= SHADOWMAPMGR_MAX_MAPS) return nullptr;
  auto* map = static_cast<ShadowMap*>(_Mem_AllocAlign(sizeof(ShadowMap), ALIGN_16));
  if (map == nullptr) return nullptr;
  std::memset(map, 0, sizeof *map);
  PSMTX44Identity(map->viewMtx.m);
  PSMTX44Identity(map->projMtx.m);
  PSMTX44Identity(map->texProjMtx.m);
  PSMTX44Identity(map->projMtxT.m);
  const V_t origin{0.0f, 0.0f, 0.0f};
  // A light at the origin makes ShadowMap_SetLight return early, so the identity matrices stay and
  // the depth range remains 0 to 0. The lightSet it clears is set to 1 again below.
  ShadowMap_SetLight(map, &origin, &origin, 0.0f);
  glGenTextures(1, &map->texture);
  glBindTexture(GL_TEXTURE_2D, map->texture);
  for (u32 key : {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
    glTexParameteri(GL_TEXTURE_2D, key, 0);
  // Each map keeps its own depth copy, so that render bin 10 lays map 0's
  // shadow whatever order the casters of several maps ran in.
  map->depthImage = _Mem_AllocAlign(GL_SHADOWMAP_DEPTH_BYTES, ALIGN_32);
  // Filed only after both early returns, so a failed creation leaves the manager unchanged.
  ShadowMapMgr_aMaps[ShadowMapMgr_nMaps++] = map;
  map->lightSet = 1;
  return map;
}

void ShadowMap_Delete(ShadowMap* map) {
  if (map == nullptr) return;
  for (int i = 0; i < ShadowMapMgr_nMaps; ++i) {
    if (ShadowMapMgr_aMaps[i] != map) continue;
    // Deleting map 1 of four moves maps 2 and 3 to slots 1 and 2 and clears slot 3. An index kept
    // across a deletion can therefore name another map.
    for (int j = i + 1; j < ShadowMapMgr_nMaps; ++j) ShadowMapMgr_aMaps[j - 1] = ShadowMapMgr_aMaps[j];
    ShadowMapMgr_aMaps[--ShadowMapMgr_nMaps] = nullptr;
    break;
  }
  glDeleteTextures(1, &map->texture);
  if (map->depthImage != nullptr) {
    // The copy kept for this memory goes with it: a later image there is new.
    _glShadowMap_SetDepthImage(nullptr);
    DCFlushRange(map->depthImage, GL_SHADOWMAP_DEPTH_BYTES);
    Mem_Free(map->depthImage);
  }
  Mem_Free(map);
}

// Builds a temporary camera at the light, derives the matrices from it, then reuses the same
// camera to make the culling frustum.
void ShadowMap_SetLight(ShadowMap* map, const V_t* light, const V_t* target, f32 size) {
  // The early return leaves the size, matrices, depth range and frustum of the previous light in
  // place; only the flag changes.
  if (light->x == 0.0f && light->y == 0.0f && light->z == 0.0f) {
    map->lightSet = 0;
    return;
  }
  map->lightSet = 1;
  map->size = size;
  const f32 dx = target->x - light->x, dy = target->y - light->y, dz = target->z - light->z;
  // Puts the target halfway along the range: a light 10 units away gives a far plane of 20.
  const f32 farZ = 2.0f * std::sqrt(dx * dx + dy * dy + dz * dz);

  Cam cam;
  Cam_Init(&cam, 0.0f, 0.0f, 0.0f);
  cam.type = CAM_EYE_TARGET;
  cam.eye = *light;
  cam.look = *target;
  cam.roll = 0.0f;
  cam.nearClip = kNear;
  cam.farClip = farZ;
  cam.fovY = kFovY;
  cam.aspect = kAspect;
  Mtx_t world;
  Cam_Mtx(&cam, &world);
  Mtx_FastInverse(&map->viewMtx, &world);
  Cam_Perspective(&cam, &map->projMtx);

  // Remembered per map because the layer's depth ramp is shared, and both CreatePreRender and
  // UseForProjection must be able to restore it.
  map->depthNear = kNear;
  map->depthFar = farZ;
  _glShadowMap_InitDepthMatrix(kNear, farZ);

  Mtx_t texture;
  wiiglShadowMap_MakeProjectionMtx(&texture.m[0][0], kFovY);
  Mtx_t viewProj;
  // Multiplied in the order a point travels: light view, then projection, then the shadow texture
  // matrix.
  PSMTX44Concat(map->viewMtx.m, map->projMtx.m, viewProj.m);
  PSMTX44Concat(viewProj.m, texture.m, map->texProjMtx.m);
  Transpose(map->projMtx, &map->projMtxT);

  // From here the camera serves culling only. Moving it and overwriting world is harmless because
  // the view and projection matrices are already stored.
  cam.eye = V_t{target->x, target->y + kFrustumEyeHeight, target->z};
  cam.look = *target;
  Cam_Mtx(&cam, &world);
  // The widened lens is 2.5 * 22.5 = 56.25 degrees, so with a far plane of 20 the half width is 20
  // * tan(28.125 degrees), about 10.7.
  const f32 halfW = farZ * std::tan(0.5f * (kFrustumWidening * kFovY * kAspect * kShadowDegToRad));
  const f32 halfH = farZ * std::tan(0.5f * (kFrustumWidening * kFovY * kShadowDegToRad));
  Frustum6_Init(&map->frustum, &world, 0.0f, farZ, halfW, halfH);
}

// Needs a matching ShadowMap_CreatePostRender, which pops the two matrices pushed here; the caster
// draws in between.
void ShadowMap_CreatePreRender(ShadowMap* map) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(&map->projMtx.m[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(&map->viewMtx.m[0][0]);
  // The depth ramp must span this map's light view: another map's light may
  // have been set since.
  if (map->depthFar > map->depthNear) _glShadowMap_InitDepthMatrix(map->depthNear, map->depthFar);
  _glShadowMap_SetDepthImage(map->depthImage);
  glSetShadowMapRenderEXT(GL_SHADOWMAP_CASTER, nullptr);
}

void ShadowMap_CreatePostRender(ShadowMap*) {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glSetShadowMapRenderEXT(GL_SHADOWMAP_FINISH, nullptr);
}

void ShadowMap_UseForProjection(const ShadowMap* map) {
  _glShadowMap_SetDepthImage(map->depthImage);
  _glShadowMap_SetLightView(&map->viewMtx.m[0][0]);
  // The test skips a map that has never had a light, whose range is still 0 to 0.
  if (map->depthFar > map->depthNear) _glShadowMap_InitDepthMatrix(map->depthNear, map->depthFar);
}

const Mtx_t* ShadowMap_GetProjectionMtx(const ShadowMap* map) { return &map->texProjMtx; }
const Frustum6* ShadowMap_GetFrustum6(const ShadowMap* map) { return &map->frustum; }
// Reports the light flag, not whether a caster pass has run: a new map already answers 1.
u32 ShadowMap_IsRendered(const ShadowMap* map) { return map->lightSet; }

int ShadowMapMgr_GetNumMaps() { return ShadowMapMgr_nMaps; }

ShadowMap* ShadowMapMgr_GetMap(int i) {
  return i >= 0 && i < ShadowMapMgr_nMaps ? ShadowMapMgr_aMaps[i] : nullptr;
}
