/*
 * Builds a Bullet shape for each kit shape, which the shape holds in m_bulletShape and the base
 * destructor frees. Shapes made from others hold references to them, because Bullet keeps plain
 * pointers to child shapes and triangle arrays; their destructors therefore drop the Bullet side
 * first and the references after. Mesh data is checked and copied into packed native arrays, and a
 * tree shape over the mesh then makes it collide. The contact hook and the sensor lookup at the
 * end serve bodies that use these shapes.
 */
#include "host/physics/shapes.h"

#include <algorithm>
#include <cstring>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include "host/physics/bulletaccess.h"
#include "host/physics/flatcorners.h"

namespace {

// A shape that collides with nothing: the stand-in for shapes that could not
// be built.
btCollisionShape* NewEmptyShape() { return new btCompoundShape(false, 0); }

// Copies bytes because the address may not be aligned for T, and reading through a cast pointer
// would then be undefined.
template <class T>
T ReadNative(const u8* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// A capsule between any two points: the segment, with the radius as its
// margin (Bullet's own capsule does the same about its centre). Bullet's
// multi-sphere shape would also serve, but its support search is several
// times slower, and proxies ask it for support in every query.
class SegmentCapsuleShape : public btConvexInternalShape {
 public:
  SegmentCapsuleShape(const btVector3& a, const btVector3& b, btScalar radius) : m_a(a), m_b(b) {
    // The custom type sends the shape through Bullet's general convex algorithms, which need
    // nothing but the support function and the margin.
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
    m_collisionMargin = radius;
  }

  btVector3 localGetSupportingVertexWithoutMargin(const btVector3& direction) const override {
    // The farthest point of a segment is always one of its ends. On a tie, such as a direction
    // square to the segment, m_a is taken.
    return direction.dot(m_a) >= direction.dot(m_b) ? m_a : m_b;
  }
  void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* directions, btVector3* out,
                                                         int count) const override {
    for (int i = 0; i < count; ++i) out[i] = localGetSupportingVertexWithoutMargin(directions[i]);
  }
  void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override {
    const btVector3 a = t(m_a);
    const btVector3 b = t(m_b);
    const btVector3 margin(m_collisionMargin, m_collisionMargin, m_collisionMargin);
    // Ends (0, 0, 0) and (0, 2, 0) with radius 0.5 give a box from (-0.5, -0.5, -0.5) to (0.5,
    // 2.5, 0.5).
    aabbMin = a;
    aabbMin.setMin(b);
    aabbMax = a;
    aabbMax.setMax(b);
    aabbMin -= margin;
    aabbMax += margin;
  }
  // The box around it; callers give bodies their inertia themselves.
  void calculateLocalInertia(btScalar mass, btVector3& inertia) const override {
    btVector3 lo, hi;
    btTransform identity;
    identity.setIdentity();
    getAabb(identity, lo, hi);
    const btVector3 e = hi - lo;
    // A box of size (1, 3, 1) and mass 12 gives (9 + 1, 1 + 1, 1 + 9) x 12 / 12 = (10, 2, 10).
    inertia = btVector3(e.y() * e.y() + e.z() * e.z(), e.x() * e.x() + e.z() * e.z(), e.x() * e.x() + e.y() * e.y()) *
              (mass / 12);
  }
  const char* getName() const override { return "SegmentCapsule"; }
  int getNumPreferredPenetrationDirections() const override { return 0; }
  void getPreferredPenetrationDirection(int, btVector3&) const override {}

 private:
  btVector3 m_a;
  btVector3 m_b;
};

}  // namespace

// A derived class that has already deleted the Bullet shape, or only borrows it, must null the
// pointer before this runs.
hkpShape::~hkpShape() { delete m_bulletShape; }

hkpSphereShape::hkpSphereShape(hkReal radius) : hkpShape(HK_SHAPE_SPHERE), m_radius(radius) {
  m_bulletShape = new btSphereShape(radius);
}

hkpBoxShape::hkpBoxShape(const hkVector4& halfExtents, hkReal radius)
    : hkpShape(HK_SHAPE_BOX), m_halfExtents(halfExtents) {
  // Bullet keeps its margin inside the box; the kit's radius lies outside.
  auto* box = new btBoxShape(ToBullet(halfExtents) + btVector3(radius, radius, radius));
  // With half extents of 1 and a radius of 0.05 the outer box is 1.05 and the core inside the
  // margin is 1 again.
  box->setMargin(radius);
  m_bulletShape = box;
}

hkpCapsuleShape::hkpCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal radius)
    : hkpShape(HK_SHAPE_CAPSULE), m_radius(radius) {
  m_bulletShape = new SegmentCapsuleShape(ToBullet(vertexA), ToBullet(vertexB), radius);
}

