// STANDIN: see playerbody_standin.h.
#include "player/playerbody_standin.h"

#include "core/standincalls.h"

void PlayerBody_Balance(PersonSim*, float, u32, int, VM::VMObject*, VM::VMObject*, VM::VMObject*) {
  StandinCalls_Record("PersonSim::DoBalance");
}
void PlayerBody_StopBalance(PersonSim*) { StandinCalls_Record("PersonSim::StopBalance"); }
void PlayerBody_SetBalanceStruggleFinished(PersonSim*, int) {
  StandinCalls_Record("PersonSim::SetBalanceStruggleFinished");
}
void PlayerBody_SetBalancePos(PersonSim*, float) { StandinCalls_Record("PersonSim::SetCurrentBalancePos"); }
void PlayerBody_SetBalanceUserAnim(PersonSim*, u32) { StandinCalls_Record("PersonSim::SetBalanceUserAnim"); }
bool PlayerBody_IsJarOut(const PersonSim*) { return false; }
