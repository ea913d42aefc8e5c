#include "physics/physicalchaincomponent.h"


#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/collisionshaperef.h"
#include "physics/havokphysics.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"

static_assert(PhysicalChainComponent::kType == 0x88BC851Du);

#define PCC_FIELD(name, kind) ComponentField(#name, kind, offsetof(PhysicalChainComponentParams, name))
const ComponentStructDescEntry aPhysicalChainComponentStructDesc[5] = {
    PCC_FIELD(mass, FieldFloat),           PCC_FIELD(tau, FieldFloat),
    PCC_FIELD(lineardamping, FieldFloat),  PCC_FIELD(angulardamping, FieldFloat),
    PCC_FIELD(endpoint, FieldVector),
};
#undef PCC_FIELD

PhysicalChainComponent::PhysicalChainComponent(u32 name, ComponentContainer* owner, const void* params)
    : PhysicalBaseComponent(name, owner) {
  kParams.Copy(&mParams, params);
}

// The joint goes first: it holds the bodies of its neighbours too.
PhysicalChainComponent::~PhysicalChainComponent() {
  if (mpChain != nullptr) {
    if (hkpWorld* world = mpChain->getWorld()) world->removeConstraint(mpChain);
    mpChain->removeReference();
    mpChain = nullptr;
  }
  PhysicalBody_Delete(mpBody, mpShapeEntry, InWorld(mpBody) ? 1 : 0);
  mpBody = nullptr;
  mpShapeEntry = nullptr;
}

void PhysicalChainComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// The link's shape is always its instance's own. The link's container
// follows its body: it is movable, so that its meshes and triggers follow.
void PhysicalChainComponent::Init() {
  mpShapeEntry = RequestShape(0, "PhysicalChainComponent");
  if (GetOwner() != nullptr) GetOwner()->EnableMovable();
}

void PhysicalChainComponent::CreateRigidBody() {
  ComponentContainer* c = GetOwner();
  if (mpBody != nullptr || c == nullptr || mpShapeEntry == nullptr || mpShapeEntry->mpShape == nullptr) return;
  hkpWorld* world = HavokPhysics::GetWorld();
  if (world == nullptr) return;
  mpBody = HavokPhysics::CreateRigidBody(mpShapeEntry->mpShape, &c->mWorld, kFilterWord, hkpMotion::MOTION_DYNAMIC,
                                         1.0f, kFriction, kRestitution, 0.0f, 0.05f, nullptr, nullptr);
  if (mpBody == nullptr) return;
  // The link's name only: it has no owner or surface property.
  HavokPhysics::SetObjectName(mpBody, static_cast<int>(c->mvId));
  mpBody->setMass(mParams.mass);
  mpBody->setLinearDamping(mParams.lineardamping);
  mpBody->setAngularDamping(mParams.angulardamping);
  world->addEntity(mpBody, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
}

// Link 0 holds the parent's origin on the link's end point; with a child
// body, link 1 holds the child's origin on the link's origin.
void PhysicalChainComponent::CreateChain(hkpRigidBody* parentBody) {
  ComponentContainer* child = GetOwner()->mpFirstChild;
  hkpRigidBody* childBody = nullptr;
  if (child != nullptr && (child->GetComponentByType(PhysicalComponent::kType) != nullptr ||
                           child->GetComponentByType(PhysicalDynamicComponent::kType) != nullptr)) {
    childBody = BodyOf(child, PhysicalComponent::kType, PhysicalDynamicComponent::kType);
    if (!InWorld(childBody)) return;  // tried again at the next update
  }
  auto* data = new hkpBallSocketChainData();
  data->m_tau = mParams.tau;
  data->addConstraintInfoInBodySpace(hkVector4(0, 0, 0, 0),
                                     hkVector4(mParams.endpoint[0], mParams.endpoint[1], mParams.endpoint[2], 0));
  auto* chain = new hkpConstraintChainInstance(data);
  chain->addEntity(parentBody);
  chain->addEntity(mpBody);
  if (childBody != nullptr) {
    data->addConstraintInfoInBodySpace(hkVector4(0, 0, 0, 0), hkVector4(0, 0, 0, 0));
    chain->addEntity(childBody);
  }
  if (HavokPhysics::GetWorld()->addConstraint(chain) != nullptr) {
    mpChain = chain;
  } else {
    chain->removeReference();
  }
  data->removeReference();
}

void PhysicalChainComponent::Update(float /*dt*/) {
  ComponentContainer* c = GetOwner();
  if (c == nullptr || HavokPhysics::GetWorld() == nullptr) return;
  // A link without a parent still gets its body and follows it.
  if (mpChain == nullptr) {
    CreateRigidBody();
    if (c->mpParent != nullptr && InWorld(mpBody)) {
      hkpRigidBody* parentBody = BodyOf(c->mpParent, PhysicalComponent::kType, kType);
      if (InWorld(parentBody)) CreateChain(parentBody);
    }
  }
  if (mpBody != nullptr) {
    V_t position;
    Q_t rotation;
    BodyPose(mpBody, &position, &rotation);
    Mtx_QV(&c->mWorld, &rotation, &position);
  }
}

template class ComponentFactoryOf<PhysicalChainComponent>;
