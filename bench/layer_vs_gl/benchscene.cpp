/*
 * Builds the one scene that both sides of the benchmark draw and counts its triangles. The sphere,
 * the pictures and the camera are shared, and a mesh differs from the others only in its placement
 * and picture.
 */
#include "bench/layer_vs_gl/benchscene.h"

#include "tools/discwriter/meshshapes.h"

BenchScene BenchScene_Make() {
  BenchScene scene;
  scene.sphere = discwriter::SphereMesh(0.45f, 20, 25);  // 1,000 triangles
  for (int t = 0; t < BenchScene::kTextures; ++t) {
    discwriter::Image image{32, 32, std::vector<u8>(32 * 32 * 4)};
    for (u32 y = 0; y < 32; ++y) {
      for (u32 x = 0; x < 32; ++x) {
        u8* p = &image.rgba[(y * 32 + x) * 4];
        // Light and dark squares of 8 x 8 pixels alternate. The largest t is 3, where the light
        // red is 200 + 30 = 230, still within a byte.
        const bool light = ((x / 8 + y / 8) & 1) != 0;
        p[0] = static_cast<u8>(light ? 200 + 10 * t : 40 * t);
        p[1] = static_cast<u8>(light ? 220 - 30 * t : 60);
        p[2] = static_cast<u8>(light ? 120 + 30 * t : 90);
        p[3] = 255;
      }
    }
    scene.textures.push_back(image);
  }
  for (int i = 0; i < BenchScene::kMeshes; ++i) {
    Mtx_t place;
    Mtx_EulerY(&place, 0.1f * static_cast<f32>(i));
    // Mesh 0 is centred at (-9.5, -4.5), mesh 199 at (9.5, 4.5).
    place.m[3][0] = -9.5f + static_cast<f32>(i % 20);
    place.m[3][1] = -4.5f + static_cast<f32>(i / 20);
    place.m[3][2] = 0.0f;
    scene.places.push_back(place);
    scene.textureOf.push_back(i % BenchScene::kTextures);
  }
  scene.eye = V_t{0, 0, 16};
  scene.target = V_t{0, 0, 0};
  scene.fovY = 45.0f;
  return scene;
}

u32 BenchScene_Triangles(const BenchScene& scene) {
  u32 indices = 0;
  for (const auto& group : scene.sphere.groups) indices += static_cast<u32>(group.indices.size());
  return indices / 3 * BenchScene::kMeshes;
}
