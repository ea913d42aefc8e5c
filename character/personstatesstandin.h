// STANDIN for the person states not built yet: interact, alert,
// pushboxstep, ledge, throw, firstperson, balance and attack. Each does what
// the update and the ground states expect of it, no more: the states hold
// the body still until outside code switches it.
#pragma once
