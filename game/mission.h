// Missions: the "mission" descriptor (the record is also the payload of a
// binary descriptor file, so its layout is a file format), the live Mission
// with its state machine and script table, and the MissionMgr singleton that
// owns the one live mission and turns its scripts' requests (checkpoint,
// finish, fail, restart) into saves and into flags the game world root polls.
//
// A mission's life: MissionMgr::CreateMission (state 0), LoadMission (1:
// its files queued), Update until loaded (2, then 3), MissionPreStartup (6),
// Update until the prestartupdone function agrees (4), StartMission (4, then
// 5 running, the startup function queued), Update each frame; FinishMission
// (3) and DestroyMission at the end. A special scene runs in state 7.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"
#include "host/types.h"
#include "script/talmyrobject.h"

class ComponentContainer;
namespace VM {
struct VMObject;
}

struct MissionFileDesc {
  char name[64];  // path queued in the database
  u8 unused[64];
};

struct MissionCheckpointDesc {
  be_u32 marker, carmarker, airplanemarker, spline, savename;
};

struct MissionDesc {
  // Script functions by name id.
  be_u32 preload, unload, startup, update, cleanup, camupdate, prestartup, prestartupdone;
  be_u32 player1create, player2create;
  be_u32 specialscenesetup, specialscenefinish;
  char citypath[64];
  char cityfile[64];
  char premovie[64];
  char premovieb[64];
  be_u32 premoviesubtitle, premoviebsubtitle;
  char postmovie[64];
  be_u32 postmoviesubtitle;
  be_u32 PlayerDesc;
  be_s32 fileCount;
  MissionFileDesc file[16];
  be_s32 lockobjectCount;
  be_u32 lockobject[100];
  be_s32 checkpointCount;
  MissionCheckpointDesc checkpoint[32];
  be_s32 fadeatend, ishub;
  be_f32 r, g, b;  // ambient light
  be_u32 loadtopscreen, loadbottomscreen;
  be_u32 globalsaveid;
};
static_assert(sizeof(MissionDesc) == 3516);
static_assert(offsetof(MissionDesc, citypath) == 48 && offsetof(MissionDesc, premoviesubtitle) == 304);
static_assert(offsetof(MissionDesc, file) == 388 && offsetof(MissionDesc, lockobject) == 2440);
static_assert(offsetof(MissionDesc, checkpoint) == 2844 && offsetof(MissionDesc, fadeatend) == 3484);

constexpr u32 kMissionDescTypeId = 0x9067F23C;
extern const DescriptorEntry aMissionDescriptor[43];

bool MissionDesc_Register();

// Name ids the missions know.
namespace MissionIds {
constexpr u32 kTimers = 0xE606E6AF;   // the mission's script timers
constexpr u32 kTable2 = 0xD4E89D2D;   // a table known only by this id
constexpr u32 kAi = 0x095191E5;       // NPCs made for the mission, by name id
constexpr u32 kReleased = 0xEE48F5FD; // objects that end with `release`
constexpr u32 kObjects = 0x1FCE69FA;
constexpr u32 kSave = 0x55663ADE;     // "save"
constexpr u32 kGameOver = 0xE2CDA966; // finish towards it: the game is over
constexpr u32 kTitle = 0x2B36786B;    // "title"
constexpr u32 kNoSave = 0x26803664;   // finish towards it saves nothing either
constexpr u32 kNoMissionKey = 0x56D2ACC0;  // objects of the world outside missions
constexpr u32 kButtonEndedScene = 0x2406C765;
}  // namespace MissionIds

class Mission : public TalmyrObject {
 public:
  static constexpr int kTypeId = static_cast<int>(kMissionDescTypeId);
  enum State : s32 {
    kCreated = 0,
    kLoading = 1,
    kPreloading = 2,
    kLoaded = 3,  // also: finished
    kStarting = 4,
    kRunning = 5,
    kPreStartup = 6,
    kSpecialScene = 7,
  };
  // Bytes of the mission checkpoint record (mission store, key "mission"):
  // checkpoint index, marker override, then the serialised `save` table.
  static constexpr u32 kCheckpointRecordSize = 1032;
  static constexpr int kSavedTableBytes = 1024;

