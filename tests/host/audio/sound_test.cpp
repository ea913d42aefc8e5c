// Sounds, sample banks and streams: opening (blocking or not), decoding,
// playing on channels, channel groups, and the disc failing underneath.
#include <gtest/gtest.h>

#include "host/audio/audiofaults.h"
#include "host/audio/audiooutput.h"
#include "host/dvd.h"
#include "host/input/kpad.h"
#include "host/input/pad.h"
#include "host/input/wpad.h"
#include "tests/host/audio/kitfixture.h"

namespace {

using discwriter::SoundEncoding;

// Puts a small disc together for each test and starts the kit on it. The helpers report a failed
// call but do not end the test, so what they return may be null after a failure.
class SoundTest : public KitTest {
 protected:
  // The files are written first, then mounted, then the kit is started. A test that writes more
  // files afterwards has to mount again, as the chunk order test does.
  void SetUp() override {
    KitTest::SetUp();
    Write("sound/beep.wii", ToneFile(0.25f));
    Write("sound/music.wii", ToneFile(3.0f, 2, SoundEncoding::Vorbis));
    Write("sound/speech.wii", ToneFile(3.0f, 2));
    // Three sounds that differ on purpose: plain, two channels with both flags set, and Vorbis.
    // Their order gives the indices that getSubSound takes.
    Write("sound/bank.wii", discwriter::WriteSampleBank({{ToneFile(0.3f), "a", false, false},
                                                         {ToneFile(0.3f, 2), "b", true, true},
                                                         {ToneFile(0.3f, 1, SoundEncoding::Vorbis), "c", false, false}}));
    // One byte value repeated 4000 times: the file is there and can be read, but no decoder
    // accepts it.
    Write("sound/noise.wii", std::vector<u8>(4000, 0x5A));
    Mount();
    Start();
  }

  // The flag chooses between a stream and a sound held in memory; both are opened with the same
  // mode. With FMOD_NONBLOCKING an FMOD_OK means only that the opening began, and its outcome is
  // read from getOpenState.
  FMOD::Sound* Open(const char* path, bool stream, FMOD_MODE mode = FMOD_2D | FMOD_LOOP_OFF) {
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result =
        stream ? mSystem->createStream(path, mode, nullptr, &sound) : mSystem->createSound(path, mode, nullptr, &sound);
    EXPECT_EQ(result, FMOD_OK) << path;
    return sound;
  }

  // FMOD_CHANNEL_FREE leaves the choice of channel to the system, which takes a busy one when none
  // is free.
  FMOD::Channel* Play(FMOD::Sound* sound, bool paused = false) {
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(mSystem->playSound(FMOD_CHANNEL_FREE, sound, paused, &channel), FMOD_OK);
    return channel;
  }

