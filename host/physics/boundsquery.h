// Whether a fixed body a ray would meet comes near a box, from the
// broadphase's boxes alone: no shape is tested. A question asked every frame
// whose answer is nearly always "nothing there" (is this point inside a
// solid?) is then answered for the price of a walk down the broadphase's
// tree, and the rays that tell it for sure are cast only where something is
// near.
#pragma once

#include "host/physics/kitmath.h"
#include "host/types.h"

class hkpWorld;

// True when a fixed body of the world that a ray with the filter word
// filterInfo would be tested against (the world's collision filter lets it
// meet the word; never a sensor) has bounds that overlap the box. A body's
// bounds hold all of its shape, so where this is false no such ray meets a
// fixed body inside the box.
bool hkpAnyFixedBodyNear(const hkpWorld* world, const hkAabb& box, u32 filterInfo);