hkpConvexVerticesShape::hkpConvexVerticesShape(const be_f32* fourVertexBlocks, int numVertices, const be_f32* planes,
                                               int numPlanes, const hkAabb& aabb, hkReal radius)
    : hkpShape(HK_SHAPE_CONVEX_VERTICES), m_numVertices(numVertices), m_numPlanes(numPlanes), m_aabb(aabb) {
  (void)planes;
  // Bullet needs only the vertices for a hull, so the planes are not read.
  auto* hull = new btConvexHullShape();
  for (int i = 0; i < numVertices; ++i) {
    // Each block of 12 floats holds four x, then four y, then four z. Vertex 6 is lane 2 of block
    // 1, which starts at float 12, so its coordinates are floats 14, 18 and 22.
    const be_f32* block = fourVertexBlocks + (i / 4) * 12;
    const int lane = i % 4;
    // Passing false puts off the bounding box, which is then worked out once after the loop
    // instead of at every point.
    hull->addPoint(btVector3(block[lane], block[4 + lane], block[8 + lane]), false);
  }
  hull->recalcLocalAabb();
  hull->setMargin(radius);
  m_bulletShape = hull;
}

hkpConvexVerticesShape::hkpConvexVerticesShape(const hkVector4* vertices, int numVertices, hkReal radius)
    : hkpShape(HK_SHAPE_CONVEX_VERTICES), m_numVertices(numVertices) {
  auto* hull = new btConvexHullShape();
  for (int i = 0; i < numVertices; ++i) hull->addPoint(ToBullet(vertices[i]), false);
  hull->recalcLocalAabb();
  hull->setMargin(radius);
  m_bulletShape = hull;
  // The box spans the bare vertices, without the radius. With no vertices it keeps its initial
  // value.
  if (numVertices > 0) {
    m_aabb.m_min = m_aabb.m_max = vertices[0];
    for (int i = 1; i < numVertices; ++i) {
      for (int k = 0; k < 3; ++k) {
        m_aabb.m_min(k) = std::min(m_aabb.m_min(k), vertices[i](k));
        m_aabb.m_max(k) = std::max(m_aabb.m_max(k), vertices[i](k));
      }
    }
  }
}

hkVector4 hkpConvexVerticesShape::getVertex(int i) const {
  // The cast holds because both constructors build a hull; i must be below the number of vertices.
  return FromBullet(static_cast<const btConvexHullShape*>(m_bulletShape)->getUnscaledPoints()[i]);
}

hkpListShape::hkpListShape(const hkpShape* const* shapes, int numShapes) : hkpShapeCollection(HK_SHAPE_LIST) {
  auto* compound = new btCompoundShape(true, numShapes);
  btTransform identity;
  identity.setIdentity();
  m_children.reserve(numShapes);
  for (int i = 0; i < numShapes; ++i) {
    // The compound points at the child's own Bullet shape, so the reference has to last as long as
    // the compound.
    shapes[i]->addReference();
    m_children.pushBack(shapes[i]);
    // The children share the list's space, so each is placed without an offset.
    compound->addChildShape(identity, hkpBulletAccess::shape(shapes[i]));
  }
  m_bulletShape = compound;
}

hkpListShape::~hkpListShape() {
  // The compound goes while its children still exist, and the null pointer keeps the base
  // destructor from deleting it again.
  delete m_bulletShape;
  m_bulletShape = nullptr;
  for (const hkpShape* child : m_children) child->removeReference();
}

// One subpart in native order: vertices as three floats, triangles as three
// 16- or 32-bit indices.
struct hkpMeshShape::NativePart {
  float* vertices;
  void* indices;
};

hkpMeshShape::hkpMeshShape(hkReal radius, int numBitsForSubpartIndex)
    : hkpShapeCollection(HK_SHAPE_TRIANGLE_COLLECTION),
      m_radius(radius),
      m_numBitsForSubpartIndex(numBitsForSubpartIndex),
      m_triangles(new btTriangleIndexVertexArray()) {
  // A mesh collides through the tree built over it; on its own it is empty.
  m_bulletShape = NewEmptyShape();
}

hkpMeshShape::~hkpMeshShape() {
  // Bullet's array only points at the packed vertices and indices, so those are freed part by
  // part.
  delete m_triangles;
  for (NativePart* part : m_parts) {
    hkMemory::Free(part->vertices);
    hkMemory::Free(part->indices);
    hkMemory::Free(part);
  }
}

