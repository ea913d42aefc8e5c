// The voice-over bank of the current mission, per language, and what plays
// from it.
#include <gtest/gtest.h>

#include "host/audio/audiofaults.h"
#include "sound/soundbank.h"
#include "sound/soundemitter.h"
#include "sound/soundinfo.h"
#include "sound/soundoptions.h"
#include "tests/sound/soundfixture.h"
#include "tools/discwriter/eventprojectwriter.h"

namespace {

using namespace Halvoran;
using namespace Halvoran::Sound;

int sLanguage = 0;

class VoiceOverTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    sLanguage = 0;
    SoundOptions_Install({nullptr, nullptr, nullptr, [] { return sLanguage; }});
    StartFullGame();
    Mgr()->SetVoiceOverRoot("m01");
  }
  static SoundBank* Voice() { return Mgr()->GetBank(Crc32::FromValue(SoundMgr::kVoiceBankId)); }
  static int VoiceBanks() {
    int n = 0;
    for (int i = 0; i < Mgr()->GetNumBanks(); ++i) n += Mgr()->GetBankAt(i)->GetName().Value() == SoundMgr::kVoiceBankId;
    return n;
  }
};

TEST_F(VoiceOverTest, BankOfTheLanguageLoadsStreamedAndItsLinesPlay) {
  EXPECT_EQ(Crc32("voice").Value(), SoundMgr::kVoiceBankId);
  struct Case {
    int language;
    const char* file;
  };
  for (const Case& c : {Case{1, "vo_ger.wii"}, Case{0, "vo_eng.wii"}, Case{3, nullptr}}) {
    SCOPED_TRACE(c.language);
    sLanguage = c.language;
    host::audio::SetOpenDelay(2);
    Mgr()->LoadCurrentVO();
    if (c.file == nullptr) {
      // No file for French: the bank before is gone, and nothing waits.
      EXPECT_EQ(Voice(), nullptr);
      EXPECT_EQ(Mgr()->IsVOLoaded(), 1);
      continue;
    }
    ASSERT_NE(Voice(), nullptr);
    EXPECT_EQ(VoiceBanks(), 1) << "the bank before was replaced";
    EXPECT_STREQ(Voice()->GetFolder(), "m01/vo");
    EXPECT_STREQ(Voice()->GetFileName(), c.file);
    EXPECT_TRUE(Voice()->IsStreamed());
    EXPECT_EQ(Mgr()->IsVOLoaded(), 0);
    EXPECT_EQ(Mgr()->CreateEmitter(Crc32("hello"), nullptr, nullptr, 1), nullptr) << "not loaded yet";
    ASSERT_TRUE(FramesUntil([] { return Mgr()->IsVOLoaded() == 1; }, 5));
    SoundEmitter* line = Mgr()->CreateEmitter(Crc32("hello"), nullptr, nullptr, 0);
    ASSERT_NE(line, nullptr);
    line->Start();
    EXPECT_EQ(line->IsStarted(), 1);
    EXPECT_EQ(line->IsPlaying(), 1);
    EXPECT_EQ(line->GetSoundInfo().GetSubtitle(), Crc32("hello"));
    EXPECT_NEAR(static_cast<double>(line->GetLength()), 300.0, 2.0);
    EXPECT_TRUE(FramesUntil([line] { return line->IsPlaying() == 0; }, 10));
    line->Release();
  }
}

TEST_F(VoiceOverTest, MissionWithoutAFolderHasNoVoiceOver) {
  Mgr()->LoadCurrentVO();
  ASSERT_NE(Voice(), nullptr);
  Mgr()->SetVoiceOverRoot(nullptr);
  Mgr()->LoadCurrentVO();
  EXPECT_EQ(Voice(), nullptr);
  EXPECT_EQ(Mgr()->IsVOLoaded(), 1);
}

// A mission whose voice-over folder is too long for a bank, or whose
// voice-over file is damaged, goes on without its voice: nothing waits.
TEST_F(VoiceOverTest, AFolderTooLongOrADamagedFileLeavesTheMissionWithoutItsVoice) {
  Write("missions/mission2/vo/vo_eng.wii",
        discwriter::WriteSampleBank({{discwriter::EncodeSound(discwriter::MakeTone(300, 0.3f, 22050, 1), 1, 22050,
                                                              discwriter::SoundEncoding::Vorbis),
                                      "hello"}}));
  Write("m02/vo/vo_eng.wii", std::vector<u8>(4000, 0x5A));
  Mount();
  struct Case {
    const char* root;
    bool bankMade;  // a bank is made, and refused once its file does not open
  };
  for (const Case& c : {Case{"missions/mission2", false}, Case{"m02", true}}) {
    SCOPED_TRACE(c.root);
    Mgr()->SetVoiceOverRoot(c.root);
    Mgr()->LoadCurrentVO();
    EXPECT_TRUE(FramesUntil([] { return Mgr()->IsVOLoaded() == 1; }, 10));
    if (c.bankMade) {
      ASSERT_NE(Voice(), nullptr);
      EXPECT_TRUE(Voice()->IsRefused());
      EXPECT_NE(Voice()->GetState(), SoundBank::kStateLoaded);
    } else {
      EXPECT_EQ(Voice(), nullptr);
    }
  }
  // The next mission's voice comes as before.
  Mgr()->SetVoiceOverRoot("m01");
  Mgr()->LoadCurrentVO();
  EXPECT_EQ(Mgr()->IsVOLoaded(), 0);
  EXPECT_TRUE(FramesUntil([] { return Mgr()->IsVOLoaded() == 1; }, 10));
  EXPECT_EQ(Voice()->GetState(), SoundBank::kStateLoaded);
}

// A line that plays while its bank is replaced loses its sound, not the game.
TEST_F(VoiceOverTest, LinePlayingWhileItsBankIsReplacedStops) {
  Mgr()->LoadCurrentVO();
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsVOLoaded() == 1; }, 5));
  SoundEmitter* line = Mgr()->CreateEmitter(Crc32("hello"), nullptr, nullptr, 0);
  ASSERT_NE(line, nullptr);
  line->Start();
  ASSERT_EQ(line->IsPlaying(), 1);
  Mgr()->LoadCurrentVO();
  Frame();
  EXPECT_EQ(line->IsStarted(), 1);
  EXPECT_EQ(line->IsPlaying(), 0);
  line->Release();
}

}  // namespace
