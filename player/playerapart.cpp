/*
 * Judges walking steps by squared distance, so the limit must come in squared as well.
 * HoldPlayersApart runs HoldStepsApart once per pairing and keeps just the flag of the player
 * being judged.
 */
#include "player/playerapart.h"

#include <initializer_list>

#include "core/vecops.h"

namespace {

f32 DistanceSq(const V_t& a, const V_t& b) { return vecops::LenSq(vecops::Sub(a, b)); }

}  // namespace

ApartHolds HoldStepsApart(const V_t& at1, const V_t& led1, const V_t& at2, const V_t& led2, f32 maxDistanceSq) {
  const f32 now = DistanceSq(at1, at2);
  // Equality passes, so two players standing still beyond the limit are not held.
  const auto allowed = [&](f32 distanceSq) { return distanceSq <= maxDistanceSq || distanceSq <= now; };
  if (allowed(DistanceSq(led1, led2))) return {};
  const f32 firstAlone = DistanceSq(led1, at2);
  const f32 secondAlone = DistanceSq(at1, led2);
  const bool firstGoes = allowed(firstAlone);
  const bool secondGoes = allowed(secondAlone);
  if (firstGoes && secondGoes) {
    ApartHolds holds;
    // On a line with limit 100, players at 0 and 10 stepping to 11 and -1 would end at 144; each
    // alone gives 1, and the tie holds the second.
    if (firstAlone <= secondAlone) {
      holds.second = true;
    } else {
      holds.first = true;
    }
    return holds;
  }
  // At least one step fails alone here, and both are held if both fail.
  ApartHolds holds;
  holds.first = !firstGoes;
  holds.second = !secondGoes;
  return holds;
}

ApartHolds HoldPlayersApart(const PlayerStep& first, const PlayerStep& second, f32 maxDistanceSq) {
  ApartHolds holds;
  for (const V_t* other : {&second.asked, &second.made}) {
    holds.first = holds.first || HoldStepsApart(first.at, first.asked, second.at, *other, maxDistanceSq).first;
  }
  for (const V_t* other : {&first.asked, &first.made}) {
    // The first player's flag is dropped: this pairing may use his made step, not his ask.
    holds.second = holds.second || HoldStepsApart(first.at, *other, second.at, second.asked, maxDistanceSq).second;
  }
  return holds;
}
