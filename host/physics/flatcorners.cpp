#include "host/physics/flatcorners.h"

#include <cmath>

#include <BulletCollision/BroadphaseCollision/btQuantizedBvh.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <LinearMath/btHashMap.h>

namespace {

// Above Bullet's own TRI_INFO_ bits (1 to 32).
constexpr int kFlatCornerFlags[3] = {64, 128, 256};
// Vertices this close are one vertex (Bullet's edge data use the same).
constexpr btScalar kSamePosition = 1e-4f;
// Radians between two triangles' planes, and off a full turn round a vertex.
constexpr btScalar kPlanar = 1e-3f;
constexpr btScalar kFullTurn = 1e-3f;

// A vertex position rounded to kSamePosition. Two vertices on either side of
// a rounding boundary count as two: the corner is then not flat, the safe
// answer.
struct VertexKey {
  long long x, y, z;
  unsigned int getHash() const {
    const unsigned long long h = static_cast<unsigned long long>(x) * 73856093ull ^
                                 static_cast<unsigned long long>(y) * 19349663ull ^
                                 static_cast<unsigned long long>(z) * 83492791ull;
    return static_cast<unsigned int>(h ^ (h >> 32));
  }
  bool equals(const VertexKey& other) const { return x == other.x && y == other.y && z == other.z; }
};

VertexKey KeyOf(const btVector3& v) {
  return {std::llround(v.x() / kSamePosition), std::llround(v.y() / kSamePosition), std::llround(v.z() / kSamePosition)};
}

// What the triangles round one vertex have shown so far.
struct Around {
  btVector3 normal;
  btScalar turn = 0;  // the sum of their angles at the vertex
  bool planar = true;
};

// Whether a triangle is usable, with its unit normal.
bool FaceOf(const btVector3* t, btVector3& normal) {
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(t[k].x()) || !std::isfinite(t[k].y()) || !std::isfinite(t[k].z())) return false;
  }
  normal = (t[1] - t[0]).cross(t[2] - t[0]);
  if (!(normal.length2() > SIMD_EPSILON)) return false;
  normal.normalize();
  return true;
}

class GatherAround : public btInternalTriangleIndexCallback {
 public:
  explicit GatherAround(btHashMap<VertexKey, Around>& around) : m_around(around) {}

  void internalProcessTriangleIndex(btVector3* t, int /*part*/, int /*index*/) override {
    btVector3 normal(0, 0, 0);
    const bool usable = FaceOf(t, normal);
    for (int k = 0; k < 3; ++k) {
      const VertexKey key = KeyOf(t[k]);
      Around* a = m_around.find(key);
      if (a == nullptr) {
        Around first;
        first.normal = normal;
        m_around.insert(key, first);
        a = m_around.find(key);
      }
      if (!usable) {
        a->planar = false;
        continue;
      }
      if (normal.dot(a->normal) < std::cos(kPlanar)) a->planar = false;
      const btVector3 e1 = t[(k + 1) % 3] - t[k];
      const btVector3 e2 = t[(k + 2) % 3] - t[k];
      a->turn += std::atan2(e1.cross(e2).length(), e1.dot(e2));
    }
  }

 private:
  btHashMap<VertexKey, Around>& m_around;
};

class MarkFlat : public btInternalTriangleIndexCallback {
 public:
  MarkFlat(btHashMap<VertexKey, Around>& around, btTriangleInfoMap& edges) : m_around(around), m_edges(edges) {}

  void internalProcessTriangleIndex(btVector3* t, int part, int index) override {
    int flags = 0;
    for (int k = 0; k < 3; ++k) {
      const Around* a = m_around.find(KeyOf(t[k]));
      if (a != nullptr && a->planar && std::fabs(a->turn - 2 * SIMD_PI) < kFullTurn) flags |= kFlatCornerFlags[k];
    }
    if (flags == 0) return;
    const btHashInt key(hkpTriangleInfoKey(part, index));
    btTriangleInfo* info = m_edges.find(key);
    if (info == nullptr) {
      m_edges.insert(key, btTriangleInfo());
      info = m_edges.find(key);
    }
    info->m_flags |= flags;
  }

 private:
  btHashMap<VertexKey, Around>& m_around;
  btTriangleInfoMap& m_edges;
};

}  // namespace

int hkpTriangleInfoKey(int part, int index) { return (part << (31 - MAX_NUM_PARTS_IN_BITS)) | index; }

void hkpMarkFlatCorners(btStridingMeshInterface* mesh, btTriangleInfoMap* edges) {
  btHashMap<VertexKey, Around> around;
  const btVector3 huge(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  GatherAround gather(around);
  mesh->InternalProcessAllTriangles(&gather, -huge, huge);
  MarkFlat mark(around, *edges);
  mesh->InternalProcessAllTriangles(&mark, -huge, huge);
}

bool hkpIsFlatCorner(const btTriangleInfo& info, int corner) { return (info.m_flags & kFlatCornerFlags[corner]) != 0; }
