// The layer's switch of the shadow-map passes: the caster pass renders depth
// as seen from a light, the projection pass lays the stored depth over the
// receivers drawn next, and mode 0 finishes the pass running.
//
// STANDIN for the shadow-map passes of the drawing layer: the switch is
// accepted and does nothing, so a projection pass draws its receivers' index
// ranges with whatever texture state is current.
#pragma once

#include "host/types.h"

enum GL_ShadowMap_e : u32 {
  GL_SHADOWMAP_FINISH = 0,
  GL_SHADOWMAP_CASTER = 1,
  GL_SHADOWMAP_PROJECT = 2,
};

// The matrix is not used.
void glSetShadowMapRenderEXT(GL_ShadowMap_e mode, const f32* matrix);
