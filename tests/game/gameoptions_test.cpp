// The player's options and the console settings: the record as saves carry
// it, and what each change does to the sound manager and the remote.
#include "game/gameoptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/input.h"
#include "core/snipheap.h"
#include "core/snipsys_wii.h"
#include "host/sc.h"
#include "tests/game/soundrecorder.h"

namespace {

using Call = SoundRecorder::Call;

// Each test starts with new core heaps, an English console and a remote for player 1, because
// vibration changes act on Sys_Input1. mSound is built before SetUp runs, so it records sound
// calls from the start. A test takes Mark, makes a change and reads CallsSince to see just what
// that change sent.
class GameOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    host::SetConsoleLanguage(SC_LANG_ENGLISH);
    Sys_Input1 = Input_New(1, 0);
    ASSERT_NE(Sys_Input1, nullptr);
  }
  void TearDown() override {
    Input_Delete(Sys_Input1);
    Sys_Input1 = nullptr;
    // Tests switch the console language while they run, so it is put back here and does not reach
    // the test that runs next.
    host::SetConsoleLanguage(-1);
  }
  SoundRecorder* Sound() { return &mSound; }
  // The sound manager's calls from now on.
  u32 Mark() { return Sound()->Count(); }
  // Copies the calls from the mark up to the present count. A mark equal to the count gives an
  // empty list, and a later call with the same mark may give a longer one.
  std::vector<Call> CallsSince(u32 mark) {
    std::vector<Call> calls;
    for (u32 i = mark; i < Sound()->Count(); ++i) calls.push_back(Sound()->CallAt(i));
    return calls;
  }
  SoundRecorder mSound;
  // The default language comes from the console, so a test that wants another sets it before this
  // call, as the layout test does with French.
  static GameOptions Defaults() {
    GameOptions o;
    GameOptions_Init(&o);
    return o;
  }
};

TEST_F(GameOptionsTest, TheRecordIsLaidOutAsSavesCarryIt) {
  host::SetConsoleLanguage(SC_LANG_FRENCH);
  const GameOptions o = Defaults();
  // clang-format off
  const u8 expected[68] = {
      0, 0, 0, 0,   0, 0, 0, 3,   0, 0, 0, 0,   0, 0, 0, 1,  // subtitles, French, reserved, vibration
      0x3E, 0xCC, 0xCC, 0xCD,   0x3F, 0, 0, 0,   0x3F, 0, 0, 0,  // aim dead zone 0.4, 0.5, 0.5
      0, 0, 0, 0,   0, 0, 0, 0,   0, 0, 0, 3,  // the reserved pair, 3
      0x3F, 0x80, 0, 0,   0x3F, 0x19, 0x99, 0x9A,   0x3F, 0x80, 0, 0,  // sfx 1.0, music 0.6, voice 1.0
      0, 0, 0, 1,   0, 0, 0, 1,   0, 0, 0, 0,   0, 0, 0, 3,  // stereo, reserved 1, 0, 3
  };
  // clang-format on
  EXPECT_EQ(std::memcmp(&o, expected, sizeof expected), 0);
  // Seventeen four-byte words make the 68 bytes. The comparison above is of raw bytes, so it pins
  // field order, padding and byte order (most significant first) at once: the 0.6 of the music
  // volume must be 3F 19 99 9A.
  EXPECT_EQ(GameOptions_Sizeof(), 68);

  GameSettings s;
  GameSettings_Init(&s);
  const u8 settings[12] = {0, 0, 0, 0, 0xB8, 0xBE, 0x94, 0xCE, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&s, settings, sizeof settings), 0);
  EXPECT_EQ(GameSettings_Sizeof(), 12);
}

TEST_F(GameOptionsTest, TheConsoleLanguageMapsToTheGamesLanguages) {
  const struct {
    int console;
    TextLanguage_t text;
  } cases[] = {
      {SC_LANG_JAPANESE, TEXT_LANGUAGE_ENGLISH}, {SC_LANG_ENGLISH, TEXT_LANGUAGE_ENGLISH},
      {SC_LANG_GERMAN, TEXT_LANGUAGE_GERMAN},    {SC_LANG_FRENCH, TEXT_LANGUAGE_FRENCH},
      {SC_LANG_SPANISH, TEXT_LANGUAGE_SPANISH},  {SC_LANG_ITALIAN, TEXT_LANGUAGE_ITALIAN},
      {SC_LANG_DUTCH, TEXT_LANGUAGE_ENGLISH},    {0x47, TEXT_LANGUAGE_ENGLISH},
  };
  // System_DefaultLanguage is asked again after each change of the console. Japanese, Dutch and
  // the unnamed code 0x47 all come out as English.
  for (const auto& c : cases) {
    host::SetConsoleLanguage(c.console);
    EXPECT_EQ(System_DefaultLanguage(), c.text) << c.console;
  }
}

// The value read back and the value sent must be the same clamped one: 1.5 is stored and sent as
// 1.0, -0.2 as 0.0. NaN must become 0.0, though it compares false with both limits. The sfx volume
// goes to two groups, 1 and then 2.
TEST_F(GameOptionsTest, VolumesAreClampedAndReachTheirSoundGroups) {
  const struct {
    void (*set)(GameOptions*, float);
    float (*get)(const GameOptions*);
    float given, stored;
    std::vector<u32> masks;  // the groups set, in order
  } cases[] = {
      {GameOptions_VolumeBgmSet, GameOptions_VolumeBgm, 1.5f, 1.0f, {4}},
      {GameOptions_VolumeBgmSet, GameOptions_VolumeBgm, -0.2f, 0.0f, {4}},
      {GameOptions_VolumeSfxSet, GameOptions_VolumeSfx, 0.25f, 0.25f, {1, 2}},
      {GameOptions_VolumeVoSet, GameOptions_VolumeVo, NAN, 0.0f, {8}},
  };
  for (const auto& c : cases) {
    GameOptions o = Defaults();
    const u32 mark = Mark();
    c.set(&o, c.given);
    EXPECT_EQ(c.get(&o), c.stored) << c.given;
    const std::vector<Call> calls = CallsSince(mark);
    // Must stop the test on a mismatch, because the loop below indexes the masks by the number of
    // calls.
    ASSERT_EQ(calls.size(), c.masks.size()) << c.given;
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].kind, Call::kSetGroupVolume);
      EXPECT_EQ(calls[i].groupMask, c.masks[i]);
      EXPECT_EQ(calls[i].volume, c.stored);
    }
  }
}

