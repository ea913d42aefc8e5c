/*
 * Runs a usable point on an object with three flags: mnOn for availability, mnActive for a running
 * use and mnActivatedThisFrame for its renewal. Activate sets the last two, and Update consumes
 * the renewal mark and ends a use that lacks it. Messages, loading and reset all go through TurnOn
 * and TurnOff, so they treat a running use alike. Apart from that, mpUser links the point to the
 * person animating on it, and both sides have to drop that link when either goes.
 */
#include "components/interactcomponent.h"

#include "character/personsim.h"
#include "entity/componentcontainer.h"
#include "physics/triggercomponent.h"
#include "player/player.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/soundmgr.h"

template class ComponentFactoryOf<InteractComponent>;

VM::VMObject* InteractComponent_pClassTable = nullptr;

#define INT_FIELD(name, kind) ComponentField(#name, kind, offsetof(InteractComponentParams, name))
#define INT_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry { id, kind, offsetof(InteractComponentParams, field), 0, nullptr, 0 }
// Flag rows name a bit instead of a member of their own; they all land in the one flags word.
#define INT_FLAG(id, bit) \
  ComponentStructDescEntry { id, FieldFlag, offsetof(InteractComponentParams, flags), bit, nullptr, 0 }
// Sixteen word rows and the seven floats of animpos fill the first 92 bytes; the flag rows share
// the word at offset 92. Two of the bits belong to PersonInteractPoint, so a new flag must avoid
// the values of both classes.
const ComponentStructDescEntry aInteractComponentStructDesc[25] = {
    INT_FIELD(inanim, FieldWord),
    INT_FIELD(anim, FieldWord),
    INT_FIELD(outanim, FieldWord),
    INT_FIELD_ID(0x580B8E06u, loopcount, FieldWord),
    INT_FIELD(animpos, FieldPosQuat),
    INT_FIELD(startmessage, FieldWord),
    INT_FIELD(stopmessage, FieldWord),
    INT_FIELD(activatemessage, FieldWord),
    INT_FIELD(deactivatemessage, FieldWord),
    INT_FIELD(notemessage, FieldWord),
    INT_FIELD(inanimationdone, FieldWord),
    INT_FIELD(loopanimationdone, FieldWord),
    INT_FIELD(outanimationdone, FieldWord),
    INT_FIELD(sound, FieldWord),
    INT_FIELD(activatetext, FieldWord),
    INT_FIELD_ID(0xBADCB199u, inusetext, FieldWord),
    INT_FIELD(interactmode, FieldWord),
    INT_FLAG(0xF55C7A7Du, InteractComponent::kUnused4),
    INT_FLAG(0x597FB503u, InteractComponent::kLoopForever),
    INT_FLAG(0x1EA3B16Cu, InteractComponent::kMustBeInFront),
    INT_FLAG(Halvoran::Crc32("isauto").Value(), InteractComponent::kAutomatic),
    INT_FLAG(Halvoran::Crc32("isactive").Value(), InteractComponent::kActiveAtReset),
    INT_FLAG(0x132E91EDu, PersonInteractPoint::kAnimsByMove),
    INT_FLAG(0xF24F85B0u, PersonInteractPoint::kFacePoint),
    INT_FLAG(0xB259D911u, InteractComponent::kUsableWhileCarrying),
};
#undef INT_FLAG
#undef INT_FIELD_ID
#undef INT_FIELD

InteractComponent::InteractComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

InteractComponent::~InteractComponent() {
  // The person holds a pointer to this point, which would dangle if it were not told.
  if (mpUser != nullptr) mpUser->ForgetInteractPoint(this);
  // A player waiting to use the point once its hands are empty forgets it.
  Player::ForgetWorldObject(this, this, nullptr);
}

// A point has one user at a time, so a newcomer displaces the old one. The new pointer is stored
// after the old user is told, so nothing that call does to mpUser can undo it.
void InteractComponent::AddUser(PersonSim* person) {
  if (mpUser != nullptr && mpUser != person) mpUser->ForgetInteractPoint(this);
  mpUser = person;
}

