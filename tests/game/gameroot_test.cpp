// The game root job as the boot runs it, pass by pass, over a fixture disc:
// the start-up files, the managers made once they are in, the remote tuning,
// the wait before Game_Run, and the clean-up.
#include "game/gameroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/boot_all.h"
#include "core/crc32.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/file.h"
#include "player/inputmgr.h"
#include "core/job.h"
#include "core/jobmgr.h"
#include "core/snipsys_wii.h"
#include "core/wiiinputdesc.h"
#include "game/gamestate.h"
#include "game/unittestmgr.h"
#include "host/dvd.h"
#include "host/input/pad.h"
#include "host/os.h"
#include "host/sc.h"
#include "player/playerinputmgr.h"
#include "render/core/nimbra.h"
#include "render/gl/romfont.h"
#include "render/core/scene.h"
#include "render/renderobjbin.h"
#include "render/rendermgr.h"
#include "sound/musicmgr.h"
#include "sound/soundmgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "stream/streammgr.h"
#include "tests/core/nameid.h"
#include "ui/gltextmgr.h"
#include "tests/core/disc_fixture.h"
#include "tools/discwriter/descwriter.h"
#include "tools/discwriter/stringwriter.h"
#include "tools/discwriter/systemcnfwriter.h"

namespace {

using testnames::Id;

WiiInputDesc Tuning() {
  WiiInputDesc desc{};
  desc.accel = {0.25f, 0.5f, 0};
  desc.cursor = {0.125f, 0.75f, 1};
  desc.horizon = {0.5f, 0.25f, 0};
  desc.distance = {1.0f, 0.875f, 0};
  desc.emitter_distance = 0.125f;
  return desc;
}

void ExpectTuning(const host::PadTuning& t, const WiiInputDesc& d) {
  EXPECT_EQ(t.acc.playRadius, d.accel.play_radius.get());
  EXPECT_EQ(t.acc.sensitivity, d.accel.sensitivity.get());
  EXPECT_EQ(t.pos.playRadius, d.cursor.play_radius.get());
  EXPECT_EQ(t.pos.sensitivity, d.cursor.sensitivity.get());
  EXPECT_EQ(t.hori.playRadius, d.horizon.play_radius.get());
  EXPECT_EQ(t.hori.sensitivity, d.horizon.sensitivity.get());
  EXPECT_EQ(t.dist.playRadius, d.distance.play_radius.get());
  EXPECT_EQ(t.dist.sensitivity, d.distance.sensitivity.get());
}

class GameRootTest : public DiscFixture {
 protected:
  void SetUp() override {
    DiscFixture::SetUp();
    host::SetManualClock(true);
  }
  void TearDown() override {
    JobLib_Flush();
    DiscFixture::TearDown();
  }

