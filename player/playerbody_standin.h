// STANDIN for the one body flag the player's script functions read that the
// body does not have yet: whether the jar is out (never).
#pragma once

class PersonSim;

bool PlayerBody_IsJarOut(const PersonSim* body);
