#include "tests/physics/proxylevel.h"

#include "tools/discwriter/collisionwriter.h"

namespace {

// Builds a soup quad by quad, each split into two triangles of at most a few
// units across.
struct SoupBuilder {
  std::vector<V_t> vertices;
  std::vector<discwriter::CollisionRecordWriter::Triangle> triangles;

  void Quad(const V_t& a, const V_t& b, const V_t& c, const V_t& d) {
    const u16 base = static_cast<u16>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c, d});
    triangles.push_back({base, static_cast<u16>(base + 1), static_cast<u16>(base + 2)});
    triangles.push_back({base, static_cast<u16>(base + 2), static_cast<u16>(base + 3)});
  }

  // A horizontal area at height y, in cells of the given size.
  void Flat(float x0, float x1, float z0, float z1, float y, float cell) {
    for (float x = x0; x < x1 - 1e-3f; x += cell)
      for (float z = z0; z < z1 - 1e-3f; z += cell)
        Quad({x, y, z}, {x, y, z + cell}, {x + cell, y, z + cell}, {x + cell, y, z});
  }
};

}  // namespace

namespace proxylevel {

std::vector<u8> LevelRecord() {
  SoupBuilder soup;
  soup.Flat(-12, 12, -12, 12, 0, 2);
  // The ramp: 45 degrees, one unit a quad.
  for (float x = kRampFootX; x < kRampFootX + 4 - 1e-3f; x += 1) {
    const float y0 = x - kRampFootX;
    for (float z = kRampLaneZ - 2; z < kRampLaneZ + 2 - 1e-3f; z += 2)
      soup.Quad({x, y0, z}, {x, y0, z + 2}, {x + 1, y0 + 1, z + 2}, {x + 1, y0 + 1, z});
  }
  // The platform and its side above the ground.
  soup.Flat(-10, kLedgeX, kLedgeLaneZ - 2, kLedgeLaneZ + 2, kPlatformY, 2);
  soup.Quad({kLedgeX, 0, kLedgeLaneZ - 2}, {kLedgeX, kPlatformY, kLedgeLaneZ - 2}, {kLedgeX, kPlatformY, kLedgeLaneZ + 2},
            {kLedgeX, 0, kLedgeLaneZ + 2});
  // The low ceiling.
  soup.Flat(4, 8, -2, 2, kCeilingY, 1);
  discwriter::CollisionRecordWriter writer;
  writer.AddSoup(soup.vertices, soup.triangles);
  return writer.Bytes();
}

}  // namespace proxylevel
