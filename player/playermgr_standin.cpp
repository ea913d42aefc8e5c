// STANDIN for the PlayerMgr: see playermgr.h.
#include "player/playermgr.h"

#include "core/cam.h"
#include "core/standincalls.h"
#include "entity/instancerecord.h"
#include "sound/soundlistener.h"
#include "sound/soundmgr.h"

using Halvoran::Math::Vector3;
using Halvoran::Sound::SoundListener;
using Halvoran::Sound::SoundMgr;

namespace {

// The game camera over player 1: it looks at a point above the player from
// 45 units away, raised 21 degrees over the ground, from the west-south-west
// (along +x and a little +z), so that the start's surroundings fill the
// picture.
constexpr f32 kCameraHeight = 2.0f;
constexpr f32 kCameraDistance = 45.0f;
constexpr f32 kCameraAngleY = -2.0f;  // the eye towards -x and a little -z
constexpr f32 kCameraAngleXZ = 1.2f;  // from straight above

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

void PlayerMgr::CreatePlayer(const RomInstance* p1, const RomInstance*, const RomInstance*, int, int, int) {
  StandinCalls_Record("PlayerMgr::CreatePlayer");
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr || p1 == nullptr) return;
  mgr->mvPlayerPos = {p1->position[0], p1->position[1], p1->position[2]};
  mgr->mbHasPlayer = 1;
  mgr->mnPlayerCount = 1;
  if (mgr->mpCamera == nullptr) mgr->mpCamera = CamGame_New(0, 0, 0);
  if (CamGame* cam = mgr->mpCamera) {
    // An orbit camera, so that the debug camera can fly it from here.
    cam->cam.type = CAM_ORBIT;
    cam->cam.look = {mgr->mvPlayerPos.x, mgr->mvPlayerPos.y + kCameraHeight, mgr->mvPlayerPos.z};
    cam->cam.dist = kCameraDistance;
    cam->cam.angleY = kCameraAngleY;
    cam->cam.angleXZ = kCameraAngleXZ;
    // A scene reads an outside camera's camera-to-world matrix from its end.
    CamGame_Mtx(cam, &cam->proj);
  }
  if (mgr->mpSoundListener == nullptr && mgr->mpCamera != nullptr) {
    Vector3 position, forward, up;
    ListenerFrame(mgr->mpCamera, &position, &forward, &up);
    mgr->mpSoundListener = new SoundListener(position, forward, up, *Vector3::GetZero());
    if (SoundMgr* sound = SoundMgr::GetIfCreated(); sound != nullptr && mgr->mpSoundListener != nullptr)
      sound->AddListener(mgr->mpSoundListener);
  }
}

void PlayerMgr::Update(float) {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr || mgr->mpSoundListener == nullptr || mgr->mpCamera == nullptr) return;
  Vector3 position, forward, up;
  ListenerFrame(mgr->mpCamera, &position, &forward, &up);
  mgr->mpSoundListener->SetPosition(position, forward, up);
}

void PlayerMgr::DestroyPlayer() {
  StandinCalls_Record("PlayerMgr::DestroyPlayer");
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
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
