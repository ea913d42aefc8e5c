// The game world root as the game root job drives it over a fixture disc:
// creation into the strap warning, the managers' orders, state switching
// with the status screens and the script pause count, the worlds and the
// script global `world` called from Talmyr; the sample disc's city with its
// ambient sounds, the title world's player, and a pause pressed in the
// frames of player 2's join.
#include "game/cutsceneingamemgr.h"
#include "game/utgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/aimanager.h"
#include "ai/aispatialmgr.h"
#include "character/character.h"
#include "character/characterdesc.h"
#include "character/pathmgr.h"
#include "character/personsim.h"
#include "character/personsimflags.h"
#include "character/personsimmgr.h"
#include "character/skelanimcache.h"
#include "core/crc32.h"
#include "core/contentmgr.h"
#include "core/descmgr.h"
#include "core/jobmgr.h"
#include "components/seekerfume.h"
#include "components/seekerfumemgr.h"
#include "core/hbmlib.h"
#include "core/wii_hbm.h"
#include "physics/havokphysics.h"
#include "game/boot_all.h"
#include "game/gameroot.h"
#include "game/mission.h"
#include "game/gameroot_descs.h"
#include "core/snipsys_wii.h"
#include "player/lockonmgr.h"
#include "player/player.h"
#include "player/playerinputmgr.h"
#include "host/dvd.h"
#include "host/nand.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "host/physics/world.h"
#include "host/input/pad.h"
#include "host/os.h"
#include "render/decalmgr.h"
#include "render/halomgr.h"
#include "render/light.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"
#include "render/rainmgr.h"
#include "render/skydome.h"
#include "render/treemgr.h"
#include "player/playerinputmgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "stream/streammgr.h"
#include "tests/core/disc_fixture.h"
#include "tests/core/nameid.h"
#include "tests/script/scripttest.h"
#include "ai/mapcellmgr.h"
#include "player/basecamera.h"
#include "player/playermgr.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/rominstance.h"
#include "sound/menucues.h"
#include "sound/musicmgr.h"
#include "components/soundcomponent.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/audio/audiokit.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"
#include "tools/citybuilder/citybuilder.h"
#include "tools/citybuilder/citytext.h"
#include "tools/discwriter/characterwriter.h"
#include "tools/discwriter/descwriter.h"
#include "ui/overlay.h"
#include "ui/subtitlemgr.h"

namespace {

using testnames::Id;

WorldDesc World(const char* mission, float sequence, bool selectable, const char* caption = "caption") {
  WorldDesc w{};
  w.caption = Id(caption);
  w.sequence = sequence;
  w.mission = Id(mission);
  w.startmarker = Id("start");
  w.missionthumb = Id((std::string(mission) + "_thumb").c_str());
  w.missionimage = Id((std::string(mission) + "_image").c_str());
  w.selectable = selectable ? 1 : 0;
  return w;
}

// What the status script's two functions were called with.
struct StatusCall {
  bool open;
  u32 status;
  int detailType;
  bool operator==(const StatusCall&) const = default;
};
std::vector<StatusCall> gStatusCalls;

// The numbers the screens opened with (the disc error's drive status).
std::vector<float> gStatusNumbers;

void StatusOpen(int nArgs, int) {
  gStatusCalls.push_back({true, VM::mpStack[0].value, nArgs > 1 ? VM::mpStack[1].type : -1});
  if (nArgs > 1 && VM::mpStack[1].type == VM::TYPE_NUMBER) {
    gStatusNumbers.push_back(std::bit_cast<float>(VM::mpStack[1].value));
  }
}
void StatusClose(int, int) { gStatusCalls.push_back({false, VM::mpStack[0].value, -1}); }

class UTGameTest : public DiscFixture {
 protected:
  void SetUp() override {
    DiscFixture::SetUp();
    host::SetManualClock(true);
    gStatusCalls.clear();
    gStatusNumbers.clear();
  }
  void TearDown() override {
    JobLib_Flush();
    // The boot made the Home Button Menu manager, whose library holds its
    // work memory in MEM2 for good: it goes, so that the next boot makes it
    // anew and the next game root lays out its heaps as a new process does.
    HBMmgr::Destroy();
    DiscFixture::TearDown();
  }

  // Worlds deliberately out of sequence: two share 2.0 and keep their order.
  void WriteWorlds() {
    discwriter::DescFileWriter descriptors;
    descriptors.Add("w_late", "world", 0, World("m_late", 3.0f, true));
    descriptors.Add("w_locked", "world", 0, World("m_locked", 0.5f, false));
    descriptors.Add("w_first", "world", 0, World("m_first", 2.0f, true));
    descriptors.Add("w_second", "world", 0, World("m_second", 2.0f, true));
    Write("global/scripts/universe.ddf", descriptors.Bytes());
  }

  // Boots the game root job until the root has booted to the title's first
  // state.
  // recording: the remotes' frames from the boot on (docs/recorded-input.md).
  void BootToRoot(const char* recording = "") {
    Write("global/scripts/utiistat.ds", "function statusready()\n  return 1\nend\n");
    // The save dialogs: the boot's check of the save data finds none, and
    // the player declines to make it.
    Write("global/scripts/sgiistat.ds",
          "function savestatus_8iet2w(context, kind, extra, message)\n  savegame:doaction(2)\nend\n"
          "function saveupdate_ihrhnj(dt, input)\nend\n");
    ASSERT_TRUE(host::DVDSetDiscRoot(mRoot.c_str()));
    ASSERT_TRUE(host::Pad_UseRecordedText(recording, "test"));
    Brontavel_Init();
    for (int pass = 0; pass < 300 && game.GetState() != UTGame::kTitleLoadTitle; ++pass) Pass();
    ASSERT_EQ(game.GetState(), UTGame::kTitleLoadTitle);
  }
  // The sample disc booted until its first mission runs, and half a second
  // into it: A is pressed every 100 frames for the boot's first seven
  // seconds, which ends its two warnings (a press in a page's first second
  // is not taken), and the remote is idle from then on.
  void RunSampleDiscToItsMission() {
    ASSERT_TRUE(host::DVDSetDiscRoot(BRISVANE_SAMPLE_DISC));
    std::string presses;
    for (int i = 0; i < 7; ++i) presses += "- *99\na\n";
    ASSERT_TRUE(host::Pad_UseRecordedText(presses.c_str(), "test"));
    Brontavel_Init();
    // The boot needs 1,103 passes, the same on any machine with the save
    // folder's requests done as they are made (EmptyFlashFolder); the bound
    // only keeps a broken boot from running on for ever.
    for (int pass = 0; pass < 4000 && game.GetState() != UTGame::kTitleRunMission; ++pass) Pass();
    ASSERT_EQ(game.GetState(), UTGame::kTitleRunMission)
        << "the boot stopped in state " << game.GetState() << " step " << game.GetStateStep();
    for (int pass = 0; pass < 30; ++pass) Pass();
  }
  static void Pass() {
    StreamMgr::WaitForReads();
    host::AdvanceManualClock(1.0 / 60);
    Brontavel_SetFrameLimit(1);
    Brontavel_Run(Brontavel_Mainloop);
  }
  // The status script's functions as natives under their name ids.
  static void InstallStatusFunctions() {
    VM::SetVarFunction(UTGame::kStatusOpenFn, VM::NewFunction(UTGame::kStatusOpenFn, 2, StatusOpen, nullptr));
    VM::SetVarFunction(UTGame::kStatusCloseFn, VM::NewFunction(UTGame::kStatusCloseFn, 1, StatusClose, nullptr));
  }
  // Runs the script function `name` of a loaded script; its result.
  static VM::VarType Run(const char* name) {
    constexpr int kResultSlot = 0;
    VM::maFullStack[kResultSlot] = VM::VarType{};
    DScriptMgr::Call(Id(name), 0, kResultSlot);
    return VM::maFullStack[kResultSlot];
  }

