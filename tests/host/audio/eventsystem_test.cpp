// Event projects: loading, group data, instances and what they sound like.
#include <gtest/gtest.h>

#include "host/audio/audiofaults.h"
#include "host/audio/audiooutput.h"
#include "host/dvd.h"
#include "tests/host/audio/kitfixture.h"

namespace {

// Loads SmallProject from a disc folder before each test. The order matters: Write comes before
// Mount because a mounted disc does not show later files, and Start comes before load because it
// creates mEventSystem. No group data is loaded here, so each test chooses when and how that
// happens.
class EventSystemTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Write("sound/sfx.fev", discwriter::WriteEventProject(SmallProject()));
    Mount();
    Start();
    ASSERT_EQ(mEventSystem->load("sound/sfx.fev", nullptr, &mProject), FMOD_OK);
  }

  // Index 0 is "ambience" and 1 is "effects". A failed lookup is recorded with EXPECT, since
  // ASSERT cannot be used in a function that returns a value, and the group then stays null unless
  // the call set it.
  FMOD::EventGroup* Group(int index) {
    FMOD::EventGroup* group = nullptr;
    EXPECT_EQ(mProject->getGroupByIndex(index, false, &group), FMOD_OK);
    return group;
  }

  FMOD::EventProject* mProject = nullptr;
};

