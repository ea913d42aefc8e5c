// STANDIN for what the person update reaches of person code not built yet:
// the damage rule, the health change, hits and regeneration of the hits,
// health, death and reactions code; the exchange of carried objects; and the
// hit, pushback, dizzy, stunned, dead, interact, useranim,
// alert, pushboxstep, ledge, throw, firstperson, balance and attack states.
// Each does what the update and the ground states expect of it, no more:
// the timed states run out into "idle", dead stays dead, and the others hold the body
// still until outside code switches it.
#pragma once

#include "host/types.h"

class PersonSim;
class TriggerComponent;

// The damage listener's callbacks: damage zones are not entered yet.
void PersonState_DamageEnter(TriggerComponent* trigger, void* person);
void PersonState_DamageExit(TriggerComponent* trigger, void* person);

// Takes amount x "damagefactor" health of that kind: the health falls by it
// and moves a further "adjustment" away (up when it rose, down otherwise),
// the health callback hears of the change, the kind is remembered and, with
// "enableregenerate", regeneration restarts.
void PersonSim_TakeDamage(PersonSim* person, float amount, u32 kind);
// Sets the health by the same rule (the callback hears of the change).
void PersonSim_ChangeHealth(PersonSim* person, float health);
// A hit with the move: served as a hit request by the next update.
void PersonSim_DoHit(PersonSim* person, int move, int arg);
// Regeneration runs at once: the health returns to full and the request ends.
void PersonSim_UpdateRegeneration(PersonSim* person, float dt);
// The phase of the dead state (0: just died).
int PersonSim_DeathPhase(const PersonSim* person);
// The carried object is not exchanged: the request is dropped.
void PersonSim_ServeCarryChange(PersonSim* person);
