/*
 * Moves a container by playing baked tracks and writing the resulting matrix into the container's
 * world matrix. Init either sets a component up with a controller of its own or links it to the
 * container's first animator. Commands from messages, scripts and C++ callers go through Master(),
 * so they change the controller and the playing and idle marks of the component that owns them.
 * Update then advances that controller, writes the matrix and, once the time control reports the
 * end, sends the done message that TurnOn stored there.
 */
#include "components/animatorcomponent.h"

#include "character/timectrl.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "host/mtxvec.h"
#include "host/os.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/vm.h"

template class ComponentFactoryOf<AnimatorComponent, 20>;

// A change to the hashed names fails the build here instead of silently changing the ids.
static_assert(AnimatorComponent::kType == 0x60BF9208u);
static_assert(AnimatorComponent::kTalmyrTypeId == static_cast<int>(0x414A80D0u));

VM::VMObject* AnimatorComponent_pClassTable = nullptr;

#define ANI_FIELD(name, kind) ComponentField(#name, kind, offsetof(AnimatorComponentParams, name))
#define ANI_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry { id, kind, offsetof(AnimatorComponentParams, field), 0, nullptr, 0 }
#define ANI_FLAG(id, bit) \
  ComponentStructDescEntry { id, FieldFlag, offsetof(AnimatorComponentParams, flags), bit, nullptr, 0 }
const ComponentStructDescEntry aAnimatorComponentStructDesc[11] = {
    ANI_FIELD(isactive, FieldWord),
    ANI_FIELD(startmessage, FieldWord),
    ANI_FIELD(stopmessage, FieldWord),
    ANI_FIELD(donemessage, FieldWord),
    ANI_FLAG(Halvoran::Crc32("isloop").Value(), AnimatorComponent::kLoop),
    ANI_FLAG(0x6E023A40u, AnimatorComponent::kPlayTo),
    ANI_FLAG(0xC4081B46u, AnimatorComponent::kUnused4),
    ANI_FIELD(time, FieldFloat),
    ANI_FIELD_ID(0xD14D703Eu, jumpfirst, FieldWord),
    ANI_FIELD(startpos, FieldFloat),
    ANI_FIELD_ID(0xF95DCAA8u, instance, FieldWord),
};
#undef ANI_FLAG
#undef ANI_FIELD_ID
#undef ANI_FIELD

namespace {

void Mul(Mtx_t* out, const Mtx_t* a, const Mtx_t* b) { PSMTX44Concat(a->m, b->m, out->m); }

}  // namespace

AnimatorComponent::AnimatorComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

AnimatorComponent::~AnimatorComponent() {
  // The controller goes before the hold on the record, because its tracks lie in that record.
  delete mpController;
  mpController = nullptr;
  if (mpInstance != nullptr) mpInstance->Delete(0);
}

void AnimatorComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void AnimatorComponent::MakeController(const RomInstance* record) {
  AnimStateRom state;
  // Without animation state in the record there is no controller, and the commands below then do
  // nothing. SetUpFromInstance still returns true in that case, so Update does not try again every
  // frame.
  if (AnimStateRom_InitRomInstance(record, &state) == 0) return;
  const V_t position{record->position[0], record->position[1], record->position[2]};
  const Q_t rotation{record->rotation[0], record->rotation[1], record->rotation[2], record->rotation[3]};
  mpController = new AnimCtrl2(&state, &position, &rotation);
  mpController->SetOwner(GetOwner());
  GetOwner()->EnableMovable();
}

bool AnimatorComponent::SetUpFromInstance() {
  // Made once and kept: while the record is missing, later calls ask the same hold again.
  if (mpInstance == nullptr) mpInstance = StreamedInstance_Create(mParams.instance, 0, 0);
  const RomInstance* record = mpInstance != nullptr ? mpInstance->RomInstance() : nullptr;
  if (record == nullptr) return false;
  // The controller's tracks lie in that record: the hold stays while it plays.
  MakeController(record);
  return true;
}

void AnimatorComponent::Init() {
  if (mParams.instance != 0u) {
    // The record may not be resident yet: the update sets up once it is.
    mbWaitingForInstance = !SetUpFromInstance();
    return;
  }
  // Linking needs no controller on the first animator yet. Master() is followed at each command,
  // so a controller that the first one builds later in Update is found as well.
  auto* first = static_cast<AnimatorComponent*>(GetOwner()->GetComponentByType(kType));
  if (first == this) {
    if (const RomInstance* record = GetOwner()->GetRomInstance()) MakeController(record);
  } else {
    mpLinked = first;
  }
}

