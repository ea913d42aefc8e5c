// The player's hooks: options, cutscenes, rumble and camera shake of tagged
// objects, voices, the scan's objects, the push box's drawing, and the player
// manager's fades, cameras, dressing scripts and second player.
#include "game/layerhooks_parts.h"

#include "ai/aispatialmgr.h"
#include "ai/aivomanager.h"
#include "components/playerobjectcalls.h"
#include "components/pushboxstepcomponent.h"
#include "components/triggertags.h"
#include "character/personsim.h"
#include "entity/componentcontainer.h"
#include "game/boot_all.h"
#include "game/cutsceneingamemgr.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "game/timescale.h"
#include "player/playerhooks.h"
#include "player/playerinput.h"
#include "player/playerobjects.h"
#include "player/playermgrhooks.h"
#include "render/components/mesheffectcomponents.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/overlay.h"
#include "ui/overlaydesc.h"
#include "ui/playerinteracttext.h"

void LayerHooks_InstallPlayer() {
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
      },
      // A modal menu (the title's, its keyboard and save dialogs, the slots'
      // reading for its load) takes the presses, also in the frame it closes;
      // so does a save dialog waiting for an answer outside the menus (the
      // start's check of the save data, a checkpoint's question over a saved
      // game), also in the frame its answer is given.
      [] { return Overlay::IsMenuModal() != 0 || GameState::SaveDialogHoldsPlayers() != 0 ? 1 : 0; }};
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
  // The frame the traces write on their lines (the one being run).
  PlayerMgr_SetGameFrameHook([] { return static_cast<long>(Brontavel_FramesRun()) + 1; });
  PersonSim_SetRumbleHook([](PlayerInput* input, float length, float force) { input->Rumble(length, force); });
  // A balancing player's body stands while the controls are held, by the
  // player's own test.
  PersonSim_SetControlsHeldHook(Player_InterfaceHoldsControls);
}
