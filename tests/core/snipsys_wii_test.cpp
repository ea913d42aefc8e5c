// The platform layer's controller side, driven by recorded input: connection
// states and their grace periods, the stick mapping, the rumble motor, the
// remote tuning descriptor and the calendar clock.
#include "core/snipsys_wii.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/descmgr.h"
#include "core/wiiinputdesc.h"
#include "host/input/pad.h"
#include "host/input/wpad.h"
#include "host/os.h"

#ifndef BRISVANE_TEST_DATA
#error "BRISVANE_TEST_DATA names the folder of the test data"
#endif

namespace {

constexpr float kFrame = 1.0f / 60;

class SystemPad : public testing::Test {
 protected:
  // The remotes start and end each test as a new process has them.
  void SetUp() override { host::Pad_Shutdown(); }
  void TearDown() override { host::Pad_Shutdown(); }

  // Boots the platform layer with the recording as the remote.
  static void Boot(const std::string& recording, unsigned maxPlayers = 1) {
    ASSERT_TRUE(host::Pad_UseRecordedText(recording.c_str(), "test"));
    System_Init(1, 1, 0, nullptr, 1, maxPlayers);
    ASSERT_NE(Sys_Inputs, nullptr);
  }
  static void BootFile(const char* name) {
    const std::string path = std::string(BRISVANE_TEST_DATA) + "/input/" + name;
    ASSERT_TRUE(host::Pad_UseRecordedFile(path.c_str()));
    System_Init(1, 1, 0, nullptr, 1, 1);
    ASSERT_NE(Sys_Inputs, nullptr);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) System_UpdatePad(kFrame);
  }
};

TEST_F(SystemPad, StartUpSetsUpTheRecordsAndTheChannels) {
  Boot("");
  EXPECT_EQ(Sys_Input1, Sys_Inputs);
  EXPECT_EQ(Sys_Input4, Sys_Inputs);
  EXPECT_EQ(Sys_Inputs->connected, INPUT_TYPE_WIIMOTE);
  ASSERT_NE(Sys_Input2, Sys_Inputs) << "the second remote's own record";
  EXPECT_EQ(Sys_Input2->port, 1);
  EXPECT_EQ(Sys_Input2->connected, INPUT_TYPE_NONE);
  ASSERT_NE(Sys_Mouse, nullptr);
  EXPECT_EQ(Sys_Mouse->port, 4);
  EXPECT_EQ(Sys_Mouse->flags, 0x2u);
  EXPECT_NE(Sys_Keyboard, nullptr);
  EXPECT_EQ(mConnection[0], 1);  // the remote was there when the callback was installed
  EXPECT_EQ(mConnection[1], 0);
  EXPECT_EQ(WPADGetDpdSensitivity(), 1);
  EXPECT_EQ(host::Pad_GetTuning(3).acc.sensitivity, 1.0f);
  EXPECT_GE(Sys_RealTime.year, 2000);
}

TEST_F(SystemPad, EveryRemoteButtonReachesItsBitOfTheButtonWord) {
  struct Case {
    const char* name;
    u32 bit;
  };
  const Case cases[] = {
      {"left", INPUT_BUTTON_LEFT}, {"up", INPUT_BUTTON_UP},       {"right", INPUT_BUTTON_RIGHT},
      {"down", INPUT_BUTTON_DOWN}, {"1", INPUT_BUTTON_1},         {"2", INPUT_BUTTON_2},
      {"b", INPUT_BUTTON_B},       {"z", INPUT_BUTTON_Z},         {"a", INPUT_BUTTON_A},
      {"c", INPUT_BUTTON_C},       {"plus", INPUT_BUTTON_PLUS},   {"minus", INPUT_BUTTON_MINUS},
      {"home", INPUT_BUTTON_HOME},
  };
  std::string recording;
  for (const Case& c : cases) recording += std::string(c.name) + "\n";
  Boot(recording);
  for (const Case& c : cases) {
    Frames(1);
    EXPECT_EQ(Sys_Inputs->held, c.bit) << c.name;
  }
}

