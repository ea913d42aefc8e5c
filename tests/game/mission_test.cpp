// Missions and the mission manager: a fixture mission (its descriptor from
// text, its script loaded by hand) through loading, pre-start-up, start and
// its frames; checkpoints and the restart at them; the ends of a mission;
// the countdown; the end of its run; a script that does not compile.
#include "game/mission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/maparea.h"
#include "ai/mapcellmgr.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "game/gameroot.h"
#include "game/gamestate.h"
#include "game/persistencemgr.h"
#include "game/zonehooks.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/ai/aimap_fixture.h"
#include "tests/core/nameid.h"
#include "tests/game/soundrecorder.h"
#include "ui/overlay.h"

namespace {

using testnames::Id;

constexpr const char kDescriptor[] =
    "<descriptors>\n"
    "<mission name=\"m01\">"
    "<settings citypath=\"cities/sample\" cityfile=\"sample\" globalsaveid=\"m01_save\"/>"
    "<main preload=\"m_preload\" unload=\"m_unload\" startup=\"m_startup\" update=\"m_update\""
    " cleanup=\"m_cleanup\" camupdate=\"m_cam\" prestartup=\"m_pre\" prestartupdone=\"m_predone\"/>"
    "<checkpoint marker=\"cp0\" savename=\"s0\"/>"
    "<checkpoint marker=\"cp1\" carmarker=\"car1\" spline=\"spl1\" savename=\"s1\"/>"
    "</mission>\n"
    "<mission name=\"m02\"><main update=\"m_update\"/></mission>\n"
    "<mission name=\"broken\"><file name=\"missions/broken.ds\"/></mission>\n"
    "</descriptors>\n";

// The mission's script: each function leaves a trace in globals.
constexpr const char kScript[] =
    "function m_preload() trace = trace .. \"preload \" end\n"
    "function m_pre(m) trace = trace .. \"pre \" end\n"
    "function m_predone() predone_calls = predone_calls + 1 return predone_calls >= 2 end\n"
    "function m_startup(m) trace = trace .. \"startup \" started = m end\n"
    "function m_update(m) updates = updates + 1 me = m end\n"
    "function m_cam(zone) camzone = zone end\n"
    "function m_cleanup(m) trace = trace .. \"cleanup \" end\n"
    "function m_unload() trace = trace .. \"unload \" end\n"
    "function obj_destroy(o) destroyed = destroyed .. o.name end\n"
    "function obj_release(o) released = released .. o.name end\n"
    "function expired() expirations = expirations + 1 end\n";

class MissionTest : public testing::Test {
 protected:
  SoundRecorder mSound;
  void SetUp() override {
    Mem_InitCoreHeaps();
    testing::internal::CaptureStderr();
    Game_RegisterDesc();
    testing::internal::GetCapturedStderr();
    std::vector<char> text(kDescriptor, kDescriptor + sizeof kDescriptor - 1);
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 1, "missions.ddf"), 1);
    DScriptMgr::Create();
    ASSERT_EQ(DScriptMgr::LoadScript(kScript, static_cast<int>(sizeof kScript - 1), "m01.ds"), 1);
    Run("trace = \"\" predone_calls = 0 updates = 0 destroyed = \"\" released = \"\" expirations = 0");
    GameState::Create(nullptr, 96, "Brisvane", 15);
    ASSERT_NE(GameState::pGS, nullptr);
    MissionMgr::Create();
    ASSERT_NE(MissionMgr::mpMgr, nullptr);
    MissionMgr::sisPreviousMissionFinished = 0;
  }
  void TearDown() override {
    MissionMgr::Destroy();
    GameState::Destroy();
    Overlay::Destroy();
    DScriptMgr::Destroy();
    DescMgr::Destroy();
  }

  static void Run(const std::string& code) {
    const std::string fn = "function test_chunk()\n" + code + "\nend\n";
    ASSERT_EQ(DScriptMgr::LoadScript(fn.c_str(), static_cast<int>(fn.size()), "chunk.ds"), 1) << code;
    DScriptMgr::Call(Id("test_chunk"), 0, -1);
  }
  static const VM::VarType* Global(const char* name) { return VM::GetVar(Id(name)); }
  static float Number(const char* name) {
    const VM::VarType* v = Global(name);
    return v != nullptr && v->type == VM::TYPE_NUMBER ? v->GetNumber() : -999.0f;
  }
  static bool True(const char* name) {
    const VM::VarType* v = Global(name);
    return v != nullptr && v->type == VM::TYPE_BOOLEAN && v->value != 0;
  }
  static std::string Text(const char* name) {
    const VM::VarType* v = Global(name);
    return v != nullptr && v->type == VM::TYPE_STRING ? VM::GetString(v) : "<none>";
  }
  static Mission* M() { return MissionMgr::GetCurrentMission(); }
  static void Frame() {
    MissionMgr::Update(1.0f / 60);
    DScriptMgr::ExecuteDelayedCalls();
  }
  // The mission through loading and pre-start-up, started and one frame on.
  static void StartRunning(const char* id = "m01") {
    MissionMgr::NewMissionGameState(Id(id));
    MissionMgr::CreateMission(0);
    ASSERT_NE(M(), nullptr);
    MissionMgr::LoadMission();
    for (int i = 0; i < 5 && MissionMgr::IsMissionLoaded() == 0; ++i) Frame();
    ASSERT_EQ(MissionMgr::IsMissionLoaded(), 1);
    MissionMgr::MissionPreStartup();
    for (int i = 0; i < 5 && MissionMgr::IsMissionPreStartupDone() == 0; ++i) Frame();
    MissionMgr::StartMission();
    Frame();
    ASSERT_EQ(M()->mnState, Mission::kRunning);
  }
  // The mission's script table is the global `m` of the scripts.
  static void Expose() {
    VM::VarType v;
    VM::SetTable(&v, M()->GetTalmyrTable());
    VM::SetVar(Id("m"), &v);
  }
};

