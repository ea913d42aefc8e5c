/*
 * Computes the vertices and triangle indices of simple shapes and returns them as descriptions
 * ready for the mesh writer.
 */
#include "tools/discwriter/meshshapes.h"

#include <cmath>
#include <initializer_list>

namespace discwriter {

MeshDescription GroundMesh(f32 half, u32 texture) {
  MeshDescription m;
  m.lighting = MESH3DDATA_LIGHTING_LIT;
  m.normals = true;
  m.texCoords = true;
  // Corners run so that triangles 0 1 2 and 0 2 3 are counter-clockwise seen from above.
  const f32 corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (const auto& c : corners) {
    MeshVertex v;
    v.position = V_t{half * c[0], 0, half * c[1]};
    v.normal = V_t{0, 1, 0};
    v.uv[0] = 0.5f * (c[0] + 1);
    v.uv[1] = 0.5f * (c[1] + 1);
    m.vertices.push_back(v);
  }
  MeshGroup g;
  g.texture = texture;
  g.indices = {0, 1, 2, 0, 2, 3};
  m.groups = {g};
  return m;
}

// Both counts must be at least 1, since they divide, and (rings + 1) x (segments + 1) must not
// pass 65536, the reach of the 16-bit indices.
MeshDescription SphereMesh(f32 radius, int rings, int segments) {
  constexpr f32 kPi = 3.14159265f;
  MeshDescription m;
  m.normals = true;
  m.texCoords = true;
  m.lighting = MESH3DDATA_LIGHTING_LIT;
  for (int r = 0; r <= rings; ++r) {
    const f32 phi = kPi * static_cast<f32>(r) / static_cast<f32>(rings);
    // The last column repeats the first one's positions so that u can run on to 4 instead of
    // jumping back to 0.
    for (int s = 0; s <= segments; ++s) {
      const f32 theta = 2 * kPi * static_cast<f32>(s) / static_cast<f32>(segments);
      MeshVertex v;
      v.normal = V_t{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      v.position = V_t{radius * v.normal.x, radius * v.normal.y, radius * v.normal.z};
      v.uv[0] = 4.0f * static_cast<f32>(s) / static_cast<f32>(segments);
      v.uv[1] = 2.0f * static_cast<f32>(r) / static_cast<f32>(rings);
      m.vertices.push_back(v);
    }
  }
  MeshGroup group;
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      // b lies one ring below a. With 4 segments, r = 1 and s = 2 give a = 7 and b = 12, hence
      // triangles 7 8 12 and 8 13 12.
      const u16 a = static_cast<u16>(r * (segments + 1) + s), b = static_cast<u16>(a + segments + 1);
      for (u16 i : {a, static_cast<u16>(a + 1), b, static_cast<u16>(a + 1), static_cast<u16>(b + 1), b})
        group.indices.push_back(i);
    }
  }
  m.groups.push_back(group);
  return m;
}

}  // namespace discwriter
