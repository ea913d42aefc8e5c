// The game world root: construction, Create and Destroy, state switching and
// the per-frame dispatch. The manager orders are in utgame_managers.cpp, the
// start markers and the player in utgame_markers.cpp.
#include "game/utgame.h"

#include <cstdio>
#include <cstring>

#include "core/cam.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/file.h"
#include "core/snipsys_wii.h"
#include "host/dvd.h"
#include "host/os.h"
#include "components/objectlockcomponent.h"
#include "game/boot_all.h"
#include "game/cutsceneingamemgr.h"
#include "game/framepictures.h"
#include "game/gameroot_descs.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "game/missiontrace.h"
#include "game/soundtrace.h"
#include "game/timescale.h"
#include "game/utgame_city.h"
#include "game/worldqueries.h"
#include "physics/havokphysics.h"
#include "physics/triggermgr.h"
#include "game/gameroot.h"
#include "character/personsim.h"
#include "player/playermgr.h"
#include "render/components/paramparticlescomponent.h"
#include "render/extlightmgr.h"
#include "render/lightmgr.h"
#include "render/skydome.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "sound/soundmgr.h"
#include "stream/streammgr.h"
#include "stream/texromstr.h"
#include "ui/overlay.h"
#include "ui/subtitlemgr.h"
#include "entity/archetypes.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"

namespace {

using Halvoran::Sound::SoundMgr;

// The root that IsUTGamePaused asks: the last one constructed.
UTGame* spLiveRoot = nullptr;

// The error states: those that show a status screen.
constexpr u32 kErrorStates[] = {UTGame::kBadStreaming, UTGame::kControllerLost, UTGame::kController2Lost,
                                UTGame::kDVDError,     UTGame::kNunchukLost,    UTGame::kNunchuk2Lost,
                                UTGame::kControllerUnsupported, UTGame::kController2Unsupported};
constexpr u32 kStatusIds[] = {0x097C9F7F, 0xCA7D3731, 0x5374668B, 0x21295E92,
                              0x2AE28855, 0xB3EBD9EF, 0xAB2BB8FA, 0x51DE8951};
constexpr u32 kNoStatus = 0xFFFFFFFF;
// Frames of a city's shutdown after which the wait is reported (ten seconds).
constexpr int kCityShutdownReportFrames = 600;

constexpr u32 kTriggerTripMask = 0x1FFFF;

// Worlds by "sequence", ascending: neighbours swap while the earlier one is
// larger, until a pass swaps nothing, so equal values keep their order. The
// values compare as their bit patterns read as signed integers (which orders
// non-negative values as numbers).
void SortWorldsBySequence(const WorldDesc** worlds, int count) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      const s32 a = static_cast<s32>(std::bit_cast<u32>(worlds[i]->sequence.get()));
      const s32 b = static_cast<s32>(std::bit_cast<u32>(worlds[i + 1]->sequence.get()));
      if (a > b) {
        const WorldDesc* t = worlds[i];
        worlds[i] = worlds[i + 1];
        worlds[i + 1] = t;
        swapped = true;
      }
    }
  }
}

}  // namespace

int IsUTGamePaused() { return spLiveRoot != nullptr && spLiveRoot->GetState() == UTGame::kPause ? 1 : 0; }

UTGame::UTGame() {
  SetName("Game Unittest");
  spLiveRoot = this;
}

UTGame::~UTGame() {
  if (spLiveRoot == this) spLiveRoot = nullptr;
}

bool UTGame::IsErrorState(u32 state) { return StatusId(state) != kNoStatus; }

u32 UTGame::StatusId(u32 state) {
  for (u32 i = 0; i < sizeof(kErrorStates) / sizeof(kErrorStates[0]); ++i) {
    if (kErrorStates[i] == state) return kStatusIds[i];
  }
  return kNoStatus;
}

