// Interaction points in a scene: a use begins with the first accepted
// activation, lasts while renewed every frame and ends in the update after a
// frame without one; the messages the object hears, in order; switching off
// and saving; the loop count and prompt defaults; the trigger becomes an
// "interact" trigger; where the person stands and faces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/personsim.h"
#include "components/interactcomponent.h"
#include "entity/componentcontainer.h"
#include "physics/triggercomponent.h"
#include "script/vm.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

const char* const kInteractArchetypes = R"(
<archetypes>
  <archetype name="lever">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="2"/>
    </component>
    <component name="interact" type="interact">
      <int name="inanim" value="11"/>
      <int name="anim" value="12"/>
      <int name="outanim" value="13"/>
      <markmtx name="animpos" pos="0 0 1" quat="0 0.70710678 0 0.70710678"/>
      <crc32 name="startmessage" value="on"/>
      <crc32 name="stopmessage" value="off"/>
      <crc32 name="activatemessage" value="pulled"/>
      <crc32 name="deactivatemessage" value="released"/>
      <crc32 name="interactmode" value="normal"/>
      <bool name="isactive" value="1"/>
      <bool name="0x1EA3B16C" value="1"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="wheel">
    <component name="interact" type="interact">
      <int name="anim" value="12"/>
      <int name="0x580B8E06" value="3"/>
      <bool name="0x597FB503" value="1"/>
      <crc32 name="startmessage" value="toggle"/>
      <crc32 name="stopmessage" value="toggle"/>
      <crc32 name="sound" value="creak"/>
      <crc32 name="interactmode" value="use"/>
    </component>
  </archetype>
  <archetype name="modeless">
    <component name="interact" type="interact"/>
  </archetype>
</archetypes>
)";

class InteractTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kInteractArchetypes);
    scene::Messages().clear();
  }

  // The messages the object heard since the last call, by name.
  std::vector<std::string> Heard() {
    std::vector<std::string> names;
    for (const std::string& line : scene::Messages()) {
      for (const char* name : {"pulled", "released", "on", "off"}) {
        char id[16];
        std::snprintf(id, sizeof id, "%08x", Id(name));
        if (line.find(id) != std::string::npos) names.push_back(name);
      }
    }
    scene::Messages().clear();
    return names;
  }
};

TEST_F(InteractTest, AUseLastsWhileRenewedAndTheObjectHearsItsStartAndEndOnce) {
  ComponentContainer* lever = MakeAt("lever", {0, 0, 0});
  auto* interact = Find<InteractComponent>(lever);
  ASSERT_NE(interact, nullptr);
  interact->PersistenceReset();
  ASSERT_TRUE(interact->IsOn());
  PersonSim person;
  const int normal = static_cast<int>(Id("normal"));

  EXPECT_EQ(interact->Activate(static_cast<int>(Id("use")), &person), 0) << "another mode";
  EXPECT_EQ(interact->LastInteracter(), nullptr) << "not even the last interacter changes";
  EXPECT_FALSE(interact->IsActive());

  EXPECT_EQ(interact->Activate(normal, &person), 1);
  EXPECT_EQ(interact->Activate(normal, &person), 1);
  EXPECT_EQ(interact->LastInteracter(), &person);
  EXPECT_EQ(interact->Interaction(), 1);
  Frame();
  for (int i = 0; i < 3; ++i) {
    interact->Activate(normal, &person);
    Frame();
  }
  EXPECT_EQ(Heard(), (std::vector<std::string>{"pulled"})) << "once, however often renewed";
  Frame();  // a frame without an activation
  EXPECT_FALSE(interact->IsActive());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"released"}));
  interact->Activate(normal, nullptr);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"pulled"})) << "a new use";
  EXPECT_EQ(interact->LastInteracter(), nullptr) << "an automatic use has no person";

  lever->SendMsg(Id("off"), 0);
  EXPECT_FALSE(interact->IsActive());
  Frame();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"off"})) << "switched off silently";
  u8 word[4] = {9, 9, 9, 9};
  interact->PersistenceSave(word);
  EXPECT_EQ(word[3], 0);
  word[3] = 1;
  interact->PersistenceLoad(word);
  EXPECT_TRUE(interact->IsOn());
}

