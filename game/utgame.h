// The game world root: the one game root that the game root job creates and
// drives. It owns the order of the whole game: a machine of 42 states (boot
// warnings, logos and movies, the title world, world selection, loading,
// starting, running, pausing and ending missions, the credits, the error
// screens), the game managers created and destroyed in fixed orders, the
// streamed city and its stream files, the players' start markers and the
// script global `world`.
//
// Each state is a pair of member functions: one updates (every frame, with
// the scaled frame time), one queues the frame's drawing. SwitchState is the
// only way the state changes; it opens and closes the status screens of the
// error states (8, 9, 10 and 35 to 39) through the status script and keeps the
// script manager's pause count.
//
// Create enters state 40 (StrapWarning); from there the boot runs 40, 41, 0,
// 1, 20, 2 and the title states 22 to 26. The state table is in
// utgame_statetable.cpp, the boot states in utgame_boot.cpp, the title and
// credits in utgame_title.cpp, the controllers and their error states in
// utgame_controllers.cpp, the disc error and bad streaming in
// utgame_discerror.cpp, the mission states in utgame_mission.cpp and the
// restart and end of missions in utgame_missionend.cpp.
#pragma once

#include "core/snipmath.h"
#include "game/unittestmgr.h"
#include "host/types.h"

class CityMgrPub;
class RomInstanceStr;
class Skydome;
struct CamGame;
struct Input;
struct ScreenWorldDesc;
class TexRomStr;
struct WorldDesc;

namespace VM {
struct VMObject;
}

class UTGame : public UnittestRoot {
 public:
  enum State : u32 {
    kStartup = 0,
    kLanguage = 1,
    kMovies = 2,
    kWorldSelect = 3,
    kLoadMission = 4,
    kStartMission = 5,
    kPreRun = 6,
    kRun = 7,
    kBadStreaming = 8,
    kControllerLost = 9,
    kController2Lost = 10,
    kPause = 11,
    kDebugPause = 12,
    kTransition = 13,
    kRestartMission = 14,
    kRestartMissionNow = 15,
    kPreEndMission = 16,
    kEndMission = 17,
    kGameoverScreen = 18,
    kDestroy = 19,
    kBootLogos = 20,
    kShowControllerMap = 21,
    kTitleLoadTitle = 22,
    kTitleLoadMission = 23,
    kTitleStartMission = 24,
    kTitlePreRunMission = 25,
    kTitleRunMission = 26,
    kTitleEndToWorldSelect = 27,
    kTitleEndToNewGame = 28,
    kTitleEndToLoadGame = 29,
    kTitleEndToMinigame = 30,
    kTitleEndToTitle = 31,
    kTitleEndToCredits = 32,
    kTitleEndToBootMovies = 33,
    kCreditsRunMission = 34,
    kDVDError = 35,
    kNunchukLost = 36,
    kNunchuk2Lost = 37,
    kControllerUnsupported = 38,
    kController2Unsupported = 39,
    kStrapWarning = 40,
    kNunchukWarning = 41,
    kNumStates = 42,
  };

  // The world requests raised by the `world` script functions.
  enum Request : u32 {
    kRequestNewGame = 1,
    kRequestResumeGame = 2,
    kRequestAbandonGame = 4,
    kRequestCredits = 8,
    kRequestQuitToTitle = 16,
    kRequestTransition = 32,
  };

