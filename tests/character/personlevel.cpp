/*
 * Lays out the test level as quads and packs them into one collision record. Ramp heights come
 * from GroundY, so code that asks for the ground height agrees with the mesh.
 */
#include "tests/character/personlevel.h"

#include "tools/discwriter/collisionwriter.h"

namespace personlevel {

// Gives 144 floor, 12 ramp and 4 plateau quads. Corners run so that the normals point up, and the
// small margin in the loop bounds keeps rounding from adding a row.
std::vector<Quad> Quads() {
  std::vector<Quad> quads;
  // The floor in cells of two, the ramp and the plateau a unit a quad.
  for (float x = -12; x < 12 - 1e-3f; x += 2)
    for (float z = -12; z < 12 - 1e-3f; z += 2) quads.push_back({V_t{x, 0, z}, {x, 0, z + 2}, {x + 2, 0, z + 2}, {x + 2, 0, z}});
  for (float x = kRampFootX; x < kRampTopX - 1e-3f; x += 1) {
    const float y0 = GroundY(x), y1 = GroundY(x + 1);
    for (float z = -2; z < 2 - 1e-3f; z += 2) quads.push_back({V_t{x, y0, z}, {x, y0, z + 2}, {x + 1, y1, z + 2}, {x + 1, y1, z}});
  }
  for (float x = kRampTopX; x < 12 - 1e-3f; x += 2)
    for (float z = -2; z < 2 - 1e-3f; z += 2)
      quads.push_back({V_t{x, kPlateauY, z}, {x, kPlateauY, z + 2}, {x + 2, kPlateauY, z + 2}, {x + 2, kPlateauY, z}});
  return quads;
}

std::vector<u8> LevelRecord() {
  std::vector<V_t> vertices;
  std::vector<discwriter::CollisionRecordWriter::Triangle> triangles;
  for (const Quad& q : Quads()) {
    // Quads share no vertices, so base is the index of this quad's first corner. The 160 quads
    // need 640 vertices, well within a u16.
    const u16 base = static_cast<u16>(vertices.size());
    vertices.insert(vertices.end(), q.begin(), q.end());
    triangles.push_back({base, static_cast<u16>(base + 1), static_cast<u16>(base + 2)});
    triangles.push_back({base, static_cast<u16>(base + 2), static_cast<u16>(base + 3)});
  }
  discwriter::CollisionRecordWriter writer;
  writer.AddSoup(vertices, triangles);
  return writer.Bytes();
}

}  // namespace personlevel