TEST_F(MissionTest, GoesFromLoadingThroughPreStartupToRunningItsScriptEachFrame) {
  MissionMgr::NewMissionGameState(Id("m01"));
  MissionMgr::CreateMission(0);  // the mission of the game record
  ASSERT_NE(M(), nullptr);
  EXPECT_EQ(M()->mnId, Id("m01"));
  EXPECT_EQ(M()->mnState, Mission::kCreated);
  MissionMgr::LoadMission();
  std::vector<int> states = {M()->mnState};
  while (MissionMgr::IsMissionLoaded() == 0 && states.size() < 10) {
    Frame();
    states.push_back(M()->mnState);
  }
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Text("trace"), "preload ");
  EXPECT_EQ(M()->mnCheckpoint, 0);  // no checkpoint record yet

  MissionMgr::MissionPreStartup();
  EXPECT_EQ(M()->mnState, Mission::kPreStartup);
  EXPECT_EQ(MissionMgr::IsMissionPreStartupDone(), 0);
  Frame();  // prestartupdone answers false once
  EXPECT_EQ(MissionMgr::IsMissionPreStartupDone(), 0);
  Frame();
  EXPECT_EQ(MissionMgr::IsMissionPreStartupDone(), 1);
  EXPECT_EQ(M()->mnState, Mission::kStarting);

  MissionMgr::StartMission();
  EXPECT_EQ(MissionMgr::mpMgr->mnState, MissionMgr::kRunning);
  EXPECT_EQ(GameState::GetGlobalSaveID(), Id("m01_save"));
  M()->mnRailCamZone = 0x1234;
  Frame();  // startup is queued, then runs with the delayed calls
  EXPECT_EQ(Text("trace"), "preload pre startup ");
  EXPECT_EQ(Number("updates"), 0.0f);
  Frame();
  Frame();
  EXPECT_EQ(Number("updates"), 2.0f);
  const VM::VarType* zone = Global("camzone");
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->type, VM::TYPE_USERDATA);
  EXPECT_EQ(zone->value, 0x1234u);
  // The table handed to the scripts is the mission's, with its sub-tables.
  ASSERT_EQ(Global("me")->type, VM::TYPE_TABLE);
  EXPECT_EQ(VM::GetTable(Global("me")), M()->GetTalmyrTable());
  for (u32 key : {MissionIds::kTimers, MissionIds::kTable2, MissionIds::kAi, MissionIds::kReleased,
                  MissionIds::kObjects, MissionIds::kSave}) {
    EXPECT_NE(M()->SubTable(key), nullptr) << std::hex << key;
  }
  Expose();
  Run("name = m:getname() hub = m:ishub() delta = m:getdelta()");
  EXPECT_EQ(Global("name")->value, Id("m01"));
  EXPECT_EQ(Global("hub")->value, 0u);
  EXPECT_FLOAT_EQ(Number("delta"), 1.0f / 60);
}

