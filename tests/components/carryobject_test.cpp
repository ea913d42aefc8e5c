// Carried objects: the carry state machine frame by frame for an owner whose
// body has no character (every animation then ends at once), the events the
// person hears, who owns the object and its lock, and what a reset leaves.
#include <gtest/gtest.h>

#include <vector>

#include "character/personsim.h"
#include "character/personsimflags.h"
#include "components/carryobjectcomponent.h"
#include "player/attackphantomcomponent.h"
#include "entity/componentcontainer.h"
#include "tests/physics/scene_fixture.h"

namespace {

// Drives carried objects through their states by calling the component's update directly, with one
// person as owner and a callback that records the events. Ownership comes first: without an owner
// the updates leave the state alone. Requests such as equip, use and unequip set the machine
// going, and the following updates walk it through the states, skipping the steps for which the
// archetype names no animation. The last test leaves the state machine aside and checks the table
// of calls a person uses on its weapons.
const char* const kCarryObjectArchetypes = R"(
<archetypes>
  <archetype name="jar">
    <component name="carry" type="carryobject">
      <crc32 name="0xFBE36EA9" value="jar"/>
      <int name="0x6E86B446" value="101"/>
      <int name="0xB4CDD9BE" value="102"/>
      <int name="0xF66512DF" value="103"/>
    </component>
  </archetype>
  <archetype name="lamp">
    <component name="carry" type="carryobject">
      <crc32 name="0xFBE36EA9" value="flashlight"/>
      <int name="0xB4CDD9BE" value="102"/>
      <int name="0x4940367B" value="104"/>
    </component>
  </archetype>
  <archetype name="sword">
    <component name="blade" type="attackphantom">
      <float name="radius" value="0.3"/>
      <float name="length" value="1"/>
    </component>
  </archetype>
  <archetype name="sling">
    <component name="carry" type="carryobject">
      <crc32 name="0xFBE36EA9" value="slingshot"/>
    </component>
  </archetype>
</archetypes>
)";

class CarryObjectTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kCarryObjectArchetypes);
  }

  CarryObjectComponent* Object(const char* archetype) {
    auto* carry = Find<CarryObjectComponent>(MakeAt(archetype, {0, 0, 0}));
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    // After a failure the null pointer still goes back to the test.
    EXPECT_NE(carry, nullptr);
    return carry;
  }

  // Owned by the person, with the events heard into mEvents.
  void Own(CarryObjectComponent* carry) {
    // A fatal failure here leaves only this helper, not the test that called it.
    ASSERT_EQ(carry->OwnershipAquire(&mPerson), 1);
    // The lambda captures nothing so that it can serve as a plain function pointer; the fixture
    // comes back through the first argument.
    carry->SetEventCallback(
        [](void* self, int event, int) { static_cast<CarryObjectTest*>(self)->mEvents.push_back(event); }, this);
  }

  // The state after each of n component updates.
  std::vector<int> States(CarryObjectComponent* carry, int n) {
    std::vector<int> states;
    for (int i = 0; i < n; ++i) {
      // Updating the component alone, not the whole scene, gives exactly one step of the machine
      // per entry in the list.
      carry->Update(kStep);
      states.push_back(carry->GetState());
    }
    return states;
  }

  PersonSim mPerson;
  std::vector<int> mEvents;
};

TEST_F(CarryObjectTest, EquippingFromEmptyHandsDrawsThenEquipsThenHolds) {
  CarryObjectComponent* lamp = Object("lamp");
  Own(lamp);
  lamp->Equip(0);
  // The lamp has a draw animation but no equip or hold animation.
  EXPECT_EQ(States(lamp, 4), (std::vector<int>{41, 20, 0, 0}));
  EXPECT_EQ(mEvents, (std::vector<int>{})) << "no equip animation: no equip events";

  CarryObjectComponent* jar = Object("jar");
  // The lamp is still owned at this point: ownership is kept per object, so one person can hold
  // several.
  Own(jar);
  jar->Equip(0);
  // The equip at 21 ends in 0, and the next update moves on to 1 because the jar has a hold
  // animation. The lamp has none and stays at 0.
  EXPECT_EQ(States(jar, 4), (std::vector<int>{20, 21, 0, 1})) << "no draw: 40 to 20 in one update";
  EXPECT_EQ(mEvents, (std::vector<int>{1}));
  mEvents.clear();
  // The argument 1 asks for a switch, which skips state 20 and reaches 21 in the first update.
  jar->Equip(1);
  EXPECT_EQ(States(jar, 1), (std::vector<int>{21})) << "a switch goes straight to the equip";
  EXPECT_EQ(jar->Use(), 0) << "not while equipping";
}

