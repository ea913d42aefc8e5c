// STANDIN for the PlayerMgr: see playermgr.h.
#include "player/playermgr.h"

#include <cmath>

#include "core/cam.h"
#include "core/snipsys_wii.h"
#include "core/standincalls.h"
#include "entity/instancerecord.h"
#include "entity/persistentstore.h"
#include "player/player.h"
#include "sound/soundlistener.h"
#include "sound/soundmgr.h"

using Halvoran::Math::Vector3;
using Halvoran::Sound::SoundListener;
using Halvoran::Sound::SoundMgr;

namespace {

// The listener's frame from a camera-to-world matrix: position row 3, forward
// row 2 and up row 1 (the sound kit's left-handed convention: the camera
// looks along the negated row 2).
void ListenerFrame(CamGame* cam, Vector3* position, Vector3* forward, Vector3* up) {
  Mtx_t m;
  CamGame_Mtx(cam, &m);
  *position = {m.m[3][0], m.m[3][1], m.m[3][2]};
  *forward = {m.m[2][0], m.m[2][1], m.m[2][2]};
  *up = {m.m[1][0], m.m[1][1], m.m[1][2]};
}

// The start marker's frame: rows side, up, forward from its rotation
// (x, y, z, w), then its position.
Mtx_t StartMatrix(const RomInstance& marker) {
  const f32 x = marker.rotation[0], y = marker.rotation[1], z = marker.rotation[2], w = marker.rotation[3];
  Mtx_t m{};
  m.m[0][0] = 1 - 2 * (y * y + z * z);
  m.m[0][1] = 2 * (x * y + z * w);
  m.m[0][2] = 2 * (x * z - y * w);
  m.m[1][0] = 2 * (x * y - z * w);
  m.m[1][1] = 1 - 2 * (x * x + z * z);
  m.m[1][2] = 2 * (y * z + x * w);
  m.m[2][0] = 2 * (x * z + y * w);
  m.m[2][1] = 2 * (y * z - x * w);
  m.m[2][2] = 1 - 2 * (x * x + y * y);
  m.m[3][0] = marker.position[0];
  m.m[3][1] = marker.position[1];
  m.m[3][2] = marker.position[2];
  m.m[3][3] = 1;
  return m;
}

// The camera moves with the player: the point it looks at goes as far as
// the player went since the last frame, so that where the debug camera has
// panned it stays panned.
void Follow(PlayerMgr* mgr, const V_t& from) {
  CamGame* cam = mgr->mpCamera;
  if (cam == nullptr) return;
  cam->cam.look.x += mgr->mvPlayerPos.x - from.x;
  cam->cam.look.y += mgr->mvPlayerPos.y - from.y;
  cam->cam.look.z += mgr->mvPlayerPos.z - from.z;
  // A scene reads an outside camera's camera-to-world matrix from its end.
  CamGame_Mtx(cam, &cam->proj);
}

}  // namespace

PlayerMgr* PlayerMgr::mpPlayerMgr = nullptr;
int PlayerMgr::mvStartingPlayerCount = 1;

void PlayerMgr::Create() {
  StandinCalls_Record("PlayerMgr::Create");
  if (mpPlayerMgr == nullptr) mpPlayerMgr = new PlayerMgr;
}

void PlayerMgr::Destroy() {
  StandinCalls_Record("PlayerMgr::Destroy");
  if (mpPlayerMgr == nullptr) return;
  DestroyPlayer();
  delete mpPlayerMgr;
  mpPlayerMgr = nullptr;
}

