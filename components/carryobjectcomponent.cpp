/*
 * Steps a carried object through hold, use, equip, unequip, draw and stow states for the person
 * who owns it. Use, Equip and Unequip play nothing themselves: they set mnState, and Update later
 * starts the matching animation through PlayAnim and enters a waiting state. Notes read from the
 * mask animation and mfTimer, set by AnimStartCB and run down by TimerDone, then trigger messages,
 * events and the next state. OwnershipAquire has to come first, as the states stand still without
 * an owner.
 */
#include "components/carryobjectcomponent.h"

#include "character/animtabledesc.h"
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/personsim.h"
#include "character/personsimflags.h"
#include "core/descmgr.h"
#include "entity/componentcontainer.h"
#include "player/attackphantomcomponent.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

template class ComponentFactoryOf<CarryObjectComponent>;

VM::VMObject* CarryObjectComponent_pClassTable = nullptr;

#define CAR_FIELD_ID(id, field) \
  ComponentStructDescEntry { id, FieldWord, offsetof(CarryObjectComponentParams, field), 0, nullptr, 0 }
// The fixed bound of ten lets a dropped row compile as a zeroed last entry, so keep the rows in
// step with the struct.
const ComponentStructDescEntry aCarryObjectComponentStructDesc[10] = {
    CAR_FIELD_ID(0xFBE36EA9u, kind),      CAR_FIELD_ID(0xD9C5424Au, holdmask), CAR_FIELD_ID(0x6E86B446u, hold),
    CAR_FIELD_ID(0x7511808Cu, usemask),   CAR_FIELD_ID(0xB4CDD9BEu, use),      CAR_FIELD_ID(0x740BEE11u, equipmask),
    CAR_FIELD_ID(0xF66512DFu, equip),     CAR_FIELD_ID(0x3622EB49u, unequip),  CAR_FIELD_ID(0x4940367Bu, draw),
    CAR_FIELD_ID(0x161CE546u, stow),
};
#undef CAR_FIELD_ID

namespace {

constexpr f32 kBlend = 60.0f;
// Mask animation notes: the first (show, hide or use) and the hand-over.
constexpr int kNoteFirst = 0x2000;
constexpr int kNoteHandOver = 0x4000;
// Turns animation lengths into the seconds that Update counts: a duration of 2400 becomes 0.5.
constexpr f32 kTicksPerSecond = 4800.0f;
constexpr int kPersonInteracting = 6;

const u32 kMsgShow = Halvoran::Crc32("show").Value();
const u32 kMsgHide = Halvoran::Crc32("hide").Value();
const u32 kMsgUnequip = Halvoran::Crc32("unequip").Value();
const u32 kMsgUse = Halvoran::Crc32("use").Value();

CarryObjectComponent* Of(Component* c) { return static_cast<CarryObjectComponent*>(c); }

}  // namespace

// Entries match CarryObjectOps by position, so their order must follow that struct. Of casts
// without a check: the component passed in must be a CarryObjectComponent.
const CarryObjectOps CarryObjectComponent::kOps = {
    [](Component* c) { return Of(c)->Use(); },
    [](Component* c, int arg) { Of(c)->Equip(arg); },
    [](Component* c, int arg) { Of(c)->Unequip(arg); },
    [](Component* c, PersonSim* person) { return Of(c)->OwnershipAquire(person); },
    [](Component* c, PersonSim* person) { Of(c)->OwnershipRelease(person); },
    [](Component* c, CarryObjectEventFn fn, void* arg) { Of(c)->SetEventCallback(fn, arg); },
    // A weapon's attack volume strikes for the person who wields it.
    [](ComponentContainer* weapon, PersonSim* person) {
      if (Component* volume = weapon->GetComponentByType(AttackPhantomComponent::kType)) {
        static_cast<AttackPhantomComponent*>(volume)->SetOwner(person, 1);
      }
    },
    [](ComponentContainer* weapon, PersonSim* person) {
      if (Component* volume = weapon->GetComponentByType(AttackPhantomComponent::kType)) {
        static_cast<AttackPhantomComponent*>(volume)->ForgetWielder(person);
      }
    },
};

CarryObjectComponent::CarryObjectComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void CarryObjectComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void CarryObjectComponent::Init() {
  mpfEvent = nullptr;
  mpEventArg = nullptr;
  mnInterrupted = 0;
  mnState = kHold;
  mnStow = 0;
  mfTimer = 10.0f;
  mpOwnerPerson = nullptr;
}

// Release has to come before Init, which clears mpOwnerPerson and with it the record that a lock
// is held.
void CarryObjectComponent::Reset() {
  // The owner's lock is given back with the owner, as a release does.
  if (mpOwnerPerson != nullptr) GetOwner()->Release();
  Init();
}

const void* CarryObjectComponent::PersistenceLoad(const void* p) {
  Reset();
  return p;
}

