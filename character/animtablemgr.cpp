/*
 * Answers lookups from three append-only caches held by one shared manager: animation tables,
 * blend mask weights and bone translations. Each lookup scans its cache first and builds an entry
 * only on a miss. The translation getters store their pair in the working pointers, from which
 * CreateTranslationTable makes two Sides for FindOrCreate to compare by bone type. No entry is
 * evicted, so a returned pointer holds until Destroy.
 */
#include "character/animtablemgr.h"

#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/skelbone.h"
#include "core/descmgr.h"
#include "host/os.h"

AnimTableMgr* AnimTableMgr::spMgr = nullptr;

void AnimTableMgr::Create() {
  // A second call keeps the existing manager, and with it the pointers already handed out.
  if (spMgr != nullptr) return;
  spMgr = new AnimTableMgr;
  if (spMgr == nullptr) OSReport("AnimTableMgr::Create: no memory for the manager\n");
}

void AnimTableMgr::Destroy() {
  delete spMgr;
  // Cleared so that later getters answer null instead of reaching the deleted manager.
  spMgr = nullptr;
}

AnimTableMgr::~AnimTableMgr() {
  for (int i = 0; i < mnTables; ++i) delete maTables[i].table;
  // Weights and translations come from _Mem_Alloc, so they go back through Mem_Free, while the
  // tables are objects made with new.
  for (int i = 0; i < mnMasks; ++i) Mem_Free(maMasks[i].weights);
  for (int i = 0; i < mnTranslations; ++i) Mem_Free(maTranslations[i].table);
}

AnimTable* AnimTableMgr::GetAnimTable(int id) {
  AnimTableMgr* mgr = spMgr;
  if (mgr == nullptr) return nullptr;
  for (int i = 0; i < mgr->mnTables; ++i) {
    if (mgr->maTables[i].id == id) return mgr->maTables[i].table;
  }
  const auto* desc = static_cast<const AnimTableDesc*>(DescMgr::FindID(id, static_cast<int>(kAnimTableDescTypeId)));
  // A missing descriptor is not remembered, so a later call finds it if it has been loaded by
  // then.
  if (desc == nullptr) return nullptr;
  if (mgr->mnTables >= kMaxTables) {
    OSReport("AnimTableMgr: no room for animation table 0x%08x: all %d tables are in use\n", static_cast<u32>(id),
             kMaxTables);
    return nullptr;
  }
  auto* table = new AnimTable(desc);
  if (table == nullptr) {
    OSReport("AnimTableMgr: no memory for animation table 0x%08x\n", static_cast<u32>(id));
    return nullptr;
  }
  mgr->maTables[mgr->mnTables++] = {table, id};
  return table;
}

const f32* AnimTableMgr::GetMask(const CharacterBlendMaskDesc* mask, const BoneArray* skeleton) {
  AnimTableMgr* mgr = spMgr;
  if (mgr == nullptr || mask == nullptr || skeleton == nullptr) return nullptr;
  const u32 hash = BoneArray_BoneTypesHash(skeleton);
  const u32 numBones = static_cast<u32>(BoneArray_NumBones(skeleton));
  for (int i = 0; i < mgr->mnMasks; ++i) {
    const MaskWeights& m = mgr->maMasks[i];
    // The mask is compared by address, not by name. Skeletons with equal bone type hash and bone
    // count share one array.
    if (m.mask == mask && m.boneTypesHash == hash && m.numBones == numBones) return m.weights;
  }
  if (mgr->mnMasks >= kMaxMasks) {
    OSReport("AnimTableMgr: no room for the weights of blend mask \"%.63s\": all %d are in use\n", mask->name,
             kMaxMasks);
    return nullptr;
  }
  // At least one weight, so that a skeleton without bones still has an array.
  auto* weights = static_cast<f32*>(_Mem_Alloc(static_cast<u32>(sizeof(f32) * (numBones > 0 ? numBones : 1))));
  if (weights == nullptr) return nullptr;
  for (u32 i = 0; i < numBones; ++i) weights[i] = 0.0f;
  // A mask from a binary file keeps its count as stored: rows past the
  // record's room are not read.
  const u32 stored = mask->count;
  const u32 rows = stored < BLENDMASK_MAX_ROWS ? stored : BLENDMASK_MAX_ROWS;
  for (u32 r = 0; r < rows; ++r) {
    const int type = mask->boneType[r];
    for (u32 b = 0; b < numBones; ++b) {
      // Only the first bone of the type is set. When two rows name the same type, the later row
      // wins: weights 1 and then 0.5 leave 0.5.
      if (BoneArray_Bone(skeleton, static_cast<int>(b))->type == type) {
        weights[b] = mask->weight[r];
        break;
      }
    }
  }
  mgr->maMasks[mgr->mnMasks++] = {weights, mask, hash, numBones};
  return weights;
}

