/*
 * Provides an empty reset for the frame-buffer effects, keeping no state.
 */
#include "render/effectbuffer.h"

void glEffectResetFrameBufferEXT() {}
