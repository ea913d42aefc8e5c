// STANDIN for the attack definitions: see aibodymoves.h.
#include "ai/aibodymoves.h"

#include "character/personsim.h"

int AiBody_DoAttack(PersonSim* body, u32) {
  if (body->mnState == kPsUserAnim) body->CancelUserAnim();
  return body->mnState == kPsIdle || body->mnState == kPsRun || body->mnState == kPsUserAnim ? 1 : 0;
}
