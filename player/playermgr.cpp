#include "player/playermgr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "character/character.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/descmgr.h"
#include "core/descschema.h"
#include "core/snipsys_wii.h"
#include "core/vecops.h"
#include "entity/instancerecord.h"
#include "entity/persistentstore.h"
#include "host/os.h"
#include "player/basecamera.h"
#include "player/cameraaim.h"
#include "player/cameracost.h"
#include "player/camerafixed.h"
#include "player/camerarail.h"
#include "player/player.h"
#include "player/playerhooks.h"
#include "player/playerinput.h"
#include "player/playermath.h"
#include "player/playermgrhooks.h"
#include "player/viewpeople.h"
#include "player/viewrules.h"
#include "render/core/nimbra.h"
#include "sound/soundlistener.h"
#include "sound/soundmgr.h"

using Halvoran::Math::Vector3;
using Halvoran::Sound::SoundListener;
using Halvoran::Sound::SoundMgr;

PlayerMgr* PlayerMgr::mpPlayerMgr = nullptr;
int PlayerMgr::mvStartingPlayerCount = 1;

namespace {

using namespace playermath;

// The most people whose solids the view's check judges: every person the
// person manager's pools hold.
constexpr int kPeopleJudged = 64;

using MgrD = PlayerMgrDesc;
const DescriptorEntry aPlayerMgrDescriptor[] = {
    DescGroup("settings"),
    DescVector("camerainitpos", offsetof(MgrD, camerainitpos), 0.0f, 5.0f, 0.0f),
    DescVector("p2relativepos", offsetof(MgrD, p2relativepos), 1.1f, 0.0f, 0.0f),
    DescFloat("camfovratio", offsetof(MgrD, camfovratio), 1.0f, 0.1f, 10.0f, 0.0198f),
    DescFloat("createplayerdis", offsetof(MgrD, createplayerdis), 2.2f, 0.5f, 10.0f, 0.019f),
    DescFloat("maxdissq", offsetof(MgrD, maxdissq), 400.0f, 0.5f, 10.0f, 0.019f),
    DescInt("isdebugrender", offsetof(MgrD, isdebugrender), 0, 0.0f, 1.0f, 1.0f),
    DescInt("lifecount", offsetof(MgrD, lifecount), 1, 0.0f, 10.0f, 1.0f),
    DescGroup("activatetext"),
    DescVector("p1color", offsetof(MgrD, p1color), 65.0f, 85.0f, 212.0f),
    DescVector("p2color", offsetof(MgrD, p2color), 162.0f, 28.0f, 49.0f),
};

const PlayerMgrDesc* FindMgrDesc() {
  static PlayerMgrDesc sDefaults{};
  if (DescMgr::mpMgr != nullptr) {
    if (auto* desc = static_cast<const PlayerMgrDesc*>(
            DescMgr::FindName("playermgr", static_cast<int>(PlayerMgr::kNameId)))) {
      return desc;
    }
  }
  OSReport("PlayerMgr: no \"playermgr\" descriptor; its settings are the defaults\n");
  DescMgr::SetDefaults(&sDefaults, aPlayerMgrDescriptor, static_cast<int>(std::size(aPlayerMgrDescriptor)), 0);
  PlayerMgrDesc_Fixup(&sDefaults);
  return &sDefaults;
}

Vector3 ToVector(const V_t& v) { return Vector3(v.x, v.y, v.z); }

// Player 2's place beside player 1: p2relativepos x along its row 0, z back
// along its row 2.
V_t BesidePlayer(const PlayerMgrDesc& desc, const Mtx_t& m) {
  const V_t p = Row(m, 3);
  const f32 x = desc.p2relativepos[0], z = desc.p2relativepos[2];
  return {p.x + x * m.m[0][0] - z * m.m[2][0], p.y + x * m.m[0][1] - z * m.m[2][1],
          p.z + x * m.m[0][2] - z * m.m[2][2]};
}

// Sets the listener from a camera-to-world matrix: position row 3, forward
// row 2, up row 1 (the sound kit's convention).
void PlaceListener(SoundListener* listener, const Mtx_t& m) {
  listener->SetPosition(ToVector(Row(m, 3)), ToVector(Row(m, 2)), ToVector(Row(m, 1)));
}

}  // namespace

bool PlayerMgrDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(PlayerMgr::kNameId), "playermgr", nullptr, PlayerMgrDesc_Fixup,
                               sizeof(PlayerMgrDesc), aPlayerMgrDescriptor,
                               static_cast<int>(std::size(aPlayerMgrDescriptor)), nullptr) != 0;
}