// Rail-camera zones reach the running mission: player 1's zone sets both of
// its rail ids, player 2's only the current one, and player 2 leaving its
// zones takes the current id back to player 1's; the next camera update
// hands the script the current id. Without a mission nothing changes.
TEST_F(MissionTest, RailCameraZonesSetTheMissionsRailIds) {
  zonehooks::SetRailCamera(Id("lost"), 1);
  zonehooks::RestoreRailCamera();
  StartRunning();
  zonehooks::SetRailCamera(Id("street"), 1);
  zonehooks::SetRailCamera(Id("yard"), 0);
  EXPECT_EQ(M()->mnRailCamZone, Id("yard"));
  EXPECT_EQ(M()->mnSavedRailCamZone, Id("street"));
  Frame();
  EXPECT_EQ(Global("camzone")->value, Id("yard"));
  zonehooks::RestoreRailCamera();
  EXPECT_EQ(M()->mnRailCamZone, Id("street"));
  Frame();
  EXPECT_EQ(Global("camzone")->value, Id("street"));
}

TEST_F(MissionTest, ACheckpointSavesAndARestartComesBackToIt) {
  StartRunning();
  Expose();
  Run("m.save.coins = 5 m:setcheckpoint(1)");
  EXPECT_EQ(M()->mbCheckpointJustSet, 1);
  Frame();
  // The snapshot is committed and an automatic save is asked for.
  EXPECT_EQ(GameState::pGS->mnRequest, GameState::REQUEST_AUTO_SAVE);
  EXPECT_EQ(GameState::pGS->mvSaveNameId, Id("s1"));
  u32 marker = 0, car = 0, plane = 0;
  int spline = 0;
  MissionMgr::GetMissionCheckpointMarker(&marker, &car, &plane, &spline);
  EXPECT_EQ(marker, Id("cp1"));
  EXPECT_EQ(car, Id("car1"));
  EXPECT_EQ(spline, static_cast<int>(Id("spl1")));

  // Play goes on past the checkpoint, then the mission fails.
  Run("m.save.coins = 9 m.save.extra = true missionmgr.save.total = 3 m:fail()");
  Frame();
  EXPECT_EQ(MissionMgr::IsRestarting(), 1);
  EXPECT_EQ(MissionMgr::IsRestarting(), 0);  // read once
  EXPECT_EQ(MissionMgr::mpMgr->mnState, MissionMgr::kIdle);

  // The restart: the run ends and starts again from the committed snapshot.
  MissionMgr::FinishMission();
  EXPECT_EQ(M()->mnState, Mission::kLoaded);
  MissionMgr::StartMission();
  Expose();
  Run("coins = m.save.coins extra = m.save.extra total = missionmgr.save.total cp = m:getcheckpoint()");
  EXPECT_EQ(Number("coins"), 5.0f);
  EXPECT_EQ(Global("extra")->type, VM::TYPE_NIL);
  EXPECT_EQ(Global("total")->type, VM::TYPE_NIL);
  EXPECT_EQ(Number("cp"), 1.0f);
}

TEST_F(MissionTest, ALoadedCheckpointRecordGivesIndexAndMarkerOverride) {
  StartRunning();
  Expose();
  Run("m:setcheckpoint(1)");
  Frame();
  // A save after the checkpoint was reached keeps the checkpoint's own
  // marker; one with a marker keeps that one, and so does the next plain save.
  Run("missionmgr:savegame()");
  EXPECT_EQ(M()->mnMarkerOverride, Id("cp1"));
  MissionMgr::mpMgr->mnState = MissionMgr::kRunning;
  Run("missionmgr:savegame(1, 'elsewhere', 'desc')");
  EXPECT_EQ(M()->mnMarkerOverride, Id("elsewhere"));
  MissionMgr::mpMgr->mnState = MissionMgr::kRunning;
  Run("missionmgr:savegame()");
  EXPECT_EQ(M()->mnMarkerOverride, Id("elsewhere"));
  MissionMgr::mpMgr->mnState = MissionMgr::kRunning;
  MissionMgr::CheckpointSnapshot();

  // The same mission loaded again starts at the record's checkpoint and marker.
  MissionMgr::FinishMission();
  MissionMgr::DestroyMission();
  MissionMgr::CreateMission(Id("m01"));
  MissionMgr::LoadMission();
  for (int i = 0; i < 5 && MissionMgr::IsMissionLoaded() == 0; ++i) Frame();
  EXPECT_EQ(M()->mnCheckpoint, 1);
  u32 marker = 0, car = 0, plane = 0;
  int spline = 0;
  MissionMgr::GetMissionCheckpointMarker(&marker, &car, &plane, &spline);
  EXPECT_EQ(marker, Id("elsewhere"));
  // setcheckpoint clears the override.
  MissionMgr::MissionPreStartup();
  for (int i = 0; i < 5 && MissionMgr::IsMissionPreStartupDone() == 0; ++i) Frame();
  MissionMgr::StartMission();
  Expose();
  Run("m:setcheckpoint(0)");
  EXPECT_EQ(M()->mnMarkerOverride, 0u);
}

