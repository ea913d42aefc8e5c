// The in-game cutscene player: plays the cutscenes staged in the running
// world (objects with a cutscene component, player/cutscenecomponent.h),
// one at a time with one queued behind it. While one plays the game's view
// is its cameras' (blended in from and back to the player's camera), the
// overlay shows letterbox bars and fades, the player may pause or skip, and
// the rest of the game asks whether a cutscene plays, whether weapons are
// allowed and whether the player keeps control. Scripts see the global
// `cutscene` with isplaying().
//
// States: 2 idle (initial); Start enters 0 starting; 0 -> 1 playing when the
// player, the fade and the actors are ready and no loading screen is up (a
// cutscene started as its world comes in waits behind the screen); 1 -> 3 held while the
// cutscene's actors wait for an animation, and back; a stop that fades out
// first goes 1 -> 4 and stops again when the screen is dark; a stop enters 6
// ending (immediate: 2); 6 -> 2 when the actors are done, the queue is
// served and the bars are gone (a queued cutscene restarts at 0).
#pragma once

#include "host/types.h"

class ActorComponent;
class CameraComponent;
class CutsceneComponent;
class PersonSim;
struct CamGame;
struct Input;

class CutSceneInGameMgr {
 public:
  static constexpr int kMaxCameras = 20;
  static constexpr int kMaxActors = 20;
  enum State : s8 { kStarting = 0, kPlaying = 1, kIdle = 2, kHeld = 3, kFadingOut = 4, kEnding = 6 };

  static CutSceneInGameMgr* mpMgr;

  static void Create();
  static void Destroy();
  static void Start(CutsceneComponent* c);
  static void Stop(int immediate, CutsceneComponent* which);
  // Once a world update, with the active controller and player 2's.
  static void Update(Input* input1, Input* input2, float dt);
  // The cutscene's view, or null (the game renders from the player's camera).
  static CamGame* GetCamera();
  static int IsPlaying();
  // A cutscene is current (from its start until its ending completes).
  static bool IsCurrent() { return mpMgr != nullptr && mpMgr->mpCutscene != nullptr; }
  static int IsWeaponsDisabled();
  static int IsPlayerControl();
  // The player paused or resumed during a cutscene.
  static void DoPause();
  // B on a cutscene the player paused: a skippable one is resumed and
  // skipped at its next update (true); any other stays paused (false).
  static bool SkipPaused();
  // The skip prompt and the two cutscene messages of the overlay.
  static void PassRenderInfoToOverlay();
  static int PersonIsIdleCB(void* mgr, PersonSim* person);

  CutsceneComponent* mpCutscene = nullptr;
  s32 mnCameras = 0;
  CameraComponent* mapCameras[kMaxCameras] = {};
  s32 mnActors = 0;
  ActorComponent* mapActors[kMaxActors] = {};
  s32 mbHold = 0;
  s32 mbSkipRequested = 0;
  s32 mbBlendingOut = 0;
  s8 mnState = kIdle;
  s8 mbPlayerReady = 0;
  f32 mfBlendTime = 0.0f;
  f32 mfBlendOutTime = 0.0f;
  f32 mfStateTime = 0.0f;
  CamGame* mpBlendCamera = nullptr;
  CamGame* mpLastView = nullptr;
  CamGame* mpConvertedCamera = nullptr;
  CamGame* mpView = nullptr;
  s32 mnLastCamera = 0;
  u8 mabCursorEnable[2] = {};
  // The cutscene waiting behind the playing one; its container is locked
  // while it waits.
  s32 mbQueued = 0;
  CutsceneComponent* mpQueued = nullptr;
  // The halo trails were reset for the current cut.
  bool mbTrailsReset = false;
  // The sounds were paused by the player's pause.
  bool mbSoundsPaused = false;

 private:
  CutSceneInGameMgr();
  ~CutSceneInGameMgr();
  void StartCutscene(CutsceneComponent* c);
  void StopCutscene(int immediate, CutsceneComponent* which);
  void UpdateStates(Input* input1, Input* input2, float dt);
  void UpdateStarting(float dt);
  void UpdatePlaying(Input* input1, Input* input2, float dt);
  void UpdateEnding();
  void UpdateTrailsAndBars(float dt);
  CamGame* View();
  void ReleaseSounds();
  // Lets go of the waiting cutscene and its container's lock.
  void DropQueued();
};
