// Shapes from collision records, and rigid bodies.
#include "host/os.h"
#include "physics/havokdata.h"
#include "physics/havokphysics.h"

namespace {

// Convex radius for hull parts; soup triangles take the kit's default instead.
constexpr hkReal kHullRadius = 0.02f;

hkpShape* ShapeFromHull(const HavokDataHullHeader* hull) {
  // The bounds come from the record and are not worked out from the vertices, so the two must
  // agree in the data.
  hkAabb box;
  box.m_min.set(hull->aabbMin[0], hull->aabbMin[1], hull->aabbMin[2]);
  box.m_max.set(hull->aabbMax[0], hull->aabbMax[1], hull->aabbMax[2]);
  return new hkpConvexVerticesShape(HavokDataHull_GetFourVert(hull, 0), static_cast<int>(hull->numVerts.get()),
                                    HavokDataHull_GetPlane(hull, 0), static_cast<int>(hull->numPlanes.get()), box,
                                    kHullRadius);
}

// A mesh of one subpart over the soup's vertices and triangles, and the tree
// over it; the tree holds the mesh and the code, so the references taken
// here are dropped.
hkpShape* ShapeFromSoup(const HavokDataSoupHeader* soup) {
  auto* mesh = new hkpMeshShape(hkConvexShapeDefaultRadius, 12);
  hkpMeshShape::Subpart part;
  // The subpart takes pointers into the record, and Havok's mesh shape reads through them rather
  // than copying, so the record has to outlive the shape.
  part.m_vertexBase = HavokDataSoup_GetVert(soup, 0);
  part.m_vertexStriding = kHavokDataVertBytes;
  part.m_numVertices = static_cast<int>(soup->numVerts.get());
  part.m_indexBase = HavokDataSoup_GetTri(soup, 0);
  part.m_stridingType = hkpMeshShape::INDICES_INT16;
  part.m_indexStriding = kHavokDataTriBytes;
  part.m_numTriangles = static_cast<int>(soup->numTris.get());
  part.m_flipAlternateTriangles = 0;
  part.m_materialIndexBase = nullptr;
  part.m_numMaterials = 1;
  part.m_triangleOffset = -1;
  // The vertices and indices are still in the record's byte order: the index bytes 01 02 mean 258,
  // and would read as 513 on a little-endian host without this.
  part.m_bigEndian = true;
  mesh->addSubpart(part);

  hkpMoppCode::CodeInfo info;
  info.m_offset.set(soup->moppInfo[0], soup->moppInfo[1], soup->moppInfo[2], soup->moppInfo[3]);
  // The MOPP code is stored ready-made and names triangles by their keys in the mesh, so it fits
  // only this triangle list in this order.
  auto* code = new hkpMoppCode(info, HavokDataSoup_GetMOPPCode(soup), static_cast<int>(soup->moppSize.get()));
  auto* tree = new hkpMoppBvTreeShape(mesh, code);
  mesh->removeReference();
  code->removeReference();
  return tree;
}

}  // namespace