void PlayerMgrDesc_Fixup(void* record) {
  constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
  auto* desc = static_cast<PlayerMgrDesc*>(record);
  for (be_f32& c : desc->p1color) c = c.get() * kByteToUnit;
  for (be_f32& c : desc->p2color) c = c.get() * kByteToUnit;
}

PlayerMgr::PlayerMgr() : mpDesc(FindMgrDesc()) {
  mnLives = static_cast<s8>(mpDesc->lifecount.get());
  u32 size = 0;
  if (const PersistentStore* store = Persistence_GameStore()) {
    if (const auto* record = static_cast<const u8*>(store->Load(kNameId, &size)); record != nullptr && size >= 8) {
      mnLives = LivesOf(host::ReadBig<s32>(record + 4));
    }
  }
}

s8 PlayerMgr::LivesOf(s64 count) { return static_cast<s8>(std::clamp<s64>(count, INT8_MIN, INT8_MAX)); }

void PlayerMgr::Create() {
  if (mpPlayerMgr != nullptr) return;
  mpPlayerMgr = new PlayerMgr;
  RegisterTalmyr();
}

void PlayerMgr::Destroy() {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
  PlayerMgr_ClearPrompts();
  DestroyPlayer();
  ReleaseTalmyr();
  delete mgr;
  mpPlayerMgr = nullptr;
}

int PlayerMgr::EffectivePlayerCount() {
  if (mpPlayerMgr == nullptr) return 0;
  return mpPlayerMgr->mbRemovePlayer2 != 0 ? 1 : mpPlayerMgr->mnPlayerCount;
}

void PlayerMgr::CreatePlayer(const RomInstance* start, const RomInstance*, const RomInstance*, int playerDesc,
                             int titleFlag, int creationFlagB) {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr || start == nullptr || EffectivePlayerCount() >= 2) return;
  if (mgr->mapPlayers[0] == nullptr) {
    const Q_t q{start->rotation[0], start->rotation[1], start->rotation[2], start->rotation[3]};
    const V_t at{start->position[0], start->position[1], start->position[2]};
    Mtx_t m;
    Mtx_QV(&m, &q, &at);
    // Without a mission (the title road) the player is the descriptor "player".
    const int desc = playerDesc != 0 ? playerDesc : static_cast<int>(Player::kNameId);
    const int flagA = mgr->mbInGame != 0 ? 0 : 1;
    mgr->mapPlayers[0] = new Player(m, desc, 1, flagA, creationFlagB);
    if (mgr->mapPlayers[0] == nullptr) return;
    mgr->mnPlayerCount = 1;
    mgr->mfRecordedHealth = mgr->mapPlayers[0]->GetHealth();
    ReflashSpawnPos();
    const Mtx_t* pm = mgr->mapPlayers[0]->GetMtx();
    const Mtx_t playerMtx = pm != nullptr ? *pm : m;
    mgr->mvCameraTarget = Row(playerMtx, 3);
    mgr->mpActiveCamera = nullptr;
    mgr->DeleteCameras();
    mgr->mpRailCamera = new CameraRail(playerMtx);
    if (mgr->mpRailCamera != nullptr) {
      if (const PersonSim* body = mgr->mapPlayers[0]->mpBody; body != nullptr && body->mpDesc != nullptr) {
        mgr->mpRailCamera->SetUpJump(body->mpDesc->jumpspeed, body->mpDesc->doublejumpspeed,
                                     body->mpDesc->groundExtraGravity);
        mgr->mpRailCamera->SetTopSpeed(body->mpDesc->speedMax);
      }
    }
    mgr->mpFixedCamera = new CameraFixed(playerMtx);
    if (PersonSim* body = mgr->mapPlayers[0]->mpBody; body != nullptr) mgr->mpAimCamera = new CameraAim(playerMtx, body);
    mgr->mnAimPlayer = 0;
    mgr->mpActiveCamera = mgr->mpRailCamera;
    if (mgr->mpSoundListener == nullptr && mgr->mpActiveCamera != nullptr) {
      const Mtx_t* c = mgr->mpActiveCamera->GetCamToWorldMtx();
      if (c != nullptr) {
        mgr->mpSoundListener =
            new SoundListener(ToVector(Row(*c, 3)), ToVector(Row(*c, 2)), ToVector(Row(*c, 1)), *Vector3::GetZero());
        if (SoundMgr* sound = SoundMgr::GetIfCreated(); sound != nullptr && mgr->mpSoundListener != nullptr) {
          sound->AddListener(mgr->mpSoundListener);
        }
      }
    }
  }
  if (mgr->mapPlayers[1] == nullptr) {
    mgr->mbPlayer2 = 0;
    if (mvStartingPlayerCount == 2) {
      mgr->mbPlayer2 = 1;
    } else if (const PersistentStore* store = Persistence_GameStore(); store != nullptr && titleFlag == 0) {
      u32 size = 0;
      const auto* record = static_cast<const u8*>(store->Load(kNameId, &size));
      if (record != nullptr && size >= 4 && host::ReadBig<s32>(record) != 0 && Sys_Input2 != nullptr &&
          Sys_Input2->connected != 0) {
        mgr->mbPlayer2 = 1;
        mvStartingPlayerCount = 2;
      }
    }
    mgr->mnPlayerDescId = static_cast<u32>(playerDesc);
  }
}

