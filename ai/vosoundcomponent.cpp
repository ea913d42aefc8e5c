/*
 * Turns two configurable messages into voice-over calls on AiVoManager. Parameters reach mParams
 * through the kParams table, at construction and again in LoadParams, and Message compares
 * incoming ids with them. Play, Stop and Remove all identify the speaker by the address of the
 * owner's position, not by the component.
 */
#include "ai/vosoundcomponent.h"

#include <cstddef>

#include "ai/aivomanager.h"
#include "entity/componentcontainer.h"
#include "script/vm.h"

// Explicit instantiation emits the factory's members, static data included, in this object file.
template class ComponentFactoryOf<VOSoundComponent>;

static_assert(VOSoundComponent::kType == 0xD5DAB379u);

const ComponentStructDescEntry aVOSoundComponentStructDesc[6] = {
    ComponentField("isactive", FieldWord, offsetof(VOSoundComponentParams, isactive)),
    ComponentField("startmessage", FieldWord, offsetof(VOSoundComponentParams, startmessage)),
    ComponentField("stopmessage", FieldWord, offsetof(VOSoundComponentParams, stopmessage)),
    ComponentField("votag", FieldWord, offsetof(VOSoundComponentParams, votag)),
    ComponentKeyField(VOSoundComponent::kLookupKey, FieldWord, offsetof(VOSoundComponentParams, lookup)),
    ComponentField("positional", FieldWord, offsetof(VOSoundComponentParams, positional)),
};

VOSoundComponent::VOSoundComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

VOSoundComponent::~VOSoundComponent() {
  // The address lies inside the owner, so the owner must still exist here; siblings on that
  // container share it.
  if (const V_t* speaker = Speaker()) AiVoManager::Remove(speaker);
}

void VOSoundComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

const V_t* VOSoundComponent::Speaker() const {
  const ComponentContainer* owner = GetOwner();
  // The world matrix's fourth row is the position, three floats as a V_t is.
  return owner != nullptr ? reinterpret_cast<const V_t*>(owner->mWorld.m[3]) : nullptr;
}

void VOSoundComponent::Message(u32 msg) {
  const V_t* speaker = Speaker();
  // Zero is rejected first, so a start or stop parameter left at 0 never matches.
  if (msg == 0 || speaker == nullptr) return;
  // Start is tested before stop: if both parameters hold the same id, the message plays and never
  // stops.
  if (msg == mParams.startmessage) {
    // Without a global holding a function there is nobody to ask for the
    // sound: nothing is said.
    const VM::VarType* global = VM::IsCreated() ? VM::GetVar(mParams.lookup) : nullptr;
    VM::VMObject* lookup = global != nullptr && global->type == VM::TYPE_FUNCTION ? VM::GetFunction(global) : nullptr;
    if (lookup != nullptr) AiVoManager::Play(speaker, this, lookup, mParams.votag, nullptr, mParams.positional != 0u);
  } else if (msg == mParams.stopmessage) {
    AiVoManager::Stop(speaker);
  }
}
