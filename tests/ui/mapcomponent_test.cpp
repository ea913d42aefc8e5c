// Map components on the minimap's list: messages put them on and take them
// off once, the list is ordered by sort key, the on-map flag travels with its
// container's saved state, and a reset follows the first parameter. The
// rectangle comes from the box around the container.
#include <gtest/gtest.h>

#include <vector>

#include "entity/componentcontainer.h"
#include "tests/physics/scene_fixture.h"
#include "ui/mapcomponent.h"
#include "ui/minimapelement.h"

namespace {

using scene::Id;

const char* const kArchetypes = R"(
<archetypes>
  <archetype name="shop">
    <component name="map" type="map">
      <bool name="0x8DDAF3EE" value="1"/>
      <crc32 name="0x8541406C" value="show"/>
      <crc32 name="0xF7BE9018" value="hide"/>
      <crc32 name="0x82660D72" value="icon_shop.png"/>
      <int name="0x62A6DC27" value="5"/>
      <boundbox name="0xB453E081" min="-2 0 -1" max="4 3 5"/>
    </component>
  </archetype>
  <archetype name="well">
    <component name="map" type="map">
      <crc32 name="0x8541406C" value="show"/>
      <crc32 name="0xF7BE9018" value="hide"/>
      <int name="0x62A6DC27" value="-3"/>
    </component>
  </archetype>
  <archetype name="gate">
    <component name="map" type="map">
      <crc32 name="0x8541406C" value="show"/>
      <int name="0x62A6DC27" value="2"/>
    </component>
  </archetype>
</archetypes>
)";

class MapComponentTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kArchetypes);
  }
  static MapComponent* Map(ComponentContainer* c) { return Find<MapComponent>(c); }
  static std::vector<s32> Keys() {
    std::vector<s32> keys;
    for (int i = 0; i < MinimapElement::GetNumMarks(); ++i) keys.push_back(MinimapElement::GetMark(i)->GetSortKey());
    return keys;
  }
};

TEST_F(MapComponentTest, TheRectangleComesFromTheBoxAroundTheContainer) {
  MapComponent* shop = Map(MakeAt("shop", {10, 0, 20}));
  ASSERT_NE(shop, nullptr);
  EXPECT_FLOAT_EQ(shop->mfCentreX, 11.0f);
  EXPECT_FLOAT_EQ(shop->mfCentreZ, 22.0f);
  EXPECT_FLOAT_EQ(shop->mfHalfX, 3.0f);
  EXPECT_FLOAT_EQ(shop->mfHalfZ, 3.0f);
  EXPECT_EQ(shop->GetIcon(), Id("icon_shop.png"));
}

TEST_F(MapComponentTest, MessagesPutAComponentOnTheMapOnce) {
  ComponentContainer* well = MakeAt("well", {0, 0, 0});
  MapComponent* map = Map(well);
  ASSERT_NE(map, nullptr);
  map->PersistenceReset();
  EXPECT_FALSE(map->IsOnMap());
  map->Message(Id("hide"));  // not listed: nothing
  EXPECT_EQ(MinimapElement::GetNumMarks(), 0);
  map->Message(Id("show"));
  map->Message(Id("show"));
  EXPECT_EQ(Keys(), (std::vector<s32>{-3}));
  map->Message(Id("other"));
  EXPECT_TRUE(map->IsOnMap());
  map->Message(Id("hide"));
  EXPECT_FALSE(map->IsOnMap());
  EXPECT_EQ(MinimapElement::GetNumMarks(), 0);
}

// Keys 5, -3 and 2 list as -3, 2, 5; removing -3 moves the last into its
// place until the next addition sorts again. A deleted component leaves.
TEST_F(MapComponentTest, TheListIsSortedByKeyAndARemovalFillsTheGapWithTheLast) {
  MapComponent* shop = Map(MakeAt("shop", {0, 0, 0}));
  MapComponent* well = Map(MakeAt("well", {0, 0, 0}));
  ComponentContainer* gate = MakeAt("gate", {0, 0, 0});
  for (MapComponent* m : {shop, well, Map(gate)}) m->Enable();
  EXPECT_EQ(Keys(), (std::vector<s32>{-3, 2, 5}));
  well->Disable();
  EXPECT_EQ(Keys(), (std::vector<s32>{5, 2}));
  well->Enable();
  EXPECT_EQ(Keys(), (std::vector<s32>{-3, 2, 5}));
  gate->Release();
  Frames(2);
  EXPECT_EQ(Keys(), (std::vector<s32>{-3, 5}));
}

// The flag is saved as one word with the container; a load puts the
// component back on the map (or off it); a reset follows the first parameter.
TEST_F(MapComponentTest, TheMarkTravelsWithTheSavedContainer) {
  ComponentContainer* well = MakeAt("well", {0, 0, 0});
  MapComponent* map = Map(well);
  map->Enable();
  std::vector<u8> saved(well->PersistenceSize());
  ASSERT_GE(saved.size(), 4u);
  well->PersistenceSave(saved.data());
  map->Disable();
  well->PersistenceLoad(saved.data());
  EXPECT_TRUE(map->IsOnMap());
  u8 word[4] = {0, 0, 0, 0};
  map->PersistenceLoad(word);
  EXPECT_FALSE(map->IsOnMap());
  map->PersistenceReset();
  EXPECT_FALSE(map->IsOnMap());  // "well" starts off the map
  MapComponent* shop = Map(MakeAt("shop", {0, 0, 0}));
  shop->PersistenceReset();
  EXPECT_TRUE(shop->IsOnMap());
  EXPECT_EQ(shop->PersistenceSave(word), word + 4);
  EXPECT_EQ(word[3], 1);
}

}  // namespace