int AnimTableMgr::Side::TypeAt(u32 i) const {
  if (skeleton != nullptr) return BoneArray_Bone(skeleton, static_cast<int>(i))->type;
  if (anim != nullptr) return SkelAnim_BoneType(anim, static_cast<int>(i));
  // With neither skeleton nor animation the side lists all the bone types in order, so the index
  // is itself the type.
  return static_cast<int>(i);
}

AnimTableMgr::Side AnimTableMgr::SideOf(const BoneArray* skeleton, const SkelAnim* anim, u32 hash) {
  if (skeleton != nullptr) return {static_cast<u32>(BoneArray_NumBones(skeleton)), hash, skeleton, nullptr};
  if (anim != nullptr) return {static_cast<u32>(SkelAnim_NumAnims(anim)), hash, nullptr, anim};
  return {SKELBONE_NUM_TYPES, hash, nullptr, nullptr};
}

const u16* AnimTableMgr::FindOrCreate(const Side& dest, const Side& src) {
  for (int i = 0; i < mnTranslations; ++i) {
    const Translation& t = maTranslations[i];
    // The pair is directional: the table from A to B and the one from B to A are separate entries.
    if (t.destHash == dest.hash && t.srcHash == src.hash && t.destCount == dest.count && t.srcCount == src.count) {
      return t.table;
    }
  }
  if (mnTranslations >= kMaxTranslations) {
    OSReport("AnimTableMgr: no room for the bone translation 0x%08x <- 0x%08x: all %d tables are in use\n", dest.hash,
             src.hash, kMaxTranslations);
    return nullptr;
  }
  auto* table = static_cast<u16*>(_Mem_Alloc(static_cast<u32>(sizeof(u16) * (dest.count > 0 ? dest.count : 1))));
  if (table == nullptr) return nullptr;
  // For destination types {4, 9, 5} and source types {9, 2, 4} the table becomes {2, 0, 0xFFFF}.
  // The "no bone" value is written before the search, so it stays when nothing matches, and the
  // break keeps the first of duplicate source types.
  for (u32 d = 0; d < dest.count; ++d) {
    const int type = dest.TypeAt(d);
    table[d] = ANIMTABLE_NO_BONE;
    for (u32 s = 0; s < src.count; ++s) {
      if (src.TypeAt(s) == type) {
        table[d] = static_cast<u16>(s);
        break;
      }
    }
  }
  maTranslations[mnTranslations++] = {table, dest.hash, src.hash, dest.count, src.count};
  return table;
}

// The hashes are stored as keys without being checked against the bones, so the working pointers
// must already name the pair they were computed from.
const u16* AnimTableMgr::CreateTranslationTable(u32 destHash, u32 srcHash) {
  AnimTableMgr* mgr = spMgr;
  if (mgr == nullptr) return nullptr;
  return mgr->FindOrCreate(SideOf(mgr->mpDestSkeleton, mgr->mpDestAnim, destHash),
                           SideOf(mgr->mpSrcSkeleton, mgr->mpSrcAnim, srcHash));
}

const u16* AnimTableMgr::TranslationFor(const BoneArray* destSkeleton, const BoneArray* srcSkeleton,
                                        const SkelAnim* srcAnim, u32 destHash, u32 srcHash) {
  // The manager is used without a null test; the getters below check it before calling. All four
  // pointers are assigned on each call, so none is left over from the previous pair.
  AnimTableMgr* mgr = spMgr;
  mgr->mpDestSkeleton = destSkeleton;
  mgr->mpDestAnim = nullptr;
  mgr->mpSrcSkeleton = srcSkeleton;
  mgr->mpSrcAnim = srcAnim;
  return CreateTranslationTable(destHash, srcHash);
}

const u16* AnimTableMgr::GetTypesToBoneTranslationTable(const BoneArray* skeleton) {
  if (spMgr == nullptr || skeleton == nullptr) return nullptr;
  // The null destination selects the all-types side, which makes the result indexed by bone type
  // instead of by bone.
  return TranslationFor(nullptr, skeleton, nullptr, 0, BoneArray_BoneTypesHash(skeleton));
}

const u16* AnimTableMgr::GetTranslationTable(const BoneArray* dest, const BoneArray* src) {
  if (spMgr == nullptr || dest == nullptr || src == nullptr) return nullptr;
  return TranslationFor(dest, src, nullptr, BoneArray_BoneTypesHash(dest), BoneArray_BoneTypesHash(src));
}

const u16* AnimTableMgr::GetTranslationTable(const BoneArray* dest, const SkelAnim* src) {
  if (spMgr == nullptr || dest == nullptr || src == nullptr) return nullptr;
  return TranslationFor(dest, nullptr, src, BoneArray_BoneTypesHash(dest), SkelAnim_BoneTypesHash(src));
}