// Validation comes first because all later steps follow the record's own counts and offsets. A
// refused record gives null and leaves centreOfMass and inertia untouched; otherwise the caller
// owns one reference to the result.
hkpShape* HavokPhysics::CreateShapeFromStream(const void* record, u32 size, hkVector4* centreOfMass,
                                              hkMatrix3* inertia, u32 nameId, const char* fileName) {
  if (const char* why = HavokData_Validate(record, size)) {
    OSReport("HavokPhysics::CreateShapeFromStream: collision record 0x%08x of %s refused: %s\n", nameId,
             fileName != nullptr ? fileName : "(no file)", why);
    return nullptr;
  }
  const HavokDataHeader* header = HavokData_GetHeader(record);
  if (centreOfMass != nullptr)
    centreOfMass->set(header->centreOfMass[0], header->centreOfMass[1], header->centreOfMass[2], 0);
  if (inertia != nullptr) {
    // The kit's matrix is column by column: column j takes entry j of each row.
    for (int j = 0; j < 3; ++j)
      inertia->m_col[j].set(header->inertia[0 * 3 + j], header->inertia[1 * 3 + j], header->inertia[2 * 3 + j], 0);
  }

  const u32 numParts = header->numParts;
  auto** shapes = static_cast<hkpShape**>(
      hkThreadMemory::getInstance().allocateChunk(static_cast<int>(sizeof(hkpShape*) * numParts), HK_MEMORY_CLASS_BASE));
  // Parts vary in length, so there is no indexing: each next part is found from the end of the
  // current one, by the overload for its kind.
  const HavokDataMesh* mesh = HavokData_GetFirstMesh(header);
  for (u32 i = 0; i < numParts; ++i) {
    if (mesh->kind == HAVOKDATA_KIND_SOUP) {
      const HavokDataSoupHeader* soup = HavokData_GetSoup(mesh);
      shapes[i] = ShapeFromSoup(soup);
      mesh = HavokData_GetNextMesh(soup);
    } else {
      const HavokDataHullHeader* hull = HavokData_GetHull(mesh);
      shapes[i] = ShapeFromHull(hull);
      mesh = HavokData_GetNextMesh(hull);
    }
  }

  // A single part is returned as it is, its creation reference passing to the caller.
  hkpShape* shape = shapes[0];
  if (numParts > 1) {
    shape = new hkpListShape(shapes, static_cast<int>(numParts));
    // The list has taken its own reference to each child, so dropping these leaves it the sole
    // owner. This must stay inside the branch: with one part it would release the shape being
    // returned.
    for (u32 i = 0; i < numParts; ++i) shapes[i]->removeReference();
  }
  // The list keeps its own copy of the child pointers, so the scratch array can go. Size and
  // memory class must match the allocation: 3 parts with 8-byte pointers are 24 bytes both times.
  hkThreadMemory::getInstance().deallocateChunk(shapes, static_cast<int>(sizeof(hkpShape*) * numParts),
                                                HK_MEMORY_CLASS_BASE);
  return shape;
}

// The new body is in no world yet and carries one reference for the caller. It takes its own
// reference to the shape, so the caller still has to drop the one it holds.
hkpRigidBody* HavokPhysics::CreateRigidBody(const hkpShape* shape, const V_t* position, const Q_t* rotation,
                                            unsigned filterWord, hkpMotion::MotionType motionType, float mass,
                                            float friction, float restitution, float linearDamping,
                                            float angularDamping, const V_t* inertiaDiagonal,
                                            const V_t* centreOfMass) {
  hkpRigidBodyCinfo info;
  info.m_collisionFilterInfo = filterWord;
  info.m_shape = shape;
  info.m_position = ToKitVector(*position);
  // Without a rotation the kit's default, identity, stands.
  if (rotation != nullptr) info.m_rotation = ToKitRotation(*rotation);
  info.m_motionType = motionType;
  info.m_mass = mass;
  info.m_friction = friction;
  info.m_restitution = restitution;
  info.m_linearDamping = linearDamping;
  info.m_angularDamping = angularDamping;
  if (centreOfMass != nullptr) info.m_centerOfMass = ToKitVector(*centreOfMass);
  // Only a diagonal can be passed, so off-diagonal terms of a record's inertia do not reach the
  // body. Without one, the inertia is 1 about each axis whatever the mass.
  if (inertiaDiagonal != nullptr) {
    info.m_inertiaTensor.setDiagonal(inertiaDiagonal->x, inertiaDiagonal->y, inertiaDiagonal->z);
  } else {
    info.m_inertiaTensor.setIdentity();
  }
  return new hkpRigidBody(info);
}

hkpRigidBody* HavokPhysics::CreateRigidBody(const hkpShape* shape, const Mtx_t* matrix, unsigned filterWord,
                                            hkpMotion::MotionType motionType, float mass, float friction,
                                            float restitution, float linearDamping, float angularDamping,
                                            const V_t* inertiaDiagonal, const V_t* centreOfMass) {
  // Row 3 holds the translation. The rest becomes a quaternion, which cannot carry scale, so the
  // matrix should be a plain rotation and translation.
  const V_t position{matrix->m[3][0], matrix->m[3][1], matrix->m[3][2]};
  Q_t rotation;
  Q_Mtx(&rotation, matrix);
  return CreateRigidBody(shape, &position, &rotation, filterWord, motionType, mass, friction, restitution,
                         linearDamping, angularDamping, inertiaDiagonal, centreOfMass);
}
