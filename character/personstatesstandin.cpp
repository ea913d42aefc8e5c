#include "character/personstatesstandin.h"

#include "character/locomotion.h"
#include "character/personsim.h"
#include "core/standincalls.h"

void PersonSim_ServeCarryChange(PersonSim* p) { p->mnFlags &= ~(kPsfCarryChange | kPsfCarryReset); }

void PersonSim::EnterStandin() {
  mfStandinTime = 0.0f;
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
}

void PersonSim::StateStandin() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
}

// The user-animation state is a stand-in that would hold the body still for
// good, so a random idle is only recorded, not played.
void PersonSim::PlayRandomIdleAnim() { StandinCalls_Record("PersonSim::PlayRandomIdleAnim"); }
