// A started physics kit on the C library's memory and a fresh world with no
// collision filter, with helpers that build meshes from triangles, fixed and
// dynamic bodies, and proxies of the settings persons use. Kit errors are
// kept, so a test can show that a call was refused.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/physics/characterproxy.h"
#include "host/physics/world.h"

class KitWorldTest : public ::testing::Test {
 protected:
  static constexpr float kStep = 1.0f / 60.0f;
  static constexpr float kSkin = hkConvexShapeDefaultRadius;

  struct Triangle {
    hkVector4 a, b, c;
  };

  void SetUp() override {
    auto* pool = new hkPoolMemory();
    mThreadMemory = new hkThreadMemory(pool, 16);
    hkBaseSystem::init(pool, mThreadMemory, &KitWorldTest::KeepError, this);
    pool->removeReference();
    mWorld = new hkpWorld(hkpWorldCinfo());
    hkpAgentRegisterUtil::registerAllAgents(mWorld->getCollisionDispatcher());
  }

  void TearDown() override {
    for (const std::string& error : mErrors) ADD_FAILURE() << "kit error: " << error;
    for (hkpCharacterProxy* proxy : mProxies) {
      mWorld->removePhantom(proxy->getShapePhantom());
      proxy->removeReference();
    }
    mProxies.clear();
    mWorld->removeReference();
    mWorld = nullptr;
    mThreadMemory->removeReference();
    hkBaseSystem::quit();
  }

  static void KeepError(const char* text, void* self) {
    static_cast<KitWorldTest*>(self)->mErrors.emplace_back(text != nullptr ? text : "");
  }

  // A tree over the triangles, with the default skin.
  static hkpShape* MeshShape(const std::vector<Triangle>& triangles) {
    std::vector<float> vertices;
    std::vector<u16> indices;
    for (const Triangle& t : triangles) {
      for (const hkVector4* v : {&t.a, &t.b, &t.c}) {
        indices.push_back(static_cast<u16>(vertices.size() / 3));
        vertices.insert(vertices.end(), {v->x, v->y, v->z});
      }
    }
    auto* mesh = new hkpMeshShape();
    hkpMeshShape::Subpart part;
    part.m_vertexBase = vertices.data();
    part.m_numVertices = static_cast<int>(vertices.size() / 3);
    part.m_indexBase = indices.data();
    part.m_numTriangles = static_cast<int>(triangles.size());
    EXPECT_TRUE(mesh->addSubpart(part));
    auto* tree = new hkpMoppBvTreeShape(mesh, nullptr);
    mesh->removeReference();
    return tree;
  }

  // Two triangles over the quad a b c d (in order round it).
  static void Quad(std::vector<Triangle>& out, const hkVector4& a, const hkVector4& b, const hkVector4& c,
                   const hkVector4& d) {
    out.push_back({a, b, c});
    out.push_back({a, c, d});
  }

  // A floor of unit squares at height 0, eight units a side round the
  // origin: cell (i, j) from x -4 + i, z -4 + j holds triangles 16 i + 2 j
  // (z > x within the cell) and the next.
  void AddFloor() {
    std::vector<Triangle> triangles;
    for (float x = -4; x < 4; x += 1)
      for (float z = -4; z < 4; z += 1) Quad(triangles, {x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z});
    AddBody(MeshShape(triangles), {0, 0, 0});
  }

  // Adds a body of the shape (the body keeps the shape; the caller's
  // reference is dropped) and returns it; the world holds it.
  hkpRigidBody* AddBody(hkpShape* shape, const hkVector4& position,
                        hkpMotion::MotionType type = hkpMotion::MOTION_FIXED, float mass = 1,
                        const hkQuaternion& rotation = hkQuaternion::getIdentity()) {
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = position;
    info.m_rotation = rotation;
    info.m_motionType = type;
    info.m_mass = mass;
    auto* body = new hkpRigidBody(info);
    shape->removeReference();
    mWorld->addEntity(body);
    body->removeReference();
    return body;
  }

  // A phantom of the shape (the caller's reference is dropped) at position;
  // the world holds it.
  hkpShapePhantom* AddPhantom(hkpShape* shape, const hkVector4& position) {
    hkTransform transform;
    transform.setIdentity();
    transform.m_translation = position;
    auto* phantom = new hkpCachingShapePhantom(shape, transform, 0);
    shape->removeReference();
    mWorld->addPhantom(phantom);
    phantom->removeReference();
    return phantom;
  }

  // A proxy whose shape's origin stands at position, made with the settings
  // persons use.
  hkpCharacterProxy* AddProxy(hkpShape* shape, const hkVector4& position) {
    hkpShapePhantom* phantom = AddPhantom(shape, position);
    hkpCharacterProxyCinfo info;
    info.m_position = position;
    info.m_shapePhantom = phantom;
    info.m_keepContactTolerance = 0.1f;
    info.m_keepDistance = 0.01f;
    info.m_userPlanes = 4;
    info.m_maxCharacterSpeedForSolver = 10;
    auto* proxy = new hkpCharacterProxy(info);
    mProxies.push_back(proxy);
    return proxy;
  }

  hkpWorld* mWorld = nullptr;
  hkThreadMemory* mThreadMemory = nullptr;
  std::vector<std::string> mErrors;
  std::vector<hkpCharacterProxy*> mProxies;
};