void InteractComponent::RemoveUser(PersonSim* person) {
  // A displaced person may report its leaving late; the comparison keeps that from unlinking its
  // successor.
  if (mpUser == person) mpUser = nullptr;
}

void InteractComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void InteractComponent::Init() {
  // A missing mode is only reported; the rest of the setup still runs.
  if (mParams.interactmode == 0u) VM::Error("***InteractComponent::Init - No interact mode defined!***\n");
  if (auto* trigger = static_cast<TriggerComponent*>(GetOwner()->GetComponentByType(TriggerComponent::kType))) {
    trigger->AddTriggerBits(kInteractTriggerBit);
  }
  if (mParams.activatetext == 0u) mParams.activatetext = kDefaultActivateText;
  if (mParams.inusetext == 0u) mParams.inusetext = kDefaultInUseText;
  // The flag overrides any count: with it, 3 becomes -1; without it, 3 stays 3 and 0 becomes 1.
  if ((mParams.flags & kLoopForever) != 0) {
    mParams.loopcount = -1;
  } else if (mParams.loopcount == 0) {
    mParams.loopcount = 1;
  }
  mvLastInteracter = 0;
}

void InteractComponent::Update(float dt) {
  Component::Update(dt);
  // The mark is tested before it is cleared. An Activate ahead of this update keeps the use alive
  // now, and if none follows, the next update finds the mark at 0 and ends it.
  if (mnActive != 0 && mnActivatedThisFrame == 0) EndUse();
  mnActivatedThisFrame = 0;
}

// Start is tested first and excludes stop, so a component with the same id for both only ever
// turns on by message.
void InteractComponent::Message(u32 msg) {
  if (msg == mParams.startmessage) {
    TurnOn();
  } else if (msg == mParams.stopmessage) {
    TurnOff();
  }
}

void InteractComponent::TurnOn() {
  if (mnOn == 0) mnOn = 1;
}

// Clearing mnActive here keeps Update from calling EndUse, so no deactivation message follows. On
// a component that is already off nothing is touched, not even a use begun by Activate while off.
void InteractComponent::TurnOff() {
  if (mnOn == 0) return;
  mnOn = 0;
  mnActive = 0;
  mnActivatedThisFrame = 0;
}

const void* InteractComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  // Any value but 0 counts as on, and loading an off state also drops a use that is running.
  if (host::ReadBig<u32>(bytes) != 0u) {
    TurnOn();
  } else {
    TurnOff();
  }
  return bytes + 4;
}

void* InteractComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<u32>(bytes, mnOn != 0 ? 1u : 0u);
  return bytes + 4;
}

void InteractComponent::PersistenceReset() {
  if ((mParams.flags & kActiveAtReset) != 0) {
    TurnOn();
  } else {
    TurnOff();
  }
}

void InteractComponent::Send(u32 msg) {
  // An id of 0 means that no message is set, which lets the callers pass optional parameters
  // without testing them.
  if (msg != 0u) GetOwner()->SendMsg(msg, 0);
}

void InteractComponent::EndUse() {
  // Cleared before the send, so a Deactivate made in response finds no use and cannot send the
  // message twice.
  mnActive = 0;
  Send(mParams.deactivatemessage);
}

int InteractComponent::Activate(int mode, PersonSim* person) {
  if (static_cast<u32>(mode) != mParams.interactmode) return 0;
  // Updated by every accepted call, so a second person who activates during a use becomes the last
  // interacter without a new activation message. With no person the handle is 0.
  mvLastInteracter = person != nullptr ? person->GetTalmyrHandle() : 0u;
  if (mnActive == 0) {
    // Set before the message goes out, so a nested Activate counts as a renewal and does not
    // announce the use again.
    mnActive = 1;
    if (mParams.activatemessage != 0u) {
      if (mParams.sound != 0u) {
        // Without a sound manager the use goes on silently.
        if (auto* sounds = Halvoran::Sound::SoundMgr::GetIfCreated()) sounds->Play(Halvoran::Crc32::FromValue(mParams.sound));
      }
      Send(mParams.activatemessage);
    }
  }
  // Set for first activations and renewals alike; without it the next Update would end the use.
  mnActivatedThisFrame = 1;
  return 1;
}

