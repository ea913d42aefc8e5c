// The three ways of drawing a mesh: the normal path (render bins, characters,
// mesh components), the projective path that lays the shadow texture over
// receivers, and the alpha-faded path of skinned and fading meshes.
#include <initializer_list>

#include "core/snipmath.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/gl/effectbuffer.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/gl/shadowpass.h"

namespace {

// Texture generation of the four coordinates S, T, R and Q (capability 37 is
// the layer's switch; it does not know the other three).
constexpr u32 kTexGenS = GL_TEXTURE_GEN;
constexpr u32 kTexGenT = GL_TEXTURE_GEN + 1;
constexpr u32 kTexGenR = GL_TEXTURE_GEN + 2;
constexpr u32 kTexGenQ = GL_TEXTURE_GEN + 3;
constexpr u32 kCoordS = 0, kCoordT = 1;
constexpr u32 kTexGenMode = 0;
// The generation plane the projective path hands over; the layer acts on
// object planes (1) only.
constexpr u32 kEyePlane = 2;
constexpr u32 kTexGenLinear = 0;
constexpr u32 kColorMaterialFaces = 3;
constexpr u32 kColorMaterialMode = 257;
constexpr u32 kShortIndices = 3;
constexpr f32 kDepthBiasScale = -10.0f;
// In the alpha path an alpha this close to 1 gives colour alpha 1.
constexpr f32 kAlmostOpaque = 0.988f;

struct LoopState {
  const Mesh3dData* data;
  const be_u16* indices;
  u8 fogOn;
  u8 depthTestOn;
  f32 colour[4];
  u32 extraStages;  // texture stages above 0 set up for the pending base group
};

void AllArraysOff() {
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The group's texture on the active stage, or texturing off for a group
// without one.
void BindGroupTexture(const Mesh3dGrp* group) {
  if (const u32 texture = group->texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

// The texture-coordinate array on, from the mesh data's own coordinates; left
// as it is for mesh data without them.
void TexCoordArrayOn(const Mesh3dData* data) {
  if (const GXTexCoord2* texCoords = data->texCoords.get()) {
    glTexCoordPointer(2, GL_FLOAT_ELEMENTS, 0, texCoords);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

void SetDepthBias(const Mesh3dGrp* group) {
  const f32 bias = group->depthBias;
  if (bias != 0.0f) {
    glEnable(GL_POLYGON_OFFSET);
    glPolygonOffset(kDepthBiasScale * bias, 1.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET);
  }
}

void DrawRange(const Mesh3dData* data, const be_u16* indices, const Mesh3dGrp* group) {
  Mesh3d_DrawElements(data->flags, group->numIndices, indices + group->firstIndex);
}

bool IsTranslucent(const Mesh3dGrp* group) { return group->alpha != 1.0f || glGetFixedAlphaEXT() != -1.0f; }

// True when the group draws opaque without depth (flag 0x10, or a glow group).
bool SwitchesDepthOff(const Mesh3dGrp* group) {
  return !IsTranslucent(group) && ((group->flags & MESH3DGRP_FLAG_NO_DEPTH) || group->kind == MESH3DGRP_KIND_GLOW);
}

// The mesh's data when it can be drawn: found and resolved (a record still
// waiting for its fix-up has no arrays to draw from).
const Mesh3dData* DrawableData(const Mesh3d* mesh) {
  const Mesh3dData* data = mesh->meshData.get();
  return data != nullptr && Mesh3dData_IsResolved(data) ? data : nullptr;
}

// Switches the extra stages off from `from` down to 1.
void StagesOff(u32 from, bool resetTextureMatrix) {
  for (u32 stage = from; stage >= 1; --stage) {
    glActiveTexture(stage);
    glDisable(kTexGenS);
    glDisable(kTexGenT);
    glTexEnvi(0, 0, GL_TEV_MODULATE);
    glDisable(GL_TEXTURE_2D);
    if (resetTextureMatrix) {
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
    }
  }
}

// An environment layer on stage `stage`: its texture sphere-mapped over the
// base group. The texture is bound before the sphere mode is chosen, so that
// the clamp the sphere mode sets lands on the layer's own texture and not on
// whichever texture was bound before.
void SetUpEnvironmentStage(u32 stage, const Mesh3dGrp* group) {
  glActiveTexture(stage);
  glEnable(kTexGenS);
  glEnable(kTexGenT);
  glBindTexture(GL_TEXTURE_2D, group->texture);
  glTexGeni(kCoordS, kTexGenMode, GL_SPHERE_MAP);
  glTexGeni(kCoordT, kTexGenMode, GL_SPHERE_MAP);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(0, 0, GL_TEV_DECAL);
}

// Draws the pending base group with the stages set up for it, then switches
// them off. A no-depth group gives the depth test back as the loop found it,
// so that the groups after it, and whatever is drawn after the mesh, are
// depth-tested as before.
void FlushBase(LoopState& loop, const Mesh3dGrp* base) {
  glActiveTexture(0);
  Mesh3dGrp_Render(base, loop.fogOn, loop.colour);
  DrawRange(loop.data, loop.indices, base);
  StagesOff(loop.extraStages, false);
  loop.extraStages = 0;
  if (SwitchesDepthOff(base) && loop.depthTestOn) glEnable(GL_DEPTH_TEST);
}

void BaseTextureOnStage0(const Mesh3dGrp* base) {
  glActiveTexture(0);
  glBindTexture(GL_TEXTURE_2D, base->texture);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(0, 0, GL_TEV_MODULATE);
}

// The glow pass of a glow group over its base group: the base group drawn,
// then drawn again with the glow texture into a 192 x 160 corner of the frame
// buffer (copied aside and cleared first), blurred there and added over the
// screen. The texture-coordinate array is left as the pass found it, so that
// base groups after the glow keep their coordinates.
void GlowPass(LoopState& loop, const Mesh3dGrp* base, const Mesh3dGrp* glow) {
  const bool texCoordsOn = (__gl.clientArrays & GL_ARRAY_TEXCOORDS) != 0;
  const u32 stage = ++loop.extraStages;
  Mesh3dGrp_Render(base, loop.fogOn, loop.colour);
  BaseTextureOnStage0(base);
  DrawRange(loop.data, loop.indices, base);

  glDepthMask(0);
  glDisable(GL_DEPTH_TEST);
  glFrameBufferEffectExt(GL_EFFECT_COPY_SPARE);
  glFrameBufferEffectExt(GL_EFFECT_GLOW_VIEWPORT);

  Mesh3dGrp_Render(base, loop.fogOn, loop.colour);
  BaseTextureOnStage0(base);
  glActiveTexture(stage);
  glBindTexture(GL_TEXTURE_2D, glow->texture);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(0, 0, GL_TEV_INTENSITY_ALPHA);
  TexCoordArrayOn(loop.data);
  DrawRange(loop.data, loop.indices, base);

  StagesOff(loop.extraStages, false);
  if (!texCoordsOn) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glActiveTexture(0);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrameBufferEffectSetStrengthExt(1.0f);
  glFrameBufferEffectExt(GL_EFFECT_GLOW);
  glFrameBufferEffectExt(GL_EFFECT_GLOW_VIEWPORT);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glOrtho(0.0f, 1.0f, 0.0f, 1.0f, -100.0f, 100.0f);
  glFrameBufferEffectExt(GL_EFFECT_BIND_SPARE);
  glEffectUnitQuad();  // over the whole viewport

  glFrameBufferEffectExt(GL_EFFECT_FULL_VIEWPORT);
  glFrameBufferEffectExt(GL_EFFECT_BIND_GLOW);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_ONE, GX_BL_ONE);
  glEffectUnitQuad();  // over the whole viewport

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(1);
  glEnable(GL_CULL_FACE);
  loop.extraStages = 0;
}

// The layer as the bins rely on it between objects.
void RestoreAfterGroups(const LoopState& loop) {
  glColor4fv(loop.colour);
  glActiveTexture(0);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_POLYGON_OFFSET);
  glEnable(GL_CULL_FACE);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDepthMask(1);
  loop.fogOn ? glEnable(GL_FOG) : glDisable(GL_FOG);
}

}  // namespace

void Mesh3d_DrawElements(u32 meshDataFlags, u32 count, const be_u16* indices) {
  glDrawElements((meshDataFlags & MESH3DDATA_FLAG_STRIPS) ? GX_TRIANGLESTRIP : GX_TRIANGLES, count, kShortIndices,
                 indices);
}

void Mesh3dGrp_Render(const Mesh3dGrp* group, int fogOn, const f32* colour) {
  BindGroupTexture(group);
  SetDepthBias(group);
  (group->flags & MESH3DGRP_FLAG_TWO_SIDED) ? glDisable(GL_CULL_FACE) : glEnable(GL_CULL_FACE);

  const f32 fixedAlpha = glGetFixedAlphaEXT();
  const bool fixed = fixedAlpha != -1.0f;
  const f32 alpha = fixed ? fixedAlpha : group->alpha.get();
  const u32 flags = group->flags;
  if (!IsTranslucent(group)) {
    glDisable(GL_BLEND);
    glDepthMask(1);
    glEnable(GL_ALPHA_TEST);
    if (fogOn) glEnable(GL_FOG);
    if (SwitchesDepthOff(group)) {
      glDepthMask(0);
      glDisable(GL_DEPTH_TEST);
    }
  } else {
    const bool blendWasOn = glIsEnabled(GL_BLEND) != 0;
    glEnable(GL_BLEND);
    glDepthMask(doForceDepthWriteEXT());
    glDisable(GL_ALPHA_TEST);
    switch (flags & MESH3DGRP_BLEND_MASK) {
      case MESH3DGRP_BLEND_ADDITIVE:
        glBlendFunc(GX_BL_SRCALPHA, GX_BL_ONE);
        if (fogOn) glDisable(GL_FOG);
        break;
      case MESH3DGRP_BLEND_DARKEN:
        glBlendFunc(GX_BL_ZERO, GX_BL_INVSRCCLR);
        break;
      default:
        // Under a fixed alpha a blend already on keeps its function.
        if (!(fixed && blendWasOn)) glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
        break;
    }
  }
  if (flags & MESH3DGRP_FLAG_WHITE)
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
  else
    glColor4f(colour[0], colour[1], colour[2], alpha);
}

void Mesh3d_RenderElements(Mesh3d* mesh) {
  const Mesh3dData* data = DrawableData(mesh);
  if (data == nullptr) return;
  LoopState loop{};
  loop.data = data;
  loop.indices = data->indices.get();
  loop.fogOn = glIsEnabled(GL_FOG);
  loop.depthTestOn = glIsEnabled(GL_DEPTH_TEST);
  glGetFloatv(GL_CURRENT_COLOR, loop.colour);

  const Mesh3dGrp* groups = data->groups.get();
  const Mesh3dGrp* pending = nullptr;
  for (u32 g = 0; g < data->numGroups; ++g) {
    const Mesh3dGrp* group = &groups[g];
    switch (group->kind) {
      case MESH3DGRP_KIND_BASE:
        if (pending != nullptr) FlushBase(loop, pending);
        pending = group;
        break;
      case MESH3DGRP_KIND_ENVIRONMENT:
        if (pending == nullptr) break;  // no base group to lay it over
        SetUpEnvironmentStage(++loop.extraStages, group);
        break;
      case MESH3DGRP_KIND_GLOW:
        if (pending == nullptr) break;
        GlowPass(loop, pending, group);
        pending = nullptr;
        break;
      default:
        break;
    }
  }
  if (pending != nullptr) FlushBase(loop, pending);
  StagesOff(loop.extraStages, true);
  RestoreAfterGroups(loop);
}

void Mesh3d_Render(Mesh3d* mesh) {
  const Mesh3dData* data = DrawableData(mesh);
  if (data == nullptr) return;
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  const f32 scrollS = data->scroll[0], scrollT = data->scroll[1];
  const bool scrolled = scrollS != 0.0f || scrollT != 0.0f;
  if (scrolled) {
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glTranslatef(scrollS, scrollT, 0.0f);
    glMatrixMode(GL_MODELVIEW);
  }

  // Positions are always drawn from this mesh's own array: a stale pointer
  // of an earlier mesh must never be read with these indices.
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, data->positions.get());
  switch (data->flags & MESH3DDATA_LIGHTING_MASK) {
    case MESH3DDATA_LIGHTING_COLOURS:
      // Without a colour set the mesh draws in the current colour.
      if (const u8* colours = mesh->colours.get()) {
        glColorPointer(4, GL_BYTE_ELEMENTS, 0, colours);
        glEnableClientState(GL_COLOR_ARRAY);
      }
      break;
    case MESH3DDATA_LIGHTING_LIT_MATERIAL:
      glEnable(GL_COLOR_MATERIAL);
      glColorMaterial(kColorMaterialFaces, kColorMaterialMode);
      [[fallthrough]];
    case MESH3DDATA_LIGHTING_LIT:
      glNormalPointer(GL_FLOAT_ELEMENTS, 0, data->normals.get());
      glEnableClientState(GL_NORMAL_ARRAY);
      glEnable(GL_LIGHTING);
      break;
    default:
      break;
  }
  TexCoordArrayOn(data);

  Mesh3d_RenderElements(mesh);

  AllArraysOff();
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  if (scrolled) {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
}

void Mesh3d_RenderProjectiveTexture(Mesh3d* mesh, const Mtx_t* projection, const Mtx_t* object) {
  const Mesh3dData* data = DrawableData(mesh);
  if (data == nullptr) return;
  Mtx_t rows;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rows.m[r][c] = projection->m[c][r];
  for (u32 cap : {kTexGenS, kTexGenT, kTexGenR, kTexGenQ}) glEnable(cap);
  for (u32 coord = 0; coord < 4; ++coord) {
    glTexGenfv(coord, kEyePlane, rows.m[coord]);
    glTexGeni(coord, kTexGenMode, kTexGenLinear);
  }
  glPushMultMatrixf(&object->m[0][0]);
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, data->positions.get());
  glSetShadowMapRenderEXT(GL_SHADOWMAP_PROJECT, &object->m[0][0]);

  const Mesh3dGrp* groups = data->groups.get();
  const be_u16* indices = data->indices.get();
  for (u32 g = 0; g < data->numGroups; ++g) {
    SetDepthBias(&groups[g]);
    DrawRange(data, indices, &groups[g]);
  }

  glSetShadowMapRenderEXT(GL_SHADOWMAP_FINISH, nullptr);
  glPopMatrix();
  for (u32 cap : {kTexGenS, kTexGenT, kTexGenR, kTexGenQ}) glDisable(cap);
  glDisable(GL_POLYGON_OFFSET);
}

void Mesh3d_RenderAlpha_v(Mesh3d* mesh, const GXVec3* positions, f32 alpha, u32) {
  const Mesh3dData* data = DrawableData(mesh);
  if (data == nullptr) return;
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, positions != nullptr ? positions : data->positions.get());
  bool lit = false;
  if (const GXVec3* normals = data->normals.get()) {
    glNormalPointer(GL_FLOAT_ELEMENTS, 0, normals);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_LIGHTING);
    lit = true;
  }
  if (const u8* colours = mesh->colours.get()) {
    glColorPointer(4, GL_BYTE_ELEMENTS, 0, colours);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  TexCoordArrayOn(data);
  Mesh3d_RenderAlpha_Elements(mesh, alpha, 0);
  AllArraysOff();
  if (lit) glDisable(GL_LIGHTING);
}

void Mesh3d_RenderAlpha_Elements(Mesh3d* mesh, f32 alpha, u32) {
  const Mesh3dData* data = DrawableData(mesh);
  if (data == nullptr) return;
  const u8 fogOn = glIsEnabled(GL_FOG);
  const f32 colourAlpha = alpha > kAlmostOpaque ? 1.0f : alpha;
  const Mesh3dGrp* groups = data->groups.get();
  const be_u16* indices = data->indices.get();
  for (u32 g = 0; g < data->numGroups; ++g) {
    const Mesh3dGrp* group = &groups[g];
    BindGroupTexture(group);
    (group->flags & MESH3DGRP_FLAG_TWO_SIDED) ? glDisable(GL_CULL_FACE) : glEnable(GL_CULL_FACE);
    if (alpha == 1.0f) {
      glDisable(GL_BLEND);
      glDepthMask(1);
      glEnable(GL_ALPHA_TEST);
      if (fogOn) glEnable(GL_FOG);
      glColor4f(1.0f, 1.0f, 1.0f, alpha);
    } else {
      glEnable(GL_BLEND);
      glDepthMask(0);
      glDisable(GL_ALPHA_TEST);
      switch (group->flags & MESH3DGRP_BLEND_MASK) {
        case MESH3DGRP_BLEND_ADDITIVE:
          glBlendFunc(GX_BL_ONE, GX_BL_ONE);
          if (fogOn) glDisable(GL_FOG);
          glColor4f(1.0f, 1.0f, 1.0f, colourAlpha);
          break;
        case MESH3DGRP_BLEND_DARKEN:
          glBlendFunc(GX_BL_ZERO, GX_BL_INVSRCCLR);
          glColor4f(1.0f, 1.0f, 1.0f, colourAlpha);
          break;
        default:
          glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
          glBlendColorEXT(1.0f, 1.0f, 1.0f, colourAlpha);
          break;
      }
    }
    DrawRange(data, indices, group);
  }
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_POLYGON_OFFSET);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDepthMask(1);
  fogOn ? glEnable(GL_FOG) : glDisable(GL_FOG);
}
