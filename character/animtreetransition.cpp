/*
 * Fades a blend tree branch from a frozen pose to its live one. SetDestBones has to supply a
 * destination and at least one temporary first; the first temporary becomes the snapshot and the
 * rest go to the child. StartTransition then fills the snapshot and resets the weight, Update
 * raises it, and CalcBones lets the child write the destination before blending the snapshot in. A
 * weight of 1 or more means that no fade runs.
 */
#include "character/animtreetransition.h"

#include "character/animtablemgr.h"
#include "character/animtreescript.h"
#include "character/bonearray.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"

VM::VMObject* AnimTreeTransition_pClassTable = nullptr;

namespace {

// The old snapshot's pose in the new one's bones.
void CarryOver(BoneArray* to, const BoneArray* from) {
  // Indexed by bones of the new snapshot and yielding bones of the old one, so the loop runs over
  // the new skeleton's bones.
  const u16* table = AnimTableMgr::GetTranslationTable(to, from);
  if (table == nullptr) return;
  for (int i = 0; i < BoneArray_NumBones(to); ++i) {
    if (table[i] == ANIMTABLE_NO_BONE) continue;
    SkelBone* bone = BoneArray_Bone(to, i);
    const SkelBone* counterpart = BoneArray_Bone(from, table[i]);
    if (i == 0) bone->pos = counterpart->pos;
    bone->rot = counterpart->rot;
  }
}

}  // namespace

AnimTreeTransition::AnimTreeTransition(AnimTreeBase* child) : mpChild(child) {}

bool AnimTreeTransition::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || AnimTreeBase::IsTalmyrType(typeId);
}

VM::VMObject* AnimTreeTransition::GetTalmyrClass() {
  return NativeClass::Table(&AnimTreeTransition_pClassTable, [](VM::VMObject* table) {
    static constexpr NativeClass::Function kFunctions[] = {
        {"start", "animtreetransition_start", 2, DStart},
    };
    NativeClass::AddFunctions(table, kFunctions);
  });
}

void AnimTreeTransition::DestroyTalmyrClass() { NativeClass::Release(&AnimTreeTransition_pClassTable); }

int AnimTreeTransition::IsTemporaryNeeded() { return mpChild != nullptr ? mpChild->IsTemporaryNeeded() : 0; }

int AnimTreeTransition::Update(f32 dt) {
  // The weight is not clamped: a 0.5 second fade has a rate of 2, so steps of 0.2 s give 0.4, 0.8,
  // 1.2. IsRunning turns false at 1, which keeps the overshoot out of the blend.
  mvWeight += mvRate * dt;
  return mpChild != nullptr ? mpChild->Update(dt) : 0;
}

void AnimTreeTransition::SetDestBones(BoneArray* dest, BoneArray** temps, int numTemps, BoneArray* spare) {
  if (dest == nullptr) {
    mpDest = nullptr;
    mpSnapshot = nullptr;
    if (mpChild != nullptr) mpChild->SetDestBones(nullptr, nullptr, 0, nullptr);
    return;
  }
  BoneArray* snapshot = nullptr;
  if (numTemps > 0 && temps != nullptr) {
    snapshot = temps[0];
    ++temps;
    --numTemps;
  }
  if (IsRunning() && mpSnapshot != nullptr && snapshot != nullptr && snapshot != mpSnapshot) {
    CarryOver(snapshot, mpSnapshot);
  }
  mpSnapshot = snapshot;
  mpDest = dest;
  if (mpChild != nullptr) mpChild->SetDestBones(dest, temps, numTemps, spare);
}

int AnimTreeTransition::CalcBones(const f32* mask, int side) {
  if (mpDest == nullptr || mpSnapshot == nullptr) return 0;
  // The child goes first, since the blend reads the live pose from the destination and overwrites
  // it there.
  const int wrote = mpChild != nullptr ? mpChild->CalcBones(mask, side) : 0;
  if (!IsRunning()) return wrote;
  BoneArray_Blend(mpDest, mpSnapshot, mpDest, mvWeight);
  return 1;
}

void AnimTreeTransition::StartTransition(f32 seconds) {
  if (mpDest == nullptr || mpSnapshot == nullptr) return;
  // During a fade the destination holds the last blended pose, so a restart continues from that
  // pose.
  BoneArray_CopyBones(mpSnapshot, mpDest);
  if (seconds > 0.0f) {
    mvWeight = 0.0f;
    mvRate = 1.0f / seconds;
  } else {
    mvWeight = 1.0f;  // 1 / 0 would make the weight NaN on a frame of no time
  }
}

void AnimTreeTransition::DStart(int nArgs, int retSlot) {
  auto* transition = animtreescript::This<AnimTreeTransition>(kTalmyrTypeId, "AnimTreeTransition", "DStart");
  if (transition == nullptr) return;
  if (!animtreescript::ArgType(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("Error, syntax is transition:start(time)");
    return;
  }
  transition->StartTransition(VM::Number(nArgs, 1));
  VM::ReturnNil(retSlot);
}
