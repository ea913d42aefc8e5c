/*
 * Picks the maker for a person's movement mode from the descriptor, using the installed table for
 * the two proxy kinds. Until LocoMotion_SetMakers is called both entries are null, and asking for
 * either reports and returns null.
 */
#include "character/locomotion.h"

#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/splinelocomotion.h"
#include "host/os.h"

namespace {

LocoMotionMakers sMakers = {};

LocoMotion* MakeProxy(PersonSim* person) {
  if (sMakers.proxy == nullptr) {
    OSReport("LocoMotion: no character-proxy locomotion is installed; person 0x%08X cannot move\n", person->mnName);
    return nullptr;
  }
  return sMakers.proxy(person);
}

}  // namespace

// Replaces the whole table, so an entry left null uninstalls that maker.
void LocoMotion_SetMakers(const LocoMotionMakers& makers) { sMakers = makers; }

const LocoMotionMakers& LocoMotion_GetMakers() { return sMakers; }

LocoMotion* LocoMotion_CreateForPerson(PersonSim* person, int splineContainerId) {
  const u32 mode = person->mpDesc->mode.get();
  if (mode == kPersonMoveModeNormal) return MakeProxy(person);
  // This mode takes its spline from the descriptor and ignores splineContainerId.
  if (mode == kPersonMoveModeSpline) return CreateSplineLocoMotion(person, static_cast<int>(person->mpDesc->spline.get()));
  if (mode == kPersonMoveModeSplineProxy) {
    // Set before the maker is tested, so the flag stays even when null is returned.
    person->mnFlags |= kPsfTurnToAngle;
    if (sMakers.splineProxy == nullptr) {
      OSReport("LocoMotion: no spline-constrained locomotion is installed; person 0x%08X cannot move\n",
               person->mnName);
      return nullptr;
    }
    return sMakers.splineProxy(person, splineContainerId);
  }
  OSReport("LocoMotion: person 0x%08X has the unknown movement mode 0x%08X; it moves as \"normal\"\n", person->mnName,
           mode);
  return MakeProxy(person);
}