void PlayerMgr::DeleteCameras() {
  mpViewBeforeAim = nullptr;
  mbCutOnReturn = 0;
  delete mpRailCamera;
  mpRailCamera = nullptr;
  delete mpFixedCamera;
  mpFixedCamera = nullptr;
  delete mpAimCamera;
  mpAimCamera = nullptr;
}

void PlayerMgr::DestroyPlayer() {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
  mgr->mpActiveCamera = nullptr;
  mgr->DeleteCameras();
  if (mgr->mpSoundListener != nullptr) {
    if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->RemoveListener(mgr->mpSoundListener);
    delete mgr->mpSoundListener;
    mgr->mpSoundListener = nullptr;
  }
  for (int i = 1; i >= 0; --i) {
    if (mgr->mapPlayers[i] == nullptr) continue;
    delete mgr->mapPlayers[i];
    mgr->mapPlayers[i] = nullptr;
    --mgr->mnPlayerCount;
  }
  // A join cut short by the world's end (a restart, the mission's end, the
  // title's end) gives the pause back.
  mgr->ForgetSecondPlayer();
}

void PlayerMgr::Update(Input* pad1, Input* pad2, float dt) {
  if (mpPlayerMgr != nullptr) mpPlayerMgr->UpdateInternal(pad1, pad2, dt);
}

// Mode 0: the camera that had the view before the aim took it (the rail
// camera, or the fixed camera a script made active), and the aim bone back
// at rest. Mode 2: the aim camera hanging from the aim bone. Other modes
// leave the active camera.
void PlayerMgr::ApplyCameraMode() {
  if (mnCameraMode == kCameraModeRail) {
    GiveViewBackFromAim();
    if (mpAimCamera != nullptr) mpAimCamera->SetBoneIndex(0);
    // The bone the aim turned back at rest: player 1's, and player 2's when
    // its slingshot had the camera.
    for (int i = 0; i <= mnAimPlayer && i < 2; ++i) {
      if (Player* p = mapPlayers[i]; p != nullptr && p->mpBody != nullptr && p->mpBody->mpCharacter != nullptr) {
        V_t axis{1, 0, 0};
        p->mpBody->mpCharacter->SetBoneRotation(CameraAim::kAimBoneType, 0, &axis, 0.0f, 0.0f);
      }
    }
    AimCameraToPlayer1();
  } else if (mnCameraMode == kCameraModeAim && mpAimCamera != nullptr) {
    if (mpActiveCamera != mpAimCamera) mpViewBeforeAim = mpActiveCamera;
    mpAimCamera->SetBoneIndex(CameraAim::kAimBoneType);
    mpActiveCamera = mpAimCamera;
  }
}

// The view leaves the aim camera for the camera that had it before: that
// camera was left where it stood when the aim took over, so its first frame
// is cut to its place behind the player (UpdateActiveCamera), not flown
// from there.
void PlayerMgr::GiveViewBackFromAim() {
  BaseCamera* back = mpViewBeforeAim != nullptr ? mpViewBeforeAim : mpRailCamera;
  if (back == nullptr) return;
  if (mpActiveCamera == mpAimCamera) mbCutOnReturn = 1;
  mpActiveCamera = back;
}