  // A stale handle counts as not playing, because the call must succeed as well as say so. Tests
  // that care about the difference call isPlaying themselves.
  static bool IsPlaying(FMOD::Channel* channel) {
    bool playing = true;
    return channel->isPlaying(&playing) == FMOD_OK && playing;
  }
};

TEST_F(SoundTest, OpenResultsForMissingDamagedAndUnreadableFiles) {
  FMOD::Sound* sound = nullptr;
  EXPECT_EQ(mSystem->createSound("sound/none.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
  // A path that climbs out of the disc gets the same answer as a missing file.
  EXPECT_EQ(mSystem->createSound("../outside.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
  EXPECT_EQ(mSystem->createSound("sound/noise.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FORMAT);
  // None of the three failures above may have left a pointer behind.
  EXPECT_EQ(sound, nullptr);
  FMOD_CREATESOUNDEXINFO wrongSize{};
  // The structure's cbsize must match its real size; the file itself is good, so only the size can
  // be what is refused.
  wrongSize.cbsize = 100;
  EXPECT_EQ(mSystem->createStream("sound/music.wii", FMOD_DEFAULT, &wrongSize, &sound), FMOD_ERR_INVALID_PARAM);
  // This file opens in other tests, so the error comes from the drive. It stands last because the
  // status stays set for whatever follows.
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  EXPECT_EQ(mSystem->createSound("sound/beep.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_DISK_EJECTED);
}

// Music asks for its stream again at each play: a file that cannot be
// decoded is decoded and reported once, not at every play.
TEST_F(SoundTest, AFileThatCannotBeDecodedFailsAtOnceWhenOpenedAgain) {
  ::testing::internal::CaptureStderr();
  // Three rounds of a stream and a sound make six failed opens, and both kinds must share the one
  // report.
  for (int play = 0; play < 3; ++play) {
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(mSystem->createStream("sound/noise.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FORMAT);
    EXPECT_EQ(mSystem->createSound("sound/noise.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Counts the reports by searching on from one character past the last match, until none is left.
  size_t reports = 0;
  for (size_t at = log.find("sound/noise.wii cannot be decoded"); at != std::string::npos;
       at = log.find("sound/noise.wii cannot be decoded", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << log;
  // Other files still open.
  FMOD::Sound* beep = Open("sound/beep.wii", false);
  // Remembering the bad file must not spoil the opening of good ones.
  EXPECT_EQ(beep->release(), FMOD_OK);
}

TEST_F(SoundTest, SoundPlaysForItsLengthThenItsChannelIsStale) {
  FMOD::Sound* sound = Open("sound/beep.wii", false);
  u32 length = 0;
  EXPECT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
  EXPECT_EQ(length, 5512u);  // 0.25 s at 22050 Hz
  EXPECT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_MS), FMOD_OK);
  // Milliseconds come from whole samples and are rounded down: 5512 * 1000 / 22050 is 249.98,
  // hence 249 and not 250.
  EXPECT_EQ(length, 249u);
  FMOD::Channel* channel = Play(sound);
  EXPECT_TRUE(IsPlaying(channel));
  EXPECT_GT(Render(0.2f), 0.05f);
  // With the 0.2 s before it this makes 0.3 s, past the sound's 0.25 s.
  Render(0.1f);
  EXPECT_FALSE(IsPlaying(channel));
  ASSERT_EQ(mEventSystem->update(), FMOD_OK);
  // Set to true beforehand, so that the check below shows the failing call clears it.
  bool playing = true;
  EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
  EXPECT_FALSE(playing);
  EXPECT_EQ(channel->stop(), FMOD_ERR_INVALID_HANDLE);
  // The end of a channel does not release its sound, which is still the test's to release.
  EXPECT_EQ(sound->release(), FMOD_OK);
}

TEST_F(SoundTest, AllChannelsBusyTakesTheOldestAndLeavesItsHandleStale) {
  // Looping, so that no channel comes free by itself while the others are started.
  FMOD::Sound* sound = Open("sound/beep.wii", false, FMOD_2D | FMOD_LOOP_NORMAL);
  std::vector<FMOD::Channel*> channels;
  // One more than the 32 channels there are: the last play has to take the channel of the first,
  // the oldest.
  for (int i = 0; i < 33; ++i) channels.push_back(Play(sound));
  int playing = 0;
  EXPECT_EQ(mSystem->getChannelsPlaying(&playing), FMOD_OK);
  EXPECT_EQ(playing, 32);
  float volume = 0;
  // Only the first handle goes stale; the second oldest is left alone.
  EXPECT_EQ(channels[0]->getVolume(&volume), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(channels[1]->getVolume(&volume), FMOD_OK);
  EXPECT_EQ(channels[32]->getVolume(&volume), FMOD_OK);
  // The stale handle does not reach the sound that took its channel.
  EXPECT_EQ(channels[0]->stop(), FMOD_ERR_INVALID_HANDLE);
  // Had the stop above gone by channel number alone, it would have silenced this newer sound.
  EXPECT_TRUE(IsPlaying(channels[32]));
}

TEST_F(SoundTest, NestedGroupsMultiplyVolumesAndPausesReachDown) {
  FMOD::Sound* sound = Open("sound/beep.wii", false, FMOD_2D | FMOD_LOOP_NORMAL);
  FMOD::ChannelGroup* outer = nullptr;
  FMOD::ChannelGroup* inner = nullptr;
  ASSERT_EQ(mSystem->createChannelGroup("outer", &outer), FMOD_OK);
  ASSERT_EQ(mSystem->createChannelGroup("inner", &inner), FMOD_OK);
  ASSERT_EQ(outer->addGroup(inner), FMOD_OK);
  // The outer group already holds the inner one, so this would close a circle.
  EXPECT_EQ(inner->addGroup(outer), FMOD_ERR_INVALID_PARAM);  // no group inside itself
  FMOD::Channel* channel = Play(sound);
  ASSERT_EQ(channel->setChannelGroup(inner), FMOD_OK);
  ASSERT_EQ(channel->setVolume(0.8f), FMOD_OK);
  ASSERT_EQ(inner->setVolume(0.5f), FMOD_OK);
  ASSERT_EQ(outer->setVolume(0.5f), FMOD_OK);
  float audible = 0;
  EXPECT_EQ(channel->getAudibleVolume(&audible), FMOD_OK);
  // The channel's volume times that of each group above it: 0.8 * 0.5 * 0.5 = 0.2.
  EXPECT_FLOAT_EQ(audible, 0.2f);
  const float quiet = Level(0.1f);
  ASSERT_EQ(outer->setVolume(1.0f), FMOD_OK);
  // The same product with the outer group at full volume is 0.4, twice the 0.2 before. The ratio
  // checks what is mixed, not just what getAudibleVolume says.
  EXPECT_NEAR(Level(0.1f) / quiet, 2.0f, 0.05f);

  // The pause is set two levels above the channel and must still reach it, both in the volume it
  // reports and in the output.
  ASSERT_EQ(outer->setPaused(true), FMOD_OK);
  EXPECT_EQ(channel->getAudibleVolume(&audible), FMOD_OK);
  EXPECT_EQ(audible, 0.0f);
  EXPECT_LT(Render(0.1f), 0.001f);
  EXPECT_TRUE(IsPlaying(channel));  // paused channels still play
  ASSERT_EQ(outer->setPaused(false), FMOD_OK);
  EXPECT_GT(Render(0.1f), 0.01f);

  // Releasing a group moves what was in it to the master group.
  ASSERT_EQ(outer->release(), FMOD_OK);
  FMOD::ChannelGroup* master = nullptr;
  FMOD::ChannelGroup* parent = nullptr;
  ASSERT_EQ(mSystem->getMasterChannelGroup(&master), FMOD_OK);
  // The inner group outlives its parent and can still be used; only the released group's handle
  // goes stale.
  EXPECT_EQ(inner->getParentGroup(&parent), FMOD_OK);
  EXPECT_EQ(parent, master);
  EXPECT_EQ(outer->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(SoundTest, ChannelStartedPausedIsSilentUntilUnpaused) {
  FMOD::Channel* channel = Play(Open("sound/beep.wii", false), true);
  EXPECT_LT(Render(0.1f), 0.001f);
  // Being paused is not the same as having ended: the channel is kept and its handle stays good.
  EXPECT_TRUE(IsPlaying(channel));
  ASSERT_EQ(channel->setPaused(false), FMOD_OK);
  EXPECT_GT(Render(0.1f), 0.05f);
}

TEST_F(SoundTest, BankSoundsAreSubSoundsWithTheirOwnFlags) {
  FMOD::Sound* bank = Open("sound/bank.wii", false);
  int count = 0;
  EXPECT_EQ(bank->getNumSubSounds(&count), FMOD_OK);
  EXPECT_EQ(count, 3);
  FMOD::Sound* sub = nullptr;
  // Indices run from 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(bank->getSubSound(3, &sub), FMOD_ERR_INVALID_PARAM);
  ASSERT_EQ(bank->getSubSound(1, &sub), FMOD_OK);
  FMOD_MODE mode = 0;
  EXPECT_EQ(sub->getMode(&mode), FMOD_OK);
  EXPECT_TRUE(mode & FMOD_3D);
  EXPECT_TRUE(mode & FMOD_LOOP_OFF);  // the bank was opened with loops off
  // Changes this sub-sound only, and before it is played, so that the channel below loops.
  ASSERT_EQ(sub->setMode(FMOD_LOOP_NORMAL), FMOD_OK);
  ASSERT_EQ(sub->set3DMinMaxDistance(5.0f, 50.0f), FMOD_OK);
  EXPECT_EQ(sub->set3DMinMaxDistance(5.0f, 1.0f), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(sub->release(), FMOD_ERR_INVALID_PARAM);  // it belongs to its bank
  FMOD::Channel* channel = Play(sub);
  // Twice the sound's 0.3 s: a channel still playing after it has gone round.
  Render(0.6f);
  EXPECT_TRUE(IsPlaying(channel));
  // One buffer for each sound of the bank, though only one of them was played.
  EXPECT_EQ(host::audio::GetStats().mixerBuffers, 3u);
  EXPECT_EQ(bank->release(), FMOD_OK);
  // Releasing the bank stops what plays from it and frees the buffers of all its sounds, so the
  // channel's handle is stale at once, without an update.
  EXPECT_EQ(channel->stop(), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(host::audio::GetStats().mixerBuffers, 0u);
}

TEST_F(SoundTest, NonBlockingOpenWaitsOnTheLayersThreadAndForItsDelay) {
  // Three updates must pass before an opening shows as done, even if the work finished long
  // before.
  host::audio::SetOpenDelay(3);
  FMOD::Sound* bank = Open("sound/bank.wii", false, FMOD_NONBLOCKING | FMOD_2D | FMOD_LOOP_OFF);
  FMOD::Sound* sub = nullptr;
  FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
  for (int update = 0; update < 3; ++update) {
    // With the thread idle its work is over, so the LOADING below can come only from the delay and
    // not from a slow machine.
    host::audio::WaitForIdle();
    EXPECT_EQ(bank->getOpenState(&state, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(state, FMOD_OPENSTATE_LOADING) << update;
    EXPECT_EQ(bank->getSubSound(0, &sub), FMOD_ERR_NOTREADY);
    // While the bank loads it can be neither looked into nor played; the refused play has no
    // channel to give, hence the null.
    EXPECT_EQ(mSystem->playSound(FMOD_CHANNEL_FREE, bank, false, nullptr), FMOD_ERR_NOTREADY);
    ASSERT_EQ(mEventSystem->update(), FMOD_OK);
  }
  // The third update of the loop used up the delay, so the bank is ready now.
  host::audio::WaitForIdle();
  u32 percent = 0;
  EXPECT_EQ(bank->getOpenState(&state, &percent, nullptr), FMOD_OK);
  EXPECT_EQ(state, FMOD_OPENSTATE_READY);
  EXPECT_EQ(percent, 100u);
  EXPECT_EQ(bank->getSubSound(0, &sub), FMOD_OK);
}

TEST_F(SoundTest, NonBlockingOpenOfAnUnreadableDiscReportsDiskEjected) {
  host::DVDSetDriveStatus(DVD_STATE_WRONG_DISC);
  // The open itself succeeds although the disc cannot be read; the failure shows only once the
  // thread has tried.
  FMOD::Sound* bank = Open("sound/bank.wii", true, FMOD_NONBLOCKING | FMOD_2D | FMOD_LOOP_OFF);
  host::audio::WaitForIdle();
  FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
  EXPECT_EQ(bank->getOpenState(&state, nullptr, nullptr), FMOD_ERR_DISK_EJECTED);
  EXPECT_EQ(state, FMOD_OPENSTATE_ERROR);
  FMOD::Sound* sub = nullptr;
  // A sub-sound of a failed bank answers as not ready; the disc error is told by getOpenState
  // alone.
  EXPECT_EQ(bank->getSubSound(0, &sub), FMOD_ERR_NOTREADY);
}

TEST_F(SoundTest, StreamPlaysItsWholeLengthFedInChunks) {
  FMOD::Sound* music = Open("sound/music.wii", true);
  u32 length = 0;
  EXPECT_EQ(music->getLength(&length, FMOD_TIMEUNIT_MS), FMOD_OK);
  EXPECT_EQ(length, 3000u);
  FMOD::Channel* channel = Play(music);
  // Far more than the chunks queued at the start: the feeding keeps it going.
  for (int i = 0; i < 5; ++i) EXPECT_GT(Render(0.5f), 0.05f) << i;
  // Five renders of 0.5 s have used 2.5 s of the 3 s.
  EXPECT_TRUE(IsPlaying(channel));
  bool starving = true;
  u32 percent = 0;
  EXPECT_EQ(music->getOpenState(nullptr, &percent, &starving), FMOD_OK);
  EXPECT_FALSE(starving);
  // Brings the total to 3.1 s, just past the end.
  Render(0.6f);
  EXPECT_FALSE(IsPlaying(channel));
  // Played again, it starts from its beginning.
  channel = Play(music);
  EXPECT_GT(Render(0.5f), 0.05f);
  // Playing the stream a second time must not leave a second decoder open.
  EXPECT_EQ(host::audio::GetStats().openDecoders, 1u);
}

TEST_F(SoundTest, LoopingStreamGoesRoundAndStopsWhenAsked) {
  FMOD::Sound* music = Open("sound/music.wii", true, FMOD_2D | FMOD_LOOP_NORMAL);
  FMOD::Channel* channel = Play(music);
  // Eight renders make 4 s of a 3 s stream, so the later ones are heard only if it went back to
  // its start. Each piece is checked by itself, which would show a silence at the turn.
  for (int i = 0; i < 8; ++i) EXPECT_GT(Render(0.5f), 0.05f) << i;
  EXPECT_TRUE(IsPlaying(channel));
  EXPECT_EQ(channel->stop(), FMOD_OK);
  EXPECT_LT(Render(0.1f), 0.001f);
}

TEST_F(SoundTest, StreamThatLosesTheDiscStarvesReportsAndPlaysOnWhenItIsBack) {
  // Plain samples: a second of them is more than the stream reads ahead.
  FMOD::Sound* music = Open("sound/speech.wii", true);
  FMOD::Channel* channel = Play(music);
  // Some of the stream plays while the disc is still good, so what follows is a loss in mid-play
  // and not a failed start.
  Render(0.3f);
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  Render(1.0f);  // longer than the chunks it had queued
  bool starving = false;
  // The stream reports the disc error through its open state, while its channel lives on.
  EXPECT_EQ(music->getOpenState(nullptr, nullptr, &starving), FMOD_ERR_DISK_EJECTED);
  EXPECT_TRUE(starving);
  EXPECT_TRUE(IsPlaying(channel));  // it is waiting for data, not finished
  EXPECT_LT(Render(0.1f), 0.001f);
  host::DVDSetDriveStatus(DVD_STATE_READY);
  // Nothing is started again here: the waiting channel picks up by itself once the data can be
  // read.
  EXPECT_GT(Render(0.3f), 0.05f);
  EXPECT_EQ(music->getOpenState(nullptr, nullptr, &starving), FMOD_OK);
  EXPECT_FALSE(starving);
}

TEST_F(SoundTest, InjectedOpenStateFailureReadsAsAnErrorOnce) {
  FMOD::Sound* sound = Open("sound/beep.wii", false);
  // The last argument is how many calls fail. The sound is in order, so the second getOpenState
  // finds it ready again.
  host::audio::InjectResult(host::audio::KitCall::GetOpenState, FMOD_ERR_DISK_EJECTED, 1);
  FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
  bool starving = false;
  // An injected failure must look like a real one in all that the call hands back: the result, the
  // state and the starving flag.
  EXPECT_EQ(sound->getOpenState(&state, nullptr, &starving), FMOD_ERR_DISK_EJECTED);
  EXPECT_EQ(state, FMOD_OPENSTATE_ERROR);
  EXPECT_TRUE(starving);
  EXPECT_EQ(sound->getOpenState(&state, nullptr, &starving), FMOD_OK);
  EXPECT_EQ(state, FMOD_OPENSTATE_READY);
}

}  // namespace

namespace {

// Remotes have no speaker on a PC: what is routed to one plays on the
// quieter remote bus of the normal output.
TEST_F(SoundTest, ChannelRoutedToARemotePlaysOnTheQuieterRemoteBus) {
  FMOD::Channel* channel = Play(Open("sound/beep.wii", false, FMOD_2D | FMOD_LOOP_NORMAL));
  // The level before routing is the measure for the later ones, so the test does not depend on how
  // loud the tone is.
  const float normal = Level(0.1f);
  // The argument is a mask with one bit for each remote: 4 is bit 2, which is why remote 2 gains a
  // channel below and remote 0 does not. Zero means the normal output.
  ASSERT_EQ(FMOD_Channel_SetControllerSpeaker(channel, 4), FMOD_OK);
  EXPECT_NEAR(Level(0.1f) / normal, host::audio::RemoteBusVolume(), 0.02f);
  float audible = 0;
  EXPECT_EQ(channel->getAudibleVolume(&audible), FMOD_OK);
  // The channel's own volume is still 1, so what is left is the volume of the bus.
  EXPECT_FLOAT_EQ(audible, host::audio::RemoteBusVolume());
  EXPECT_EQ(host::audio::GetRemoteSpeaker(2).channels, 1);
  EXPECT_EQ(host::audio::GetRemoteSpeaker(0).channels, 0);
  // Back to the normal output.
  ASSERT_EQ(FMOD_Channel_SetControllerSpeaker(channel, 0), FMOD_OK);
  EXPECT_NEAR(Level(0.1f) / normal, 1.0f, 0.02f);
  EXPECT_EQ(host::audio::GetRemoteSpeaker(2).channels, 0);

  // Bit 4 would be a fifth remote.
  EXPECT_EQ(FMOD_Channel_SetControllerSpeaker(channel, 0x10), FMOD_ERR_INVALID_PARAM);
  channel->stop();
  // The mask is a good one this time; it is the stopped channel that is refused.
  EXPECT_EQ(FMOD_Channel_SetControllerSpeaker(channel, 1), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(SoundTest, ControllerCommandsSwitchTheSpeakerOfFourRemotes) {
  // Here the remote is given by its index, 0 to 3, not by a bit of a mask. Each has its own
  // switch, so remote 2 must stay off.
  EXPECT_EQ(FMOD_Wii_Controller_Command(3, FMOD_WII_CONTROLLER_SPEAKER_ON), FMOD_OK);
  EXPECT_TRUE(host::audio::GetRemoteSpeaker(3).on);
  EXPECT_FALSE(host::audio::GetRemoteSpeaker(2).on);
  EXPECT_EQ(FMOD_Wii_Controller_Command(3, FMOD_WII_CONTROLLER_SPEAKER_OFF), FMOD_OK);
  EXPECT_FALSE(host::audio::GetRemoteSpeaker(3).on);
  EXPECT_EQ(FMOD_Wii_Controller_Command(4, FMOD_WII_CONTROLLER_SPEAKER_ON), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(FMOD_Wii_Controller_Command(-1, FMOD_WII_CONTROLLER_SPEAKER_ON), FMOD_ERR_INVALID_PARAM);
  // The remote is valid but the command is neither on nor off.
  EXPECT_EQ(FMOD_Wii_Controller_Command(0, 2), FMOD_ERR_INVALID_PARAM);
}

// The speaker data the controller layer is sent plays on the remote bus.
TEST_F(SoundTest, SpeakerDataOfTheControllersIsHeardOnTheRemoteBus) {
  ASSERT_TRUE(host::Pad_UseRecordedText("-\n", "test"));
  KPADInit();
  std::vector<u8> square(64);
  // Four bytes of one level, then four of the other: a wave of eight samples, which is 375 Hz at
  // 3000 samples a second.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 4) % 2 ? 0x60 : 0xA0;
  // Compared with the count afterwards, so that buffers already there do not matter.
  const u32 buffersBefore = host::audio::GetStats().mixerBuffers;
  EXPECT_EQ(WPADSendStreamData(0, square.data(), static_cast<u16>(square.size())), WPAD_ERR_NONE);
  EXPECT_EQ(host::audio::GetRemoteSpeaker(0).dataBytes, 64u);
  EXPECT_EQ(host::audio::GetStats().mixerBuffers, buffersBefore + 1);
  EXPECT_GT(Render(0.01f), 0.05f);
  // Heard once: 64 samples at 3000 a second last about 21 ms.
  Render(0.05f);
  // By now 60 ms have been rendered, well past the data's 21 ms, so sound here would mean it was
  // being repeated.
  EXPECT_LT(Render(0.05f), 0.001f);
  host::Pad_Shutdown();
}

}  // namespace
namespace {

// The chunks a stream decodes ahead are queued in their order, also when
// the stream is shorter than them all.
TEST_F(SoundTest, StreamPlaysItsFirstChunksInOrderAndShortStreamsPlayToo) {
  // 0.2 s of tone, then 0.6 s of silence: five chunks, the tone in the first.
  std::vector<float> samples = discwriter::MakeTone(440, 0.2f, kRate, 1);
  // With one channel a float is one sample, so seconds times the rate is the number to add; the
  // new ones are zero, which is silence.
  samples.resize(samples.size() + static_cast<size_t>(0.6f * kRate), 0.0f);
  Write("sound/toneonly.wii", discwriter::EncodeSound(samples, 1, kRate, SoundEncoding::Wav16));
  Write("sound/short.wii", discwriter::WriteSampleBank({{ToneFile(0.15f), "short"}}));
  // The disc was mounted in SetUp, before these two files were written.
  Mount();
  FMOD::Channel* channel = Play(Open("sound/toneonly.wii", true));
  EXPECT_GT(Render(0.1f), 0.05f);
  // Goes from 0.1 s to 0.3 s, past the end of the tone at 0.2 s.
  Render(0.2f);
  // From 0.3 s to 0.5 s there is only silence in the file. Tone here would mean that the first
  // chunk was queued behind a later one.
  EXPECT_LT(Render(0.2f), 0.001f);
  channel->stop();

  FMOD_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  // One past the bank's only sound, index 0; the bank must still open, and that sound must still
  // play.
  info.initialsubsound = 1;
  FMOD::Sound* bank = nullptr;
  ASSERT_EQ(mSystem->createStream("sound/short.wii", FMOD_2D | FMOD_LOOP_OFF, &info, &bank), FMOD_OK);
  FMOD::Sound* sub = nullptr;
  ASSERT_EQ(bank->getSubSound(0, &sub), FMOD_OK);
  // At 0.15 s the sound ends before the chunks read ahead are filled, and it must start all the
  // same.
  channel = Play(sub);
  EXPECT_TRUE(IsPlaying(channel));
  EXPECT_GT(Render(0.1f), 0.05f);
}

}  // namespace
