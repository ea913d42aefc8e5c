// The title of the game world root: the title's textures (22), a live world
// behind the title, chosen at random among the "titlescreenworld" records
// (23 to 25), the title running with its menu (26), the title's ends towards
// the world list, a loaded game, a minigame, the title again, the credits or
// the boot movies (27, 29 to 33; a new game, 28, is in
// utgame_missionend.cpp), and the credits rolling over the credits world (34).
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "character/personsimmgr.h"
#include "character/skelanimcache.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/input.h"
#include "core/snipsys_wii.h"
#include "core/wii_hbm.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "game/gamestate.h"
#include "game/gameroot_descs.h"
#include "game/mission.h"
#include "game/savegame_wii.h"
#include "game/shaderwarm.h"
#include "game/utgame.h"
#include "game/utgame_city.h"
#include "game/worldqueries.h"
#include "host/gx/backend.h"
#include "host/os.h"
#include "player/playermgr.h"
#include "render/lightmgr.h"
#include "render/rendermgr.h"
#include "render/skydome.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "stream/texromstr.h"
#include "ui/overlay.h"
#include "ui/overlaydesc.h"
#include "ui/scrollcredits.h"

namespace {

using worldqueries::CityIdle;
using worldqueries::SetFade;
using worldqueries::DatabaseAndStreamsReady;
using worldqueries::IsFunction;
using worldqueries::SetVolumeFactor;

constexpr u32 kTitleMenuFn = 0x45F6E5B6;
constexpr u32 kCreditsGameOverFn = 0x143AF451;
constexpr u32 kCreditsEndedFn = 0x4BBA68FA;
constexpr u32 kCreditsAfterEndFn = 0xB9B5FD64;
constexpr u32 kStartMessage = 0x9F79558F;  // "start"
constexpr int kJapanese = 10;
constexpr int kTitleStreamEntries = 3;

// "btn_2" and "btn_7" of the platform's button names.
constexpr u32 kButton2 = INPUT_BUTTON_B;
constexpr u32 kButton7 = INPUT_BUTTON_1;

// The overlay's three title textures of a language, from its descriptor;
// false while the descriptor names none (the title then shows its world
// alone).
bool RequestTitleTextures(int language) {
  Overlay* o = Overlay::mpOverlay;
  const OverlayDesc* d = o != nullptr ? o->mpDesc : nullptr;
  if (d == nullptr || d->titletop.get() == 0 || d->titlebottom.get() == 0) return false;
  const int count = static_cast<int>(d->titlecentercount.get());
  const int centre = language >= 0 && language < count ? language : 0;
  if (o->mpTitleTop == nullptr) o->mpTitleTop = TexRomStr::Create(d->titletop.get(), 0, 0);
  if (o->mpTitleBottom == nullptr) o->mpTitleBottom = TexRomStr::Create(d->titlebottom.get(), 0, 0);
  if (o->mpTitleCenter == nullptr && count > 0) o->mpTitleCenter = TexRomStr::Create(d->titlecenter[centre].get(), 0, 0);
  return o->mpTitleTop != nullptr && o->mpTitleBottom != nullptr;
}

bool TitleTexturesReady() {
  const Overlay* o = Overlay::mpOverlay;
  if (o == nullptr || o->mpTitleTop == nullptr) return true;
  for (const TexRomStr* t : {o->mpTitleTop, o->mpTitleBottom, o->mpTitleCenter}) {
    if (t != nullptr && t->IsReady() == 0) return false;
  }
  return true;
}

// The title's fades run at half a unit a second.
constexpr float kTitleFadeRate = 0.5f;

// True once the overlay's fade is at `to` (1 black, 0 clear). A fade that is
// not on its way there (one that stopped short, or that what ran before the
// title turned the other way: a cutscene's or a loading screen's fade-in) is
// set going toward it, so that the wait for it ends.
bool FadeReaches(float to) {
  Overlay* o = Overlay::mpOverlay;
  if (o == nullptr) return true;
  if (to >= 1.0f ? o->mfFadeAmount >= 1.0f : o->mfFadeAmount <= 0.0f) return true;
  const float toward = to >= 1.0f ? kTitleFadeRate : -kTitleFadeRate;
  if (!(o->mfFadeRate * toward > 0.0f)) o->mfFadeRate = toward;
  return false;
}

bool Pressed(const Input* pad, u32 buttons) { return pad != nullptr && (pad->pressed & buttons) != 0; }

// Calls a script function by name id with one number argument, when the
// scripts define it.
void CallWithNumber(u32 fn, float value) {
  if (!IsFunction(fn)) return;
  const int base = VM::mnSafeStackIndex;
  VM::mpStack[base].type = VM::TYPE_NUMBER;
  VM::mpStack[base].value = std::bit_cast<u32>(value);
  VM::Call(fn, base, 1, -1);
}

}  // namespace

