/*
 * Builds collision records by appending parts to one byte buffer and putting the header in front
 * of them at the end. Each part opens with a word for its kind, followed by its own header and its
 * arrays, vertices first. A box is turned into vertices and planes and then takes the same path as
 * any other hull.
 */
#include "tools/discwriter/collisionwriter.h"

#include <algorithm>
#include <cstring>

#include "physics/havokdata.h"
#include "tools/discwriter/bytes.h"

namespace discwriter {

namespace {

f32 Axis(const V_t& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

}  // namespace

void CollisionRecordWriter::AddHull(const std::vector<V_t>& vertices, const std::vector<Plane>& planes) {
  const u32 numVerts = static_cast<u32>(vertices.size());
  // Rounded up to whole blocks of four: 8 vertices take 2 blocks, 9 take 3.
  const u32 numFourVerts = (numVerts + 3) / 4;
  HavokDataHullHeader header{};
  header.numFourVerts = numFourVerts;
  header.numVerts = numVerts;
  header.numPlanes = static_cast<u32>(planes.size());
  for (int axis = 0; axis < 3; ++axis) {
    f32 low = 0;
    f32 high = 0;
    for (u32 i = 0; i < numVerts; ++i) {
      // The first vertex sets both bounds, so the box of a hull away from the origin is not
      // stretched to take in 0. Without vertices it stays at 0.
      low = i == 0 ? Axis(vertices[i], axis) : std::min(low, Axis(vertices[i], axis));
      high = i == 0 ? Axis(vertices[i], axis) : std::max(high, Axis(vertices[i], axis));
    }
    header.aabbMin[axis] = low;
    header.aabbMax[axis] = high;
  }
  AppendBytes(mParts, HavokDataMesh{be_u32(0)});
  AppendBytes(mParts, header);
  // Blocks of four, transposed; the last block repeats its last vertex.
  for (u32 block = 0; block < numFourVerts; ++block) {
    // A block holds four x, then four y, then four z. With 6 vertices the second block takes
    // indices 4, 5, 5, 5, so the filling adds no new point to the hull.
    for (int axis = 0; axis < 3; ++axis) {
      for (u32 lane = 0; lane < 4; ++lane) {
        AppendBigFloat(mParts, Axis(vertices[std::min(block * 4 + lane, numVerts - 1)], axis));
      }
    }
  }
  for (const Plane& plane : planes)
    for (f32 value : plane) AppendBigFloat(mParts, value);
  ++mNumParts;
}

// Planes hold the outward normal and w such that normal . p + w is 0 on the
// plane and negative inside.
void CollisionRecordWriter::AddBoxHull(const V_t& centre, const V_t& halfExtents) {
  std::vector<V_t> vertices;
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose the side on x, y and z: i = 5 is the corner at +x, -y, +z.
    vertices.push_back(V_t{centre.x + ((i & 1) ? halfExtents.x : -halfExtents.x),
                           centre.y + ((i & 2) ? halfExtents.y : -halfExtents.y),
                           centre.z + ((i & 4) ? halfExtents.z : -halfExtents.z)});
  }
  std::vector<Plane> planes;
  for (int axis = 0; axis < 3; ++axis) {
    for (f32 sign : {1.0f, -1.0f}) {
      Plane plane{0, 0, 0, 0};
      plane[axis] = sign;
      // With centre 2 and half extent 3 the faces lie at 5 and -1: w is -5 for the positive normal
      // and -1 for the negative one, and normal . p + w is 0 on both.
      plane[3] = -(sign * Axis(centre, axis) + Axis(halfExtents, axis));
      planes.push_back(plane);
    }
  }
  AddHull(vertices, planes);
}

void CollisionRecordWriter::AddSoup(const std::vector<V_t>& vertices, const std::vector<Triangle>& triangles,
                                    const std::vector<u8>& code, const std::array<f32, 4>& codeInfo) {
  HavokDataSoupHeader header{};
  header.numVerts = static_cast<u32>(vertices.size());
  header.numTris = static_cast<u32>(triangles.size());
  header.moppSize = static_cast<u32>(code.size());
  for (int i = 0; i < 4; ++i) header.moppInfo[i] = codeInfo[i];
  AppendBytes(mParts, HavokDataMesh{be_u32(HAVOKDATA_KIND_SOUP)});
  // Taken after the kind word, because the code offset and the size below are counted from the
  // soup header.
  const std::size_t start = mParts.size();
  AppendBytes(mParts, header);
  for (const V_t& v : vertices) {
    AppendBigFloat(mParts, v.x);
    AppendBigFloat(mParts, v.y);
    AppendBigFloat(mParts, v.z);
  }
  for (const Triangle& triangle : triangles)
    for (u16 index : triangle) AppendBig16(mParts, index);
  // Zeros fill any gap between the last index and the place where the code begins; the second
  // resize does the same after the code.
  mParts.resize(start + HavokDataSoup_CodeOffset(vertices.size(), triangles.size()), 0);
  mParts.insert(mParts.end(), code.begin(), code.end());
  mParts.resize(start + HavokDataSoup_Size(vertices.size(), triangles.size(), code.size()), 0);
  ++mNumParts;
}

std::vector<u8> CollisionRecordWriter::Bytes() const {
  HavokDataHeader header{};
  header.centreOfMass[0] = mCentreOfMass.x;
  header.centreOfMass[1] = mCentreOfMass.y;
  header.centreOfMass[2] = mCentreOfMass.z;
  for (int i = 0; i < 9; ++i) header.inertia[i] = mInertia[i];
  header.numParts = mNumParts;
  // The header is made afresh on each call and mParts is only copied, so more parts can be added
  // afterwards and a later call counts them too.
  std::vector<u8> out(sizeof header + mParts.size());
  std::memcpy(out.data(), &header, sizeof header);
  if (!mParts.empty()) std::memcpy(out.data() + sizeof header, mParts.data(), mParts.size());
  return out;
}

}  // namespace discwriter
