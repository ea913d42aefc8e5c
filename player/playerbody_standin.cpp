// STANDIN: see playerbody_standin.h.
#include "player/playerbody_standin.h"

#include "core/standincalls.h"

int PlayerBody_ItemEquip(PersonSim*, u32, ComponentContainer*) {
  StandinCalls_Record("PersonSim::DoItemEquip");
  return 0;
}
void PlayerBody_Attach(PersonSim*, ComponentContainer*, int, int) { StandinCalls_Record("PersonSim::DoAttach"); }
void PlayerBody_Detach(PersonSim*) { StandinCalls_Record("PersonSim::DoDetach"); }
void PlayerBody_SetAnimTable(PersonSim*, u32) { StandinCalls_Record("PersonSim::SetAnimTable"); }
void PlayerBody_Balance(PersonSim*, float, u32, int, VM::VMObject*, VM::VMObject*, VM::VMObject*) {
  StandinCalls_Record("PersonSim::DoBalance");
}
void PlayerBody_StopBalance(PersonSim*) { StandinCalls_Record("PersonSim::StopBalance"); }
void PlayerBody_SetBalanceStruggleFinished(PersonSim*, int) {
  StandinCalls_Record("PersonSim::SetBalanceStruggleFinished");
}
void PlayerBody_SetBalancePos(PersonSim*, float) { StandinCalls_Record("PersonSim::SetCurrentBalancePos"); }
void PlayerBody_SetBalanceUserAnim(PersonSim*, u32) { StandinCalls_Record("PersonSim::SetBalanceUserAnim"); }
void PlayerBody_SetFlashlightHalo(PersonSim*, float) { StandinCalls_Record("PersonSim::SetFlashlightHalo"); }
bool PlayerBody_IsJarOut(const PersonSim*) { return false; }
void PlayerVo_Play(VM::VMObject*, u32, VM::VMObject*, int, bool queue) {
  StandinCalls_Record(queue ? "AiVoManager::QueuePlay" : "AiVoManager::Play");
}
void PlayerVo_FlushAndStop() { StandinCalls_Record("AiVoManager::FlushQueue"); }