const ScreenWorldDesc* UTGame::ScreenWorld() const {
  if (mbCredits != 0 && mpCreditsWorld != nullptr) return mpCreditsWorld;
  return mnTitleWorldCount > 0 ? mapTitleWorlds[mnChosenTitleWorld] : nullptr;
}

bool UTGame::TitleWaitGivesUp(float dt, const char* what) {
  if (mnTitleWaitState != mnState || mnTitleWaitStep != mnStateStep) {
    mnTitleWaitState = mnState;
    mnTitleWaitStep = mnStateStep;
    mfTitleWaitTime = 0.0f;
  }
  mfTitleWaitTime += dt;
  if (mfTitleWaitTime < kTitleWaitSeconds) return false;
  OSReport("UTGame: the title waited %.0f s in state %u step %u for %s; it goes on without it\n",
           static_cast<double>(mfTitleWaitTime), static_cast<unsigned>(mnState), static_cast<unsigned>(mnStateStep),
           what);
  mfTitleWaitTime = 0.0f;
  return true;
}

void UTGame::UpdateStateTitleLoadTitle(float dt) {
  AllowHomeMenu(0);
  SetGameControllerChecks();
  switch (mnStateStep) {
    case 0:
      mnStateStep = 1;
      return;
    case 1:
      if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mvUserBits = 0;
      GameState::AudioDefaultsRestore();
      GameState::VibrationSet(1, 0);
      GameState::DisplaySubtitlesSet(static_cast<int>(GameState::Language()) == kJapanese ? 1 : 0);
      if (SaveGame::mpInstance != nullptr) SaveGame::mpInstance->mbAutosaveOn = 1;
      mnAlternateStart = 0;
      mnStateStep = 2;
      return;
    case 2:
      if (StreamMgr::isReady() == 0 && !TitleWaitGivesUp(dt, "the stream files' indexes")) return;
      mnTitleLanguage = static_cast<int>(GameState::Language());
      if (!RequestTitleTextures(mnTitleLanguage)) {
        OSReport("UTGame: the overlay names no title textures; the title shows its world alone\n");
      }
      mnStateStep = 3;
      return;
    default:
      if (!TitleTexturesReady() && !TitleWaitGivesUp(dt, "the title's pictures")) return;
      SetFade(0.0f, kTitleFadeRate);
      SwitchState(kTitleLoadMission, 0);
      return;
  }
}

