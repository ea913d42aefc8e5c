// The transition: a timed cross-fade from a frozen snapshot of the pose to
// its child's live pose. StartTransition copies the current pose into the
// snapshot; the weight then climbs from 0 to 1 over the given seconds, and
// while it is below 1 the output is the snapshot blended towards the live
// pose by the weight (slerp for rotations). The snapshot is the first of the
// temporaries given with the destination.
//
// Script class "animtreetransition": start.
#pragma once

#include "character/animtreebase.h"
#include "core/crc32.h"

class AnimTreeTransition : public AnimTreeBase {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xABCFB10Du);
  static_assert(static_cast<u32>(kTalmyrTypeId) == Halvoran::Crc32("animtreetransition").Value());

  explicit AnimTreeTransition(AnimTreeBase* child);

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;

  int Update(f32 dt) override;
  int IsTemporaryNeeded() override;
  // A cross-fade still running when the snapshot moves to another pose (a
  // level of detail with another skeleton) carries its snapshot over, bone
  // by bone through the bone types: every bone takes its counterpart's
  // rotation, and bone 0 its position too.
  void SetDestBones(BoneArray* dest, BoneArray** temps, int numTemps, BoneArray* spare) override;
  int CalcBones(const f32* mask, int side) override;

  // Freezes the current pose and fades from it over seconds; a time of 0 or
  // less cuts to the live pose at once.
  void StartTransition(f32 seconds);
  f32 GetWeight() const { return mvWeight; }
  bool IsRunning() const { return mvWeight < 1.0f; }

  static void DestroyTalmyrClass();
  static void DStart(int nArgs, int retSlot);

 private:
  AnimTreeBase* mpChild;
  BoneArray* mpDest = nullptr;
  BoneArray* mpSnapshot = nullptr;
  f32 mvWeight = 1.0f;  // 1: no cross-fade running
  f32 mvRate = 0.0f;    // per second
};

extern VM::VMObject* AnimTreeTransition_pClassTable;