TEST_F(CarryObjectTest, UsingAndPuttingAwayTellThePerson) {
  CarryObjectComponent* lamp = Object("lamp");
  Own(lamp);
  // The use is accepted with no equip before it, since a newly owned object rests in state 0.
  ASSERT_EQ(lamp->Use(), 1);
  EXPECT_NE(mPerson.mnFlags & kPsfFlashlightUsed, 0u) << "a flashlight lights while used";
  EXPECT_EQ(States(lamp, 2), (std::vector<int>{11, 0}));
  EXPECT_EQ(mEvents, (std::vector<int>{5}));
  EXPECT_EQ(mPerson.mnFlags & kPsfFlashlightUsed, 0u);

  mEvents.clear();
  lamp->Unequip(0);
  // 100 lasts one update and 101 is where the object stays, so the event for putting away is heard
  // once, not at each further update.
  EXPECT_EQ(States(lamp, 3), (std::vector<int>{100, 101, 101})) << "without animations: put away";
  EXPECT_EQ(mEvents, (std::vector<int>{6}));

  CarryObjectComponent* sling = Object("sling");
  Own(sling);
  EXPECT_EQ(sling->Use(), 0) << "a slingshot is never used";
}

TEST_F(CarryObjectTest, OneOwnerAtATimeHoldsTheObjectsLock) {
  CarryObjectComponent* jar = Object("jar");
  ComponentContainer* c = jar->GetOwner();
  // The container may already carry locks, so the checks compare against this count and not
  // against zero.
  const int locks = c->mnLockCount;
  PersonSim other;
  Own(jar);
  EXPECT_EQ(c->mnLockCount, locks + 1);
  // Asking again succeeds but must not take a second lock, or one release would leave the
  // container locked; the count is checked again below.
  EXPECT_EQ(jar->OwnershipAquire(&mPerson), 1) << "already the owner";
  EXPECT_EQ(jar->OwnershipAquire(&other), 0);
  EXPECT_EQ(jar->OwnershipRelease(&other), 0);
  EXPECT_EQ(jar->GetOwnerPerson(), &mPerson);
  EXPECT_EQ(c->mnLockCount, locks + 1);

  // Starting to put the jar away first gives the reset a state other than 0 to clear.
  jar->Unequip(1);
  jar->PersistenceReset();
  EXPECT_EQ(jar->GetState(), 0);
  EXPECT_EQ(jar->GetOwnerPerson(), nullptr);
  EXPECT_EQ(c->mnLockCount, locks) << "the reset gives the owner's lock back";
  jar->Update(kStep);
  EXPECT_EQ(jar->GetState(), 0) << "nothing happens without an owner";
  EXPECT_EQ(jar->OwnershipAquire(&other), 1);
}

TEST_F(CarryObjectTest, AnOwnerInteractingHoldsTheMachineStill) {
  CarryObjectComponent* jar = Object("jar");
  Own(jar);
  jar->Update(kStep);
  ASSERT_EQ(jar->GetState(), 1);
  // The interacting state is written straight into the person, so no interaction point is needed.
  mPerson.mnState = 6;
  jar->Unequip(0);
  // The request to put the jar away is not carried out: the machine stays at 30 for as long as the
  // person's state lasts.
  EXPECT_EQ(States(jar, 3), (std::vector<int>{30, 30, 30}));
  EXPECT_EQ(jar->mnInterrupted, 1u);
  mPerson.mnState = 0;
  jar->Equip(1);
  // The equip request alone would lead to 21, as in the switch above. Forcing the hold state shows
  // that the next update restarts its animation and clears the interrupted mark.
  jar->mnState = 1;
  EXPECT_EQ(States(jar, 1), (std::vector<int>{1})) << "the hold animation starts again";
  EXPECT_EQ(jar->mnInterrupted, 0u);
}

// A weapon put in a person's hand strikes for that person: the calls the
// persons are given make its attack volume the wielder's.
TEST_F(CarryObjectTest, AWeaponInTheHandStrikesForItsWielder) {
  ComponentContainer* sword = MakeAt("sword", {0, 0, 0});
  auto* blade = Find<AttackPhantomComponent>(sword);
  ASSERT_NE(blade, nullptr);
  // The table is global to all persons. It must be in place before SetWeapon, which calls through
  // it, and it is taken out right after so that later tests start without it.
  PersonSim_SetCarryObjectOps(&CarryObjectComponent::kOps);
  mPerson.SetWeapon(PersonSim::kWeaponRightHand, sword, 0);
  PersonSim_SetCarryObjectOps(nullptr);
  EXPECT_EQ(blade->GetOwnerObject(), &mPerson);
  EXPECT_EQ(blade->GetOwnerKind(), 1);
  EXPECT_EQ(mPerson.mapWeapon[PersonSim::kWeaponRightHand], sword);
  // The slot is emptied by hand, so the person does not keep a pointer to a sword that the scene
  // owns.
  mPerson.mapWeapon[PersonSim::kWeaponRightHand] = nullptr;
}

}  // namespace
