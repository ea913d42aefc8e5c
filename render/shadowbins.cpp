/*
 * Switches GL state around the shadow bins. The casters' bin must be drawn before the receivers',
 * because its set-up clears the flag that receivers test before drawing.
 */
#include "render/shadowbins.h"

#include "host/gx/gx.h"
#include "render/core/shadowmap.h"
#include "render/gl/gl.h"

namespace {

constexpr u8 kShadowColour[4] = {0, 0, 0, 64};

}  // namespace

void ShadowMapCreate_Pre(ObjBin*) { ShadowMapMgr_areMapsRendered = 0; }

void ShadowMapCreate_Post(ObjBin*) {}

void ShadowMapProject_Pre(ObjBin*) {
  const ShadowMap* map = ShadowMapMgr_GetMap(0);
  if (map != nullptr && ShadowMap_IsRendered(map)) {
    ShadowMap_UseForProjection(map);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
    glDisable(GL_ALPHA_TEST);
    // Alpha 64 of 255 blends in about a quarter black.
    glColor4ubv(kShadowColour);
  } else {
    glColorMask(0, 0, 0, 0);
    glDepthMask(0);
  }
}

// Runs after either branch of the set-up, so it restores both the blending and the write masks.
void ShadowMapProject_Post(ObjBin*) {
  glDisable(GL_ALPHA_TEST);
  glAlphaFunc(GX_GREATER, 0.5f);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDisable(GL_BLEND);
  glColorMask(1, 1, 1, 1);
  glDepthMask(1);
  glDisable(GL_TEXTURE_2D);
}

void ShadowVol_Pre(ObjBin*) {}

void ShadowVol_Post(ObjBin*) {}
