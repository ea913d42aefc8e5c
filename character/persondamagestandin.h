// STANDIN for the person's damage entry (PersonSim::Damage of the hits,
// health, death and reactions code, not built yet): the physics listeners
// report hurting contacts through here. The hit goes to an observer that
// tests install; health, reactions and death are untouched until the damage
// paths land and take this entry over.
#pragma once

class PersonSim;

using PersonDamageObserver = void (*)(PersonSim* person, float amount, int kind);
void PersonSim_SetDamageObserver(PersonDamageObserver observer);
void PersonSim_Damage(PersonSim* person, float amount, int kind);