TEST_F(SystemPad, TheStickGoesThroughTheDeadZone) {
  struct Case {
    float x, y;
    float axis0, axis1, magnitude;
  };
  const Case cases[] = {
      {0.1f, 0.0f, 0.0f, 0.0f, 0.0f},     // inside the dead zone
      {0.58f, 0.0f, 0.5f, 0.0f, 0.5f},    // (0.58 - 0.16) / 0.84
      {1.0f, 1.0f, 1.0f, -1.0f, 1.0f},    // clamped; y turned down positive
      {0.0f, -1.0f, 0.0f, 1.0f, 1.0f},
      {-0.6f, 0.8f, -0.6f, 0.8f * -1.0f, 1.0f},
  };
  std::string recording;
  for (const Case& c : cases) recording += "- stick=" + std::to_string(c.x) + "," + std::to_string(c.y) + "\n";
  Boot(recording);
  for (const Case& c : cases) {
    Frames(1);
    EXPECT_NEAR(Sys_Inputs->axes[0].cur, c.axis0, 1e-5f) << c.x << "," << c.y;
    EXPECT_NEAR(Sys_Inputs->axes[1].cur, c.axis1, 1e-5f) << c.x << "," << c.y;
    EXPECT_NEAR(Sys_Inputs->aux[1], c.magnitude, 1e-5f) << c.x << "," << c.y;
  }
}

TEST_F(SystemPad, TheStickAngleCountsCounterClockwiseFromRight) {
  Boot("- stick=1,0\n- stick=0,1\n- stick=-1,0\n- stick=0,-1\n");
  const float kTwoPi = static_cast<float>(2 * std::numbers::pi);
  Frames(1);
  EXPECT_GT(Sys_Inputs->aux[0], 0.0f);  // right: a tiny positive angle, not 0
  EXPECT_LT(Sys_Inputs->aux[0], 1e-6f);
  const float expected[] = {kTwoPi / 4, kTwoPi / 2, kTwoPi * 3 / 4};
  for (float angle : expected) {
    Frames(1);
    EXPECT_NEAR(Sys_Inputs->aux[0], angle, 1e-5f);
  }
}

TEST_F(SystemPad, ARemoteSeesANunchukForItsFirstThirtyFrames) {
  // A remote without a nunchuk; it goes away and comes back.
  Boot("dev=0 *40\ndisconnect=0 *3\nconnect=0 dev=0 *40\n");
  for (int frame = 0; frame < 40; ++frame) {
    Frames(1);
    EXPECT_EQ(Sys_Inputs->devType, frame < 30 ? WPAD_DEV_NUNCHUK : WPAD_DEV_REMOTE) << frame;
  }
  Frames(1);  // reads are empty while it is away: the pad keeps its values
  EXPECT_EQ(mConnection[0], 0);
  EXPECT_EQ(mPrevInputType, 0u);
  Frames(2);
  for (int frame = 0; frame < 40; ++frame) {
    Frames(1);
    EXPECT_EQ(Sys_Inputs->connected, 1);
    EXPECT_EQ(Sys_Inputs->devType, frame < 30 ? WPAD_DEV_NUNCHUK : WPAD_DEV_REMOTE) << "after reconnecting, " << frame;
  }
}

