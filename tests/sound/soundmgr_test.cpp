// The sound manager: start-up in its heap, the frame, emitters and fades,
// nested pauses, and the disc-error reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/contentmgr.h"
#include "host/audio/audiofaults.h"
#include "host/audio/audiokit.h"
#include "host/audio/audiooutput.h"
#include "host/dvd.h"
#include "sound/soundbank.h"
#include "sound/soundemitter.h"
#include "sound/soundgroup.h"
#include "sound/soundinfo.h"
#include "sound/soundlistener.h"
#include "tests/sound/soundfixture.h"

namespace {

using namespace Halvoran;
using namespace Halvoran::Sound;

using soundtest::Id;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool Paused(const SoundGroup* group) {
  bool paused = false;
  EXPECT_EQ(group->GetChannelGroup()->getPaused(&paused), FMOD_OK);
  return paused;
}

float KitVolume(const SoundGroup* group) {
  float volume = -1;
  EXPECT_EQ(group->GetChannelGroup()->getVolume(&volume), FMOD_OK);
  return volume;
}

TEST_F(SoundTest, StartsInItsOwnHeapWithTheKitsPoolInside) {
  SoundMgr* mgr = Mgr();
  ASSERT_NE(mgr->GetHeap(), nullptr);
  EXPECT_STREQ(mgr->GetHeap()->name, "FMOD Sound - Heap");
  EXPECT_EQ(mgr->GetHeap()->size, SoundMgr::kHeapSize);
  const host::audio::Stats stats = host::audio::GetStats();
  EXPECT_EQ(stats.poolSize, SoundMgr::kKitPoolSize);
  EXPECT_GT(stats.poolUsed, 0u);
  float doppler = 0, distance = 0, rolloff = 0;
  EXPECT_EQ(mgr->GetSystem()->get3DSettings(&doppler, &distance, &rolloff), FMOD_OK);
  EXPECT_EQ(doppler, 1.0f);
  EXPECT_EQ(distance, 1000.0f);
  EXPECT_EQ(rolloff, 1.0f);
  EXPECT_EQ(mgr->IsInitialised(), 0);
}

TEST_F(SoundTest, InitReadsSettingsLoadsAlwaysLoadedBanksAndMakesGroups) {
  StartGame();
  SoundMgr* mgr = Mgr();
  ASSERT_NE(mgr->GetSettings(), nullptr);
  EXPECT_EQ(mgr->GetGroupCount(), 4u);
  EXPECT_EQ(mgr->GetRegisteredGroupMask(), 0xFu);
  const SoundBank* bank = mgr->GetBank(Id("sfx"));
  ASSERT_NE(bank, nullptr);
  EXPECT_TRUE(bank->IsEventProject());
  EXPECT_EQ(bank->GetState(), SoundBank::kStateLoaded);
  EXPECT_EQ(bank->GetRefCount(), 1);
  EXPECT_EQ(mgr->GetBankMemoryInUse(), bank->GetFileSize());
  // The static groups' data came with the project: their sounds are decoded.
  EXPECT_EQ(host::audio::GetStats().mixerBuffers, 3u);
  // Each group's channel group holds its volume option (music 0.6 by default).
  EXPECT_FLOAT_EQ(KitVolume(mgr->GetGroupByBit(4)), 0.6f);
  EXPECT_FLOAT_EQ(KitVolume(mgr->GetGroupByBit(1)), 1.0f);
}

TEST_F(SoundTest, UpdateBeforeInitAndAfterFlushDoesNothing) {
  WriteDisc();
  Mount();
  LoadDescriptors(kSoundDescriptors);
  auto* listener = new SoundListener({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0});
  Mgr()->AddListener(listener);
  Mgr()->Update(0.1f);
  FMOD_VECTOR position = {};
  ASSERT_EQ(Mgr()->GetSystem()->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr), FMOD_OK);
  EXPECT_EQ(position.x, 0.0f);  // the kit never heard of the listener

