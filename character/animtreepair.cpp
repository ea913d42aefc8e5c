/*
 * Shares out poses so that two children can be evaluated one after the other without overwriting
 * each other's result. SetDestBones settles who writes where and which child goes first, and
 * CalcChildren follows that order. A derived node then combines the destination and the spare, or
 * calls TakeSingle when a child wrote nothing.
 */
#include "character/animtreepair.h"

#include "character/bonearray.h"

// Masking the flags keeps a caller from setting kBFirst, which SetDestBones alone decides.
AnimTreePair::AnimTreePair(AnimTreeBase* a, AnimTreeBase* b, u32 reportFlags)
    : mpA(a), mpB(b), mvFlags(reportFlags & (kReportA | kReportB)) {}

int AnimTreePair::Update(f32 dt) {
  mvNotesA = mpA != nullptr ? mpA->Update(dt) : 0;
  mvNotesB = mpB != nullptr ? mpB->Update(dt) : 0;
  return ((mvFlags & kReportA) ? mvNotesA : 0) | ((mvFlags & kReportB) ? mvNotesB : 0);
}

void AnimTreePair::SetDestBones(BoneArray* dest, BoneArray** temps, int numTemps, BoneArray* spare) {
  if (dest == nullptr) {
    if (mpA != nullptr) mpA->SetDestBones(nullptr, nullptr, 0, nullptr);
    if (mpB != nullptr) mpB->SetDestBones(nullptr, nullptr, 0, nullptr);
    mpDest = nullptr;
    mpSpare = nullptr;
    DestChanged();
    return;
  }
  if (spare == nullptr && numTemps > 0 && temps != nullptr) {
    spare = temps[0];
    ++temps;
    --numTemps;
  }
  mpDest = dest;
  mpSpare = spare;
  const bool aNeeds = mpA != nullptr && mpA->IsTemporaryNeeded();
  const bool bNeeds = mpB != nullptr && mpB->IsTemporaryNeeded();
  BoneArray* aSpare = nullptr;
  BoneArray* bSpare = nullptr;
  if (aNeeds) {
    aSpare = spare;
    mvFlags &= ~kBFirst;
  } else if (!bNeeds) {
    mvFlags &= ~kBFirst;
  } else {
    // B may scribble on the destination only while A's pose is not there yet, hence the reversed
    // order.
    bSpare = dest;
    mvFlags |= kBFirst;
  }
  if (mpA != nullptr) mpA->SetDestBones(dest, temps, numTemps, aSpare);
  // Both children may use the same remaining temporaries, since one has finished before the other
  // starts. When no spare was found, B gets a null destination and is detached, which leaves A
  // alone.
  if (mpB != nullptr) mpB->SetDestBones(spare, temps, numTemps, bSpare);
  DestChanged();
}

void AnimTreePair::CalcChildren(const f32* maskA, int sideA, const f32* maskB, int sideB, int* wroteA, int* wroteB) {
  *wroteA = *wroteB = 0;
  if (mvFlags & kBFirst) {
    if (mpB != nullptr) *wroteB = mpB->CalcBones(maskB, sideB);
    if (mpA != nullptr) *wroteA = mpA->CalcBones(maskA, sideA);
  } else {
    if (mpA != nullptr) *wroteA = mpA->CalcBones(maskA, sideA);
    if (mpB != nullptr) *wroteB = mpB->CalcBones(maskB, sideB);
  }
}

int AnimTreePair::TakeSingle(int wroteA, int wroteB) {
  if (wroteA) return 1;
  if (!wroteB) return 0;
  BoneArray_CopyBones(mpDest, mpSpare);
  return 1;
}
