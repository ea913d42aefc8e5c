// The frame-buffer effects as the run loop reaches them; they are part of the
// graphics layer (render/gl/effectbuffer.h).
#pragma once

#include "render/gl/effectbuffer.h"
