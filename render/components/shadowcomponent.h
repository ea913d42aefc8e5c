// The shadow component: a round blob shadow on the ground under its object.
// Each update a ray looks 5 units down from the object: the nearer the
// ground, the larger and darker the shadow (full size and alpha where the
// ground touches the object). A ray that finds no ground leaves the last
// shadow where it was.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 20 bytes, 5 fields.
struct ShadowParams {
  be_u32 isActive;  // on after a persistence reset
  be_u32 onMsg;
  be_u32 offMsg;
  be_f32 shadowSize;  // width of the square where the ground touches the object
  be_u32 texture;
};
static_assert(sizeof(ShadowParams) == 20);

extern const ComponentStructDescEntry aShadowComponentStructDesc[5];

class ShadowComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("shadow").Value();
  static constexpr ComponentParamBlock kParams{sizeof(ShadowParams), aShadowComponentStructDesc};

  ShadowComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Update(float dt) override;
  // Queued in the persons' bin (mode nonzero) or drawn now; 2, or 0 when off.
  int Render(int mode) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  static void RenderCB(void* c);

  ShadowParams mParams;
  u32 mOn = 0;
  f32 mSize = 0.0f;
  f32 mAlpha = 0.0f;
  V_t mShadowPos{0, 0, 0};
};

using ShadowComponentFactory = ComponentFactoryOf<ShadowComponent>;
