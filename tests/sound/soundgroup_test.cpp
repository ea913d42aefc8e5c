// Sound groups and duckers: registration, the volume formula, mask walks and
// the ducking curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/descmgr.h"
#include "host/audio/audiokit.h"
#include "sound/sounddesc.h"
#include "sound/soundemitter.h"
#include "sound/soundgroup.h"
#include "sound/soundoptions.h"
#include "tests/sound/soundfixture.h"
#include "tools/discwriter/descwriter.h"

namespace {

using namespace Halvoran;
using namespace Halvoran::Sound;

using soundtest::Id;

class SoundGroupTest : public SoundTest {
 protected:
  // The manager with groups and duckers made from a settings text.
  void Settings(const std::string& groupsAndDuckers) {
    LoadDescriptors("<soundsettings name=\"soundsettings\">" + groupsAndDuckers + "</soundsettings>");
    Mgr()->Init();
  }
  static std::string Groups(std::initializer_list<const char*> names) {
    std::string text;
    for (const char* name : names) text += std::string("<group name=\"") + name + "\"/>";
    return text;
  }
  // An owned emitter of a sound in the group (its bank is never loaded: the
  // emitter is made for the count it adds to its group).
  SoundEmitter* EmitterIn(const char* group) {
    const Crc32 name = Id(group);
    Mgr()->AddSingleFsbSound(name, 0xFFFFFFFFu, name, Id("file"), "file", 0, Crc32(), 0.0f, 0.0f);
    return Mgr()->CreateEmitter(name, nullptr, nullptr, 0);
  }
  static float KitVolume(const SoundGroup* group) {
    float volume = -1;
    EXPECT_EQ(group->GetChannelGroup()->getVolume(&volume), FMOD_OK);
    return volume;
  }
};

const char* kDialogDucker =
    "<ducker source=\"dialog\" dest=\"music | sfx\" factor=\"0.5\" attack=\"0.2\" release=\"1.0\"/>";

TEST_F(SoundGroupTest, DialogueDucksMusicAndEffectsByThePartsNumbers) {
  Settings(Groups({"sfx", "sfxui", "music", "dialog"}) + kDialogDucker);
  const SoundGroup* music = Mgr()->GetGroupByName(Id("music"));
  const SoundGroup* sfx = Mgr()->GetGroupByName(Id("sfx"));
  const SoundGroup* sfxui = Mgr()->GetGroupByName(Id("sfxui"));
  SoundEmitter* line = EmitterIn("dialog");
  ASSERT_NE(line, nullptr);
  // With dt = 0.1: 0.75 after one frame, 0.5 after two, then it stays.
  const float falling[] = {0.75f, 0.5f, 0.5f};
  for (float level : falling) {
    Mgr()->Update(0.1f);
    EXPECT_FLOAT_EQ(music->GetDuckLevel(), level);
    EXPECT_FLOAT_EQ(sfx->GetDuckLevel(), level);
    EXPECT_FLOAT_EQ(sfxui->GetDuckLevel(), 1.0f);
  }
  // Through the kit: duck level × (volume × global factor), music's option being 0.6.
  EXPECT_FLOAT_EQ(KitVolume(music), 0.5f * 0.6f);
  Mgr()->SetGlobalVolumeFactor(0.5f);
  EXPECT_FLOAT_EQ(KitVolume(music), 0.5f * (0.6f * 0.5f));
  // Once the last dialogue emitter is gone it climbs 0.05 a frame back to 1.
  line->Release();
  for (int frame = 1; frame <= 11; ++frame) {
    Mgr()->Update(0.1f);
    EXPECT_NEAR(music->GetDuckLevel(), std::fmin(1.0f, 0.5f + 0.05f * frame), 1e-5f) << frame;
  }
}

TEST_F(SoundGroupTest, LowerDuckerWinsAndDisabledDuckingReleases) {
  Settings(Groups({"sfx", "sfxui", "music", "dialog"}) + kDialogDucker +
           "<ducker source=\"sfxui\" dest=\"music\" factor=\"0.2\" attack=\"0.1\" release=\"0.5\"/>");
  const SoundGroup* music = Mgr()->GetGroupByName(Id("music"));
  SoundEmitter* line = EmitterIn("dialog");
  SoundEmitter* click = EmitterIn("sfxui");
  for (int i = 0; i < 3; ++i) Mgr()->Update(0.1f);
  EXPECT_FLOAT_EQ(music->GetDuckLevel(), 0.2f);
  EXPECT_FLOAT_EQ(Mgr()->GetGroupByName(Id("sfx"))->GetDuckLevel(), 0.5f);
  // Switched off, every level climbs back at its release rate though the emitters live.
  Mgr()->EnableDucking(0);
  Mgr()->Update(0.1f);
  EXPECT_FLOAT_EQ(music->GetDuckLevel(), 0.36f);  // min(0.5 + 0.05, 0.2 + 0.16)
  for (int i = 0; i < 10; ++i) Mgr()->Update(0.1f);
  EXPECT_FLOAT_EQ(music->GetDuckLevel(), 1.0f);
  Mgr()->EnableDucking(1);
  Mgr()->Update(0.1f);
  EXPECT_LT(music->GetDuckLevel(), 1.0f);
  line->Release();
  click->Release();
}

TEST_F(SoundGroupTest, DuckerWithNoAttackOrReleaseTimeMovesAtOnce) {
  Settings(Groups({"music", "dialog"}) +
           "<ducker source=\"dialog\" dest=\"music\" factor=\"1\" attack=\"0\" release=\"0\"/>"
           "<ducker source=\"dialog\" dest=\"music\" factor=\"0.3\" attack=\"0\" release=\"0\"/>");
  const SoundGroup* music = Mgr()->GetGroupByName(Id("music"));
  SoundEmitter* line = EmitterIn("dialog");
  Mgr()->Update(0.1f);
  EXPECT_FLOAT_EQ(music->GetDuckLevel(), 0.3f);
  EXPECT_FLOAT_EQ(KitVolume(music), 0.3f * 0.6f);
  line->Release();
  Mgr()->Update(0.1f);
  EXPECT_FLOAT_EQ(music->GetDuckLevel(), 1.0f);
}

// A binary record may fill a group text to its end without a terminator; its
// words end there, and the next field's text is not read into them.
TEST_F(SoundGroupTest, DuckerTextsOfABinaryRecordEndAtTheirField) {
  SoundSettingsDesc settings{};
  settings.soundbankmem = 512000;
  settings.numGroups = 2;
  settings.groups[0].name = Id("music").Value();
  settings.groups[1].name = Id("dialog").Value();
  settings.numDuckers = 1;
  std::memset(settings.duckers[0].source, ' ', sizeof settings.duckers[0].source);
  std::memcpy(settings.duckers[0].source, "dialog", 6);
  settings.duckers[0].source[63] = '|';
  std::strcpy(settings.duckers[0].dest, "music");
  settings.duckers[0].factor = 0.5f;
  settings.duckers[0].attack = 0.2f;
  settings.duckers[0].release = 1.0f;
  discwriter::DescFileWriter writer;
  writer.Add("soundsettings", "soundsettings", 0, settings);
  const std::vector<u8>& bytes = writer.Bytes();
  ASSERT_EQ(DescMgr::LoadFile(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), "b.ddf"), 1);
  Mgr()->Init();
  // Music alone does not duck music; dialogue does.
  SoundEmitter* tune = EmitterIn("music");
  Mgr()->Update(0.1f);
  EXPECT_FLOAT_EQ(Mgr()->GetGroupByName(Id("music"))->GetDuckLevel(), 1.0f);
  SoundEmitter* line = EmitterIn("dialog");
  Mgr()->Update(0.1f);
  EXPECT_FLOAT_EQ(Mgr()->GetGroupByName(Id("music"))->GetDuckLevel(), 0.75f);
  tune->Release();
  line->Release();
}

