#include "game/layerhooks.h"

#include <cmath>

#include "ai/aihooks.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "ai/aivomanager.h"
#include "character/datasetfixups.h"
#include "core/hbmlib.h"
#include "character/havoklocomotion.h"
#include "character/havoksplinelocomotion.h"
#include "character/personproxylisteners.h"
#include "components/carryobjectcomponent.h"
#include "components/playerobjectcalls.h"
#include "components/pushboxstepcomponent.h"
#include "components/healthcomponent.h"
#include "components/seekerfume.h"
#include "components/seekerfumemgr.h"
#include "components/triggertags.h"
#include "components/zonelist.h"
#include "entity/componentcontainer.h"
#include "components/zoneproperties.h"
#include "game/aiinteract.h"
#include "game/componentfactories.h"
#include "game/gamestate.h"
#include "physics/explosioncomponent.h"
#include "player/cutscenehooks.h"
#include "player/playerhooks.h"
#include "player/playerobjects.h"
#include "player/playerinput.h"
#include "player/playermgr.h"
#include "player/playermgrhooks.h"
#include "game/mission.h"
#include "game/zonehooks.h"
#include "game/timescale.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "components/missioncheckcomponent.h"
#include "game/cutsceneingamemgr.h"
#include "character/personsim.h"
#include "render/datasetfixups.h"
#include "render/decalmgr.h"
#include "render/fontset.h"
#include "render/components/meshcomponent.h"
#include "render/components/mesheffectcomponents.h"
#include "render/homemenu.h"
#include "render/rainmgr.h"
#include "render/texanimmgr.h"
#include "sound/soundmgr.h"
#include "stream/aimapstr.h"
#include "stream/characterentries.h"
#include "stream/meshentryops.h"
#include "stream/textureentryops.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/datasetfixups.h"
#include "stream/icsstr.h"
#include "stream/iopstreamer.h"
#include "stream/rominstance.h"
#include "stream/skelanimstr.h"
#include "stream/texromstr.h"
#include "host/arena.h"
#include "render/lightstate.h"
#include "ui/gltextmgr.h"
#include "ui/overlay.h"
#include "ui/subtitlemgr.h"
#include "ui/playerinteracttext.h"
#include "ui/overlaydesc.h"
#include "ui/overlayhooks.h"
#include "ui/overlay_savegame.h"

