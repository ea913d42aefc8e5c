// The kit's collision shapes. Each wraps a Bullet shape that bodies and
// phantoms share; shapes are reference counted, and a shape that contains
// others (a list, a tree over a mesh) holds a reference on each.
//
// Streamed collision data is big-endian and Bullet reads native floats, so
// the shapes built from streamed parts (convex vertices, mesh subparts) keep
// native copies made once when they are built; the tree over a mesh is
// Bullet's own, built from the triangles, and the streamed tree code is only
// carried along.
#pragma once

#include "host/bigendian.h"
#include "host/physics/kitmath.h"
#include "host/physics/kitmemory.h"

class btCollisionShape;
class hkpCollidable;
class btTriangleIndexVertexArray;
struct btTriangleInfoMap;

enum hkpShapeType : int {
  HK_SHAPE_INVALID = 0,
  HK_SHAPE_SPHERE,
  HK_SHAPE_BOX,
  HK_SHAPE_CAPSULE,
  HK_SHAPE_CONVEX_VERTICES,
  HK_SHAPE_LIST,
  HK_SHAPE_TRIANGLE_COLLECTION,  // a mesh
  HK_SHAPE_MOPP,                 // a tree over a mesh
  HK_SHAPE_BV,                   // a child shape behind a bounding volume
  HK_SHAPE_PHANTOM_CALLBACK,     // a sensor: hears what overlaps it
};

// The kit's default convex radius: the skin around convex shapes and meshes.
constexpr hkReal hkConvexShapeDefaultRadius = 0.05f;

class hkpShape : public hkReferencedObject {
 public:
  ~hkpShape() override;
  hkpShapeType getType() const { return m_type; }
  u64 getUserData() const { return m_userData; }
  void setUserData(u64 data) { m_userData = data; }

 protected:
  explicit hkpShape(hkpShapeType type) : m_type(type) {}

  friend struct hkpBulletAccess;
  btCollisionShape* m_bulletShape = nullptr;

 private:
  hkpShapeType m_type;
  u64 m_userData = 0;
};

class hkpSphereShape : public hkpShape {
 public:
  explicit hkpSphereShape(hkReal radius);
  hkReal getRadius() const { return m_radius; }

 private:
  hkReal m_radius;
};

// A box of the given half extents with the convex radius around it.
class hkpBoxShape : public hkpShape {
 public:
  explicit hkpBoxShape(const hkVector4& halfExtents, hkReal radius = hkConvexShapeDefaultRadius);
  const hkVector4& getHalfExtents() const { return m_halfExtents; }

 private:
  hkVector4 m_halfExtents;
};

// The segment from vertexA to vertexB, swept by a sphere of the radius.
class hkpCapsuleShape : public hkpShape {
 public:
  hkpCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal radius);
  hkReal getRadius() const { return m_radius; }

 private:
  hkReal m_radius;
};

// A convex hull of vertices with the convex radius around it.
class hkpConvexVerticesShape : public hkpShape {
 public:
  // Streamed form: vertices in blocks of four, transposed (the x of four, then
  // their y, then their z: 12 big-endian floats a block), and the planes of
  // the hull (normal and distance). Bullet finds the hull's faces itself, so
  // only the count of planes is kept.
  hkpConvexVerticesShape(const be_f32* fourVertexBlocks, int numVertices, const be_f32* planes, int numPlanes,
                         const hkAabb& aabb, hkReal radius);
  // Native form.
  hkpConvexVerticesShape(const hkVector4* vertices, int numVertices, hkReal radius);

  int getNumVertices() const { return m_numVertices; }
  int getNumPlanes() const { return m_numPlanes; }
  hkVector4 getVertex(int i) const;
  const hkAabb& getAabb() const { return m_aabb; }

 private:
  int m_numVertices;
  int m_numPlanes = 0;
  hkAabb m_aabb;
};

// Base of the shapes made of parts addressed by shape keys.
class hkpShapeCollection : public hkpShape {
 protected:
  using hkpShape::hkpShape;
};

// A list of child shapes, each in the list's own space.
class hkpListShape : public hkpShapeCollection {
 public:
  hkpListShape(const hkpShape* const* shapes, int numShapes);
  ~hkpListShape() override;
  int getNumChildShapes() const { return m_children.getSize(); }
  const hkpShape* getChildShape(int i) const { return m_children[i]; }

 private:
  hkArray<const hkpShape*> m_children;
};

// Triangles over vertex arrays, in subparts. A triangle's shape key is its
// subpart index in the top bits (numBitsForSubpartIndex of them) and its
// index in the subpart below.
class hkpMeshShape : public hkpShapeCollection {
 public:
  enum IndexStridingType : int { INDICES_INVALID = 0, INDICES_INT16 = 1, INDICES_INT32 = 2 };

