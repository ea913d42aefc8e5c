// Blur, bloom, glow and heat distortion: the multi-pass screen effects over
// the effect textures, reached through glFrameBufferEffectExt codes 2, 8 and 16.
#pragma once

#include "host/types.h"

void glFrameBufferEffect_Blur(f32 strength);
void glFrameBufferEffect_Bloom(f32 strength);
void glFrameBufferEffect_Glow(f32 strength);
// The heat distortion's indirect texture; made by _glEffectBuffer_Init.
void CreateHeatIndirectTexture();