TEST_F(SystemPad, ProbeStatusesKeepOrDropTheRemote) {
  struct Case {
    const char* name;
    const char* recording;
    int frames;
    int connected;
    u16 devType;
  };
  const Case cases[] = {
      {"transfer error keeps it", "*31\nprobe=-3 dev=2", 32, 1, WPAD_DEV_NUNCHUK},
      {"invalid for ten frames keeps it", "*31\nprobe=-4 dev=2 *10", 41, 1, WPAD_DEV_NUNCHUK},
      {"invalid for eleven drops it", "*31\nprobe=-4 *11", 42, 0, WPAD_DEV_NUNCHUK},
      {"no controller drops it", "*31\nprobe=-1", 32, 0, WPAD_DEV_NUNCHUK},
      {"corrupt probe reads the sample", "*31\nprobe=-7 dev=0", 32, 1, WPAD_DEV_REMOTE},
      {"an unknown device drops it", "*31\ndev=3", 32, 0, 3},
      {"a classic controller is kept", "*31\ndev=2", 32, 1, WPAD_DEV_CLASSIC},
      {"an unknown status changes nothing", "*31\nprobe=-9 dev=0", 32, 1, WPAD_DEV_NUNCHUK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(c.recording);
    Frames(c.frames);
    EXPECT_EQ(Sys_Inputs->connected, c.connected);
    EXPECT_EQ(Sys_Inputs->devType, c.devType);
  }
}

TEST_F(SystemPad, AGoodProbeForgivesEarlierInvalidFrames) {
  Boot("probe=-4 *8\n-\nprobe=-4 *8\nprobe=-7\nprobe=-4 *3");
  Frames(9);
  EXPECT_EQ(mInvalidCount, 0u);
  Frames(9);
  EXPECT_EQ(mInvalidCount, 8u);  // a corrupt probe forgives nothing
  Frames(3);
  EXPECT_EQ(mInvalidCount, 11u);
  EXPECT_EQ(Sys_Inputs->connected, 0);
}

// A remote that gives no reading keeps what it held, but its press is seen in
// one frame only: seen again, it would answer a question a second time.
TEST_F(SystemPad, ABusyRemoteKeepsWhatItHeldButNotItsPress) {
  Boot("*31\na\nprobe=-2\n");
  Frames(32);
  ASSERT_EQ(Sys_Inputs->pressed, INPUT_BUTTON_A);
  Frames(1);  // busy: no reading
  EXPECT_EQ(Sys_Inputs->pressed, 0u);
  EXPECT_EQ(Sys_Inputs->held, INPUT_BUTTON_A);
}

TEST_F(SystemPad, CorruptSamplesKeepTheRemoteAndTwiceItsDeviceType) {
  Boot("*31\nprobe=-7 err=-7 dev=0 *3\nprobe=-1 err=-7\n");
  Frames(31);
  const u16 expected[] = {WPAD_DEV_NUNCHUK, WPAD_DEV_NUNCHUK, WPAD_DEV_REMOTE};
  for (u16 devType : expected) {
    Frames(1);
    EXPECT_EQ(Sys_Inputs->connected, 1);
    EXPECT_EQ(Sys_Inputs->devType, devType);
  }
  Frames(1);  // even a probe that finds no remote
  EXPECT_EQ(Sys_Inputs->connected, 1);
}

TEST_F(SystemPad, UpToNineEmptyReadsKeepWhatTheRemoteHeldButNotItsPress) {
  Boot("*31\na\nsamples=0 *10\n");
  Frames(32);
  ASSERT_EQ(Sys_Inputs->pressed, INPUT_BUTTON_A);
  for (int empty = 1; empty <= 9; ++empty) {
    Frames(1);
    EXPECT_EQ(Sys_Inputs->connected, 1) << empty;
    EXPECT_EQ(Sys_Inputs->held, INPUT_BUTTON_A) << empty;
    EXPECT_EQ(Sys_Inputs->pressed, 0u) << empty;
  }
  Frames(1);  // the tenth: updated, connected as the callback says, no buttons
  EXPECT_EQ(Sys_Inputs->connected, 1);
  EXPECT_EQ(Sys_Inputs->held, 0u);
  EXPECT_EQ(Sys_Inputs->released, INPUT_BUTTON_A);
}

TEST_F(SystemPad, AFullReadUpdatesButtonsButNotTheAccelerationHistories) {
  Boot("*31 acc=0,0,0.5\na stick=1,0 acc=2,2,2 samples=16\n");
  Frames(31);
  ASSERT_EQ(Sys_Inputs->accHist[1].z, 0.5f);
  Frames(1);
  EXPECT_EQ(Sys_Inputs->held, INPUT_BUTTON_A);
  EXPECT_EQ(Sys_Inputs->axes[0].cur, 1.0f);
  EXPECT_EQ(Sys_Inputs->accHist[1].z, 0.5f);
  EXPECT_EQ(Sys_Inputs->sampleCount, 0);
}

TEST_F(SystemPad, RemotesBeyondTheAllowedPlayersAreDropped) {
  Boot("connect=1\nconnect=2\n");
  EXPECT_EQ(host::Pad_DisconnectCount(1), 1u);  // at once, on the callback
  EXPECT_FALSE(host::Pad_IsConnected(1));
  EXPECT_EQ(mConnection[1], 0);
  Frames(1);
  EXPECT_EQ(host::Pad_DisconnectCount(2), 1u);
  EXPECT_EQ(mConnection[2], 0);
  EXPECT_EQ(mConnection[0], 1);
}

// The second remote plays the second pad and no other: its buttons, stick
// and motor are its own, and the system pad is as a one-remote run has it.
TEST_F(SystemPad, TwoPlayersKeepTheSecondRemoteOnItsOwnPad) {
  Boot("a\n"
       "a connect=1 p2=b\n"
       "- p2=a p2stick=0,1 *3\n"
       "disconnect=1 *10\n",
       2);
  EXPECT_EQ(Sys_Input2->connected, INPUT_TYPE_NONE);
  Frames(1);  // line 2 connects the remote as line 1 is read
  EXPECT_EQ(mConnection[1], 1);
  EXPECT_TRUE(host::Pad_IsConnected(1));
  EXPECT_EQ(Sys_Input2->connected, INPUT_TYPE_WIIMOTE);
  EXPECT_EQ(Sys_Input2->held, 0u);
  Frames(1);
  EXPECT_EQ(Sys_Input2->devType, WPAD_DEV_NUNCHUK);
  EXPECT_EQ(Sys_Input2->held, INPUT_BUTTON_B);
  EXPECT_EQ(Sys_Inputs->held, INPUT_BUTTON_A);
  Frames(1);
  EXPECT_EQ(Sys_Input2->pressed, INPUT_BUTTON_A);
  EXPECT_EQ(Sys_Inputs->held, 0u);
  EXPECT_LT(Sys_Input2->axes[1].cur, -0.5f) << "pushed up";
  EXPECT_EQ(Sys_Inputs->axes[1].cur, 0.0f);

  Input_Rumble(Sys_Input2, 1.0f, 1.0f);
  Frames(1);
  EXPECT_TRUE(host::Pad_IsMotorOn(1));
  EXPECT_FALSE(host::Pad_IsMotorOn(0));
  Frames(1);
  EXPECT_FALSE(host::Pad_IsMotorOn(1)) << "the motor went with the remote";
  Frames(10);
  EXPECT_EQ(Sys_Input2->connected, INPUT_TYPE_NONE);
  EXPECT_EQ(Sys_Inputs->connected, INPUT_TYPE_WIIMOTE);
}

TEST_F(SystemPad, TheMotorRunsWhileThePadHasRumbleTime) {
  Boot("");
  Input_Rumble(Sys_Inputs, 0.04f, 1.0f);
  EXPECT_FALSE(host::Pad_IsMotorOn(0));
  Frames(1);  // the frame after the request
  EXPECT_TRUE(host::Pad_IsMotorOn(0));
  EXPECT_EQ(Sys_Inputs->motorOn, 1);
  Frames(1);
  EXPECT_TRUE(host::Pad_IsMotorOn(0));
  Frames(1);  // 0.04 s ran out in this frame
  EXPECT_FALSE(host::Pad_IsMotorOn(0));

  // Clearing the record does not stop a running motor; StopRumbling does.
  Input_Rumble(Sys_Inputs, 1.0f, 1.0f);
  Frames(1);
  Input_Clear(Sys_Inputs);
  EXPECT_TRUE(host::Pad_IsMotorOn(0));
  Input_Rumble(Sys_Inputs, 1.0f, 1.0f);
  System_StopRumbling();
  EXPECT_FALSE(host::Pad_IsMotorOn(0));
  EXPECT_EQ(Sys_Inputs->rumbleTime, 0.0f);

  // Without the rumble flag the motor is left alone.
  Sys_Inputs->flags &= ~INPUT_FLAG_RUMBLE;
  Input_Rumble(Sys_Inputs, 1.0f, 1.0f);
  Frames(2);
  EXPECT_FALSE(host::Pad_IsMotorOn(0));
}

TEST_F(SystemPad, ShutDownStopsTheMotorAndReleasesThePad) {
  Boot("");
  Input_Rumble(Sys_Inputs, 1.0f, 1.0f);
  Frames(1);
  ASSERT_TRUE(host::Pad_IsMotorOn(0));
  System_ShutDown();
  EXPECT_FALSE(host::Pad_IsMotorOn(0));
  EXPECT_EQ(Sys_Inputs, nullptr);
  EXPECT_EQ(Sys_Input2, nullptr);
  EXPECT_EQ(Sys_Input3, nullptr);
  Frames(1);  // no pad: nothing to update
  System_StopRumbling();
}

TEST_F(SystemPad, ThePointerFollowsTheSensorSwitch) {
  Boot("pointer=0.5,-0.25 *3");
  Frames(1);
  EXPECT_EQ(Sys_Inputs->pointerValid, 1);
  EXPECT_EQ(Sys_Inputs->pointerX, 0.5f);
  System_TurnWiiPointerOff(Sys_Inputs);
  Frames(1);
  EXPECT_EQ(Sys_Inputs->pointerValid, 0);
  System_TurnWiiPointerOn(Sys_Mouse);  // another record's remote is channel 1
  EXPECT_FALSE(host::Pad_IsDpdEnabled(0));
  EXPECT_TRUE(host::Pad_IsDpdEnabled(1));
  System_TurnWiiPointerOn(Sys_Inputs);
  Frames(1);
  EXPECT_EQ(Sys_Inputs->pointerValid, 1);
  System_TurnAllWiiPointersOff();
  EXPECT_FALSE(host::Pad_IsDpdEnabled(0));
  EXPECT_TRUE(host::Pad_IsDpdEnabled(1));
}

TEST_F(SystemPad, TheTuningDescriptorTunesTheFilters) {
  Boot("");
  DescMgr::Create(DescMgr::kGameHeapSize);
  ASSERT_TRUE(WiiInputDesc_Register());
  const std::string text = R"(<descriptors>
  <WiiInput name="wiiinput">
    <accel play_radius="0.1" sensitivity="0.9"/>
    <cursor play_radius="0.2"/>
    <distance sensitivity="0.5"/>
    <misc emitter_distance="0.3"/>
  </WiiInput>
</descriptors>
)";
  ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "wii.ddf"), 1);
  const auto* desc = static_cast<const WiiInputDesc*>(DescMgr::FindName("wiiinput", -1));
  ASSERT_NE(desc, nullptr);
  const u32 resets = host::Pad_ResetCount();
  System_DescriptorReady(desc);
  const host::PadTuning tuning = host::Pad_GetTuning(0);
  EXPECT_FLOAT_EQ(tuning.acc.playRadius, 0.1f);
  EXPECT_FLOAT_EQ(tuning.acc.sensitivity, 0.9f);
  EXPECT_FLOAT_EQ(tuning.pos.playRadius, 0.2f);
  EXPECT_FLOAT_EQ(tuning.hori.sensitivity, 1.0f);  // the default
  EXPECT_FLOAT_EQ(tuning.dist.sensitivity, 0.5f);
  EXPECT_FLOAT_EQ(host::Pad_GetObjInterval(), 0.3f);
  EXPECT_EQ(host::Pad_ResetCount(), resets + 1);
  System_DescriptorReady(nullptr);  // no record: nothing changes
  EXPECT_EQ(host::Pad_ResetCount(), resets + 1);
  DescMgr::Destroy();
}

