// The player manager: the people the players steer and the cameras that look
// at them. It makes player 1 when a world is entered, keeps the point the
// cameras and the streaming follow, updates the players and the active
// camera once a frame, switches cameras (behind the overlay's fade when one
// is set), moves the sound listener with the camera and keeps the count of
// lives. Scripts see it as the global table "playermgr"
// (playermgr_script.cpp).
//
// A second player joins on the second controller (playermgr_join.cpp). The
// players' prompts show through the overlay (a hook the game installs).
//
// Camera mode 0 is the rail camera, mode 2 the aim camera (player/cameraaim.h).
#pragma once

#include "core/crc32.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/bigendian.h"
#include "host/types.h"
#include "player/viewrules.h"

struct CamGame;
struct Input;
struct RomInstance;
class Player;
class PersonSim;
class BaseCamera;
class CameraRail;
class CameraFixed;
class CameraAim;

namespace Halvoran::Sound {
class SoundListener;
}
namespace VM {
struct VMObject;
}

// The "playermgr" descriptor (68 bytes; the colours are 0..1 after the fix-up).
struct PlayerMgrDesc {
  be_f32 camerainitpos[3];
  be_f32 p2relativepos[3];
  be_f32 camfovratio;
  be_f32 createplayerdis;
  be_f32 maxdissq;
  be_s32 isdebugrender;
  be_s32 lifecount;
  be_f32 p1color[3];
  be_f32 p2color[3];
};
static_assert(sizeof(PlayerMgrDesc) == 68);

bool PlayerMgrDesc_Register();
void PlayerMgrDesc_Fixup(void* record);

class PlayerMgr : public HeapAllocated {
 public:
  static constexpr u32 kNameId = Halvoran::Crc32("playermgr").Value();
  static constexpr u32 kRecordSize = 8;
  static constexpr int kCameraModeRail = 0;
  static constexpr int kCameraModeAim = 2;
  static constexpr u32 kJoined = 6;  // the last join state

  static PlayerMgr* mpPlayerMgr;     // null before Create
  static int mvStartingPlayerCount;  // players the next world starts with

  static void Create();
  static void Destroy();
  // Player 1 at the start record, its cameras and the sound listener.
  // titleFlag: the title world (no second player from a saved game);
  // creationFlagB goes to the body. Nothing when two players exist.
  static void CreatePlayer(const RomInstance* start, const RomInstance* unused1, const RomInstance* unused2,
                           int playerDesc, int titleFlag, int creationFlagB);
  static void DestroyPlayer();
  // The world's start sequence is ready for the player 2 it expects (a
  // second player kept from the world before, or a saved two-player game):
  // the join starts without a press.
  static void StartExpectedJoin();
  // Once a frame in the world update, after the persons, with the
  // controllers of player 1 and player 2 (null when absent). Without a
  // controller for player 1 (the title road chooses none) the system pad
  // plays.
  static void Update(Input* pad1, Input* pad2, float dt);
  static void Render();
  static void SetDontRender(int hide);

  static BaseCamera* GetBaseCamera();
  // The active camera's record: what the renderer draws with when no
  // cutscene camera plays.
  static CamGame* GetNimbraCamera();
  // Null while there is no active camera.
  static CameraAim* GetAimCamera();
  static int GetCameraMode();
  static CameraRail* GetRailCamera();
  static CameraFixed* GetFixedCamera();
  // Settles the active camera (an update without input of 0.2 s).
  static void InitCamera();
  static void SetSwitchCamMode(int mode, int force);
  static void SwitchCamModeNow(int mode);
  // Makes a camera active at once (the script function setcameramode).
  static void SetActiveCamera(BaseCamera* camera);

  static PersonSim* GetPersonSim(int n);
  static Player* GetPlayer(int n);
  // n = -1: the camera target while a player exists; else player n's position.
  static const V_t* GetPos(int n);
  static const V_t* GetVel(int n);
  static const Mtx_t* GetMtx(int n);
  static void Beam(const V_t* pos, float angle, int n);
  // Both players to a place: player 1 to pos facing angle, player 2 (when
  // there is one) beside him as a join places him (p2relativepos by that
  // facing), the view they share cut to them there.
  static void BeamPlayers(const V_t* pos, float angle);
  // Where player 2 stands beside player 1 at pos facing angle.
  static V_t BesidePlayer1(const V_t& pos, float angle);
  static void SetMovementLocked(int locked);
  static int EnterCutsceneMode(const V_t* pos, float angle, int beam, int n);
  static void ExitCutsceneMode(const V_t* pos, float angle, int beam, int n);
  static void CustomizationSetup(int step);
  // Both customisation flags are up.
  static bool IsCustomizing() {
    return mpPlayerMgr != nullptr && mpPlayerMgr->mbCustomizing != 0 && mpPlayerMgr->mbCustomizationStaged != 0;
  }
  // After player 1 was beamed: recorded and spawn positions from it.
  static void ReflashSpawnPos();
  static void UpdateGameState();
  // The players other than one being removed.
  static int EffectivePlayerCount();

  // What a player does to the active camera.
  static void CameraAction(int action);
  static void CameraReset(int n);
  // A player was beamed: the active camera follows it and snaps, unless the
  // beam moved one of two players alone (the view they share stays).
  static void PlayerBeamed(Player* player, bool alone = false);
  // The player whose slingshot takes the aim camera next: the camera hangs
  // from that player's body and turns with that player's stick until the
  // view goes back to mode 0's camera, when it is player 1's again.
  static void SetAimPlayer(const Player* player);