  UTGame game;
};

TEST_F(UTGameTest, CreateEntersTheStrapWarningWithTheWorldsSortedAndTheStatusScriptLoaded) {
  WriteWorlds();
  BootToRoot();
  for (int pass = 0; pass < 60 && !game.IsStatusScriptReady(); ++pass) Pass();
  // Created into 40; the boot ran on to the title.
  EXPECT_EQ(game.GetPreviousState(), UTGame::kMovies);
  EXPECT_EQ(game.GetSelectedWorld(), -1);
  EXPECT_TRUE(game.IsStatusScriptReady());
  EXPECT_NE(VM::GetVar(Id("statusready")), nullptr);
  ASSERT_NE(Overlay::mpOverlay, nullptr);

  std::vector<u32> missions;
  for (int i = 0; i < game.GetWorldCount(); ++i) missions.push_back(game.GetWorld(i)->mission.get());
  EXPECT_EQ(missions, (std::vector<u32>{Id("m_locked"), Id("m_first"), Id("m_second"), Id("m_late")}));
  EXPECT_NE(VM::GetVar(Id("world")), nullptr);
}

// A disc that lacks a file the game cannot do without boots on, and the log
// names each missing file: the archetypes, the player's descriptor, the NPCs'
// classes and the global scripts.
TEST_F(UTGameTest, TheStaticFilesTheDiscLacksAreNamed) {
  Write(UTGame::kPlayerDescriptorFile, "<descriptors>\n</descriptors>\n");
  testing::internal::CaptureStderr();
  BootToRoot();
  const std::string log = testing::internal::GetCapturedStderr();
  const struct {
    const char* line;
    bool named;
  } cases[] = {
      {"UTGame: global/scripts/archetyp.at is not on the disc; the world has none of its objects", true},
      {"UTGame: global/scripts/ai_descs.ddf is not on the disc; no NPC has a class", true},
      {"UTGame: the global scripts global/scripts/globals.ds are not on the disc", true},
      {"UTGame: global/scripts/player.ddf is not on the disc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(log.find(c.line) != std::string::npos, c.named) << c.line << "\n" << log;
}

TEST_F(UTGameTest, GameManagersComeAndGoInTheirOrders) {
  BootToRoot();
  game.CreateGameManagers(0);
  EXPECT_NE(SeekerFumeMgr::mpMgr, nullptr);
  EXPECT_NE(LockOnMgr::mpMgr, nullptr);
  EXPECT_NE(CutSceneInGameMgr::mpMgr, nullptr);
  EXPECT_TRUE(PathMgr::Exists());
  // The person manager, the missions, the AI, the world effects and the
  // subtitles are the real ones.
  ASSERT_NE(SubtitleMgr::mpMgr, nullptr);
  SubtitleMgr::StartText("a line");
  EXPECT_NE(PersonSimMgr::mpMgr, nullptr);
  EXPECT_NE(MissionMgr::mpMgr, nullptr);
  EXPECT_NE(DecalMgr::mpMgr, nullptr);
  EXPECT_NE(HaloMgr::mpMgr, nullptr);
  EXPECT_NE(TreeMgr::mpMgr, nullptr);
  EXPECT_NE(RainMgr::mpMgr, nullptr);
  EXPECT_NE(AiManager::spAiManager, nullptr);
  EXPECT_NE(AiSpatialMgr::spAiSpatialMgr, nullptr);
  EXPECT_NE(MapCellMgr::mpInstance, nullptr);
  game.DestroyGameManagers(0);
  EXPECT_EQ(MapCellMgr::mpInstance, nullptr);
  EXPECT_EQ(PersonSimMgr::mpMgr, nullptr);
  EXPECT_EQ(MissionMgr::mpMgr, nullptr);
  EXPECT_EQ(LockOnMgr::mpMgr, nullptr);
  EXPECT_EQ(CutSceneInGameMgr::mpMgr, nullptr);
  EXPECT_FALSE(PathMgr::Exists());
  EXPECT_EQ(AiManager::spAiManager, nullptr);
  EXPECT_EQ(AiSpatialMgr::spAiSpatialMgr, nullptr);
  EXPECT_EQ(DecalMgr::mpMgr, nullptr);
  EXPECT_EQ(HaloMgr::mpMgr, nullptr);
  EXPECT_EQ(TreeMgr::mpMgr, nullptr);
  EXPECT_EQ(RainMgr::mpMgr, nullptr);
  ASSERT_NE(SubtitleMgr::mpMgr, nullptr);  // only stopped
  EXPECT_EQ(SubtitleMgr::mpMgr->GetCurrentLine(), -1);
  EXPECT_EQ(SeekerFumeMgr::mpMgr, nullptr);
}

// The world's frame: every manager in its order, the physics world stepped
// once; under a pause of the overlay only what the game lock lets run, except
// on the title, whose world plays on behind the menus.
TEST_F(UTGameTest, TheWorldUpdatesItsManagersInTheirOrderUnlessTheOverlayHoldsIt) {
  BootToRoot();
  game.CreateGameManagers(0);
  // A fume in flight witnesses the fume manager's update: it ages.
  SeekerFumeDesc tuning;
  SeekerFumeDesc_SetDefaults(&tuning);
  tuning.isnolockon = 1;
  Mtx_t at;
  Mtx_EulerY(&at, 0.0f);  // no turn, at the origin
  const V_t ahead{0, 0, 1};
  SeekerFume* fume = SeekerFume::Launch(&at, &ahead, &tuning, nullptr);
  ASSERT_NE(fume, nullptr);
  const struct {
    Overlay::State overlay;
    u32 state;
    bool fumes;  // the fume manager's update runs
    u32 steps;
    u32 aiFrames;  // the AI's frames
    bool subtitles;  // their line's time runs
  } cases[] = {
      {Overlay::STATE_NORMAL, UTGame::kRun, true, 1, 1, true},
      {Overlay::STATE_GAME_LOCK, UTGame::kRun, false, 0, 1, true},
      {Overlay::STATE_MENU, UTGame::kRun, false, 0, 0, false},
      {Overlay::STATE_GAME_LOCK, UTGame::kTitleRunMission, true, 1, 1, true},
  };
  ASSERT_NE(Overlay::mpOverlay, nullptr);
  Overlay::mpOverlay->mbPauseGame = 1;  // its menu pauses the game
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.overlay) + " in state " + std::to_string(c.state));
    game.SwitchState(c.state, 0);
    Overlay::mpOverlay->mnState = c.overlay;
    ASSERT_EQ(Overlay::IsPaused() != 0, c.overlay != Overlay::STATE_NORMAL);
    const u32 steps = HavokPhysics::GetStepCount();
    const u32 aiFrames = AiSpatialMgr::spAiSpatialMgr->mnFrameCounter;
    const f32 age = fume->mvAge;
    SubtitleMgr::StartText("a line");
    game.UpdateWorld(1.0f / 60);
    EXPECT_EQ(fume->mvAge > age, c.fumes);
    EXPECT_EQ(SubtitleMgr::mpMgr->GetTimer() > 0.0f, c.subtitles);
    // The world update lays subtitles out wide.
    if (c.subtitles) {
      EXPECT_TRUE(SubtitleMgr::mpMgr->IsWide());
    }
    EXPECT_EQ(HavokPhysics::GetStepCount(), steps + c.steps);
    EXPECT_EQ(AiSpatialMgr::spAiSpatialMgr->mnFrameCounter, aiFrames + c.aiFrames);
  }
  Overlay::mpOverlay->mnState = Overlay::STATE_NORMAL;
  Overlay::mpOverlay->mbPauseGame = 0;
  game.RenderGameRunning();
}

TEST_F(UTGameTest, SwitchingOpensAndClosesStatusScreensAndCountsScriptPauses) {
  BootToRoot();
  InstallStatusFunctions();
  const u32 controllerLost = UTGame::StatusId(UTGame::kControllerLost);
  const u32 nunchukLost = UTGame::StatusId(UTGame::kNunchukLost);
  const u32 discError = UTGame::StatusId(UTGame::kDVDError);
  struct Case {
    u32 to;
    int pauseCount;  // the script manager's after the switch
    bool screen;
    bool requestsKept;  // a request raised before the switch survives it
    std::vector<StatusCall> calls;
  };
  const Case cases[] = {
      {UTGame::kRun, 0, false, false, {}},
      {UTGame::kPause, 1, false, false, {}},
      // An error screen over the pause: the scripts stay paused until the pause is left.
      {UTGame::kControllerLost, 2, true, false, {{true, controllerLost, VM::TYPE_NIL}}},
      {UTGame::kPause, 1, false, true, {{false, controllerLost, -1}}},
      {UTGame::kRun, 0, false, false, {}},
      // From one error screen to the next: the first closes, the second opens.
      {UTGame::kControllerLost, 1, true, false, {{true, controllerLost, VM::TYPE_NIL}}},
      {UTGame::kNunchukLost, 2, true, true, {{false, controllerLost, -1}, {true, nunchukLost, VM::TYPE_NIL}}},
      {UTGame::kRun, 1, false, true, {{false, nunchukLost, -1}}},
      {UTGame::kDVDError, 2, true, false, {{true, discError, VM::TYPE_NUMBER}}},
      {UTGame::kRun, 1, false, true, {{false, discError, -1}}},
      {UTGame::kRun, 0, false, false, {}},
  };
  // doresumegame raises a request that only switches out of an error keep.
  const std::string resume = "function resume()\n  world:doresumegame()\nend\n";
  ASSERT_EQ(DScriptMgr::LoadScript(resume.c_str(), static_cast<int>(resume.size()), "resume.ds"), 1);
  for (const Case& c : cases) {
    const u32 from = game.GetState();
    gStatusCalls.clear();
    Run("resume");
    const int conditions = Overlay::mpOverlay->mnSystemCondition;
    game.SwitchState(c.to, 0);
    DScriptMgr::ExecuteDelayedCalls();
    const std::string where = std::to_string(from) + " -> " + std::to_string(c.to);
    EXPECT_EQ(DScriptMgr::mvPauseRefCount, c.pauseCount) << where;
    EXPECT_EQ(game.IsStatusScreenShown(), c.screen) << where;
    EXPECT_EQ(game.GetWorldRequests() == UTGame::kRequestResumeGame, c.requestsKept) << where;
    EXPECT_EQ(gStatusCalls, c.calls) << where;
    const int opened = c.screen ? 1 : 0;
    const int closed = UTGame::IsErrorState(from) ? 1 : 0;
    EXPECT_EQ(Overlay::mpOverlay->mnSystemCondition, conditions + opened - closed) << where;
  }
  game.SwitchState(UTGame::kPause, 0);
  EXPECT_EQ(IsUTGamePaused(), 1);
}