TEST_F(SystemPad, UpdateAdvancesTheCalendarClockAcrossTheCounterWrap) {
  host::SetManualClock(true);
  host::SetManualTick(0xFFFFFFFFu - OS_TIMER_CLOCK / 2);  // wraps half a second in
  Boot("");
  RealClock_Set(&Sys_RealTime, 2026, 12, 31, 23, 59, 58);
  System_Update(kFrame);  // the first call only starts counting
  for (int i = 0; i < 4; ++i) {
    host::AdvanceManualClock(0.5);
    System_Update(kFrame);
  }
  EXPECT_EQ(Sys_RealTime.year, 2027);
  EXPECT_EQ(Sys_RealTime.second, 0);
  EXPECT_EQ(Sys_RealTime.minute, 0);
  host::SetManualClock(false);
}

// The recorded files under tests/data/input.

TEST_F(SystemPad, RecordedFileHoldingAForOneSecondRepeatsOnTime) {
  BootFile("hold_a.txt");
  std::vector<int> repeatAt;
  for (int frame = 0; frame < 100; ++frame) {
    Frames(1);
    if (Sys_Inputs->repeat & INPUT_BUTTON_A) repeatAt.push_back(frame);
  }
  // The press is in frame 30; 0.32 s after it, then every 0.16 s, until the
  // release at frame 90.
  EXPECT_EQ(repeatAt, (std::vector<int>{30, 50, 60, 70, 80}));
  EXPECT_EQ(Sys_Inputs->released, 0u);
}