void UTGame::UpdateStateTitleLoadMission(float dt) {
  AllowHomeMenu(0);
  SetGameControllerChecks();
  switch (mnStateStep) {
    case 0:
      mnStateStep = 1;
      return;
    case 1:
      // What the game before held is let go by now: an entry still held
      // is named in the log.
      if (StreamMgr::GetNumEntries(-1) > kTitleStreamEntries) {
        if (!TitleWaitGivesUp(dt, "the stream entries of the game before to go")) return;
        StreamMgr::ReportEntries("UTGame: held as the title loads", 16);
      }
      mnStateStep = 2;
      return;
    case 2:
      if (mbCredits == 0 || mpCreditsWorld == nullptr) SelectTitleWorld();
      if (ScreenWorld() == nullptr) {
        // A disc with no world at all (a developer's disc): the root ends and
        // the game root job offers its developer list.
        if (mnWorldCount == 0 && mnDone == 0) {
          OSReport("UTGame: the disc has no world; the game world root ends\n");
          mnDone = 1;
        }
        return;
      }
      CreateGameManagers(0);
      {
        const ScreenWorldDesc* world = ScreenWorld();
        std::snprintf(mazCityPath, sizeof(mazCityPath), "%.127s", world->path);
        std::snprintf(mazCityFile, sizeof(mazCityFile), "%.127s", world->file);
        // The credits record carries no ambient colour: the title's stays.
        if (world != mpCreditsWorld) {
          const f32 ambient[3] = {world->r.get(), world->g.get(), world->b.get()};
          LightMgr::SetAmbientColor(ambient);
        }
        SetCityData(mazCityPath, mazCityFile);
      }
      mnStateStep = 3;
      return;
    case 3:
      if (!DatabaseAndStreamsReady() && !TitleWaitGivesUp(dt, "the database's loads and the stream files")) return;
      // The player's descriptors are in: checked and fixed up before anything
      // reads them, and its animations answered by the cache from now on.
      DescMgr::Fixup();
      SkelAnimCache::CollectAnim();
      CreateCity();
      mnStateStep = 4;
      return;
    case 4:
      if (PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->Update(dt);
      mnStateStep = 5;
      return;
    default:
      if (!IsQuickBoot() && !FadeReaches(1.0f) && !TitleWaitGivesUp(dt, "the fade to black")) return;
      SwitchState(kTitleStartMission, 0);
      return;
  }
}

void UTGame::SelectTitleWorld() {
  mnChosenTitleWorld = mnTitleWorldCount > 0 ? std::rand() % mnTitleWorldCount : 0;
}

void UTGame::UpdateStateTitleStartMission(float dt) {
  AllowHomeMenu(0);
  SetGameControllerChecks();
  const ScreenWorldDesc* world = ScreenWorld();
  switch (mnStateStep) {
    case 0:
      mbMissionWorld = 0;
      mnStateStep = 1;
      return;
    case 1: {
      const u32 marker = world->startmarker.get();
      mnSkyboxId = world->skydome.get();
      if (mpStartMarker1 != nullptr && mpStartMarker1->InstanceId() != marker) DestroyStartMarker();
      if (marker != 0 && mpStartMarker1 == nullptr) {
        mpStartMarker1 = RomInstanceStr::Create(marker, 0, 0);
        if (mpStartMarker1 == nullptr) {
          // The indexes may not name it yet; without any it never comes.
          if (StreamMgr::isReady() == 0 && !TitleWaitGivesUp(dt, "the stream files' indexes")) return;
          OSReport("UTGame: the start marker %08X is on no stream file\n", marker);
        }
      }
      if (mpStartMarker1 != nullptr && mpStartMarker1->isReady() == 0 &&
          !TitleWaitGivesUp(dt, "the start marker's record")) {
        return;
      }
      mnStateStep = 2;
      return;
    }
    case 2:
      FindStartPos();
      mnStateStep = 3;
      return;
    case 3:
      if (mpCity != nullptr && UTGameCity_IsLoaded(mpCity) == 0 && !TitleWaitGivesUp(dt, "the city's load")) return;
      if (mnSkyboxId != 0 && mpSkydome == nullptr) mpSkydome = new Skydome(mnSkyboxId);
      CreatePlayer();
      ComponentFactoryMgr::Update(0.01f);
      ComponentContainerMgr::Update(0.01f);
      mnStateStep = 4;
      return;
    case 4:
      if (!CityIdle() && !TitleWaitGivesUp(dt, "the city's streaming to end")) return;
      mfStateTimer = 0.0f;
      mnStateStep = 5;
      return;
    case 5:
      // A quick boot goes on as soon as the city is idle.
      if (!CityIdleFor(dt, IsQuickBoot() ? 0.0f : kCitySettleSeconds) &&
          !TitleWaitGivesUp(dt, "the city to settle")) {
        return;
      }
      mnStateStep = 6;
      return;
    case 6:
      // The world is in and settled and the loading screen still shows: its
      // meshes' programs are made now rather than in its first frame, and
      // the heaps and the driver's memory made ready for its frames.
      ShaderWarm_LoadedMeshes();
      gx::LevelLoaded();
      mnStateStep = 999;
      return;
    default:
      if (ComponentContainer* camera = ComponentContainerMgr::FindContainer(world->camera.get())) {
        camera->SendMsg(kStartMessage, 0);
      } else if (world->camera.get() != 0) {
        OSReport("UTGame: the world's camera object 0x%08X is not in the city; nothing starts it\n",
                 static_cast<unsigned>(world->camera.get()));
      }
      if (mbCredits != 0) ScrollCredits::Create();
      SetFade(1.0f, IsQuickBoot() ? -1000.0f : -kTitleFadeRate);
      SwitchState(kTitlePreRunMission, 0);
      return;
  }
}

void UTGame::UpdateStateTitlePreRunMission(float dt) {
  AllowHomeMenu(0);
  SetControllerChecks(0, 0, 0, 0);
  if (mnStateStep == 0) {
    SetVolumeFactor(1.0f);
    if (Overlay::IsPaused() != 0) Overlay::ExitRunUser(nullptr);
    const ScreenWorldDesc* world = ScreenWorld();
    OSReport("UTGame: the %s world %s/%s runs\n", mbCredits != 0 ? "credits" : "title", mazCityPath, mazCityFile);
    const V_t* spot = PlayerMgr::GetPos(0);
    mbTitleSpotKnown = spot != nullptr ? 1 : 0;
    mnTitleHeroStep = 0;
    if (spot != nullptr) mvTitleSpot = *spot;
    if (world != nullptr && world->music.get() != 0) MusicMgr::PlayMusic(static_cast<int>(world->music.get()), 1, -1.0f);
    mnStateStep = 1;
    return;
  }
  UpdateWorld(dt);
  if (!FadeReaches(0.0f) && !TitleWaitGivesUp(dt, "the fade in")) return;
  SwitchState(mbCredits != 0 ? kCreditsRunMission : kTitleRunMission, 0);
}

void UTGame::UpdateStateTitleRunMission(float dt) {
  // The title waits for the game state (its save dialogs); a quick boot's
  // check of the save data runs on behind the title, whose world is not held
  // for it, but no menu opens before it is done.
  const bool idle = GameState::isIdle() != 0;
  if (!idle && !IsQuickBoot()) return;
  NoteTitleReached();
  AllowHomeMenu(1);
  SetGameControllerChecks();
  // The press is read before the world's frame, whose player may take it.
  Input* pad = mpActiveController != nullptr ? mpActiveController : Sys_Inputs;
  const bool menuPressed = Pressed(pad, kButton7);
  // The title runs: a second player kept from the game before comes in.
  PlayerMgr::StartExpectedJoin();
  UpdateWorld(dt);
  UpdateTitleHero(dt);
  if (!idle) return;
  if (Overlay::IsPaused() == 0) {
    if (menuPressed) Overlay::RunUser(kTitleMenuFn, 1, 1, 0);
    return;
  }
  // The menu runs: its requests are acted on.
  MissionMgr::Update(dt);
  const u32 requests = mnWorldRequests;
  const u32 before = mnState;
  if (requests & kRequestNewGame) {
    SwitchState(kTitleEndToNewGame, 0);
  } else if (requests & kRequestResumeGame) {
    SwitchState(kTitleEndToLoadGame, 0);
  } else if (requests & kRequestCredits) {
    SwitchState(kTitleEndToCredits, 0);
  }
  // The title's teardown draws no world, and the last picture it draws stays
  // on screen until the next world's: the menu goes with the title now, not
  // in the menu's own update a frame later, so that it is not seen over the
  // black (the menu's update still closes it and gives the game back).
  if (mnState != before) Overlay::RemoveAllElements();
}

void UTGame::RenderStateTitleMissionLoading() {
  if (mbCredits == 0) Overlay::RenderTitle(0);
  RenderObj_AddCB(17, 0, RenderLoadingCB, this, nullptr);
}

bool UTGame::TitleScreenStands() const {
  if (mnState != kTitlePreRunMission && mnState != kTitleRunMission) return true;
  if (mbTitleSpotKnown == 0) return true;
  // Player 2, while in the world, stands there too (it comes in beside
  // player 1, within the spot's reach).
  for (int player = 0; player < 2; ++player) {
    if (player == 1 && PlayerMgr::GetPlayer(1) == nullptr) break;
    const V_t* at = PlayerMgr::GetPos(player);
    if (at == nullptr) continue;
    const float dx = at->x - mvTitleSpot.x, dz = at->z - mvTitleSpot.z;
    if (dx * dx + dz * dz > kTitleSpotRadius * kTitleSpotRadius) return false;
  }
  return true;
}

// The title's pictures belong to the title screen: players who walk off
// into the city (a minigame, the yard, the gate) play without the name and
// its prompt over the play; back at the spot the title stands again, with a
// second player who joined too (after the title menu, the credits or the
// join itself).
void UTGame::RenderStateTitleMission() {
  if (mbCredits != 0) {
    ScrollCredits::Render();
  } else if (TitleScreenStands()) {
    Overlay::RenderTitle(mnState == kTitleRunMission ? 1 : 0);
  }
  RenderGameRunning();
}

void UTGame::UpdateStateTitleEndToWorldSelect(float dt) {
  if (internalUpdateTitleEnd(dt) != 0) SwitchState(kWorldSelect, 0);
}

void UTGame::UpdateStateTitleEndToMinigame(float dt) {
  if (internalUpdateTitleEnd(dt) == 0) return;
  mnSelectedWorld = mnMinigameWorld;
  mnMinigameWorld = 0;
  const WorldDesc* world = GetWorld(mnSelectedWorld);
  const u32 mission = world != nullptr ? world->mission.get() : 0;
  MissionMgr::NewMissionGameState(mission);
  if (mission != 0) mbMissionWorld = 1;
  SwitchState(kLoadMission, 0);
}

void UTGame::UpdateStateTitleEndToTitle(float dt) {
  if (internalUpdateTitleEnd(dt) != 0) SwitchState(kTitleLoadTitle, 0);
}

void UTGame::UpdateStateTitleEndToCredits(float dt) {
  if (internalUpdateTitleEnd(dt) == 0) return;
  mbCredits = 1;
  SwitchState(kTitleLoadTitle, 0);
}

void UTGame::UpdateStateTitleEndToBootMovies(float dt) {
  if (internalUpdateTitleEnd(dt) != 0) SwitchState(kMovies, 0);
}

void UTGame::UpdateStateCreditsRunMission(float dt) {
  if (GameState::isIdle() == 0) return;
  AllowHomeMenu(1);
  SetGameControllerChecks();
  Input* pad = mpActiveController != nullptr ? mpActiveController : Sys_Inputs;
  switch (mnStateStep) {
    case 0: {
      ScrollCredits::Update(pad, dt);
      UpdateWorld(dt);
      const bool ended = ScrollCredits::IsDone();
      if (!ended && !Pressed(pad, kButton7 | kButton2)) return;
      if (mbGameOver != 0) {
        mbGameOver = 0;
        mbCredits = 0;
        if (IsFunction(kCreditsGameOverFn)) Overlay::RunUser(kCreditsGameOverFn, 0, 0, 0);
        CallWithNumber(kCreditsEndedFn, ended ? 1.0f : 0.0f);
        ScrollCredits::Destroy();
        mnStateStep = 1;
        return;
      }
      OSReport("UTGame: the credits %s\n", ended ? "rolled to their end" : "were cut short");
      mbCredits = 0;
      ScrollCredits::Destroy();
      SwitchState(mbCreditsEndMission != 0 ? kTitleEndToLoadGame : kTitleEndToTitle, 0);
      return;
    }
    case 1:
      // The script function "endcredits" moves the step on: the game-over
      // function's menu calls it. A disc without that function has nothing
      // that would, and goes on at once.
      UpdateWorld(dt);
      if (!IsFunction(kCreditsGameOverFn)) mnStateStep = 2;
      return;
    default:
      if (IsFunction(kCreditsAfterEndFn)) DScriptMgr::Call(kCreditsAfterEndFn, 0, -1);
      SwitchState(mbCreditsEndMission != 0 ? kTitleEndToLoadGame : kTitleEndToTitle, 0);
      return;
  }
}

void UTGame::RenderStateCredits() {
  RenderGameRunning();
  ScrollCredits::Render();
}
