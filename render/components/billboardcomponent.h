// The billboard component: turns its object towards the camera every update
// by writing the owner's world matrix, so that what its container draws with
// that matrix afterwards faces the camera. Upright billboards turn about the
// vertical only and keep the object's up axis. An interface element drawing
// the object inside a menu gives it its own camera matrix.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 4 bytes, 1 field.
struct BillboardParams {
  be_u32 upright;
};
static_assert(sizeof(BillboardParams) == 4);

extern const ComponentStructDescEntry aBillboardComponentStructDesc[1];

// The rows of a matrix at `at` facing the eye: right, up, forward, position.
// Upright: forward is level, up the given one. Otherwise rows 0 and 1 come
// from the camera and forward points at the eye.
void Billboard_Facing(Mtx_t* out, const V_t& at, const V_t& eye, const Mtx_t& camera, const V_t* uprightUp);

class BillboardComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("billboard").Value();
  static constexpr ComponentParamBlock kParams{sizeof(BillboardParams), aBillboardComponentStructDesc};

  BillboardComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override {}
  void Update(float dt) override;
  void Message(u32) override {}
  int Render(int) override { return 0; }

  void SetUserCamera(int use, const Mtx_t* m);

  BillboardParams mParams;
  u32 mUseUserCamera = 0;
  Mtx_t mUserCamera;
};

using BillboardComponentFactory = ComponentFactoryOf<BillboardComponent>;
