// Choosing the output, the kit's memory, and starting and stopping the kit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/audio/audiooutput.h"
#include "host/os.h"
#include "tests/host/audio/kitfixture.h"

namespace {

// OpenAL Soft's choice of drivers, which a test may change, is put back.
class OutputTest : public KitTest {
 protected:
  void SetUp() override {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    mHadDrivers = drivers != nullptr;
    mDrivers = mHadDrivers ? drivers : "";
    KitTest::SetUp();
  }
  void TearDown() override {
    KitTest::TearDown();
    if (mHadDrivers) {
      setenv("ALSOFT_DRIVERS", mDrivers.c_str(), 1);
    } else {
      unsetenv("ALSOFT_DRIVERS");
    }
  }

 private:
  bool mHadDrivers = false;
  std::string mDrivers;
};

TEST_F(OutputTest, NoSoundAskedForGivesTheNullDeviceWithAWarning) {
  host::audio::SetOutput(host::audio::Output::Null, "--no-sound");
  testing::internal::CaptureStderr();
  Start();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("warning: --no-sound"), std::string::npos) << log;
  EXPECT_EQ(host::audio::ActiveOutput(), host::audio::Output::Null);
  EXPECT_FALSE(host::audio::RenderFrames(100, nullptr));  // it paces itself
}

TEST_F(OutputTest, MachineWithoutADeviceGetsTheNullDeviceWithAWarning) {
  // No driver of this name exists, so no device opens.
  setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
  host::audio::SetOutput(host::audio::Output::Device);
  testing::internal::CaptureStderr();
  Start();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("warning: no sound device"), std::string::npos) << log;
  EXPECT_EQ(host::audio::ActiveOutput(), host::audio::Output::Null);
}

TEST_F(OutputTest, NullDeviceKeepsTime) {
  Write("beep.wii", ToneFile(0.1f));
  Mount();
  host::audio::SetOutput(host::audio::Output::Null);
  Start();
  FMOD::Sound* sound = nullptr;
  ASSERT_EQ(mSystem->createSound("beep.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
  FMOD::Channel* channel = nullptr;
  ASSERT_EQ(mSystem->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
  // The sound ends on its own, as it would on a device (the test allows far
  // more than its 0.1 s for a loaded machine).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool playing = true;
  while (playing && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    channel->isPlaying(&playing);
  }
  EXPECT_FALSE(playing);
}

// Stepped by the updates, the null device plays one step's time at each
// update and none in between, however long the wall clock runs: a 0.1 s
// sound still plays after 5 steps of 1/60 s and has ended after 8.
TEST_F(OutputTest, NullDeviceSteppedByUpdatesPlaysByTheFrame) {
  Write("beep.wii", ToneFile(0.1f));
  Mount();
  host::audio::SetOutput(host::audio::Output::Null);
  host::audio::SetNullStep(1.0 / 60.0);
  Start();
  host::audio::SetNullStep(0.0);  // the next start follows the clock again
  FMOD::Sound* sound = nullptr;
  ASSERT_EQ(mSystem->createSound("beep.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
  FMOD::Channel* channel = nullptr;
  ASSERT_EQ(mSystem->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
  bool playing = false;
  for (int step = 0; step < 5; ++step) {
    ASSERT_EQ(mEventSystem->update(), FMOD_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // more than the sound's length in all
  }
  channel->isPlaying(&playing);
  EXPECT_TRUE(playing) << "the clock played the sound, not the steps";
  for (int step = 0; step < 3; ++step) ASSERT_EQ(mEventSystem->update(), FMOD_OK);
  host::audio::WaitForIdle();
  channel->isPlaying(&playing);
  EXPECT_FALSE(playing);
}

TEST_F(OutputTest, KitAllocatesOnlyFromItsPoolAndRefusesWhenItIsFull) {
  Write("long.wii", ToneFile(20.0f));  // 860 KB of samples to decode
  Mount();
  Start();
  const host::audio::Stats started = host::audio::GetStats();
  EXPECT_EQ(started.poolSize, kPoolSize);
  EXPECT_GT(started.poolUsed, 0u);
  FMOD::Sound* sound = nullptr;
  ASSERT_EQ(mSystem->createSound("long.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
  const host::audio::Stats loaded = host::audio::GetStats();
  // The decoded samples went to OpenAL Soft's buffer; the pool only held them while decoding.
  EXPECT_EQ(loaded.mixerBufferBytes, 20u * kRate * 2);
  EXPECT_LT(loaded.poolUsed - started.poolUsed, 1024u);
  EXPECT_GE(loaded.poolPeak, started.poolUsed + loaded.mixerBufferBytes);
  // A second, longer sound does not fit the rest of the pool while it decodes.
  Write("longer.wii", ToneFile(80.0f));
  Mount();
  EXPECT_EQ(mSystem->createSound("longer.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_MEMORY);
  EXPECT_GT(host::audio::GetStats().poolFailures, 0u);
}

TEST_F(OutputTest, KitStartsOnceAndRejectsCallsBeforeInit) {
  FMOD::EventSystem* eventSystem = nullptr;
  ASSERT_EQ(FMOD_EventSystem_Create(&eventSystem), FMOD_OK);
  FMOD::EventSystem* second = nullptr;
  EXPECT_EQ(FMOD_EventSystem_Create(&second), FMOD_ERR_INITIALIZED);
  EXPECT_EQ(FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0), FMOD_ERR_INITIALIZED);
  EXPECT_EQ(eventSystem->update(), FMOD_ERR_UNINITIALIZED);
  EXPECT_EQ(eventSystem->init(0, 0, nullptr, 4), FMOD_ERR_INVALID_PARAM);
  ASSERT_EQ(eventSystem->init(32, 0, nullptr, 4), FMOD_OK);
  EXPECT_EQ(eventSystem->init(32, 0, nullptr, 4), FMOD_ERR_INITIALIZED);
  mEventSystem = eventSystem;
}

}  // namespace
