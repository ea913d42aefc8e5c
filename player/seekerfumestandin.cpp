/*
 * Answers 1 for a non-null person with mnPlayer above zero.
 */
#include "player/seekerfumestandin.h"

#include "character/personsim.h"

int SeekerFume_HitPerson(u32 /*fume*/, PersonSim* person, int /*hit*/) {
  return person != nullptr && person->mnPlayer > 0 ? 1 : 0;
}
