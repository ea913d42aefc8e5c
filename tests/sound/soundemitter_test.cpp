// Channel-based emitters: sounds of sample banks and files of their own,
// starts that wait for a stream, starts the disc holds up and their recovery,
// and sounds played through a remote's speaker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/audio/audiofaults.h"
#include "host/audio/audiooutput.h"
#include "host/dvd.h"
#include "host/ostime.h"
#include "sound/soundbank.h"
#include "sound/soundemitter.h"
#include "sound/soundgroup.h"
#include "tests/sound/soundfixture.h"

namespace {

using namespace Halvoran;
using namespace Halvoran::Sound;

class EmitterTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    StartFullGame();
    Mgr()->SetDVDErrorCB(RecordDiscError, nullptr);
  }
  void TearDown() override {
    host::SetManualClock(false);
    SoundTest::TearDown();
  }
  static SoundEmitter* Owned(const char* name) {
    SoundEmitter* emitter = Mgr()->CreateEmitter(Crc32(name), nullptr, nullptr, 0);
    EXPECT_NE(emitter, nullptr) << name;
    return emitter;
  }
  static int ChannelsPlaying() {
    int n = -1;
    Mgr()->GetSystem()->getChannelsPlaying(&n);
    return n;
  }
};

TEST_F(EmitterTest, SampleBankSoundPlaysAtOnceOnAChannelOfItsGroup) {
  SoundEmitter* bell = Mgr()->CreateEmitter(Crc32("bell"), {5, 0, 0}, nullptr, nullptr, 0);
  ASSERT_NE(bell, nullptr);
  EXPECT_FALSE(bell->IsEventBased());
  bell->SetVolume(0.5f);
  bell->Start();
  EXPECT_EQ(bell->IsStarted(), 1);
  EXPECT_EQ(bell->IsPlaying(), 1);
  EXPECT_NEAR(static_cast<double>(bell->GetLength()), 300.0, 2.0);
  FMOD::Channel* channel = bell->GetChannel();
  ASSERT_NE(channel, nullptr);
  FMOD::ChannelGroup* group = nullptr;
  ASSERT_EQ(channel->getChannelGroup(&group), FMOD_OK);
  EXPECT_EQ(group, Mgr()->GetGroupByName(Crc32("sfx"))->GetChannelGroup());
  // What was set before the channel existed reaches it.
  float volume = 0;
  FMOD_VECTOR position = {};
  channel->getVolume(&volume);
  channel->get3DAttributes(&position, nullptr);
  EXPECT_EQ(volume, 0.5f);
  EXPECT_EQ(position.x, 5.0f);
  bell->SetPosition({0, 0, 7});
  channel->get3DAttributes(&position, nullptr);
  EXPECT_EQ(position.z, 7.0f);
  EXPECT_TRUE(FramesUntil([bell] { return bell->IsPlaying() == 0; }, 6));
  EXPECT_EQ(bell->IsStarted(), 1);
  bell->Release();
  EXPECT_EQ(Mgr()->GetNumEmitters(), 0);
}

TEST_F(EmitterTest, LoopingSoundPlaysUntilStoppedAndASecondStartBeginsAgain) {
  SoundEmitter* drone = Owned("drone");
  drone->Start();
  for (int i = 0; i < 10; ++i) Frame();  // twice its length
  EXPECT_EQ(drone->IsPlaying(), 1);
  drone->Start();
  EXPECT_EQ(ChannelsPlaying(), 1) << "the first playback went";
  drone->Stop();
  Frame();
  EXPECT_EQ(drone->IsPlaying(), 0);
  drone->Release();
}

TEST_F(EmitterTest, StreamOfItsOwnWaitsForItsOpenThenPlaysToTheEnd) {
  host::audio::SetOpenDelay(3);
  SoundEmitter* calm = Owned("calm");
  calm->Start();
  EXPECT_TRUE(calm->IsStartPending());
  EXPECT_EQ(calm->IsStarted(), 0);
  Frame();
  Frame();
  EXPECT_EQ(calm->IsStarted(), 0);
  ASSERT_TRUE(FramesUntil([calm] { return calm->IsStarted() == 1; }, 3));
  EXPECT_EQ(calm->IsPlaying(), 1);
  EXPECT_NEAR(static_cast<double>(calm->GetLength()), 600.0, 2.0);
  EXPECT_EQ(host::audio::GetStats().openDecoders, 1u);
  EXPECT_TRUE(FramesUntil([calm] { return calm->IsPlaying() == 0; }, 10));
  calm->Release();
  EXPECT_EQ(host::audio::GetStats().openDecoders, 0u) << "its stream goes with it";
}

