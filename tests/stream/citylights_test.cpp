// Lights placed in a streamed city: the light component of an object switches
// the light record of the object's instance in and out of the light manager,
// on its messages and when its cell lets the object go.
#include <gtest/gtest.h>

#include <vector>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "render/components/lightcomponent.h"
#include "render/extlightmgr.h"
#include "render/light.h"
#include "render/lightmgr.h"
#include "stream/citygrid.h"
#include "stream/citymgr.h"
#include "tests/core/nameid.h"
#include "tests/stream/city_test_city.h"
#include "tools/discwriter/lightwriter.h"
#include "tools/discwriter/rominstancewriter.h"

namespace citytest {
namespace {

using testnames::Id;

// "street": on after a reset; "porch": off until told; both switch on "dusk"
// and off on "dawn".
constexpr char kLightArchetypes[] = R"(<archetypes>
  <archetype name="street"><component name="light" type="light">
    <bool name="isActive" value="1"/>
    <crc32 name="0x8541406C" value="dusk"/><crc32 name="0xF7BE9018" value="dawn"/>
  </component></archetype>
  <archetype name="porch"><component name="light" type="light">
    <crc32 name="0x8541406C" value="dusk"/><crc32 name="0xF7BE9018" value="dawn"/>
  </component></archetype>
</archetypes>)";

// Four cells in a row: from the last one the first is let go.
constexpr char kCity[] =
    "city cities/lit/lit\ngrid 4 1 100\n"
    "cell 0 0\n"
    "  instance lamp 50 6 40 archetype street light 1 0.75 0.5 3 25\n"
    "  instance door 60 2 50 archetype porch light 0.5 0.5 1 1 8 external\n"
    "  instance unlit 40 2 50 archetype street\n"
    "cell 1 0\n  instance post_1 150 0 50\n"
    "cell 2 0\n  instance post_2 250 0 50\n"
    "cell 3 0\n  instance post_3 350 0 50\n";

class CityLightsTest : public CityTest {
 protected:
  void SetUp() override {
    CityTest::SetUp();
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(LightComponent::kType), &LightComponentFactory::mFactory);
    ASSERT_GT(ArchetypeMgr::ParseFile(kLightArchetypes, static_cast<int>(sizeof kLightArchetypes - 1), "lights.at"),
              0);
    ASSERT_NE(LightMgr::Create(), nullptr);
  }
  void TearDown() override {
    CityTest::TearDown();
    LightMgr::Destroy();
  }

  ComponentContainer* Object(const char* name) const {
    const CityGridInstance* instance = GridDefinition_FindInstanceIndex(grid, Id(name));
    return instance != nullptr ? instance->object.get() : nullptr;
  }
  LightComponent* LightOf(const char* name) const {
    ComponentContainer* object = Object(name);
    return object ? static_cast<LightComponent*>(object->GetComponentByType(LightComponent::kType)) : nullptr;
  }
  // The lights with the manager.
  static std::vector<const Light*> Registered() {
    std::vector<const Light*> lights;
    for (int i = 0; i < LightMgr::snTriggers; ++i) lights.push_back(LightMgr::sapTriggers[i]->mpLight);
    return lights;
  }
};

TEST_F(CityLightsTest, APlacedLightIsWithTheLightManagerWhileItsComponentIsOnAndItsCellHeld) {
  Build(kCity);
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0)));
  LightComponent* lamp = LightOf("lamp");
  LightComponent* door = LightOf("door");
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(door, nullptr);

  // The street lamp is on from its reset, with the record the city placed.
  ASSERT_NE(lamp->GetLight(), nullptr);
  EXPECT_TRUE(lamp->IsOn());
  EXPECT_FALSE(door->IsOn());
  EXPECT_EQ(Registered(), std::vector<const Light*>{lamp->GetLight()});
  const Light& light = *lamp->GetLight();
  EXPECT_EQ((std::vector<f32>{light.position[0], light.position[1], light.position[2], light.position[3]}),
            (std::vector<f32>{50, 6, 40, 1}));
  EXPECT_EQ((std::vector<f32>{light.colour[0], light.colour[1], light.colour[2]}), (std::vector<f32>{1, 0.75f, 0.5f}));
  EXPECT_EQ(light.nearRadius.get(), 3.0f);
  EXPECT_EQ(light.farRadius.get(), 25.0f);
  EXPECT_NE(light.flags.get() & LIGHT_FLAG_REGISTERED, 0u);

  // Messages switch them; a second one changes nothing.
  Object("door")->SendMsg(Id("dusk"), 0);
  Object("door")->SendMsg(Id("dusk"), 0);
  EXPECT_EQ(Registered(), (std::vector<const Light*>{lamp->GetLight(), door->GetLight()}));
  ASSERT_NE(ExtLightMgr::FindLight(Id("door")), nullptr) << "the external light of the door's name";
  EXPECT_TRUE(ExtLightMgr::FindLight(Id("door"))->IsOn());
  Object("lamp")->SendMsg(Id("dawn"), 0);
  Object("lamp")->SendMsg(Id("dawn"), 0);
  EXPECT_EQ(Registered(), std::vector<const Light*>{door->GetLight()});
  Object("lamp")->SendMsg(Id("dusk"), 0);
  EXPECT_EQ(Registered().size(), 2u);

  // An object whose record holds no light has none to switch.
  LightComponent* unlit = LightOf("unlit");
  ASSERT_NE(unlit, nullptr);
  EXPECT_EQ(unlit->GetLight(), nullptr);
  Object("unlit")->SendMsg(Id("dusk"), 0);
  EXPECT_FALSE(unlit->IsOn());
  EXPECT_EQ(Registered().size(), 2u);

  // Far away, the first cell lets its objects go and their lights leave.
  for (int column = 1; column < 4; ++column) ASSERT_TRUE(Settle(Centre(column, 0))) << column;
  EXPECT_EQ(Object("lamp"), nullptr);
  EXPECT_TRUE(Registered().empty());
  EXPECT_EQ(ExtLightMgr::FindLight(Id("door")), nullptr);

  // Back again, the lamp is on from its reset and the door off.
  for (int column = 2; column >= 0; --column) ASSERT_TRUE(Settle(Centre(column, 0))) << column;
  ASSERT_NE(LightOf("lamp"), nullptr);
  EXPECT_EQ(Registered(), std::vector<const Light*>{LightOf("lamp")->GetLight()});
  ASSERT_TRUE(ShutDown());
  EXPECT_TRUE(Registered().empty());
}

TEST(InstanceLight, ALightEntryTooShortForALightIsNone) {
  discwriter::LightDesc desc;
  desc.farRadius = 10;
  for (const size_t bytes : {sizeof(Light), sizeof(Light) - 4, size_t{0}}) {
    discwriter::RomInstanceWriter writer(Id("lamp"), 0);
    std::vector<u8> data = discwriter::LightRecordBytes(desc);
    data.resize(bytes);
    writer.Entry(ROMINSTANCE_ENTRY_LIGHT, data);
    const std::vector<u8> record = writer.Bytes();
    const Light* light = Light_OfInstance(reinterpret_cast<const RomInstance*>(record.data()));
    if (bytes == sizeof(Light)) {
      ASSERT_NE(light, nullptr);
      EXPECT_EQ(light->farRadius.get(), 10.0f);
    } else {
      EXPECT_EQ(light, nullptr) << bytes << " bytes";
    }
  }
}

}  // namespace
}  // namespace citytest