  // The boot over the fixture disc, the first remote playing `recording`.
  void Boot(const char* recording = "") {
    ASSERT_TRUE(host::DVDSetDiscRoot(mRoot.c_str()));
    ASSERT_TRUE(host::Pad_UseRecordedText(recording, "test"));
    Brontavel_Init();
  }
  // One pass of the run loop.
  // One pass of the run loop, as a fixed-step run makes it: the disc reads
  // asked for so far have landed first, so the count of passes does not
  // depend on how busy the machine is.
  static void Pass() {
    StreamMgr::WaitForReads();
    host::AdvanceManualClock(1.0 / 60);
    Brontavel_SetFrameLimit(1);
    Brontavel_Run(Brontavel_Mainloop);
  }
  // Passes until the managers exist; how many it took.
  static int PassUntilLoaded() {
    int passes = 0;
    while (!PlayerInputMgr::Exists() && passes < 200) {
      EXPECT_FALSE(DScriptMgr::IsCreated()) << "pass " << passes;
      Pass();
      ++passes;
    }
    EXPECT_TRUE(PlayerInputMgr::Exists());
    return passes;
  }
  static Job* RootJob() {
    if (JobLib_pUpdateMgr == nullptr) return nullptr;
    for (Node_t* node = List_Head(JobMgr_Jobs(JobLib_pUpdateMgr)); node->next != nullptr; node = node->next) {
      if (Job_FromNode(node)->clean == Game_Clean) return Job_FromNode(node);
    }
    return nullptr;
  }
  static bool PadTableSays(const char* name) {
    const VM::VarType* v = VM::GetTableVar(InputMgr::GetScriptInput(Sys_Inputs), Id(name));
    return v != nullptr && v->type == VM::TYPE_BOOLEAN && v->value != 0;
  }
};

TEST_F(GameRootTest, OnceTheStartUpFilesAreInTheManagersComeUpAndTheRemoteIsTuned) {
  discwriter::DescFileWriter descriptors;
  descriptors.Add("wiiinput", "WiiInput", 0, Tuning());
  Write("global/scripts/wii.ddf", descriptors.Bytes());
  Write("system.cnf", discwriter::SystemCnfText("SLUS", 21234, "PAL"));
  Write("global/scripts/hello.ds", "function hello()\n  return 42\nend\n");
  discwriter::StringFileWriter strings;
  strings.Add("menu_title", "Titre");
  Write("global/scripts/wiistrfr.txt", strings.Text8());
  host::SetConsoleLanguage(SC_LANG_FRENCH);
  Boot("- *2\na\n");
  const u32 resets = host::Pad_ResetCount();

  EXPECT_GT(PassUntilLoaded(), 4) << "four files, one database step a pass";
  EXPECT_TRUE(DScriptMgr::IsCreated());
  // The game state comes up speaking the console's language: its string file
  // is on its way over the English one, and so is the save game's status script.
  ASSERT_NE(GameState::pGS, nullptr);
  EXPECT_EQ(GameState::pGS->mpLiveOptions->language, TEXT_LANGUAGE_FRENCH);
  EXPECT_EQ(DB_Pending(), 3);
  EXPECT_NE(VM::GetVar(InputMgr::kGlobalId), nullptr);
  // Scripts reach the sound manager. The music manager's table and the time
  // scale's function are the game world root's to publish, once, when it is
  // made (this program registers none).
  const VM::VarType* sound = VM::GetVar(Halvoran::Sound::SoundMgr::kScriptGlobalId);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->type, VM::TYPE_TABLE);
  EXPECT_EQ(VM::GetVar(MusicMgr::kScriptGlobalId), nullptr);
  EXPECT_EQ(VM::GetVar(Id("timescale_set")), nullptr);
  ASSERT_NE(RootJob(), nullptr);
  const auto* root = static_cast<const GameRoot*>(RootJob()->data);
  EXPECT_STREQ(root->systemCnf.titleId, "BASLUS-21234");
  ASSERT_NE(root->scene, nullptr);
  EXPECT_EQ(root->scene->depth, 400.0f);
  EXPECT_EQ(root->scene->camera, nullptr) << "the scene's own camera";
  EXPECT_EQ(Nimbra_vVtxHeapSize, 153600u);
  EXPECT_NE(Nimbra_pVtxHeapBase, nullptr);
  ExpectTuning(host::Pad_GetTuning(0), Tuning());
  EXPECT_EQ(host::Pad_GetObjInterval(), 0.125f);
  EXPECT_EQ(host::Pad_ResetCount(), resets + 1);

  // The remote is read from the next pass on, one line of the recording a pass.
  Pass();
  Pass();
  EXPECT_FALSE(PadTableSays("btn_1"));
  Pass();
  EXPECT_TRUE(PadTableSays("btn_1"));

  // Twelve passes after the managers came, Game_Run takes over; it runs the
  // script manager each frame.
  for (int pass = 3; pass < 12; ++pass) {
    EXPECT_EQ(RootJob()->update, Game_Load) << pass;
    Pass();
  }
  EXPECT_EQ(RootJob()->update, Game_Run);
  EXPECT_EQ(DB_Pending(), 0);
  EXPECT_STREQ(DB_GetString(Id("menu_title")), "Titre");
  const u32 scriptClock = DScriptMgr::mvTimestamp;
  Pass();
  EXPECT_EQ(DScriptMgr::mvTimestamp, scriptClock + 16);

