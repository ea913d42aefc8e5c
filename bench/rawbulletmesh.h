// A triangle soup straight in Bullet, for the benchmarks' plain-Bullet sides:
// native vertex and index arrays and Bullet's tree over them, with the skin
// the physics layer gives collision meshes. Also the triangles of a grid of
// cells, which both sides of a benchmark build their ground from.
#pragma once

#include <btBulletCollisionCommon.h>

#include <array>
#include <memory>
#include <vector>

#include "core/snipmath.h"
#include "host/types.h"

// Two triangles of the same winding for each cell of a grid cellsX x cellsZ
// cells, over its (cellsX + 1) x (cellsZ + 1) vertices laid out row by row.
inline std::vector<std::array<u16, 3>> GridTriangles(int cellsX, int cellsZ) {
  std::vector<std::array<u16, 3>> triangles;
  for (int z = 0; z < cellsZ; ++z) {
    for (int x = 0; x < cellsX; ++x) {
      const u16 a = static_cast<u16>(z * (cellsX + 1) + x);
      const u16 b = static_cast<u16>(a + 1);
      const u16 c = static_cast<u16>(a + cellsX + 1);
      const u16 d = static_cast<u16>(c + 1);
      triangles.push_back({a, c, b});
      triangles.push_back({b, c, d});
    }
  }
  return triangles;
}

struct RawBulletMesh {
  RawBulletMesh(const std::vector<V_t>& points, const std::vector<std::array<u16, 3>>& triangles, float margin) {
    for (const V_t& v : points) vertices.insert(vertices.end(), {v.x, v.y, v.z});
    for (const auto& t : triangles) indices.insert(indices.end(), {t[0], t[1], t[2]});
    btIndexedMesh mesh;
    mesh.m_numTriangles = static_cast<int>(indices.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
    mesh.m_triangleIndexStride = 6;
    mesh.m_numVertices = static_cast<int>(vertices.size() / 3);
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
    mesh.m_vertexStride = 12;
    mesh.m_indexType = PHY_SHORT;
    array.addIndexedMesh(mesh, PHY_SHORT);
    shape = std::make_unique<btBvhTriangleMeshShape>(&array, true, true);
    shape->setMargin(margin);
  }

  std::vector<float> vertices;
  std::vector<u16> indices;
  btTriangleIndexVertexArray array;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
};