// A repeated call by the owner returns 1 without a second Lock, so a single release balances it.
// Another person gets 0.
int CarryObjectComponent::OwnershipAquire(PersonSim* person) {
  if (mpOwnerPerson != nullptr) return mpOwnerPerson == person ? 1 : 0;
  mpOwnerPerson = person;
  GetOwner()->Lock();
  return 1;
}

// Anyone but the current owner gets 0 and the lock stays, so a doubled release can't give it back
// twice. The carry state is left as it is.
int CarryObjectComponent::OwnershipRelease(PersonSim* person) {
  if (person == nullptr || person != mpOwnerPerson) return 0;
  mpOwnerPerson = nullptr;
  GetOwner()->Release();
  return 1;
}

int CarryObjectComponent::Equip(int switched) {
  mnState = switched == 0 ? kDraw : kEquip;
  return 1;
}

// mnStow keeps the choice until the unequip animation runs out, when kUnequipping picks kStow or
// kPutAway.
int CarryObjectComponent::Unequip(int switched) {
  mnState = kUnequip;
  mnStow = switched == 0 ? 1 : 0;
  return 1;
}

// Refused with 0 during any other action. The flashlight flag goes on here, before the animation
// starts, and goes off when kUsing ends or the object is unequipped.
int CarryObjectComponent::Use() {
  if (mnState != kHold && mnState != kHolding) return 0;
  if (mParams.kind == kSlingshot) return 0;
  if (mParams.kind == kFlashlight) SetFlashlightUse(true);
  mnState = kUse;
  return 1;
}

void CarryObjectComponent::SetFlashlightUse(bool on) {
  if (mpOwnerPerson == nullptr) return;
  if (on) {
    mpOwnerPerson->mnFlags |= kPsfFlashlightUsed;
  } else {
    mpOwnerPerson->mnFlags &= ~kPsfFlashlightUsed;
  }
}

void CarryObjectComponent::Event(int event) {
  if (mpfEvent != nullptr) mpfEvent(mpEventArg, event, static_cast<int>(mParams.kind.get()));
}

// The animation's length is first known here. A null animation gives 0, so the waiting state ends
// at its next timer check.
void CarryObjectComponent::AnimStartCB(Character*, void* data, SkelAnim* anim) {
  auto* self = static_cast<CarryObjectComponent*>(data);
  self->mfTimer = anim != nullptr ? SkelAnim_Duration(anim) / kTicksPerSecond : 0.0f;
}

// Without a character nothing can play; the zero timer then lets the waiting state end at its next
// check, so the sequence still completes.
void CarryObjectComponent::PlayAnim(s32 anim, u32 mask, bool hold) {
  Character* character = mpOwnerPerson != nullptr ? mpOwnerPerson->mpCharacter : nullptr;
  if (character == nullptr) {
    mfTimer = 0.0f;
    return;
  }
  const auto* blend =
      static_cast<const CharacterBlendMaskDesc*>(DescMgr::FindID(static_cast<int>(mask), static_cast<int>(kCharacterBlendMaskDescTypeId)));
  character->PlayMaskOverrideAnim(anim, blend, kBlend, AnimStartCB, this, hold ? 1 : 0, hold ? 0 : 1);
}

// Each call subtracts dt, so a state may ask only once per update. With 0.5 seconds left and dt
// 0.25 it gives false, then true.
bool CarryObjectComponent::TimerDone(float dt) {
  mfTimer -= dt;
  return mfTimer <= 0.0f;
}

