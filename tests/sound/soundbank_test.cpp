// The manager's banks as far as its frame and Init use them: loading within
// the budget, eviction of the oldest, and loads that meet a failing disc.
#include <gtest/gtest.h>

#include "host/audio/audiofaults.h"
#include "host/dvd.h"
#include "sound/soundbank.h"
#include "tests/sound/soundfixture.h"
#include "tools/discwriter/eventprojectwriter.h"
#include "script/vm.h"

namespace {

using namespace Halvoran;
using namespace Halvoran::Sound;

using soundtest::Id;

class SoundBankTest : public SoundTest {
 protected:
  // Sample banks a, b and c of one short sound each (about 2.2 KB), and the
  // settings with a budget of `budget` bytes.
  void Banks(int budget, const char* streamed = "no") {
    const std::vector<u8> bank = discwriter::WriteSampleBank(
        {{discwriter::EncodeSound(discwriter::MakeTone(440, 0.05f, 22050, 1), 1, 22050,
                                  discwriter::SoundEncoding::Wav16),
          "tone"}});
    for (const char* name : {"a", "b", "c"}) Write(std::string("banks/") + name + ".wii", bank);
    mBankSize = static_cast<u32>(bank.size());
    Mount();
    std::string text = "<soundsettings name=\"soundsettings\"><banks soundbankmem=\"" + std::to_string(budget) +
                       "\"/></soundsettings><sfxbanks name=\"banks\">";
    for (const char* name : {"a", "b", "c"})
      text += std::string("<sfxbank name=\"") + name + "\" folder_wii=\"banks\" file=\"" + name + "\" streamed=\"" +
              streamed + "\"/>";
    LoadDescriptors(text + "</sfxbanks>");
    Mgr()->Init();
  }
  SoundBank* Bank(const char* name) { return Mgr()->GetBank(Id(name)); }
  std::string Order() {
    std::string order;
    for (int i = 0; i < Mgr()->GetNumBanks(); ++i) order += Mgr()->GetBankAt(i) == Bank("a") ? "a" : Mgr()->GetBankAt(i) == Bank("b") ? "b" : "c";
    return order;
  }
  u32 mBankSize = 0;
};

TEST_F(SoundBankTest, LoadingMovesTheBankLastAndCountsItsBytes) {
  Banks(1000000);
  EXPECT_EQ(Order(), "abc");
  Mgr()->LoadBank(Id("a"));
  EXPECT_EQ(Order(), "bca");
  // A sample bank is loaded once the frame sees it open.
  EXPECT_EQ(Bank("a")->GetState(), SoundBank::kStateLoading);
  Frame();
  EXPECT_EQ(Bank("a")->GetState(), SoundBank::kStateLoaded);
  EXPECT_EQ(Bank("a")->GetRefCount(), 1);
  EXPECT_EQ(Mgr()->GetBankMemoryInUse(), mBankSize);
  Mgr()->LoadBank(Id("b"));
  // A loaded bank only moves to the end: no second count of its bytes or loads.
  Mgr()->LoadBank(Id("a"));
  EXPECT_EQ(Order(), "cba");
  EXPECT_EQ(Bank("a")->GetRefCount(), 1);
  EXPECT_EQ(Mgr()->GetBankMemoryInUse(), 2 * mBankSize);
  Mgr()->UnloadBank(Id("b"));
  EXPECT_EQ(Bank("b"), nullptr);
  EXPECT_EQ(Mgr()->GetBankMemoryInUse(), mBankSize);
}

TEST_F(SoundBankTest, OverTheBudgetTheOldestUnheldBanksAreFreed) {
  Banks(0);  // every bank alone exceeds it
  Mgr()->LoadBank(Id("a"));
  Frame();
  Mgr()->LoadBank(Id("b"));
  Frame();
  // "a" is still held: nothing could be freed, the budget is exceeded.
  EXPECT_EQ(Bank("a")->GetState(), SoundBank::kStateLoaded);
  EXPECT_EQ(Mgr()->GetBankMemoryInUse(), 2 * mBankSize);
  // One unload makes "a" evictable: the next load frees it, not "b".
  Bank("a")->Unload();
  Mgr()->LoadBank(Id("c"));
  Frame();
  EXPECT_EQ(Bank("a")->GetState(), SoundBank::kStateNotLoaded);
  EXPECT_EQ(Bank("b")->GetState(), SoundBank::kStateLoaded);
  EXPECT_EQ(Bank("c")->GetState(), SoundBank::kStateLoaded);
  EXPECT_EQ(Mgr()->GetBankMemoryInUse(), 2 * mBankSize);
}

TEST_F(SoundBankTest, ABankWhoseFileIsMissingIsReportedOnceWhenLoaded) {
  Mount();
  LoadDescriptors("<soundsettings name=\"soundsettings\"><banks soundbankmem=\"100000\"/></soundsettings>"
                  "<sfxbanks name=\"banks\"><sfxbank name=\"gone\" folder_wii=\"banks\" file=\"gone\"/></sfxbanks>");
  Mgr()->Init();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    Mgr()->LoadBank(Id("gone"));
    Frame();
  }
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string message = "neither banks/gone.fev nor banks/gone.wii is on the disc";
  const size_t at = log.find(message);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(message, at + 1), std::string::npos) << "once: " << log;
}