  static constexpr int kMaxWorlds = 64;
  static constexpr int kMaxTitleWorlds = 8;
  static constexpr int kLoadGroup = 10;
  static constexpr int kCityLoadGroup = 20;
  // The transition's fade out and back in: a fifth of a second each.
  static constexpr float kTransitionFadeRate = 5.0f;
  // The player's files among the static data: its character's dataset, the
  // game's character descriptors (the player's among them) and the player's
  // descriptors.
  static constexpr const char* kPlayerDataset = "global/a_plyr";
  static constexpr const char* kCharacterDescriptorFile = "global/scripts/char.ddf";
  static constexpr const char* kPlayerDescriptorFile = "global/scripts/player.ddf";
  static constexpr const char* kAiDescFile = "global/scripts/ai_descs.ddf";
  static constexpr const char* kGlobalsScript = "global/scripts/globals.ds";
  static constexpr const char* kArchetypeFile = "global/scripts/archetyp.at";
  static constexpr const char* kMissionDescFile = "global/scripts/wissions.ddf";
  static constexpr int kStaticScriptLoadGroup = 5;
  static constexpr char kStatusScript[] = "global/scripts/utiistat.ds";
  // Status script functions: open a status screen (state's status id, detail)
  // and close it (state's status id).
  static constexpr u32 kStatusOpenFn = 0x04F82ECA;
  static constexpr u32 kStatusCloseFn = 0xA1153CFE;

  using UpdateFn = void (UTGame::*)(float dt);
  using RenderFn = void (UTGame::*)();
  struct StateRow {
    UpdateFn update;
    RenderFn render;
  };

  // Registers the root as "Game Unittest"; the previous state is 40.
  UTGame();
  ~UTGame() override;

  UnittestRoot* Create() override;
  void Destroy() override;
  void Update(float dt) override;
  void Render() override;
  // The running in-game cutscene's camera, else the player manager's.
  CamGame* GetCamera() override;
  int IsDone() override { return mnDone; }

  void SwitchState(u32 state, u32 step);
  // A world's start waits for the city to settle: true once the city has
  // stayed idle for more than `seconds` (at once with 0), counted in
  // mfStateTimer, which a busy frame sets back to 0.
  static constexpr float kCitySettleSeconds = 0.5f;
  // The title's name and prompt stand over its world while player 1 is
  // within this many metres (across the ground) of where it began, alone.
  static constexpr float kTitleSpotRadius = 3.0f;
  bool CityIdleFor(float dt, float seconds);
  // The title's load never waits for ever: a step of it that has waited
  // kTitleWaitSeconds of frame time says in the log what it waited for and
  // goes on without it (true then, and the count starts again).
  static constexpr float kTitleWaitSeconds = 30.0f;
  bool TitleWaitGivesUp(float dt, const char* what);
  static bool IsErrorState(u32 state);
  // The controller error states: 9, 10 and 36 to 39.
  static bool IsControllerErrorState(u32 state);
  // The name id the status script knows an error state by (0xFFFFFFFF for
  // others).
  static u32 StatusId(u32 state);

  void LoadStaticData();
  // Queues a file of the disc (a dataset by its name without ".wii") when
  // the disc holds it.
  static void QueueOnDisc(int group, const char* file);
  void SetCityData(const char* path, const char* file);
  void FlushCityData();
  static void LoadLoadingScreen();
  void CreateGameManagers(int unused);
  void DestroyGameManagers(int unused);
  void StartMission();
  void StartNewGame();
  // The first world that starts a new game (0 when none says so).
  int NewGameStartWorld() const;
  // Called each frame until it returns 1 (every marker entry ready).
  int CreateStartMarker();
  void DestroyStartMarker();
  void FindStartPos();
  void CreatePlayer();
  void DestroyPlayer();
  void ReleaseTitleTextures();
  // A movie plays its music at full volume; the player's volume comes back
  // after it.
  void SaveMusicVolume();
  void RestoreMusicVolume();
  // The mission's movies (utgame_missionmovie.cpp): whether the disc holds
  // one, whether the game store says it was seen, and marking it seen (the
  // store committed). Start is false when the movie is passed over; Update
  // plays a frame and is true once the movie is done and gone.
  static bool MovieOnDisc(const char* name);
  static bool MovieSeen(const char* name);
  static void MarkMovieSeen(const char* name);
  bool StartMissionMovie(const char* name, u32 subtitle);
  bool UpdateMissionMovie(float dt);

