// The surface ref component: lets a container borrow the surface and material
// components of a shared single-instance container instead of carrying its
// own. Data only; it does not update.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

extern const ComponentStructDescEntry aSurfaceRefComponentStructDesc[1];

class SurfaceRefComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("surfaceref").Value();
  static constexpr ComponentParamBlock kParams{sizeof(be_u32), aSurfaceRefComponentStructDesc};

  SurfaceRefComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;

  // The archetype of the shared container to borrow from.
  u32 GetRefId() const { return mvRefId; }
  // The shared container the ref names, or null while it does not exist.
  // Out of line on purpose: the surface and material lookups call it, which
  // keeps this file, and with it the factory that registers the type, in
  // every link that looks surfaces up (nothing else references it).
  ComponentContainer* GetSharedContainer() const;

  be_u32 mvRefId;
};

using SurfaceRefComponentFactory = ComponentFactoryOf<SurfaceRefComponent, 0, ComponentPass::None>;
