// The "player" descriptor: its defaults, a record read from text with its two
// lists and the colour fix-up, a binary record whose counts claim more
// elements than the record has room for, and binary files of the record's
// two layouts (with and without the tracers' trail) read with the records
// beside them.
#include "player/playerdesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/datafile.h"
#include "core/descfile.h"
#include "core/descmgr.h"
#include "host/bigendian.h"
#include "player/playerinput.h"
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

// A binary file of one "player" record (named "hero", its first size bytes
// of a record with every default, turnspeed 7, trail "streak") and one
// record of another registered type after it.
std::vector<u8> BinaryFile(u32 size) {
  PlayerDesc desc{};
  PlayerDesc_SetDefaults(&desc);
  desc.turnspeed = 7.0f;
  desc.trail = Id("streak");
  PlayerInputDesc input{};
  std::vector<u8> file(4);
  host::WriteBig<u32>(file.data(), DATAFILE_BINARY_MAGIC);
  auto add = [&file](u32 name, u32 type, const void* data, u32 bytes) {
    DescFileRecordHeader header{};
    header.nameId = name;
    header.typeId = type;
    header.ownsData = 1;
    header.dataSize = bytes;
    const auto* h = reinterpret_cast<const u8*>(&header);
    file.insert(file.end(), h, h + sizeof header);
    const auto* d = static_cast<const u8*>(data);
    file.insert(file.end(), d, d + bytes);
  };
  std::vector<u8> record(std::max<size_t>(size, sizeof desc));  // a longer record ends in zeros
  std::memcpy(record.data(), &desc, sizeof desc);
  add(Id("hero"), kPlayerDescTypeId, record.data(), size);
  add(Id("remote"), kPlayerInputDescTypeId, &input, sizeof input);
  return file;
}

TEST_F(PlayerDescTest, BinaryFilesOfBothLayoutsAreReadTheOlderWithoutATrail) {
  ASSERT_TRUE(PlayerInputDesc_Register());
  const struct {
    u32 size;
    bool read;
    u32 trail;
  } cases[] = {
      {sizeof(PlayerDesc), true, Id("streak")},
      {kPlayerDescSizeWithoutTrail, true, 0u},
      {kPlayerDescSizeWithoutTrail - 4, false, 0u},
      {sizeof(PlayerDesc) + 4, false, 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<u8> file = BinaryFile(c.size);
    std::vector<char> buffer(file.begin(), file.end());
    ASSERT_EQ(DescMgr::LoadFile(buffer.data(), static_cast<int>(buffer.size()), "player.ddf"), c.read ? 1 : 0);
    const auto* d = static_cast<const PlayerDesc*>(DescMgr::FindName("hero", static_cast<int>(kPlayerDescTypeId)));
    const void* remote = DescMgr::FindName("remote", static_cast<int>(kPlayerInputDescTypeId));
    if (!c.read) {
      EXPECT_EQ(d, nullptr);
      EXPECT_EQ(remote, nullptr) << "a refused file loads none of its records";
      continue;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_NE(remote, nullptr);
    EXPECT_EQ(d->turnspeed.get(), 7.0f);
    EXPECT_EQ(d->slingshotArchetype.get(), 0xE9C686DEu) << "the last field of the older layout";
    EXPECT_EQ(d->trail.get(), c.trail);
    DescMgr::Flush(0);
  }
}

}  // namespace
