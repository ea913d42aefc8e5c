// The body's attack and throw moves as the plan actions ask for them: 1 when
// the body took the move, 0 when it refused.
//
// STANDIN for the person's attack and throw (PersonSim::DoAttack with an
// attack definition, PersonSim::DoThrow): until the body has those states it
// takes a move from idle or run (ending a user animation first) without
// playing anything, and refuses it in every other state. The two calls are
// the AI's only seam to them.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class PersonSim;

int AiBody_DoAttack(PersonSim* body, u32 attackId);
int AiBody_DoThrow(PersonSim* body, const V_t* target, float value);
