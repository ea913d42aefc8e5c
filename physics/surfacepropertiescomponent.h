// The surface properties component: one record of surface flags and values
// (the grapple frame, walk only, decals, harm, the material id and others)
// for the physics bodies of its container. It does not update. The physics
// layer hands it out for a body (HavokPhysics::GetObjectSurfaceComponent);
// persons, the player, the push box and explosions read it.
//
// A component made from its archetype reads the archetype's block; an
// instance with parameters of its own gets an owned copy, so instances never
// change the archetype's block.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// The record: 88 bytes. Fields known only by their ids, with no name of
// their own, are named by their offset.
struct SurfacePropertiesRecord {
  be_f32 grapplePos[3];  // the grapple frame, relative to the container
  be_f32 grappleRot[4];  // (x, y, z, w)
  be_u32 flag28;
  be_u32 walkOnly;       // persons may only walk on it
  be_u32 flag36;
  be_u32 flag40;
  be_u32 flag44;
  be_u32 groundFlag;     // raises a ground state flag of the person standing on it
  be_u32 flag52;
  be_f32 value56;
  be_u32 flag60;
  be_u32 decal;          // blasts may leave decals on it
  be_u32 harmful;        // a person touching it takes damage
  be_f32 value72;
  be_f32 damage;         // the damage of such a touch
  be_u32 value80;
  be_u32 materialId;     // the first key of the material table
};
static_assert(sizeof(SurfacePropertiesRecord) == 88 && offsetof(SurfacePropertiesRecord, flag28) == 28 &&
              offsetof(SurfacePropertiesRecord, value56) == 56 && offsetof(SurfacePropertiesRecord, decal) == 64 &&
              offsetof(SurfacePropertiesRecord, damage) == 76 && offsetof(SurfacePropertiesRecord, materialId) == 84);

extern const ComponentStructDescEntry aSurfacePropertiesComponentStructDesc[16];

class SurfacePropertiesComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("surfaceproperties").Value();
  static constexpr ComponentParamBlock kParams{sizeof(SurfacePropertiesRecord), aSurfacePropertiesComponentStructDesc};
  // The archetype of the shared container whose surface is everybody's default.
  static constexpr u32 kDefaultArchetype = 0xA2677D32;

  SurfacePropertiesComponent(u32 name, ComponentContainer* owner, const void* params);
  // Frees an owned record.
  ~SurfacePropertiesComponent() override;

  u32 GetType() override { return kType; }
  // The instance's items go into an owned copy of the current record.
  void LoadParams(const ComponentHeader* items, int existed) override;

  // c's own surface; else, when c has a surface ref, that of the shared
  // container the ref names; else that of the default shared container. Null
  // when the chosen container has none.
  static SurfacePropertiesComponent* FromComponentContainer(ComponentContainer* c);
  // The default surface (for bodies without one of their own).
  static SurfacePropertiesComponent* GetDefault();

  // The grapple frame as a matrix, in world space when the component has a
  // container.
  void GetGrappleMtx(Mtx_t* out) const;
  const SurfacePropertiesRecord& Record() const { return *mpRecord; }

  const SurfacePropertiesRecord* mpRecord;
  int mnOwns = 0;
};

class SurfacePropertiesComponentFactory
    : public ComponentFactoryOf<SurfacePropertiesComponent, 0, ComponentPass::None> {
 public:
  // Also installs the default surface of the physics layer.
  void Create() override;

  static SurfacePropertiesComponentFactory mFactory;
};