TEST_F(EventSystemTest, LoadedProjectHasItsGroupsAndEventsWithNoDataYet) {
  int groups = 0, events = 0;
  EXPECT_EQ(mProject->getNumGroups(&groups), FMOD_OK);
  EXPECT_EQ(mProject->getNumEvents(&events), FMOD_OK);
  EXPECT_EQ(groups, 2);
  EXPECT_EQ(events, 3);
  // Starts at a value that is not expected, so the 0 below must have been written by getState.
  u32 state = 99;
  EXPECT_EQ(Group(1)->getState(&state), FMOD_OK);
  EXPECT_EQ(state, 0u);
  FMOD::EventGroup* none = nullptr;
  // With two groups, 2 is the first index past the end.
  EXPECT_EQ(mProject->getGroupByIndex(2, false, &none), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(none, nullptr);
  // Only the tables were read: no sound is decoded yet.
  EXPECT_EQ(host::audio::GetStats().mixerBuffers, 0u);
}

TEST_F(EventSystemTest, EventPlaysItsSoundAndEndsWithAStaleHandle) {
  // A blocking load has finished when it returns, so the state can be checked at once without
  // WaitForIdle.
  ASSERT_EQ(Group(1)->loadEventData(2, FMOD_EVENT_DATA_BLOCKING), FMOD_OK);
  u32 state = 0;
  EXPECT_EQ(Group(1)->getState(&state), FMOD_OK);
  EXPECT_EQ(state, FMOD_EVENT_STATE_READY);

  FMOD::Event* event = nullptr;
  ASSERT_EQ(mProject->getEventByProjectID(2, FMOD_EVENT_DEFAULT, &event), FMOD_OK);
  ASSERT_EQ(event->getState(&state), FMOD_OK);
  EXPECT_EQ(state, FMOD_EVENT_STATE_READY);
  // An instance that was fetched but not started is ready yet silent.
  EXPECT_LT(Render(0.05f), 0.001f);
  ASSERT_EQ(event->start(), FMOD_OK);
  EXPECT_EQ(event->getState(&state), FMOD_OK);
  // Starting adds the playing flag and keeps the ready one; the exact comparison also rules out
  // further flags.
  EXPECT_EQ(state, FMOD_EVENT_STATE_READY | FMOD_EVENT_STATE_PLAYING);
  EXPECT_GT(Render(0.2f), 0.05f);

  // Both layers last 0.5 s: after that the instance ends at the next update.
  Render(0.4f);
  // 0.2 s and 0.4 s were mixed since the start, 0.6 s in all and so past the end. The 0.05 s
  // rendered before the start does not count.
  ASSERT_EQ(mEventSystem->update(), FMOD_OK);
  EXPECT_EQ(event->getState(&state), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(event->stop(true), FMOD_ERR_INVALID_HANDLE);
  EXPECT_LT(Render(0.05f), 0.001f);
}

TEST_F(EventSystemTest, VolumePausePositionAndGroupReadBackAndAreHeard) {
  FMOD::Event* info = nullptr;
  // The info-only handle stands for the event itself, so what is set through it becomes the
  // starting point of instances fetched later.
  ASSERT_EQ(mProject->getEventByProjectID(0, FMOD_EVENT_INFOONLY, &info), FMOD_OK);
  const FMOD_VECTOR where = {3.0f, 0.0f, -4.0f};
  ASSERT_EQ(info->set3DAttributes(&where, nullptr, nullptr), FMOD_OK);
  ASSERT_EQ(info->setVolume(0.5f), FMOD_OK);

  // A new instance takes the settings made on the event itself.
  FMOD::Event* event = nullptr;
  // Nothing loaded the group's data before this. Fetching a full instance does so itself, which is
  // why start succeeds below.
  ASSERT_EQ(mProject->getEventByProjectID(0, FMOD_EVENT_DEFAULT, &event), FMOD_OK);
  FMOD_VECTOR position = {};
  float volume = 0;
  EXPECT_EQ(event->get3DAttributes(&position, nullptr, nullptr), FMOD_OK);
  EXPECT_EQ(event->getVolume(&volume), FMOD_OK);
  EXPECT_EQ(position.x, 3.0f);
  EXPECT_EQ(position.z, -4.0f);
  EXPECT_EQ(volume, 0.5f);

  ASSERT_EQ(event->start(), FMOD_OK);
  // Level lets the gain settle before measuring, so the ratio below compares steady volumes. The
  // event is 2-D, so the position set above has no part in it.
  const float half = Level(0.2f);
  ASSERT_EQ(event->setVolume(1.0f), FMOD_OK);
  const float full = Level(0.2f);
  EXPECT_NEAR(full / half, 2.0f, 0.1f);

  // The instance's channel group nests under a group of the caller's.
  FMOD::ChannelGroup* sfx = nullptr;
  FMOD::ChannelGroup* own = nullptr;
  ASSERT_EQ(mSystem->createChannelGroup("sfx", &sfx), FMOD_OK);
  ASSERT_EQ(event->getChannelGroup(&own), FMOD_OK);
  ASSERT_EQ(sfx->addGroup(own), FMOD_OK);
  FMOD::ChannelGroup* parent = nullptr;
  EXPECT_EQ(own->getParentGroup(&parent), FMOD_OK);
  EXPECT_EQ(parent, sfx);
  ASSERT_EQ(sfx->setVolume(0.25f), FMOD_OK);
  // The group's volume multiplies the event's: 1.0 * 0.25 gives a quarter of the level measured as
  // full.
  EXPECT_NEAR(Level(0.2f) / full, 0.25f, 0.02f);
  ASSERT_EQ(sfx->setPaused(true), FMOD_OK);
  EXPECT_LT(Render(0.1f), 0.001f);
  ASSERT_EQ(sfx->setPaused(false), FMOD_OK);
  EXPECT_GT(Render(0.1f), 0.01f);
  // The event's own pause silences it even though the group above it is running again.
  ASSERT_EQ(event->setPaused(true), FMOD_OK);
  EXPECT_LT(Render(0.1f), 0.001f);
  bool paused = false;
  EXPECT_EQ(event->getPaused(&paused), FMOD_OK);
  EXPECT_TRUE(paused);

  // Looping: still playing long after its one second of sound.
  ASSERT_EQ(event->setPaused(false), FMOD_OK);
  Render(2.5f);
  ASSERT_EQ(mEventSystem->update(), FMOD_OK);
  u32 state = 0;
  EXPECT_EQ(event->getState(&state), FMOD_OK);
  EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING);
  // An immediate stop makes the handle stale at once, whereas a sound that runs out keeps its
  // handle until the next update.
  EXPECT_EQ(event->stop(true), FMOD_OK);
  EXPECT_EQ(event->getState(&state), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(EventSystemTest, ThreeDEventFallsOffBetweenItsDistances) {
  ASSERT_EQ(Group(1)->loadEventData(2, FMOD_EVENT_DATA_BLOCKING), FMOD_OK);
  const FMOD_VECTOR zero = {0, 0, 0};
  const FMOD_VECTOR forward = {0, 0, 1};
  const FMOD_VECTOR up = {0, 1, 0};
  ASSERT_EQ(mSystem->set3DListenerAttributes(0, &zero, &zero, &forward, &up), FMOD_OK);
  float level[3];
  // One distance inside the minimum of 2, one between the limits and one past the maximum of 20.
  const float distances[3] = {1.0f, 8.0f, 40.0f};
  for (int i = 0; i < 3; ++i) {
    FMOD::Event* event = nullptr;
    ASSERT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_DEFAULT, &event), FMOD_OK);
    const FMOD_VECTOR at = {0.0f, 0.0f, distances[i]};
    ASSERT_EQ(event->set3DAttributes(&at, nullptr, nullptr), FMOD_OK);
    ASSERT_EQ(event->start(), FMOD_OK);
    level[i] = Level(0.2f);
    // Stopped before the next round, so that each level is that of a single instance and the
    // event's limit of two is not reached.
    ASSERT_EQ(event->stop(true), FMOD_OK);
  }
  // Full volume inside the minimum distance (2), min/d at 8, no further fall-off past 20.
  EXPECT_NEAR(level[1] / level[0], 2.0f / 8.0f, 0.03f);
  // At 40 the level is held at 2/20 = 0.1. Without the maximum it would drop to 2/40 = 0.05, which
  // is outside the tolerance.
  EXPECT_NEAR(level[2] / level[0], 2.0f / 20.0f, 0.02f);
}

// The kit's frame is left-handed, as the console's sound kit's: facing +z
// with +y up, +x is on the right. (Render measures the left channel.)
TEST_F(EventSystemTest, ThreeDEventIsHeardOnTheSideItStands) {
  ASSERT_EQ(Group(1)->loadEventData(2, FMOD_EVENT_DATA_BLOCKING), FMOD_OK);
  const FMOD_VECTOR zero = {0, 0, 0};
  const struct {
    FMOD_VECTOR forward;
    float rightX;  // where the listener's right lies along x
  } facings[] = {{{0, 0, 1}, 1.0f}, {{0, 0, -1}, -1.0f}};
  const FMOD_VECTOR up = {0, 1, 0};
  for (const auto& facing : facings) {
    ASSERT_EQ(mSystem->set3DListenerAttributes(0, &zero, &zero, &facing.forward, &up), FMOD_OK);
    float left[2];
    for (int side = 0; side < 2; ++side) {
      FMOD::Event* event = nullptr;
      ASSERT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_DEFAULT, &event), FMOD_OK);
      // Side 0 is the listener's right: x is 4 when facing +z and -4 when facing -z. Both sides
      // are 4 units away, so distance cannot explain a difference in level.
      const FMOD_VECTOR at = {(side == 0 ? 4.0f : -4.0f) * facing.rightX, 0.0f, 0.0f};
      ASSERT_EQ(event->set3DAttributes(&at, nullptr, nullptr), FMOD_OK);
      ASSERT_EQ(event->start(), FMOD_OK);
      left[side] = Level(0.2f);
      ASSERT_EQ(event->stop(true), FMOD_OK);
    }
    EXPECT_LT(left[0] * 1.5f, left[1]) << "facing z " << facing.forward.z << ": on the right " << left[0]
                                       << ", on the left " << left[1];
  }
}

