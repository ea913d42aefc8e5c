// The ray cast component: snaps its container onto the surface ahead of it.
// Each frame, while active, it casts a ray along the container's forward (Z)
// axis and, on a hit, replaces the container's world matrix with one that
// sits just short of the hit point with its Z axis out of the surface. The
// local matrix is left alone, so each frame starts again from the container's
// own placement.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// The parameter block: 20 bytes.
struct RayCastComponentParams {
  be_u32 isactive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_f32 range;           // the ray's length
  be_u32 collisionlayer;  // the ray's collision filter word
};
static_assert(sizeof(RayCastComponentParams) == 20);

extern const ComponentStructDescEntry aRayCastComponentStructDesc[5];

class RayCastComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("raycast").Value();
  static constexpr ComponentParamBlock kParams{sizeof(RayCastComponentParams), aRayCastComponentStructDesc};
  // How far short of the surface the container sits.
  static constexpr f32 kStandOff = 0.01f;
  // A side vector shorter than this (before normalising) is taken as none.
  static constexpr f32 kMinSide = 0.01f;

  RayCastComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The container moves wherever the ray puts it: it is marked movable, so
  // that its meshes, triggers and children follow it.
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // The world matrix on a surface of normal n met at h along forward f:
  // X = f x n (or a fallback when they are parallel), Y = n x X, Z = n.
  static void SurfaceMatrix(const V_t& f, const V_t& n, const V_t& h, Mtx_t* out);

  s32 mnActive = 0;
  RayCastComponentParams mParams;
};

using RayCastComponentFactory = ComponentFactoryOf<RayCastComponent, 5>;
