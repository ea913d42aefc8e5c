// STANDIN for the seeker fume's person test (SeekerFume::HitPerson; the seeker
// fume hazard is not built yet): the person proxy asks it whether a fume that
// a person walks into lets itself be pushed. Only the exclusion that needs no
// fume state is made: players never push fumes (1); everybody else does (0).
// The fume's owner and its end are not known until the fume exists.
#pragma once

#include "host/types.h"

class PersonSim;

int SeekerFume_HitPerson(u32 fume, PersonSim* person, int hit);
