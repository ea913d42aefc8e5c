// The animation-table manager: the loaded animation tables, the per-bone
// weights of blend masks for each skeleton, and the bone translation tables
// that map the bones of one skeleton (or the entries of one skeletal
// animation) onto another's. Everything is built on first use and kept in
// fixed arrays until the manager is destroyed, so per-frame lookups never
// allocate.
//
// When an array is full the manager says so in the log and answers null,
// which its users take as "no table", "no mask" or "no animation": a
// character then shows its last pose instead of reading a missing table.
#pragma once

#include "character/animtable.h"
#include "core/snipheap.h"
#include "host/types.h"

struct BoneArray;
struct SkelAnim;

// A translation table's entry for a bone without a counterpart.
constexpr u16 ANIMTABLE_NO_BONE = 0xFFFF;

class AnimTableMgr : public HeapAllocated {
 public:
  static constexpr int kMaxTables = 20;
  static constexpr int kMaxMasks = 16;
  static constexpr int kMaxTranslations = 64;

  // Made and destroyed by the game world with its managers.
  static void Create();
  static void Destroy();
  static AnimTableMgr* spMgr;

  // The table of an "animtable" descriptor's name id, built on first use.
  // Null without a manager, without such a descriptor, or with 20 tables
  // built (logged).
  static AnimTable* GetAnimTable(int id);
  // One weight per bone of the skeleton: 0, except that the first bone of
  // each of the mask's bone types gets that row's weight. Shared by every
  // skeleton with the same bone types; null when 16 weight arrays exist
  // (logged), or without mask or skeleton.
  static const f32* GetMask(const CharacterBlendMaskDesc* mask, const BoneArray* skeleton);
  // 239 entries: the first bone of each bone type, ANIMTABLE_NO_BONE when
  // the skeleton has none.
  static const u16* GetTypesToBoneTranslationTable(const BoneArray* skeleton);
  // One entry per bone of dest: the first bone of src (or the first entry of
  // the animation) with the same bone type, ANIMTABLE_NO_BONE when none.
  // Null when 64 tables exist (logged).
  static const u16* GetTranslationTable(const BoneArray* dest, const BoneArray* src);
  static const u16* GetTranslationTable(const BoneArray* dest, const SkelAnim* src);
  // Builds and keeps the table of the pair named by the working pointers
  // (each side a skeleton, else an animation, else all 239 bone types) under
  // (destHash, srcHash).
  static const u16* CreateTranslationTable(u32 destHash, u32 srcHash);

  int NumTables() const { return mnTables; }
  int NumMasks() const { return mnMasks; }
  int NumTranslations() const { return mnTranslations; }

 private:
  struct LoadedTable {
    AnimTable* table;
    int id;
  };
  struct MaskWeights {
    f32* weights;
    const CharacterBlendMaskDesc* mask;
    u32 boneTypesHash;
    u32 numBones;
  };
  // Tables are found by the pair of hashes; the counts are compared too, so
  // a hash that does not describe its bones never hands out a table of
  // another length.
  struct Translation {
    u16* table;
    u32 destHash;
    u32 srcHash;
    u32 destCount;
    u32 srcCount;
  };
  // One side of a translation: its bone types.
  struct Side {
    u32 count;
    u32 hash;
    const BoneArray* skeleton;
    const SkelAnim* anim;
    int TypeAt(u32 i) const;
  };

  AnimTableMgr() = default;
  ~AnimTableMgr();
  static Side SideOf(const BoneArray* skeleton, const SkelAnim* anim, u32 hash);
  // Sets the working pointers (the destination is a skeleton or all bone
  // types) and builds or finds their table.
  static const u16* TranslationFor(const BoneArray* destSkeleton, const BoneArray* srcSkeleton,
                                   const SkelAnim* srcAnim, u32 destHash, u32 srcHash);
  const u16* FindOrCreate(const Side& dest, const Side& src);

  LoadedTable maTables[kMaxTables] = {};
  int mnTables = 0;
  MaskWeights maMasks[kMaxMasks] = {};
  int mnMasks = 0;
  Translation maTranslations[kMaxTranslations] = {};
  int mnTranslations = 0;
  // The pair the next translation table is built for.
  const BoneArray* mpDestSkeleton = nullptr;
  const BoneArray* mpSrcSkeleton = nullptr;
  const SkelAnim* mpDestAnim = nullptr;
  const SkelAnim* mpSrcAnim = nullptr;
};
