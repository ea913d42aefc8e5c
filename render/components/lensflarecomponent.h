// The lens flare component: while its object (a bright light) lies within
// the camera's field of view, up to four additive flare elements are drawn
// in screen space along the line from the light through the screen centre,
// each twice, mirrored about the centre. "start" and "stop" switch it.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 48 bytes, 12 fields.
struct LensFlareParams {
  be_u32 isActive;    // the flare is on; "start" and "stop" set and clear it
  be_u32 element[4];  // nonzero: the element exists
  be_f32 flareScale;
  be_u32 texture[4];
  be_u32 onMsg;  // accepted, no effect
  be_u32 offMsg;
};
static_assert(sizeof(LensFlareParams) == 48);

extern const ComponentStructDescEntry aLensFlareDesc[12];

class LensFlareComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("lensflare").Value();
  static constexpr ComponentParamBlock kParams{sizeof(LensFlareParams), aLensFlareDesc};
  static constexpr u32 kStartMsg = 0x9F79558F;
  static constexpr u32 kStopMsg = 0xB95616B6;

  LensFlareComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  // Queues the flare over the picture when on and in view: 1, else 0.
  int Render(int mode) override;
  void Message(u32 msg) override;

  static void RenderCB(void* c);

  LensFlareParams mParams;
  u32 mInView = 0;
  u32 mElementCount = 0;
};

using LensFlareComponentFactory = ComponentFactoryOf<LensFlareComponent>;
