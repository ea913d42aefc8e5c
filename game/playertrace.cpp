#include "game/playertrace.h"

#include <cstdio>

#include "character/character.h"
#include "character/personsim.h"
#include "character/personsimflags.h"
#include "game/boot_all.h"
#include "game/mission.h"
#include "game/tracefile.h"
#include "core/input.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "player/basecamera.h"
#include "player/cameraaim.h"
#include "player/camerafixed.h"
#include "player/camerarail.h"
#include "player/lockoncomponent.h"
#include "player/lockonmgr.h"
#include "player/player.h"
#include "player/playerinput.h"
#include "player/playermgr.h"
#include "player/playerobjects.h"
#include "render/lightstate.h"
#include "render/rendermgr.h"
#include "sound/musicmgr.h"
#include "sound/soundlistener.h"
#include "ui/minimapelement.h"

namespace {

std::FILE* sPlayerFile = nullptr;

u32 OwnerId(const Component* component) {
  const ComponentContainer* owner = component != nullptr ? component->GetOwner() : nullptr;
  return owner != nullptr ? owner->mvId : 0u;
}

// Player 2's line, while the join machine runs or player 2 exists: "P2 FRAME
// JOIN MODE STATE X Y Z PRESSED SHOWN SKIN" (the join state, its control mode,
// its body's state and feet, its controller's presses, 1 while its body is
// drawn, the skin its character wears: -1 before it is made).
void SecondPlayerLine() {
  const PlayerMgr* mgr = PlayerMgr::mpPlayerMgr;
  if (mgr == nullptr) return;
  const Player* player = PlayerMgr::GetPlayer(1);
  if (player == nullptr && mgr->mnJoinState == 0) return;
  const PersonSim* body = player != nullptr ? player->mpBody : nullptr;
  const V_t at = body != nullptr ? body->mvPos : V_t{0, 0, 0};
  const u32 pressed = player != nullptr && player->mpInput != nullptr ? player->mpInput->mpInput->pressed : 0u;
  const int skin = body != nullptr && body->mpCharacter != nullptr ? body->mpCharacter->GetSkinIndex() : -1;
  std::fprintf(sPlayerFile, "P2 %u %u %d %d %.3f %.3f %.3f %08X %d %d\n", Brontavel_FramesRun() + 1,
               mgr->mnJoinState, player != nullptr ? player->mnMode : -1, body != nullptr ? body->mnState : -1, at.x,
               at.y, at.z, pressed, body != nullptr && (body->mnFlags & kPsfDontRender) == 0 ? 1 : 0, skin);
}

}  // namespace

bool PlayerTrace_Open(const char* path) {
  PlayerTrace_Close();
  sPlayerFile = TraceFile_Open(path);
  return sPlayerFile != nullptr;
}

bool PlayerTrace_Close() {
  const bool written = TraceFile_Close(sPlayerFile, "player");
  return written;
}