  Mgr()->Init();
  Mgr()->AddListener(listener);
  Mgr()->Update(0.1f);
  ASSERT_EQ(Mgr()->GetSystem()->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr), FMOD_OK);
  EXPECT_EQ(position.x, 1.0f);

  Mgr()->Flush();
  listener->SetPosition({7, 8, 9}, {0, 0, 1}, {0, 1, 0});
  Mgr()->AddListener(listener);
  Mgr()->Update(0.1f);
  ASSERT_EQ(Mgr()->GetSystem()->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr), FMOD_OK);
  EXPECT_EQ(position.x, 1.0f);
  // Flush forgot the listener but left it to its owner.
  EXPECT_EQ(listener->GetPosition().x, 7.0f);
  Mgr()->RemoveListener(listener);
  delete listener;
}

// An event from a written event project, played through the null device:
// what the sound manager, its emitters and listeners set (position, listener,
// channel group, volume) reaches the kit and reads back through it.
TEST_F(SoundTest, EventPlaysThroughTheNullDeviceWithWhatTheManagerSets) {
  ASSERT_NO_FATAL_FAILURE(UseOutput(host::audio::Output::Null));
  mBangSeconds = 3.0f;
  StartGame();
  ASSERT_EQ(host::audio::ActiveOutput(), host::audio::Output::Null);
  SoundMgr* mgr = Mgr();
  auto* listener = new SoundListener({0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {0.5f, 0, 0});
  mgr->AddListener(listener);

  SoundEmitter* emitter = mgr->CreateEmitter(Id("bang"), Math::Vector3(4, 0, -3), nullptr, nullptr, 0);
  ASSERT_NE(emitter, nullptr);
  EXPECT_TRUE(emitter->IsEventBased());
  emitter->Start();
  ASSERT_TRUE(FramesUntil([&] { return emitter->IsStarted() == 1; }, 10, 0.0f));
  Frame(0.0f);
  FMOD::Event* event = emitter->GetEvent();
  ASSERT_NE(event, nullptr);

  // Position, from the emitter; the listener, from the manager's frame.
  FMOD_VECTOR position = {};
  ASSERT_EQ(event->get3DAttributes(&position, nullptr, nullptr), FMOD_OK);
  EXPECT_EQ(position.x, 4.0f);
  EXPECT_EQ(position.z, -3.0f);
  FMOD_VECTOR at = {}, velocity = {}, forward = {};
  ASSERT_EQ(mgr->GetSystem()->get3DListenerAttributes(0, &at, &velocity, &forward, nullptr), FMOD_OK);
  EXPECT_EQ(at.y, 1.0f);
  EXPECT_EQ(velocity.x, 0.5f);
  EXPECT_EQ(forward.z, -1.0f);

  // The event sits in the "sfx" group's channel group.
  SoundGroup* sfx = mgr->GetGroupByName(Id("sfx"));
  FMOD::ChannelGroup* own = nullptr;
  FMOD::ChannelGroup* parent = nullptr;
  ASSERT_EQ(event->getChannelGroup(&own), FMOD_OK);
  ASSERT_EQ(own->getParentGroup(&parent), FMOD_OK);
  EXPECT_EQ(parent, sfx->GetChannelGroup());
  u32 state = 0;
  ASSERT_EQ(event->getState(&state), FMOD_OK);
  EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING);

  // Volumes: a fade of the emitter, the group's option and the global factor.
  emitter->FadeTo(0.25f, 0.2f);
  Frame(0.1f);
  float volume = 0;
  ASSERT_EQ(event->getVolume(&volume), FMOD_OK);
  EXPECT_FLOAT_EQ(volume, 0.625f);
  Frame(0.1f);
  ASSERT_EQ(event->getVolume(&volume), FMOD_OK);
  EXPECT_FLOAT_EQ(volume, 0.25f);
  EXPECT_FALSE(emitter->IsFading());
  mgr->SetGroupVolume(1, 0.8f);
  mgr->SetGlobalVolumeFactor(0.5f);
  EXPECT_FLOAT_EQ(KitVolume(sfx), 0.4f);

  // Pauses reach the group's channel group.
  mgr->PauseAllSounds(0);
  EXPECT_TRUE(Paused(sfx));
  mgr->ResumeAllSounds();
  EXPECT_FALSE(Paused(sfx));

  // It ends on its own (waited for as long as a loaded machine may need); the
  // owned emitter stays until it is released.
  EXPECT_TRUE(FramesUntil([&] { return emitter->IsPlaying() == 0; }, 1500, 0.02f));
  EXPECT_EQ(mgr->GetNumEmitters(), 1);
  emitter->Release();
  EXPECT_EQ(mgr->GetNumEmitters(), 0);
  mgr->RemoveListener(listener);
  delete listener;
}