// The disc error waits for the drive: a new cause (a fatal error too)
// reopens the screen with it, and a ready drive takes the game back to where the error struck, with
// the drive's error forgotten.
TEST_F(UTGameTest, TheDiscErrorWaitsForTheDriveShowsEachNewCauseAndGoesBack) {
  WriteWorlds();
  BootToRoot();
  for (int pass = 0; pass < 60 && !game.IsStatusScriptReady(); ++pass) Pass();
  ASSERT_TRUE(game.IsStatusScriptReady());
  InstallStatusFunctions();
  const u32 struck = game.GetState();
  const u32 discError = UTGame::StatusId(UTGame::kDVDError);
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  ContentMgr::mErrorCode = DVD_STATE_NO_DISC;
  UTGame::OnDVDErrorCB(DVD_STATE_NO_DISC, &game);
  for (int pass = 0; pass < 5; ++pass) Pass();
  EXPECT_EQ(game.GetState(), UTGame::kDVDError);
  for (s32 status : {DVD_STATE_RETRY, DVD_STATE_RETRY, DVD_STATE_WRONG_DISC, DVD_STATE_FATAL}) {
    host::DVDSetDriveStatus(status);
    for (int pass = 0; pass < 3; ++pass) Pass();
  }
  EXPECT_EQ(game.GetState(), UTGame::kDVDError);
  host::DVDSetDriveStatus(DVD_STATE_READY);
  Pass();
  EXPECT_EQ(game.GetState(), struck);
  EXPECT_EQ(ContentMgr::mErrorCode.load(), 0);
  const StatusCall open = {true, discError, VM::TYPE_NUMBER};
  const StatusCall close = {false, discError, -1};
  EXPECT_EQ(gStatusCalls, (std::vector<StatusCall>{open, close, open, close, open, close, open, close}));
  EXPECT_EQ(gStatusNumbers, (std::vector<float>{4, 11, 6, -1}));
}

// The disc error turns the controller checks off while it lasts (a remote
// lost meanwhile cannot put its screen over the disc's) and puts them back
// as it found them: a state that checked nothing is not given checks.
TEST_F(UTGameTest, TheDiscErrorHoldsTheControllerChecksOffAndPutsThemBack) {
  BootToRoot();
  for (int pass = 0; pass < 60 && !game.IsStatusScriptReady(); ++pass) Pass();
  ASSERT_TRUE(game.IsStatusScriptReady());
  InstallStatusFunctions();
  game.CreateGameManagers(0);
  const std::vector<int> none(4, 0);
  const struct {
    u32 state, step;
    std::vector<int> checks;
  } cases[] = {{UTGame::kRun, 3, {1, 0, 1, 0}}, {UTGame::kTitleLoadTitle, 0, none}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    game.SwitchState(c.state, c.step);
    game.SetControllerChecks(c.checks[0], c.checks[1], c.checks[2], c.checks[3]);
    host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
    UTGame::OnDVDErrorCB(DVD_STATE_NO_DISC, &game);
    ASSERT_EQ(game.GetState(), UTGame::kDVDError);
    EXPECT_EQ(std::vector<int>(game.GetControllerChecks(), game.GetControllerChecks() + 4), none);
    host::DVDSetDriveStatus(DVD_STATE_READY);
    UTGame::OnDVDErrorCB(0, &game);
    EXPECT_EQ(game.GetState(), c.state);
    EXPECT_EQ(game.GetStateStep(), c.step);
    EXPECT_EQ(std::vector<int>(game.GetControllerChecks(), game.GetControllerChecks() + 4), c.checks);
  }
  game.SwitchState(UTGame::kTitleLoadTitle, 0);
}

// The city that cannot keep up its streaming: the root waits in state 8 with
// the status screen up and the overlay in its bad-streaming state, while the
// world goes on (physics steps every frame) with the controller checks and
// the Home Button Menu off. A second report changes nothing; once the city
// has caught up the root goes back to the state and step it left.
TEST_F(UTGameTest, BadStreamingKeepsTheWorldGoingBehindItsScreenAndGoesBack) {
  BootToRoot();
  for (int pass = 0; pass < 60 && !game.IsStatusScriptReady(); ++pass) Pass();
  ASSERT_TRUE(game.IsStatusScriptReady());
  InstallStatusFunctions();
  game.CreateGameManagers(0);
  game.SwitchState(UTGame::kRun, 3);
  const u32 badStreaming = UTGame::StatusId(UTGame::kBadStreaming);
  UTGame::OnBadStreamingCB(1, &game);
  ASSERT_EQ(game.GetState(), UTGame::kBadStreaming);
  EXPECT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_BAD_STREAMING);
  const u32 steps = HavokPhysics::GetStepCount();
  for (int pass = 0; pass < 3; ++pass) Pass();
  UTGame::OnBadStreamingCB(1, &game);
  Pass();
  EXPECT_EQ(game.GetState(), UTGame::kBadStreaming);
  EXPECT_EQ(HavokPhysics::GetStepCount(), steps + 4);
  EXPECT_EQ(std::vector<int>(game.GetControllerChecks(), game.GetControllerChecks() + 4), std::vector<int>(4, 0));
  EXPECT_NE(HBMmgr::mpMgr->disabled, 0);
  UTGame::OnBadStreamingCB(0, &game);
  EXPECT_EQ(game.GetState(), UTGame::kRun);
  EXPECT_EQ(game.GetStateStep(), 3u);
  EXPECT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
  DScriptMgr::ExecuteDelayedCalls();
  EXPECT_EQ(gStatusCalls, (std::vector<StatusCall>{{true, badStreaming, VM::TYPE_NIL}, {false, badStreaming, -1}}));
  // Caught up outside the state: nothing to go back to.
  UTGame::OnBadStreamingCB(0, &game);
  EXPECT_EQ(game.GetState(), UTGame::kRun);
  game.SwitchState(UTGame::kTitleLoadTitle, 0);
}

// The game-over screen fades in over 1.5 s, waits for a press however long
// it takes, then fades out over 3 s and hands over to the title's load.
TEST_F(UTGameTest, TheGameOverScreenFadesInWaitsForAPressAndFadesOutToTheTitle) {
  BootToRoot();
  ASSERT_TRUE(host::Pad_UseRecordedText("- *150\na\n", "gameover"));
  game.SwitchState(UTGame::kGameoverScreen, 0);
  int frames = 0;
  for (; frames < 150 && game.GetStateStep() != 3; ++frames) Pass();
  EXPECT_EQ(game.GetStateStep(), 3u);
  EXPECT_GE(frames, 90);
  EXPECT_LE(frames, 95);
  EXPECT_EQ(Overlay::mpOverlay->mfFadeAmount, 0.0f);
  for (; frames < 150; ++frames) Pass();
  EXPECT_EQ(game.GetStateStep(), 3u) << "no press yet";
  Pass();
  EXPECT_EQ(game.GetStateStep(), 4u);
  int fadeOut = 0;
  for (; fadeOut < 300 && game.GetState() == UTGame::kGameoverScreen; ++fadeOut) Pass();
  EXPECT_EQ(game.GetState(), UTGame::kTitleLoadTitle);
  EXPECT_GE(fadeOut, 180);
  EXPECT_LE(fadeOut, 185);
  EXPECT_EQ(Overlay::mpOverlay->mfFadeRate, 0.0f);
}

// The developer's list of worlds: up and down move through it (held at its
// ends) and A starts a new game in the world picked.
TEST_F(UTGameTest, TheWorldListMovesWithinItsWorldsAndAStartsTheOnePicked) {
  WriteWorlds();
  BootToRoot();
  ASSERT_TRUE(host::Pad_UseRecordedText("- *5\ndown\n-\ndown\n-\ndown\n-\ndown\n-\nup\n-\na\n", "worlds"));
  game.SwitchState(UTGame::kWorldSelect, 0);
  int frames = 0;
  for (; frames < 40 && game.GetState() == UTGame::kWorldSelect; ++frames) Pass();
  EXPECT_EQ(game.GetState(), UTGame::kLoadMission);
  EXPECT_EQ(frames, 16) << "the new game starts on the press of A";
  // The worlds in their order: m_locked, m_first, m_second, m_late.
  EXPECT_EQ(game.GetSelectedWorld(), 2);
  EXPECT_NE(Sys_Inputs->flags & INPUT_FLAG_STICK_Y_DIR, 0u) << "the stick moves the list too";
  game.SwitchState(UTGame::kTitleLoadTitle, 0);
}

