// STANDIN for the body's attack and throw: see aibodymoves.h.
#include "ai/aibodymoves.h"

#include "character/personsim.h"

namespace {

bool TakesMove(PersonSim* body) {
  if (body->mnState == kPsUserAnim) body->CancelUserAnim();
  return body->mnState == kPsIdle || body->mnState == kPsRun || body->mnState == kPsUserAnim;
}

}  // namespace

int AiBody_DoAttack(PersonSim* body, u32) { return TakesMove(body) ? 1 : 0; }

int AiBody_DoThrow(PersonSim* body, const V_t*, float) { return TakesMove(body) ? 1 : 0; }