TEST_F(SystemPad, RecordedFileLosingTheRemoteGoesThroughItsGracePeriods) {
  BootFile("lost_remote.txt");
  std::vector<int> connected;
  for (int frame = 0; frame < 80; ++frame) {
    Frames(1);
    connected.push_back(Sys_Inputs->connected);
  }
  // 40 good frames; 10 invalid ones are forgiven, the eleventh is not; then
  // the remote goes away with 9 frames of empty reads before the pad says so.
  for (int frame = 0; frame < 50; ++frame) EXPECT_EQ(connected[frame], 1) << frame;
  EXPECT_EQ(connected[50], 0);
  EXPECT_EQ(connected[51], 1) << "a good probe again";
  EXPECT_EQ(connected[52], 1) << "the disconnect is not seen while reads are empty";
  EXPECT_EQ(connected[60], 1);
  EXPECT_EQ(connected[61], 0);
  EXPECT_EQ(connected[79], 0);
}

TEST_F(SystemPad, RecordedShakesGiveTheGestureSigns) {
  BootFile("shakes.txt");
  Frames(60);  // shaking one way
  const V_t forward = Sys_Inputs->gesture;
  Frames(60);  // and the other way
  const V_t back = Sys_Inputs->gesture;
  Frames(60);  // the nunchuk
  const V_t remoteAfter = Sys_Inputs->gesture;
  const V_t nunchuk = Sys_Inputs->nunGesture;

  // The shake turns x towards z, which the analysis reads as negative.
  EXPECT_LT(forward.y, 0.0f);
  EXPECT_GT(back.y, 0.0f);
  EXPECT_NEAR(forward.y, -7.5f, 1.0f);  // a turn of 16 frames: about 60 / 8 half-waves a second
  EXPECT_EQ(forward.x, 0.0f);          // y does not move
  EXPECT_EQ(forward.z, 0.0f);
  EXPECT_LT(nunchuk.y, 0.0f);
  EXPECT_EQ(remoteAfter.y, 0.0f) << "a remote at rest long enough has no gesture";
  EXPECT_GT(Sys_Inputs->nunAccMagHist[1], 0.1f);  // what the player's shake test reads
}

}  // namespace