// The controller map goes back to the state it was shown from, on B, A or 1.
TEST_F(UTGameTest, TheControllerMapGoesBackOnBAOr1) {
  BootToRoot();
  const struct {
    const char* press;
    bool back;
  } cases[] = {{"b", true}, {"a", true}, {"1", true}, {"plus", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    ASSERT_TRUE(host::Pad_UseRecordedText((std::string("- *3\n") + c.press + "\n- *3\n").c_str(), "map"));
    game.SwitchState(UTGame::kTitleLoadTitle, 1);
    game.SwitchState(UTGame::kShowControllerMap, 0);
    for (int pass = 0; pass < 3; ++pass) Pass();
    ASSERT_EQ(game.GetState(), UTGame::kShowControllerMap);
    Pass();
    EXPECT_EQ(game.GetState(), c.back ? UTGame::kTitleLoadTitle : UTGame::kShowControllerMap);
    if (c.back) {
      EXPECT_EQ(game.GetStateStep(), 0u);
    }
  }
  game.SwitchState(UTGame::kTitleLoadTitle, 0);
}

TEST_F(UTGameTest, WorldFunctionsAnswerAndRaiseRequestsFromTalmyr) {
  WriteWorlds();
  BootToRoot();
  const char* script =
      "function selcount()\n  return world:getselworldcount()\nend\n"
      "function selfirst()\n  return world:getselmission(1)\nend\n"
      "function selthird()\n  return world:getselmission(3.9)\nend\n"
      "function selpast()\n  return world:getselmission(9)\nend\n"
      "function seltext()\n  return world:getselmissiontxt(2)\nend\n"
      "function selthumb()\n  return world:getselmissionthumb(2)\nend\n"
      "function selimage()\n  return world:getselmissionimage(2)\nend\n"
      "function start()\n  world:worldstart(crc32(\"m_second\"))\nend\n"
      "function startnone()\n  world:worldstart(crc32(\"m_nowhere\"))\nend\n"
      "function credits()\n  world:docredits()\nend\n"
      "function abandon()\n  world:doabandongame()\nend\n"
      "function revisit()\n  world:donewgame(true)\nend\n"
      "function toomany()\n  world:donewgame(true, 1)\nend\n"
      "function saved()\n  return 7\nend\n"
      "function quit()\n  return world:doquittitle(saved)\nend\n"
      "function transition()\n  world:dotransition(crc32(\"door\"), saved)\nend\n"
      "function endcredits()\n  world:endcredits()\nend\n"
      "function alternate()\n  world:setalternatestart(crc32(\"m_late\"))\nend\n"
      "function noalternate()\n  world:setalternatestart(nil)\nend\n"
      "function sky()\n  world:changeskybox(crc32(\"sky\"))\nend\n"
      "function nosky()\n  world:changeskybox(crc32(\"\"))\nend\n"
      "function nothing()\n  return world:objpos(crc32(\"nowhere\"))\nend\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script, static_cast<int>(std::strlen(script)), "worldtest.ds"), 1)
      << DScriptMgr::GetLastLoadError().message;

  EXPECT_EQ(Run("selcount").GetNumber(), 3.0f);
  // The first selectable world, past the unselectable one sorted before it.
  EXPECT_EQ(Run("selfirst").value, Id("m_first"));
  EXPECT_EQ(Run("selthird").value, Id("m_late"));
  EXPECT_EQ(Run("selpast").value, Id("m_late")) << "fewer selectable: the last world";
  EXPECT_EQ(Run("seltext").value, Id("caption"));
  EXPECT_EQ(Run("selthumb").value, Id("m_second_thumb"));
  EXPECT_EQ(Run("selimage").value, Id("m_second_image"));

  Run("start");
  EXPECT_EQ(game.GetSelectedWorld(), 2);
  EXPECT_EQ(game.GetMissionToCreate(), Id("m_second"));
  EXPECT_EQ(game.GetWorldRequests(), UTGame::kRequestNewGame);
  Run("startnone");
  EXPECT_EQ(game.GetSelectedWorld(), game.GetWorldCount()) << "no world has it";
  EXPECT_EQ(game.GetWorldRequests(), UTGame::kRequestNewGame);

  struct Request {
    const char* function;
    u32 requests;
  };
  for (const Request& r : {Request{"credits", UTGame::kRequestCredits}, Request{"abandon", UTGame::kRequestAbandonGame},
                           Request{"revisit", UTGame::kRequestNewGame}}) {
    Run(r.function);
    EXPECT_EQ(game.GetWorldRequests(), r.requests) << r.function;
  }
  EXPECT_EQ(game.GetRevisit(), 1);
  Run("abandon");
  Run("toomany");
  EXPECT_EQ(game.GetWorldRequests(), UTGame::kRequestAbandonGame) << "too many arguments do nothing more";
  EXPECT_EQ(game.GetRevisit(), 0);

  EXPECT_EQ(Run("quit").GetNumber(), 7.0f) << "the save callback's result";
  EXPECT_EQ(game.GetWorldRequests(), UTGame::kRequestQuitToTitle);

  Run("transition");
  EXPECT_EQ(game.GetWorldRequests(), UTGame::kRequestTransition);
  EXPECT_EQ(game.GetTransitionMarker(), Id("door"));
  Run("abandon");
  Run("transition");
  EXPECT_EQ(game.GetWorldRequests(), UTGame::kRequestAbandonGame) << "one transition at a time";

  const u32 step = game.GetStateStep();
  Run("endcredits");
  EXPECT_EQ(game.GetStateStep(), step + 1);

  Run("alternate");
  EXPECT_EQ(game.GetAlternateStart(), Id("m_late"));
  Run("noalternate");
  EXPECT_EQ(game.GetAlternateStart(), 0u);

  Run("sky");
  EXPECT_EQ(game.GetSkyboxId(), Id("sky"));
  ASSERT_NE(game.GetSkydome(), nullptr);
  EXPECT_EQ(game.GetSkydome()->ModelId(), Id("sky"));
  Run("nosky");
  EXPECT_EQ(game.GetSkydome(), nullptr);

  EXPECT_EQ(Run("nothing").type, VM::TYPE_NIL);
}

// A small town of 3 x 3 cells of 100 m with a few objects in each; the
// players start in cell (2, 1).
constexpr char kTownText[] =
    "city cities/town/town\n"
    "grid 3 3 100\n"
    "cell 0 0\n  instance post_a 20 0 30\n  mesh m_a 512\n"
    "cell 1 0\n  instance post_b 150 0 40\n  meshdata d_b 256\n"
    "cell 2 0\n  instance post_c 260 0 60\n"
    "cell 0 1 outdoor\n  instance post_d 30 0 150\n"
    "cell 1 1\n  instance post_e 140 0 160\n  collision box_e 1 1 1\n  texture t_e 1024\n"
    "cell 2 1 outdoor\n  instance start 250 2 150\n  instance post_f 280 0 130\n"
    "cell 0 2\n  instance post_g 40 0 250\n"
    "cell 1 2\n  instance post_h 150 0 260\n"
    "cell 2 2\n  instance post_i 260 0 270\n";

// The title world over the town.
ScreenWorldDesc TownTitle(u32 music = 0) {
  ScreenWorldDesc title{};
  title.music = music;
  std::snprintf(title.path, sizeof(title.path), "cities/town");
  std::snprintf(title.file, sizeof(title.file), "town");
  title.startmarker = Id("start");
  title.skydome = Id("town_sky");
  title.r = 0.25f;
  title.g = 0.5f;
  title.b = 0.75f;
  return title;
}

class UTGameCityTest : public UTGameTest {
 protected:
  // The town's files on the disc; its dataset under the name the database
  // reads a dataset by (".wii").
  void WriteTown(u32 titleMusic = 0) {
    std::string error;
    ASSERT_TRUE(citybuilder::ParseCity(kTownText, &town, &error)) << error;
    for (const auto& [path, bytes] : citybuilder::BuildCity(town)) {
      if (path == citybuilder::CityDatasetPath(town)) {
        Write(town.path + ".wii", bytes);
      } else {
        Write(path, bytes);
      }
    }
    discwriter::DescFileWriter descriptors;
    descriptors.Add("town_title", "titlescreenworld", 0, TownTitle(titleMusic));
    // A world of the town whose players start by another post.
    WorldDesc world = World("m_town", 1.0f, true);
    world.mission = 0;
    world.startmarker = Id("post_f");
    descriptors.Add("w_town", "world", 0, world);
    Write("global/scripts/universe.ddf", descriptors.Bytes());
  }
  // Frames until the title world runs; true when it does.
  bool RunToTitle(int max = 600) {
    for (int pass = 0; pass < max && game.GetState() != UTGame::kTitleRunMission; ++pass) Pass();
    return game.GetState() == UTGame::kTitleRunMission;
  }

  citybuilder::CityDesc town;
};

TEST_F(UTGameCityTest, TheTitleCityIsRegisteredStreamsAroundTheStartMarkerAndPlaysItsMusic) {
  WriteTown(Id("tune"));
  BootToRoot();
  // The title world's music waits for the world to run.
  for (int pass = 0; pass < 600 && game.GetState() != UTGame::kTitlePreRunMission; ++pass) {
    Pass();
    ASSERT_EQ(MusicMgr::smCurrentMusic, 0) << "state " << game.GetState();
    ASSERT_EQ(MusicMgr::smMusicOnQueue, 0) << "state " << game.GetState();
  }
  const bool running = RunToTitle();
  const CityMgr* mgr = game.GetCity() != nullptr ? game.GetCity()->GetCityMgr() : nullptr;
  ASSERT_TRUE(running) << "state " << game.GetState() << " step " << game.GetStateStep() << " city "
                       << (mgr ? mgr->GetState() : 99) << " cell " << (mgr ? mgr->GetCurrentCellID() : 0) << " "
                       << (mgr && mgr->GetCurrentCell() ? "in" : "none") << " loaded "
                       << (mgr ? mgr->IsCityLoaded() : -1) << " prev " << game.GetPreviousState() << " marker "
                       << (game.GetStartMarker(0) ? RomInstanceStr_CountPending(game.GetStartMarker(0)) : -1)
                       << " idle " << StreamMgr::isIdle();
  EXPECT_STREQ(game.GetCityPath(), "cities/town");
  EXPECT_STREQ(game.GetCityFile(), "town");
  // Then it comes in to loop at the default fade; with no music before it
  // the music manager takes it up the same frame.
  EXPECT_EQ(MusicMgr::smCurrentMusic, static_cast<int>(Id("tune")));
  EXPECT_EQ(MusicMgr::smMusicOnQueue, 0);
  EXPECT_EQ(MusicMgr::smQueueMusicWillLoop, 1);
  EXPECT_EQ(MusicMgr::smFadeTime, MusicMgr::kDefaultFadeRate);

  // Every stream file the builder wrote is registered.
  std::vector<u32> kinds;
  for (int i = 0; i < StreamMgr::GetNumStreamFiles(); ++i) kinds.push_back(StreamMgr::GetStreamFile(i)->kind);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<u32>{0, 1, 2, 3, 4, 6, StreamMgr::kKindDuplicatedData}));

  // The start marker's cell is the city's, and the player stands at it.
  ASSERT_NE(game.GetCity(), nullptr);
  const CityMgr* city = game.GetCity()->GetCityMgr();
  ASSERT_NE(game.GetStartMarker(0), nullptr);
  EXPECT_EQ(city->GetCurrentCellID(), town.Cell(2, 1).id);
  EXPECT_NE(city->GetCurrentCell(), nullptr);
  EXPECT_EQ(MapCellMgr::GetStartCellID(), 0u) << "the town has no AI map";
  // The town has no player descriptor: the player has no body, and the
  // cameras follow the start.
  const V_t* player = PlayerMgr::GetPos(-1);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->x, 250.0f);
  EXPECT_EQ(player->z, 150.0f);
  ASSERT_NE(game.GetCamera(), nullptr);

  // A few frames on, still in the cell.
  for (int pass = 0; pass < 10; ++pass) Pass();
  EXPECT_EQ(city->GetCurrentCellID(), town.Cell(2, 1).id);
  // Without a body the city streams round the start marker.
  EXPECT_NEAR(game.GetListenerPosition().x, 250.0f, 0.01f);
  EXPECT_NEAR(game.GetListenerPosition().z, 150.0f, 0.01f);
  // Without a camera script the rail camera watches from 2.8 above the start.
  const Mtx_t* view = PlayerMgr::GetBaseCamera()->GetCamToWorldMtx();
  EXPECT_NEAR(view->m[3][0], 250.0f, 0.01f);
  EXPECT_NEAR(view->m[3][1], player->y + 2.8f, 0.01f);
  EXPECT_NEAR(view->m[3][2], 150.0f, 0.01f);
  // The title world's ambient colour and sky dome.
  const f32* ambient = LightMgr::GetAmbientColorPtr();
  EXPECT_EQ(std::vector<f32>(ambient, ambient + 3), (std::vector<f32>{0.25f, 0.5f, 0.75f}));
  ASSERT_NE(game.GetSkydome(), nullptr);
  EXPECT_EQ(game.GetSkydome()->ModelId(), Id("town_sky"));

  // The world's marker differs from the title's: both entries go and the
  // world's is asked for, ready once its record is in.
  const std::string select = "function select()\n  world:worldstart(crc32(\"\"))\nend\n";
  ASSERT_EQ(DScriptMgr::LoadScript(select.c_str(), static_cast<int>(select.size()), "select.ds"), 1);
  Run("select");
  ASSERT_EQ(game.GetSelectedWorld(), 0) << "the world without a mission";
  int ready = game.CreateStartMarker();
  ASSERT_NE(game.GetStartMarker(0), nullptr);
  EXPECT_EQ(game.GetStartMarker(0)->InstanceId(), Id("post_f"));
  EXPECT_EQ(game.GetStartMarker(1), nullptr);
  for (int pass = 0; pass < 60 && ready == 0; ++pass) {
    Pass();
    ready = game.CreateStartMarker();
  }
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(game.GetStartMarker(0)->InstanceId(), Id("post_f"));
}

