// The sound descriptors: the two record types and the two readers that fill
// the sound manager while the text is read.
#include <gtest/gtest.h>

#include "core/descmgr.h"
#include "sound/soundbank.h"
#include "sound/sounddesc.h"
#include "sound/soundinfo.h"
#include "tests/sound/soundfixture.h"
#include "tools/discwriter/descwriter.h"

namespace {

using namespace Halvoran;
using namespace Halvoran::Sound;

using soundtest::Id;

// Names come out as CRC values, while categories and the ducker's source and dest stay text. The
// indices follow the order of the rows: music is the third group, so groups[2].
TEST_F(SoundTest, SettingsAndEventGroupsRecordsReadFromText) {
  LoadDescriptors(kSoundDescriptors);
  const SoundSettingsDesc* settings = SoundDesc_FindSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->soundbankmem, 1000000);
  ASSERT_EQ(settings->numGroups, 4u);
  EXPECT_EQ(settings->groups[2].name, Id("music").Value());
  EXPECT_STREQ(settings->groups[3].category, "speech");
  ASSERT_EQ(settings->numDuckers, 1u);
  EXPECT_STREQ(settings->duckers[0].source, "dialog");
  EXPECT_STREQ(settings->duckers[0].dest, "music | sfx");
  EXPECT_EQ(settings->duckers[0].release, 1.0f);
  const SfxEventGroupsDesc* groups = SoundDesc_FindEventGroups();
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(groups->numGroups, 3u);
  EXPECT_EQ(groups->groups[1].name, Id("effects").Value());
  EXPECT_EQ(groups->groups[1].index, 1);
  EXPECT_EQ(groups->groups[1].isStatic, 1);
  // The cutscene row has no static attribute, and a missing one reads as 0.
  EXPECT_EQ(groups->groups[2].isStatic, 0);
}

TEST_F(SoundTest, SettingsDefaultsAndTheBinaryFormGiveTheSameRecord) {
  // There is no banks row and the ducker gives only its source, so the memory size, factor and
  // attack checked below can come only from the reader's defaults.
  LoadDescriptors("<soundsettings name=\"soundsettings\"><ducker source=\"sfx\"/></soundsettings>");
  const SoundSettingsDesc* fromText = SoundDesc_FindSettings();
  ASSERT_NE(fromText, nullptr);
  EXPECT_EQ(fromText->soundbankmem, 512000);
  EXPECT_EQ(fromText->duckers[0].factor, 0.5f);
  EXPECT_EQ(fromText->duckers[0].attack, 0.2f);
  // Copied by value before Flush(0), since the pointer into the descriptors must not be relied on
  // after it.
  const SoundSettingsDesc copy = *fromText;
  DescMgr::Flush(0);
  discwriter::DescFileWriter writer;
  writer.Add("soundsettings", "soundsettings", 0, copy);
  std::vector<u8> bytes = writer.Bytes();
  ASSERT_EQ(DescMgr::LoadFile(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), "s.ddf"), 1);
  ASSERT_NE(SoundDesc_FindSettings(), nullptr);
  // Compares the whole record byte by byte, so unused group and ducker slots and any padding have
  // to match as well.
  EXPECT_EQ(std::memcmp(SoundDesc_FindSettings(), &copy, sizeof copy), 0);
}

TEST_F(SoundTest, BankRowsAddBanksToTheManager) {
  // Only the names and sizes count here, not the contents. A row gives no extension: the sfx.fev
  // on the disc makes its bank an event project. The sizes 64 and 1000 differ, so each bank shows
  // which file it found.
  Write("sound/sfx.fev", std::vector<u8>(64, 0));
  Write("sound/ambient.wii", std::vector<u8>(1000, 0));
  Mount();
  // Only rows directly under sfxbanks count: the one inside somethingelse adds no bank. The flags
  // are written as on and 1 here, and both read as true.
  LoadDescriptors(R"(<sfxbanks name="banks">
  <sfxbank name="SFX" folder_wii="sound" file="sfx" alwaysloaded="on"/>
  <somethingelse><sfxbank name="hidden" folder_wii="sound" file="x"/></somethingelse>
  <sfxbank name="ambient" folder_wii="Sound" file="AMBIENT" streamed="1"/>
</sfxbanks>
<sfxbanks name="more"/>)");
  SoundMgr* mgr = Mgr();
  EXPECT_EQ(mgr->GetNumBanks(), 2);
  const SoundBank* sfx = mgr->GetBank(Id("sfx"));
  ASSERT_NE(sfx, nullptr);
  EXPECT_TRUE(sfx->IsEventProject());
  EXPECT_TRUE(sfx->IsAlwaysLoaded());
  EXPECT_FALSE(sfx->IsStreamed());
  EXPECT_EQ(sfx->GetFileSize(), 64u);
  EXPECT_STREQ(sfx->GetFileName(), "sfx.fev");
  const SoundBank* ambient = mgr->GetBank(Id("ambient"));
  ASSERT_NE(ambient, nullptr);
  EXPECT_FALSE(ambient->IsEventProject());
  EXPECT_TRUE(ambient->IsStreamed());
  EXPECT_STREQ(ambient->GetFolder(), "sound");  // texts are lower-cased
  EXPECT_STREQ(ambient->GetFileName(), "ambient.wii");
  EXPECT_EQ(ambient->GetFileSize(), 1000u);
  EXPECT_EQ(mgr->GetBank(Id("hidden")), nullptr);
  // The block's record carries no data; it is found by the block's name.
  EXPECT_NE(DescMgr::FindID(static_cast<int>(Id("banks").Value()), static_cast<int>(kSfxBanksTypeId)), nullptr);
  EXPECT_NE(DescMgr::FindID(static_cast<int>(Id("more").Value()), static_cast<int>(kSfxBanksTypeId)), nullptr);
}