TEST_F(MissionTest, AFinishSetsTheFlagsItsNextMissionCallsFor) {
  struct Case {
    u32 next;
    bool nextMission, gameOver;
    u32 recordId;  // the game record's mission id afterwards
  };
  for (const Case& c : {Case{Id("m02"), true, false, Id("m02")}, Case{MissionIds::kTitle, false, false, Id("m01")},
                        Case{MissionIds::kGameOver, false, true, Id("m01")}}) {
    SCOPED_TRACE(c.next);
    MissionMgr::DestroyMission();
    StartRunning();
    Expose();
    VM::VarType next;
    VM::SetUserdata(&next, c.next);
    VM::SetVar(Id("next"), &next);
    Run("m:finish(next)");
    Frame();
    EXPECT_EQ(MissionMgr::IsMissionSucceeded(), 1);
    EXPECT_EQ(MissionMgr::IsNextMission(), c.nextMission ? 1 : 0);
    EXPECT_EQ(MissionMgr::IsNextMission(), 0);
    EXPECT_EQ(MissionMgr::IsGameOver(), c.gameOver ? 1 : 0);
    EXPECT_EQ(MissionMgr::mpMgr->mnState, MissionMgr::kIdle);
    const u8* record = MissionMgr::FindGameRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((u32{record[0]} << 24 | u32{record[1]} << 16 | u32{record[2]} << 8 | record[3]), c.recordId);
    EXPECT_EQ(MissionMgr::sisPreviousMissionFinished, c.nextMission ? 1 : 0);
    // The next mission's start asks for an automatic save, once.
    if (c.nextMission) {
      MissionMgr::DestroyMission();
      GameState::pGS->mnRequest = GameState::REQUEST_NONE;
      StartRunning("m02");
      EXPECT_EQ(GameState::pGS->mnRequest, GameState::REQUEST_AUTO_SAVE);
      EXPECT_EQ(MissionMgr::sisPreviousMissionFinished, 0);
    }
  }
}

TEST_F(MissionTest, TheEndOfARunDestroysItsObjectsAndCallsCleanup) {
  StartRunning();
  Expose();
  // Plain tables stand for created objects: a live object's key marks them.
  Run("a = {name = \"a\", destroy = obj_destroy} b = {name = \"b\", release = obj_release, destroy = obj_destroy}");
  for (const char* name : {"a", "b"}) {
    VM::VMObject* t = VM::GetTable(Global(name));
    VM::SetTableUserdata(t, TalmyrObject::ObjectKey(), M()->GetTalmyrHandle());
  }
  VM::VarType a, b;
  VM::SetTable(&a, VM::GetTable(Global("a")));
  VM::SetTable(&b, VM::GetTable(Global("b")));
  VM::SetTableVar(M()->SubTable(MissionIds::kObjects), 1, &a);
  VM::SetTableVar(M()->SubTable(MissionIds::kReleased), 1, &b);
  MissionMgr::FinishMission();
  EXPECT_EQ(Text("destroyed"), "a");
  EXPECT_EQ(Text("released"), "b");
  EXPECT_EQ(Text("trace"), "preload pre startup cleanup ");
  EXPECT_EQ(M()->mnState, Mission::kLoaded);
  MissionMgr::DestroyMission();
  EXPECT_EQ(Text("trace"), "preload pre startup cleanup unload ");
  EXPECT_EQ(M(), nullptr);
}

