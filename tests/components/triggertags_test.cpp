// Trigger tags: each tags its container's trigger with its bit (and a
// container without a trigger is left alone); the camera shake's switch and
// saved word; the heat's script function; the rumble's fall-off.
#include <gtest/gtest.h>

#include <cstring>

#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "components/triggertags.h"
#include "entity/componentcontainer.h"
#include "physics/triggercomponent.h"
#include "physics/triggermgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

constexpr int kTagsResult = 40;

const char* const kTriggerTagsArchetypes = R"(
<archetypes>
  <archetype name="shaker">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="5"/>
    </component>
    <component name="shake" type="camerashake">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="go"/>
      <crc32 name="stopmessage" value="halt"/>
      <float name="time" value="0.5"/>
      <float name="strength" value="2"/>
    </component>
    <component name="rumble" type="rumble">
      <float name="innerradius" value="2"/>
      <float name="outerradius" value="6"/>
      <float name="strength" value="0.8"/>
    </component>
    <component name="heat" type="heat">
      <float name="heat" value="3"/>
    </component>
    <component name="poi" type="pointofinterest">
      <float name="0x735C400A" value="4"/>
    </component>
  </archetype>
  <archetype name="toggler">
    <component name="shake" type="camerashake">
      <crc32 name="startmessage" value="flip"/>
      <crc32 name="stopmessage" value="flip"/>
      <float name="time" value="1"/>
      <float name="strength" value="1"/>
    </component>
    <component name="rumble" type="rumble">
      <float name="innerradius" value="3"/>
      <float name="outerradius" value="1"/>
      <float name="strength" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

class TriggerTagTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kTriggerTagsArchetypes);
  }
};

// Every tag's bit lands in the trigger's word in force; a container without
// a trigger has nothing tagged and its tags still answer.
TEST_F(TriggerTagTest, TagsTheTriggerWithTheirBits) {
  ComponentContainer* shaker = MakeAt("shaker", {0, 0, 0});
  auto* trigger = Find<TriggerComponent>(shaker);
  for (const char* tag : {"camerashake", "rumble", "heat", "pointofinterest"}) {
    const u32 bit = TriggerMgr::ParseCollisionFilterStr(tag);
    EXPECT_NE(bit, 0u) << tag;
    EXPECT_EQ(trigger->mvActiveFilter & bit, bit) << tag;
  }
  EXPECT_EQ(TriggerMgr::ParseCollisionFilterStr("camerashake"), 1u << 13);
  EXPECT_EQ(Find<PointOfInterestComponent>(shaker)->mvReachSquared, 16.0f);
  ComponentContainer* lonely = MakeAt("toggler", {0, 0, 0});
  EXPECT_EQ(Find<CameraShakeComponent>(lonely)->GetStrength(), 0.0f);  // off after Init
}

// Messages switch the shake (one id for both switches off); while off it
// gives 0s; the on word is saved and a reset restores `isactive`.
TEST_F(TriggerTagTest, CameraShakeSwitchesAndSaves) {
  ComponentContainer* shaker = MakeAt("shaker", {0, 0, 0});
  auto* shake = Find<CameraShakeComponent>(shaker);
  EXPECT_EQ(shake->GetStrength(), 2.0f);
  EXPECT_EQ(shake->GetTime(), 0.5f);
  shaker->SendMsg(Id("halt"), 0);
  EXPECT_EQ(shake->GetStrength(), 0.0f);
  EXPECT_EQ(shake->GetTime(), 0.0f);
  u8 word[4] = {9, 9, 9, 9};
  shake->PersistenceSave(word);
  EXPECT_EQ(std::memcmp(word, "\0\0\0\0", 4), 0);
  shake->PersistenceReset();
  EXPECT_EQ(shake->GetStrength(), 2.0f);
  shake->PersistenceLoad(word);
  EXPECT_EQ(shake->GetStrength(), 0.0f);

  ComponentContainer* toggler = MakeAt("toggler", {0, 0, 0});
  auto* both = Find<CameraShakeComponent>(toggler);
  both->mnOn = 1;
  toggler->SendMsg(Id("flip"), 0);
  EXPECT_EQ(both->mnOn, 0u);
}