TEST_F(SoundTest, LongBankTextsAreCutWithAWarning) {
  testing::internal::CaptureStderr();
  LoadDescriptors(R"(<sfxbanks name="banks">
  <sfxbank name="long" folder_wii="a_folder_name_that_is_long" file="toolongname"/>
</sfxbanks>)");
  const std::string log = testing::internal::GetCapturedStderr();
  const SoundBank* bank = Mgr()->GetBank(Id("long"));
  ASSERT_NE(bank, nullptr);
  EXPECT_STREQ(bank->GetFolder(), "a_folder_name_that");  // 18 characters
  // The base name is cut before the extension goes on: toolongname, 11 characters, becomes
  // toolongn and then toolongn.wii.
  EXPECT_STREQ(bank->GetFileName(), "toolongn.wii");      // a base name of 8
  EXPECT_NE(log.find("longer than"), std::string::npos) << log;
}

TEST_F(SoundTest, SoundRowsFillTheSoundTable) {
  // A group row is a marker, not a container: it holds for the sounds after it until the next
  // group row. The closing tag after theme therefore changes nothing, and the sound named after
  // still belongs to sfx.
  LoadDescriptors(R"(<sounds name="sounds">
  <sound name="early" id="4" bank="sfx"/>
  <group name="sfx"/>
  <sound name="bang" id="1" bank="sfx" isloop="yes" subtitle="Sub_Bang" falloffstart="2" falloffend="20"/>
  <sound name="noid" bank="sfx"/>
  <sound name="theme" id="-1" file="Music_01" bank="ignored"/>
  </group>
  <sound name="after" id="2" bank="sfx" file="ignored"/>
  <group name="dialog"/>
  <sound name="bang" id="9" bank="other"/>
</sounds>)");
  SoundMgr* mgr = Mgr();
  struct Expected {
    const char* name;
    s32 index;
    const char* group;  // null: group 0
    const char* bank;   // the bank, or the file of a single-file sound
  };
  // With id -1 the sound is a file of its own, so theme takes music_01 and ignores its bank; with
  // id 2, the sound named after keeps its bank and drops the file. A row with no id gets index 0.
  const Expected expected[] = {
      {"early", 4, nullptr, "sfx"}, {"bang", 1, "sfx", "sfx"},          {"noid", 0, "sfx", "sfx"},
      {"theme", -1, "sfx", "music_01"}, {"after", 2, "sfx", "sfx"},
  };
  for (const Expected& e : expected) {
    const SoundInfo* info = mgr->GetSoundInfo(Id(e.name));
    ASSERT_NE(info, nullptr) << e.name;
    EXPECT_EQ(info->GetIndex(), e.index) << e.name;
    EXPECT_EQ(info->GetGroupName(), e.group != nullptr ? Id(e.group) : Crc32()) << e.name;
    EXPECT_EQ(info->GetBankName(), Id(e.bank)) << e.name;
  }
  const SoundInfo* bang = mgr->GetSoundInfo(Id("bang"));
  EXPECT_EQ(bang->IsLoop(), 1);  // the first definition stays
  EXPECT_EQ(bang->GetSubtitle(), Id("sub_bang"));
  EXPECT_EQ(bang->GetFalloffStart(), 2.0f);
  EXPECT_EQ(bang->GetFalloffEnd(), 20.0f);
  EXPECT_STREQ(mgr->GetSoundInfo(Id("theme"))->GetFileName(), "music_01");
  EXPECT_STREQ(mgr->GetSoundInfo(Id("after"))->GetFileName(), "");
}

TEST_F(SoundTest, SoundBeforeAnyGroupNeverBecomesReady) {
  // Neither file is written to the disc, so the two sounds differ only in whether a group row came
  // before them: early keeps group 0, which the settings don't define.
  LoadDescriptors(R"(<soundsettings name="soundsettings"><group name="sfx"/></soundsettings>
<sounds name="sounds"><sound name="early" id="-1" file="early"/><group name="sfx"/><sound name="late" id="-1" file="late"/></sounds>)");
  Mgr()->Init();
  EXPECT_EQ(Mgr()->CreateEmitter(Id("early"), nullptr, nullptr, 1), nullptr);
  EXPECT_NE(Mgr()->CreateEmitter(Id("late"), nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(Mgr()->GetSoundInfo(Id("early"))->MakeReady(), 0);
}

}  // namespace