TEST_F(SoundTest, FireAndForgetEmittersGoOnceTheyHavePlayed) {
  StartGame();
  Mgr()->Play(Id("bang"), Math::Vector3(1, 0, 0));
  Mgr()->Play(Id("chord"));
  Mgr()->Play(Id("nothing"));  // no such sound: nothing plays
  EXPECT_EQ(Mgr()->GetNumEmitters(), 2);
  EXPECT_EQ(SoundEmitter::GetRefCount(), 2);
  Frame();
  int playing = 0;
  ASSERT_EQ(Mgr()->GetSystem()->getChannelsPlaying(&playing), FMOD_OK);
  EXPECT_EQ(playing, 3);  // "bang", and the two layers of "chord"
  EXPECT_TRUE(FramesUntil([] { return Mgr()->GetNumEmitters() == 0; }, 20));
  EXPECT_EQ(SoundEmitter::GetRefCount(), 0);
}

// An event sound whose start fails (its event gives no instance, the
// instance is lost before it starts, or it will not start) counts as played,
// so that its fire-and-forget emitter goes, and the log names the sound and
// its event: once while the sound keeps failing, and again once it has
// played since.
TEST_F(SoundTest, AnEventSoundThatFailsToStartIsReportedAndCountsAsPlayed) {
  StartGame();
  const struct {
    const char* sound;
    u32 event;
    host::audio::KitCall call;
    int calls;  // an instance is asked for after the event's settings
    const char* why;
  } cases[] = {
      {"bang", 1, host::audio::KitCall::GetEvent, 2, "gives no instance"},
      {"chord", 2, host::audio::KitCall::EventGetState, 1, "was lost before it started"},
      {"line", 3, host::audio::KitCall::EventStart, 1, "does not start"},
  };
  for (const auto& c : cases) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "SoundEmitter: sound 0x%08x cannot play (event %u of the event project of bank 0x%08x %s, result %d)",
                  Id(c.sound).Value(), c.event, Id("sfx").Value(), c.why, FMOD_ERR_EVENT_FAILED);
    auto play = [&](bool fails) {
      if (fails) host::audio::InjectResult(c.call, FMOD_ERR_EVENT_FAILED, c.calls);
      Mgr()->Play(Id(c.sound));
      EXPECT_TRUE(FramesUntil([] { return Mgr()->GetNumEmitters() == 0; }, 20)) << c.sound;
    };
    testing::internal::CaptureStderr();
    play(true);
    play(true);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(log, line), 1) << c.sound << "\n" << log;
    testing::internal::CaptureStderr();
    play(false);
    play(true);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(log, line), 1) << c.sound << " after it played\n" << log;
  }
}

