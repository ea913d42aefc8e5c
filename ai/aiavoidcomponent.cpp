/*
 * Makes an object visible to the AI as an obstacle by filing a reader with the spatial manager
 * while the component is enabled. The component owns the reader, which holds no position or radius
 * of its own and fetches both through the component when asked. Messages, loaded state and reset
 * all go through SetEnabled, which keeps the enabled flag and the filing in step.
 */
#include "ai/aiavoidcomponent.h"

#include <cstddef>

#include "ai/aispatialmgr.h"
#include "entity/componentcontainer.h"

template class ComponentFactoryOf<AiAvoidComponent>;

// Pins the hash of the type name, so changing the string or the hash function fails the build.
static_assert(AiAvoidComponent::kType == 0xC83B9EB2u);

namespace {
using AvoidParams = AiAvoidComponentParams;
}  // namespace

const ComponentStructDescEntry aAiAvoidComponentStructDesc[4] = {
    ComponentField("isactive", FieldWord, offsetof(AvoidParams, isactive)),
    ComponentField("startmessage", FieldWord, offsetof(AvoidParams, startmessage)),
    ComponentField("stopmessage", FieldWord, offsetof(AvoidParams, stopmessage)),
    ComponentField("radius", FieldFloat, offsetof(AvoidParams, radius)),
};

const V_t* AiAvoidReader::GetPosition() const {
  AiAvoidComponent* c = mpComponent;
  if (c->GetOwner() == nullptr) return nullptr;
  // Refreshed on each call into storage in the component, so an earlier returned pointer sees the
  // new position too.
  c->mvPos = c->GetOwner()->GetWorldPosition();
  return &c->mvPos;
}

const V_t* AiAvoidReader::GetVelocity() const {
  static const V_t kStill{0, 0, 0};
  return &kStill;
}

float AiAvoidReader::GetRadius() const { return mpComponent->mParams.radius; }

// The reader is made but not filed; isactive has no effect until PersistenceReset applies it.
AiAvoidComponent::AiAvoidComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner), mpReader(new AiAvoidReader(this)) {
  kParams.Copy(&mParams, params);
}

AiAvoidComponent::~AiAvoidComponent() {
  // Must come before the delete, or the manager would keep a pointer to a freed reader.
  SetEnabled(false);
  delete mpReader;
  mpReader = nullptr;
}

void AiAvoidComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void AiAvoidComponent::Init() {
  // An object that cannot move keeps its first cell: the manager never
  // files its reader again.
  if (GetOwner() != nullptr && GetOwner()->IsMovable() == 0)
    mpReader->mnFlags &= static_cast<u8>(~AiSpatialReader::kFlagTracking);
}

void AiAvoidComponent::SetEnabled(bool on) {
  // Keeps the reader from being filed twice or removed when it was not filed.
  if (on == (mnEnabled != 0)) return;
  if (on) {
    AiSpatialMgr::ReaderAdd(mpReader);
    mnEnabled = 1;
  } else {
    // The manager may already be gone at shutdown; the flag is cleared all the same.
    if (AiSpatialMgr::spAiSpatialMgr != nullptr && mpReader != nullptr) AiSpatialMgr::ReaderRemove(mpReader);
    mnEnabled = 0;
  }
}

void AiAvoidComponent::Message(u32 msg) {
  // Zero is ignored, so a start or stop message left at 0 cannot be matched.
  if (msg == 0) return;
  // Tested first, so if both messages are equal the component is enabled and never toggled.
  if (msg == mParams.startmessage) {
    SetEnabled(true);
  } else if (msg == mParams.stopmessage) {
    SetEnabled(false);
  }
}

// Reads the big-endian word PersistenceSave wrote and returns the address after it, matching the 4
// bytes PersistenceSize reports.
const void* AiAvoidComponent::PersistenceLoad(const void* p) {
  const auto* word = static_cast<const be_s32*>(p);
  SetEnabled(*word != 0);
  return word + 1;
}

void* AiAvoidComponent::PersistenceSave(void* p) {
  auto* word = static_cast<be_s32*>(p);
  *word = mnEnabled;
  return word + 1;
}

void AiAvoidComponent::PersistenceReset() { SetEnabled(mParams.isactive != 0u); }