// The eye of the view the two players share: the renderer's (the last
// frame's), except while the aim camera hangs over one player's shoulder and
// in the frame it gives the view back, when it is the eye of the camera the
// view goes back to (weighed from the aim's eye, the point the cameras
// follow would sit on the aiming player, and the shared view would come
// back to him alone and jump to the other one a frame later).
V_t PlayerMgr::SharedViewEye() const {
  if (mpActiveCamera != nullptr && (mpActiveCamera == mpAimCamera || mbAimWasShown != 0)) {
    const BaseCamera* back = mpViewBeforeAim != nullptr ? mpViewBeforeAim : mpRailCamera;
    if (back != nullptr && back->GetCamToWorldMtx() != nullptr) return Row(*back->GetCamToWorldMtx(), 3);
  }
  return Nimbra_CamEye;
}

void PlayerMgr::UpdateCameraSwitch() {
  if (mbSwitchPending != 0) {
    const f32 fadeTime = PlayerMgr_CamSwitchFadeTime();
    if (fadeTime > 0.0f && mbSwitchWithoutFade == 0) {
      PlayerMgr_SetFadeRate(1.0f / fadeTime);
      mbSwitchWaitingForFade = 1;
    } else {
      ApplyCameraMode();
    }
  }
  if (PlayerMgr_FadeAmount() == 1.0f && mbSwitchWaitingForFade != 0) {
    mbSwitchWaitingForFade = 0;
    const f32 fadeTime = PlayerMgr_CamSwitchFadeTime();
    if (mbSwitchWithoutFade == 0 && fadeTime > 0.0f) PlayerMgr_SetFadeRate(-1.0f / fadeTime);
    ApplyCameraMode();
  }
}

void PlayerMgr::AimCameraToPlayer1() {
  mnAimPlayer = 0;
  if (mpAimCamera != nullptr && mapPlayers[0] != nullptr && mapPlayers[0]->mpBody != nullptr) {
    mpAimCamera->mpBody = mapPlayers[0]->mpBody;
  }
}

void PlayerMgr::SetAimPlayer(const Player* player) {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr || player == nullptr || player->mpBody == nullptr) return;
  const int n = player == mgr->mapPlayers[1] ? 1 : 0;
  if (player != mgr->mapPlayers[n]) return;
  CameraAim* aim = mgr->mpAimCamera;
  if (aim != nullptr && aim->mpBody != player->mpBody) {
    aim->mpBody = player->mpBody;
    aim->Reset(0);
  }
  mgr->mnAimPlayer = static_cast<s8>(n);
}

bool PlayerMgr::UpdateActiveCamera(bool noInput, float dt) {
  const CameraCost::Scope cost;
  // 2. A pending camera switch.
  UpdateCameraSwitch();
  // 3, 4. The active camera follows player 1; the aim camera the player
  // whose slingshot it serves.
  Player* followed = mapPlayers[0];
  if (mpActiveCamera != nullptr && mpActiveCamera == mpAimCamera && mnAimPlayer == 1 && mapPlayers[1] != nullptr) {
    followed = mapPlayers[1];
  }
  // The view of a balance held by an interface stands with it: the frame a
  // menu closes in leaves it as the menu found it, and it follows on from
  // there as he walks on.
  const bool heldOnTheBeam = followed != nullptr && followed->mpBody != nullptr && followed->mpBody->IsBalanceHeld();
  if (mpActiveCamera != nullptr && followed != nullptr && !heldOnTheBeam) {
    if (followed->mpBody != nullptr) {
      Mtx_t m = followed->mpBody->mMtx;
      const V_t at = followed == mapPlayers[0] ? mvCameraTarget : followed->mpBody->mvPos;
      m.m[3][0] = at.x;
      m.m[3][1] = at.y;
      m.m[3][2] = at.z;
      mpActiveCamera->SetPlayerMtx(m);
      // The view that follows the point between two players keeps player 1
      // in its picture.
      // Where the two stand near each other with nothing between, both.
      if (mpFixedCamera != nullptr) {
        const bool between = followed == mapPlayers[0] && vecops::LenSq(Sub(at, followed->mpBody->mvPos)) > 1e-6f;
        mpFixedCamera->SetMustShow(between ? &followed->mpBody->mvPos : nullptr);
        const Player* p2 = mapPlayers[1];
        const bool both = followed == mapPlayers[0] && p2 != nullptr && p2->mpBody != nullptr && mnJoinState == kJoined &&
                          viewrules::BothCanBeShown(followed->mpBody->mvPos, p2->mpBody->mvPos);
        mpFixedCamera->SetMustShowToo(both ? &p2->mpBody->mvPos : nullptr);
      }
    }
    if (mbPlaceViewAfterBeam != 0) {
      mbPlaceViewAfterBeam = 0;
      if (mpActiveCamera == mpFixedCamera) mpFixedCamera->SetCameraPosAndEye(nullptr);
    }
    if (mbCutOnReturn != 0) {
      mbCutOnReturn = 0;
      if (mpActiveCamera == mpFixedCamera) {
        mpFixedCamera->SetCameraPosAndEye(nullptr);
      } else {
        mpActiveCamera->Reset(0);
      }
    }
    mbSwitchPending = 0;
    mpActiveCamera->Update(noInput ? nullptr : followed->mpInput, dt);
    V_t v{0, 0, 0};
    if (const V_t* vel = followed->GetVelocity()) v = *vel;
    mpActiveCamera->SetSpeed(std::sqrt(v.x * v.x + v.z * v.z));
    return true;
  }
  return false;
}