TEST_F(SoundBankTest, UnloadingABankThatNeverLoadedLeavesTheCountAlone) {
  Banks(1000000);
  Mgr()->LoadBank(Id("a"));
  Frame();
  Mgr()->UnloadBank(Id("c"));
  EXPECT_EQ(Mgr()->GetBankMemoryInUse(), mBankSize);
  // So later loads are not met by a budget that seems spent.
  Mgr()->LoadBank(Id("b"));
  Frame();
  EXPECT_EQ(Bank("a")->GetState(), SoundBank::kStateLoaded);
}

TEST_F(SoundBankTest, StreamedBankThatMeetsAnEjectedDiscReportsAndReloads) {
  Banks(1000000, "yes");
  Mgr()->SetDVDErrorCB(RecordDiscError, nullptr);
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  Mgr()->LoadBank(Id("a"));
  EXPECT_EQ(Bank("a")->GetState(), SoundBank::kStateLoading);
  EXPECT_EQ(Mgr()->GetBankMemoryInUse(), 0u);  // streamed banks do not count
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsInDVDError() != 0; }, 50));
  EXPECT_EQ(Mgr()->IsInDVDError(), SoundMgr::kDiscErrorBank);
  EXPECT_EQ(sCallbackStatuses, std::vector<int>{DVD_STATE_NO_DISC});
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Bank("a")->GetState(), SoundBank::kStateLoading);
  EXPECT_EQ(sCallbackStatuses, std::vector<int>{DVD_STATE_NO_DISC}) << "reported until the bank is in";
  // The disc is back: the bank's reload opens it, and the bank ends the report it raised.
  host::DVDSetDriveStatus(DVD_STATE_READY);
  EXPECT_TRUE(FramesUntil([this] { return Bank("a")->GetState() == SoundBank::kStateLoaded; }, 50));
  EXPECT_EQ(Bank("a")->GetDiscErrorStep(), SoundBank::kReloaded);
  EXPECT_TRUE(FramesUntil([] { return Mgr()->IsInDVDError() == 0; }, 2));
  EXPECT_EQ(sCallbackStatuses, (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  // However many times it was reopened, it is one load: one unload frees it.
  EXPECT_EQ(Bank("a")->GetRefCount(), 1);
}

TEST_F(SoundBankTest, ProjectLoadThatFailsIsTriedAgainEachFrame) {
  WriteDisc();
  Mount();
  host::audio::InjectResult(host::audio::KitCall::Load, FMOD_ERR_DISK_EJECTED, 2);
  LoadDescriptors(kSoundDescriptors);
  Mgr()->Init();
  SoundBank* bank = Mgr()->GetBank(Id("sfx"));
  EXPECT_EQ(bank->GetState(), SoundBank::kStateLoading);
  EXPECT_EQ(bank->GetRefCount(), 0);
  Frame();
  EXPECT_EQ(bank->GetState(), SoundBank::kStateLoading);
  Frame();
  EXPECT_EQ(bank->GetState(), SoundBank::kStateLoaded);
  EXPECT_EQ(bank->GetRefCount(), 1) << "the load that worked counts";
  EXPECT_NE(Mgr()->CreateEmitter(Id("bang"), nullptr, nullptr, 1), nullptr);
}

// Swap groups: the non-static event groups the game loads and frees.
class SwapGroupTest : public SoundScriptTest {
 protected:
  void SetUp() override {
    SoundScriptTest::SetUp();
    StartGame();
    ASSERT_TRUE(Load("function loaded() soundlog(\"loaded\") end\n"));
    Mgr()->SetDVDErrorCB(RecordDiscError, nullptr);
  }
  static VM::VMObject* Callback() { return VM::GetFunction(VM::GetVar(Id("loaded").Value())); }
  static SoundBank* Project() { return Mgr()->GetBank(Id("sfx")); }
  // The state word of the project's group at that index.
  static u32 GroupState(int index) {
    FMOD::EventGroup* group = nullptr;
    EXPECT_EQ(Project()->GetEventProject()->getGroupByIndex(index, false, &group), FMOD_OK);
    u32 state = 0xFF;
    if (group != nullptr) group->getState(&state);
    return state;
  }
  static void LoadCutscene(VM::VMObject* callback) {
    Mgr()->HandleEventGroup(static_cast<int>(Id("cutscene").Value()), 1, callback);
  }
};

TEST_F(SwapGroupTest, LoadsItsDataThenCallsItsCallbackOnce) {
  host::audio::SetOpenDelay(3);
  LoadCutscene(Callback());
  EXPECT_EQ(Mgr()->IsAllSwpBankLoaded(), 0);
  EXPECT_EQ(Project()->GetSwapGroupState(), SoundBank::kSwapLoading);
  Frame();
  Frame();
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Mgr()->IsAllSwpBankLoaded(), 0) << "the game waits on it";
  ASSERT_TRUE(FramesUntil([] { return !Log().empty(); }, 5));
  EXPECT_EQ(Log(), std::vector<std::string>{"loaded"});
  EXPECT_EQ(Mgr()->IsAllSwpBankLoaded(), 1);
  EXPECT_EQ(GroupState(2), FMOD_EVENT_STATE_READY);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_TRUE(sCallbackStatuses.empty());
}