TEST_F(SoundTest, FadesEndAsTheirRateSays) {
  StartGame();
  SoundMgr* mgr = Mgr();
  SoundEmitter* emitter = mgr->CreateEmitter(Id("hum"), nullptr, nullptr, 0);
  ASSERT_NE(emitter, nullptr);
  emitter->Start();
  Frame();
  // Rate 0: over at once when the volume is at or below the target, never when above.
  emitter->SetVolume(0.5f);
  mgr->FadeEmitter(emitter, 0.5f, 0.0f, false);
  emitter->SetFading(true);
  Frame();
  EXPECT_EQ(mgr->GetFade(emitter), nullptr);
  EXPECT_FALSE(emitter->IsFading());
  mgr->FadeEmitter(emitter, 0.25f, 0.0f, false);
  emitter->SetFading(true);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_NE(mgr->GetFade(emitter), nullptr);
  EXPECT_EQ(emitter->GetVolume(), 0.5f);
  // A new fade replaces the old one.
  emitter->StopWithFade(0.5f);
  EXPECT_FLOAT_EQ(mgr->GetFade(emitter)->rate, -1.0f);
  EXPECT_TRUE(mgr->GetFade(emitter)->stop);
  Frame(0.25f);
  EXPECT_EQ(emitter->GetVolume(), 0.25f);
  EXPECT_EQ(emitter->IsPlaying(), 1);
  Frame(0.25f);
  EXPECT_EQ(emitter->GetVolume(), 0.0f);
  EXPECT_EQ(emitter->IsPlaying(), 0);
  emitter->Release();
}

TEST_F(SoundTest, FadesOverNoTimeEndAtTheFirstUpdateEvenFromSilenceOrInAFrameOfNoTime) {
  StartGame();
  for (float start : {1.0f, 0.0f}) {
    SoundEmitter* emitter = Mgr()->CreateEmitter(Id("hum"), nullptr, nullptr, 0);
    ASSERT_NE(emitter, nullptr);
    emitter->Start();
    Frame();
    emitter->SetVolume(start);
    emitter->StopWithFade(0.0f);
    Frame(0.0f);  // a frame of no time ends it as well
    EXPECT_EQ(emitter->GetVolume(), 0.0f) << start;  // never a volume that is not a number
    EXPECT_EQ(Mgr()->GetFade(emitter), nullptr) << start;
    EXPECT_EQ(emitter->IsPlaying(), 0) << start;
    emitter->Release();
  }
}

TEST_F(SoundTest, PausesNestAndKeepTheInterfaceGroupWhenAsked) {
  StartGame();
  SoundMgr* mgr = Mgr();
  const SoundGroup* sfxui = mgr->GetGroupByName(Id("sfxui"));
  const SoundGroup* music = mgr->GetGroupByName(Id("music"));
  mgr->PauseAllSounds(0);
  mgr->PauseAllSounds(0);
  EXPECT_TRUE(Paused(music));
  EXPECT_FALSE(Paused(sfxui));
  mgr->ResumeAllSounds();
  EXPECT_TRUE(Paused(music));
  EXPECT_EQ(mgr->GetPauseCount(), 1);
  mgr->ResumeAllSounds();
  EXPECT_FALSE(Paused(music));
  mgr->ResumeAllSounds();
  EXPECT_EQ(mgr->GetPauseCount(), 0);
  mgr->PauseAllSounds(1);
  EXPECT_TRUE(Paused(sfxui));
  mgr->ResumeGroup(2);
  EXPECT_FALSE(Paused(sfxui));
  EXPECT_TRUE(Paused(music));
}

