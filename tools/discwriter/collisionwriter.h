// Writes collision records (physics/havokdata.h): convex hulls and triangle
// soups after a header with the centre of mass and the inertia tensor.
//
// Soups carry no tree code (its size is 0): the physics kit layer builds its
// own tree from the triangles when it loads them. Unread header words are 0.
#pragma once

#include <array>
#include <vector>

#include "core/snipmath.h"
#include "host/types.h"

namespace discwriter {

class CollisionRecordWriter {
 public:
  using Plane = std::array<f32, 4>;      // normal (x, y, z) and distance
  using Triangle = std::array<u16, 3>;  // vertex indices

  void SetCentreOfMass(const V_t& centre) { mCentreOfMass = centre; }
  // Row by row; the identity unless set.
  void SetInertia(const std::array<f32, 9>& inertia) { mInertia = inertia; }

  // A convex hull of the vertices with its outward planes; the box is worked
  // out from the vertices.
  void AddHull(const std::vector<V_t>& vertices, const std::vector<Plane>& planes);
  // The hull of a box: 8 vertices and 6 planes.
  void AddBoxHull(const V_t& centre, const V_t& halfExtents);
  // A soup of triangles over the vertices; code is tree code to carry along
  // (normally none), info its four numbers.
  void AddSoup(const std::vector<V_t>& vertices, const std::vector<Triangle>& triangles,
               const std::vector<u8>& code = {}, const std::array<f32, 4>& codeInfo = {});

  // The record: the header and the parts in the order they were added.
  std::vector<u8> Bytes() const;

 private:
  V_t mCentreOfMass{0, 0, 0};
  std::array<f32, 9> mInertia{1, 0, 0, 0, 1, 0, 0, 0, 1};
  u32 mNumParts = 0;
  std::vector<u8> mParts;
};

}  // namespace discwriter