TEST_F(EmitterTest, StopCallsOffAStartStillWaitingForItsStream) {
  host::audio::SetOpenDelay(2);
  SoundEmitter* calm = Owned("calm");
  calm->Start();
  calm->Stop();
  for (int i = 0; i < 5; ++i) {
    Frame();
    EXPECT_EQ(calm->IsPlaying(), 0);
  }
  EXPECT_EQ(ChannelsPlaying(), 0);
  calm->Release();
}

// A sound whose file is not on the disc can never play: its fire-and-forget
// emitter goes at the next frame instead of waiting for ever. The log says
// so once for the sound, not at every start of it.
TEST_F(EmitterTest, FileThatIsNotThereCountsAsPlayed) {
  testing::internal::CaptureStderr();
  for (int start = 0; start < 5; ++start) {
    Mgr()->Play(Crc32("nofile"));
    EXPECT_EQ(Mgr()->GetNumEmitters(), 1);
    Frame();
    EXPECT_EQ(Mgr()->GetNumEmitters(), 0);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = log.find("cannot play (music/none"); at != std::string::npos;
       at = log.find("cannot play (music/none", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << log;
}

// A stream the disc holds up: after 20 polls a disc error (kind 1); during
// it the stream is reopened (blocking) every 11th poll, a failed reopening
// sleeping a second; once the disc is back the reopening ends the report and
// the stream plays.
TEST_F(EmitterTest, StreamHeldUpByTheDiscIsReportedReopenedAndPlaysWhenItIsBack) {
  host::SetManualClock(true);
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  SoundEmitter* calm = Owned("calm");
  calm->Start();
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(Mgr()->IsInDVDError(), 0);
  Frame();
  EXPECT_EQ(Mgr()->IsInDVDError(), SoundMgr::kDiscErrorStream);
  EXPECT_EQ(sCallbackStatuses, std::vector<int>{DVD_STATE_NO_DISC});
  EXPECT_EQ(calm->GetRetryStep(), SoundEmitter::kReopenDue);
  for (int i = 0; i < 11; ++i) Frame();
  EXPECT_EQ(calm->GetRetryStep(), SoundEmitter::kReopened);
  const u32 before = OSGetTick();
  Frame();
  EXPECT_EQ(OSGetTick() - before, OS_TIMER_CLOCK) << "a second's sleep after the failed reopening";
  EXPECT_EQ(calm->GetRetryStep(), SoundEmitter::kReopenDue);

  host::DVDSetDriveStatus(DVD_STATE_READY);
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsInDVDError() == 0; }, 13));
  EXPECT_EQ(sCallbackStatuses, (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  EXPECT_EQ(calm->GetRetryStep(), SoundEmitter::kRetryIdle);
  ASSERT_TRUE(FramesUntil([calm] { return calm->IsPlaying() == 1; }, 2));
  calm->Release();
}

// The game's handler runs a script that may release emitters: it is called
// after the update's walk over the emitters, never inside it.
TEST_F(EmitterTest, TheDiscErrorHandlerMayReleaseEmittersTheUpdateWalks) {
  host::SetManualClock(true);
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  static std::vector<SoundEmitter*> others;
  others.clear();
  for (int i = 0; i < 16; ++i) others.push_back(Owned("drone"));
  Mgr()->SetDVDErrorCB(
      [](int status, void*) {
        sCallbackStatuses.push_back(status);
        for (SoundEmitter* e : others) e->Release();
        others.clear();
      },
      nullptr);
  SoundEmitter* calm = Owned("calm");
  calm->Start();
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsInDVDError() != 0; }, 30));
  EXPECT_EQ(sCallbackStatuses, std::vector<int>{DVD_STATE_NO_DISC});
  EXPECT_TRUE(others.empty());
  EXPECT_EQ(Mgr()->GetNumEmitters(), 1);
  host::DVDSetDriveStatus(DVD_STATE_READY);
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsInDVDError() == 0; }, 30));
  EXPECT_EQ(sCallbackStatuses, (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  calm->Release();
}

// A playing stream that starves for 80 polls in a row is reported (kind 1);
// the report ends once it is fed again.
TEST_F(EmitterTest, PlayingStreamThatStarvesIsReportedUntilItIsFedAgain) {
  SoundEmitter* theme = Owned("theme");
  theme->Start();
  ASSERT_TRUE(FramesUntil([theme] { return theme->IsPlaying() == 1; }, 3));
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsInDVDError() == SoundMgr::kDiscErrorStream; }, 120));
  EXPECT_EQ(theme->GetFailureCounter(), 81);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(sCallbackStatuses, std::vector<int>{DVD_STATE_NO_DISC});
  host::DVDSetDriveStatus(DVD_STATE_READY);
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsInDVDError() == 0; }, 20));
  EXPECT_EQ(sCallbackStatuses, (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  EXPECT_EQ(theme->IsPlaying(), 1);
  theme->Release();
}

// A sample bank whose data is gone is reloaded before its sound plays; the
// bank and the sound end the report once it is back.
TEST_F(EmitterTest, SoundOfABankThatLostItsDataWaitsForTheBanksReload) {
  SoundBank* fx = Mgr()->GetBank(Crc32("fx"));
  const u32 serial = fx->GetSampleBankSerial();
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  host::audio::InjectResult(host::audio::KitCall::GetSubSound, FMOD_ERR_NOTREADY);
  host::audio::InjectResult(host::audio::KitCall::GetOpenState, FMOD_ERR_DISK_EJECTED);
  SoundEmitter* step = Owned("step");
  step->Start();
  EXPECT_EQ(Mgr()->IsInDVDError(), SoundMgr::kDiscErrorBank);
  EXPECT_EQ(fx->GetDiscErrorStep(), SoundBank::kReloadPending);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(step->IsStarted(), 0);
  host::DVDSetDriveStatus(DVD_STATE_READY);
  ASSERT_TRUE(FramesUntil([step] { return step->IsPlaying() == 1; }, 5));
  EXPECT_NE(fx->GetSampleBankSerial(), serial) << "it plays from the reloaded data";
  EXPECT_EQ(fx->GetState(), SoundBank::kStateLoaded);
  EXPECT_EQ(fx->GetRefCount(), 1);
  Frame();
  EXPECT_EQ(Mgr()->IsInDVDError(), 0);
  EXPECT_EQ(sCallbackStatuses, (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  step->Release();
}

// Played on a remote: the speaker is switched on, the channel goes to that
// remote's speaker (the remote bus), and the speaker is switched off when
// the emitter goes. A looping sound, or a remote that is not one of the
// four, plays through the normal output.
TEST_F(EmitterTest, SoundsPlayedOnARemoteGoToItsSpeaker) {
  struct Case {
    const char* sound;
    int remote;
    int routedTo;  // -1: the normal output
  };
  for (const Case& c : {Case{"step", 2, 2}, Case{"step", 0, 0}, Case{"drone", 1, -1}, Case{"step", 5, -1}}) {
    SCOPED_TRACE(testing::Message() << c.sound << " on " << c.remote);
    Mgr()->PlaySoundOnRemote(Crc32(c.sound), c.remote);
    for (int r = 0; r < 4; ++r) {
      const host::audio::RemoteSpeakerState speaker = host::audio::GetRemoteSpeaker(r);
      EXPECT_EQ(speaker.channels, r == c.routedTo ? 1 : 0) << r;
      EXPECT_EQ(speaker.on, r == c.routedTo) << r;
    }
    EXPECT_EQ(ChannelsPlaying(), 1);
    Mgr()->StopAll();
    if (c.remote >= 0 && c.remote < 4) {
      EXPECT_FALSE(host::audio::GetRemoteSpeaker(c.remote).on);
    }
  }
}

}  // namespace