// A teardown gives the city's cells back while the frames go on, and deletes
// the city, with the world's managers, only once it is dead, however long
// that takes. Here the city is kept from dying for half a second (its
// shutdown asked for again before each frame, as for a city whose cells are
// still in use) while the root runs the state; then it is let go.
class UTGameTeardownTest : public UTGameCityTest {
 protected:
  void HoldTheCityThrough(UTGame::State state) {
    WriteTown();
    BootToRoot();
    ASSERT_TRUE(RunToTitle());
    CityMgrPub* city = game.GetCity();
    ASSERT_NE(city, nullptr);
    game.SwitchState(state, 0);
    int held = 0;
    for (int pass = 0; pass < 30 && game.GetState() == state; ++pass) {
      if (CityMgr* mgr = game.GetCity() != nullptr ? game.GetCity()->GetCityMgr() : nullptr;
          mgr != nullptr && mgr->GetState() >= CityMgr::STATE_SHUTTING_DOWN) {
        mgr->Destroy();
        ++held;
      }
      Pass();
      ASSERT_EQ(game.GetCity(), city) << "deleted while it was alive, frame " << pass;
      ASSERT_NE(ComponentContainerMgr::mpMgr, nullptr) << "the managers went before the city, frame " << pass;
      ASSERT_NE(PersonSimMgr::mpMgr, nullptr) << "frame " << pass;
    }
    EXPECT_GT(held, 25) << "the shutdown had begun within a few frames";
    EXPECT_EQ(game.GetState(), state);
  }
};

TEST_F(UTGameTeardownTest, TheTitlesCityIsDeletedOnlyOnceItHasShutDownAndTheTitleLoadsAgain) {
  HoldTheCityThrough(UTGame::kTitleEndToTitle);
  for (int pass = 0; pass < 60 && game.GetState() == UTGame::kTitleEndToTitle; ++pass) Pass();
  EXPECT_NE(game.GetState(), UTGame::kTitleEndToTitle) << "the teardown never finished";
  ASSERT_TRUE(RunToTitle());
  EXPECT_NE(game.GetCity(), nullptr);
}

TEST_F(UTGameTeardownTest, TheWorldsEndDeletesItsCityOnlyOnceItHasShutDown) {
  HoldTheCityThrough(UTGame::kDestroy);
  for (int pass = 0; pass < 60 && game.IsDone() == 0; ++pass) Pass();
  EXPECT_EQ(game.IsDone(), 1) << "the teardown never finished";
  EXPECT_EQ(game.GetCity(), nullptr);
  EXPECT_EQ(ComponentContainerMgr::mpMgr, nullptr);
}

// The title's load (no quick boot: it waits for its fade to black, and
// frames of a tenth of a second, as on a loaded machine) ends whatever the
// fade is doing as it waits: left going toward clear (a cutscene's or a
// loading screen's fade-in) or stopped short of black; a fade that cannot
// move at all (the overlay's fades held by a system condition) is waited for
// 30 s, and the log says so.
TEST_F(UTGameCityTest, TheTitlesLoadEndsWhateverItsFadeIsDoing) {
  struct Case {
    const char* what;
    float amount, rate;
    bool held;
  };
  const Case cases[] = {
      {"a fade-in", 0.6f, -1.0f, false},
      {"a fade stopped short of black", 0.97f, 0.0f, false},
      {"a fade held still", 0.5f, 0.0f, true},
  };
  WriteTown();
  scripttest::LogCapture log;
  BootToRoot();
  ASSERT_TRUE(RunToTitle());
  Overlay* o = Overlay::mpOverlay;
  ASSERT_NE(o, nullptr);
  const auto longPass = [] {
    StreamMgr::WaitForReads();
    host::AdvanceManualClock(0.1);
    Brontavel_SetFrameLimit(1);
    Brontavel_Run(Brontavel_Mainloop);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.SwitchState(UTGame::kTitleEndToTitle, 0);
    for (int pass = 0; pass < 600 && game.GetState() != UTGame::kTitleLoadMission; ++pass) longPass();
    ASSERT_EQ(game.GetState(), UTGame::kTitleLoadMission);
    o->mfFadeAmount = c.amount;
    o->mfFadeRate = c.rate;
    if (c.held) Overlay::SetSystemCondition(1);
    int passes = 0;
    for (; passes < 1200 && game.GetState() != UTGame::kTitleRunMission; ++passes) longPass();
    if (c.held) Overlay::SetSystemCondition(0);
    EXPECT_EQ(game.GetState(), UTGame::kTitleRunMission) << "state " << game.GetState() << " step "
                                                         << game.GetStateStep();
    EXPECT_EQ(log.Count("for the fade to black; it goes on without it"), c.held ? 1 : 0) << log.Text();
    if (c.held) {
      EXPECT_GT(passes, 300) << "gave up on the fade before its time";
    } else {
      EXPECT_LT(passes, 100) << "waited as for a fade that never comes";
    }
  }
}

// The Home Button Menu pauses the game's sounds while it is open, resumes
// them when the game goes on and stops them, the music with them, before a
// reset: its sound calls reach the sound manager the game made.
TEST_F(UTGameCityTest, TheHomeButtonMenuPausesResumesAndStopsTheGamesSounds) {
  WriteTown(Id("tune"));
  BootToRoot();
  ASSERT_TRUE(RunToTitle());
  Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated();
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(MusicMgr::smCurrentMusic, static_cast<int>(Id("tune")));
  const int paused = sound->GetPauseCount();
  HBMPauseAllSounds();
  EXPECT_EQ(sound->GetPauseCount(), paused + 1);
  HBMResumeAllSounds();
  EXPECT_EQ(sound->GetPauseCount(), paused);
  HBMStopAllSounds();
  EXPECT_EQ(MusicMgr::smCurrentMusic, 0);
}

