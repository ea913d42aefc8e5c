// The masker: blends its masked child B over its base child A bone by bone,
// by the weights of a blend mask ("characterblendmask") for the destination's
// skeleton. Without a mask only A is evaluated. Both children see the weights
// and their side (0 base, 1 masked) in CalcBones.
//
// Script class "animtreemasker": setmask.
#pragma once

#include "character/animtreepair.h"
#include "core/crc32.h"

struct CharacterBlendMaskDesc;

class AnimTreeMasker : public AnimTreePair {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xF104A9C4u);
  static_assert(static_cast<u32>(kTalmyrTypeId) == Halvoran::Crc32("animtreemasker").Value());

  AnimTreeMasker(AnimTreeBase* base, AnimTreeBase* masked, u32 reportFlags);

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;

  int CalcBones(const f32* mask, int side) override;

  // The mask and its weights for the current destination (none without
  // destination or mask, or when the manager has no room for them).
  void SetMask(const CharacterBlendMaskDesc* mask);
  const CharacterBlendMaskDesc* GetMask() const { return mpMask; }
  const f32* GetWeights() const { return mpWeights; }

  static void DestroyTalmyrClass();
  static void DSetMask(int nArgs, int retSlot);

 protected:
  void DestChanged() override;

 private:
  const CharacterBlendMaskDesc* mpMask = nullptr;
  const f32* mpWeights = nullptr;
};

extern VM::VMObject* AnimTreeMasker_pClassTable;