  // A quick boot (the program's --quick-boot) passes over the warnings, the
  // logos and the boot movies: the boot's states run, in their order, with
  // nothing to show.
  static void SetQuickBoot(bool quick);
  // The global texture stream (the boot's warnings and pictures, and the
  // loading screens), registered once per stream manager: by the start-up
  // job as it queues the start-up files, so that its index is read while
  // they load and no later state waits for it (the boot's first state asks
  // again, which does nothing once it is registered).
  static void RegisterGlobalTextures();
  static bool IsQuickBoot();
  // Allows or forbids the Home Button Menu, each state every frame (a quick
  // boot leaves it allowed until the title world has run: NoteTitleReached).
  static void AllowHomeMenu(int allow);
  static void NoteTitleReached();
  static constexpr int kQuickBootChain = 32;
  bool IsQuickBootChainStep() const;

  // The controllers (utgame_controllers.cpp).
  void PretendWeClickedStartOnFirstAvailableController();
  void AttemptToGetSecondAvailableController();
  int SwitchToPlayer1Controller();
  int SwitchToPlayer2Controller();
  // The three above, as the boot states pick player 1's controller.
  void PickActiveController();
  // The four controller checks: player 1, player 2, player 1's nunchuk
  // required, player 2's nunchuk required.
  void SetControllerChecks(int player1, int player2, int nunchuk1, int nunchuk2);
  // Player 1 with its nunchuk, and player 2 with its in a two-player game.
  void SetGameControllerChecks();
  bool IsTwoPlayerGame() const;
  // The player whose "btn_7" was pressed this frame: 0 on the active
  // controller, 1 on player 2's in a two-player game (or while player 2
  // joins: secondJoining, from the frame of his A on), -1 for none.
  int PausingPlayer(bool secondJoining = false) const;
  // A pause pressed while an automatic save runs is kept, and opens the menu
  // in the first frame after the save has ended (the run stands still
  // meanwhile), or is dropped then when the menu may not open; dropped too
  // when the state changes or a dialog of the save waits for the player.
  void KeepPauseDuringAutosave();
  // The player whose pause was kept (-1 for none), no longer kept.
  int TakeKeptPause();
  // B newly pressed on the active controller or on player 2's.
  bool SkipPressed() const;
  int wasController1Lost() const;
  int wasController2Lost() const;
  // Player slot's controller still there (a press of "btn_1" on it), or a
  // replacement taken by a press of "btn_1".
  int CheckForControllerInput(Input** slot);
  int SwitchStateOnControllerLost();
  // Back to the state and step a controller error interrupted.
  void ReturnFromControllerError();
  Input* GetActiveController() const { return mpActiveController; }
  const int* GetControllerChecks() const { return manControllerChecks; }

  // The script global `world` (utgame_world.cpp): the class table on the
  // first call, a new `world` table on every call.
  void RegisterTalmyr();
  static void DestroyTalmyrClass();

  static void StatusFnReadyCB(struct Database* database, void* data, u32 size, void* user);
  static void OnDVDErrorCB(int code, void* user);
  static void OnBadStreamingCB(int state, void* user);
  static int OnIsPlayerInWorld(void* user);

