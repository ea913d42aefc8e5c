// The object animation controller: a door whose track turns it and whose
// notes drive containers (a message to its owner, a spawned object, a
// script call), jumps while paused, scale tracks, and a looping track with
// a looping sound note.
#include "character/animctrl2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "character/animtrack.h"
#include "character/personmath.h"
#include "entity/instancerecord.h"
#include "script/dscriptmgr.h"
#include "sound/soundemitter.h"
#include "stream/rominstance.h"
#include "tests/entity/entitytest.h"
#include "tests/sound/soundfixture.h"
#include "tools/discwriter/rigtext.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

// The free tracks of a rig text as instance entries (21 position, 22
// rotation, 23 scale, 25 notes), in a record in the arena with its track
// words set.
RomInstance* Instance(const std::string& rigText, std::initializer_list<std::pair<const char*, u32>> entries) {
  discwriter::Rig rig;
  std::string error;
  EXPECT_TRUE(discwriter::ParseRigText(rigText, &rig, &error)) << error;
  discwriter::RomInstanceWriter writer(0x1234, 0);
  for (const auto& [name, type] : entries) {
    for (const discwriter::RigTrack& track : rig.tracks) {
      if (track.name == name) writer.Entry(type, track.track.Bytes());
    }
  }
  auto* record = reinterpret_cast<RomInstance*>(entitytest::ArenaCopy(writer.Bytes()));
  RomInstance_FindTracks(record);
  return record;
}

using personmath::Row;

constexpr f32 kSin45 = 0.70710678f;

const char* const kDoor = R"(
track "turn" linq
  key 0     0 0 0 1
  key 4800  0 0.70710678 0 0.70710678
end
track "notes" note
  note 2400 message ping spawn box
  note 3600 script door_opened
end
)";

class DoorTest : public entitytest::EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    LoadArchetypes(entitytest::Form::kText);
    LoadScript("function door_opened() entitylog(\"opened\") end\n");
  }
  static int Count(const std::string& line) {
    return static_cast<int>(std::count(entitytest::Log().begin(), entitytest::Log().end(), line));
  }
};

TEST_F(DoorTest, ADoorTurnsAndItsNotesDriveContainers) {
  RomInstance* record = Instance(kDoor, {{"turn", 22}, {"notes", 25}});
  AnimStateRom state;
  ASSERT_EQ(AnimStateRom_InitRomInstance(record, &state), 2);
  EXPECT_EQ(state.start, 0.0f);
  EXPECT_EQ(state.end, 4800.0f);
  EXPECT_EQ(state.loop, 0);

  ComponentContainer* owner = Make("node", 0, entitytest::Id("a"));
  const V_t at{3, 0, 1};
  AnimCtrl2 door(&state, &at, nullptr);
  door.SetOwner(owner);
  EXPECT_TRUE(door.IsPaused());
  EXPECT_NEAR(Row(door.GetMatrix(), 0).x, 1.0f, 1e-6f);  // shut
  EXPECT_EQ(Row(door.GetMatrix(), 3).x, 3.0f);

  entitytest::Log().clear();
  door.Play(1);
  door.Update(0.3f);  // 1440 ticks
  EXPECT_EQ(Count("msg c@a ping"), 0);
  door.Update(0.3f);  // past 2400: the message and the spawn
  EXPECT_EQ(Count("msg c@a ping"), 1);
  EXPECT_EQ(Count("init count"), 1);  // the box's counter
  door.Update(0.3f);  // past 3600: the script call is queued
  DScriptMgr::ExecuteDelayedCalls();
  EXPECT_EQ(Count("opened"), 1);
  door.Update(0.3f);
  door.Update(0.3f);  // the end: paused, turned a quarter
  EXPECT_TRUE(door.IsPaused());
  EXPECT_NEAR(std::fabs(Row(door.GetMatrix(), 0).z), 1.0f, 1e-5f);
  EXPECT_NEAR(Row(door.GetMatrix(), 0).x, 0.0f, 1e-5f);
  EXPECT_EQ(Row(door.GetMatrix(), 3).z, 1.0f);
  EXPECT_EQ(Count("msg c@a ping"), 1);  // every note once

  // Set(0.5) while paused moves it to the middle at the next update.
  door.Set(0.5f);
  door.Update(0.0f);
  EXPECT_NEAR(Row(door.GetMatrix(), 0).x, kSin45, 1e-4f);
  EXPECT_EQ(Count("msg c@a ping"), 1);
}

TEST_F(DoorTest, AScaleTrackScalesTheObjectAlongItsAxes) {
  RomInstance* record = Instance(R"(
track "grow" linv12
  key 0    2 2 2
  key 4800 2 2 2
end
)", {{"grow", 23}});
  AnimStateRom state;
  ASSERT_EQ(AnimStateRom_InitRomInstance(record, &state), 1);
  const Q_t turned{0, kSin45, 0, kSin45};
  for (const Q_t* rotation : {static_cast<const Q_t*>(nullptr), &turned}) {
    AnimCtrl2 lift(&state, nullptr, rotation);
    for (int r = 0; r < 3; ++r) {
      const V_t axis = Row(lift.GetMatrix(), r);
      EXPECT_NEAR(std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z), 2.0f, 1e-5f) << r;
    }
    EXPECT_EQ(lift.GetMatrix().m[3][3], 1.0f);
  }
}

