#include "game/playertrace.h"

#include <cstdio>

#include "character/personsim.h"
#include "game/boot_all.h"
#include "core/input.h"
#include "player/player.h"
#include "player/playerinput.h"
#include "player/playermgr.h"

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
  std::fprintf(sFile, "%u %d %d %.3f %.3f %.3f %08X\n", Brontavel_FramesRun() + 1, player->mnMode,
               player->mpBody->mnState, at.x, at.y, at.z, pressed);
  std::fflush(sFile);
}