// An empty save folder mounted for one case, as at a game's first start,
// forgotten and removed after it. Its requests complete as they are made, as
// the program's fixed-step runs have them: on the flash's I/O thread the boot
// would take as many passes to make the save data as the machine's load made
// it wait.
struct EmptyFlashFolder {
  EmptyFlashFolder() {
    char pattern[] = "/tmp/brisvane_utgame_XXXXXX";
    if (::mkdtemp(pattern) != nullptr) root = pattern;
    mounted = !root.empty() && host::NANDSetRoot(root.c_str());
    host::NANDSetSynchronous(true);
  }
  ~EmptyFlashFolder() {
    host::NANDSetSynchronous(false);
    host::NANDUnmount();
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  std::string root;
  bool mounted = false;
};

// The sample disc's city plays its ambient sounds where they stand, heard
// by a listener at the game's camera. (The disc's boot checks its save data
// and shows a failure until the player answers: it gets a save folder.)
TEST_F(UTGameTest, TheSampleCityPlaysItsAmbientSoundsWhereTheyStand) {
  const EmptyFlashFolder flash;
  ASSERT_TRUE(flash.mounted);
  ASSERT_NO_FATAL_FAILURE(RunSampleDiscToItsMission());

  struct Placed {
    const char* instance;
    V_t at;
    bool found;
  } placed[] = {{"sample_fountain_splash", {165, 1, 160}, false}, {"sample_wind_ne", {230, 8, 230}, false}};
  for (ComponentContainer* c = ComponentContainerMgr::mpMgr->mpHead; c != nullptr; c = c->mpNext) {
    for (Placed& p : placed) {
      if (c->mvId != Id(p.instance)) continue;
      p.found = true;
      auto* sound = static_cast<SoundComponent*>(c->GetComponentByType(SoundComponent::kType));
      ASSERT_NE(sound, nullptr) << p.instance;
      Halvoran::Sound::SoundEmitter* emitter = sound->GetEmitter();
      ASSERT_NE(emitter, nullptr) << p.instance;
      EXPECT_NE(emitter->IsPlaying(), 0) << p.instance;
      EXPECT_EQ(emitter->GetPosition().x, p.at.x) << p.instance;
      EXPECT_EQ(emitter->GetPosition().y, p.at.y) << p.instance;
      EXPECT_EQ(emitter->GetPosition().z, p.at.z) << p.instance;
    }
  }
  EXPECT_TRUE(placed[0].found) << "the fountain's cell holds the start";
  EXPECT_TRUE(placed[1].found) << "the city holds the cells round the start";

  // The kit hears them from the game's camera.
  Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated();
  ASSERT_NE(sound, nullptr);
  FMOD_VECTOR listener{};
  ASSERT_EQ(sound->GetSystem()->get3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), FMOD_OK);
  EXPECT_NEAR(listener.x, game.GetListenerPosition().x, 0.01f);
  EXPECT_NEAR(listener.y, game.GetListenerPosition().y, 0.01f);
  EXPECT_NEAR(listener.z, game.GetListenerPosition().z, 0.01f);
}

// The hero's combo on the mud beyond the beacon. In an attack a foot's
// collision-on note is the footstep's bit: the kick's foot holds a weapon and
// takes its note as the weapon's switch, so the combo lays no footprint; a
// foot that holds none steps as in any other state, and the same kick lays
// its footprint.
TEST_F(UTGameTest, AKickingFootThatHoldsAWeaponLeavesNoFootprintAndABareFootDoes) {
  const EmptyFlashFolder flash;
  ASSERT_TRUE(flash.mounted);
  ASSERT_NO_FATAL_FAILURE(RunSampleDiscToItsMission());
  PersonSim* hero = PlayerMgr::GetPersonSim(0);
  ASSERT_NE(hero, nullptr);
  ComponentContainer* foot = hero->mapWeapon[PersonSim::kWeaponRightFoot];
  ASSERT_NE(foot, nullptr) << "the hero's right foot holds its hit volume";
  auto footprints = [] {
    int n = 0;
    for (int i = 0; i < DecalMgr::kNumGroups; ++i)
      if (const DecalMgr::Group* g = DecalMgr::GetGroup(i); g != nullptr && g->texture != 0u) n += g->count;
    return n;
  };
  const struct {
    const char* foot;
    bool weapon;
    bool steps;
  } cases[] = {{"holding its weapon", true, false}, {"bare", false, true}};
  V_t mud{244.5f, 0.5f, 210.0f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.foot);
    PlayerMgr::Beam(&mud, 0.0f, 0);
    for (int pass = 0; pass < 60; ++pass) Pass();
    ASSERT_NEAR(hero->mvPos.x, mud.x, 0.5f);
    hero->mapWeapon[PersonSim::kWeaponRightFoot] = c.weapon ? foot : nullptr;
    ASSERT_TRUE(host::Pad_UseRecordedText("z\n- *20\nz\n- *50\nz\n- *160\n", "test"));
    int laid = 0, attacking = 0;
    for (int pass = 0; pass < 240; ++pass) {
      const int before = footprints();
      Pass();
      if (hero->mnState != kPsAttack) continue;
      ++attacking;
      laid += footprints() - before;
    }
    hero->mapWeapon[PersonSim::kWeaponRightFoot] = foot;
    EXPECT_GT(attacking, 60) << "the combo ran";
    EXPECT_EQ(laid > 0, c.steps) << laid << " footprints";
    mud.z -= 1.5f;  // fresh mud for the next case
  }
}

// The Home Button Menu over the sample disc's city clicks as the pointer comes
// onto a button and chimes at the choice, from the disc's own menu sounds,
// while the game's sounds wait paused.
TEST_F(UTGameTest, TheHomeButtonMenuOverTheSampleCityClicksAndChimes) {
  const EmptyFlashFolder flash;
  ASSERT_TRUE(flash.mounted);
  ASSERT_NO_FATAL_FAILURE(RunSampleDiscToItsMission());

  using Halvoran::Sound::MenuCue;
  const u32 clicks = Halvoran::Sound::MenuCues_Started(MenuCue::Focus);
  const u32 chimes = Halvoran::Sound::MenuCues_Started(MenuCue::Choose);
  // Home; the pointer on "reset", then on "back to the game", and A there.
  ASSERT_TRUE(host::Pad_UseRecordedText("home\n- *4\npointer=0.47,0.05 *3\npointer=0,-0.9 *3\npointer=0,-0.9 a\n- *4\n",
                                        "menu"));
  bool opened = false;
  for (int pass = 0; pass < 20; ++pass) {
    Pass();
    opened = opened || HBMmgr::IsHomeMenuStart() != 0;
  }
  EXPECT_TRUE(opened);
  EXPECT_EQ(HBMmgr::IsHomeMenuStart(), 0) << "back in the game";
  EXPECT_EQ(game.GetState(), UTGame::kTitleRunMission);
  EXPECT_EQ(Halvoran::Sound::MenuCues_Started(MenuCue::Focus), clicks + 2) << "one click a button";
  EXPECT_EQ(Halvoran::Sound::MenuCues_Started(MenuCue::Choose), chimes + 1);
  Halvoran::Sound::MenuCues_Release();
}

// The town with the player on its disc: the small walker of the character
// tests as its character, under the file names the title road loads (its
// descriptors as text), worn by the player's descriptor "player".
class UTGamePlayerTest : public UTGameCityTest {
 protected:
  void WritePlayer() {
    std::ifstream in(std::string(BRISVANE_TEST_DATA) + "/character/walker.rig");
    std::stringstream rig;
    rig << in.rdbuf();
    discwriter::SmallCharacter walker;
    std::string error;
    ASSERT_TRUE(discwriter::WriteSmallCharacter("walker", rig.str(), &walker, &error, 4)) << error;
    Write(std::string(UTGame::kPlayerDataset) + ".wii", walker.dataset);
    Write(UTGame::kCharacterDescriptorFile, "<descriptors>\n" + walker.descriptors + "</descriptors>\n");
    Write(UTGame::kPlayerDescriptorFile,
          "<descriptors>\n<person name=\"walker_person\"><object proxylength=\"1.2\" proxyradius=\"0.4\"/></person>\n"
          "<player name=\"player\"><person persondesc=\"walker_person\" chardesc=\"walker\" "
          "animdesc=\"walker_anims\"/></player>\n</descriptors>\n");
  }