  // Script files from the disc go to the script manager.
  ASSERT_EQ(DB_QFile(1, "global/scripts/hello.ds", nullptr, nullptr), 1);
  for (int pass = 0; pass < 20 && DB_Pending() > 0; ++pass) Pass();
  const VM::VarType* hello = VM::GetVar(Id("hello"));
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->type, VM::TYPE_FUNCTION);
}

// A record of another type that bears the name would be read past its end.
class RemoteTuning : public GameRootTest, public testing::WithParamInterface<bool> {};

TEST_P(RemoteTuning, StaysAsItWasWithoutARecordOfItsOwnType) {
  const bool otherTypeNamedWiiInput = GetParam();
  if (otherTypeNamedWiiInput) {
    Write("global/scripts/universe.ddf",
          "<descriptors>\n<othertuning name=\"wiiinput\">\n<main value=\"2\"/>\n</othertuning>\n</descriptors>\n");
  }
  Boot();
  const host::PadTuning before = host::Pad_GetTuning(0);
  const f32 interval = host::Pad_GetObjInterval();
  const u32 resets = host::Pad_ResetCount();
  Pass();  // Game_New: the descriptor manager exists
  static constexpr DescriptorEntry kOther[] = {DescGroup("main"), DescFloat("value", 0, 1.0f, 0.0f, 10.0f, 0.5f)};
  const int otherType = static_cast<int>(Id("othertuning"));
  ASSERT_EQ(DescMgr::RegisterType(otherType, "othertuning", nullptr, nullptr, 4, kOther, 2, nullptr), 1);

  PassUntilLoaded();
  EXPECT_TRUE(DScriptMgr::IsCreated());
  EXPECT_EQ(DescMgr::FindName("wiiinput", -1) != nullptr, otherTypeNamedWiiInput);
  const host::PadTuning after = host::Pad_GetTuning(0);
  EXPECT_EQ(after.acc.playRadius, before.acc.playRadius);
  EXPECT_EQ(after.acc.sensitivity, before.acc.sensitivity);
  EXPECT_EQ(after.dist.sensitivity, before.dist.sensitivity);
  EXPECT_EQ(host::Pad_GetObjInterval(), interval);
  EXPECT_EQ(host::Pad_ResetCount(), resets);
}

// A game root that counts what the job does with it.
class CountingRoot : public UnittestRoot {
 public:
  explicit CountingRoot(const char* name) { SetName(name); }
  UnittestRoot* Create() override {
    ++created;
    return this;
  }
  void Destroy() override { ++destroyed; }
  void Update(float dt) override {
    ++updates;
    lastDt = dt;
  }
  void Render() override { ++renders; }
  int IsDone() override { return done; }

  int created = 0, destroyed = 0, updates = 0, renders = 0, done = 0;
  float lastDt = 0.0f;
};

