// Drawing the particle emitter: one cull sphere decides whether it is queued;
// its quads are laid along the camera's or the owner's axes (spun when the
// emitter rotates) and drawn with one of four blend modes, or as heat-haze
// quads over a copy of the frame.
#include <cmath>

#include "core/snipgeom.h"
#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "render/components/paramparticlescomponent.h"
#include "render/core/nimbra.h"
#include "render/gl/blur.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

namespace {

// Expects blending on and depth writes off, as RenderInternal sets them just before; the cut-out
// case reverses both, since it rejects texels by alpha test and writes depth. RenderInternal
// restores the state after drawing.
void SetBlendMode(u32 mode) {
  switch (mode) {
    case PARTICLES_BLEND_NORMAL:
      glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
      break;
    case PARTICLES_BLEND_ADD:
      glBlendFunc(GX_BL_ONE, GX_BL_ONE);
      break;
    case PARTICLES_BLEND_DARKEN:
      glBlendFunc(GX_BL_ZERO, GX_BL_INVSRCCLR);
      break;
    default:  // cut-out
      glDisable(GL_BLEND);
      glDepthMask(1);
      glEnable(GL_ALPHA_TEST);
      break;
  }
}

// Must run between glBegin and glEnd. Corner c pairs with (kS[c], kT[c]): corner 0 at (-w,-h) gets
// (0,0) and corner 2 at (w,h) gets (1,1), so a new corner order in ForEachQuad would turn or
// mirror the texture.
void DrawQuad(const ParticleQuad& q, void*) {
  static constexpr f32 kS[4] = {0, 1, 1, 0};
  static constexpr f32 kT[4] = {0, 0, 1, 1};
  for (int c = 0; c < 4; ++c) {
    glColor4f(q.rgba[0], q.rgba[1], q.rgba[2], q.rgba[3]);
    glTexCoord2f(kS[c], kT[c]);
    glVertex3f(q.corner[c].x, q.corner[c].y, q.corner[c].z);
  }
}

void DrawHeatQuad(const ParticleQuad& q, void*) {
  f32 corners[12];
  for (int c = 0; c < 4; ++c) {
    corners[3 * c] = q.corner[c].x;
    corners[3 * c + 1] = q.corner[c].y;
    corners[3 * c + 2] = q.corner[c].z;
  }
  glEffectRenderHeatQuadEXT(corners, q.t);
}

}  // namespace

void ParamParticlesComponent::QuadAxes(V_t* x, V_t* y) const {
  const Mtx_t& base = (mParams.flags & PARTICLES_BILLBOARD) != 0 ? Nimbra_CamToWorldMtx : GetOwner()->mWorld;
  if ((mState & PSTATE_ROTATING) == 0) {
    *x = vecops::MtxRow(base, 0);
    *y = vecops::MtxRow(base, 1);
    return;
  }
  Mtx_t spin, turned;
  Mtx_EulerZ(&spin, mSpinAngle);
  // With the spin first in the product, rows 0 and 1 of the result are mixes of rows 0 and 1 of
  // the base: the quad turns within its own plane and keeps its facing.
  PSMTX44Concat(spin.m, base.m, turned.m);
  *x = vecops::MtxRow(turned, 0);
  *y = vecops::MtxRow(turned, 1);
}

int ParamParticlesComponent::Render(int mode) {
  if (!IsUsable()) return 0;
  if (mode == 0) {
    RenderInternal();
    return 1;
  }
  // The radius is the estimated flight of a particle plus the distance the emitter covers in one
  // particle life, which allows for particles a moving emitter leaves behind.
  const Sphere sphere{mEmitterPos, mReach + mEmitterTravel};
  const int cull = Frustum_x_Sphere(&Nimbra_ScreenFrustum, &sphere);
  if (cull != FRUSTUM_OUTSIDE) {
    u32 flags = 0;
    if ((mParams.flags & PARTICLES_FINISH_MOVE_ONLY) != 0) flags |= RENDEROBJ_FLAG_FINISH_MOVE_ONLY;
    if ((mParams.flags & PARTICLES_DEATH_SEQUENCE) != 0) flags |= RENDEROBJ_FLAG_DEATH_SEQUENCE;
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, flags, RenderCB, this, &mEmitterPos);
  }
  return cull;
}

void ParamParticlesComponent::RenderCB(void* c) { static_cast<ParamParticlesComponent*>(c)->RenderInternal(); }

void ParamParticlesComponent::RenderInternal() {
  if (!IsUsable()) return;
  const bool heat = (mParams.flags & PARTICLES_HEAT) != 0;
  if (heat) {
    glEffectResetFrameBufferEXT();
    glEffectAcquireFameBufferEXT();
    // The frame copy stands in for mTexture here; clamping keeps look-ups past its edge from
    // wrapping round to the opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GX_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GX_CLAMP);
  } else {
    glBindTexture(GL_TEXTURE_2D, mTexture);
  }
  const u8 fog = glIsEnabled(GL_FOG);
  if (fog != 0) glDisable(GL_FOG);
  V_t x, y;
  QuadAxes(&x, &y);
  glPushMatrix();
  // World-space particles had the emitter's position added to their start at birth, so a
  // translation here would count it twice.
  if ((mParams.flags & PARTICLES_WORLD_SPACE) == 0) glTranslatef(mEmitterPos.x, mEmitterPos.y, mEmitterPos.z);
  glEnable(GL_TEXTURE_2D);
  glDepthMask(0);
  glEnable(GL_BLEND);
  SetBlendMode(mParams.blendMode);
  if (heat) {
    glTexEnvi(0, 0, GL_TEV_MODULATE);
    wglCopyToEffectBuffer();
    wglSetupIndirectTexturing();
    glColor4f(1, 1, 1, 1);
    ForEachQuad(x, y, DrawHeatQuad, nullptr);
    wglResetIndirectTexturing();
    glTexEnvi(0, 0, GL_TEV_MODULATE);
  } else {
    glBegin(GX_QUADS);
    ForEachQuad(x, y, DrawQuad, nullptr);
    glEnd();
  }
  // Puts the state back whichever blend mode ran, including the alpha test that the cut-out case
  // turned on.
  glDepthMask(1);
  glDisable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
  if (fog != 0) glEnable(GL_FOG);
}