  struct Subpart {
    const void* m_vertexBase = nullptr;  // three floats a vertex
    int m_vertexStriding = 12;           // bytes from one vertex to the next
    int m_numVertices = 0;
    const void* m_indexBase = nullptr;  // three indices a triangle
    IndexStridingType m_stridingType = INDICES_INT16;
    int m_indexStriding = 6;  // bytes from one triangle to the next
    int m_numTriangles = 0;
    int m_flipAlternateTriangles = 0;
    const void* m_materialIndexBase = nullptr;
    int m_numMaterials = 1;
    int m_triangleOffset = -1;
    // Streamed data are big-endian; the subpart is copied in native order.
    bool m_bigEndian = false;
  };

  hkpMeshShape(hkReal radius = hkConvexShapeDefaultRadius, int numBitsForSubpartIndex = 12);
  ~hkpMeshShape() override;

  // Copies the subpart's vertices and triangles. A subpart whose strides are
  // too short or whose triangles index past its vertices is refused with an
  // error report (false).
  bool addSubpart(const Subpart& part);
  int getNumSubparts() const { return m_numSubparts; }
  int getNumTriangles() const;
  hkReal getRadius() const { return m_radius; }

 private:
  friend class hkpMoppBvTreeShape;
  struct NativePart;

  hkReal m_radius;
  int m_numBitsForSubpartIndex;
  int m_numSubparts = 0;
  btTriangleIndexVertexArray* m_triangles;
  hkArray<NativePart*> m_parts;
};

// The streamed bounding-volume tree code of a mesh. It points at the code in
// place (neither copied nor freed); Bullet builds its own tree instead, so the
// code is only carried along and may be empty.
class hkpMoppCode : public hkReferencedObject {
 public:
  struct CodeInfo {
    hkVector4 m_offset;  // x, y, z offset and the fourth component as streamed
  };

  hkpMoppCode(const CodeInfo& info, const u8* data, int size) : m_info(info), m_data(data), m_size(size) {}
  const CodeInfo& getCodeInfo() const { return m_info; }
  const u8* getCode() const { return m_data; }
  int getCodeSize() const { return m_size; }

 private:
  CodeInfo m_info;
  const u8* m_data;
  int m_size;
};

// The tree shape over a mesh: ray casts and contacts find triangles through
// Bullet's bounding-volume tree, built here from the mesh, with the data that
// marks which triangle edges lie inside the surface (contacts there take the
// surface's normal, so bodies do not catch on them). Meshes collide as fixed
// or key-framed bodies only: Bullet has no moving concave collision. Bullet's
// contacts also lose precision on triangles far larger than the bodies on
// them (tens of units across), so collision data keeps its triangles smaller.
class hkpMoppBvTreeShape : public hkpShape {
 public:
  hkpMoppBvTreeShape(const hkpMeshShape* mesh, const hkpMoppCode* code);
  ~hkpMoppBvTreeShape() override;
  const hkpMeshShape* getShapeCollection() const { return m_mesh; }
  const hkpMoppCode* getMoppCode() const { return m_code; }

 private:
  const hkpMeshShape* m_mesh;
  const hkpMoppCode* m_code;
  btTriangleInfoMap* m_edgeInfo = nullptr;
};

// What a shape's callbacks are told about the test that found an overlap.
struct hkpCollisionInput {
  hkReal m_tolerance = 0;  // bodies this near count as overlapping
};

// A shape that collides with nothing and is told instead when another body
// begins and ends overlapping it. It works as the child of a bounding-volume
// shape on a rigid body (hkpBvShape): the bounding volume decides overlap.
// The world calls it inside its step (enter and leave) and inside the
// removal of either body (leave), so a callback that changes the world sees
// the change wait until the world's call ends.
class hkpPhantomCallbackShape : public hkpShape {
 public:
  // phantomColl is the sensor body's collidable (its shape the hkpBvShape).
  virtual void phantomEnterEvent(const hkpCollidable* phantomColl, const hkpCollidable* otherColl,
                                 const hkpCollisionInput& env) = 0;
  virtual void phantomLeaveEvent(const hkpCollidable* phantomColl, const hkpCollidable* otherColl) = 0;

 protected:
  hkpPhantomCallbackShape();
};

// A child shape that only collides where its bounding volume overlaps
// another body. The layer supports a phantom callback shape as the child:
// the body then is a sensor, which touches, stops and is hit by nothing
// (contacts, rays and shape-phantom queries pass through it). The shape
// keeps a reference on both.
class hkpBvShape : public hkpShape {
 public:
  hkpBvShape(const hkpShape* boundingVolume, const hkpShape* child);
  ~hkpBvShape() override;
  const hkpShape* getBoundingVolumeShape() const { return m_boundingVolume; }
  const hkpShape* getChildShape() const { return m_child; }

 private:
  const hkpShape* m_boundingVolume;
  const hkpShape* m_child;
};

// The phantom callback shape that makes a body of this shape a sensor: the
// child of a bounding-volume shape, or null.
hkpPhantomCallbackShape* hkpSensorCallbackOf(const hkpShape* shape);
