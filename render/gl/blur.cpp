// Blur, bloom, glow and heat distortion are not drawn yet: the effects leave
// the frame as it is.
#include "render/gl/blur.h"

void glFrameBufferEffect_Blur(f32) {}
void glFrameBufferEffect_Bloom(f32) {}
void glFrameBufferEffect_Glow(f32) {}
void CreateHeatIndirectTexture() {}