// A run that starts again and an abandoned mission rebuild the mission
// store; the AI map's portals follow it: a door closed since the store was
// last committed opens again (no record: open).
TEST_F(MissionTest, StartingAndAbandoningPutThePortalsAsTheRebuiltStoreHasThem) {
  constexpr u32 kDoor = 0xD00Du;
  aimaptest::MapSource source;
  discwriter::AiMapDesc map;
  map.cells = {aimaptest::Cell(aimaptest::kCellA, 0, 0, 20, 10)};
  map.boxes = {{0, 0, 10, 10, 0}, {10, 0, 20, 10, 0}};
  map.doors = {{kDoor, 10, 5, false}};
  source.Build(map);
  source.Install();
  MapCellMgr::Create();
  MapCellMgr::SetStartCellID(aimaptest::kCellA);
  MapCellMgr::Update(0);
  auto doorClosed = [] {
    const MapAreaData* area = nullptr;
    const MapAreaSectorNew* first = MapArea_GetSector(aimaptest::kCellA | 0, &area);
    return MapArea_Portal(area, MapSector_PortalIndices(first)[0].get())->closed.get();
  };
  StartRunning();
  struct Way {
    const char* name;
    void (*leave)();
  };
  for (const Way& way : {Way{"start again", &MissionMgr::StartMission}, Way{"abandon", &MissionMgr::AbandonMission}}) {
    SCOPED_TRACE(way.name);
    MapCellMgr::DeactivatePortal(kDoor);
    ASSERT_EQ(doorClosed(), 1u);
    way.leave();
    EXPECT_EQ(doorClosed(), 0u);
  }
  MapCellMgr::Destroy();
  aimaptest::MapSource::Uninstall();
}

TEST_F(MissionTest, TheCountdownFiresOnceAndStandsStillOutsideTheRunningState) {
  StartRunning();
  Run("missionmgr:setcountdowncallback(expired) missionmgr:startcountdown(0.05)");
  MissionMgr::mpMgr->mnState = MissionMgr::kGameSave;
  MissionMgr::mpMgr->mnStep = 0;
  MissionMgr::mpMgr->mnReturnState = MissionMgr::kRunning;
  const float before = MissionMgr::mpMgr->mfCountdownTime;
  MissionMgr::Update(1.0f);  // the save's first step: the countdown waits
  EXPECT_EQ(MissionMgr::mpMgr->mfCountdownTime, before);
  MissionMgr::mpMgr->mnState = MissionMgr::kRunning;
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Number("expirations"), 1.0f);
  Run("left = missionmgr:countdown()");
  EXPECT_LT(Number("left"), 0.0f);
  Run("missionmgr:addcountdowntime(1)");
  EXPECT_EQ(MissionMgr::mpMgr->mbCountdownRunning, 1);
}

// A save asked for while a save runs (a menu's second press as the first
// ends) waits and starts when the first ends; a load, or a further save, is
// refused with a message, and says so to the script (false: no callback will
// come). Each save, at its end, hands the manager back to the running
// mission.
TEST_F(MissionTest, ASaveAskedForWhileOneRunsWaitsForItAndALoadIsRefused) {
  StartRunning();
  Run("first = missionmgr:savegame()");
  MissionMgr* mgr = MissionMgr::mpMgr;
  ASSERT_EQ(mgr->mnState, MissionMgr::kGameSave);
  EXPECT_TRUE(True("first"));
  const char kHeld[] = "function on_held_saved() heldsaved = true end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(kHeld, static_cast<int>(sizeof kHeld - 1), "held.ds"), 1);
  Run("held = missionmgr:savegame(on_held_saved)");
  EXPECT_TRUE(True("held"));
  for (const char* refused : {"missionmgr:savegame()", "missionmgr:loadgame(1, false)"}) {
    testing::internal::CaptureStderr();
    Run(std::string("result = ") + refused);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("still running"), std::string::npos) << refused;
    EXPECT_EQ(Global("result")->type, VM::TYPE_BOOLEAN) << refused;
    EXPECT_FALSE(True("result")) << refused;
  }
  EXPECT_EQ(mgr->mnReturnState, MissionMgr::kRunning);
  mgr->mnStep = 5;  // the save's last step (the flash machine is not part of this fixture)
  Frame();
  EXPECT_EQ(mgr->mnState, MissionMgr::kGameSave) << "the held save starts";
  EXPECT_EQ(mgr->mnStep, 0);
  EXPECT_EQ(mgr->mnReturnState, MissionMgr::kRunning);
  mgr->mnStep = 4;  // its callback's step
  Frame();
  EXPECT_TRUE(True("heldsaved"));
  Frame();
  EXPECT_EQ(mgr->mnState, MissionMgr::kRunning) << "both saves ended, the mission runs on";
  const float updates = Number("updates");
  Frame();
  EXPECT_EQ(Number("updates"), updates + 1) << "the mission's update runs again";
}

