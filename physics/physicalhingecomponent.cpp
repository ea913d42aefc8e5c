/*
 * Links a container's rigid body to its parent's with a Havok constraint that is made late.
 * Construction and loading only fill the parameter block; Update then tries to build the joint
 * each frame until an attempt succeeds, since either body may enter the world later. The
 * constraint pointer doubles as the state: null means still to build, set means one reference is
 * owned, which the destructor gives back.
 */
#include "physics/physicalhingecomponent.h"

#include <cmath>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"
#include "physics/physicalbasecomponent.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"

static_assert(PhysicalHingeComponent::kType == 0x45DD6052u);

#define PHC_FIELD(name, kind) ComponentField(#name, kind, offsetof(PhysicalHingeComponentParams, name))
const ComponentStructDescEntry aPhysicalHingeComponentStructDesc[4] = {
    PHC_FIELD(isaxishinge, FieldWord),
    PHC_FIELD(ispointhinge, FieldWord),
    PHC_FIELD(angle, FieldFloat),
    PHC_FIELD(hingeaxis, FieldPosQuat),
};
#undef PHC_FIELD

namespace {

constexpr f32 kPi = 3.14159265f;
constexpr f32 kVerticalAxisTolerance = 1e-4f;

}  // namespace

PhysicalHingeComponent::PhysicalHingeComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

// The joint leaves the world with the component: it must not go on holding
// bodies that their components release.
PhysicalHingeComponent::~PhysicalHingeComponent() {
  if (mpConstraint == nullptr) return;
  // The constraint may already be outside a world; then only the reference is left to drop.
  if (hkpWorld* world = mpConstraint->getWorld()) world->removeConstraint(mpConstraint);
  mpConstraint->removeReference();
  mpConstraint = nullptr;
}

void PhysicalHingeComponent::LoadParams(const ComponentHeader* items, int existed) {
  // Parameters loaded after the joint is built do not alter it: CreateConstraint reads them once.
  kParams.Load(&mParams, this, items, existed);
}

void PhysicalHingeComponent::CreateConstraint() {
  ComponentContainer* c = GetOwner();
  hkpRigidBody* own = PhysicalBaseComponent::BodyOf(c, PhysicalDynamicComponent::kType);
  hkpRigidBody* parent =
      PhysicalBaseComponent::BodyOf(c->mpParent, PhysicalComponent::kType, PhysicalDynamicComponent::kType);
  // Both transforms are read below to place the joint, so nothing is built until both bodies are
  // in; Update asks again next frame.
  if (!PhysicalBaseComponent::InWorld(own) || !PhysicalBaseComponent::InWorld(parent)) return;

  // The offset is not turned by the container's rotation.
  const hkVector4 pivot(mParams.hingeaxis[0] + c->mWorld.m[3][0], mParams.hingeaxis[1] + c->mWorld.m[3][1],
                        mParams.hingeaxis[2] + c->mWorld.m[3][2], 0);
  hkpConstraintData* data;
  if (mParams.isaxishinge != 0u) {
    const V_t offset{mParams.hingeaxis[0], mParams.hingeaxis[1], mParams.hingeaxis[2]};
    const Q_t rotation{mParams.hingeaxis[3], mParams.hingeaxis[4], mParams.hingeaxis[5], mParams.hingeaxis[6]};
    Mtx_t frame;
    Mtx_QV(&frame, &rotation, &offset);
    const hkVector4 axis(frame.m[2][0], frame.m[2][1], frame.m[2][2], 0);
    const f32 angle = mParams.angle;
    if (angle < 0.0f || angle > 360.0f) {
      auto* hinge = new hkpHingeConstraintData();
      hinge->setInWorldSpace(own->getTransform(), parent->getTransform(), pivot, axis);
      data = hinge;
    } else {
      auto* hinge = new hkpLimitedHingeConstraintData();
      hinge->setInWorldSpace(own->getTransform(), parent->getTransform(), pivot, axis);
      // A vertical axis has no heading: atan2 of its rounding noise would
      // turn the range by a quarter or half turn at random.
      const bool vertical = std::fabs(axis.x) < kVerticalAxisTolerance && std::fabs(axis.z) < kVerticalAxisTolerance;
      const f32 theta = vertical ? 0.0f : std::atan2(axis.z, axis.x);
      // Half the width in radians, laid on either side of theta. An angle of 90 gives 0.785: a
      // vertical axis is limited to -0.785 to 0.785, an axis along +Z (theta 1.571) to 0.785 to
      // 2.356.
      const f32 half = (kPi * angle / 180.0f) * 0.5f;
      hinge->setMinAngle(theta - half);
      hinge->setMaxAngle(theta + half);
      data = hinge;
    }
  } else {
    auto* socket = new hkpBallAndSocketConstraintData();
    socket->setInWorldSpace(own->getTransform(), parent->getTransform(), pivot);
    data = socket;
  }
  auto* constraint = new hkpConstraintInstance(own, parent, data, hkpConstraintInstance::PRIORITY_PSI);
  // On success the creation reference passes to mpConstraint. On refusal it is dropped and
  // mpConstraint stays null, so the next Update tries again.
  if (HavokPhysics::GetWorld()->addConstraint(constraint) != nullptr) {
    mpConstraint = constraint;
  } else {
    constraint->removeReference();
  }
  // The constraint instance holds its own reference to the data, so this one goes on both paths.
  data->removeReference();
}

void PhysicalHingeComponent::Update(float dt) {
  Component::Update(dt);
  ComponentContainer* c = GetOwner();
  // CreateConstraint uses the container, its parent and the world without checking them, so they
  // are tested here.
  if (mpConstraint == nullptr && c != nullptr && c->mpParent != nullptr && HavokPhysics::GetWorld() != nullptr)
    CreateConstraint();
}

template class ComponentFactoryOf<PhysicalHingeComponent>;