TEST_F(GameRootTest, TheGameWorldRootIsCreatedTwelveFramesAfterTheFilesAreInAndTornDownInStages) {
  CountingRoot other("Other Unittest");
  CountingRoot world("Game Unittest");
  Boot();
  PassUntilLoaded();
  for (int pass = 1; pass < 12; ++pass) {
    Pass();
    ASSERT_EQ(world.created, 0) << pass;
  }
  Pass();
  EXPECT_EQ(world.created, 1);
  EXPECT_EQ(other.created, 0);
  EXPECT_EQ(UnittestMgr_Entry(0), &world) << "the registry is sorted first";
  const auto* game = static_cast<const GameRoot*>(RootJob()->data);
  EXPECT_EQ(game->root, &world);
  EXPECT_EQ(game->state, 3);

  Pass();
  Pass();
  EXPECT_EQ(world.updates, 2);
  EXPECT_EQ(world.renders, 2);
  EXPECT_FLOAT_EQ(world.lastDt, 1.0f / 60);

  // Done: one frame to notice, five before the root goes, five more before
  // the developer list.
  world.done = 1;
  Pass();
  EXPECT_EQ(game->state, 4);
  const int updates = world.updates;
  std::vector<int> states;
  for (int pass = 0; pass < 11; ++pass) {
    Pass();
    states.push_back(game->state);
    if (pass < 5) {
      EXPECT_EQ(world.destroyed, 0) << pass;
    }
  }
  EXPECT_EQ(states, (std::vector<int>{5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 2}));
  EXPECT_EQ(world.destroyed, 1);
  EXPECT_EQ(world.updates, updates) << "a root that is done is no longer driven";
  EXPECT_EQ(game->root, nullptr);
}

TEST_F(GameRootTest, WithoutAGameWorldRootTheDeveloperListPicksARootByInput) {
  CountingRoot b("b root");
  CountingRoot a("a root");
  // The list comes up 13 passes after loading; the pad's lines are read from
  // the first pass after it on. Up wraps to the last entry, down wraps back
  // to the first, down again, then A picks.
  Boot("- *14\nup\n-\ndown\n-\ndown\n-\na\n");
  PassUntilLoaded();
  for (int pass = 0; pass < 13; ++pass) Pass();
  ASSERT_EQ(RootJob()->update, Game_Run);
  const auto* game = static_cast<const GameRoot*>(RootJob()->data);
  EXPECT_EQ(game->state, 2);
  std::vector<u32> selected;
  for (int pass = 0; pass < 10 && game->state == 2; ++pass) {
    Pass();
    if (selected.empty() || selected.back() != game->selected) selected.push_back(game->selected);
  }
  EXPECT_EQ(selected, (std::vector<u32>{0, 1, 0, 1}));
  EXPECT_EQ(b.created, 1);
  EXPECT_EQ(a.created, 0);
  EXPECT_EQ(game->root, &b);
  EXPECT_EQ(game->state, 3);
  JobLib_Flush();  // the job lets go of the root before the root goes
  EXPECT_EQ(b.destroyed, 1);
}

// The text printer draws the frame's texts in their bin (16), once a frame:
// after what bin 15 holds, before bin 17 (the loading icon, the system
// layers, the cursors). Bin 15's callback sees it waiting in bin 16.
std::vector<int> gTextPrinters;
void CountTextPrinters(void*) {
  const ObjBin* bin = RenderMgr_Get()->bins[RENDERBIN_TEXT];
  int n = 0;
  for (u32 i = 0; i < bin->count; ++i) {
    const RenderObj* obj = bin->objs[i];
    n += obj->kind == RENDEROBJ_CALLBACK && obj->callback.cb.one == glTextMgr::Render ? 1 : 0;
  }
  gTextPrinters.push_back(n);
}

TEST_F(GameRootTest, TextsAreDrawnInTheTextBin) {
  CountingRoot root("a root");
  Boot();
  PassUntilLoaded();
  for (int pass = 0; pass < 13; ++pass) Pass();
  ASSERT_EQ(RootJob()->update, Game_Run);
  gTextPrinters.clear();
  for (int pass = 0; pass < 2; ++pass) {
    RenderObj_AddCB(RENDERBIN_TEXT - 1, 0, CountTextPrinters, nullptr, nullptr);
    Pass();
  }
  EXPECT_EQ(gTextPrinters, (std::vector<int>{1, 1}));
}