bool hkpMeshShape::addSubpart(const Subpart& part) {
  const bool shortIndices = part.m_stridingType == INDICES_INT16;
  const int indexSize = shortIndices ? 2 : 4;
  // Strides may be wider than the data but not narrower: 12 bytes for a vertex, and 6 or 12 for a
  // triangle. The subpart limit is 2 to the number of index bits, so with 4 bits the 17th subpart
  // is refused.
  if ((part.m_stridingType != INDICES_INT16 && part.m_stridingType != INDICES_INT32) || part.m_numVertices < 0 ||
      part.m_numTriangles < 0 || part.m_vertexStriding < 12 || part.m_indexStriding < 3 * indexSize ||
      (part.m_numVertices > 0 && part.m_vertexBase == nullptr) ||
      (part.m_numTriangles > 0 && part.m_indexBase == nullptr) ||
      m_numSubparts >= (1 << m_numBitsForSubpartIndex)) {
    hkError_Report("hkpMeshShape: subpart %d refused: bad counts or strides", m_numSubparts);
    return false;
  }
  auto readFloat = [&](const u8* p) {
    return part.m_bigEndian ? host::ReadBig<float>(p) : ReadNative<float>(p);
  };
  auto readIndex = [&](const u8* p) -> u32 {
    if (shortIndices) return part.m_bigEndian ? host::ReadBig<u16>(p) : ReadNative<u16>(p);
    return part.m_bigEndian ? host::ReadBig<u32>(p) : ReadNative<u32>(p);
  };

  // Check every index before copying anything: Bullet would read past the
  // vertices otherwise.
  const u8* indexBase = static_cast<const u8*>(part.m_indexBase);
  for (int t = 0; t < part.m_numTriangles; ++t) {
    for (int k = 0; k < 3; ++k) {
      // The count is known not to be negative, so the cast keeps its value. With 0 vertices every
      // index fails.
      if (readIndex(indexBase + t * part.m_indexStriding + k * indexSize) >= static_cast<u32>(part.m_numVertices)) {
        hkError_Report("hkpMeshShape: subpart %d refused: triangle %d indexes past its %d vertices", m_numSubparts, t,
                       part.m_numVertices);
        return false;
      }
    }
  }

  auto* native = static_cast<NativePart*>(hkMemory::Allocate(sizeof(NativePart), 16));
  // Room for at least one element is asked for, so an empty subpart does not lead to a request for
  // zero bytes.
  native->vertices = static_cast<float*>(hkMemory::Allocate(sizeof(float) * 3 * std::max(part.m_numVertices, 1), 16));
  native->indices = hkMemory::Allocate(static_cast<std::size_t>(indexSize) * 3 * std::max(part.m_numTriangles, 1), 16);
  const u8* vertexBase = static_cast<const u8*>(part.m_vertexBase);
  for (int v = 0; v < part.m_numVertices; ++v) {
    // Source vertices may be spaced widely, but the copies are packed: with a stride of 16, vertex
    // 2 is read at byte 32 and written from byte 24.
    for (int k = 0; k < 3; ++k) native->vertices[v * 3 + k] = readFloat(vertexBase + v * part.m_vertexStriding + k * 4);
  }
  for (int t = 0; t < part.m_numTriangles; ++t) {
    u32 index[3];
    for (int k = 0; k < 3; ++k) index[k] = readIndex(indexBase + t * part.m_indexStriding + k * indexSize);
    // Strips store every second triangle the other way round.
    if (part.m_flipAlternateTriangles && (t & 1)) std::swap(index[1], index[2]);
    for (int k = 0; k < 3; ++k) {
      if (shortIndices) {
        // Nothing is lost in narrowing, since a 16-bit source index was widened only for the
        // checks and the swap.
        static_cast<u16*>(native->indices)[t * 3 + k] = static_cast<u16>(index[k]);
      } else {
        static_cast<u32*>(native->indices)[t * 3 + k] = index[k];
      }
    }
  }
  m_parts.pushBack(native);

  btIndexedMesh mesh;
  mesh.m_numTriangles = part.m_numTriangles;
  mesh.m_triangleIndexBase = static_cast<const unsigned char*>(native->indices);
  // These strides describe the packed copies, not the caller's data.
  mesh.m_triangleIndexStride = 3 * indexSize;
  mesh.m_numVertices = part.m_numVertices;
  mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(native->vertices);
  mesh.m_vertexStride = 12;
  mesh.m_indexType = shortIndices ? PHY_SHORT : PHY_INTEGER;
  mesh.m_vertexType = PHY_FLOAT;
  // The index type is passed again because addIndexedMesh overwrites the mesh's own with this
  // argument, and its default would read 16-bit indices as 32-bit ones.
  m_triangles->addIndexedMesh(mesh, mesh.m_indexType);
  ++m_numSubparts;
  return true;
}

int hkpMeshShape::getNumTriangles() const {
  int total = 0;
  for (int i = 0; i < m_triangles->getNumSubParts(); ++i) total += m_triangles->getIndexedMeshArray()[i].m_numTriangles;
  return total;
}