  // Read by tests and by the game root job.
  u32 GetState() const { return mnState; }
  u32 GetStateStep() const { return mnStateStep; }
  u32 GetPreviousState() const { return mnPreviousState; }
  // True while a loading screen shows: a state that loads a world (its
  // screen, or the movie played in its place), or a loading screen's
  // pictures still up while the world they covered starts under their fade.
  bool ShowsLoadingScreen() const;
  u32 GetWorldRequests() const { return mnWorldRequests; }
  int GetWorldCount() const { return mnWorldCount; }
  const WorldDesc* GetWorld(int i) const { return i >= 0 && i < mnWorldCount ? mapWorlds[i] : nullptr; }
  // How many of the worlds are selectable, and the sorted worlds' n-th
  // selectable one (n from 1): the last world when fewer are selectable;
  // null without worlds or for n below 1.
  int SelectableWorldCount() const;
  const WorldDesc* SelectableWorld(int n) const;
  int GetTitleWorldCount() const { return mnTitleWorldCount; }
  int GetSelectedWorld() const { return mnSelectedWorld; }
  const char* GetCityPath() const { return mazCityPath; }
  const char* GetCityFile() const { return mazCityFile; }
  CityMgrPub* GetCity() const { return mpCity; }
  const V_t& GetListenerPosition() const { return mvListenerPos; }
  RomInstanceStr* GetStartMarker(int player) const { return player == 0 ? mpStartMarker1 : mpStartMarker2; }
  bool IsStatusScriptReady() const { return mbStatusScriptReady != 0; }
  bool IsStatusScreenShown() const { return mbStatusScreenShown != 0; }
  u32 GetMissionToCreate() const { return mnMissionToCreate; }
  u32 GetAlternateStart() const { return mnAlternateStart; }
  u32 GetSkyboxId() const { return mnSkyboxId; }
  const Skydome* GetSkydome() const { return mpSkydome; }
  u32 GetTransitionMarker() const { return mnTransitionMarker; }
  int GetRevisit() const { return mnRevisit; }
  int GetDiscErrorCode() const { return mnDiscErrorCode; }

  // State bodies (utgame_states.cpp).
  void UpdateStateStartup(float dt);
  void UpdateStateLanguage(float dt);
  void UpdateStateMovies(float dt);
  void UpdateStateWorldSelect(float dt);
  void UpdateStateLoadMission(float dt);
  void UpdateStateStartMission(float dt);
  void UpdateStatePreRun(float dt);
  void UpdateStateRun(float dt);
  void UpdateStateBadStreaming(float dt);
  void UpdateStateControllerLost(float dt);
  void UpdateStateController2Lost(float dt);
  void UpdateStatePause(float dt);
  void UpdateStateDebugPause(float dt);
  void UpdateStateTransition(float dt);
  void UpdateStateRestartMission(float dt);
  void UpdateStateRestartMissionNow(float dt);
  void UpdateStatePreEndMission(float dt);
  void UpdateStateEndMission(float dt);
  void UpdateStateGameoverScreen(float dt);
  void UpdateStateDestroy(float dt);
  void UpdateStateBootLogos(float dt);
  void UpdateStateShowControllerMap(float dt);
  void UpdateStateTitleLoadTitle(float dt);
  void UpdateStateTitleLoadMission(float dt);
  void UpdateStateTitleStartMission(float dt);
  void UpdateStateTitlePreRunMission(float dt);
  void UpdateStateTitleRunMission(float dt);
  void UpdateStateTitleEndToWorldSelect(float dt);
  void UpdateStateTitleEndToNewGame(float dt);
  void UpdateStateTitleEndToLoadGame(float dt);
  void UpdateStateTitleEndToMinigame(float dt);
  void UpdateStateTitleEndToTitle(float dt);
  void UpdateStateTitleEndToCredits(float dt);
  void UpdateStateTitleEndToBootMovies(float dt);
  void UpdateStateCreditsRunMission(float dt);
  void UpdateStateDVDError(float dt);
  void UpdateStateNunchukLost(float dt);
  void UpdateStateNunchuk2Lost(float dt);
  void UpdateStateControllerUnsupported(float dt);
  void UpdateStateController2Unsupported(float dt);
  void UpdateStateStrapWarning(float dt);
  void UpdateStateNunchukWarning(float dt);

  // The mission's teardown (utgame_missionend.cpp): 1 once complete. The
  // post-mission movie is not played yet.
  int internalUpdateMissionDelete(float dt, bool playPostMovie);
  // The title world's teardown: 1 once complete.
  int internalUpdateTitleEnd(float dt);
  // A refused mission (utgame_mission.cpp) is left for the title: true when
  // the current mission is refused and the root has switched to its end.
  bool LeaveRefusedMission();

  // The world's frame (utgame_frame.cpp): every game manager in its order,
  // in each state in which the world lives.
  void UpdateWorld(float dt);

