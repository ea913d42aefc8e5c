// The spatial reader of a player. Players live in a layer below the AI and
// know nothing of its readers, so the spatial manager keeps one of these for
// each of the two players and files it in its grid by the player's position.
#pragma once

#include "ai/aispatialreader.h"

class Player;

class AiPlayerReader : public AiSpatialReader {
 public:
  explicit AiPlayerReader(int number) : AiSpatialReader(SPATIALREADER_PLAYER), mnNumber(number) {}

  // The player of this number (PlayerMgr::GetPlayer), or null.
  Player* GetPlayer() const;
  const V_t* GetPosition() const override;
  const V_t* GetVelocity() const override;
  float GetRadius() const override;

  int mnNumber;
};