void UTGame::FetchWorlds() {
  void* found[kMaxWorlds];
  mnWorldCount = DescMgr::mpMgr != nullptr ? DescMgr::FindAllByType(static_cast<int>(kWorldDescTypeId), found, kMaxWorlds) : 0;
  for (int i = 0; i < mnWorldCount; ++i) mapWorlds[i] = static_cast<const WorldDesc*>(found[i]);
  SortWorldsBySequence(mapWorlds, mnWorldCount);
  void* titles[kMaxTitleWorlds];
  mnTitleWorldCount = DescMgr::mpMgr != nullptr
                          ? DescMgr::FindAllByType(static_cast<int>(kTitleScreenWorldDescTypeId), titles, kMaxTitleWorlds)
                          : 0;
  for (int i = 0; i < mnTitleWorldCount; ++i) mapTitleWorlds[i] = static_cast<const ScreenWorldDesc*>(titles[i]);
  void* credits[1];
  mpCreditsWorld = DescMgr::mpMgr != nullptr && DescMgr::FindAllByType(static_cast<int>(kCreditsScreenWorldDescTypeId),
                                                                       credits, 1) > 0
                       ? static_cast<const ScreenWorldDesc*>(credits[0])
                       : nullptr;
}

int UTGame::SelectableWorldCount() const {
  int count = 0;
  for (int i = 0; i < mnWorldCount; ++i) count += mapWorlds[i]->selectable.get() != 0 ? 1 : 0;
  return count;
}

const WorldDesc* UTGame::SelectableWorld(int n) const {
  const WorldDesc* world = nullptr;
  int counted = 0;
  for (int i = 0; i < mnWorldCount && n >= 1; ++i) {
    world = mapWorlds[i];
    if (world->selectable.get() != 0 && ++counted == n) break;
  }
  return world;
}

UnittestRoot* UTGame::Create() {
  // 1. A clean slate.
  mbMissionWorld = mbGameOver = mbCredits = 0;
  mnDone = 0;
  mnRevisit = 0;
  mnSkyboxId = 0;
  mpSkydome = nullptr;
  mpMovie = nullptr;
  mnPreMovieIndex = 0;
  mbMoviePlaying = 0;
  mpCity = nullptr;
  mpTransitionCallback = nullptr;
  mnTransitionMarker = 0;
  mpStartMarker1 = mpStartMarker2 = nullptr;
  mpActiveController = mpPlayer1Controller = mpPlayer2Controller = nullptr;
  mfClock = 0.0f;
  mbStatusScriptReady = 0;
  mbStatusScreenShown = 0;
  mnSelectedWorld = -1;
  mvListenerPos = {0, 0, 0};
  mnDiscErrorCode = 0;

  // 2. The overlay, which asks the root whether the game is paused.
  Overlay::Create(IsUTGamePaused);
  // 3. The status script, read in the background.
  DB_QFile(kLoadGroup, kStatusScript, StatusFnReadyCB, this);
  // 4. Script interfaces.
  MusicMgr::RegisterTalmyrInterface();
  StreamMgr::RegisterTalmyrFunctions();
  ExtLightMgr::RegisterTalmyrFunctions();
  ParamParticlesComponent::RegisterTalmyrFunctions();
  TimeScale::RegisterTalmyrFunctions();
  RegisterTalmyr();
  // 5. The physics kit and the triggers.
  HavokPhysics::Init();
  TriggerMgr::Create(static_cast<int>(TRIGGER_GROUP_MASK), static_cast<int>(kTriggerTripMask),
                     TriggerMgr_GetParseArrayString(), TriggerMgr_GetParseArrayCrc32());
  // 6. The worlds of the level select and of the title.
  FetchWorlds();
  // 7. Archetypes and component factories.
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  // 8. The boot begins with the strap warning.
  for (int& check : manControllerChecks) check = 0;
  SwitchState(kStrapWarning, 0);
  return this;
}

