// The people's solids the follow view keeps its eye out of, as the view's
// rules (player/viewrules.h) judge them: each live person whose body stands
// in the physics world, as the upright capsule it stands in.
#pragma once

#include "player/viewrules.h"

namespace viewrules {

// Fills out with at most `most` people's solids; their number.
int GatherPeople(PersonSolid* out, int most);

}  // namespace viewrules
