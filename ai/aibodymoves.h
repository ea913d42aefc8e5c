// The body's attack as the melee attack action asks for it: 1 when the body
// took the move, 0 when it refused.
//
// STANDIN for the attack definitions (the "attackdefinition" descriptors an
// attack of the body plays, PersonSim::DoAttack): until they are built the
// body takes an attack from idle or run (ending a user animation first)
// without playing anything, and refuses it in every other state. This call
// is the AI's only seam to them.
#pragma once

#include "host/types.h"

class PersonSim;

int AiBody_DoAttack(PersonSim* body, u32 attackId);
