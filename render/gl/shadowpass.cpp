#include "render/gl/shadowpass.h"

void glSetShadowMapRenderEXT(GL_ShadowMap_e, const f32*) {}
