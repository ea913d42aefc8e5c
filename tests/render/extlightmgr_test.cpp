// External lights: meshes and light components meeting at a light's
// controller, the state a mesh takes when it arrives, the controllers' life,
// and the script switch.
#include "render/extlightmgr.h"

#include "render/core/mesh3d.h"
#include "tests/render/meshfixture.h"
#include "tests/script/scripttest.h"

namespace {

using discwriter::MeshDescription;

constexpr u32 kLamp = 0x1A;
constexpr u32 kSign = 0x2B;

// The order of the names matters: the light at index i drives bit i of the mesh's lightState.
MeshDescription LitBy(std::vector<u32> lights) {
  MeshDescription m;
  m.vertices.resize(4);
  m.colours = true;
  m.lights = std::move(lights);
  return m;
}

class ExtLightTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ExtLightMgr::Create();
  }
  void TearDown() override {
    // The light manager goes before the script side it was set up on, in reverse order of SetUp.
    ExtLightMgr::Destroy();
    ScriptTest::TearDown();
  }
};

TEST_F(ExtLightTest, SwitchingALightMovesEveryMeshItLightsAndLateMeshesTakeItsState) {
  // The lamp has index 1 in the house and index 0 in the shed, so one switch must set 0b10 in one
  // mesh and 0b1 in the other.
  LoadedMesh house(LitBy({kSign, kLamp}));
  LoadedMesh shed(LitBy({kLamp}));
  ExtLightMgr::AddMesh(house.Mesh());
  ExtLightContoller* lamp = ExtLightMgr::AddLight(kLamp);
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp, ExtLightMgr::AddLight(kLamp)) << "one controller a name";

  lamp->SetState(1);
  EXPECT_EQ(house.Mesh()->lightState, 0b10) << "the lamp is the house's second light";
  // A mesh arriving after the switch shows the light's state at once.
  ExtLightMgr::AddMesh(shed.Mesh());
  EXPECT_EQ(shed.Mesh()->lightState, 0b1);

  // The other light of the house combines with the lamp's state.
  ExtLightMgr::AddLight(kSign)->SetState(1);
  EXPECT_EQ(house.Mesh()->lightState, 0b11);
  // Only the lamp's bit is cleared: 0b11 becomes 0b01 and the sign stays lit.
  lamp->SetState(0);
  EXPECT_EQ(house.Mesh()->lightState, 0b01);
  EXPECT_EQ(shed.Mesh()->lightState, 0);
  EXPECT_EQ(ExtLightMgr::GetNumMeshes(), 2);
}

TEST_F(ExtLightTest, AMeshBeforeAnyComponentKeepsItsOwnStateAndAResumedMeshShowsTheSwitchItMissed) {
  LoadedMesh house(LitBy({kLamp}));
  house.Mesh()->lightState = 0;
  // Sets bit 0 by hand, with no controller involved, so there is a state that AddMesh could
  // wrongly overwrite.
  Mesh3d_SetExtLightState(house.Mesh(), 0, 1);
  ExtLightMgr::AddMesh(house.Mesh());
  EXPECT_EQ(house.Mesh()->lightState, 1) << "no registered light: nothing is applied";

  const ExtLightContoller* lamp = ExtLightMgr::AddLight(kLamp);
  lamp->SetState(1);
  ExtLightMgr::RemoveMesh(house.Mesh());  // suspended
  lamp->SetState(0);
  EXPECT_EQ(house.Mesh()->lightState, 1) << "a suspended mesh is not touched";
  ASSERT_EQ(ExtLightMgr::FindLight(kLamp), lamp) << "the registered light outlives its only mesh";
  ExtLightMgr::AddMesh(house.Mesh());  // resumed
  // The mesh still held 1 from before its removal; adding it again applies the controller's
  // present state, 0.
  EXPECT_EQ(house.Mesh()->lightState, 0);
}

