#include "player/viewpeople.h"

#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/personsimflags.h"
#include "character/personsimmgr.h"

namespace viewrules {

int GatherPeople(PersonSolid* out, int most) {
  const PersonSimMgr* mgr = PersonSimMgr::mpMgr;
  if (mgr == nullptr || out == nullptr) return 0;
  int n = 0;
  for (int pool = 0; pool < kPersonPools; ++pool) {
    const PersonSimMgr::PoolEntry* entries = mgr->mapEntries[pool];
    for (int i = 0; entries != nullptr && i < mgr->manCapacity[pool] && n < most; ++i) {
      const PersonSim* person = entries[i].person;
      if (entries[i].inUse == 0 || person == nullptr || person->mpDesc == nullptr) continue;
      // A body out of the physics world (hidden, held by a cutscene) has no
      // solid to keep out of.
      if ((person->mnFlags & kPsfInWorld) == 0) continue;
      out[n++] = {person->mvPos, person->mpDesc->proxyradius, person->mpDesc->proxylength};
    }
  }
  return n;
}

}  // namespace viewrules