TEST_F(GameOptionsTest, OnlyTheThreeOutputModesReachTheSoundManager) {
  GameOptions o = Defaults();
  u32 mark = Mark();
  // Unlike a volume, the mode is not clamped: 3 is kept in the record as given, but no call goes
  // out.
  GameOptions_AudioOutputSet(&o, 3);
  EXPECT_EQ(GameOptions_AudioOutput(&o), 3);
  EXPECT_TRUE(CallsSince(mark).empty());
  mark = Mark();
  GameOptions_AudioOutputSet(&o, 2);
  ASSERT_EQ(CallsSince(mark).size(), 1u);
  EXPECT_EQ(CallsSince(mark)[0].mode, 2);
  EXPECT_EQ(Sound()->OutputMode(), OUTPUT_MODE_SURROUND);
}

TEST_F(GameOptionsTest, VibrationGovernsPlayerOnesRumble) {
  GameOptions o = Defaults();
  EXPECT_TRUE(GameOptions_isVibrationOn(&o));
  EXPECT_TRUE(Sys_Input1->flags & INPUT_FLAG_RUMBLE);
  EXPECT_EQ(Sys_Input1->rumbleTime, 0.0f);  // allowed, not started

  GameOptions_VibrationSet(&o, 0, 1);
  EXPECT_FALSE(GameOptions_isVibrationOn(&o));
  EXPECT_FALSE(Sys_Input1->flags & INPUT_FLAG_RUMBLE);
  EXPECT_EQ(Sys_Input1->rumbleTime, 0.0f);

  GameOptions_VibrationSet(&o, 1, 1);
  EXPECT_TRUE(Sys_Input1->flags & INPUT_FLAG_RUMBLE);
  EXPECT_FLOAT_EQ(Sys_Input1->rumbleTime, 0.15f);
  EXPECT_EQ(Sys_Input1->rumbleStrength, 1.0f);

  // Without a remote for player 1 only the option changes.
  Input* remote = Sys_Input1;
  Sys_Input1 = nullptr;
  GameOptions_VibrationSet(&o, 0, 0);
  EXPECT_FALSE(GameOptions_isVibrationOn(&o));
  // Put back so that TearDown still deletes the remote.
  Sys_Input1 = remote;
}

TEST_F(GameOptionsTest, ApplyingChangesReappliesWhatDiffersThenCopiesEverything) {
  GameOptions dst = Defaults();
  GameOptions src = Defaults();
  // Only the language: copied, nothing called, no rumble.
  src.language = TEXT_LANGUAGE_ITALIAN;
  u32 mark = Mark();
  GameOptions_ApplyChanges(&dst, &src);
  EXPECT_TRUE(CallsSince(mark).empty());
  EXPECT_EQ(std::memcmp(&dst, &src, sizeof dst), 0);

  src.subtitles = 1;
  src.reservedPair[1] = 9;
  src.reserved36 = 77;
  src.volumeBgm = 0.3f;
  src.volumeSfx = 0.7f;
  src.audioOutput = 0;
  GameOptions_VibrationSet(&src, 0, 0);
  // The VibrationSet on src has already cleared this flag, since both records act on the one
  // remote. Raising it again shows that ApplyChanges clears it itself.
  Sys_Input1->flags |= INPUT_FLAG_RUMBLE;
  mark = Mark();
  GameOptions_ApplyChanges(&dst, &src);
  EXPECT_EQ(std::memcmp(&dst, &src, sizeof dst), 0);
  EXPECT_FALSE(Sys_Input1->flags & INPUT_FLAG_RUMBLE);
  EXPECT_EQ(Sys_Input1->rumbleTime, 0.0f);
  const std::vector<Call> calls = CallsSince(mark);
  // The voice volume is the same in both records, so group 8 gets no call. The order is
  // ApplyChanges' own, not that of the writes above.
  ASSERT_EQ(calls.size(), 4u);  // sfx, sfxui, music, then the output mode
  EXPECT_EQ(calls[0].groupMask, 1u);
  EXPECT_EQ(calls[1].groupMask, 2u);
  EXPECT_EQ(calls[2].groupMask, 4u);
  EXPECT_EQ(calls[2].volume, 0.3f);
  EXPECT_EQ(calls[3].kind, Call::kSetOutputMode);
  EXPECT_EQ(calls[3].mode, 0);
}

TEST_F(GameOptionsTest, SettingsCopyWithoutSideEffects) {
  GameSettings dst, src;
  GameSettings_Init(&dst);
  GameSettings_Init(&src);
  // All three fields get values other than their defaults, so a field the copy missed would show
  // in the memcmp.
  src.value = 2.5f;
  src.word = -3;
  GameSettings_InUseSet(&src, 1);
  const u32 mark = Mark();
  GameSettings_ApplyChanges(&dst, &src);
  EXPECT_EQ(std::memcmp(&dst, &src, sizeof dst), 0);
  EXPECT_EQ(GameSettings_InUse(&dst), 1);
  EXPECT_TRUE(CallsSince(mark).empty());
}

}  // namespace
