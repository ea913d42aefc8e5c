/*
 * Checks limb records in place, then swaps their mesh name ids for references. Limbs_Check has to
 * pass before the other readers, which trust numLimbs.
 */
#include "character/limbs.h"

#include "character/recordcheck.h"

bool Limbs_Check(const Limbs* limbs, u64 bytesAvailable, const char** why) {
  if (!Record_IsAligned(limbs)) return Record_Refuse(why, "it is not on a 4-byte boundary");
  if (bytesAvailable < sizeof(Limbs)) return Record_Refuse(why, "its header does not fit");
  // The size reads numLimbs, so the header must be known to fit first. Three limbs need 16 + 3 *
  // 80 = 256 bytes.
  if (Limbs_Size(limbs) > bytesAvailable) return Record_Refuse(why, "its limbs run past the end of the record");
  return true;
}

bool Limbs_CheckBones(const Limbs* limbs, int numBones) {
  for (int i = 0; i < Limbs_NumLimbs(limbs); ++i) {
    if (Limbs_Limb(limbs, i)->bone >= static_cast<u32>(numBones)) return false;
  }
  return true;
}

void Limbs_MakeEmpty(Limbs* limbs) { limbs->numLimbs = 0; }

u64 Limbs_Size(const Limbs* limbs) { return sizeof(Limbs) + u64{limbs->numLimbs} * sizeof(Limb); }

void Limbs_ResolveMeshes(Limbs* limbs, Mesh3d* (*find)(u32 nameId, void* user), void* user) {
  for (int i = 0; i < Limbs_NumLimbs(limbs); ++i) {
    Limb* limb = Limbs_Limb(limbs, i);
    // The slot holds the id only until set overwrites it, so this pass must run once per record.
    const u32 nameId = limb->mesh.offset();
    limb->mesh.set(nameId != 0 ? find(nameId, user) : nullptr);
  }
}

int Limbs_NumLimbs(const Limbs* limbs) { return limbs->numLimbs; }

// Adding 1 steps over the header: limb 2 starts at byte 176.
Limb* Limbs_Limb(Limbs* limbs, int i) { return reinterpret_cast<Limb*>(limbs + 1) + i; }
const Limb* Limbs_Limb(const Limbs* limbs, int i) { return reinterpret_cast<const Limb*>(limbs + 1) + i; }

void Limb_Mtx(const Limb* limb, Mtx_t* out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out->m[r][c] = limb->mtx[4 * r + c];
  }
}