  // Zeroes every field but the special-scene time and looks up its descriptor.
  explicit Mission(u32 id);
  // Runs the unload function, lets the lock objects go, releases the scene's
  // object and unloads the mission's descriptors, data and scripts.
  ~Mission() override;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;

  void Start();
  void Finish();
  void Update(float dt);
  // The NPC of that name id leaves the ai sub-table.
  void ClrAiTable(u32 key);
  // The NPC's script table joins the ai sub-table under its name id.
  void AddAiTable(u32 key, VM::VMObject* npcTable);
  u32 GetLoadingScreenTop() const;
  u32 GetLoadingScreenBottom() const;
  // The words over the loading screen, in the player's language: the strings
  // keyed by the mission's name followed by "_loadtitle" (its name as the
  // player reads it) and "_loadtext" (what it is about), so that the pictures
  // carry no words and every language has its own.
  u32 GetLoadingScreenTitle() const;
  u32 GetLoadingScreenText() const;
  static void SpecialSceneContainerCB(void* mission, ComponentContainer* container);
  // The sub-table key of the script table, or null.
  VM::VMObject* SubTable(u32 key);
  // The script file of the mission that did not install (its message is in
  // the log), or null. A mission with such a file, or without a descriptor,
  // is refused: it never starts.
  const char* RefusedFile() const { return mazRefusedFile[0] != 0 ? mazRefusedFile : nullptr; }
  bool IsRefused() const { return mpDesc == nullptr || mazRefusedFile[0] != 0; }
  // Queues the files of the descriptor's list in the database (scripts
  // through ScriptLoadedCB, so that one that does not compile is seen).
  void QueueFiles();
  // A script file of the list came in (index into the list).
  void ScriptFileLoaded(int index, void* data, u32 size);
  // Files that never came in are refused once the database is idle.
  void CheckScriptsArrived();
  void Refuse(const char* file);
  // The special scene's steps (state 7), one per update.
  void UpdateSpecialScene();

  u32 mnId = 0;
  const MissionDesc* mpDesc = nullptr;
  s32 mnCheckpoint = 0;
  u32 mnMarkerOverride = 0;
  u32 mnNextMission = 0;
  s32 mnState = kCreated;
  u32 mnRailCamZone = 0;
  u32 mnSavedRailCamZone = 0;
  u8 mbLoadingScreenLock = 0;
  u8 mbLoadingScreenReleased = 0;
  u8 mbCheckpointSaveRequest = 0;
  u8 mbFinishRequest = 0;
  u8 mbFailRequest = 0;
  u8 mbRestartRequest = 0;
  u8 mbCheckpointJustSet = 0;
  f32 mfFrameTime = 0.0f;
  u32 mnSpecialSceneType = 0;
  s16 mnSpecialSceneStep = 0;
  s16 mbNoEndFade = 0;
  VM::VMObject* mpSpecialSceneCallback = nullptr;  // locked while held
  f32 mfSpecialSceneTime = 0.5f;
  ComponentContainer* mpSpecialSceneObject = nullptr;
  char mazRefusedFile[65] = {};
  // The script files LoadMission queued (bits by file index) and those that
  // came in; the database calls back with the serial and the index.
  u32 mvScriptsQueued = 0;
  u32 mvScriptsIn = 0;
  u32 mnLoadSerial = 0;
  static void ScriptLoadedCB(struct Database* database, void* data, u32 size, void* user);
};

// The script class `mission` (mission_script.cpp).
extern VM::VMObject* Mission_pClassTable;
VM::VMObject* Mission_ClassTable();
// aicreatetable's work: an NPC from a script table (mission_aicreate.cpp).
void Mission_AiCreateTable(Mission* mission, VM::VMObject* table);

class MissionMgr {
 public:
  enum State : s32 { kIdle = 0, kRunning = 1, kGameLoad = 2, kGameSave = 3, kSpecialScene = 4 };
  // Bytes of the game mission record (game store, key "mission"): the id of
  // the mission to play, then the serialised `missionmgr.save` table.
  static constexpr u32 kGameRecordSize = 1028;

  static MissionMgr* mpMgr;
  // Set when a mission finished towards another; the next StartMission asks
  // for an automatic save. Outlives the manager.
  static int sisPreviousMissionFinished;