  void RenderStateStartup();
  void RenderStateLanguage();
  void RenderStateMovie();
  void RenderStateWorldSelect();
  void RenderStateMovieOrLoading();
  void RenderGameRunning();
  void RenderNothing();
  void RenderStatePause();
  void RenderStateDebugPause();
  void RenderStateEndMovie();
  void RenderStateTitleMission();
  // The title screen stands: no player has walked off from the title's spot
  // (into the city, a minigame or a second player's join).
  bool TitleScreenStands() const;
  // The title's hero back on his feet (utgame_titlehero.cpp): one who died,
  // or fell below the city's ground, stands up again at the title's start.
  void UpdateTitleHero(float dt);
  void RenderStateBootLogos();
  void RenderStateShowControllerMap();
  void RenderStateTitleMissionLoading();
  void RenderStateCredits();
  void RenderStateStrapWarning();
  void RenderStateNunchukWarning();
  static void RenderStrapWarningCB(void* root);
  static void RenderStartupCB(void* root);
  // The loading icon, turning with the root's clock (bin 17, over the
  // loading screen and the title).
  static void RenderLoadingCB(void* root);

  // The `world` script functions (utgame_world.cpp).
  static void DGetObject(int nArgs, int retSlot);
  static void DGetObjectPos(int nArgs, int retSlot);
  static void DObjectMessage(int nArgs, int retSlot);
  static void DChangeSkybox(int nArgs, int retSlot);
  static void DSetAlternateStart(int nArgs, int retSlot);
  static void DWorldStart(int nArgs, int retSlot);
  static void DGetSelectableWorldCount(int nArgs, int retSlot);
  static void DGetSelectableMission(int nArgs, int retSlot);
  static void DGetSelectableMissionText(int nArgs, int retSlot);
  static void DGetSelectableMissionThumb(int nArgs, int retSlot);
  static void DGetSelectableMissionImage(int nArgs, int retSlot);
  static void DDoTransition(int nArgs, int retSlot);
  static void DDoResumeGame(int nArgs, int retSlot);
  static void DDoNewGame(int nArgs, int retSlot);
  static void DDoAbandonGame(int nArgs, int retSlot);
  static void DDoQuitTitle(int nArgs, int retSlot);
  static void DDoCredits(int nArgs, int retSlot);
  static void DEndCredits(int nArgs, int retSlot);

 private:
  // The row of a state; a state past the table takes StrapWarning's.
  static const StateRow& RowOf(u32 state);
  void FetchWorlds();
  static void RaiseRequest(const char* native, u32 request, int retSlot);
  void UpdateCity(float dt);
  // The status script's screen of an error state.
  void OpenStatusScreen(u32 state, int driveStatus);
  void CloseStatusScreen(u32 state);
  // The disc error's probe of the drive, closed when the error ends or the root goes.
  static void CloseDiscProbe();
  void CreateCity();
  void DeleteCity();
  // The transition's end: its script callback runs once, play goes on.
  void FinishTransition();
  // The first world update after a transition that covered the screen
  // starts its fade back in.
  void UncoverAfterTransition();
  // The teardown states' shutdown of the city over frames: started, then
  // true once the city is dead (and then deleted); a city that never dies is
  // never deleted under itself: the teardown waits, reporting it once.
  void StartCityShutdown();
  bool IsCityShutDown(float dt);
  void SelectTitleWorld();
  // The world of the title states: the credits world while the credits
  // flag is set (when the disc has one), else the chosen title world.
  const ScreenWorldDesc* ScreenWorld() const;

