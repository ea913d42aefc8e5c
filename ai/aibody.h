// Small questions and requests of an NPC's body that several of the AI's
// files share: whether it is in the air, and a stop where it stands.
#pragma once

#include "character/personsim.h"

namespace aibody {

inline bool InAir(const PersonSim* body) { return body->mnState == kPsAir || body->mnState == kPsJump; }

inline void Stand(PersonSim* body) {
  const V_t still{0, 0, 0};
  body->SetMoveDirection(&still);
}

}  // namespace aibody