// Judged on the picture the camera just made, with the players where the
// camera saw them. Only the follow view is judged, and not while a cutscene
// has the picture or the view is held; its first frame after any of those,
// a switch from another camera, or a cutscene's end is a transition.
void PlayerMgr::JudgeView(float dt) {
  const bool judged = mpActiveCamera != nullptr && mpActiveCamera == mpFixedCamera && mpActiveCamera->mbLocked == 0 &&
                      !Player_CutscenePlaying() && mapPlayers[0] != nullptr && mapPlayers[0]->mpBody != nullptr;
  if (!judged) {
    mpJudgedCamera = nullptr;
    return;
  }
  if (mpFixedCamera->GetCamera() == nullptr) return;
  viewrules::ViewFrame f;
  f.cam = &mpFixedCamera->GetCamera()->cam;
  f.feet[0] = mapPlayers[0]->mpBody->mvPos;
  Player* p2 = mapPlayers[1];
  if (p2 != nullptr && p2->mpBody != nullptr && mnJoinState == kJoined) {
    f.players = 2;
    f.feet[1] = p2->mpBody->mvPos;
    f.leash = std::sqrt(mpDesc->maxdissq);
    for (int i = 0; i < 2; ++i) {
      const s32 state = mapPlayers[i]->mpBody->mnState;
      f.airborne[i] = state == kPsAir || state == kPsJump || state == kPsLand;
    }
  }
  const Mtx_t& followed = mpFixedCamera->GetPlayerMtx();
  f.followed = {followed.m[3][0], followed.m[3][1], followed.m[3][2]};
  f.cut = mpFixedCamera->CutAtLastUpdate();
  f.transition = mpFixedCamera->PlacedAtLastUpdate() || mpJudgedCamera != mpFixedCamera;
  f.beamed = mbBeamedSinceJudged != 0;
  viewrules::PersonSolid people[kPeopleJudged];
  f.people = people;
  f.peopleCount = viewrules::GatherPeople(people, kPeopleJudged);
  f.dt = dt;
  f.frame = mnViewFrame++;
  f.gameFrame = PlayerMgr_GameFrame();
  if (mpJudgedCamera != mpFixedCamera) mViewRules.Forget();
  mViewRules.Judge(f);
  mpJudgedCamera = mpFixedCamera;
  mbBeamedSinceJudged = 0;
}

