// The drawing layer's frame-buffer effects. Built with rendering; until then
// no effect frame buffer is ever selected.
#pragma once

// Clears the current effect frame-buffer selection; called once per pass of
// the run loop, after the swap.
void glEffectResetFrameBufferEXT();
