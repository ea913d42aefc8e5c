/*
 * Pushes a container's rigid body when the trigger message arrives. Message compares the incoming
 * id with the parameters and calls Fire, which finds the dynamic component in the same container,
 * switches it to dynamic and applies an impulse worked out from the stored rotation and force. The
 * parameters are this instance's own copy, so a force that a script sets through DSetForce stays
 * with this one component and counts from the next Fire on.
 */
#include "physics/impulsecomponent.h"


#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/mtxvec.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "physics/physicaldynamiccomponent.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/nativeclass.h"
#include "script/vm.h"

static_assert(ImpulseComponent::kType == 0xEA1CF70Bu);

VM::VMObject* ImpulseComponent_pClassTable = nullptr;

#define IMC_FIELD(name, kind) ComponentField(#name, kind, offsetof(ImpulseComponentParams, name))
const ComponentStructDescEntry aImpulseComponentStructDesc[4] = {
    IMC_FIELD(triggermessage, FieldWord),
    IMC_FIELD(islocalspace, FieldWord),
    IMC_FIELD(force, FieldFloat),
    IMC_FIELD(direction, FieldPosQuat),
};
#undef IMC_FIELD
static_assert(Halvoran::Crc32("triggermessage").Value() == 0xD4AFFB7Au);

ImpulseComponent::ImpulseComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void ImpulseComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void ImpulseComponent::Fire() {
  ComponentContainer* c = GetOwner();
  auto* dynamic = c ? static_cast<PhysicalDynamicComponent*>(c->GetComponentByType(PhysicalDynamicComponent::kType))
                    : nullptr;
  if (dynamic == nullptr) {
    OSReport("ImpulseComponent::Fire: container %u has no physicaldynamic component; nothing is pushed\n",
             c ? c->mvId : 0u);
    return;
  }
  // Read before CreatePhysical, so a body that is still null here gets no push from this call,
  // though the two calls below have run.
  hkpRigidBody* body = dynamic->GetRigidBody();
  dynamic->CreatePhysical();
  dynamic->ActivateDynamic();
  if (body == nullptr) return;
  const V_t position{mParams.direction[0], mParams.direction[1], mParams.direction[2]};
  const Q_t rotation{mParams.direction[3], mParams.direction[4], mParams.direction[5], mParams.direction[6]};
  Mtx_t m;
  Mtx_QV(&m, &rotation, &position);
  if (mParams.islocalspace != 0u) PSMTX44Concat(m.m, c->mWorld.m, m.m);
  const float force = mParams.force;
  body->activate();
  // Row 2 is taken without normalising, so scale in the container's matrix changes the strength.
  // With an identity rotation, islocalspace 0 and force 10 the impulse is (0, 0, 10); a negative
  // force pushes the other way. It acts at the centre of mass and adds no spin.
  body->applyLinearImpulse(hkVector4(m.m[2][0] * force, m.m[2][1] * force, m.m[2][2] * force, 0));
}

void ImpulseComponent::Message(u32 msg) {
  // Zero counts as no message, so a component whose triggermessage is 0 cannot be fired this way.
  if (msg != 0 && msg == mParams.triggermessage) Fire();
}

bool ImpulseComponent::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId); }

void ImpulseComponent::DSetForce(int nArgs, int retSlot) {
  auto* self = static_cast<ImpulseComponent*>(TalmyrObject::GetThis(kTalmyrTypeId));
  if (self == nullptr) return;
  const bool isNumber = VM::IsNumber(nArgs, 1);
  VM::Assert(isNumber ? 1 : 0, "1st agrument is not a number!\n");
  // The old force stays when the argument is not a number.
  if (!isNumber) return;
  self->mParams.force = VM::Number(nArgs, 1);
  VM::ReturnNil(retSlot);
}

VM::VMObject* ImpulseComponent::GetTalmyrClass() {
  return NativeClass::Table(&ImpulseComponent_pClassTable, [](VM::VMObject* table) {
    static constexpr NativeClass::Function kFunctions[] = {
        {"setforce", "impulse_setforce", 2, DSetForce},
    };
    NativeClass::AddFunctions(table, kFunctions);
  });
}

void ImpulseComponent::DestroyTalmyrClass() { NativeClass::Release(&ImpulseComponent_pClassTable); }

template class ComponentFactoryOf<ImpulseComponent>;