// Full within the inner radius, half midway, none at and beyond the outer;
// an outer radius inside the inner one cuts off at the inner.
TEST_F(TriggerTagTest, RumbleFallsOffBetweenItsRadii) {
  auto* rumble = Find<RumbleComponent>(MakeAt("shaker", {10, 0, 0}));
  const struct {
    float x;
    float strength;
  } cases[] = {{10, 0.8f}, {12, 0.8f}, {14, 0.4f}, {16, 0.0f}, {20, 0.0f}};
  for (const auto& c : cases) {
    const V_t at{c.x, 0, 0};
    EXPECT_NEAR(rumble->CalculateRumbleStrength(&at), c.strength, 1e-6f) << c.x;
  }
  auto* odd = Find<RumbleComponent>(MakeAt("toggler", {0, 0, 0}));
  const V_t inside{3, 0, 0}, beyond{3.01f, 0, 0};
  EXPECT_EQ(odd->CalculateRumbleStrength(&inside), 1.0f);
  EXPECT_EQ(odd->CalculateRumbleStrength(&beyond), 0.0f);
}

// heat:set changes the heat; a string is refused with the syntax message.
// The heat is saved as a float and reset from the parameter.
TEST_F(TriggerTagTest, HeatIsSetByScriptsAndSaved) {
  const char* source = "function setheat(c, v) c.heat:set(v) end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "heat.ds"), 1);
  ComponentContainer* shaker = MakeAt("shaker", {0, 0, 0});
  auto* heat = Find<HeatComponent>(shaker);
  EXPECT_EQ(heat->mvHeat, 3.0f);
  auto set = [&](const VM::VarType& v) {
    VM::SetTable(&VM::maFullStack[0], shaker->GetTalmyrTable());
    VM::maFullStack[1] = v;
    DScriptMgr::Call(Id("setheat"), 2, kTagsResult);
  };
  VM::VarType n;
  VM::SetNumber(&n, 7.5f);
  set(n);
  EXPECT_EQ(heat->mvHeat, 7.5f);
  const int errors = VM::GetErrorCount();
  VM::VarType text;
  VM::SetUserdata(&text, 1);
  set(text);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_NE(std::strstr(VM::GetLastError(), "Error, syntax is heat:set(1.0)"), nullptr);
  EXPECT_EQ(heat->mvHeat, 7.5f);
  u8 word[4];
  heat->PersistenceSave(word);
  heat->PersistenceReset();
  EXPECT_EQ(heat->mvHeat, 3.0f);
  heat->PersistenceLoad(word);
  EXPECT_EQ(heat->mvHeat, 7.5f);
}

// A person's own container (its descriptor's archetype): its trigger knows
// the person, and its heat is the descriptor's heat factor rather than the
// component's own value, as long as the persons are given the setter.
TEST_F(TriggerTagTest, APersonsOwnContainerGivesOffItsHeatFactor) {
  PersonSimDesc desc{};
  PersonSimDesc_SetDefaults(&desc);
  desc.archetype = Id("shaker");
  desc.heatfactor = 0.5f;
  const V_t at{0, 0, 0};
  const auto heatOf = [](const PersonSim& p) {
    return static_cast<HeatComponent*>(p.mpContainer->GetComponentByType(HeatComponent::kType))->mvHeat;
  };

  PersonSim_SetHeatSetter(HeatComponent::SetFromPerson);
  PersonSim warm;
  warm.Create(&at, 0.0f, &desc, nullptr, 0, 0, 0, 0, 1, 0, 0, nullptr, nullptr, 0);
  PersonSim_SetHeatSetter(nullptr);
  PersonSim plain;
  plain.Create(&at, 0.0f, &desc, nullptr, 0, 0, 0, 0, 1, 0, 0, nullptr, nullptr, 0);
  ASSERT_NE(warm.mpContainer, nullptr);
  ASSERT_NE(plain.mpContainer, nullptr);

  EXPECT_FLOAT_EQ(heatOf(warm), 0.5f);
  EXPECT_FLOAT_EQ(heatOf(plain), 3.0f) << "without the setter the component keeps its own heat";
  const auto* trigger = static_cast<TriggerComponent*>(warm.mpContainer->GetComponentByType(TriggerComponent::kType));
  EXPECT_EQ(trigger->mpUser, &warm);
  warm.Destroy();
  plain.Destroy();
}

}  // namespace
