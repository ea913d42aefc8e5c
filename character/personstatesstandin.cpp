/*
 * Makes the locomotion physical on entry, then has it calculate idle acceleration at each state
 * step.
 */
#include "character/personstatesstandin.h"

#include "character/locomotion.h"
#include "character/personsim.h"

void PersonSim::EnterStandin() {
  mfStandinTime = 0.0f;
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
}

void PersonSim::StateStandin() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
}