  // ---- life ----
  static void Create();
  static void Destroy();
  static void CreateMission(u32 missionId);
  static void DestroyMission();
  static void LoadMission();
  static int IsMissionLoaded();
  static void MissionPreStartup();
  static int IsMissionPreStartupDone();
  static void StartMission();
  static void FinishMission();
  static void AbandonMission();
  // A new game record for missionId: the mission store emptied, both stores
  // committed.
  static void NewMissionGameState(u32 missionId);
  static void Update(float dt);
  static void Render() {}

  // ---- queries (the current mission's descriptor) ----
  static Mission* GetCurrentMission();
  static const MissionDesc* GetCurrentMissionDesc();
  // The mission was refused (no descriptor, or a script file that did not
  // install): the world root leaves it for the menu.
  static int IsMissionRefused();
  static void GetMissionCityData(char* path, char* file);
  static const char* GetMissionPreMovie(int i);
  static u32 GetMissionPreMovieSubtitle(int i);
  static const char* GetMissionPostMovie();
  static u32 GetMissionPostMovieSubtitle();
  // From the current checkpoint: the marker (the override when one is set
  // and no checkpoint was just reached), the car and airplane markers and
  // the spline; the marker and the spline only when spline is given.
  static void GetMissionCheckpointMarker(u32* marker, u32* carMarker, u32* airplaneMarker, int* spline);
  static int IsMissionFadeAtEnd();
  // The instance factory's active test: key 0 is always active; with a
  // mission only its own id is, without one only 0x56D2ACC0.
  static int IsObjectActive(u32 key);
  static int IsNextMission();
  static int IsRestarting();
  static int IsGameOver();
  static int IsRestart();
  static int IsMissionSucceeded();
  static int IsPlayer1ControllerRequested();
  static int IsPlayer2ControllerRequested();
  static void WasAbleToSwitchToPlayer1Controller(int result);
  static void WasAbleToSwitchToPlayer2Controller(int result);

  // ---- the snapshot a checkpoint, a finish and a game save take ----
  // The players' records, the mission's checkpoint record with its saved
  // table, every persistent object's state and the game's table, committed
  // together: what a save carries agrees with itself.
  static void CheckpointSnapshot();
  // The game mission record, made zero-filled when absent.
  static u8* GameRecord();
  static const u8* FindGameRecord();
  // The mission the game mission record names; 0 when there is no record or
  // it names none (a game saved before its first mission began).
  static u32 GameRecordMission();
  // missionmgr.save becomes a table loaded from the game mission record.
  static void LoadSaveTableFromGameRecord();

  // ---- the script global `missionmgr` (missionmgr_script.cpp) ----
  static void RegisterTalmyr();
  static VM::VMObject* SaveTable();
  // A game save or load started by script, one step per update.
  // True, with a script error, while one runs: a second is not started.
  bool RefusesSaveOrLoad(const char* function) const;
  // A save asked for while a save runs (a menu's second press as the first
  // ends) waits for it: it starts when that one ends. One waits at most.
  bool CanHoldSave() const { return mnState == kGameSave && mbSaveHeld == 0; }
  void HoldSave(int slot, VM::VMObject* callback);
  void StartSave(int slot, VM::VMObject* callback);
  void UpdateSave();
  void StartLoad(int slot, VM::VMObject* callback);
  void UpdateLoad();
  void StartSpecialScene(int nArgs);

  s32 mnState = kIdle;
  s32 mnStep = 0;
  s32 mnReturnState = 0;
  s32 mbCountdownRunning = 0;
  f32 mfCountdownTime = 0.0f;
  VM::VMObject* mpCountdownCallback = nullptr;
  VM::VMObject* mpLoadCallback = nullptr;
  VM::VMObject* mpSaveCallback = nullptr;
  s32 mbRestarting = 0;
  s32 mbGameOver = 0;
  s32 mbNextMission = 0;
  s32 mbMissionSucceeded = 0;
  s32 mnSlot = 0;
  s32 mbSaveHeld = 0;
  s32 mnHeldSaveSlot = 0;
  VM::VMObject* mpHeldSaveCallback = nullptr;
  s32 mbSwitchToPlayer1Requested = 0;
  s32 mbSwitchToPlayer2Requested = 0;
  Mission* mpMission = nullptr;

 private:
  MissionMgr();
  ~MissionMgr();
  void UpdateRunning(float dt);
  void UpdateCountdown(float dt);
};

extern VM::VMObject* MissionMgr_pClassTable;
