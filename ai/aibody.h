// Stops a body where it stands: the moving actions' way to end a walk.
#pragma once

#include "character/personsim.h"

namespace movstand {

inline void Stand(PersonSim* body) {
  const V_t still{0, 0, 0};
  body->SetMoveDirection(&still);
}

}  // namespace movstand