// Event 1 allows two playbacks. The third request takes the place of the oldest instance even
// though that one is playing and the second was never started.
TEST_F(EventSystemTest, EventTakesOverItsOldestInstanceAtItsLimit) {
  FMOD::Event* first = nullptr;
  FMOD::Event* second = nullptr;
  FMOD::Event* third = nullptr;
  ASSERT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_DEFAULT, &first), FMOD_OK);
  ASSERT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_DEFAULT, &second), FMOD_OK);
  ASSERT_EQ(first->start(), FMOD_OK);
  ASSERT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_DEFAULT, &third), FMOD_OK);
  u32 state = 0;
  // The handle is lost when the third instance is fetched, not when it is started.
  EXPECT_EQ(first->getState(&state), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(second->getState(&state), FMOD_OK);
  EXPECT_EQ(third->getState(&state), FMOD_OK);
  int playing = -1;
  // The first instance's channel stopped with it, and the other two have not been started.
  EXPECT_EQ(mSystem->getChannelsPlaying(&playing), FMOD_OK);
  EXPECT_EQ(playing, 0);
}

TEST_F(EventSystemTest, NonBlockingInstanceWaitsForItsGroupsData) {
  // The load stays pending for two updates. WaitForIdle after each step lets background work
  // finish, so the states seen do not depend on thread timing.
  host::audio::SetOpenDelay(2);
  FMOD::Event* event = nullptr;
  ASSERT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_NONBLOCKING, &event), FMOD_OK);
  u32 state = 0;
  host::audio::WaitForIdle();
  EXPECT_EQ(event->getState(&state), FMOD_OK);
  EXPECT_EQ(state, FMOD_EVENT_STATE_LOADING);
  // Starting too early is refused but does no harm to the instance: the same handle starts once it
  // is ready.
  EXPECT_EQ(event->start(), FMOD_ERR_NOTREADY);
  ASSERT_EQ(mEventSystem->update(), FMOD_OK);
  host::audio::WaitForIdle();
  EXPECT_EQ(event->getState(&state), FMOD_OK);
  EXPECT_EQ(state, FMOD_EVENT_STATE_LOADING);
  // The second update uses up the delay, and the load can complete.
  ASSERT_EQ(mEventSystem->update(), FMOD_OK);
  host::audio::WaitForIdle();
  EXPECT_EQ(event->getState(&state), FMOD_OK);
  EXPECT_EQ(state, FMOD_EVENT_STATE_READY);
  EXPECT_EQ(event->start(), FMOD_OK);
}