void PlayerTrace_Frame() {
  if (sPlayerFile == nullptr) return;
  const Player* player = PlayerMgr::GetPlayer(0);
  if (player == nullptr || player->mpBody == nullptr) return;
  const V_t& at = player->mpBody->mvPos;
  const u32 pressed = player->mpInput != nullptr ? player->mpInput->mpInput->pressed : 0u;
  // What the zones the player stands in set: the fog, the reverb, the
  // music's playlist; and the player's health.
  const RenderFogSet* fog = RenderMgr_GetFogSet(0);
  auto channel = [fog](int i) { return static_cast<u32>(fog->targetColor[i] * 255.0f + 0.5f); };
  const u32 colour = channel(0) << 16 | channel(1) << 8 | channel(2);
  const PlayerMgr* mgr = PlayerMgr::mpPlayerMgr;
  const u32 reverb = mgr != nullptr && mgr->mpSoundListener != nullptr ? mgr->mpSoundListener->GetReverb() : 0u;
  const u32 music = MusicMgr::smnPlaylistEntries > 0 ? static_cast<u32>(MusicMgr::smaPlaylist[0]) : 0u;
  const Input* input = player->mpInput != nullptr ? player->mpInput->mpInput : nullptr;
  const f32 rumble = input != nullptr && input->rumbleTime > 0.0f ? input->rumbleStrength : 0.0f;
  // The active camera: 1 the rail camera, 2 the fixed camera, 3 the aim
  // camera, 0 another;
  // where it is and what it looks at, where the sound listener is, and the
  // shake the camera was last given with the time left of it.
  const BaseCamera* camera = PlayerMgr::GetBaseCamera();
  const int kind = camera == nullptr ? 0
                   : camera->GetTypeId() == CameraRail::kTypeId ? 1
                   : camera->GetTypeId() == CameraFixed::kTypeId ? 2
                   : camera->GetTypeId() == CameraAim::kTypeId   ? 3
                                                                  : 0;
  V_t eye{0, 0, 0}, look{0, 0, 0};
  if (camera != nullptr && camera->GetCamToWorldMtx() != nullptr) {
    const Mtx_t& m = *camera->GetCamToWorldMtx();
    eye = {m.m[3][0], m.m[3][1], m.m[3][2]};
    look = camera->GetCamera()->cam.look;
  }
  Halvoran::Math::Vector3 ear(0, 0, 0);
  if (mgr != nullptr && mgr->mpSoundListener != nullptr) {
    ear = mgr->mpSoundListener->GetPosition();
  }
  // 1 while the player's head turns toward a point of interest.
  const int looking = player->mpBody->mpInterestTarget[0] != nullptr ? 1 : 0;
  // What the body carries: its object's name and where that object is.
  const Component* carry = player->mpBody->mpCarry;
  const ComponentContainer* carried = carry != nullptr ? carry->GetOwner() : nullptr;
  const u32 carriedName = carried != nullptr ? carried->mvId : 0u;
  const V_t carriedAt = carried != nullptr ? V_t{carried->mWorld.m[3][0], carried->mWorld.m[3][1], carried->mWorld.m[3][2]}
                                           : V_t{0, 0, 0};
  // What the zones' other properties set: the body's ambient sound, the
  // containers of its mirror, wind and sound-bank zones, the minimap's
  // range, the running mission's rail camera and the ambient colour the
  // body is lit with.
  const PersonSim* body = player->mpBody;
  const MinimapElement* minimap = MinimapElement::mpMinimapElement;
  const Mission* mission = MissionMgr::GetCurrentMission();
  f32 ambient[3] = {0, 0, 0};
  if (body->mpLightState != nullptr) body->mpLightState->GetAmbientColour(ambient);
  auto byte = [](f32 v) { return static_cast<u32>((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0f + 0.5f); };
  // The state of the push box the player takes or holds (1 idle, 2 moved,
  // 3 tipping over an edge, 4 falling, 5 turning), -1 without one.
  int pushBoxState = -1;
  const PlayerObjectHooks* hooks = Player_ObjectHooks();
  PlayerPushBoxInfo pushBox;
  if (player->mpPushBox != nullptr && hooks != nullptr && hooks->pushBoxOf != nullptr &&
      hooks->pushBoxOf(player->mpPushBox, &pushBox) != nullptr)
    pushBoxState = pushBox.state;
  // The object the aim is locked on to (0 for none).
  const LockOnMgr* lockOn = LockOnMgr::mpMgr;
  const u32 lockedOn = lockOn != nullptr ? OwnerId(lockOn->mpCurrent) : 0u;
  std::fprintf(sPlayerFile,
               "%u %d %d %.3f %.3f %.3f %08X %.1f %.1f %06X %08X %08X %.3f %.3f %d %.3f %.3f %.3f %.3f %.3f %.3f %.3f "
               "%.3f %.3f %.3f %.3f %d %08X %.3f %.3f %.3f %08X %08X %08X %08X %.1f %08X %06X %d %08X\n",
               Brontavel_FramesRun() + 1, player->mnMode, player->mpBody->mnState, at.x, at.y, at.z, pressed,
               fog->targetStart, fog->targetEnd, colour, reverb, music, player->mpBody->mfHealth, rumble, kind, eye.x,
               eye.y, eye.z, look.x, look.y, look.z, ear.x, ear.y, ear.z,
               camera != nullptr ? camera->GetShakeMagnitude() : 0.0f, camera != nullptr ? camera->GetShakeTime() : 0.0f,
               looking, carriedName, carriedAt.x, carriedAt.y, carriedAt.z, body->mnAmbientSound,
               OwnerId(body->mpMirrorZone), OwnerId(body->mpWindZone), OwnerId(body->mpSoundBankZone),
               minimap != nullptr ? minimap->mfWorldSize : 0.0f, mission != nullptr ? mission->mnRailCamZone : 0u,
               byte(ambient[0]) << 16 | byte(ambient[1]) << 8 | byte(ambient[2]), pushBoxState, lockedOn);
  SecondPlayerLine();
  std::fflush(sPlayerFile);
}