// Takes at most one state step per call. After Equip(0) with no draw or equip animation, the first
// update goes from kDraw to kEquip, the second to kHold, and the third plays the hold animation.
void CarryObjectComponent::Update(float dt) {
  PersonSim* person = mpOwnerPerson;
  Character* character = person != nullptr ? person->mpCharacter : nullptr;
  // An owner busy with an interaction stops the mask animation once and
  // holds everything else still.
  if (person != nullptr && person->mnState == kPersonInteracting) {
    // The flag limits the stop to once per interaction. The early return also skips the timer, so
    // a running use or equip keeps its remaining time.
    if (mnInterrupted == 0) {
      if (character != nullptr) character->StopMaskOverrideAnim();
      mnInterrupted = 1;
    }
    return;
  }
  // The hold animation was stopped, so kHolding returns to kHold to start it again; other states
  // resume their countdown. Done before the owner check, so the flag doesn't outlast an owner who
  // left.
  if (mnInterrupted != 0) {
    mnInterrupted = 0;
    if (mnState == kHolding) {
      mnState = kHold;
      mfTimer = 0.0f;
    }
  }
  Component::Update(dt);
  if (person == nullptr) return;
  const int notes = character != nullptr ? character->GetNotesMaskAnim() : 0;
  ComponentContainer* c = GetOwner();
  switch (mnState) {
    case kHold:
      if (mParams.hold != 0) {
        PlayAnim(mParams.hold, mParams.holdmask, true);
        mnState = kHolding;
      }
      break;
    case kHolding:
      if (TimerDone(dt)) mnState = kHold;
      break;
    case kUse:
      if (mParams.use != 0) {
        if (character != nullptr) character->CancelLoadingAnim();
        PlayAnim(mParams.use, mParams.usemask, false);
        mnState = kUsing;
      } else {
        mnState = kHold;
      }
      break;
    case kUsing:
      // Notes are tested before the timer, so when both fall in one update, event 4 still precedes
      // event 5.
      if ((notes & kNoteFirst) != 0) {
        c->SendMsg(kMsgUse, 1);
        Event(4);
      }
      if (TimerDone(dt)) {
        Event(5);
        mnState = kHold;
        if (mParams.kind == kFlashlight) SetFlashlightUse(false);
      }
      break;
    case kEquip:
      if (mParams.equip != 0) {
        PlayAnim(mParams.equip, mParams.equipmask, false);
        mnState = kEquipping;
      } else {
        mnState = kHold;
      }
      break;
    case kEquipping:
      if ((notes & kNoteFirst) != 0) c->SendMsg(kMsgShow, 1);
      if ((notes & kNoteHandOver) != 0 && mpfEvent != nullptr) Event(0);
      if (TimerDone(dt)) {
        Event(1);
        mnState = kHold;
      }
      break;
    case kUnequip:
      // Unequip can cut kUsing short, and the end of kUsing, which would have cleared the flag, is
      // then not reached.
      if (mParams.kind == kFlashlight) SetFlashlightUse(false);
      if (mParams.unequip != 0) {
        PlayAnim(mParams.unequip, mParams.equipmask, false);
        mnState = kUnequipping;
      } else {
        mnState = kPutAway;
      }
      break;
    case kUnequipping:
      if ((notes & kNoteFirst) != 0) c->SendMsg(kMsgHide, 1);
      // Event checks the callback itself; the test here also keeps the unequip message from being
      // sent when no callback is set.
      if ((notes & kNoteHandOver) != 0 && mpfEvent != nullptr) {
        Event(2);
        c->SendMsg(kMsgUnequip, 1);
      }
      if (TimerDone(dt)) {
        Event(3);
        mnState = mnStow != 0 ? kStow : kPutAway;
      }
      break;
    case kDraw:
      if (mParams.draw != 0) {
        PlayAnim(mParams.draw, mParams.equipmask, false);
        mnState = kDrawing;
      } else {
        mnState = kEquip;
      }
      break;
    case kDrawing:
      if (TimerDone(dt)) mnState = kEquip;
      break;
    case kStow:
      if (mParams.stow != 0) {
        PlayAnim(mParams.stow, mParams.equipmask, false);
        mnState = kStowing;
      } else {
        mnState = kPutAway;
      }
      break;
    case kStowing:
      if (TimerDone(dt)) mnState = kPutAway;
      break;
    case kPutAway:
      // Sent once: kPutAwayIdle has no case of its own, so the machine rests there until Equip,
      // Unequip or Init changes the state.
      Event(6);
      mnState = kPutAwayIdle;
      break;
    default:
      break;
  }
}

bool CarryObjectComponent::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId);
}

void CarryObjectComponent::DGetLastCarryObjecter(int, int retSlot) {
  auto* self = static_cast<CarryObjectComponent*>(TalmyrObject::GetThis(kTalmyrTypeId));
  if (self == nullptr) {
    VM::Error("*** CarryObjectComponent::DGetLastCarryObjecter - Error, could not find Talmyr Object ***\n");
    VM::ReturnNil(retSlot);
    return;
  }
  PersonSim* owner = self->mpOwnerPerson;
  VM::ReturnTableOrNil(retSlot, owner != nullptr ? owner->GetTalmyrTable() : nullptr);
}

// One class table serves all instances. It is built on the first call after the VM exists; earlier
// calls return null and may be repeated.
VM::VMObject* CarryObjectComponent::GetTalmyrClass() {
  if (CarryObjectComponent_pClassTable == nullptr && VM::IsCreated()) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    VM::LockObject(table);
    CarryObjectComponent_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "lastinteracter", "interact_lastinteracter", 1, DGetLastCarryObjecter,
                                 nullptr);
  }
  return CarryObjectComponent_pClassTable;
}

// The pointer is cleared even when the VM is gone, so a later GetTalmyrClass builds a new table
// instead of returning a stale one.
void CarryObjectComponent::DestroyTalmyrClass() {
  if (CarryObjectComponent_pClassTable != nullptr && VM::IsCreated() &&
      VM::CheckObject(CarryObjectComponent_pClassTable))
    VM::UnlockObject(CarryObjectComponent_pClassTable);
  CarryObjectComponent_pClassTable = nullptr;
}
