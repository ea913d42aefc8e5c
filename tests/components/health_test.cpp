// The health component in a world of containers: regeneration up to full,
// the death message sent once, the messages, damage and its switches, the
// script class and the saved state.
#include <gtest/gtest.h>

#include <cstring>

#include "components/healthcomponent.h"
#include "entity/componentcontainer.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::CountMessages;
using scene::Id;

constexpr int kResult = 40;

const char* const kHealthArchetypes = R"(
<archetypes>
  <archetype name="barrel">
    <component name="log" type="msglog"/>
    <component name="health" type="health">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="wake"/>
      <crc32 name="stopmessage" value="sleep"/>
      <crc32 name="0x9A666965" value="refill"/>
      <float name="damagefactor" value="1"/>
      <crc32 name="0x882C4FC5" value="dead"/>
      <float name="0x71702D17" value="0.5"/>
    </component>
  </archetype>
  <archetype name="crate">
    <component name="log" type="msglog"/>
    <component name="health" type="health">
      <crc32 name="startmessage" value="wake"/>
      <float name="damagefactor" value="2"/>
      <crc32 name="0x882C4FC5" value="dead"/>
    </component>
  </archetype>
</archetypes>
)";

class HealthTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kHealthArchetypes);
  }
  static HealthComponent* Health(ComponentContainer* c) { return Find<HealthComponent>(c); }
};

// Health 0.3 regenerating 0.5 a second for 2 seconds is full, not 1.3; a
// negative health dies at the next update, sending the death message once.
TEST_F(HealthTest, RegeneratesToFullAndDiesOnce) {
  ComponentContainer* barrel = MakeAt("barrel", {0, 0, 0});
  HealthComponent* h = Health(barrel);
  h->mvHealth = 0.3f;
  Frame(1.0f);
  EXPECT_FLOAT_EQ(h->GetHealth(), 0.8f);
  Frame(1.0f);
  EXPECT_FLOAT_EQ(h->GetHealth(), 1.0f);

  h->SubHealth(1.4f);  // -0.4: death waits for the update
  EXPECT_FLOAT_EQ(h->GetHealth(), -0.4f);
  EXPECT_EQ(CountMessages("dead"), 0);
  Frame(0.1f);  // regenerates to -0.35, still dead
  EXPECT_EQ(CountMessages("dead"), 1);
  EXPECT_FALSE(h->IsActive());
  h->SubHealth(1.0f);  // inactive: no damage, no regeneration, no second death
  Frames(5);
  EXPECT_EQ(CountMessages("dead"), 1);
  EXPECT_NEAR(h->GetHealth(), -0.35f, 1e-6f);
}

// Start, stop and refill each act on their own; a refill revives nothing; the
// damage factor scales damage and an inactive object takes none.
TEST_F(HealthTest, MessagesSwitchAndRefill) {
  ComponentContainer* crate = MakeAt("crate", {0, 0, 0});
  HealthComponent* h = Health(crate);
  EXPECT_FALSE(h->IsActive());  // isactive 0
  h->SubHealth(0.1f);
  EXPECT_EQ(h->GetHealth(), 1.0f);
  crate->SendMsg(Id("wake"), 0);
  h->SubHealth(0.1f);
  EXPECT_FLOAT_EQ(h->GetHealth(), 0.8f);  // times 2

  ComponentContainer* barrel = MakeAt("barrel", {5, 0, 0});
  HealthComponent* b = Health(barrel);
  b->SubHealth(2.0f);
  Frame();
  ASSERT_FALSE(b->IsActive());
  barrel->SendMsg(Id("refill"), 0);
  EXPECT_EQ(b->GetHealth(), 1.0f);
  EXPECT_FALSE(b->IsActive()) << "a refill alone leaves the dead inactive";
  barrel->SendMsg(Id("wake"), 0);
  EXPECT_TRUE(b->IsActive());
  barrel->SendMsg(Id("sleep"), 0);
  EXPECT_FALSE(b->IsActive());
}

// health:set revives a dead object with the value given; a string is refused
// with the syntax message and changes nothing; health:get reads it.
TEST_F(HealthTest, ScriptsSetAndGetTheHealth) {
  const char* source =
      "function sethealth(c, v) c.health:set(v) end\n"
      "function gethealth(c) return c.health:get() end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "health.ds"), 1);
  ComponentContainer* barrel = MakeAt("barrel", {0, 0, 0});
  HealthComponent* h = Health(barrel);
  h->SubHealth(2.0f);
  Frame();
  ASSERT_FALSE(h->IsActive());

  auto set = [&](const VM::VarType& v) {
    VM::SetTable(&VM::maFullStack[0], barrel->GetTalmyrTable());
    VM::maFullStack[1] = v;
    DScriptMgr::Call(Id("sethealth"), 2, kResult);
  };
  VM::VarType half;
  VM::SetNumber(&half, 0.5f);
  set(half);
  EXPECT_TRUE(h->IsActive());
  EXPECT_EQ(h->GetHealth(), 0.5f);

  const int errors = VM::GetErrorCount();
  VM::VarType text;
  VM::SetUserdata(&text, 12);
  set(text);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_NE(std::strstr(VM::GetLastError(), "Error, syntax is health:set(1.0)"), nullptr) << VM::GetLastError();
  EXPECT_EQ(h->GetHealth(), 0.5f);

  VM::SetTable(&VM::maFullStack[0], barrel->GetTalmyrTable());
  DScriptMgr::Call(Id("gethealth"), 1, kResult);
  EXPECT_EQ(VM::maFullStack[kResult].type, VM::TYPE_NUMBER);
  EXPECT_EQ(VM::maFullStack[kResult].GetNumber(), 0.5f);
}

// The saved state is active and health, big-endian; a reset fills up and
// switches as `isactive` says.
TEST_F(HealthTest, SavesActiveAndHealth) {
  ComponentContainer* barrel = MakeAt("barrel", {0, 0, 0});
  HealthComponent* h = Health(barrel);
  h->mvHealth = 0.25f;
  u8 saved[8];
  ASSERT_EQ(h->PersistenceSize(), 8u);
  EXPECT_EQ(h->PersistenceSave(saved), saved + 8);
  const u8 expected[8] = {0, 0, 0, 1, 0x3E, 0x80, 0, 0};
  EXPECT_EQ(std::memcmp(saved, expected, 8), 0);
  h->PersistenceReset();
  EXPECT_EQ(h->GetHealth(), 1.0f);
  saved[3] = 0;
  EXPECT_EQ(h->PersistenceLoad(saved), saved + 8);
  EXPECT_FALSE(h->IsActive());
  EXPECT_EQ(h->GetHealth(), 0.25f);
  h->PersistenceReset();
  EXPECT_TRUE(h->IsActive());
}

}  // namespace