// Tracks without keys leave the position, rotation and scale as they are.
TEST_F(DoorTest, TracksWithoutKeysLeaveTheObjectAsItIs) {
  discwriter::Rig rig;
  std::string error;
  ASSERT_TRUE(discwriter::ParseRigText(R"(
track "slide" linv
  key 0    0 0 0
  key 4800 0 0 0
end
track "spin" linq
  key 0    0 0 0 1
end
track "grow" linv12
  key 0    2 2 2
end
)", &rig, &error)) << error;
  discwriter::RomInstanceWriter writer(0x1234, 0);
  for (const auto& [track, entry] : {std::pair{0, 21u}, std::pair{1, 22u}, std::pair{2, 23u}}) {
    std::vector<u8> bytes = rig.tracks[track].track.Bytes();
    if (track > 0) reinterpret_cast<AnimTrack*>(bytes.data())->numKeys = 0;
    writer.Entry(entry, bytes);
  }
  auto* record = reinterpret_cast<RomInstance*>(entitytest::ArenaCopy(writer.Bytes()));
  RomInstance_FindTracks(record);
  AnimStateRom state;
  ASSERT_EQ(AnimStateRom_InitRomInstance(record, &state), 3);
  const V_t at{0, 5, 0};
  const Q_t turned{0, kSin45, 0, kSin45};
  AnimCtrl2 lift(&state, &at, &turned);
  lift.Play(1);
  lift.Update(0.5f);
  EXPECT_NEAR(Row(lift.GetMatrix(), 0).z, 1.0f, 1e-5f) << "still turned, unscaled";
  EXPECT_NEAR(Row(lift.GetMatrix(), 1).y, 1.0f, 1e-5f);
  EXPECT_EQ(Row(lift.GetMatrix(), 3).y, 0.0f) << "the keyed position track moves it";
}

TEST_F(DoorTest, ARepeatingRotationLoopsAndKeepsItsPlace) {
  RomInstance* record = Instance(R"(
track "spin" linq after repeat
  key 0    0 0 0 1
  key 4800 0 0 1 0
end
)", {{"spin", 22}});
  AnimStateRom state;
  ASSERT_EQ(AnimStateRom_InitRomInstance(record, &state), 1);
  EXPECT_EQ(state.loop, 1);
  const V_t at{0, 5, 0};
  AnimCtrl2 fan(&state, &at, nullptr);
  EXPECT_EQ(fan.GetTimeCtrl().loops, 0.0f);  // endless
  fan.Play(0);
  for (int i = 0; i < 30; ++i) fan.Update(0.25f);
  EXPECT_FALSE(fan.IsPaused());
  EXPECT_EQ(Row(fan.GetMatrix(), 3).y, 5.0f);
  EXPECT_EQ(fan.GetTrackPosition(), nullptr);
}

TEST_F(DoorTest, ATrackRunningPastItsEntryIsLeftOut) {
  discwriter::Rig rig;
  std::string error;
  ASSERT_TRUE(discwriter::ParseRigText(kDoor, &rig, &error)) << error;
  std::vector<u8> turn = rig.tracks[0].track.Bytes();
  reinterpret_cast<AnimTrack*>(turn.data())->numKeys = 500;  // two keys are there
  discwriter::RomInstanceWriter writer(0x1234, 0);
  writer.Entry(22, turn);
  writer.Entry(25, rig.tracks[1].track.Bytes());
  auto* record = reinterpret_cast<RomInstance*>(entitytest::ArenaCopy(writer.Bytes()));
  RomInstance_FindTracks(record);
  AnimStateRom state;
  testing::internal::CaptureStderr();
  EXPECT_EQ(AnimStateRom_InitRomInstance(record, &state), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("instance 00001234: track entry 22 refused"), std::string::npos) << log;
  EXPECT_EQ(state.tracks[0], reinterpret_cast<const AnimTrack*>(record->tracks[4].get()));
}

class DoorSoundTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    StartGame();
  }
  // The manager and the bank it keeps loaded go with the case: the person
  // cases of this program make their instances resident in what stream
  // memory is left, too little in tiny heaps while the bank stays.
  void TearDown() override {
    SoundTest::TearDown();
    EndManager();
  }
};

TEST_F(DoorSoundTest, ALoopingSoundStartsOnceAndStopSilencesIt) {
  RomInstance* record = Instance(R"(
track "spin" linq after repeat
  key 0    0 0 0 1
  key 4800 0 0 1 0
end
track "notes" note after repeat
  note 0 sound hum
  note 2400 sound bang
end
)", {{"spin", 22}, {"notes", 25}});
  AnimStateRom state;
  ASSERT_EQ(AnimStateRom_InitRomInstance(record, &state), 2);
  const int before = Halvoran::Sound::SoundEmitter::GetRefCount();
  AnimCtrl2 fan(&state, nullptr, nullptr);
  fan.Play(0);
  fan.Update(0.1f);  // the note at 0: the hum starts at the fan
  Halvoran::Sound::SoundEmitter* hum = fan.GetEmitter();
  ASSERT_NE(hum, nullptr);
  EXPECT_EQ(Halvoran::Sound::SoundEmitter::GetRefCount(), before + 1);
  Frame();
  // Past the wrap the note at 0 fires again: the hum is no longer the
  // pass's own, so it plays on.
  for (int i = 0; i < 12; ++i) fan.Update(0.1f);
  EXPECT_EQ(fan.GetEmitter(), hum);
  Frame();
  EXPECT_EQ(hum->IsPlaying(), 1);
  const int sounding = Halvoran::Sound::SoundEmitter::GetRefCount();  // the hum and the bangs still ringing
  fan.Stop();
  EXPECT_EQ(fan.GetEmitter(), nullptr);
  EXPECT_EQ(Halvoran::Sound::SoundEmitter::GetRefCount(), sounding - 1);
}

}  // namespace
