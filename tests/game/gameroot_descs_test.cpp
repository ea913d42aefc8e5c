// The descriptor types the game root registers read their records from text
// with the defaults and fix-ups the records promise.
#include "game/gameroot_descs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/ragdolldesc.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "game/gameroot.h"
#include "game/mcmgr_wii.h"
#include "game/mission.h"
#include "tests/core/nameid.h"
#include "ui/scrollcredits.h"
#include "ui/virtualkeyboardelement.h"

namespace {

using testnames::Id;

// Registering the game's descriptor types also brings up the descriptor manager, and TearDown
// destroys it, so no record passes from one test to the next. Tests feed text in with Add and read
// the resulting records with Find.
class GameRootDescs : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    // Every type registers, each once.
    testing::internal::CaptureStderr();
    Game_RegisterDesc();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(DescMgr::mpMgr, nullptr);
  }
  void TearDown() override { DescMgr::Destroy(); }

  // The text goes in as a writable copy with its length and no closing zero. The copy is gone when
  // Add returns, so the records read later cannot lean on it. A failed assertion here leaves only
  // Add; the null check after Find is what stops the test.
  static void Add(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "game.ddf"), 1);
  }
  // The cast is unchecked, so Record and type must belong together. The type is needed besides the
  // name: the title and credits worlds share ScreenWorldDesc but are registered under two ids.
  template <class Record>
  static const Record* Find(const char* name, u32 type) {
    return static_cast<const Record*>(DescMgr::FindName(name, static_cast<int>(type)));
  }
};

TEST_F(GameRootDescs, EveryTypeIsRegisteredWithItsRecordSize) {
  struct Case {
    u32 type;
    int size;
  };
  for (const Case c : {Case{kWorldDescTypeId, 32}, Case{kTitleScreenWorldDescTypeId, 292},
                       Case{kCreditsScreenWorldDescTypeId, 292}, Case{kMcMgr_WiiDescTypeId, 28},
                       Case{kMissionDescTypeId, 3516}, Case{kVirtualKeyboardElementDescTypeId, 124},
                       Case{kScrollCreditsDescTypeId, 144}, Case{kRagdollDescTypeId, 3968}}) {
    // Find reads the manager's memory as C++ structs, so a registered size that drifts from its
    // struct would put fields outside the record.
    EXPECT_EQ(DescMgr::TypeSize(c.type), c.size) << std::hex << c.type;
  }
}

TEST_F(GameRootDescs, RecordsTakeTheirDefaultsAndTheValuesGiven) {
  Add("<descriptors>\n"
      "<world name=\"harbour\"><settings caption=\"harbour_name\" mission=\"m01\"/>"
      "<levelselect selectable=\"1\"/></world>\n"
      "<titlescreenworld name=\"title\"><settings path=\"worlds/title\" file=\"title\"/>"
      "<ambient r=\"0.5\"/></titlescreenworld>\n"
      "<creditsscreenworld name=\"credits\"><settings endmission=\"end\"/></creditsscreenworld>\n"
      "<mission name=\"m01\"><settings citypath=\"cities/harbour\"/>"
      "<file name=\"a.ds\"/><file name=\"b.ds\"/><checkpoint marker=\"cp1\" savename=\"s1\"/></mission>\n"
      "<mcmgr_wii name=\"mcmgr_wii\"><text title=\"banner_title\"/></mcmgr_wii>\n"
      "</descriptors>\n");
  const auto* world = Find<WorldDesc>("harbour", kWorldDescTypeId);
  ASSERT_NE(world, nullptr);
  // References are kept as ids of the names, so they are compared with Id(...), while paths and
  // file names stay text.
  EXPECT_EQ(world->caption.get(), Id("harbour_name"));
  EXPECT_EQ(world->mission.get(), Id("m01"));
  // Not given in the text, so this is the default; the same goes for isnewgamestartworld below.
  EXPECT_EQ(world->sequence.get(), 1000.0f);
  EXPECT_EQ(world->selectable.get(), 1);
  EXPECT_EQ(world->isnewgamestartworld.get(), 0);

  const auto* title = Find<ScreenWorldDesc>("title", kTitleScreenWorldDescTypeId);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->path, "worlds/title");
  EXPECT_EQ(title->PlayerDesc.get(), Id("player"));
  EXPECT_EQ(title->r.get(), 0.5f);
  const auto* credits = Find<ScreenWorldDesc>("credits", kCreditsScreenWorldDescTypeId);
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(credits->endmission.get(), Id("end"));

  const auto* mission = Find<MissionDesc>("m01", kMissionDescTypeId);
  ASSERT_NE(mission, nullptr);
  EXPECT_STREQ(mission->citypath, "cities/harbour");
  // Repeated elements fill an array in the order of the text and are counted: two file elements
  // give a count of 2, with b.ds at index 1.
  EXPECT_EQ(mission->fileCount.get(), 2);
  EXPECT_STREQ(mission->file[1].name, "b.ds");
  EXPECT_EQ(mission->checkpointCount.get(), 1);
  EXPECT_EQ(mission->checkpoint[0].savename.get(), Id("s1"));
  EXPECT_EQ(mission->PlayerDesc.get(), 0x98197A65u);
  // The test makes no Fixup call, yet this default is already a fraction, about 0.392.
  EXPECT_FLOAT_EQ(mission->g.get(), 100.0f / 255.0f);

  const auto* banner = Find<McMgr_WiiDesc>("mcmgr_wii", kMcMgr_WiiDescTypeId);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->title.get(), Id("banner_title"));
  EXPECT_EQ(banner->icon_count.get(), 1);
  EXPECT_EQ(banner->icon_speed.get(), 0x4B0B990Fu);
}

