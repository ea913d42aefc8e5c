// A link of a chain: a dynamic body made from its instance's collision shape,
// hung from its parent container's body (the anchor's "physical" body or the
// previous link's) by a ball socket, and holding its first child's
// "physical" or "physicaldynamic" body, when there is one, at its origin.
// The link's container follows its body.
//
// A chain of several links is a line of containers, each link the child of
// the one before; each link joins itself to its parent. The joint is built
// once, as soon as every body it needs is in the world, and kept for the
// link's life.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "physics/physicalbasecomponent.h"

class CollisionShapeRef;
class hkpConstraintInstance;

// The parameter block: 28 bytes.
struct PhysicalChainComponentParams {
  be_f32 mass;
  be_f32 tau;             // stiffness of the ball sockets (0 to 1)
  be_f32 lineardamping;
  be_f32 angulardamping;
  be_f32 endpoint[3];     // the point of the link's body that hangs at the parent body's origin
};
static_assert(sizeof(PhysicalChainComponentParams) == 28 && offsetof(PhysicalChainComponentParams, endpoint) == 16);

extern const ComponentStructDescEntry aPhysicalChainComponentStructDesc[5];

class PhysicalChainComponent : public PhysicalBaseComponent {
 public:
  static constexpr u32 kType = Halvoran::Crc32("physicalchain").Value();
  static constexpr ComponentParamBlock kParams{sizeof(PhysicalChainComponentParams), aPhysicalChainComponentStructDesc};

  // The body's fixed settings before the parameters apply.
  static constexpr f32 kFriction = 0.5f;
  static constexpr f32 kRestitution = 0.4f;
  static constexpr unsigned kFilterWord = 6;  // layer_dynamic_chain, no group

  PhysicalChainComponent(u32 name, ComponentContainer* owner, const void* params);
  // Takes the joint out of the world, then the body, and gives back the
  // shape entry.
  ~PhysicalChainComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Asks for the instance's collision shape; it arrives later.
  void Init() override;
  // Builds the body and the joint when they can be; then the container takes
  // the body's pose (its scale is not kept).
  void Update(float dt) override;
  hkpRigidBody* GetRigidBody() const override { return mpBody; }

  // The body from the shape, in the world and awake, at the container's pose.
  void CreateRigidBody();
  hkpConstraintInstance* GetChain() const { return mpChain; }

  PhysicalChainComponentParams mParams;
  hkpRigidBody* mpBody = nullptr;
  CollisionShapeRef* mpShapeEntry = nullptr;
  hkpConstraintInstance* mpChain = nullptr;

 private:
  void CreateChain(hkpRigidBody* parentBody);
};

using PhysicalChainComponentFactory = ComponentFactoryOf<PhysicalChainComponent>;