void InteractComponent::Deactivate() {
  if (mnActive != 0) EndUse();
}

// The indices are a contract with callers that know only PersonInteractPoint: 0 in, 1 loop, 2 out,
// 3 loop count.
s32 InteractComponent::AnimWord(int i) const {
  switch (i) {
    case 0:
      return mParams.inanim;
    case 1:
      return mParams.anim;
    case 2:
      return mParams.outanim;
    case 3:
      return mParams.loopcount;
    default:
      return 0;
  }
}

void InteractComponent::GetAnimPos(V_t* pos, V_t* dir) {
  const Mtx_t& world = GetOwner()->mWorld;
  const V_t local{mParams.animpos[0], mParams.animpos[1], mParams.animpos[2]};
  Mtx_MulV(&world, &local, pos);
  const Q_t q{mParams.animpos[3], mParams.animpos[4], mParams.animpos[5], mParams.animpos[6]};
  Mtx_t turn;
  Mtx_Q(&turn, &q);
  // Row 2 of the rotation is the local z axis, so an identity quaternion faces (0, 0, 1) in the
  // object's frame before the world matrix turns it.
  const V_t facing{turn.m[2][0], turn.m[2][1], turn.m[2][2]};
  Mtx_MulV3(&world, &facing, dir);
}

int InteractComponent::IsValid(const V_t* position) {
  if ((mParams.flags & kMustBeInFront) == 0) return 1;
  V_t at{}, facing{};
  GetAnimPos(&at, &facing);
  const V_t from = GetOwner()->GetWorldPosition();
  // Measured from the container's origin, not from the standing place. With facing (0, 0, 1) and
  // the origin at z 5, a position at z 7 gives 2 and passes, z 4 gives -1 and fails, and z 5 gives
  // 0 and passes. Only the sign counts, so the facing need not have unit length.
  const f32 dot = facing.x * (position->x - from.x) + facing.y * (position->y - from.y) +
                  facing.z * (position->z - from.z);
  return dot >= 0.0f ? 1 : 0;
}

PersonSim* InteractComponent::LastInteracter() const {
  // The cast relies on Activate being the only writer of a non-zero handle, and it takes handles
  // from a PersonSim alone.
  return static_cast<PersonSim*>(TalmyrObject::FromTalmyrHandle(mvLastInteracter));
}

bool InteractComponent::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId); }

void InteractComponent::DGetLastInteracter(int, int retSlot) {
  auto* self = static_cast<InteractComponent*>(TalmyrObject::GetThis(kTalmyrTypeId));
  if (self == nullptr) {
    VM::Error("*** InteractComponent::DGetLastInteracter - Error, could not find Talmyr Object ***\n");
    VM::ReturnNil(retSlot);
    return;
  }
  PersonSim* person = self->LastInteracter();
  // Nobody having used the point and the last user being gone look the same to a script: both give
  // nil.
  VM::ReturnTableOrNil(retSlot, person != nullptr ? person->GetTalmyrTable() : nullptr);
}

VM::VMObject* InteractComponent::GetTalmyrClass() {
  if (InteractComponent_pClassTable == nullptr && VM::IsCreated()) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    // The lock keeps the table for the global pointer, and DestroyTalmyrClass undoes it while the
    // VM still knows the object.
    VM::LockObject(table);
    InteractComponent_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "lastinteracter", "interact_lastinteracter", 1, DGetLastInteracter, nullptr);
  }
  return InteractComponent_pClassTable;
}

void InteractComponent::DestroyTalmyrClass() {
  if (InteractComponent_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(InteractComponent_pClassTable))
    VM::UnlockObject(InteractComponent_pClassTable);
  InteractComponent_pClassTable = nullptr;
}