void PlayerMgr::UpdateInternal(Input* pad1, Input* pad2, float dt) {
  Player* p1 = mapPlayers[0];
  Player* p2 = mapPlayers[1];
  // The title road chooses no controller: then the system pad plays.
  if (pad1 == nullptr) pad1 = Sys_Inputs;
  // 1. Whether the camera is steered this frame.
  bool noInput = Player_CutsceneWithoutControl();
  if (p2 != nullptr && p1 != nullptr) {
    if (p1->mbMovementLocked != 0 && p2->mbMovementLocked != 0) noInput = true;
    if (p1->mpBody != nullptr && p2->mpBody != nullptr && p1->mpBody->mnState == kPsDizzy &&
        p2->mpBody->mnState == kPsDizzy) {
      noInput = true;
    }
  }
  if (mpActiveCamera != nullptr && mpActiveCamera->mbLocked != 0) noInput = true;
  mbAimWasShown = mpActiveCamera != nullptr && mpActiveCamera == mpAimCamera ? 1 : 0;
  if (UpdateActiveCamera(noInput, dt)) {
    JudgeView(dt);
  } else {
    mpJudgedCamera = nullptr;
  }
  // 5. Removal of player 2 waits while the overlay holds the game.
  if (mbRemovePlayer2 != 0 && !PlayerMgr_OverlayGameLock()) {
    if (p2 != nullptr) {
      // The aim camera that hangs from player 2's body goes back to player
      // 1's, and a view in it (or on its way to it) to mode 0's camera.
      if (mnAimPlayer == 1) {
        mnCameraMode = kCameraModeRail;
        GiveViewBackFromAim();
        AimCameraToPlayer1();
      }
      delete p2;
      mapPlayers[1] = nullptr;
      --mnPlayerCount;
      ForgetSecondPlayer();
      if (p1 != nullptr && p1->mpBody != nullptr) p1->mpBody->SetShadowType(2);
    }
    mbRemovePlayer2 = 0;
    return;
  }
  if (p1 == nullptr) return;
  // 6. The recorded position trails player 1.
  if (const V_t* at = p1->GetPosition()) {
    const f32 d = mpDesc->createplayerdis;
    if (std::fabs(at->x - mvRecordedPos.x) >= d || std::fabs(at->y - mvRecordedPos.y) >= d ||
        std::fabs(at->z - mvRecordedPos.z) >= d) {
      mvSpawnPos = mvRecordedPos;
      mvRecordedPos = *at;
    }
  }
  // 7, 8. Two players once player 2 has joined; else player 1, and the join
  // machine while a second player may come.
  if (pad2 != nullptr && p2 != nullptr && mbPlayer2 != 0 && mbJoinAtStart == 0 && mnJoinState == kJoined) {
    UpdateTwoPlayers(pad1, pad2, dt);
  } else {
    p1->Update(pad1, dt);
    if (const V_t* at = p1->GetPosition()) mvCameraTarget = *at;
    if ((pad2 != nullptr || mbPlayer2 != 0) && mbInGame != 0) UpdateJoin(pad2);
  }
  // 9. The sound listener stays at the camera.
  if (mpSoundListener != nullptr) {
    const CameraCost::Scope cost;
    if (Player_CutscenePlaying()) {
      PlaceListener(mpSoundListener, Nimbra_CamToWorldMtx);
    } else if (mpActiveCamera != nullptr && mpActiveCamera->GetCamToWorldMtx() != nullptr) {
      PlaceListener(mpSoundListener, *mpActiveCamera->GetCamToWorldMtx());
    }
  }
  // 10. The prompts show on the overlay while a player has one.
  bool prompts = false;
  for (const Player* p : mapPlayers) prompts = prompts || (p != nullptr && p->mnPrompts > 0);
  PlayerMgr_ShowPrompts(prompts ? 1 : 0);
}

void PlayerMgr::Render() {
  if (mpPlayerMgr == nullptr) return;
  for (Player* p : mpPlayerMgr->mapPlayers) {
    if (p != nullptr) p->Render();
  }
}

void PlayerMgr::SetDontRender(int hide) {
  if (mpPlayerMgr == nullptr) return;
  for (Player* p : mpPlayerMgr->mapPlayers) {
    if (p != nullptr && p->mpBody != nullptr) p->mpBody->SetDontRender(hide);
  }
}

BaseCamera* PlayerMgr::GetBaseCamera() { return mpPlayerMgr != nullptr ? mpPlayerMgr->mpActiveCamera : nullptr; }

CamGame* PlayerMgr::GetNimbraCamera() {
  BaseCamera* camera = GetBaseCamera();
  return camera != nullptr ? camera->GetCamera() : nullptr;
}

CameraRail* PlayerMgr::GetRailCamera() { return mpPlayerMgr != nullptr ? mpPlayerMgr->mpRailCamera : nullptr; }
CameraAim* PlayerMgr::GetAimCamera() {
  return mpPlayerMgr != nullptr && mpPlayerMgr->mpActiveCamera != nullptr ? mpPlayerMgr->mpAimCamera : nullptr;
}
int PlayerMgr::GetCameraMode() { return mpPlayerMgr != nullptr ? mpPlayerMgr->mnCameraMode : 0; }
CameraFixed* PlayerMgr::GetFixedCamera() { return mpPlayerMgr != nullptr ? mpPlayerMgr->mpFixedCamera : nullptr; }

void PlayerMgr::InitCamera() {
  if (BaseCamera* camera = GetBaseCamera()) camera->Update(nullptr, 0.2f);
}