// A person playing its animations at a point is told when the point goes
// (its container deleted) or when another person takes it, and forgets it.
TEST_F(InteractTest, APointGoingOrTakenByAnotherIsForgottenByItsPerson) {
  ComponentContainer* lever = MakeAt("lever", {0, 0, 0});
  lever->mvFlags |= CONTAINER_FLAG_INSTANT_DELETE;  // deleted when released
  auto* interact = Find<InteractComponent>(lever);
  ASSERT_NE(interact, nullptr);
  // The link the person's interact state makes.
  PersonSim first, second;
  auto use = [interact](PersonSim& p) {
    p.mpInteract = interact;
    p.mnInteractActive = 1;
    interact->AddUser(&p);
  };
  use(first);
  use(second);
  EXPECT_EQ(first.mpInteract, nullptr) << "taken by the second";
  EXPECT_EQ(first.mnInteractActive, 0);
  interact->RemoveUser(&first);  // the first leaving later does not unlink the second
  ASSERT_EQ(lever->Release(), 1) << "deleted";
  EXPECT_EQ(second.mpInteract, nullptr);
  EXPECT_EQ(second.mnInteractActive, 0);
}

TEST_F(InteractTest, InitSetsTheDefaultsAndTagsTheTrigger) {
  ComponentContainer* lever = MakeAt("lever", {0, 0, 0});
  auto* lev = Find<InteractComponent>(lever);
  EXPECT_EQ(lev->AnimWord(0), 11);
  EXPECT_EQ(lev->AnimWord(1), 12);
  EXPECT_EQ(lev->AnimWord(2), 13);
  EXPECT_EQ(lev->AnimWord(3), 1) << "a loop count of 0 becomes 1";
  EXPECT_EQ(lev->mParams.activatetext.get(), InteractComponent::kDefaultActivateText);
  EXPECT_EQ(lev->mParams.inusetext.get(), InteractComponent::kDefaultInUseText);
  auto* trigger = Find<TriggerComponent>(lever);
  EXPECT_EQ(trigger->mvActiveFilter & InteractComponent::kInteractTriggerBit, InteractComponent::kInteractTriggerBit);

  auto* wheel = Find<InteractComponent>(MakeAt("wheel", {0, 0, 0}));
  EXPECT_EQ(wheel->AnimWord(3), -1) << "loop forever, whatever the count";
  wheel->GetOwner()->SendMsg(Id("toggle"), 0);
  EXPECT_TRUE(wheel->IsOn());
  wheel->GetOwner()->SendMsg(Id("toggle"), 0);
  EXPECT_TRUE(wheel->IsOn()) << "one id for both only turns on";

  const int errors = VM::GetErrorCount();
  MakeAt("modeless", {0, 0, 0});
  EXPECT_EQ(VM::GetErrorCount(), errors + 1) << "a missing mode is reported";
}

TEST_F(InteractTest, ThePersonStandsAtTheTurnedPlaceAndTheFrontIsChecked) {
  Mtx_t at = Placement({10, 0, 0}, Q_t{0, 0.70710678f, 0, 0.70710678f});
  auto* lever = Find<InteractComponent>(Make("lever", at));
  V_t pos{}, dir{};
  lever->GetAnimPos(&pos, &dir);
  // One unit along the object's z, and the place's own quarter turn on top.
  EXPECT_NEAR(std::fabs(pos.x - 10.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(pos.z, 0.0f, 1e-5f);
  EXPECT_NEAR(dir.y, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(dir.z), 1.0f, 1e-5f) << "two quarter turns: back along z";
  const V_t front{10 + dir.x, 0, dir.z}, behind{10 - dir.x, 0, -dir.z};
  EXPECT_EQ(lever->IsValid(&front), 1);
  EXPECT_EQ(lever->IsValid(&behind), 0);
}

}  // namespace