  // The player's character descriptors as a binary file whose character
  // record claims `skins` skins (the record holds 21).
  void WriteBinaryCharacter(u32 skins) {
    WritePlayer();
    const std::string text = ReadDisc(UTGame::kCharacterDescriptorFile);
    Game_RegisterDesc();
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "walker.ddf"), 1);
    auto* desc = static_cast<CharacterDesc*>(DescMgr::FindName("walker", static_cast<int>(kCharacterDescTypeId)));
    ASSERT_NE(desc, nullptr);
    desc->numSkins = skins;
    discwriter::DescFileWriter binary;
    binary.AddLoadedRecords(0);
    DescMgr::Destroy();
    Write(UTGame::kCharacterDescriptorFile, binary.Bytes());
  }
  std::string ReadDisc(const std::string& path) const {
    std::ifstream in(mRoot + "/" + path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // A white light 3 units over a point, reaching 20 (the town places none).
  static Light LampAbove(const V_t& at) {
    Light lamp{};
    lamp.position[0] = at.x;
    lamp.position[1] = at.y + 3.0f;
    lamp.position[2] = at.z;
    for (int c = 0; c < 4; ++c) lamp.colour[c] = 1.0f;
    lamp.nearRadius = 5.0f;
    lamp.farRadius = 20.0f;
    return lamp;
  }
};

// A script's transition in play: the player is taken to the marker's place
// in the same city (post_g, two cells away) and held there until the city has
// streamed round it; the script's callback then runs once and play goes on.
TEST_F(UTGamePlayerTest, ATransitionTakesThePlayerToItsMarkerAndCallsTheScriptBackOnce) {
  WriteTown();
  WritePlayer();
  BootToRoot();
  ASSERT_TRUE(RunToTitle());
  const char* script =
      "function arrive()\n  arrivals = arrivals + 1\nend\n"
      "function go()\n  arrivals = 0\n  world:dotransition(crc32(\"post_g\"), arrive)\nend\n"
      "function count()\n  return arrivals\nend\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script, static_cast<int>(std::strlen(script)), "transition.ds"), 1)
      << DScriptMgr::GetLastLoadError().message;
  const V_t from = *PlayerMgr::GetPos(0);
  game.SwitchState(UTGame::kRun, 1);
  Run("go");
  Pass();
  ASSERT_EQ(game.GetState(), UTGame::kTransition);
  // The screen is covered before he is taken from where he stood, and stays
  // covered while the city streams round the marker.
  for (int pass = 0; pass < 300 && game.GetState() == UTGame::kTransition; ++pass) {
    Pass();
    const V_t* now = PlayerMgr::GetPos(0);
    if (now != nullptr && std::hypot(now->x - from.x, now->z - from.z) > 0.5f) {
      ASSERT_EQ(Overlay::mpOverlay->mfFadeAmount, 1.0f) << "pass " << pass << ": he was taken before the cover";
    }
  }
  ASSERT_EQ(game.GetState(), UTGame::kRun);
  const V_t at = *PlayerMgr::GetPos(0);
  EXPECT_NEAR(at.x, 40.0f, 0.5f);
  EXPECT_NEAR(at.z, 250.0f, 0.5f);
  EXPECT_EQ(Run("count").GetNumber(), 1.0f);
  EXPECT_EQ(game.GetStartMarker(0)->InstanceId(), Id("post_g"));
  EXPECT_EQ(Overlay::mpOverlay->mfFadeAmount, 1.0f) << "covered until the view has followed him";
  Pass();
  EXPECT_EQ(Run("count").GetNumber(), 1.0f) << "the callback runs once";
  // Play goes on and the cover fades out within a fifth of a second or so.
  for (int pass = 0; pass < 20; ++pass) Pass();
  EXPECT_EQ(Overlay::mpOverlay->mfFadeAmount, 0.0f) << "the screen uncovered after the transition";
  game.SwitchState(UTGame::kTitleRunMission, 0);
}

// A transition to a marker no stream file holds leaves the player where he
// stands, with a message; the script's callback runs once and play goes on.
TEST_F(UTGamePlayerTest, ATransitionToAnUnknownMarkerCallsTheScriptBackAndPlayGoesOn) {
  WriteTown();
  WritePlayer();
  BootToRoot();
  ASSERT_TRUE(RunToTitle());
  const char* script =
      "function arrive()\n  arrivals = arrivals + 1\nend\n"
      "function go()\n  arrivals = 0\n  world:dotransition(crc32(\"nowhere\"), arrive)\nend\n"
      "function count()\n  return arrivals\nend\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script, static_cast<int>(std::strlen(script)), "transition.ds"), 1)
      << DScriptMgr::GetLastLoadError().message;
  const V_t before = *PlayerMgr::GetPos(0);
  const u32 marker = game.GetStartMarker(0)->InstanceId();
  game.SwitchState(UTGame::kRun, 1);
  Run("go");
  testing::internal::CaptureStderr();
  for (int pass = 0; pass < 5; ++pass) Pass();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(game.GetState(), UTGame::kRun);
  EXPECT_NE(log.find("no stream file holds the transition's marker"), std::string::npos) << log;
  EXPECT_EQ(Run("count").GetNumber(), 1.0f);
  EXPECT_NEAR(PlayerMgr::GetPos(0)->x, before.x, 0.5f);
  EXPECT_NEAR(PlayerMgr::GetPos(0)->z, before.z, 0.5f);
  EXPECT_EQ(game.GetStartMarker(0)->InstanceId(), marker) << "the start marker stays";
  EXPECT_EQ(Overlay::mpOverlay->mfFadeAmount, 0.0f) << "nothing to cover: the screen stays as it is";
  game.SwitchState(UTGame::kTitleRunMission, 0);
}

// The city asks whether the player stands in the world: not without a body,
// and not over the void far beside the town (the ray under the body finds
// nothing); but over ground it is, and so is a body whose physics has left
// the world (one riding on something).
TEST_F(UTGamePlayerTest, ThePlayerIsInTheWorldOverGroundOrOutOfThePhysicsWorld) {
  WriteTown();
  WritePlayer();
  BootToRoot();
  EXPECT_EQ(UTGame::OnIsPlayerInWorld(&game), 0) << "no player yet";
  ASSERT_TRUE(RunToTitle());
  PersonSim* body = PlayerMgr::GetPersonSim(0);
  ASSERT_NE(body, nullptr);
  // A slab of ground far below a corner of the town (the town's objects
  // carry no bodies).
  const V_t slabAt{20.0f, -500.0f, 20.0f};
  auto* slab = new hkpBoxShape(hkVector4(10.0f, 1.0f, 10.0f));
  hkpRigidBody* ground = HavokPhysics::CreateRigidBody(slab, &slabAt, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f, 0,
                                                       0, 0, nullptr, nullptr);
  HavokPhysics::GetWorld()->addEntity(ground);
  slab->removeReference();
  const struct {
    const char* where;
    V_t at;
    int physical;
    int answer;
  } cases[] = {
      {"over nothing", {-5000.0f, 0.0f, -5000.0f}, 1, 0},
      {"over the ground, however far below", {20.0f, 2.0f, 20.0f}, 1, 1},
      {"over nothing, the body out of the physics world", {-5000.0f, 0.0f, -5000.0f}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    body->SetPhysical(c.physical);
    PlayerMgr::Beam(&c.at, 0.0f, 0);
    EXPECT_EQ(UTGame::OnIsPlayerInWorld(&game), c.answer);
  }
  body->SetPhysical(1);
  HavokPhysics::GetWorld()->removeEntity(ground);
  ground->removeReference();
}

// PreRun waits for player 1's character to be drawable before it goes on,
// and at its customisation stage raises the player manager's flag; while a
// customisation also runs, the mission waits with the player still updated.
TEST_F(UTGamePlayerTest, PreRunWaitsForThePlayersCharacterAndARunningCustomisation) {
  WriteTown();
  WritePlayer();
  BootToRoot();
  ASSERT_TRUE(RunToTitle());
  PersonSim* body = PlayerMgr::GetPersonSim(0);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->mpCharacter, nullptr);
  Character* character = body->mpCharacter;
  body->mpCharacter = nullptr;
  game.SwitchState(UTGame::kPreRun, 1);
  Pass();
  EXPECT_EQ(game.GetStateStep(), 2u) << "no character: nothing to wait for";
  // The body wears for a while a character whose meshes were never asked for.
  Character* notIn = Character::Create(body->mpCharacterDesc, 0, nullptr, nullptr, 0);
  ASSERT_NE(notIn, nullptr);
  body->mpCharacter = notIn;
  game.SwitchState(UTGame::kPreRun, 1);
  for (int pass = 0; pass < 5; ++pass) Pass();
  EXPECT_EQ(game.GetStateStep(), 1u) << "the character's mesh is not in";
  body->mpCharacter = character;
  delete notIn;
  Pass();
  EXPECT_EQ(game.GetStateStep(), 2u);

  PlayerMgr* mgr = PlayerMgr::mpPlayerMgr;
  mgr->mbCustomizationStaged = 0;
  mgr->mbCustomizing = 1;
  game.SwitchState(UTGame::kPreRun, 3);
  for (int pass = 0; pass < 300 && Overlay::IsPreloadFinished() == 0; ++pass) Pass();
  for (int pass = 0; pass < 5; ++pass) Pass();
  EXPECT_EQ(mgr->mbCustomizationStaged, 1);
  EXPECT_EQ(game.GetStateStep(), 4u) << "a customisation runs";
  mgr->mbCustomizing = 0;
  Pass();
  EXPECT_EQ(game.GetStateStep(), 5u);
  game.SwitchState(UTGame::kTitleRunMission, 0);
}

// The title road makes the player at the start marker, wearing the character
// its descriptor names, and hands it the system pad's input each frame.
TEST_F(UTGamePlayerTest, TheWorldRootMakesThePlayerAtTheStartMarker) {
  WriteTown();
  WritePlayer();
  BootToRoot();
  ASSERT_TRUE(RunToTitle());
  const Player* player = PlayerMgr::GetPlayer(0);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->mpBody, nullptr);
  EXPECT_EQ(player->mpBody->mpCharacterDesc, DescMgr::FindName("walker", static_cast<int>(kCharacterDescTypeId)));
  const V_t start = *PlayerMgr::GetPos(0);
  EXPECT_EQ(player->mpBody->mvPos.x, start.x);
  EXPECT_EQ(player->mpBody->mvPos.z, start.z);
  Pass();
  EXPECT_EQ(player->mpInput, PlayerInputMgr::GetPlayerInput(Sys_Inputs));
  EXPECT_NE(player->mpInput, nullptr);
  // Its animations are its dataset's, answered by the cache without streaming.
  EXPECT_GE(SkelAnimCache::GetStats().staticEntries, 3);
  EXPECT_EQ(SkelAnimCache::GetStats().streamedEntries, 0);
}

// Persons in the title world: the world's frame updates them after the
// physics world has stepped (with no ground under it, one falls), pairs them
// with the lights near them and queues their drawing, which culls one too
// far off to be seen.
TEST_F(UTGamePlayerTest, PersonsLiveInTheWorldsFrameLitByTheLightsNearThem) {
  WriteTown();
  WritePlayer();
  BootToRoot();
  ASSERT_TRUE(RunToTitle());
  ASSERT_NE(PersonSimMgr::mpMgr, nullptr);
  const V_t start = *PlayerMgr::GetPos(0);
  PersonSimCreateParams params{};
  params.Init(0, static_cast<int>(Id("walker_person")), static_cast<int>(Id("walker")),
              static_cast<int>(Id("walker_anims")), 0, 1, 0, 0, 0, nullptr, nullptr);
  // Beside the player, whom the game's camera follows as it falls too.
  const V_t above = {start.x + 1.0f, start.y + 1.0f, start.z};
  const V_t farOff = {start.x + 2000.0f, start.y + 50.0f, start.z};
  PersonSim* person = PersonSimMgr::mpMgr->GetPersonSim(&above, 0.0f, params);
  PersonSim* distant = PersonSimMgr::mpMgr->GetPersonSim(&farOff, 0.0f, params);
  ASSERT_NE(person, nullptr);
  ASSERT_NE(distant, nullptr);
  ASSERT_NE(person->mpLightState, nullptr);
  EXPECT_EQ(person->mpLightState->mFlags & (LIGHTSTATE_FLAG_PLAYER | LIGHTSTATE_FLAG_DYNAMIC), LIGHTSTATE_FLAG_DYNAMIC);
  Light lamp = LampAbove(above);
  LightMgr::AddLight(&lamp);

  const u32 steps = HavokPhysics::GetStepCount();
  constexpr int kFrames = 30;
  for (int pass = 0; pass < kFrames; ++pass) Pass();
  EXPECT_EQ(HavokPhysics::GetStepCount(), steps + kFrames);
  EXPECT_FLOAT_EQ(person->mfLastDt, 1.0f / 60);
  EXPECT_LT(person->mvPos.y, above.y) << "it falls";
  EXPECT_EQ(person->mpLightState->mapApplied[0], &lamp);
  EXPECT_EQ(person->mnFlags & kPsfCulled, 0u);
  EXPECT_NE(distant->mnFlags & kPsfCulled, 0u);

  LightMgr::RemoveLight(&lamp);
  PersonSimMgr::mpMgr->ReleasePersonSim(person);
  PersonSimMgr::mpMgr->ReleasePersonSim(distant);
}