TEST_F(SoundGroupTest, GroupBitsOfTexts) {
  Settings(Groups({"sfx", "sfxui", "music", "dialog"}));
  struct Case {
    const char* text;
    u32 bits;
  };
  const Case cases[] = {
      {"music | dialog", 12}, {"", 0},          {"nothing here", 0}, {"SFX", 1},
      {"sfx|sfxui", 3},       {"  dialog  ", 8}, {"music||music", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(Mgr()->GetGroupBit(c.text), c.bits) << c.text;
  EXPECT_EQ(Mgr()->GetGroupByBit(0), nullptr);
  EXPECT_EQ(Mgr()->GetGroupByBit(16), nullptr);
  EXPECT_EQ(Mgr()->GetGroupByBit(4)->GetName(), Id("music"));
}

TEST_F(SoundGroupTest, VolumeMasksReachOnlyRegisteredGroups) {
  Settings(Groups({"sfx", "music"}));
  EXPECT_EQ(Mgr()->GetRegisteredGroupMask(), 5u);
  Mgr()->SetGroupVolume(1 | 2, 0.3f);
  EXPECT_FLOAT_EQ(Mgr()->GetGroupByName(Id("sfx"))->GetVolume(), 0.3f);
  EXPECT_FLOAT_EQ(KitVolume(Mgr()->GetGroupByName(Id("sfx"))), 0.3f);
  EXPECT_EQ(Mgr()->GetGroupByName(Id("sfxui")), nullptr);
  EXPECT_FLOAT_EQ(Mgr()->GetGroupByName(Id("music"))->GetVolume(), 0.6f);
  std::vector<u32> slots;
  Mgr()->GroupMaskBitCallback(0xFFFFFFFFu, [&](u32 slot) { slots.push_back(slot); });
  EXPECT_EQ(slots, (std::vector<u32>{0, 2}));
}

TEST_F(SoundGroupTest, OptionsInstalledByTheGameGiveTheStartingVolumes) {
  SoundOptions_Install({[] { return 0.7f; }, [] { return 0.2f; }, nullptr, nullptr});
  Settings(Groups({"sfx", "sfxui", "music", "dialog"}));
  EXPECT_FLOAT_EQ(Mgr()->GetGroupByName(Id("sfxui"))->GetVolume(), 0.7f);
  EXPECT_FLOAT_EQ(Mgr()->GetGroupByName(Id("music"))->GetVolume(), 0.2f);
  EXPECT_FLOAT_EQ(Mgr()->GetGroupByName(Id("dialog"))->GetVolume(), 1.0f);
}

TEST_F(SoundGroupTest, UnknownGroupIsRefusedAndOutOfOrderGroupsAreFound) {
  testing::internal::CaptureStderr();
  Settings(Groups({"dialog", "ambient", "sfx", "dialog"}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("not registered"), std::string::npos) << log;
  EXPECT_EQ(Mgr()->GetGroupCount(), 2u);
  EXPECT_EQ(Mgr()->GetRegisteredGroupMask(), 9u);
  EXPECT_NE(Mgr()->GetGroupByName(Id("dialog")), nullptr);
  EXPECT_EQ(Mgr()->GetGroupByName(Id("ambient")), nullptr);
  // The emitter of a sound in a group that is not there is not made.
  EXPECT_EQ(EmitterIn("music"), nullptr);
  SoundEmitter* line = EmitterIn("dialog");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(Mgr()->GetGroupByName(Id("dialog"))->GetEmitterCount(), 1);
  line->Release();
  EXPECT_EQ(Mgr()->GetGroupByName(Id("dialog"))->GetEmitterCount(), 0);
}

}  // namespace