void PlayerMgr::CreatePlayer(const RomInstance* p1, const RomInstance*, const RomInstance*, int playerDesc, int,
                             int) {
  StandinCalls_Record("PlayerMgr::CreatePlayer");
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr || p1 == nullptr) return;
  mgr->mvPlayerPos = {p1->position[0], p1->position[1], p1->position[2]};
  mgr->mbHasPlayer = 1;
  mgr->mnPlayerCount = 1;
  if (mgr->mpPlayer == nullptr) {
    const bool saved = Persistence_GameStore() != nullptr && Persistence_GameStore()->Load(Player::kNameId, nullptr);
    // Without a mission (the title road) the player is the descriptor "player".
    const int desc = playerDesc != 0 ? playerDesc : static_cast<int>(Player::kNameId);
    mgr->mpPlayer = new Player(StartMatrix(*p1), desc, 1, 0, 0);
    if (mgr->mpPlayer != nullptr && !saved) {
      for (int a : {Player::kAbilityJump, Player::kAbilityDoubleJump, Player::kAbilityRun}) {
        mgr->mpPlayer->SetAbility(a, true);
      }
    }
  }
  if (mgr->mpCamera == nullptr) mgr->mpCamera = CamGame_New(0, 0, 0);
  if (CamGame* cam = mgr->mpCamera) {
    // An orbit camera, so that the debug camera can fly it from here.
    cam->cam.type = CAM_ORBIT;
    cam->cam.dist = kCameraDistance;
    cam->cam.angleY = kCameraAngleY;
    cam->cam.angleXZ = kCameraAngleXZ;
    cam->cam.look = {mgr->mvPlayerPos.x, mgr->mvPlayerPos.y + kCameraHeight, mgr->mvPlayerPos.z};
    Follow(mgr, mgr->mvPlayerPos);
  }
  if (mgr->mpSoundListener == nullptr && mgr->mpCamera != nullptr) {
    Vector3 position, forward, up;
    ListenerFrame(mgr->mpCamera, &position, &forward, &up);
    mgr->mpSoundListener = new SoundListener(position, forward, up, *Vector3::GetZero());
    if (SoundMgr* sound = SoundMgr::GetIfCreated(); sound != nullptr && mgr->mpSoundListener != nullptr)
      sound->AddListener(mgr->mpSoundListener);
  }
}

void PlayerMgr::Update(Input* active, Input*, float dt) {
  StandinCalls_Record("PlayerMgr::Update");
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
  const V_t before = mgr->mvPlayerPos;
  if (Player* player = mgr->mpPlayer) {
    // The title road chooses no controller: then the system pad plays.
    player->Update(active != nullptr ? active : Sys_Inputs, dt);
    if (const V_t* at = player->GetPosition()) mgr->mvPlayerPos = *at;
  }
  Follow(mgr, before);
  if (mgr->mpSoundListener == nullptr || mgr->mpCamera == nullptr) return;
  Vector3 position, forward, up;
  ListenerFrame(mgr->mpCamera, &position, &forward, &up);
  mgr->mpSoundListener->SetPosition(position, forward, up);
}

void PlayerMgr::Render() {
  StandinCalls_Record("PlayerMgr::Render");
  if (mpPlayerMgr != nullptr && mpPlayerMgr->mpPlayer != nullptr) mpPlayerMgr->mpPlayer->Render();
}

void PlayerMgr::DestroyPlayer() {
  StandinCalls_Record("PlayerMgr::DestroyPlayer");
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
  delete mgr->mpPlayer;
  mgr->mpPlayer = nullptr;
  mgr->mbHasPlayer = 0;
  mgr->mnPlayerCount = 0;
  if (mgr->mpSoundListener != nullptr) {
    if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->RemoveListener(mgr->mpSoundListener);
    delete mgr->mpSoundListener;
    mgr->mpSoundListener = nullptr;
  }
  if (mgr->mpCamera != nullptr) CamGame_Delete(mgr->mpCamera);
  mgr->mpCamera = nullptr;
}

CamGame* PlayerMgr::GetNimbraCamera() { return mpPlayerMgr != nullptr ? mpPlayerMgr->mpCamera : nullptr; }

const V_t* PlayerMgr::GetPos(int n) {
  if (mpPlayerMgr == nullptr || mpPlayerMgr->mbHasPlayer == 0 || n != 0) return nullptr;
  return &mpPlayerMgr->mvPlayerPos;
}

Player* PlayerMgr::GetPlayer(int n) { return mpPlayerMgr != nullptr && n == 0 ? mpPlayerMgr->mpPlayer : nullptr; }

void PlayerMgr::CameraAction(int) {}

void PlayerMgr::PlayerBeamed(Player* player) {
  if (mpPlayerMgr == nullptr || player != mpPlayerMgr->mpPlayer) return;
  const V_t before = mpPlayerMgr->mvPlayerPos;
  if (const V_t* at = player->GetPosition()) mpPlayerMgr->mvPlayerPos = *at;
  Follow(mpPlayerMgr, before);
}