TEST_F(SoundTest, DiscErrorIsReportedOnceAndEndsWithItsOwnKind) {
  StartGame();
  SoundMgr* mgr = Mgr();
  int context = 0;
  mgr->SetDVDErrorCB(RecordDiscError, &context);
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  mgr->CallDVDError(SoundMgr::kDiscErrorBank);
  EXPECT_EQ(ContentMgr::mErrorCode.load(), DVD_STATE_NO_DISC);
  host::DVDSetDriveStatus(DVD_STATE_WRONG_DISC);
  mgr->CallDVDError(SoundMgr::kDiscErrorStream);
  // One report, with the first kind kept; a later call only refreshes the code.
  EXPECT_EQ(sCallbackStatuses, std::vector<int>{DVD_STATE_NO_DISC});
  EXPECT_EQ(mgr->IsInDVDError(), SoundMgr::kDiscErrorBank);
  EXPECT_EQ(ContentMgr::mErrorCode.load(), DVD_STATE_WRONG_DISC);
  mgr->CancelDVDError(SoundMgr::kDiscErrorStream);
  EXPECT_EQ(mgr->IsInDVDError(), SoundMgr::kDiscErrorBank);
  // The disc is back: the failure of that kind ends, and a new one is reported again.
  host::DVDSetDriveStatus(DVD_STATE_READY);
  mgr->CancelDVDError(SoundMgr::kDiscErrorBank);
  EXPECT_EQ(sCallbackStatuses, (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  EXPECT_EQ(mgr->IsInDVDError(), SoundMgr::kDiscErrorNone);
  EXPECT_EQ(ContentMgr::mErrorCode.load(), 0);
  host::DVDSetDriveStatus(DVD_STATE_RETRY);
  mgr->CallDVDError(SoundMgr::kDiscErrorEventData);
  EXPECT_EQ(sCallbackStatuses.back(), DVD_STATE_RETRY);
  host::DVDSetDriveStatus(DVD_STATE_READY);
  mgr->CancelDVDError(SoundMgr::kDiscErrorEventData);
}

// While a disc error is reported no emitter starts; an auto-release one whose
// start is pending stays until it has started and played.
TEST_F(SoundTest, EmittersWaitWhileADiscErrorIsReported) {
  StartGame();
  SoundMgr* mgr = Mgr();
  mgr->CallDVDError(SoundMgr::kDiscErrorBank);
  SoundEmitter* owned = mgr->CreateEmitter(Id("chord"), nullptr, nullptr, 0);
  ASSERT_NE(owned, nullptr);
  owned->Start();
  mgr->Play(Id("bang"));
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_EQ(owned->IsStarted(), 0);
    EXPECT_EQ(mgr->GetNumEmitters(), 2) << frame;
  }
  mgr->CancelDVDError(SoundMgr::kDiscErrorBank);
  Frame();
  EXPECT_EQ(owned->IsStarted(), 1);
  EXPECT_EQ(owned->IsPlaying(), 1);
  EXPECT_EQ(mgr->GetNumEmitters(), 2);
  EXPECT_TRUE(FramesUntil([&] { return mgr->GetNumEmitters() == 1; }, 20));
  owned->Release();
}

TEST_F(SoundTest, StopAllDeletesEveryEmitterAndFlushEverythingElse) {
  StartGame();
  SoundMgr* mgr = Mgr();
  int deleted = 0;
  SoundEmitter* owned =
      mgr->CreateEmitter(Id("hum"), [](void* count) { ++*static_cast<int*>(count); }, &deleted, 0);
  ASSERT_NE(owned, nullptr);
  owned->Start();
  owned->FadeTo(0.0f, 10.0f);
  mgr->Play(Id("bang"));
  Frame();
  mgr->StopAll();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(mgr->GetNumEmitters(), 0);
  EXPECT_EQ(SoundEmitter::GetRefCount(), 0);
  int playing = -1;
  Frame();
  ASSERT_EQ(mgr->GetSystem()->getChannelsPlaying(&playing), FMOD_OK);
  EXPECT_EQ(playing, 0);

  mgr->Flush();
  EXPECT_EQ(mgr->GetNumBanks(), 0);
  EXPECT_EQ(mgr->GetGroupCount(), 0u);
  EXPECT_EQ(mgr->GetSoundInfo(Id("hum")), nullptr);
  EXPECT_EQ(mgr->GetSettings(), nullptr);
  EXPECT_EQ(host::audio::GetStats().mixerBuffers, 0u);
  // Reading the descriptors and Init again gives the same game.
  LoadDescriptors(kSoundDescriptors);
  mgr->Init();
  EXPECT_EQ(mgr->GetGroupCount(), 4u);
  EXPECT_NE(mgr->CreateEmitter(Id("hum"), nullptr, nullptr, 1), nullptr);
}

}  // namespace