void AnimatorComponent::Update(float dt) {
  Component::Update(dt);
  if (mbWaitingForInstance && SetUpFromInstance()) mbWaitingForInstance = false;
  // Linked animators leave here; the matrix and the done message are the master's work.
  if (mpController == nullptr) return;
  mpController->Update(dt);
  ComponentContainer* c = GetOwner();
  const Mtx_t& animated = mpController->GetMatrix();
  if (mParams.instance == 0u) {
    // The container's own tracks replace the world matrix outright: they are relative to the
    // parent if there is one, else already in world space.
    if (c->mpParent != nullptr) {
      Mul(&c->mWorld, &animated, &c->mpParent->mWorld);
    } else {
      c->mWorld = animated;
    }
  } else if (mnPlaying != 0) {
    // Another instance's tracks act on top of the matrix the container already has, and only while
    // playing. The copy keeps the product from reading the matrix it is writing.
    const Mtx_t world = c->mWorld;
    Mul(&c->mWorld, &animated, &world);
  }
  // A cleared mnIdle arms this check. Both marks are set before the message goes out, so that a
  // receiver which restarts the animator during the send does not have its new state overwritten.
  if (mnIdle == 0 && mvDoneMessage != 0u && (mpController->GetTimeCtrl().flags & TIMECTRL_FINISHED) != 0) {
    mnPlaying = 0;
    mnIdle = 1;
    c->SendMsg(mvDoneMessage, 0);
  }
}

void AnimatorComponent::Message(u32 msg) {
  if (msg == mParams.startmessage) {
    TurnOn();
  } else if (msg == mParams.stopmessage) {
    TurnOff();
  }
}

// Returns the component itself when it has no link. The bound of 8 keeps a ring of links from
// hanging the loop.
AnimatorComponent* AnimatorComponent::Master() {
  AnimatorComponent* master = this;
  // The link is one step (a further animator to the container's first).
  for (int i = 0; i < 8 && master->mpLinked != nullptr; ++i) master = master->mpLinked;
  return master;
}

// The jump comes before the play mode, so that playing begins at startpos: with jumpfirst 1,
// startpos 0.25, flags 2 and time 1 the controller gets Set(0.25), then PlayTo(1). If both mode
// bits are set, looping wins; with neither, time is simply the point to jump to.
void AnimatorComponent::TurnOn() {
  if (mParams.jumpfirst != 0u) SetTime(mParams.startpos);
  const u32 flags = mParams.flags;
  if ((flags & kLoop) != 0) {
    Play(mParams.time);
  } else if ((flags & kPlayTo) != 0) {
    PlayTo(mParams.time);
  } else {
    SetTime(mParams.time);
  }
  // The message is stored where Update watches for the end, which for a linked animator is the
  // first one. The last animator turned on therefore decides what is sent, even if its own message
  // is 0. Play, PlayTo and SetTime called directly leave the stored message in force.
  if (mpLinked != nullptr) {
    mpLinked->mvDoneMessage = mParams.donemessage;
  } else if (mpController != nullptr) {
    mvDoneMessage = mParams.donemessage;
  }
}

// Clears only the playing mark; mnIdle stays as it was.
void AnimatorComponent::TurnOff() {
  AnimatorComponent* m = Master();
  if (m->mpController == nullptr) return;
  m->mnPlaying = 0;
  m->mpController->Stop();
}

// Marks the master, not this component, as playing and arms its done check.
void AnimatorComponent::Play(f32 loops) {
  AnimatorComponent* m = Master();
  if (m->mpController == nullptr) return;
  m->mnPlaying = 1;
  m->mnIdle = 0;
  m->mpController->Play(loops);
}

void AnimatorComponent::PlayTo(f32 point) {
  AnimatorComponent* m = Master();
  if (m->mpController == nullptr) return;
  m->mnPlaying = 1;
  m->mnIdle = 0;
  m->mpController->PlayTo(point);
}

// Leaves mnPlaying alone: with another instance's tracks, a jump on a stopped animator does not
// start moving the container. It does arm the done check.
void AnimatorComponent::SetTime(f32 point) {
  AnimatorComponent* m = Master();
  if (m->mpController == nullptr) return;
  m->mnIdle = 0;
  m->mpController->Set(point);
}

void AnimatorComponent::SetSpeed(f32 speed) {
  AnimatorComponent* m = Master();
  if (m->mpController == nullptr) return;
  m->mnIdle = 0;
  m->mpController->SetAnimSpeed(speed);
}

// A time of 30 in a length of 120 gives 0.25. A length of 0 gives 0 instead of a division by zero.
f32 AnimatorComponent::GetTime() {
  AnimatorComponent* m = Master();
  if (m->mpController == nullptr) return 0.0f;
  const TimeCtrl& tc = m->mpController->GetTimeCtrl();
  return tc.length > 0.0f ? tc.time / tc.length : 0.0f;
}

// Counted from the time control's start, not from 0: start 10 and time 30 give 40.
f32 AnimatorComponent::GetTimeAsTicks() {
  AnimatorComponent* m = Master();
  if (m->mpController == nullptr) return 0.0f;
  const TimeCtrl& tc = m->mpController->GetTimeCtrl();
  return tc.start + tc.time;
}