  // Script table "playermgr" (playermgr_script.cpp).
  static void RegisterTalmyr();
  static void ReleaseTalmyr();

  u8 mbInGame = 0;               // set by the world root before CreatePlayer for a mission
  u8 mbPlayer2 = 0;              // player 2 expected or joined
  u8 mbJoinAtStart = 0;
  u8 mbRemovePlayer2 = 0;
  // The join took the overlay's pause while player 2 comes in (the pause
  // menu would build the HUD again that the join waits to see go); it is
  // given back when the join ends, however it ends.
  u8 mbJoinHoldsPause = 0;
  s8 mnLives = 0;
  // A count of lives as the manager keeps it: held to the range of its byte
  // (a saved word or a script's sum past it would wrap round to a count of
  // the other sign).
  static s8 LivesOf(s64 count);
  s8 mnPlayerCount = 0;
  u8 mbStartingCountChanged = 0;  // read and cleared by the world root
  // The customisation's two flags: the first is up while a customisation of
  // the player runs, the second is raised by the world root at its stage 3;
  // the mission does not start while both are up (IsCustomizing).
  u8 mbCustomizing = 0;
  u8 mbCustomizationStaged = 0;
  V_t mvCameraTarget{0, 0, 0};
  u32 mnPlayerDescId = 0;
  u32 mnJoinState = 0;
  V_t mvRecordedPos{0, 0, 0};
  V_t mvSpawnPos{0, 0, 0};
  // The frames a join has found the spot for player 2 blocked, and how many
  // it tries the two remembered spots before it lifts one.
  u32 mnSpawnTries = 0;
  static constexpr u32 kSpawnTriesInPlace = 8;
  f32 mfRecordedHealth = 0;
  const PlayerMgrDesc* mpDesc = nullptr;
  BaseCamera* mpActiveCamera = nullptr;
  CameraRail* mpRailCamera = nullptr;
  CameraFixed* mpFixedCamera = nullptr;
  CameraAim* mpAimCamera = nullptr;
  s8 mnCameraMode = 0;
  // The camera mode 0 gives the view back to: the one that had it when the
  // aim camera took it (null: the rail camera).
  BaseCamera* mpViewBeforeAim = nullptr;
  // The view has just come back from the aim camera: the camera it came to
  // is cut to its place in its next update.
  u8 mbCutOnReturn = 0;
  // A player beamed (not alone) with the follow view active: it is placed
  // behind the point it follows in its next update.
  u8 mbPlaceViewAfterBeam = 0;
  // The aim camera had the view in the frame before (the renderer's eye is
  // still its eye).
  u8 mbAimWasShown = 0;
  // The player the aim camera hangs from (0 or 1; SetAimPlayer).
  s8 mnAimPlayer = 0;
  u8 mbSwitchPending = 0;
  u8 mbSwitchWithoutFade = 0;
  u8 mbSwitchWaitingForFade = 0;
  Halvoran::Sound::SoundListener* mpSoundListener = nullptr;
  Player* mapPlayers[2] = {nullptr, nullptr};
  // The follow view's rules, judged every frame it has the picture.
  viewrules::Check mViewRules;
  long mnViewFrame = 0;
  // What the judge of the view's rules needs of the frames before: the
  // camera that had the picture, whether a cutscene played, whether a
  // player was beamed since.
  const BaseCamera* mpJudgedCamera = nullptr;
  u8 mbBeamedSinceJudged = 0;

 private:
  PlayerMgr();
  void UpdateInternal(Input* pad1, Input* pad2, float dt);
  // Both players with the camera between them (playermgr_join.cpp).
  void UpdateTwoPlayers(Input* pad1, Input* pad2, float dt);
  // One step of the join machine (mnJoinState).
  void UpdateJoin(Input* pad2);
  void PlaceSecondPlayer();
  void HoldPauseForJoin();
  void GiveBackJoinPause();
  // No player 2 expected any more: the join machine waits for a press again
  // and the pause a join held is given back.
  void ForgetSecondPlayer();
  // The aim camera back on player 1's body.
  void AimCameraToPlayer1();
  void UpdateCameraSwitch();
  // Steps 2 to 4 of the frame: a pending switch, then the active camera
  // follows player 1 (steered unless noInput).
  // True when the camera took its step.
  bool UpdateActiveCamera(bool noInput, float dt);
  // The view's rules on the picture the follow view just made.
  void JudgeView(float dt);
  // The point the view two players share follows: between them where both
  // can be shown, else player 1 (playermgr_join.cpp).
  V_t SharedTarget(const V_t& eye);
  V_t SharedTarget(const V_t& eye, f32 d1, f32 d2);
  // The shared view follows player 1 because his chest would leave the
  // picture aimed between them (kept from frame to frame: see SharedTarget),
  // and the share of the half field of view his chest must come inside to
  // go back between them.
  bool mbSharedOnPlayer1 = false;
  // A solid stands between the two players, as last judged with both on
  // the ground (see SharedTarget).
  bool mbSharedSolidBetween = false;
  static constexpr f32 kSharedBackShare = 0.75f;
  // The farthest the shared point moves in a frame of its own accord, in
  // metres (see GlideToward).
  static constexpr f32 kSharedPointGlide = 1.0f;
  static V_t GlideToward(const V_t& from, const V_t& to);
  void ApplyCameraMode();
  void GiveViewBackFromAim();
  V_t SharedViewEye() const;
  void DeleteCameras();
};

extern VM::VMObject* PlayerMgr_pClassTable;
