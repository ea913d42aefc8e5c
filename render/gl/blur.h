// Blur, bloom, glow and heat distortion: the multi-pass screen effects over
// the effect textures, reached through glFrameBufferEffectExt codes 2, 8 and 16.
#pragma once

#include "host/gx/gx.h"
#include "host/types.h"

void glFrameBufferEffect_Blur(f32 strength);
void glFrameBufferEffect_Bloom(f32 strength);
void glFrameBufferEffect_Glow(f32 strength);

// Heat distortion (heat.cpp): quads of the frame copy (texture 1) displaced
// by an indirect texture of horizontal waves that scroll a little with every
// set-up. The caller copies the frame into texture 1 first, sets up, draws
// any number of heat quads, then resets.
constexpr u32 HEAT_TEXTURE_SIZE = 256;
extern void* pIndirectData;       // 256 x 256 IA8, from WiiGL2
extern GXTexObj* pIndirectTexObj;
extern f32 texOffset;             // the waves' scroll, -1 to 1
extern int waveSize;              // 26: the waves' intensity range

// The heat texture; made by _glEffectBuffer_Init.
void CreateHeatIndirectTexture();
void wglSetupIndirectTexturing();
// A quad of four corners c0 to c3 (12 floats) in model space, drawn as two
// triangle strips around its centre; t is not used.
void glEffectRenderHeatQuadEXT(const f32* corners, f32 t);
void wglResetIndirectTexturing();