const AnimTrack* AnimatorComponent::GetPositionTrack() {
  AnimatorComponent* m = Master();
  return m->mpController != nullptr ? m->mpController->GetTrackPosition() : nullptr;
}

const void* AnimatorComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  const u32 state = host::ReadBig<u32>(bytes);
  // Idle is the high half of the word and playing the low half: idle 1 with playing 0 is stored as
  // 0x00010000.
  mnIdle = static_cast<u16>(state >> 16);
  mnPlaying = static_cast<u16>(state & 0xFFFFu);
  mvDoneMessage = host::ReadBig<u32>(bytes + 4);
  // The block is 8 bytes without a controller and 20 with one. PersistenceSize, PersistenceSave
  // and this method must agree on that, or whatever is read next starts at the wrong byte.
  if (mpController == nullptr) return bytes + 8;
  mpController->LoadTime(reinterpret_cast<const TimeCtrlSave*>(bytes + 8));
  return bytes + 20;
}

void* AnimatorComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<u32>(bytes, static_cast<u32>(mnIdle) << 16 | mnPlaying);
  host::WriteBig<u32>(bytes + 4, mvDoneMessage);
  if (mpController == nullptr) return bytes + 8;
  mpController->SaveTime(reinterpret_cast<TimeCtrlSave*>(bytes + 8));
  return bytes + 20;
}

void AnimatorComponent::PersistenceReset() {
  // Goes to the component's own controller, not through Master(): a linked animator has none and
  // so rewinds nothing.
  if (mpController != nullptr) mpController->Set(0.0f);
  if (mParams.isactive != 0u) {
    TurnOn();
  } else {
    TurnOff();
  }
}

bool AnimatorComponent::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId); }

namespace {

AnimatorComponent* ThisAnimator() {
  return static_cast<AnimatorComponent*>(TalmyrObject::GetThis(AnimatorComponent::kTalmyrTypeId));
}

f32 NumberArg(int nArgs) { return VM::Number(nArgs, 1); }

}  // namespace

void AnimatorComponent::DPlayTo(int nArgs, int retSlot) {
  if (AnimatorComponent* self = ThisAnimator()) {
    self->PlayTo(NumberArg(nArgs));
    VM::ReturnNil(retSlot);
  }
}

void AnimatorComponent::DStop(int, int retSlot) {
  if (AnimatorComponent* self = ThisAnimator()) {
    self->Stop();
    VM::ReturnNil(retSlot);
  }
}

void AnimatorComponent::DSetAt(int nArgs, int retSlot) {
  if (AnimatorComponent* self = ThisAnimator()) {
    self->SetTime(NumberArg(nArgs));
    VM::ReturnNil(retSlot);
  }
}

void AnimatorComponent::DSetSpeed(int nArgs, int retSlot) {
  if (AnimatorComponent* self = ThisAnimator()) {
    self->SetSpeed(NumberArg(nArgs));
    VM::ReturnNil(retSlot);
  }
}

void AnimatorComponent::DGetTime(int, int retSlot) {
  AnimatorComponent* self = ThisAnimator();
  if (self == nullptr) {
    VM::ReturnNil(retSlot);
    return;
  }
  VM::ReturnNumber(retSlot, self->GetTime());
}

VM::VMObject* AnimatorComponent::GetTalmyrClass() {
  if (AnimatorComponent_pClassTable == nullptr && VM::IsCreated()) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    // Locked before the functions are added, since only a C++ global refers to the table;
    // DestroyTalmyrClass undoes the lock.
    VM::LockObject(table);
    AnimatorComponent_pClassTable = table;
    // The count includes the object itself: 2 for playto(n), 1 for stop().
    DScriptMgr::AddClassFunction(table, "playto", "animator_playto", 2, DPlayTo, nullptr);
    DScriptMgr::AddClassFunction(table, "stop", "animator_stop", 1, DStop, nullptr);
    DScriptMgr::AddClassFunction(table, "setat", "animator_setat", 2, DSetAt, nullptr);
    DScriptMgr::AddClassFunction(table, "setspeed", "animator_setspeed", 2, DSetSpeed, nullptr);
    DScriptMgr::AddClassFunction(table, "gettime", "animator_gettime", 1, DGetTime, nullptr);
  }
  return AnimatorComponent_pClassTable;
}

void AnimatorComponent::DestroyTalmyrClass() {
  if (AnimatorComponent_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(AnimatorComponent_pClassTable))
    VM::UnlockObject(AnimatorComponent_pClassTable);
  // Cleared even when the VM is already gone, so that the next GetTalmyrClass builds a new table
  // instead of returning a stale one.
  AnimatorComponent_pClassTable = nullptr;
}
