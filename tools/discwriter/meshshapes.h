// Mesh descriptions of simple shapes, for the sample disc, test fixtures and
// benchmarks.
#pragma once

#include "tools/discwriter/mesh3dwriter.h"

namespace discwriter {

// A lit sphere of latitude rings and longitude segments round the origin:
// normals outwards, texture coordinates wrapping four times round and twice
// from pole to pole, one untextured triangle-list group wound
// counter-clockwise from outside (2 x rings x segments triangles).
MeshDescription SphereMesh(f32 radius, int rings, int segments);

// A lit square of the given half size on the ground (y = 0), facing up,
// textured once across with the texture name id.
MeshDescription GroundMesh(f32 half, u32 texture);

}  // namespace discwriter
