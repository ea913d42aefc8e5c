/*
 * Sends the container one of two messages at the first Update after creation or a reset, chosen by
 * comparing the running mission's id with the parameter. The pending word is both the trigger and
 * the saved state; the mission id comes through an installed hook.
 */
#include "components/missioncheckcomponent.h"

#include "entity/componentcontainer.h"

static_assert(MissionCheckComponent::kType == 0x48E97007u);

namespace {
u32 (*spCurrentMission)() = nullptr;
}

void MissionCheckComponent_SetCurrentMissionHook(u32 (*currentMission)()) { spCurrentMission = currentMission; }

const ComponentStructDescEntry aMissionCheckComponentStructDesc[3] = {
    ComponentField("missionname", FieldWord, offsetof(MissionCheckComponentParams, missionname)),
    ComponentStructDescEntry{0x8D29E0C1u, FieldWord, offsetof(MissionCheckComponentParams, matchmessage), 0, nullptr, 0},
    ComponentStructDescEntry{0xCF67B51Du, FieldWord, offsetof(MissionCheckComponentParams, othermessage), 0, nullptr, 0},
};

MissionCheckComponent::MissionCheckComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void MissionCheckComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MissionCheckComponent::Update(float) {
  if (mnPending == 0) return;
  // Cleared before the send, so that a reset caused by the message is not overwritten afterwards.
  mnPending = 0;
  const u32 running = spCurrentMission != nullptr ? spCurrentMission() : 0u;
  // A running id of 0 never matches, so a missionname of 0 gets othermessage even when no mission
  // runs.
  const bool match = running != 0 && running == mParams.missionname.get();
  GetOwner()->SendMsg(match ? mParams.matchmessage.get() : mParams.othermessage.get(), 1);
}

const void* MissionCheckComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  mnPending = host::ReadBig<u32>(bytes);
  return bytes + 4;
}

void* MissionCheckComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<u32>(bytes, mnPending);
  return bytes + 4;
}

template class ComponentFactoryOf<MissionCheckComponent>;
