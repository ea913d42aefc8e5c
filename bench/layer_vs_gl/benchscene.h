// The scene both sides draw: 200 textured, lit spheres of 1,000 triangles
// each, in a 20 x 10 grid in front of the camera, as mesh descriptions and
// pictures (which the layer side writes into a dataset and the direct side
// uploads to OpenGL buffers).
#pragma once

#include <vector>

#include "core/snipmath.h"
#include "tools/discwriter/mesh3dwriter.h"
#include "tools/discwriter/texromwriter.h"

struct BenchScene {
  static constexpr int kMeshes = 200;
  static constexpr int kTextures = 4;
  discwriter::MeshDescription sphere;        // every mesh has this shape
  std::vector<discwriter::Image> textures;   // kTextures pictures of 32 x 32
  std::vector<Mtx_t> places;                 // kMeshes placements
  std::vector<int> textureOf;                // kMeshes indices into textures
  V_t eye, target;
  f32 fovY;
};

BenchScene BenchScene_Make();
// Triangles drawn a frame.
u32 BenchScene_Triangles(const BenchScene& scene);
