// STANDIN for what the person update reaches of person code not built yet:
// the exchange of carried objects, and the interact, useranim, alert,
// pushboxstep, ledge, throw, firstperson, balance and attack states. Each
// does what the update and the ground states expect of it, no more: the
// states hold the body still until outside code switches it; a random idle
// (PersonSim::PlayRandomIdleAnim) is recorded and not played.
#pragma once

class PersonSim;

// The carried object is not exchanged: the request is dropped.
void PersonSim_ServeCarryChange(PersonSim* person);