TEST_F(GameRootDescs, FixUpsBringColoursAndAlphasFrom255To1) {
  Add("<descriptors>\n"
      "<virtualkeyboardelement name=\"keyboard\"><settings keyalpha=\"51\"/>"
      "<background width=\"0.25\" height=\"0.75\"/></virtualkeyboardelement>\n"
      "<scrollcredits name=\"scrollcredits\"><settings textcolor=\"255 0 51\"/></scrollcredits>\n"
      "</descriptors>\n");
  // Has to follow Add, as it works on the records already read. It takes keyalpha from 51 to
  // 51/255 = 0.2, and textcolor from 255 0 51 to 1.0, 0 and 0.2.
  DescMgr::Fixup();
  const auto* keyboard = Find<VirtualKeyboardElementDesc>("keyboard", kVirtualKeyboardElementDescTypeId);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_FLOAT_EQ(keyboard->keyalpha.get(), 0.2f);
  EXPECT_FLOAT_EQ(keyboard->keyselectedalpha.get(), 1.0f);
  // Sizes are not colours: the background's width and height must come through the fix-up as they
  // were given.
  EXPECT_EQ(keyboard->backgroundwidth.get(), 0.25f);
  EXPECT_EQ(keyboard->backgroundheight.get(), 0.75f);
  EXPECT_EQ(keyboard->standardmodel.get(), 1);
  const auto* roll = Find<ScrollCreditsDesc>("scrollcredits", kScrollCreditsDescTypeId);
  ASSERT_NE(roll, nullptr);
  EXPECT_FLOAT_EQ(roll->textcolor[0].get(), 1.0f);
  EXPECT_FLOAT_EQ(roll->textcolor[2].get(), 0.2f);
  EXPECT_FLOAT_EQ(roll->bgalpha.get(), 0.7f);
  EXPECT_FLOAT_EQ(roll->scrollrate.get(), 0.2f);
}

// A plain TEST that sets up no mission, so the query has to answer without one. Both 0 and
// 0x56D2ACC0 count as no mission here; an object with another id is inactive.
TEST(MissionMgr, WithNoMissionOnlyObjectsOfNoMissionAreActive) {
  EXPECT_EQ(MissionMgr::IsObjectActive(0), 1);
  EXPECT_EQ(MissionMgr::IsObjectActive(0x56D2ACC0), 1);
  EXPECT_EQ(MissionMgr::IsObjectActive(0x9067F23C), 0);
}

}  // namespace
