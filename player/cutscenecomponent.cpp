/*
 * Ties a cutscene's container to the cutscene player. A start or stop message that reaches the
 * component goes on through the Cutscene_ hooks; SendFadeOutMessage and SendFinishedMessage handle
 * the later stages, messaging the container and hiding or showing the players. A finished run sets
 * mnPlayed, which can make later runs skippable and is the one value kept in saved state. The
 * settings come in through a description table that ties each field's key to its place in the
 * parameter block.
 */
#include "player/cutscenecomponent.h"

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "player/cameracomponent.h"
#include "player/cutscenehooks.h"
#include "player/playermgr.h"

static_assert(CutsceneComponent::kType == 0x0AFED0ADu);

// The key comes from the member's own spelling, so renaming such a member changes which field it
// loads. CSC_FIELD_ID takes the key as a number, and there the member's name is free.
#define CSC_FIELD(name, kind) ComponentField(#name, kind, offsetof(CutsceneComponentParams, name))
#define CSC_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry { id, kind, offsetof(CutsceneComponentParams, field), 0, nullptr, 0 }
// One row for each word of the block, in member order: 35 rows of 4 bytes make the 140 bytes the
// header asserts. A new member needs a row here and both sizes raised.
const ComponentStructDescEntry aCutsceneComponentStructDesc[35] = {
    CSC_FIELD(isactive, FieldWord),
    CSC_FIELD(startmessage, FieldWord),
    CSC_FIELD(stopmessage, FieldWord),
    CSC_FIELD(finishedmessage, FieldWord),
    CSC_FIELD(fadeoutmessage, FieldWord),
    CSC_FIELD_ID(0xF95780B4u, camerastartmessage, FieldWord),
    CSC_FIELD_ID(0x871641F9u, cameracontainers, FieldList),
    CSC_FIELD_ID(0x3356F7D1u, descendantcameras, FieldWord),
    CSC_FIELD(priority, FieldWord),
    CSC_FIELD_ID(0x5F035624u, unused36, FieldWord),
    CSC_FIELD(isskippable, FieldWord),
    CSC_FIELD_ID(0xB12E777Fu, skippableonceplayed, FieldWord),
    CSC_FIELD_ID(0xB6848194u, endwithcameras, FieldWord),
    CSC_FIELD_ID(0x82515E40u, blendin, FieldWord),
    CSC_FIELD_ID(0xC1898C6Du, blendintime, FieldFloat),
    CSC_FIELD_ID(0x02FB66E2u, blendout, FieldWord),
    CSC_FIELD_ID(0x1802F71Bu, blendouttime, FieldFloat),
    CSC_FIELD_ID(0xEF228BD3u, raycast, FieldWord),
    CSC_FIELD_ID(0xAE1A008Au, bars, FieldWord),
    CSC_FIELD_ID(0xC12556CBu, barsslide, FieldWord),
    CSC_FIELD_ID(0x108556E2u, hud, FieldWord),
    CSC_FIELD_ID(0x41C3B2CFu, unused84, FieldWord),
    CSC_FIELD_ID(0x4FF91CFDu, unused88, FieldWord),
    CSC_FIELD(isweaponsdisabled, FieldWord),
    CSC_FIELD(isplayercontrol, FieldWord),
    CSC_FIELD_ID(0xA6EB8140u, hideplayers, FieldWord),
    CSC_FIELD_ID(0x999E7055u, playeridle, FieldWord),
    CSC_FIELD_ID(0x6E7C6486u, startfadein, FieldWord),
    CSC_FIELD_ID(0x2C64B7F1u, startfadeout, FieldWord),
    CSC_FIELD_ID(0x568D7E82u, startfadetime, FieldFloat),
    CSC_FIELD_ID(0x636F061Cu, startfadecolour, FieldWord),
    CSC_FIELD_ID(0x62EE2DEEu, stopfadein, FieldWord),
    CSC_FIELD_ID(0x6F01CCD2u, stopfadeout, FieldWord),
    CSC_FIELD_ID(0x01973477u, stopfadetime, FieldFloat),
    CSC_FIELD_ID(0xAEEF1AC5u, stopfadecolour, FieldWord),
};
#undef CSC_FIELD_ID
#undef CSC_FIELD