void Game_InstallLayerHooks() {
  Render_InstallDatasetFixers();
  Fontset_InstallDatabaseHooks();
  HomeMenu_Install();  // the Home Button Menu draws with the graphics layer
  Character_InstallDatasetFixers();
  Stream_InstallDatasetFixers();
  IopStreamer_InstallDatabaseQueue();
  RomInstanceStr_InstallInstanceSource();
  CityMgrPub_InstallContainerHooks();
  IcsStr_InstallShapeSource();
  AiMapStr_InstallMapCellSource();
  Game_InstallComponentOrder();
  SkelAnimStr_InstallSource();
  CharacterEntries_Install();
  Mesh3dStr_InstallMeshEntryOps();
  TexRomStr_InstallTextureEntryOps();
  // Blasts damage health components and leave decals.
  ExplosionComponent::SetHealthHook(HealthComponent_HitByExplosion);
  ExplosionComponent::SetDecalHook(DecalMgr::AddDecal);
  // Persons' trigger bodies carry zone lists; mirror zones reflect them.
  PersonSim_SetZoneListHooks({ZoneList_Create, ZoneList_Destroy, ZoneList_IsInZone});
  // A zone list's debug listing goes through the text printer, in white.
  ZoneList_SetTextPrinter([](f32 x, f32 y, const char* text) { glTextMgr::print(x, y, 1, 1, 1, 1, 1, "%s", text); });
  PersonSim_SetMirrorPlaneSource(MirrorZone_Plane);
  // Persons turn their heads toward points of interest.
  PersonSim_SetPoiReader(PointOfInterest_ReadForPerson);
  // A person's own container gives off the heat its descriptor names.
  PersonSim_SetHeatSetter(HeatComponent::SetFromPerson);
  // Persons carry objects through their carry-object components.
  PersonSim_SetCarryObjectOps(&CarryObjectComponent::kOps);
  // Map zones set the minimap's range, rail-camera zones the mission's rail
  // camera; ambient-texture zones take their textures from the stream.
  ZoneProperties_SetHooks({
      zonehooks::SetMinimapRange,
      zonehooks::SetRailCamera,
      zonehooks::RestoreRailCamera,
      [](u32 id) -> void* { return TexRomStr::Create(id, 0, 0); },
      [](void* entry) { static_cast<TexRomStr*>(entry)->Delete(0); },
      [](void* entry, LightState* state, void* key) {
        static_cast<TexRomStr*>(entry)->AddResolveCallback(
            [](StreamDataEntry* resolved, void* light) {
              auto* texture = static_cast<TexRomStr*>(resolved);
              if (light != nullptr && texture->GetTexRom() != nullptr)
                static_cast<LightState*>(light)->SetupAmbientTexture(texture->GetTexRom(), texture->mnSize);
            },
            state, host::Arena_ToOffset(key));
      },
      [](void* entry, void* key) { static_cast<TexRomStr*>(entry)->DeleteResolveCallback(host::Arena_ToOffset(key)); },
  });
  // Animated textures stream their frames in as texture entries.
  static const TexAnimMgr::FrameStreams kFrameStreams = {
      [](u32 id) -> void* { return TexRomStr::Create(id, 0, 0); },
      [](void* entry) { static_cast<TexRomStr*>(entry)->Delete(0); },
  };
  TexAnimMgr::SetFrameStreams(&kFrameStreams);
  // Rain asks how fast player 1 runs and whether the player is outdoors.
  RainMgr::SetHooks({
      [](f32* speed) {
        const V_t* v = PlayerMgr::GetVel(0);
        if (v == nullptr) return false;
        *speed = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
        return true;
      },
      [] {
        const CityMgr* city = CityMgrPub_GetCityMgr();
        return city != nullptr && city->IsPlayerOutdoor() != 0;
      },
  });
  // Persons of the movement mode "normal" walk as character proxies, which
  // ask seeker fumes before pushing them; those of the spline mode, and
  // balancing ones, as proxies held near a spline path.
  LocoMotion_SetMakers({CreateHavokLocoMotion, CreateHavokSplineLocoMotion});
  PersonProxy_SetSeekerFumeHook(SeekerFume_HitPerson);
  // Seeker fumes die when a cutscene disables weapons.
  SeekerFumeMgr::SetWeaponsDisabledHook(CutSceneInGameMgr::IsWeaponsDisabled);
  // Meshes draw without their lights while the interface holds the game.
  MeshComponent::spIsGameLocked = [] {
    return Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnState == Overlay::STATE_GAME_LOCK ? 1 : 0;
  };
  // The overlay's profile reload steps through the game state's memory-card
  // calls; movies play in the console's language.
  Overlay_SetGameHooks({GameState::McStatusLoading, GameState::McStatusNewGame, GameState::IsSaveStatusOK,
                        GameState::McLoadGlobal, GameState::isIdle, GameState::CancelGlobal,
                        [] { return static_cast<int>(GameState::Language()); }});
  // The save, load and options screens read and change the game state.
  static const OverlaySaveGameHooks kSaveGameHooks = {
      GameState::NumSaveHeaders,
      GameState::GetSaveNameString,
      GameState::isSaveUsed,
      GameState::GetSaveDescID,
      GameState::GetSaveGameName,
      GameState::GetDefaultSaveString,
      [](unsigned slot, const char* name) {
        GameState::FlushGame();
        GameState::FlushMission();
        GameState::FlushOptions();
        GameState::FlushHeader(slot);
        GameState::SetProfile(name, static_cast<int>(slot));
        GameState::SetDefaultSaveString(name);
        GameState::CommitGame(0);
        GameState::CommitOptions();
        GameState::McSave(slot, 1);
        return GameState::IsSaveStatusOK();
      },
      GameState::SetDefaultSaveString,
      GameState::SetDefaultSaveDescription,
      GameState::SetCurrentSaveIndex,
      GameState::DeleteProfile,
      GameState::isVibrationOn,
      GameState::VibrationSet,
      GameState::VolumeBgm,
      GameState::VolumeBgmSet,
      GameState::VolumeSfx,
      GameState::VolumeSfxSet,
      GameState::VolumeVo,
      GameState::VolumeVoSet,
      GameState::AudioOutput,
      GameState::AudioOutputSet,
      GameState::isSubtitlesDisplayed,
      GameState::DisplaySubtitlesSet,
      GameState::AudioDefaultsRestore,
      [] { return static_cast<int>(GameState::Language()); },
      [](int language) { GameState::LanguageSet(static_cast<TextLanguage_t>(language)); },
      GameState::SetStringLoadedCB,
  };
  Overlay_SetSaveGameHooks(kSaveGameHooks);
  // The home menu asks the overlay for the cursors and its ban icon.
  static const HBMOverlayHooks kHomeMenuOverlay = {Overlay::GetCursorEnable, Overlay::LoadHBMBanIcon,
                                                   Overlay::FreeHBMBanIcon, Overlay::SetHBMBanIconAlpha};
  HBMSetOverlayHooks(&kHomeMenuOverlay);
  // The menu pauses the game's sounds while it is open, resumes them when the
  // game goes on and stops them (the music too) before a reset or a return
  // to the console's menu.
  static const HBMSoundHooks kHomeMenuSound = {
      [] {
        if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->PauseAllSounds(1);
      },
      [] {
        if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->ResumeAllSounds();
      },
      [] {
        if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->StopAll();
      }};
  HBMSetSoundHooks(&kHomeMenuSound);
  // The player reads the aim option, the cutscenes, the overlay's user bits
  // and tagged objects' rumble and camera shake, and speaks through the
  // voice-over manager; a person's rumble goes to the player's controller.
  static const PlayerHooks kPlayerHooks = {
      GameState::AimDeadZone, CutSceneInGameMgr::IsPlaying, CutSceneInGameMgr::IsPlayerControl,
      [] { return Overlay::mpOverlay != nullptr ? Overlay::mpOverlay->mvUserBits : 0u; },
      [](ComponentContainer* container, const V_t* position) {
        auto* rumble = container != nullptr
                           ? static_cast<RumbleComponent*>(container->GetComponentByType(RumbleComponent::kType))
                           : nullptr;
        return rumble != nullptr ? rumble->CalculateRumbleStrength(position) : -1.0f;
      },
      [](ComponentContainer* container, float* strength, float* time) {
        auto* shake = container != nullptr ? static_cast<CameraShakeComponent*>(
                                                 container->GetComponentByType(CameraShakeComponent::kType))
                                           : nullptr;
        if (shake == nullptr) return 0;
        *strength = shake->GetStrength();
        *time = shake->GetTime();
        return 1;
      },
      [](const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done, int positional,
         int queue) {
        if (queue != 0) {
          AiVoManager::QueuePlay(speaker, owner, lookup, line, true);
        } else {
          AiVoManager::Play(speaker, owner, lookup, line, done, positional != 0);
        }
      },
      [](const V_t* speaker) {
        AiVoManager::FlushQueue(speaker);
        AiVoManager::Stop(speaker);
      },
      AiVoManager::IsVoPlaying,
      // Enemies of the player's faction.
      [](const V_t* position, float radius) {
        constexpr u32 kPlayerGroup = 0x40000000u;  // the trigger group "player" (bit 30)
        return AiSpatialMgr::IsPositionClearOfEnemies(position, radius, kPlayerGroup);
      },
      [](int player) {
        if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mnInteractingPlayer = static_cast<s32>(player);
      }};
  Player_SetHooks(&kPlayerHooks);
  // The player's scan finds interaction points, push boxes and animation
  // controls through their library.
  Player_SetObjectHooks(Components_PlayerObjectHooks());
  // A push box draws its mesh, tilted as it tips, through its container's
  // mesh rotate component.
  PushBoxStepComponent::SetVisualMtxSetter(
      [](Component* c, const Mtx_t* m) { static_cast<MeshRotateComponent*>(c)->SetVisualMtx(m); });
  // The player manager's camera switches fade the overlay, its cameras keep
  // moving in a frozen game, the mission's scripts dress the players, and a
  // second player joins only when the overlay lets it.
  static const PlayerMgrHooks kPlayerMgrHooks = {
      [] { return TimeScale::mvMultiplier; },
      [] { return TimeScale::mvUnscaledDelta; },
      [] { return Overlay::mpOverlay != nullptr ? Overlay::mpOverlay->mfFadeAmount : 0.0f; },
      [](float rate) {
        if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mfFadeRate = rate;
      },
      [] {
        const Overlay* o = Overlay::mpOverlay;
        return o != nullptr && o->mpDesc != nullptr ? o->mpDesc->camswitchfadingtime.get() : 0.0f;
      },
      [] { return Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnState == Overlay::STATE_GAME_LOCK ? 1 : 0; },
      [](u32 which, int step) {
        if (!VM::IsCreated()) return;
        // Without a mission the world's own function of that name (when the
        // disc's scripts have one) prepares the players.
        const MissionDesc* mission = MissionMgr::GetCurrentMissionDesc();
        const u32 fn = mission == nullptr                                  ? which
                       : which == Halvoran::Crc32("player2create").Value() ? mission->player2create.get()
                                                                           : mission->player1create.get();
        if (fn == 0 || VM::GetVar(fn) == nullptr || VM::GetVar(fn)->type != VM::TYPE_FUNCTION) return;
        VM::SetNumber(&VM::mpStack[VM::mnSafeStackIndex], static_cast<float>(step));
        DScriptMgr::DelayedCall(fn, 1, VM::mnSafeStackIndex);
      },
      [] {
        const Overlay* o = Overlay::mpOverlay;
        return o == nullptr || (o->mbPauseEnabled != 0 && o->mIris.state == OverlayIris::IDLE && o->mfFadeAmount < 1.0f &&
                                o->mfFadeRate == 0.0f)
                   ? 1
                   : 0;
      },
      [](int enabled) {
        if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mbPauseEnabled = static_cast<u8>(enabled != 0 ? 1 : 0);
      },
      [] { return Overlay::IsPreloadFinished(); },
      [] { return Overlay::IsDynArrayCleared(); }, PlayerInteractText::ShowPrompts, PlayerInteractText::Clear};
  PlayerMgr_SetHooks(&kPlayerMgrHooks);
  PersonSim_SetRumbleHook([](PlayerInput* input, float length, float force) { input->Rumble(length, force); });
  // The AI keeps NPCs frozen while a cutscene plays and answers the persons'
  // questions about voices and map sectors.
  // NPCs made for a mission are listed in its ai table.
  static const AiGameHooks kAiHooks = {
      CutSceneInGameMgr::IsPlaying,
      [] { return MissionMgr::GetCurrentMission(); },
      [](Mission* mission, u32 name, VM::VMObject* npcTable) { mission->AddAiTable(name, npcTable); },
      [](Mission* mission, u32 name) { mission->ClrAiTable(name); }, SubtitleMgr::Start, SubtitleMgr::Stop};
  Ai_SetGameHooks(&kAiHooks);
  Game_InstallAiInteractHooks();
  // Cutscene objects start and stop through the cutscene player, a camera's
  // note sets the time scale, and actors find non-player characters by name.
  static const CutsceneHooks kCutsceneHooks = {
      CutSceneInGameMgr::Start, CutSceneInGameMgr::Stop, TimeScale::SetDeltaMultiplier,
      [](u32 name) -> PersonSim* {
        AiNpc* npc = AiSpatialMgr::FindAi(static_cast<int>(name));
        return npc != nullptr ? npc->mVars.mpPersonSim : nullptr;
      },
      [](u32 name, const V_t* position, float angle, int beam) {
        if (AiNpc* npc = AiSpatialMgr::FindAi(static_cast<int>(name))) npc->EnterCutsceneMode(position, angle, beam);
      },
      [](u32 name, const V_t* position, float angle, int beam) {
        if (AiNpc* npc = AiSpatialMgr::FindAi(static_cast<int>(name))) npc->ExitCutsceneMode(position, angle, beam);
      }};
  Cutscene_SetHooks(&kCutsceneHooks);
  // Mission checks compare their mission with the one now running.
  MissionCheckComponent_SetCurrentMissionHook([] {
    const Mission* mission = MissionMgr::GetCurrentMission();
    return mission != nullptr ? mission->mnId : 0u;
  });
  AiNpc_InstallPersonServices();
}
