// The impulse component: gives its container's dynamic body a push along a
// configured direction when its fire message arrives. Scripts see it as the
// class "impulse" and can change its force ("setforce").
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "script/vmobject.h"

// The parameter block: 40 bytes.
struct ImpulseComponentParams {
  be_u32 triggermessage;  // fires the impulse
  be_u32 islocalspace;    // the direction is relative to the container
  be_f32 force;           // the impulse's magnitude
  be_f32 direction[7];    // position (x, y, z) and rotation (x, y, z, w); the push is along its Z row
};
static_assert(sizeof(ImpulseComponentParams) == 40 && offsetof(ImpulseComponentParams, direction) == 12);

extern const ComponentStructDescEntry aImpulseComponentStructDesc[4];

class ImpulseComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("impulse").Value();
  static constexpr ComponentParamBlock kParams{sizeof(ImpulseComponentParams), aImpulseComponentStructDesc};
  static constexpr int kTalmyrTypeId = static_cast<int>(0x414A80DFu);

  ImpulseComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override {}
  void Message(u32 msg) override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();

  // Makes the container's "physicaldynamic" body dynamic and pushes it.
  // Nothing (with a message) when the container has no such component; the
  // body is made dynamic but not pushed while it does not exist yet.
  void Fire();

  // impulse:setforce(number)
  static void DSetForce(int nArgs, int retSlot);

  ImpulseComponentParams mParams;
};

extern VM::VMObject* ImpulseComponent_pClassTable;

using ImpulseComponentFactory = ComponentFactoryOf<ImpulseComponent>;