TEST_F(ExtLightTest, AControllerLivesWhileItIsRegisteredOrLightsAMesh) {
  LoadedMesh house(LitBy({kLamp}));
  ExtLightMgr::AddMesh(house.Mesh());
  ExtLightMgr::AddLight(kLamp);
  // Two things hold a controller: its registration and the meshes that name it. Here the
  // registration goes first and the mesh keeps it alive; once the mesh leaves too, the lookup
  // finds nothing.
  ExtLightMgr::RemoveLight(kLamp);
  ASSERT_NE(ExtLightMgr::FindLight(kLamp), nullptr) << "still named by the house";
  EXPECT_FALSE(ExtLightMgr::FindLight(kLamp)->IsRegistered());
  ExtLightMgr::RemoveMesh(house.Mesh());
  EXPECT_EQ(ExtLightMgr::FindLight(kLamp), nullptr);

  ExtLightMgr::AddLight(kSign);
  // With no mesh naming the sign, dropping the registration is enough to end the controller at
  // once.
  ExtLightMgr::RemoveLight(kSign);
  EXPECT_EQ(ExtLightMgr::FindLight(kSign), nullptr);
  ExtLightMgr::RemoveLight(0x999);  // never known: nothing
  EXPECT_EQ(ExtLightMgr::GetNumMeshes(), 0);
}

TEST_F(ExtLightTest, TheTableKnowsFiftyNamesAndDestroyFreesWhatIsStillRegistered) {
  // Names 1 to 50 fill the table. 0x51 is 81, outside that run, so it really is a new name and not
  // a second request for a known one.
  for (u32 name = 1; name <= ExtLightMgr::kMaxLights; ++name) ASSERT_NE(ExtLightMgr::AddLight(name), nullptr);
  EXPECT_EQ(ExtLightMgr::AddLight(0x51), nullptr) << "the fifty-first name is dropped";
  // The unknown name keeps its index in the mesh's list, so light 3 is still the second light and
  // sets bit 1.
  LoadedMesh house(LitBy({0x51, 3}));
  ExtLightMgr::AddMesh(house.Mesh());
  ExtLightMgr::AddLight(3)->SetState(1);
  EXPECT_EQ(house.Mesh()->lightState, 0b10) << "the known light still switches";
  ExtLightMgr::RemoveMesh(house.Mesh());
  // The fixture's Destroy frees fifty controllers; the sanitizer sees a leak otherwise.
}

TEST_F(ExtLightTest, ScriptsSwitchAKnownLightByNameAndIgnoreOtherArguments) {
  ExtLightMgr::RegisterTalmyrFunctions();
  LoadedMesh house(LitBy({kLamp}));
  ExtLightMgr::AddMesh(house.Mesh());
  ExtLightMgr::AddLight(kLamp);
  // Light names reach the function as userdata, not as script numbers.
  auto name = [](u32 id) {
    VM::VarType v;
    VM::SetUserdata(&v, id);
    return v;
  };
  struct Case {
    VM::VarType light, state;
    u8 expected;
  };
  // The cases share one mesh and run in order. Fractions are cut off, so 1.9 switches on and 0.5
  // off, and 2 counts as on. The last two ask for off but must leave that 1 standing: 26 equals
  // kLamp yet is a plain number, and 0x777 names no light.
  for (const Case& c : {Case{name(kLamp), scripttest::Num(1.9f), 1}, Case{name(kLamp), scripttest::Num(0.5f), 0},
                        Case{name(kLamp), scripttest::Num(2.0f), 1}, Case{scripttest::Num(26), scripttest::Num(0), 1},
                        Case{name(0x777), scripttest::Num(0), 1}}) {
    EXPECT_EQ(Call("extlightmgr_setlight", {c.light, c.state}).type, VM::TYPE_NIL);
    EXPECT_EQ(house.Mesh()->lightState, c.expected) << c.state.GetNumber();
  }
}

}  // namespace