void PlayerMgr::SetSwitchCamMode(int mode, int force) {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
  mgr->mnCameraMode = static_cast<s8>(mode);
  mgr->mbSwitchPending = 1;
  mgr->mbSwitchWithoutFade = (PlayerMgr_FadeAmount() == 1.0f || force != 0) ? 1 : 0;
}

void PlayerMgr::SwitchCamModeNow(int mode) {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
  if (mode == kCameraModeRail) {
    mgr->GiveViewBackFromAim();
    mgr->mnCameraMode = kCameraModeRail;
  } else if (mode == kCameraModeAim && mgr->mpAimCamera != nullptr) {
    mgr->mpActiveCamera = mgr->mpAimCamera;
    mgr->mnCameraMode = kCameraModeAim;
  }
}

void PlayerMgr::SetActiveCamera(BaseCamera* camera) {
  if (mpPlayerMgr != nullptr && camera != nullptr) mpPlayerMgr->mpActiveCamera = camera;
}

Player* PlayerMgr::GetPlayer(int n) {
  if (mpPlayerMgr == nullptr || n < 0 || n > 1) return nullptr;
  return mpPlayerMgr->mapPlayers[n];
}

PersonSim* PlayerMgr::GetPersonSim(int n) {
  Player* p = GetPlayer(n);
  return p != nullptr ? p->mpBody : nullptr;
}

const V_t* PlayerMgr::GetPos(int n) {
  if (mpPlayerMgr == nullptr) return nullptr;
  if (n == -1) return mpPlayerMgr->mnPlayerCount > 0 ? &mpPlayerMgr->mvCameraTarget : nullptr;
  Player* p = GetPlayer(n);
  return p != nullptr ? p->GetPosition() : nullptr;
}

const V_t* PlayerMgr::GetVel(int n) {
  Player* p = GetPlayer(n);
  return p != nullptr ? p->GetVelocity() : nullptr;
}

const Mtx_t* PlayerMgr::GetMtx(int n) {
  Player* p = GetPlayer(n);
  return p != nullptr ? p->GetMtx() : nullptr;
}

void PlayerMgr::Beam(const V_t* pos, float angle, int n) {
  if (Player* p = GetPlayer(n); p != nullptr && pos != nullptr) p->Beam(*pos, angle);
}

V_t PlayerMgr::BesidePlayer1(const V_t& pos, float angle) {
  if (mpPlayerMgr == nullptr) return pos;
  // The rows of a body's matrix facing angle (PersonSim::CalcPlayerMtx).
  Mtx_t m{};
  m.m[0][0] = std::sin(angle);
  m.m[0][2] = -std::cos(angle);
  m.m[2][0] = std::cos(angle);
  m.m[2][2] = std::sin(angle);
  m.m[3][0] = pos.x;
  m.m[3][1] = pos.y;
  m.m[3][2] = pos.z;
  return BesidePlayer(*mpPlayerMgr->mpDesc, m);
}

void PlayerMgr::BeamPlayers(const V_t* pos, float angle) {
  if (pos == nullptr) return;
  Player* p1 = GetPlayer(0);
  if (p1 != nullptr) p1->Beam(*pos, angle);
  if (Player* p2 = GetPlayer(1)) {
    const V_t beside = BesidePlayer1(*pos, angle);
    // The view is player 1's beam's to cut: beamed alone, player 2 leaves it
    // as it is (with no player 1 there is no view to keep).
    p2->mbBeamAlone = p1 != nullptr ? 1 : 0;
    p2->Beam(beside, angle);
  }
}

void PlayerMgr::SetMovementLocked(int locked) {
  for (int i = 0; i < 2; ++i) {
    Player* p = GetPlayer(i);
    if (p == nullptr) continue;
    p->mbMovementLocked = static_cast<s8>(locked != 0 ? 1 : 0);
    if (locked == 0) p->mnCameraBasisHold = 0;
  }
}

int PlayerMgr::EnterCutsceneMode(const V_t* pos, float angle, int beam, int n) {
  Player* p = GetPlayer(n);
  if (p == nullptr || pos == nullptr) return 0;
  p->EnterCutsceneMode(*pos, angle, beam);
  return 1;
}

void PlayerMgr::ExitCutsceneMode(const V_t* pos, float angle, int beam, int n) {
  if (Player* p = GetPlayer(n); p != nullptr && pos != nullptr) p->ExitCutsceneMode(*pos, angle, beam);
}

void PlayerMgr::CustomizationSetup(int step) {
  PlayerMgr_MissionPlayerCreate(Halvoran::Crc32("player1create").Value(), step);
}