void UTGame::StatusFnReadyCB(Database*, void* data, u32 size, void* user) {
  auto* game = static_cast<UTGame*>(user);
  if (data != nullptr) DScriptMgr::LoadScript(static_cast<const char*>(data), static_cast<int>(size), kStatusScript);
  game->mbStatusScriptReady = 1;
  // From now on disc errors open the root's own status screen (state 35)
  // instead of the game root job's.
  StreamMgr::SetDVDErrorCB(OnDVDErrorCB, game);
  if (CFile* file = CFile::GetInstance()) file->SetErrorCB(OnDVDErrorCB, game);
  if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->SetDVDErrorCB(OnDVDErrorCB, game);
}

void UTGame::Destroy() {
  DestroyStartMarker();
  ReleaseTitleTextures();
  DScriptMgr::UnloadScript("global/scripts/globals.ds", 0);
  DScriptMgr::UnloadScript("global/scripts/gld_wii.ds", 0);
  if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->Flush();
  if (mpCity != nullptr) {
    ObjectLockComponent_ForceUnlockAll();
    DeleteCity();
  }
  // A world still up when the root goes takes its player, sky and managers
  // with it, the light manager too, which lives from one world to the next.
  if (mbGameManagers != 0) {
    DestroyPlayer();
    DestroyGameManagers(0);
  }
  // Only now that the city and the containers are gone: the city's shutdown
  // goes on updating the containers of its objects (for many frames while
  // the disc cannot be read), and they point at archetypes and factories.
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  CloseDiscProbe();
  if (LightMgr::spLightMgr != nullptr) LightMgr::Destroy();
  FlushCityData();
  Overlay::Destroy();
  DescMgr::Flush(kLoadGroup);
  DB_Flush(kLoadGroup);
  // The title's end destroys the subtitles with the game managers.
  SubtitleMgr::Destroy();
  SubtitleMgr::DestroyTalmyrClass();
  MusicMgr::DestroyTalmyrClass();
  DestroyTalmyrClass();
  if (mpTransitionCallback != nullptr && VM::IsCreated() && VM::CheckObject(mpTransitionCallback) != nullptr) {
    VM::UnlockObject(mpTransitionCallback);
  }
  mpTransitionCallback = nullptr;
  TriggerMgr::Destroy();
  // The player input manager is the game root job's: it made it before the
  // root and keeps reading the remotes for its developer list afterwards.
  HavokPhysics::Quit();
  DScriptMgr::UnloadScript(kStatusScript, 0);
  // Disc errors go back to the game root job's screen.
  StreamMgr::SetDVDErrorCB(nullptr, nullptr);
  if (CFile* file = CFile::GetInstance()) file->SetErrorCB(nullptr, nullptr);
  if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->SetDVDErrorCB(nullptr, nullptr);
}

void UTGame::LoadStaticData() {
  static const char* const kFiles[] = {
      kPlayerDataset,
      kPlayerDescriptorFile,
      "global/scripts/halo.ddf",
      "global/scripts/rain.ddf",
      kMissionDescFile,
      kAiDescFile,
      kCharacterDescriptorFile,
      "global/scripts/effects.ddf",
      kArchetypeFile,
      kGlobalsScript,
  };
  for (const char* file : kFiles) QueueOnDisc(kLoadGroup, file);
  // The title's and the game's script functions live in the global scripts:
  // a disc without them is named, not left to fail call by call.
  if (DVDConvertPathToEntrynum(kGlobalsScript) < 0)
    OSReport("UTGame: the global scripts %s are not on the disc; their functions are missing\n", kGlobalsScript);
  // Without these the game runs on, but emptied of what they hold: a disc
  // that lacks one is named, not left to show an empty city.
  struct Needed {
    const char* file;
    const char* without;
  };
  static const Needed kNeeded[] = {
      {kArchetypeFile, "the world has none of its objects"},
      {kPlayerDescriptorFile, "the player has no body"},
      {kAiDescFile, "no NPC has a class"},
  };
  for (const Needed& needed : kNeeded) {
    if (DVDConvertPathToEntrynum(needed.file) < 0)
      OSReport("UTGame: %s is not on the disc; %s\n", needed.file, needed.without);
  }
  QueueOnDisc(kStaticScriptLoadGroup, "global/scripts/gld_wii.ds");
}

