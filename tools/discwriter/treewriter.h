// A tree's particle set as an instance record carries it (its entry of type
// 12): a crown of leaf particles for the tree manager.
#pragma once

#include <vector>

#include "host/types.h"

namespace discwriter {

struct TreeParticleDesc {
  f32 position[3];  // x y z relative to the instance, within +-2047 metres
  f32 halfWidth;    // within 8 metres
  f32 halfHeight;
};

// The entry's data: the count, the texture's name id, 8 bytes, then the
// particles (positions in sixteenths, z y x; half sizes in 1/4096ths).
std::vector<u8> TreeParticlesBytes(u32 texture, const std::vector<TreeParticleDesc>& particles);

// A round crown of count particles, spread evenly over a ball of the radius
// whose centre lies height above the instance, each a leaf cluster of about
// half the radius.
std::vector<TreeParticleDesc> TreeCrown(u32 count, f32 radius, f32 height);

}  // namespace discwriter