void PlayerMgr::ReflashSpawnPos() {
  PlayerMgr* mgr = mpPlayerMgr;
  Player* p1 = GetPlayer(0);
  if (mgr == nullptr || p1 == nullptr) return;
  if (const V_t* at = p1->GetPosition()) mgr->mvRecordedPos = *at;
  if (const Mtx_t* m = p1->GetMtx()) {
    Mtx_t at = *m;
    at.m[3][0] = mgr->mvRecordedPos.x;
    at.m[3][1] = mgr->mvRecordedPos.y;
    at.m[3][2] = mgr->mvRecordedPos.z;
    mgr->mvSpawnPos = BesidePlayer(*mgr->mpDesc, at);
  } else {
    mgr->mvSpawnPos = mgr->mvRecordedPos;
  }
}

void PlayerMgr::UpdateGameState() {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
  if (PersistentStore* store = Persistence_GameStore()) {
    if (auto* record = static_cast<u8*>(store->Save(kNameId, kRecordSize, nullptr))) {
      host::WriteBig<s32>(record, static_cast<s8>(mgr->mbPlayer2));
      host::WriteBig<s32>(record + 4, mgr->mnLives);
    }
  }
  for (int i = 0; i < mgr->mnPlayerCount && i < 2; ++i) {
    if (mgr->mapPlayers[i] != nullptr) mgr->mapPlayers[i]->UpdateGameState();
  }
}

void PlayerMgr::CameraAction(int action) {
  if (BaseCamera* camera = GetBaseCamera()) camera->DoAction(action);
}

void PlayerMgr::CameraReset(int n) {
  if (BaseCamera* camera = GetBaseCamera()) camera->Reset(n);
}

void PlayerMgr::PlayerBeamed(Player* player, bool alone) {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr != nullptr) mgr->mbBeamedSinceJudged = 1;
  if (mgr != nullptr && player == mgr->mapPlayers[0]) {
    // Beamed alone, player 1 is one of the two players the view follows:
    // the point it follows lies between them, and the next update finds it
    // there (put on player 1 for a frame, the shared view would cut to him
    // and back).
    if (const V_t* at = player->GetPosition(); at != nullptr && !alone) mgr->mvCameraTarget = *at;
    ReflashSpawnPos();
  }
  // Two players share the view: its point is taken afresh from where both
  // are now (a beam of either, or of both one after the other, would leave
  // it where they were, with the view following empty ground). A beam that
  // cuts the view cuts it to player 1; the update then finds the point
  // between them as seen from the view's new eye (judged from the eye
  // before the cut, somewhere else, the point could leave both out of the
  // cut's first picture). A player beamed alone leaves the view where it is.
  const bool shared = mgr != nullptr && mgr->mapPlayers[0] != nullptr && mgr->mapPlayers[0]->mpBody != nullptr &&
                      mgr->mapPlayers[1] != nullptr && mgr->mnJoinState == kJoined;
  if (shared) {
    const V_t* p1At = mgr->mapPlayers[0]->GetPosition();
    mgr->mvCameraTarget = alone || p1At == nullptr ? mgr->SharedTarget(Nimbra_CamEye) : *p1At;
  }
  BaseCamera* camera = GetBaseCamera();
  if (camera != nullptr && player != nullptr && player->mpBody != nullptr && !alone) {
    // The view cuts to the point it follows, as its update will set it:
    // with two players that is their shared point by player 1's heading,
    // not the player just beamed (a cutscene that leaves player 2 beyond a
    // house would cut the view behind him, into the house, and away from
    // player 1).
    Mtx_t m = player->mpBody->mMtx;
    if (shared) {
      m = mgr->mapPlayers[0]->mpBody->mMtx;
      m.m[3][0] = mgr->mvCameraTarget.x;
      m.m[3][1] = mgr->mvCameraTarget.y;
      m.m[3][2] = mgr->mvCameraTarget.z;
    }
    camera->SetPlayerMtx(m);
    camera->Reset(0);
    // The follow view, whose Reset keeps it where it is, is placed behind
    // the point in its next update, as a beam of more than a few metres
    // places it: put back a step or two (a script placing him again where
    // he jumped from) it would find its line afresh from there and cut on
    // its own, a cut the rules take for a second one within the second of
    // the last. (Placed in the update, it is placed from where both players
    // stand: player 2 is beamed after player 1.)
    if (camera == mgr->mpFixedCamera) mgr->mbPlaceViewAfterBeam = 1;
  }
}
