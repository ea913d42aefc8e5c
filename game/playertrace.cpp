#include "game/playertrace.h"

#include <cstdio>

#include "character/personsim.h"
#include "game/boot_all.h"
#include "core/input.h"
#include "player/player.h"
#include "player/playerinput.h"
#include "player/playermgr.h"
#include "render/rendermgr.h"
#include "sound/musicmgr.h"
#include "sound/soundlistener.h"

namespace {

std::FILE* sFile = nullptr;

}  // namespace

bool PlayerTrace_Open(const char* path) {
  PlayerTrace_Close();
  sFile = std::fopen(path, "w");
  return sFile != nullptr;
}

void PlayerTrace_Close() {
  if (sFile != nullptr) std::fclose(sFile);
  sFile = nullptr;
}

void PlayerTrace_Frame() {
  if (sFile == nullptr) return;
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
  std::fprintf(sFile, "%u %d %d %.3f %.3f %.3f %08X %.1f %.1f %06X %08X %08X %.3f %.3f\n", Brontavel_FramesRun() + 1,
               player->mnMode, player->mpBody->mnState, at.x, at.y, at.z, pressed, fog->targetStart, fog->targetEnd,
               colour, reverb, music, player->mpBody->mfHealth, rumble);
  std::fflush(sFile);
}