// A special scene whose type names nothing that can be made: the screen
// fades out, the scene is reported and skipped, the screen fades back in, the
// script's callback runs and the mission plays on (it waited behind the black
// screen for a creation that never came).
TEST_F(MissionTest, ASpecialSceneOfAnUnknownTypeIsSkippedAndPlayGoesOn) {
  Overlay::Create(nullptr);
  StartRunning();
  const char scene[] = "function scene_done() scene_over = scene_over + 1 end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(scene, static_cast<int>(sizeof scene - 1), "scene.ds"), 1);
  Run("scene_over = 0");
  Run("missionmgr:startspecialscene('no_such_scene', 0.25, scene_done)");
  ASSERT_EQ(M()->mnState, Mission::kSpecialScene);
  testing::internal::CaptureStderr();
  bool black = false;
  for (int i = 0; i < 120 && M()->mnState == Mission::kSpecialScene; ++i) {
    Overlay::mpOverlay->UpdateFading(1.0f / 60);
    black = black || Overlay::mpOverlay->mfFadeAmount >= 1.0f;
    Frame();
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(black) << "the scene fades out first";
  EXPECT_EQ(M()->mnState, Mission::kRunning);
  EXPECT_EQ(MissionMgr::mpMgr->mnState, MissionMgr::kRunning);
  EXPECT_EQ(Number("scene_over"), 1.0f);
  EXPECT_EQ(Overlay::mpOverlay->mfFadeAmount, 0.0f) << "faded back in";
  EXPECT_NE(log.find("names no instance that can be made"), std::string::npos) << log;
}

TEST_F(MissionTest, AMissionScriptThatDoesNotCompileIsRefusedNamingItsFile) {
  MissionMgr::CreateMission(Id("broken"));
  M()->mnState = Mission::kLoading;  // its file queued, as LoadMission does with a database
  const char bad[] = "function broken( end";
  void* buffer = _Mem_Alloc(sizeof bad);
  std::memcpy(buffer, bad, sizeof bad);
  testing::internal::CaptureStderr();
  M()->ScriptFileLoaded(0, buffer, sizeof bad - 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("missions/broken.ds"), std::string::npos) << log;
  EXPECT_NE(log.find("does not compile"), std::string::npos) << log;
  EXPECT_STREQ(M()->RefusedFile(), "missions/broken.ds");
  EXPECT_EQ(MissionMgr::IsMissionRefused(), 1);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(MissionMgr::IsMissionLoaded(), 0);  // it never goes on

  // A mission without a descriptor is refused too.
  MissionMgr::CreateMission(Id("nowhere"));
  EXPECT_EQ(MissionMgr::IsMissionRefused(), 1);
}

// A refused mission loaded nothing and owns no group: when it goes, the
// descriptors stay, whatever its id (a saved game's 0, or an id that is
// the group of the game's own records).
TEST_F(MissionTest, ARefusedMissionLeavesTheLoadedDescriptorsWhenItGoes) {
  const std::string text = "<descriptors><mission name=\"m09\"><main update=\"m_update\"/></mission></descriptors>\n";
  std::vector<char> buffer(text.begin(), text.end());
  ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 0, "group0.ddf"), 1);
  for (const u32 id : {0u, 1u}) {
    MissionMgr::CreateMission(id);
    ASSERT_EQ(MissionMgr::IsMissionRefused(), 1) << id;
    MissionMgr::DestroyMission();
    EXPECT_NE(DescMgr::FindID(static_cast<int>(Id("m01")), -1), nullptr) << id;
    EXPECT_NE(DescMgr::FindID(static_cast<int>(Id("m09")), -1), nullptr) << id;
  }
}

TEST_F(MissionTest, ObjectsAreActiveByTheMissionOfTheirKey) {
  EXPECT_EQ(MissionMgr::IsObjectActive(0), 1);
  EXPECT_EQ(MissionMgr::IsObjectActive(MissionIds::kNoMissionKey), 1);
  EXPECT_EQ(MissionMgr::IsObjectActive(Id("m01")), 0);
  MissionMgr::CreateMission(Id("m01"));
  EXPECT_EQ(MissionMgr::IsObjectActive(0), 1);
  EXPECT_EQ(MissionMgr::IsObjectActive(MissionIds::kNoMissionKey), 0);
  EXPECT_EQ(MissionMgr::IsObjectActive(Id("m01")), 1);
  EXPECT_EQ(MissionMgr::GetMissionPreMovie(2), nullptr);
  EXPECT_EQ(MissionMgr::GetMissionPreMovieSubtitle(2), 0u);
}

}  // namespace