// A disc need not carry every file of the game: what it lacks is not asked
// for (the database would report each as a file that cannot be opened).
void UTGame::QueueOnDisc(int group, const char* file) {
  char path[256];
  std::snprintf(path, sizeof(path), "%s%s", file, std::strchr(file, '.') != nullptr ? "" : ".wii");
  if (DVDConvertPathToEntrynum(path) >= 0) DB_QFile(group, file, nullptr, nullptr);
}

void UTGame::SetCityData(const char* path, const char* file) {
  char city[256];
  std::snprintf(city, sizeof(city), "%s/%s", path, file);
  DB_QFile(kCityLoadGroup, city, nullptr, nullptr);
  struct StreamFile {
    const char* suffix;
    u32 type;
  };
  static constexpr StreamFile kFiles[] = {{"_r", 0}, {"_m", 1}, {"_d", 2}, {"_t", 3},
                                          {"_c", 4}, {"_a", 5}, {"_i", 6}};
  char name[256 + 3];
  for (const StreamFile& f : kFiles) {
    std::snprintf(name, sizeof(name), "%s%s", city, f.suffix);
    StreamMgr::AddStreamFile(f.type, name, 100);
  }
  std::snprintf(name, sizeof(name), "%s_s", city);
  StreamMgr::AddStreamFile(9, name, 0);
}

void UTGame::FlushCityData() { DB_Flush(kCityLoadGroup); }

void UTGame::StartMission() {
  if (mbMissionWorld != 0) MissionMgr::StartMission();
}

void UTGame::StartNewGame() {
  SwitchState(mbMissionWorld != 0 ? kPreEndMission : kLoadMission, 0);
  GameState::FlushMission();
  if (mnRevisit != 0) {
    mnRevisit = 0;
  } else {
    GameState::FlushGame();
  }
  const WorldDesc* world = GetWorld(mnSelectedWorld);
  const u32 mission = world != nullptr ? world->mission.get() : 0;
  MissionMgr::NewMissionGameState(mission);
  if (mission != 0) mbMissionWorld = 1;
}

bool UTGame::CityIdleFor(float dt, float seconds) {
  if (!worldqueries::CityIdle()) {
    mfStateTimer = 0.0f;
    return false;
  }
  mfStateTimer += dt;
  return seconds <= 0.0f || mfStateTimer > seconds;
}

void UTGame::SwitchState(u32 state, u32 step) {
  const u32 previous = mnState;
  mnPreviousState = previous;
  mnStateStep = step;
  mnState = state;
  mnKeptPause = -1;
  const bool leftError = IsErrorState(previous);
  SoundMgr* sound = SoundMgr::GetIfCreated();
  // Leaving an error state closes its status screen.
  if (leftError) {
    CloseStatusScreen(previous);
    Overlay::SetSystemCondition(0);
    mbStatusScreenShown = 0;
    if (sound != nullptr) {
      if (previous != kDVDError) {
        sound->ResumeAllSounds();
      } else {
        sound->SetGlobalVolumeFactor(1.0f);
      }
    }
  }
  // Entering one opens the new state's screen.
  if (mbStatusScreenShown == 0 && IsErrorState(state)) {
    Overlay::SetSystemCondition(1);
    OpenStatusScreen(state, mnDiscErrorCode);
    mbStatusScreenShown = 1;
    System_StopRumbling();
    if (sound != nullptr) {
      if (state != kDVDError) {
        sound->PauseAllSounds(1);
      } else {
        sound->SetGlobalVolumeFactor(0.0f);
      }
    }
  }
  if (!leftError) mnWorldRequests = 0;
  // The script manager counts pauses: each pausing switch raises the count,
  // every other lowers it, so a pause interrupted by an error screen stays
  // paused until state 11 is left.
  const bool pause = (state == kPause && !leftError) || mbStatusScreenShown != 0;
  if (DScriptMgr::IsCreated()) DScriptMgr::Pause(pause ? 1 : 0);
}

