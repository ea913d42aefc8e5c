// STANDIN: see playermodes_standin.h.
#include "player/playermodes_standin.h"

#include "character/personsim.h"
#include "core/standincalls.h"
#include "player/player.h"

void PlayerModes_Update(Player* player, bool) {
  StandinCalls_Record("Player: a mode without its objects");
  const V_t still{0, 0, 0};
  player->mpBody->SetMoveDirection(&still);
  // Normal mode then goes on from the body's real heading, not from an angle stored before this
  // mode was set.
  player->mfFacingAngle = player->mpBody->mfAngle;
  player->mnMode = Player::kModeNormal;
}
