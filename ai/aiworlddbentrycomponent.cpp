/*
 * Keeps an on/off switch for a world object and makes the object known to the AI databases by
 * tagging its container's trigger. Markers chain themselves into one global list from constructor
 * to destructor, and IsLive searches that list so that holders of a raw pointer can test it. The
 * switch follows the start and stop messages, is saved as one word, and takes its configured value
 * in PersistenceReset, not in the constructor.
 */
#include "ai/aiworlddbentrycomponent.h"

#include <cstddef>
#include <cstring>

#include "entity/componentcontainer.h"
#include "host/os.h"
#include "physics/triggercomponent.h"

template class ComponentFactoryOf<AiWorldDbEntryComponent>;

static_assert(AiWorldDbEntryComponent::kType == 0x117DE835u);

namespace {
using EntryParams = AiWorldDbEntryComponentParams;
AiWorldDbEntryComponent* spLiveMarkers = nullptr;
}  // namespace

const ComponentStructDescEntry aAiWorldDbEntryComponentStructDesc[4] = {
    ComponentField("isactive", FieldWord, offsetof(EntryParams, isactive)),
    ComponentField("startmessage", FieldWord, offsetof(EntryParams, startmessage)),
    ComponentField("stopmessage", FieldWord, offsetof(EntryParams, stopmessage)),
    ComponentField("range", FieldFloat, offsetof(EntryParams, range)),
};

AiWorldDbEntryComponent::AiWorldDbEntryComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  mpNextLive = spLiveMarkers;
  spLiveMarkers = this;
}

AiWorldDbEntryComponent::~AiWorldDbEntryComponent() {
  // Walks the links rather than the markers, so removing the first one needs no special case.
  for (AiWorldDbEntryComponent** link = &spLiveMarkers; *link != nullptr; link = &(*link)->mpNextLive) {
    if (*link == this) {
      *link = mpNextLive;
      break;
    }
  }
}

bool AiWorldDbEntryComponent::IsLive(const AiWorldDbEntryComponent* marker) {
  for (const AiWorldDbEntryComponent* m = spLiveMarkers; m != nullptr; m = m->mpNextLive) {
    // Compares addresses without reading through the argument, so a pointer to a deleted marker
    // may be passed.
    if (m == marker) return true;
  }
  return false;
}

void AiWorldDbEntryComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void AiWorldDbEntryComponent::Init() {
  ComponentContainer* owner = GetOwner();
  if (owner == nullptr) return;
  // The trigger has to be in the container by now, as this is where the marker looks it up.
  if (auto* trigger = static_cast<TriggerComponent*>(owner->GetComponentByType(TriggerComponent::kType))) {
    trigger->AddTriggerBits(kTriggerBit);
  } else {
    // The databases learn of a marker through its container's trigger only.
    OSReport("AiWorldDbEntryComponent: container %08X has no trigger; no NPC finds its world-database marker\n",
             owner->mvId);
  }
}

void AiWorldDbEntryComponent::Message(u32 msg) {
  if (msg == 0) return;
  // With the same id for both, the message switches on.
  if (msg == mParams.startmessage) {
    mnOn = 1;
  } else if (msg == mParams.stopmessage) {
    mnOn = 0;
  }
}

const void* AiWorldDbEntryComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  // Turns a nonzero word into 1; the returned pointer is 4 bytes on, matching PersistenceSize and
  // PersistenceSave.
  mnOn = word != 0u ? 1u : 0u;
  return static_cast<const u8*>(p) + sizeof word;
}

void* AiWorldDbEntryComponent::PersistenceSave(void* p) {
  const be_u32 word = mnOn;
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void AiWorldDbEntryComponent::PersistenceReset() { mnOn = mParams.isactive != 0u ? 1u : 0u; }