void UTGame::CloseStatusScreen(u32 state) {
  if (!VM::IsCreated()) return;
  const int base = VM::mnSafeStackIndex;
  VM::mpStack[base].type = VM::TYPE_USERDATA;
  VM::mpStack[base].value = StatusId(state);
  if (VM::GetVar(kStatusCloseFn) != nullptr) VM::Call(kStatusCloseFn, base, 1, -1);
}

// The screen's second argument is the drive status for the disc error, nil
// for the others.
void UTGame::OpenStatusScreen(u32 state, int driveStatus) {
  if (!VM::IsCreated()) return;
  const int base = VM::mnSafeStackIndex;
  VM::mpStack[base].type = VM::TYPE_USERDATA;
  VM::mpStack[base].value = StatusId(state);
  if (state == kDVDError) {
    VM::mpStack[base + 1].type = VM::TYPE_NUMBER;
    VM::mpStack[base + 1].value = std::bit_cast<u32>(static_cast<float>(driveStatus));
  } else {
    VM::mpStack[base + 1] = VM::VarType{};
  }
  if (VM::GetVar(kStatusOpenFn) != nullptr) DScriptMgr::DelayedCall(kStatusOpenFn, 2, base);
}

void UTGame::Update(float dt) {
  // 1. Every manager gets the scaled time.
  dt = TimeScale::Scale(dt);
  // A controller gone (or its nunchuk) interrupts whatever the root does.
  SwitchStateOnControllerLost();
  // 2. A second player asked for by the player manager gets a controller, and
  // so does a second remote that comes while player 2 has none: its press
  // of "btn_1" lets player 2 join.
  if (mpPlayer2Controller == nullptr) {
    if (PlayerMgr::mpPlayerMgr != nullptr) PlayerMgr::mpPlayerMgr->mbStartingCountChanged = 0;
    AttemptToGetSecondAvailableController();
  }
  // 4. The game store and the overlay.
  // While a controller's screen is up, the button that answers it answers
  // nothing else: the save dialogs, menus and pointer buttons under it get no
  // input (a save or load waits behind the screen, its question still up).
  const bool controllerScreen = IsControllerErrorState(mnState);
  // Until the boot states pick the active controller, the save dialogs read
  // the system pad.
  if (GameState::pGS != nullptr) {
    GameState::Update(controllerScreen ? nullptr : mpActiveController != nullptr ? mpActiveController : Sys_Input1, dt);
  }
  // The title road chooses no controller: then the system pad drives the
  // overlay's menus and pointer buttons, as it plays the player.
  if (controllerScreen) {
    Overlay::Update(nullptr, nullptr, dt);
  } else {
    Overlay::Update(mpActiveController != nullptr ? mpActiveController : Sys_Inputs, mpPlayer2Controller, dt);
  }
  // 5. The city streams around the listener.
  if (mpCity != nullptr) UpdateCity(dt);
  // The lights' triggers meet the light states of what the city made.
  if (LightMgr::spLightMgr != nullptr) LightMgr::Update(dt);
  // 6, 7.
  mfClock += dt;
  (this->*RowOf(mnState).update)(dt);
  // A quick boot runs the boot's steps that wait for nothing one after the
  // other in the same frame, up to the title world's load, so that the title
  // comes up as soon as its data is in.
  for (int chained = 0; IsQuickBoot() && chained < kQuickBootChain && IsQuickBootChainStep(); ++chained) {
    const u32 state = mnState, step = mnStateStep;
    (this->*RowOf(mnState).update)(0.0f);
    if (state == mnState && step == mnStateStep) break;
  }
  // The overlay draws this pass after the update: an iris closing with no
  // frame frozen yet freezes this pass's picture and shows it as it closes.
  if (Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mIris.FreezesFrame()) Brontavel_PictureKept();
  MissionTrace_Frame(*this);
  const Mission* running = MissionMgr::GetCurrentMission();
  FramePictures_RootFrame(mnState, mnStateStep, running != nullptr ? running->mnCheckpoint : -1);
  SoundTrace_Frame();
}

