// The natives of "person" for what it holds and carries: weapons at its
// hands and feet, the hint over its head, the gear on its hair and objects
// on its markers.
#include "character/personscript.h"
#include "character/carryobject.h"
#include "character/personsim.h"
#include "core/crc32.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/streamedinstance.h"
#include "script/dscriptmgr.h"
#include "script/talmyrobject.h"
#include "script/vm.h"

namespace personscript {

using VM::ReturnUserdata;

namespace {

// Script names arrive as ids, so the names are hashed once at compile time and compared as
// numbers.
constexpr u32 kLeft = Halvoran::Crc32("left").Value();
constexpr u32 kRight = Halvoran::Crc32("right").Value();
// The order is the order of the weapon places: LocationOf returns the index found here, and it is
// used directly on mapWeapon. "left_foot" is entry 2, as is kWeaponLeftFoot. The head place, 4,
// has no name here.
constexpr u32 kLocationNames[4] = {Halvoran::Crc32("left_hand").Value(), Halvoran::Crc32("right_hand").Value(),
                                   Halvoran::Crc32("left_foot").Value(), Halvoran::Crc32("right_foot").Value()};

constexpr const char* kSetHandCount =
    "Error: Expected 2 or 3 parameters! Syntax is person:sethand(left/right_hand, weapon_name, offset) ***\n";
constexpr const char* kSetHandSyntax = "Error: Syntax is person:sethand(left/right_hand, weapon_name, offset) ***\n";
constexpr const char* kSetWeaponSyntax =
    "Error: Expected 1 or 2 parameters! Syntax is person:setweapon(left_hand/right_hand/left_foot/right_foot, "
    "weapon_name) ***\n";

// The container a script table names, or null.
ComponentContainer* ContainerArg(int nArgs, int slot) {
  return static_cast<ComponentContainer*>(
      TalmyrObject::GetThis(VM::Arg(nArgs, slot), ComponentContainer::kTalmyrTypeId));
}

// The place of a hand name ("left", "right"); -1 for any other value.
int HandOf(int n) {
  if (!ArgIs(n, 1, VM::TYPE_USERDATA)) return -1;
  if (VM::Word(n, 1) == kLeft) return PersonSim::kWeaponLeftHand;
  if (VM::Word(n, 1) == kRight) return PersonSim::kWeaponRightHand;
  return -1;
}

int LocationOf(int n) {
  if (!ArgIs(n, 1, VM::TYPE_USERDATA)) return -1;
  for (int i = 0; i < 4; ++i) {
    if (VM::Word(n, 1) == kLocationNames[i]) return i;
  }
  return -1;
}

// Hands have their own release in PersonSim; the feet are let go by hand below. An empty foot is
// left alone.
void LetGo(PersonSim* p, int location) {
  if (location <= PersonSim::kWeaponRightHand) {
    p->ReleaseHand(location);
  } else if (p->mapWeapon[location] != nullptr) {
    // The owner is forgotten while the container surely still exists, since the release after it
    // may be the last. Clearing the place comes last because both calls read it.
    PersonSim_ForgetWeaponOwner(p->mapWeapon[location], p);
    p->mapWeapon[location]->Release();
    p->mapWeapon[location] = nullptr;
  }
}

}  // namespace

void SetHand(PersonSim* p, int n, int) {
  const int hand = HandOf(n);
  if (hand < 0) {
    Message(kSetHandSyntax);
    return;
  }
  const int type = ArgType(n, 2);
  // Tested before the argument count, so sethand(hand) and sethand(hand, nil) both empty the hand.
  if (type == VM::TYPE_NIL) {
    p->ReleaseHand(hand);
    return;
  }
  if (type != VM::TYPE_USERDATA && type != VM::TYPE_TABLE) return;
  if (n != 3 && n != 4) {
    Message(kSetHandCount);
    return;
  }
  if (n == 4 && !ArgIs(n, 3, VM::TYPE_NUMBER)) {
    Message(kSetHandSyntax);
    return;
  }
  if (type == VM::TYPE_USERDATA) {
    // The new container is made before the old one is let go, so a failed creation leaves the hand
    // as it was. It is stored without a further lock, unlike a container taken from a script
    // table.
    if (ComponentContainer* c = p->CreateAtHand(VM::Word(n, 2), hand, p->mMtx)) {
      p->ReleaseHand(hand);
      p->SetWeapon(hand, c, 0);
      p->HoldCarried(c);
    }
    return;
  }
  ComponentContainer* c = ContainerArg(n, 2);
  if (c == nullptr) return;
  // Held there already: letting go first could delete it.
  if (p->mapWeapon[hand] != c) {
    // The hand is emptied first, then the script's container is locked once more for the person,
    // as others may hold it too.
    p->ReleaseHand(hand);
    p->SetWeapon(hand, c, 1);
  }
  p->HoldCarried(c);
  // With an offset the container is only placed, not equipped.
  if (n == 3) p->TakeOwnership(1);
}

void SetWeapon(PersonSim* p, int n, int) {
  const int location = LocationOf(n);
  if (location < 0) {
    Message(kSetWeaponSyntax);
    return;
  }
  const int type = ArgType(n, 2);
  if (type == VM::TYPE_NIL) {
    // Only nil empties the place; a new weapon does not pass through LetGo.
    LetGo(p, location);
    return;
  }
  if (type != VM::TYPE_USERDATA && type != VM::TYPE_TABLE) return;
  if (n != 3) {
    Message(kSetWeaponSyntax);
    return;
  }
  if (type == VM::TYPE_USERDATA) {
    // The container held there before stays in the world, no longer held.
    StreamedInstance* inst = StreamedInstance_Create(VM::Word(n, 2), 0, 0);
    if (inst == nullptr) return;
    // A missing manager gives null instead of returning, so that the instance is still deleted
    // below.
    ComponentContainer* c = ComponentContainerMgr::mpMgr != nullptr
                                ? ComponentContainerMgr::CreateContainer(&p->mRenderMtx, inst, 1, 0, nullptr)
                                : nullptr;
    // The instance served only to make the container and is dropped whether or not that worked.
    inst->Delete(0);
    if (c != nullptr) p->SetWeapon(location, c, 0);
    return;
  }
  ComponentContainer* c = ContainerArg(n, 2);
  // A container already at this place is skipped, as setting it again would take a second lock for
  // one place.
  if (c != nullptr && p->mapWeapon[location] != c) p->SetWeapon(location, c, 1);
}

// Reports the right hand alone; a weapon at another place does not show, and an empty hand gives
// nil.
void GetWeapon(PersonSim* p, int, int r) {
  ComponentContainer* c = p->mapWeapon[PersonSim::kWeaponRightHand];
  VM::ReturnTableOrNil(r, c != nullptr ? c->GetTalmyrTable() : nullptr);
}

void SetHintComponent(PersonSim* p, int nArgs, int) { p->SetHint(VM::Word(nArgs, 1), VM::Number(nArgs, 2)); }

void CancelHintComponent(PersonSim* p, int, int) { p->CancelHint(); }

void SetHeadGear(PersonSim* p, int nArgs, int) { p->SetHeadGear(VM::Word(nArgs, 1)); }

void RemoveHeadGear(PersonSim* p, int, int) { p->RemoveHeadGear(); }

void AttachObject(PersonSim* p, int nArgs, int) {
  if (p->RequestAttachObject(VM::Word(nArgs, 1), VM::Word(nArgs, 2)) == 0) {
    VM::Error("person:attachobject: the person holds two objects already\n");
  }
}

void DetachObject(PersonSim* p, int n, int) {
  // Missing arguments become 0. With n at 2 only the marker is given, and archetype 0 removes
  // every object on it.
  p->RemoveAttachedObject(n >= 2 ? VM::Word(n, 1) : 0u, n >= 3 ? VM::Word(n, 2) : 0u);
}

}  // namespace personscript
