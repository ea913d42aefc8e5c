/*
 * Opens and closes the AI map portals of the ids in LinkList when the activate or deactivate
 * message arrives. Messages, saved state and reset all go through SwitchTo, so mbActive and the
 * portals change together. mbActive starts at 1 without any portal being switched, so the portals
 * are taken to be open until the first change.
 */
#include "ai/aimapctrlcomponent.h"

#include <cstddef>

#include "ai/mapcellmgr.h"

template class ComponentFactoryOf<AiMapCtrlComponent>;

// Changing the type string changes its hash, and the build then stops here.
static_assert(AiMapCtrlComponent::kType == 0xA5EF2BDDu);

namespace {
using MapCtrlParams = AiMapCtrlComponentParams;
}

const ComponentStructDescEntry aAiMapCtrlComponentStructDesc[4] = {
    ComponentField("isActive", FieldWord, offsetof(MapCtrlParams, isActive)),
    ComponentField("activatemessage", FieldWord, offsetof(MapCtrlParams, activatemessage)),
    ComponentField("deactivatemessage", FieldWord, offsetof(MapCtrlParams, deactivatemessage)),
    ComponentField("LinkList", FieldList, offsetof(MapCtrlParams, LinkList)),
};

AiMapCtrlComponent::AiMapCtrlComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void AiMapCtrlComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void AiMapCtrlComponent::SwitchTo(bool active) {
  // Repeats end here: a reset with isActive 0 closes the portals once, and a deactivate message
  // after it does nothing.
  if ((mbActive != 0) == active) return;
  mbActive = active ? 1 : 0;
  const ComponentListHeader* links = mParams.LinkList.get();
  if (links == nullptr) return;
  for (u32 i = 0; i < links->count.get(); ++i) {
    if (active) {
      MapCellMgr::ActivatePortal(links->Word(i));
    } else {
      MapCellMgr::DeactivatePortal(links->Word(i));
    }
  }
}

void AiMapCtrlComponent::Message(u32 msg) {
  // The activate message is tested first: one id for both only opens.
  if (msg == mParams.activatemessage.get()) {
    if (mbActive == 0) SwitchTo(true);
  } else if (msg == mParams.deactivatemessage.get()) {
    SwitchTo(false);
  }
}

const void* AiMapCtrlComponent::PersistenceLoad(const void* p) {
  SwitchTo(host::ReadBig<u32>(p) != 0);
  // The step of 4 must match PersistenceSize and the word PersistenceSave writes.
  return static_cast<const u8*>(p) + 4;
}

void* AiMapCtrlComponent::PersistenceSave(void* p) {
  host::WriteBig<u32>(p, static_cast<u32>(mbActive));
  return static_cast<u8*>(p) + 4;
}

void AiMapCtrlComponent::PersistenceReset() { SwitchTo(mParams.isActive.get() != 0); }
