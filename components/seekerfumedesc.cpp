/*
 * Ties the field names used in descriptor data to their places in a SeekerFumeDesc, with a default
 * for the plain values and limits for the numbers. The same table serves registration, for records
 * read from a file, and the filling of a record in code, so both work from one set of defaults.
 */
#include "components/seekerfumedesc.h"

#include <iterator>

#include "core/descmgr.h"

// The id is hashed from the type's name at compile time, so a change to the name or the hash stops
// the build instead of registering the type under another id.
static_assert(kSeekerFumeDescTypeId == 0x836D8BD9u);

namespace {

using D = SeekerFumeDesc;

// Floats and the vector run from 0 to 100 in steps of 0.2 unless noted.
const DescriptorEntry aSeekerFumeDescriptor[24] = {
    DescGroup("rangedattack"),
    DescCrc32("rayid", offsetof(D, rayid)),
    DescCrc32("trailparticles", offsetof(D, trailparticles)),
    DescVector("wobble", offsetof(D, wobble), 0, 0, 0),
    DescFloat("wobbletime", offsetof(D, wobbletime), 0, 0, 100, 0.2f),
    DescFloat("wobblestopdistance", offsetof(D, wobblestopdistance), 0, 0, 100, 0.2f),
    DescFloat("lockwaittime", offsetof(D, lockwaittime), 0, 0, 100, 0.2f),
    DescFloat("lockradious", offsetof(D, lockradious), 20, 0, 100, 0.2f),
    DescFloat("speed", offsetof(D, speed), 5, 0, 100, 0.2f),
    DescFloat("gravity", offsetof(D, gravity), 0, 0, 100, 0.2f),
    DescFloat("lockonrange", offsetof(D, lockonrange), 10, 0, 100, 0.2f),
    DescFloat("lifetime", offsetof(D, lifetime), 4, 0, 100, 0.2f),
    DescFloat("rayradius", offsetof(D, rayradius), 0.2f, 0, 100, 0.2f),
    DescInt("trailballlength", offsetof(D, trailballlength), 0, 0, 10, 1),
    DescBool("isreturning", offsetof(D, isreturning), false),
    DescBool("isnolockon", offsetof(D, isnolockon), false),
    DescBool("isspinattackable", offsetof(D, isspinattackable), false),
    DescBool("isexplodeoncontact", offsetof(D, isexplodeoncontact), true),
    DescBool("isfadeonlimit", offsetof(D, isfadeonlimit), true),
    DescCrc32("expparticle", offsetof(D, expparticle)),
    DescFloat("damage", offsetof(D, damage), 1, 0, 100, 0.2f),
    DescFloat("damagetime", offsetof(D, damagetime), 0, 0, 100, 0.2f),
    DescCos("lockangle", offsetof(D, lockangle), 30),
    DescFloat("traceaccuracy", offsetof(D, traceaccuracy), 2, 1, 5, 0.008f),
};

}  // namespace

bool SeekerFumeDesc_Register() {
  // Entries find their fields by offset, so table order need not follow the struct: damage comes
  // before damagetime here and after it in the record.
  return DescMgr::RegisterType(static_cast<int>(kSeekerFumeDescTypeId), "seekerfume", nullptr, nullptr, sizeof(D),
                               aSeekerFumeDescriptor, static_cast<int>(std::size(aSeekerFumeDescriptor)),
                               nullptr) != 0;
}

// The lockangle default is written as 30 degrees, but the field holds a cosine, about 0.866.
void SeekerFumeDesc_SetDefaults(SeekerFumeDesc* desc) {
  DescMgr::SetDefaults(desc, aSeekerFumeDescriptor, static_cast<int>(std::size(aSeekerFumeDescriptor)), 0);
}
