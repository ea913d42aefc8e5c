#include "components/soundcomponent.h"

#include <cstring>

#include "core/snipmath.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "sound/soundemitter.h"
#include "sound/soundinfo.h"
#include "sound/soundmgr.h"

using Halvoran::Sound::SoundEmitter;
using Halvoran::Sound::SoundMgr;

static_assert(SoundComponent::kType == 0xF88EC384u);
// The data knows the positional switch only by this name id.
static_assert(Halvoran::Crc32("positional").Value() == 0xB79710DFu);

#define SNC_FIELD(name, kind) ComponentField(#name, kind, offsetof(SoundComponentParams, name))
const ComponentStructDescEntry aSoundComponentStructDesc[7] = {
    SNC_FIELD(isactive, FieldWord),   SNC_FIELD(startmessage, FieldWord), SNC_FIELD(stopmessage, FieldWord),
    SNC_FIELD(name, FieldWord),       SNC_FIELD(positional, FieldWord),   SNC_FIELD(doppler, FieldWord),
    SNC_FIELD(volume, FieldFloat),
};
#undef SNC_FIELD

SoundComponent::SoundComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

SoundComponent::~SoundComponent() { ReleaseEmitter(); }

void SoundComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void SoundComponent::ReleaseEmitter() {
  SoundEmitter* emitter = mpEmitter;
  if (emitter == nullptr) return;
  // Handed back, the emitter is deleted at once and would call back here.
  mpEmitter = nullptr;
  emitter->SetDeleteCallback(nullptr, nullptr);
  emitter->Stop();
  emitter->Release();
}

void SoundComponent::Start() {
  mnOn = 1;
  mnStartPending = 1;
}

void SoundComponent::Stop() {
  mnOn = 0;
  // A start still waiting for the next Update would otherwise play the sound
  // after it was switched off (or after an "off" state was loaded).
  mnStartPending = 0;
  ReleaseEmitter();
}

void SoundComponent::Message(u32 msg) {
  // Message 0 is never delivered: a missing message id switches nothing.
  if (msg == 0) return;
  if (msg == mParams.startmessage) {
    Start();
  } else if (msg == mParams.stopmessage) {
    Stop();
  }
}

void SoundComponent::EmitterDeleteCB(void* component) {
  static_cast<SoundComponent*>(component)->mpEmitter = nullptr;
}

void SoundComponent::CreateEmitter() {
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  if (mgr == nullptr) return;
  const Halvoran::Crc32 name = Halvoran::Crc32::FromValue(mParams.name);
  if (mParams.positional != 0u) {
    const Halvoran::Math::Vector3 at(GetOwner()->GetWorldPosition());
    mpEmitter = mgr->CreateEmitter(name, at, EmitterDeleteCB, this, 0);
  } else {
    mpEmitter = mgr->CreateEmitter(name, EmitterDeleteCB, this, 0);
  }
  if (mpEmitter != nullptr) {
    mpEmitter->Start();
    mnStartPending = 0;
    return;
  }
  // A sound whose bank is still loading is asked for again quietly; one the
  // table does not have is asked for every frame too, but reported once.
  if (mgr->GetSoundInfo(name) == nullptr && !mbReportedUnknown) {
    mbReportedUnknown = true;
    OSReport("SoundComponent: container 0x%08x: no sound 0x%08x in the sound table\n",
             GetOwner() ? GetOwner()->mvId : 0u, name.Value());
  }
}

void SoundComponent::Update(float dt) {
  Component::Update(dt);
  if (mnStartPending != 0 && mpEmitter == nullptr) {
    CreateEmitter();
  } else if (mpEmitter != nullptr && mpEmitter->IsStarted() && !mpEmitter->IsPlaying()) {
    // Ended. (A start the kit is still working on, such as an event whose
    // data is loading, is not playing yet but has not ended either.)
    if (mpEmitter->GetSoundInfo().IsLoop() != 0) {
      mnOn = 1;
      mnStartPending = 1;
    } else {
      mnOn = 0;
    }
    ReleaseEmitter();
  }
  if (mpEmitter != nullptr && mParams.positional != 0u)
    mpEmitter->SetPosition(Halvoran::Math::Vector3(GetOwner()->GetWorldPosition()));
}

const void* SoundComponent::PersistenceLoad(const void* p) {
  be_u32 on;
  std::memcpy(&on, p, sizeof on);
  if (on != 0u) {
    Start();
  } else {
    Stop();
  }
  return static_cast<const u8*>(p) + sizeof on;
}

void* SoundComponent::PersistenceSave(void* p) {
  be_u32 on;
  on = mnOn;
  std::memcpy(p, &on, sizeof on);
  return static_cast<u8*>(p) + sizeof on;
}

void SoundComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    Start();
  } else {
    Stop();
  }
}

// ---- SoundComponentFactory ----

template class ComponentFactoryOf<SoundComponent>;