CutsceneComponent::CutsceneComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void CutsceneComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void CutsceneComponent::Init() {
  mnWaiting = 0;
  // Clears the played flag, so saved state has to be loaded after this call to last.
  mnPlayed = 0;
}

void CutsceneComponent::Message(u32 msg) {
  // A message field left at 0 means no message; without this check a 0 would match an unset start
  // message and start the cutscene.
  if (msg == 0) return;
  if (msg == mParams.startmessage.get()) {
    Cutscene_Start(this);
    // With a fade first, the hiding is left to SendFadeOutMessage, so the players do not vanish in
    // plain view.
    if (mParams.startfadeout.get() == 0) PlayerMgr::SetDontRender(static_cast<int>(mParams.hideplayers.get()));
  } else if (msg == mParams.stopmessage.get()) {
    Cutscene_Stop(0, this);
  }
}

void CutsceneComponent::SendFadeOutMessage() {
  if (mParams.fadeoutmessage.get() != 0) GetOwner()->SendMsg(mParams.fadeoutmessage.get(), 0);
  PlayerMgr::SetDontRender(static_cast<int>(mParams.hideplayers.get()));
}

void CutsceneComponent::SendFinishedMessage() {
  // Done before the finished message goes out, so that a cutscene started by that message can hide
  // the players again without being undone here.
  PlayerMgr::SetDontRender(0);
  if (mParams.finishedmessage.get() != 0) GetOwner()->SendMsg(mParams.finishedmessage.get(), 0);
  mnPlayed = 1;
}

int CutsceneComponent::IsSkippable() const {
  if (mParams.isskippable.get() != 0) return 1;
  return mParams.skippableonceplayed.get() != 0 && mnPlayed != 0 ? 1 : 0;
}

void CutsceneComponent::AddCamera(CameraComponent** out, int max, int* count, ComponentContainer* container) {
  if (container == nullptr || *count >= max) return;
  auto* camera = static_cast<CameraComponent*>(container->GetComponentByType(CameraComponent::kType));
  if (camera != nullptr) out[(*count)++] = camera;
}

void CutsceneComponent::GetChildCameras(ComponentContainer* container, CameraComponent** out, int max, int* count) {
  // The count is shared through the pointer by the whole recursion. Once the array is full the
  // walk goes on, but AddCamera adds nothing more.
  for (ComponentContainer* child = container->mpFirstChild; child != nullptr; child = child->mpNextSibling) {
    AddCamera(out, max, count, child);
    GetChildCameras(child, out, max, count);
  }
}

int CutsceneComponent::GetCameras(CameraComponent** out, int max) {
  int count = 0;
  AddCamera(out, max, &count, GetOwner());
  if (mParams.descendantcameras.get() != 0) GetChildCameras(GetOwner(), out, max, &count);
  if (const ComponentListHeader* list = mParams.cameracontainers.get()) {
    // Repeats are not filtered: a container that is both a descendant and listed gives its camera
    // twice. A list word that finds no container is passed over.
    for (u32 i = 0; i < list->count.get(); ++i) AddCamera(out, max, &count, ComponentContainerMgr::FindContainer(list->Word(i)));
  }
  return count;
}

const void* CutsceneComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  // Only ever sets the flag; a saved 0 leaves it as Init put it.
  if (host::ReadBig<u32>(bytes) != 0) mnPlayed = 1;
  return bytes + 4;
}

void* CutsceneComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<u32>(bytes, static_cast<u32>(mnPlayed));
  return bytes + 4;
}

void CutsceneComponent::PersistenceReset() {
  if (mParams.isactive.get() != 0) Cutscene_Start(this);
}

template class ComponentFactoryOf<CutsceneComponent>;
