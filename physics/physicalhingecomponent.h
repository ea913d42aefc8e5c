// A hinge: joins the body of its container's "physicaldynamic" component to
// its parent container's body ("physical", else "physicaldynamic") with a
// hinge about an axis, a hinge with angle limits, or a ball and socket. The
// joint is built once, as soon as both bodies are in the world, and kept for
// the component's life; the dynamic component moves the container.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class hkpConstraintInstance;

// The parameter block: 40 bytes.
struct PhysicalHingeComponentParams {
  be_u32 isaxishinge;   // 0: a ball and socket; otherwise a hinge about the axis
  be_u32 ispointhinge;  // read by nothing
  be_f32 angle;         // width of the angle range in degrees; outside 0 to 360 the hinge is free
  be_f32 hingeaxis[7];  // pivot offset (x, y, z) along the world axes, rotation (x, y, z, w) whose Z row is the axis
};
static_assert(sizeof(PhysicalHingeComponentParams) == 40 && offsetof(PhysicalHingeComponentParams, hingeaxis) == 12);

extern const ComponentStructDescEntry aPhysicalHingeComponentStructDesc[4];

class PhysicalHingeComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("physicalhinge").Value();
  static constexpr ComponentParamBlock kParams{sizeof(PhysicalHingeComponentParams), aPhysicalHingeComponentStructDesc};

  PhysicalHingeComponent(u32 name, ComponentContainer* owner, const void* params);
  // Takes the joint out of the world and drops it.
  ~PhysicalHingeComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Update(float dt) override;

  hkpConstraintInstance* GetConstraint() const { return mpConstraint; }

  PhysicalHingeComponentParams mParams;
  hkpConstraintInstance* mpConstraint = nullptr;

 private:
  void CreateConstraint();
};

using PhysicalHingeComponentFactory = ComponentFactoryOf<PhysicalHingeComponent>;
