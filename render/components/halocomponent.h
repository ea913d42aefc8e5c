// The halo component: gives its object a halo of the halo manager, placed in
// the object's frame, that fades in over half a second when switched on and
// out when switched off (the render-on and render-off messages set it full or
// dark at once while it is on). A movable object's halo follows it and finds
// the ground below it for its reflection.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

struct RomHalo;

// The parameter block: 44 bytes, 5 fields.
struct HaloParams {
  be_f32 position[3];  // the halo in the owner's frame
  be_f32 rotation[4];
  be_u32 isActive;  // lit after a persistence reset
  be_u32 onMsg;     // fades in
  be_u32 offMsg;    // fades out
  be_u32 haloType;  // name id of the halo descriptor
};
static_assert(sizeof(HaloParams) == 44 && offsetof(HaloParams, haloType) == 40);

extern const ComponentStructDescEntry aHaloComponentStructDesc[5];

class HaloComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("halo").Value();
  static constexpr ComponentParamBlock kParams{sizeof(HaloParams), aHaloComponentStructDesc};
  static constexpr u32 kRenderOnMsg = 0x4C96481D;
  static constexpr u32 kRenderOffMsg = 0x33547FFD;
  static constexpr f32 kFadeTime = 0.5f;

  HaloComponent(u32 name, ComponentContainer* owner, const void* params);
  // Takes the halo back from the halo manager and frees it.
  ~HaloComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  void Beam(const Mtx_t* m) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void TurnOn(f32 from, f32 to);
  void TurnOff(f32 from, f32 to);
  f32 Intensity() const;

  HaloParams mParams;
  u16 mOn = 0;
  u16 mGroundRay = 0;  // the descriptor has a reflection: a movable halo looks for the ground
  f32 mFadeFrom = 0.0f;
  f32 mFadeTo = 0.0f;
  RomHalo* mpRomHalo = nullptr;
  Mtx_t mHaloMtx;
  f32 mGroundY = 0.0f;

 private:
  void PlaceHalo();
  void Switch(bool on);
};

using HaloComponentFactory = ComponentFactoryOf<HaloComponent>;