TEST_F(EventSystemTest, FreeingDataStopsTheGroupsInstancesOnly) {
  ASSERT_EQ(Group(0)->loadEventData(0, FMOD_EVENT_DATA_BLOCKING), FMOD_OK);
  ASSERT_EQ(Group(1)->loadEventData(0, FMOD_EVENT_DATA_BLOCKING), FMOD_OK);
  FMOD::Event* hum = nullptr;
  FMOD::Event* bang = nullptr;
  ASSERT_EQ(mProject->getEventByProjectID(0, FMOD_EVENT_DEFAULT, &hum), FMOD_OK);
  ASSERT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_DEFAULT, &bang), FMOD_OK);
  ASSERT_EQ(hum->start(), FMOD_OK);
  ASSERT_EQ(bang->start(), FMOD_OK);
  const u32 buffers = host::audio::GetStats().mixerBuffers;
  // One buffer for "ambience" and two for "effects". The sound that both events of "effects" use
  // is decoded once, not per event.
  EXPECT_EQ(buffers, 3u);
  // A null event means the data of the whole group.
  ASSERT_EQ(Group(1)->freeEventData(nullptr, true), FMOD_OK);
  u32 state = 0;
  EXPECT_EQ(bang->getState(&state), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(hum->getState(&state), FMOD_OK);
  EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING);
  // The group's two sounds are freed; the other group's stays.
  EXPECT_EQ(host::audio::GetStats().mixerBuffers, 1u);
  EXPECT_EQ(Group(1)->getState(&state), FMOD_OK);
  EXPECT_EQ(state, 0u);
}

TEST_F(EventSystemTest, DataLoadFailsWhileTheDiscCannotBeReadAndWorksAfter) {
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  // A non-blocking load reports only that it was accepted; the failure shows later, through
  // getState.
  EXPECT_EQ(Group(1)->loadEventData(0, FMOD_EVENT_DATA_NONBLOCKING), FMOD_OK);
  host::audio::WaitForIdle();
  u32 state = 0;
  EXPECT_EQ(Group(1)->getState(&state), FMOD_ERR_DISK_EJECTED);
  // The state is filled in even though getState itself returns the error.
  EXPECT_EQ(state, FMOD_EVENT_STATE_ERROR);
  FMOD::Event* event = nullptr;
  EXPECT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_DEFAULT, &event), FMOD_ERR_DISK_EJECTED);
  EXPECT_EQ(event, nullptr);

  host::DVDSetDriveStatus(DVD_STATE_READY);
  // After a disc error a new load is enough, with no freeEventData between. Data that cannot be
  // decoded behaves differently, as the next test shows.
  EXPECT_EQ(Group(1)->loadEventData(0, FMOD_EVENT_DATA_NONBLOCKING), FMOD_OK);
  host::audio::WaitForIdle();
  EXPECT_EQ(Group(1)->getState(&state), FMOD_OK);
  EXPECT_EQ(state, FMOD_EVENT_STATE_READY);
}