TEST_F(GameRootTest, ADiscErrorWhileLoadingHoldsTheGameUntilTheDriveIsReady) {
  Write("system.cnf", discwriter::SystemCnfText("SLUS", 21234, "PAL"));
  Boot();
  Pass();  // Game_New
  host::DVDSetDriveStatus(DVD_STATE_RETRY);
  int passes = 0;
  while (RootJob()->update != Game_DvdError && passes++ < 20) Pass();
  ASSERT_EQ(RootJob()->update, Game_DvdError);
  const auto* game = static_cast<const GameRoot*>(RootJob()->data);
  EXPECT_EQ(game->savedUpdate, Game_Load);
  for (int pass = 0; pass < 5; ++pass) Pass();
  EXPECT_FALSE(PlayerInputMgr::Exists()) << "loading waits";
  // A second report while the screen shows keeps the update to go back to.
  Game_OnDvdError(DVD_STATE_RETRY, RootJob()->data);
  EXPECT_EQ(game->savedUpdate, Game_Load);

  host::DVDSetDriveStatus(DVD_STATE_READY);
  Pass();
  EXPECT_EQ(RootJob()->update, Game_Load);
  EXPECT_EQ(game->state, 1) << "loading goes on in the same stage";
  PassUntilLoaded();
  EXPECT_STREQ(game->systemCnf.titleId, "BASLUS-21234");
}

TEST_F(GameRootTest, WithNoDiscAtStartUpTheScreenAsksForItAndLoadingStartsOnceItIsIn) {
  Write("system.cnf", discwriter::SystemCnfText("SLUS", 21234, "PAL"));
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  Boot();
  Pass();  // Game_New
  Pass();
  ASSERT_EQ(RootJob()->update, Game_DvdError);
  const auto* game = static_cast<const GameRoot*>(RootJob()->data);
  EXPECT_EQ(game->state, 0) << "nothing is queued without a disc";
  EXPECT_NE(gpFontData, nullptr) << "the message is drawn in the system font";
  for (int pass = 0; pass < 5; ++pass) Pass();
  EXPECT_EQ(RootJob()->update, Game_DvdError);

  host::DVDSetDriveStatus(DVD_STATE_READY);
  Pass();
  EXPECT_EQ(RootJob()->update, Game_Load);
  PassUntilLoaded();
  EXPECT_STREQ(game->systemCnf.titleId, "BASLUS-21234");
}

INSTANTIATE_TEST_SUITE_P(GameRoot, RemoteTuning, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ARecordOfAnotherTypeNamedWiiInput" : "NoDescriptorFiles";
                         });

// The clean-up after Game_New only, after loading, and once Game_Run runs.
class GameRootCleanUp : public GameRootTest, public testing::WithParamInterface<int> {};

TEST_P(GameRootCleanUp, UndoesWhatTheJobMade) {
  const int stage = GetParam();
  Boot();
  Pass();  // Game_New
  if (stage >= 2) PassUntilLoaded();
  if (stage >= 3) {
    for (int pass = 0; pass < 12; ++pass) Pass();
    ASSERT_EQ(RootJob()->update, Game_Run);
  }
  ASSERT_NE(CFile::GetInstance(), nullptr);
  ASSERT_NE(DescMgr::mpMgr, nullptr);

  JobLib_Flush();
  EXPECT_FALSE(PlayerInputMgr::Exists());
  EXPECT_EQ(GameState::pGS, nullptr);
  EXPECT_EQ(InputMgr::mpInstance, nullptr);
  EXPECT_EQ(InputMgr_pClassTable, nullptr);
  EXPECT_EQ(Halvoran::Sound::SoundMgr_pClassTable, nullptr);
  EXPECT_EQ(MusicMgr_pClassTable, nullptr);
  EXPECT_FALSE(DScriptMgr::IsCreated());
  EXPECT_FALSE(VM::IsCreated());
  EXPECT_EQ(DescMgr::mpMgr, nullptr);
  EXPECT_EQ(glTextMgr::mpMgr, nullptr);
  EXPECT_EQ(DB_pDB, nullptr) << "the next boot makes a database of its own";
  EXPECT_EQ(CFile::GetInstance(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(GameRoot, GameRootCleanUp, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? "AfterGameNew" : info.param == 2 ? "AfterLoading" : "InGameRun";
                         });

}  // namespace
