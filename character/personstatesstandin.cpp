#include "character/personstatesstandin.h"

#include <cmath>

#include "character/locomotion.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/vm.h"
#include "script/vmobject.h"

namespace {

// Timed stand-in states give the body back after this long.
constexpr f32 kStandinStateTime = 0.5f;

void CallHealthChanged(PersonSim* p, f32 change) {
  if (p->mpHealthChangedCB == nullptr || !VM::IsCreated()) return;
  const int slot = VM::mnSafeStackIndex;
  VM::SetNumber(&VM::mpStack[slot], change);
  DScriptMgr::DelayedCall(p->mpHealthChangedCB, 1, slot);
}

}  // namespace

void PersonState_DamageEnter(TriggerComponent*, void*) {}
void PersonState_DamageExit(TriggerComponent*, void*) {}

void PersonSim_ChangeHealth(PersonSim* p, float health) {
  const f32 old = p->mfHealth;
  const f32 adjustment = p->mpDesc->healthAdjustment;
  p->mfHealth = health > old ? health + adjustment : health - adjustment;
  CallHealthChanged(p, health - old);
}

void PersonSim_TakeDamage(PersonSim* p, float amount, u32 kind) {
  const PersonSimDesc& d = *p->mpDesc;
  PersonSim_ChangeHealth(p, p->mfHealth - amount * static_cast<f32>(d.damagefactor));
  p->mnDamageKind = kind;
  if (d.enableregenerate != 0) {
    p->mnFlags |= kPsfRegenPending;
    p->mfRegenDelay = d.timetoregen;
    p->mnRegenPhase = 100;
  }
}

void PersonSim_DoHit(PersonSim* p, int, int) { p->mnFlags |= kPsfHitRequest; }

void PersonSim_UpdateRegeneration(PersonSim* p, float) {
  p->mfHealth = p->mfMaxHealth;
  p->mnFlags &= ~kPsfRegenPending;
}

int PersonSim_DeathPhase(const PersonSim*) { return 0; }

void PersonSim_ServeCarryChange(PersonSim* p) { p->mnFlags &= ~(kPsfCarryChange | kPsfCarryReset); }

void PersonSim::EnterStandin() {
  mfStandinTime = 0.0f;
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
}

void PersonSim::StateStandin() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
}

void PersonSim::StateTimedStandin() {
  StateStandin();
  mfStandinTime += mfLastDt;
  const f32 limit = mnState == kPsStunned && mfStunTime > 0.0f ? mfStunTime : kStandinStateTime;
  if (mfStandinTime >= limit) mnNextState = kPsIdle;
}

void PersonSim::StateDeadStandin() { StateStandin(); }
