/*
 * Answers spatial queries by looking the player up by number on each call, so no pointer is kept
 * and a missing player gives a fallback.
 */
#include "ai/aiplayerreader.h"

#include "player/player.h"
#include "player/playermgr.h"

Player* AiPlayerReader::GetPlayer() const { return PlayerMgr::GetPlayer(mnNumber); }

const V_t* AiPlayerReader::GetPosition() const {
  const Player* player = GetPlayer();
  return player != nullptr ? player->GetPosition() : nullptr;
}

const V_t* AiPlayerReader::GetVelocity() const {
  static const V_t kStill{0, 0, 0};
  const Player* player = GetPlayer();
  const V_t* v = player != nullptr ? player->GetVelocity() : nullptr;
  // Covers a missing player and a null velocity alike, so the result is never null.
  return v != nullptr ? v : &kStill;
}

float AiPlayerReader::GetRadius() const {
  const Player* player = GetPlayer();
  return player != nullptr ? player->GetRadius() : 0.0f;
}