// An ambient sound asks for its event every frame: a group whose sound
// cannot be decoded is decoded and reported once, and stays failed until its
// data is freed.
TEST_F(EventSystemTest, AGroupWhoseDataCannotBeDecodedStaysFailedUntilItsDataIsFreed) {
  discwriter::EventProjectDef def;
  // These bytes are no sound the kit can decode, but the writer stores them unchecked, so the
  // fault shows only when the group's data is loaded.
  def.bank.push_back({std::vector<u8>(4000, 0x5A), "hiss", false, false});
  discwriter::EventDef hiss;
  hiss.name = "hiss";
  hiss.layers = {{0, 1.0f}};
  def.groups = {{"broken", {hiss}}};
  const std::vector<u8> file = discwriter::WriteEventProject(def);
  ASSERT_FALSE(file.empty());
  Write("sound/broken.fev", file);
  // Mounted a second time because the fixture's mount does not see the file just written.
  Mount();
  FMOD::EventProject* broken = nullptr;
  ASSERT_EQ(mEventSystem->load("sound/broken.fev", nullptr, &broken), FMOD_OK);
  FMOD::EventGroup* group = nullptr;
  ASSERT_EQ(broken->getGroupByIndex(0, false, &group), FMOD_OK);

  ::testing::internal::CaptureStderr();
  for (int frame = 0; frame < 3; ++frame) {
    FMOD::Event* event = nullptr;
    EXPECT_EQ(broken->getEventByProjectID(0, FMOD_EVENT_DEFAULT, &event), FMOD_ERR_FORMAT);
    EXPECT_EQ(event, nullptr);
    // The failure is already known, so even a non-blocking load returns it directly instead of
    // being accepted.
    EXPECT_EQ(group->loadEventData(0, FMOD_EVENT_DATA_NONBLOCKING), FMOD_ERR_FORMAT);
  }
  EXPECT_EQ(group->freeEventData(nullptr, true), FMOD_OK);
  EXPECT_EQ(group->loadEventData(0, FMOD_EVENT_DATA_BLOCKING), FMOD_ERR_FORMAT);  // tried anew
  const std::string log = ::testing::internal::GetCapturedStderr();
  size_t reports = 0;
  for (size_t at = log.find("could not be loaded"); at != std::string::npos; at = log.find("could not be loaded", at + 1))
    ++reports;
  // The six failing calls in the loop share one report, and the load after freeEventData adds the
  // second.
  EXPECT_EQ(reports, 2u) << log;
  EXPECT_EQ(broken->release(), FMOD_OK);
}

TEST_F(EventSystemTest, InjectedResultsComeBackOnceEach) {
  using host::audio::KitCall;
  struct Case {
    KitCall call;
    FMOD_RESULT result;
  };
  const Case cases[] = {{KitCall::GroupGetState, FMOD_ERR_DISK_EJECTED}, {KitCall::GroupLoadEventData, FMOD_ERR_MEMORY}};
  for (const Case& c : cases) {
    // A count of 1 covers the first call only, so the second gives the kit's real result.
    host::audio::InjectResult(c.call, c.result, 1);
    u32 state = 0;
    const FMOD_RESULT first = c.call == KitCall::GroupGetState ? Group(1)->getState(&state)
                                                               : Group(1)->loadEventData(0, FMOD_EVENT_DATA_BLOCKING);
    EXPECT_EQ(first, c.result);
    const FMOD_RESULT second = c.call == KitCall::GroupGetState ? Group(1)->getState(&state)
                                                                : Group(1)->loadEventData(0, FMOD_EVENT_DATA_BLOCKING);
    EXPECT_EQ(second, FMOD_OK);
  }
  // Only getState on events is affected: fetching the instance below still succeeds, and the third
  // getState is answered normally.
  host::audio::InjectResult(KitCall::EventGetState, FMOD_ERR_INVALID_HANDLE, 2);
  FMOD::Event* event = nullptr;
  ASSERT_EQ(mProject->getEventByProjectID(1, FMOD_EVENT_DEFAULT, &event), FMOD_OK);
  // The 7 shows that a failing getState still writes the state, as 0.
  u32 state = 7;
  EXPECT_EQ(event->getState(&state), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(event->getState(&state), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(event->getState(&state), FMOD_OK);
}

TEST_F(EventSystemTest, ReleasingTheProjectStopsItsEventsAndForgetsIt) {
  FMOD::Event* event = nullptr;
  ASSERT_EQ(mProject->getEventByProjectID(0, FMOD_EVENT_DEFAULT, &event), FMOD_OK);
  ASSERT_EQ(event->start(), FMOD_OK);
  ASSERT_EQ(mProject->release(), FMOD_OK);
  u32 state = 0;
  EXPECT_EQ(event->getState(&state), FMOD_ERR_INVALID_HANDLE);
  // The released project's handle is recognised as stale, so a second release is refused.
  EXPECT_EQ(mProject->release(), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(host::audio::GetStats().mixerBuffers, 0u);
}

}  // namespace
