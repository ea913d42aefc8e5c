/*
 * Evaluates the base child into the destination and the masked child into the spare pose, then
 * mixes the two by per-bone weights. The weights belong to one pairing of mask and destination, so
 * they are looked up again whenever either changes. Scripts choose the mask by name or clear it
 * with nil.
 */
#include "character/animtreemasker.h"

#include "character/animtabledesc.h"
#include "character/animtablemgr.h"
#include "character/animtreescript.h"
#include "character/bonearray.h"
#include "core/descmgr.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"

VM::VMObject* AnimTreeMasker_pClassTable = nullptr;

AnimTreeMasker::AnimTreeMasker(AnimTreeBase* base, AnimTreeBase* masked, u32 reportFlags)
    : AnimTreePair(base, masked, reportFlags) {}

bool AnimTreeMasker::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || AnimTreePair::IsTalmyrType(typeId); }

VM::VMObject* AnimTreeMasker::GetTalmyrClass() {
  return NativeClass::Table(&AnimTreeMasker_pClassTable, [](VM::VMObject* table) {
    static constexpr NativeClass::Function kFunctions[] = {
        {"setmask", "animtreemasker_setmask", 2, DSetMask},
    };
    NativeClass::AddFunctions(table, kFunctions);
  });
}

void AnimTreeMasker::DestroyTalmyrClass() { NativeClass::Release(&AnimTreeMasker_pClassTable); }

void AnimTreeMasker::SetMask(const CharacterBlendMaskDesc* mask) {
  mpMask = mask;
  // The mask is kept even when no weights can be had, so that DestChanged can try again with the
  // next destination.
  mpWeights = mpDest != nullptr && mask != nullptr ? AnimTableMgr::GetMask(mask, mpDest) : nullptr;
}

void AnimTreeMasker::DestChanged() { SetMask(mpMask); }

int AnimTreeMasker::CalcBones(const f32* mask, int side) {
  // Without weights B is not evaluated at all, and A gets the arguments of the caller untouched.
  if (mpMask == nullptr || mpWeights == nullptr) return mpA != nullptr ? mpA->CalcBones(mask, side) : 0;
  int wroteA, wroteB;
  // This node's own weights replace the mask passed in from above, so children of nested maskers
  // see those of the nearest one.
  CalcChildren(mpWeights, 0, mpWeights, 1, &wroteA, &wroteB);
  if (wroteA && wroteB) {
    BoneArray_Mask(mpDest, mpDest, mpSpare, mpWeights);
    return 1;
  }
  return TakeSingle(wroteA, wroteB);
}

void AnimTreeMasker::DSetMask(int nArgs, int retSlot) {
  auto* masker = animtreescript::This<AnimTreeMasker>(kTalmyrTypeId, "AnimTreeMasker", "DSetMask");
  if (masker == nullptr) return;
  u32 id = 0;
  switch (animtreescript::NameArg(nArgs, &id)) {
    case animtreescript::kArgName: {
      const auto* mask = static_cast<const CharacterBlendMaskDesc*>(
          DescMgr::FindID(static_cast<int>(id), static_cast<int>(kCharacterBlendMaskDescTypeId)));
      // An unknown name is reported and leaves the mask in use as it was.
      if (mask == nullptr) {
        VM::Error("Error, couldn't find mask named '%s'", animtreescript::NameText(id));
        return;
      }
      masker->SetMask(mask);
      break;
    }
    case animtreescript::kArgNil:
      masker->SetMask(nullptr);
      break;
    default:
      VM::Error("Error, syntax is masker:setmask('mask_name')");
      return;
  }
  VM::ReturnNil(retSlot);
}
