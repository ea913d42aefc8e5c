// The "player" descriptor: its defaults, a record read from text with its two
// lists and the colour fix-up, and a binary record whose counts claim more
// elements than the record has room for.
#include "player/playerdesc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "host/bigendian.h"
#include "tests/core/nameid.h"

namespace {

using testnames::Id;

class PlayerDescTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(PlayerDesc_Register());
  }
  void TearDown() override { DescMgr::Destroy(); }
};

TEST_F(PlayerDescTest, ARecordFromTextHasItsRowsListsAndColourFixedUp) {
  const std::string text =
      "<descriptors>\n<player name=\"hero\"><person persondesc=\"body\"/><face anglethreshold=\"20\"/>"
      "<aimcurve input=\"0.5\" response=\"0.25\"/><aimcurve input=\"1\" response=\"1\"/>"
      "<startattacks attackdef=\"punch\"/><tracers color=\"255 51 0\"/></player>\n</descriptors>\n";
  ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "player.ddf"), 1);
  DescMgr::Fixup();
  const auto* d = static_cast<const PlayerDesc*>(DescMgr::FindName("hero", static_cast<int>(kPlayerDescTypeId)));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->persondesc.get(), Id("body"));
  EXPECT_NEAR(d->anglethreshold.get(), 20 * 0.017453292f, 1e-6f);  // degrees in the text
  ASSERT_EQ(PlayerDesc_AimCurveCount(*d), 2);
  EXPECT_EQ(d->aimcurve[1].response.get(), 1.0f);
  ASSERT_EQ(PlayerDesc_StartAttackCount(*d), 1);
  EXPECT_EQ(d->startattacks[0].get(), Id("punch"));
  EXPECT_NEAR(d->color[0].get(), 1.0f, 1e-6f);
  EXPECT_NEAR(d->color[1].get(), 0.2f, 1e-6f);
  // Rows the text leaves out keep their defaults.
  EXPECT_EQ(d->turnspeed.get(), 5.0f);
  EXPECT_EQ(d->acc.get(), 1000.0f);
  EXPECT_EQ(d->basetime.get(), 15.0f);
  EXPECT_EQ(d->slingshotArchetype.get(), 0xE9C686DEu);
}

TEST_F(PlayerDescTest, CountsPastTheListsAreClamped) {
  PlayerDesc desc{};
  PlayerDesc_SetDefaults(&desc);
  desc.aimcurveCount = 1000;
  desc.startattacksCount = 9;
  EXPECT_EQ(PlayerDesc_AimCurveCount(desc), kPlayerAimCurvePoints);
  EXPECT_EQ(PlayerDesc_StartAttackCount(desc), kPlayerStartAttacks);
  desc.startattacksCount = -3;
  EXPECT_EQ(PlayerDesc_StartAttackCount(desc), 0);
}

}  // namespace