  RomInstanceStr* mpStartMarker1 = nullptr;
  RomInstanceStr* mpStartMarker2 = nullptr;
  int mnCheckpointSpline = 0;
  u32 mnWorldRequests = 0;
  int manControllerChecks[4] = {};
  int mnControllerReturnState = 0, mnControllerReturnStep = 0;
  Input* mpLostController = nullptr;
  int mnLastDriveStatus = 0;
  int mnDiscReturnState = 0, mnDiscReturnStep = 0;
  // The controller checks as the disc error found them, put back when it ends.
  int manChecksBeforeDiscError[4] = {};
  int mnDone = 0;
  u32 mnMissionToCreate = 0;
  u32 mnSkyboxId = 0;
  Skydome* mpSkydome = nullptr;
  void* mpMovie = nullptr;
  int mnPreMovieIndex = 0;
  int mbMoviePlaying = 0;
  // The post-mission movie, noted at the teardown's start.
  char mazPostMovie[128] = {};
  u32 mnPostMovieSubtitle = 0;
  int mbMissionHasEndingMovie = 0;
  V_t mvListenerPos = {0, 0, 0};
  CityMgrPub* mpCity = nullptr;
  int mnCityShutdownFrames = 0;
  u32 mnAlternateStart = 0;
  u32 mnState = 0;
  u32 mnStateStep = 0;
  u32 mnPreviousState = kStrapWarning;
  u8 mbQuitToTitlePending = 0, mbAbandonPending = 0, mbSecondControllerAlsoLost = 0;
  u8 mbMissionRefused = 0;      // the mission being left could not be played
  s8 mnKeptPause = -1;          // a pause kept through an automatic save's write or player 2's join
  u8 mbPostMissionCallDue = 1;  // the post-mission script function is still to be called
  int mnWorldCount = 0;
  const WorldDesc* mapWorlds[kMaxWorlds] = {};
  int mnTitleWorldCount = 0;
  const ScreenWorldDesc* mapTitleWorlds[kMaxTitleWorlds] = {};
  const ScreenWorldDesc* mpCreditsWorld = nullptr;
  int mnSelectedWorld = -1;
  int mnMinigameWorld = 0;
  int mnChosenTitleWorld = 0;
  int mnTitleLanguage = 0;
  // Where player 1 stood as the title's world began to run.
  V_t mvTitleSpot = {0, 0, 0};
  u8 mbTitleSpotKnown = 0;
  // The title hero's way back (utgame_titlehero.cpp): its step, and the
  // seconds it has been in it.
  u8 mnTitleHeroStep = 0;
  float mfTitleHeroTimer = 0.0f;
  // The title's load step that waits, and for how long it has (frame time).
  u32 mnTitleWaitState = ~0u, mnTitleWaitStep = ~0u;
  float mfTitleWaitTime = 0.0f;
  VM::VMObject* mpTransitionCallback = nullptr;
  u32 mnTransitionMarker = 0;
  // A transition has covered the screen, which the next world update
  // uncovers.
  u8 mbTransitionCovered = 0;
  int mnBootMovieIndex = 0;
  int mnMovieOpenTries = 0;
  // The music volume of the options while a movie plays at full volume
  // (negative: none saved).
  float mfSavedMusicVolume = -1.0f;
  u8 mbLogosShown = 0;
  int mnRevisit = 0;
  float mfStateTimer = 0.0f;
  float mfClock = 0.0f;
  u8 mbMissionWorld = 0, mbGameOver = 0, mbCredits = 0, mbCreditsEndMission = 0;
  char mazCityPath[256] = {};
  char mazCityFile[256] = {};
  TexRomStr* mapWarningTextures[4] = {};
  int mnWarningPage = 0;
  float mfWarningTime = 0.0f;
  int mnDiscErrorCode = 0;
  float mfLogoTimer = 0.0f;
  Input* mpActiveController = nullptr;
  Input* mpPlayer1Controller = nullptr;
  Input* mpPlayer2Controller = nullptr;
  int mbStatusScreenShown = 0;
  int mbStatusScriptReady = 0;
  u8 mbGameManagers = 0;  // 1 between CreateGameManagers and DestroyGameManagers
  u32 mnWorldFrames = 0;  // frames the whole world moved since CreateGameManagers
};

// 1 when the game world root is in state 11 (Pause): the overlay's pause query.
int IsUTGamePaused();

// The one game world root of the program (utgame_instance.cpp), registered
// during static initialisation; the program names it so that the linker keeps it.
extern UTGame gtheUTGame;
