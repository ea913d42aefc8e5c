// STANDIN for the body operations the player's script functions drive that
// the body does not have yet: balancing on a spline and the jar flag. Each
// records its call (core/standincalls.h) and changes nothing of the body;
// the jar is never out.
#pragma once

#include "host/types.h"

class PersonSim;
namespace VM {
struct VMObject;
}

void PlayerBody_Balance(PersonSim* body, float speed, u32 spline, int struggle, VM::VMObject* startHanging,
                        VM::VMObject* startStruggling, VM::VMObject* failAnimDone);
void PlayerBody_StopBalance(PersonSim* body);
void PlayerBody_SetBalanceStruggleFinished(PersonSim* body, int finished);
void PlayerBody_SetBalancePos(PersonSim* body, float pos);
void PlayerBody_SetBalanceUserAnim(PersonSim* body, u32 anim);
bool PlayerBody_IsJarOut(const PersonSim* body);