// The boot states, the title's textures and the title world's load and
// start: none of them moves the world.
bool UTGame::IsQuickBootChainStep() const {
  switch (mnState) {
    case kStrapWarning:
    case kNunchukWarning:
    case kStartup:
    case kLanguage:
    case kBootLogos:
    case kMovies:
    case kTitleLoadTitle:
    case kTitleLoadMission:
    case kTitleStartMission:
      return true;
    default:
      return false;
  }
}

void UTGame::UpdateCity(float dt) {
  V_t forward = {1, 0, 0};
  const V_t* player = PlayerMgr::GetPos(0);
  if (player != nullptr && mnState != kTransition) {
    CamGame* camera = Game_DebugView();
    if (camera == nullptr) camera = GetCamera();
    if (camera != nullptr) {
      Mtx_t view;
      Cam_Mtx(&camera->cam, &view);
      mvListenerPos = {view.m[3][0], view.m[3][1], view.m[3][2]};
      forward = {-view.m[2][0], -view.m[2][1], -view.m[2][2]};
      V_Norm(&forward);
    } else {
      mvListenerPos = *player;
    }
  }
  UTGameCity_Update(mpCity, dt, mvListenerPos, forward);
}

void UTGame::Render() {
  (this->*RowOf(mnState).render)();
  Overlay::Render();
}

CamGame* UTGame::GetCamera() {
  if (CamGame* cutscene = CutSceneInGameMgr::GetCamera()) return cutscene;
  return PlayerMgr::GetNimbraCamera();
}

void UTGame::CreateCity() {
  char city[sizeof(mazCityPath) + sizeof(mazCityFile)];
  std::snprintf(city, sizeof(city), "%s/%s", mazCityPath, mazCityFile);
  mpCity = UTGameCity_Create(city, this);
}

void UTGame::DeleteCity() {
  UTGameCity_Delete(mpCity);
  mpCity = nullptr;
}

void UTGame::StartCityShutdown() {
  UTGameCity_StartShutdown(mpCity);
  mnCityShutdownFrames = 0;
}

// The root's frame updates the city and the stream manager lands its reads;
// the containers of the city's objects are given back by the container
// manager's update, which the teardown states run here.
bool UTGame::IsCityShutDown(float dt) {
  if (UTGameCity_IsDead(mpCity)) return true;
  if (ComponentContainerMgr::mpMgr != nullptr) ComponentContainerMgr::Update(dt);
  if (++mnCityShutdownFrames == kCityShutdownReportFrames)
    OSReport("UTGame: the city has not shut down in %d frames; the teardown waits for it\n", kCityShutdownReportFrames);
  return false;
}

// The city cannot keep up (state non-zero) or has caught up again (0).
void UTGame::OnBadStreamingCB(int state, void* user) {
  auto* game = static_cast<UTGame*>(user);
  if (game == nullptr) return;
  if (state != 0 && !IsErrorState(game->mnState)) {
    game->mnControllerReturnState = game->mnState;
    game->mnControllerReturnStep = game->mnStateStep;
    Overlay::StartBadStreaming();
    game->SwitchState(kBadStreaming, 0);
  } else if (state == 0 && game->mnState == kBadStreaming) {
    game->SwitchState(game->mnControllerReturnState, game->mnControllerReturnStep);
    Overlay::EndBadStreaming();
  }
}

// The city reports bad streaming only while player 1 is not standing in the
// world: the ground under the body is asked with a ray (a body without its
// physics proxy counts as in the world). No body: not in the world.
int UTGame::OnIsPlayerInWorld(void*) {
  PersonSim* body = PlayerMgr::GetPersonSim(0);
  return body != nullptr && body->IsInWorld_RayCast() != 0 ? 1 : 0;
}