TEST_F(SwapGroupTest, GroupZeroFreesEveryNonStaticGroupAndCallsNothing) {
  LoadCutscene(nullptr);
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsAllSwpBankLoaded() == 1; }, 5));
  ASSERT_EQ(GroupState(2), FMOD_EVENT_STATE_READY);
  Mgr()->HandleEventGroup(0, 1, Callback());
  EXPECT_EQ(GroupState(2), 0u);
  EXPECT_EQ(GroupState(1), FMOD_EVENT_STATE_READY) << "static groups stay";
  Frame();
  EXPECT_TRUE(Log().empty());
  // A name that is no group of the list changes nothing.
  Mgr()->HandleEventGroup(static_cast<int>(Id("nosuchgroup").Value()), 1, Callback());
  EXPECT_EQ(Mgr()->IsAllSwpBankLoaded(), 1);
}

TEST_F(SwapGroupTest, DataTheDiscCannotGiveIsReportedUntilItArrives) {
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  LoadCutscene(Callback());
  ASSERT_TRUE(FramesUntil([] { return Mgr()->IsInDVDError() == SoundMgr::kDiscErrorEventData; }, 10));
  // Asked for again and again; the report stays between two attempts.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(sCallbackStatuses, std::vector<int>{DVD_STATE_NO_DISC});
  EXPECT_EQ(Mgr()->IsAllSwpBankLoaded(), 0);
  EXPECT_TRUE(Log().empty());
  host::DVDSetDriveStatus(DVD_STATE_READY);
  ASSERT_TRUE(FramesUntil([] { return !Log().empty(); }, 10));
  EXPECT_EQ(sCallbackStatuses, (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  EXPECT_EQ(Mgr()->IsInDVDError(), 0);
  EXPECT_EQ(GroupState(2), FMOD_EVENT_STATE_READY);
}

TEST_F(SwapGroupTest, FreedProjectForgetsItsLoadingGroupAndItsCallback) {
  host::audio::SetOpenDelay(5);
  LoadCutscene(Callback());
  Mgr()->UnloadBank(Id("sfx"));
  EXPECT_EQ(Mgr()->IsAllSwpBankLoaded(), 1);
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_TRUE(Log().empty());
}

}  // namespace