// A binary "character" record that claims more skins than it holds is cut
// to the ones it holds when the title road fixes up the descriptors it
// loaded, before the walker's character reads them.
TEST_F(UTGamePlayerTest, ACharacterRecordClaimingMoreSkinsThanItHoldsIsCutWhenItLoads) {
  WriteTown();
  WriteBinaryCharacter(30);
  scripttest::LogCapture log;
  BootToRoot();
  ASSERT_TRUE(RunToTitle());
  const auto* desc =
      static_cast<const CharacterDesc*>(DescMgr::FindName("walker", static_cast<int>(kCharacterDescTypeId)));
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->numSkins.get(), static_cast<u32>(CHARACTERDESC_MAX_SKINS));
  EXPECT_EQ(log.Count("character walker: 30 skins; it holds 21"), 1) << log.Text();
}

}  // namespace

namespace {

// The menu player of each pause menu the root opened, and the frame.
struct PauseOpened {
  s32 player;
  u32 frame;
};
std::vector<PauseOpened> gPausesOpened;
void PauseMenuOpened(int, int) {
  gPausesOpened.push_back({Overlay::mpOverlay->mnMenuPlayer, Brontavel_FramesRun() + 1});  // (the frame under way)
}

}  // namespace

// Player 2's join holds the pause for its few frames (he is placed, his
// characters load, the interface makes room for him): 1 pressed in any of
// them, by player 1 or by player 2 (in the very frame of his A too), is
// kept and opens that player's pause menu as the join ends, never before
// and never twice; pressed after the join, it opens the menu at once. The
// other way round, a pause menu holds the world and the join with it:
// player 2's A while player 1's menu shows lets no one join, and his A
// after it closes does.
TEST_F(UTGamePlayerTest, APausePressedInAnyFrameOfPlayer2sJoinOpensThatPlayersMenuAsTheJoinEnds) {
  WriteTown();
  WritePlayer();
  // Player 2's remote comes early; from frame kFirst on, every kSpan
  // frames, he presses A and, k frames later (k from 0), player 1 or he
  // presses 1. The first join has no pause: it measures the join.
  constexpr int kFirst = 500, kSpan = 60, kLatest = 7;
  struct Case {
    int player;  // 0: player 1 presses 1, 1: player 2; -1 no one
    int k;
  };
  std::vector<Case> cases = {{-1, 0}};
  for (int player = 0; player < 2; ++player) {
    for (int k = 0; k <= kLatest; ++k) cases.push_back({player, k});
  }
  std::string recording = "- *60\n- connect=1 *" + std::to_string(kFirst - 60) + "\n";
  for (const Case& c : cases) {
    for (int i = 0; i < kSpan; ++i) {
      std::string line = c.player == 0 && i == c.k ? "1" : "-";
      std::string second = i == 0 ? "a" : "";
      if (c.player == 1 && i == c.k) second += second.empty() ? "1" : "+1";
      if (!second.empty()) line += " p2=" + second;
      recording += line + "\n";
    }
  }
  // Last, player 1 pauses (the menu stays kMenuFrames), player 2 presses A
  // kUnderMenu frames later, under it, and again kAfterMenu frames after
  // the pause, the menu closed.
  constexpr int kMenuFrames = 12, kUnderMenu = 4, kAfterMenu = 30;
  recording += "1\n- *" + std::to_string(kUnderMenu - 1) + "\n- p2=a\n- *" +
               std::to_string(kAfterMenu - kUnderMenu - 1) + "\n- p2=a\n- *" + std::to_string(kSpan) + "\n";
  BootToRoot(recording.c_str());
  ASSERT_TRUE(RunToTitle());
  // The pause menu: noted as it opens, open for menujoin_hold frames.
  const std::string script =
      "function menujoin_drop()\n  playermgr:removeplayer2()\nend\n"
      "function menujoin_holdopen()\n  menujoin_hold = " + std::to_string(kMenuFrames) + "\nend\n"
      "function menujoin_wait(input, dt)\n"
      "  menujoin_left = menujoin_left - 1\n"
      "  if menujoin_left <= 0 then\n    overlay:popfunction()\n  end\nend\n"
      "function menujoin_pause()\n"
      "  menujoin_note()\n"
      "  menujoin_left = 0\n"
      "  if menujoin_hold ~= nil then\n    menujoin_left = menujoin_hold\n  end\n"
      "  if menujoin_left > 0 then\n    overlay:pushfunction(menujoin_wait)\n  end\nend\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script.c_str(), static_cast<int>(script.size()), "menujoin.ds"), 1)
      << DScriptMgr::GetLastLoadError().message;
  constexpr u32 kPauseMenuFn = 0xDE879A82;
  VM::SetVarFunction(Id("menujoin_note"), VM::NewFunction(Id("menujoin_note"), 0, PauseMenuOpened, nullptr));
  VM::SetVarFunction(kPauseMenuFn, VM::GetFunction(VM::GetVar(Id("menujoin_pause"))));
  game.SwitchState(UTGame::kRun, 1);
  ASSERT_LT(Brontavel_FramesRun(), static_cast<u32>(kFirst - 100)) << "the town booted too late for the recording";
  while (Brontavel_FramesRun() < static_cast<u32>(kFirst - 10)) Pass();
  PlayerMgr* mgr = PlayerMgr::mpPlayerMgr;
  ASSERT_NE(mgr, nullptr);
  ASSERT_EQ(mgr->mnJoinState, 0u);
  int joinFrames = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player < 0 ? std::string("no pause")
                              : "player " + std::to_string(c.player + 1) + "'s 1 at frame " + std::to_string(c.k) +
                                    " of the join");
    gPausesOpened.clear();
    u32 joinStart = 0, pauseBack = 0;
    bool held = false;
    // The case's frames: the join, the menu opening and closing by itself
    // (the test's menu pushes nothing), player 2 taken out again.
    for (int i = 0; i < kSpan; ++i) {
      Pass();
      const u32 frame = Brontavel_FramesRun();
      if (joinStart == 0 && mgr->mnJoinState != 0) joinStart = frame;
      if (mgr->mbJoinHoldsPause != 0) held = true;
      if (held && pauseBack == 0 && mgr->mbJoinHoldsPause == 0) pauseBack = frame;
      if (i == kSpan - 20) Run("menujoin_drop");
    }
    ASSERT_NE(joinStart, 0u) << "player 2 did not join";
    ASSERT_NE(pauseBack, 0u) << "the join never gave the pause back";
    EXPECT_EQ(mgr->mapPlayers[1], nullptr);
    EXPECT_EQ(mgr->mnJoinState, 0u);
    if (c.player < 0) {
      joinFrames = static_cast<int>(pauseBack - joinStart);
      EXPECT_TRUE(gPausesOpened.empty());
      continue;
    }
    ASSERT_EQ(gPausesOpened.size(), 1u) << "the pause was lost, or opened twice";
    EXPECT_EQ(gPausesOpened[0].player, c.player) << "the menu is not the player's who pressed 1";
    const u32 pressed = joinStart + static_cast<u32>(c.k);
    EXPECT_EQ(gPausesOpened[0].frame, std::max(pressed, pauseBack))
        << "the join began in frame " << joinStart << " and gave the pause back in " << pauseBack;
  }
  // The table reached past the join's every frame.
  EXPECT_GE(joinFrames, 3);
  EXPECT_LT(joinFrames, kLatest);

  // Player 2's A under player 1's pause menu.
  Run("menujoin_holdopen");
  gPausesOpened.clear();
  u32 joinStart = 0, menuShut = 0;
  for (int i = 0; i < kSpan && joinStart == 0; ++i) {
    Pass();
    if (mgr->mnJoinState != 0) joinStart = Brontavel_FramesRun();
    if (menuShut == 0 && !gPausesOpened.empty() && game.GetState() == UTGame::kRun) menuShut = Brontavel_FramesRun();
  }
  ASSERT_EQ(gPausesOpened.size(), 1u);
  ASSERT_NE(menuShut, 0u) << "the menu did not close";
  ASSERT_GT(menuShut, gPausesOpened[0].frame + kUnderMenu) << "the menu was not open at player 2's first A";
  ASSERT_NE(joinStart, 0u) << "player 2's A after the menu let no one join";
  EXPECT_GT(joinStart, menuShut) << "player 2 joined under player 1's menu";
  EXPECT_EQ(joinStart, gPausesOpened[0].frame + kAfterMenu) << "the join did not come from his A after the menu";
  game.SwitchState(UTGame::kTitleRunMission, 0);
}
