// Mesh components in containers made from archetype text: the script,
// archetype, factory and container managers, the light manager and the render
// manager, with streamed mesh entries played by meshes written with the disc
// writer (each loaded when the test says so), culled by their bounding sphere.
// The test component type "msglog" records the messages its container
// receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipgeom.h"
#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "render/components/meshcomponent.h"
#include "render/components/meshentry.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/lightmgr.h"
#include "render/rendermgr.h"
#include "script/dscriptmgr.h"
#include "tests/core/nameid.h"
#include "tests/entity/msglogcomponent.h"
#include "tests/render/meshfixture.h"

namespace meshtest {

using testnames::Id;

// A mesh entry as the stream manager would hold it.
struct FakeMeshEntry {
  LoadedMesh mesh;
  int refs = 0;
  bool loaded = false;
  int drawnNow = 0;
};

inline std::map<u32, FakeMeshEntry>& Entries() {
  static std::map<u32, FakeMeshEntry> entries;
  return entries;
}

inline FakeMeshEntry* Fake(const Mesh3dStr* e) {
  return reinterpret_cast<FakeMeshEntry*>(const_cast<Mesh3dStr*>(e));
}

inline Sphere PlacedSphere(const FakeMeshEntry* f, const Mtx_t* m) {
  const Mesh3dData* d = f->mesh.Data();
  const V_t centre{d->centre[0], d->centre[1], d->centre[2]};
  Sphere s;
  Mtx_MulV(m, &centre, &s.centre);
  s.radius = d->radius;
  return s;
}

inline const MeshEntryOps kFakeOps = {
    [](u32 name) -> Mesh3dStr* {
      auto it = Entries().find(name);
      if (it == Entries().end()) return nullptr;
      ++it->second.refs;
      return reinterpret_cast<Mesh3dStr*>(&it->second);
    },
    [](Mesh3dStr* e) { --Fake(e)->refs; },
    [](const Mesh3dStr* e) { return Fake(e)->loaded; },
    [](const Mesh3dStr* e) { return Fake(e)->mesh.Mesh(); },
    [](const Mesh3dStr* e, const Mtx_t* m) {
      if (!Fake(e)->loaded) return 0;
      const Sphere s = PlacedSphere(Fake(e), m);
      return Frustum_x_Sphere(&Nimbra_ScreenFrustum, &s) == FRUSTUM_OUTSIDE ? 0 : 1;
    },
    [](const Mesh3dStr* e, const Mtx_t* m, const Frustum6* f) {
      if (!Fake(e)->loaded) return 0;
      const Sphere s = PlacedSphere(Fake(e), m);
      return Frustum6_x_Sphere(f, &s);
    },
    [](Mesh3dStr* e, const Mtx_t* m, u32 bin, u32 flags) {
      FakeMeshEntry* f = Fake(e);
      if (!f->loaded) return;
      if ((bin == RENDERBIN_OPAQUE || bin == RENDERBIN_PERSONS) &&
          (f->mesh.Data()->flags & MESH3DDATA_FLAG_TRANSLUCENT) != 0)
        bin = RENDERBIN_TRANSLUCENT;
      RenderObj_AddMtx(bin, flags, f->mesh.Mesh(), m);
    },
    [](Mesh3dStr* e, const Mtx_t* m) {
      FakeMeshEntry* f = Fake(e);
      if (!f->loaded) return;
      ++f->drawnNow;
      glPushMultMatrixf(&m->m[0][0]);
      Mesh3d_Render(f->mesh.Mesh());
      glPopMatrix();
    },
    [](const RomInstance*) -> u32 { return 0; },
    nullptr,  // no texture is forced
};

using testmsglog::Messages;

// A placement without rotation.
inline Mtx_t At(f32 x, f32 y, f32 z) {
  Mtx_t m;
  Mtx_EulerY(&m, 0.0f);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The managers a mesh component lives among; the test's GL layer (recording
// or drawing) is started by the test's own fixture.
class MeshWorld {
 public:
  void Start() {
    // The factory is linked in by this reference.
    ASSERT_EQ(MeshComponentFactory::mpFactory, &MeshComponentFactory::mFactory);
    Entries().clear();
    Messages().clear();
    MeshEntry_Install(&kFakeOps);
    DScriptMgr::Create();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_NE(LightMgr::Create(), nullptr);
    ASSERT_NE(RenderMgr_New(), nullptr);
  }
  void Stop() {
    RenderMgr_Delete();
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    LightMgr::Destroy();
    DScriptMgr::Destroy();
    MeshEntry_Install(nullptr);
    Entries().clear();
  }

  static void LoadArchetypes(const std::string& text) {
    ASSERT_GT(ArchetypeMgr::ParseFile(text.data(), static_cast<int>(text.size()), "mesh.at"), 0);
  }
  // A mesh the stream would deliver under the name, not loaded yet.
  static FakeMeshEntry& Offer(const char* name, const discwriter::MeshDescription& description) {
    FakeMeshEntry& e = Entries()[Id(name)];
    e.mesh.Load(description);
    return e;
  }
  static ComponentContainer* Make(const char* archetype, const Mtx_t& at, u32 id = 0) {
    return ComponentContainerMgr::CreateContainer(&at, Id(archetype), 0, id, 0, nullptr);
  }
  static MeshComponent* MeshOf(ComponentContainer* c) {
    return static_cast<MeshComponent*>(c->GetComponentByType(MeshComponent::kType));
  }
  // One frame of the world as the game runs it: components, containers, lights.
  static void Frame(float dt = 1.0f / 60) {
    ComponentFactoryMgr::Update(dt);
    ComponentContainerMgr::Update(dt);
    LightMgr::Update(dt);
  }
};

}  // namespace meshtest
