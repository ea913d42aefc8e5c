/*
 * Passes each damage call to the one observer set last; with none set, it does nothing.
 */
#include "character/persondamagestandin.h"

namespace {
PersonDamageObserver sObserver = nullptr;
}  // namespace

void PersonSim_SetDamageObserver(PersonDamageObserver observer) { sObserver = observer; }

void PersonSim_Damage(PersonSim* person, float amount, int kind) {
  if (sObserver != nullptr) sObserver(person, amount, kind);
}