hkpMoppBvTreeShape::hkpMoppBvTreeShape(const hkpMeshShape* mesh, const hkpMoppCode* code)
    : hkpShape(HK_SHAPE_MOPP), m_mesh(mesh), m_code(code) {
  // The tree reads the mesh's triangle arrays in place, so the mesh must outlive it.
  m_mesh->addReference();
  if (m_code != nullptr) m_code->addReference();
  if (m_mesh->getNumTriangles() == 0) {
    hkError_Report("hkpMoppBvTreeShape: the mesh has no triangles");
    m_bulletShape = NewEmptyShape();
    return;
  }
  // The flags ask for quantised bounds and for the tree to be built at once, so every subpart must
  // have been added to the mesh by now. The kit's code is not used to build it.
  auto* tree = new btBvhTriangleMeshShape(m_mesh->m_triangles, true, true);
  tree->setMargin(m_mesh->getRadius());
  m_bulletShape = tree;
  // Which triangle edges are inside the surface, so that bodies sliding or
  // resting across them are not bumped by their edges.
  m_edgeInfo = new (hkMemory::Allocate(sizeof(btTriangleInfoMap), alignof(btTriangleInfoMap))) btTriangleInfoMap();
  // The map has to be filled before the flat corners are marked in it. Bullet also stores its
  // address in the tree shape.
  btGenerateInternalEdgeInfo(tree, m_edgeInfo);
  hkpMarkFlatCorners(m_mesh->m_triangles, m_edgeInfo);
}

hkpMoppBvTreeShape::~hkpMoppBvTreeShape() {
  // The tree goes first, as it points at both the edge map and the mesh's triangles.
  delete m_bulletShape;
  m_bulletShape = nullptr;
  if (m_edgeInfo != nullptr) {
    // The map was built in place in memory from hkMemory, so its destructor is called by hand
    // before the memory is returned.
    m_edgeInfo->~btTriangleInfoMap();
    hkMemory::Free(m_edgeInfo);
  }
  if (m_code != nullptr) m_code->removeReference();
  m_mesh->removeReference();
}

// Contacts with a tree's triangles take the normal of the surface where an
// edge is inside it. Bullet calls this for bodies flagged for it (those whose
// shape is a tree over a mesh).
bool hkpAdjustMeshContact(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                          const btCollisionObjectWrapper* b, int partB, int indexB) {
  // The wrapper holds the single triangle being tested and its object the whole shape. Both are
  // checked, so a triangle reached through any other shape is left alone.
  auto isTreeTriangle = [](const btCollisionObjectWrapper* w) {
    return w->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE &&
           w->getCollisionObject()->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
  };
  // Either body may be the mesh, so both sides are tried, with the triangle's side passed first
  // each time.
  if (isTreeTriangle(b)) btAdjustInternalEdgeContacts(point, b, a, partB, indexB);
  if (isTreeTriangle(a)) btAdjustInternalEdgeContacts(point, a, b, partA, indexA);
  return true;
}

hkpPhantomCallbackShape::hkpPhantomCallbackShape() : hkpShape(HK_SHAPE_PHANTOM_CALLBACK) {
  m_bulletShape = NewEmptyShape();
}

hkpBvShape::hkpBvShape(const hkpShape* boundingVolume, const hkpShape* child)
    : hkpShape(HK_SHAPE_BV), m_boundingVolume(boundingVolume), m_child(child) {
  if (m_boundingVolume != nullptr) m_boundingVolume->addReference();
  if (m_child != nullptr) m_child->addReference();
  // Bullet sees the bounding volume itself (shared with its shape, which
  // owns it); the layer keeps a sensor's pairs from Bullet's contacts.
  m_bulletShape = m_boundingVolume != nullptr ? hkpBulletAccess::shape(m_boundingVolume) : NewEmptyShape();
}

hkpBvShape::~hkpBvShape() {
  // The borrowed shape belongs to the bounding volume, so the pointer is cleared to keep the base
  // destructor off it. Without a volume the empty shape is this object's own, and the base frees
  // it.
  if (m_boundingVolume != nullptr) m_bulletShape = nullptr;
  if (m_child != nullptr) m_child->removeReference();
  if (m_boundingVolume != nullptr) m_boundingVolume->removeReference();
}

// Gives null unless the shape is a bounding volume directly around a callback shape, so callers
// can use it as the test for a sensor. The const is cast away because the enter and leave events
// are called on a mutable shape.
hkpPhantomCallbackShape* hkpSensorCallbackOf(const hkpShape* shape) {
  if (shape == nullptr || shape->getType() != HK_SHAPE_BV) return nullptr;
  const hkpShape* child = static_cast<const hkpBvShape*>(shape)->getChildShape();
  if (child == nullptr || child->getType() != HK_SHAPE_PHANTOM_CALLBACK) return nullptr;
  return const_cast<hkpPhantomCallbackShape*>(static_cast<const hkpPhantomCallbackShape*>(child));
}
