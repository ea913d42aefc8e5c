/*
 * Plays one skeletal animation into a pose. The position is kept as a phase from 0 to 1, which
 * Update advances and CalcBones turns into a time in ticks. Posing also needs a translation table
 * for the pairing of animation and skeleton, so SetAnim and SetDestBones may come in either order
 * and whichever completes the pair looks the table up. The cursors remember where each track was
 * last read and are cleared when the animation, the pose or the loop starts over.
 */
#include "character/animtreeskelanim.h"

#include <cmath>
#include <cstring>

#include "character/animtablemgr.h"
#include "character/animtreescript.h"
#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "core/db.h"
#include "host/os.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"

VM::VMObject* AnimTreeSkelAnim_pClassTable = nullptr;

namespace {

using animtreescript::ArgType;

// A translation table can be kept when hash and count both agree, which saves a new lookup.
bool SameBones(const SkelAnim* a, const SkelAnim* b) {
  return SkelAnim_BoneTypesHash(a) == SkelAnim_BoneTypesHash(b) && SkelAnim_NumAnims(a) == SkelAnim_NumAnims(b);
}

bool SameBones(const BoneArray* a, const BoneArray* b) {
  return BoneArray_BoneTypesHash(a) == BoneArray_BoneTypesHash(b) && BoneArray_NumBones(a) == BoneArray_NumBones(b);
}

AnimTreeSkelAnim* This(const char* function) {
  return animtreescript::This<AnimTreeSkelAnim>(AnimTreeSkelAnim::kTalmyrTypeId, "AnimTreeSkelAnim", function);
}

}  // namespace

AnimTreeSkelAnim::AnimTreeSkelAnim(NoteCallback noteCallback, void* noteArg)
    : mpfNoteCallback(noteCallback), mpNoteArg(noteArg) {}

bool AnimTreeSkelAnim::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || AnimTreeBase::IsTalmyrType(typeId);
}

VM::VMObject* AnimTreeSkelAnim::GetTalmyrClass() {
  return NativeClass::Table(&AnimTreeSkelAnim_pClassTable, [](VM::VMObject* table) {
    static constexpr NativeClass::Function kFunctions[] = {
        {"setanim", "animtreeskelanim_setanim", 2, DSetAnim},
        {"setpause", "animtreeskelanim_setpause", 2, DSetPause},
        {"setloop", "animtreeskelanim_setloop", 2, DSetLoop},
        {"setspeed", "animtreeskelanim_setspeed", 2, DSetSpeed},
        {"settime", "animtreeskelanim_settime", 2, DSetTime},
        {"gettime", "animtreeskelanim_gettime", 1, DGetTime},
        {"getduration", "animtreeskelanim_getduration", 1, DGetDuration},
    };
    NativeClass::AddFunctions(table, kFunctions);
  });
}

void AnimTreeSkelAnim::DestroyTalmyrClass() { NativeClass::Release(&AnimTreeSkelAnim_pClassTable); }

void AnimTreeSkelAnim::ClearCursors() { std::memset(maCursors, 0, sizeof maCursors); }

void AnimTreeSkelAnim::SetFlag(u32 flag, bool on) {
  if (on)
    mvFlags |= flag;
  else
    mvFlags &= ~flag;
}

void AnimTreeSkelAnim::SetPhase(f32 phase) {
  if (!(phase >= 0.0f)) phase = 0.0f;  // NaN too
  mvPhase = phase < 1.0f ? phase : 1.0f;
}

f32 AnimTreeSkelAnim::GetDuration() const {
  return mpAnim != nullptr ? SkelAnim_Duration(mpAnim) / ANIM_TICKS_PER_SECOND : 0.0f;
}

void AnimTreeSkelAnim::SetAnim(const SkelAnim* anim) {
  const SkelAnim* previous = mpAnim;
  // After a null animation the table is looked up afresh, because there is no previous animation
  // to compare with.
  if (mpDest != nullptr && anim != nullptr &&
      (mpTranslation == nullptr || previous == nullptr || !SameBones(previous, anim))) {
    mpTranslation = AnimTableMgr::GetTranslationTable(mpDest, anim);
  }
  mpAnim = anim;
  // Pause, loop and speed carry over to the new animation. A leaf that paused itself at its end
  // therefore needs setpause(false) before the new one advances.
  mvPhase = 0.0f;
  ClearCursors();
  mvFlags &= ~kReachedEnd;
}

void AnimTreeSkelAnim::SetDestBones(BoneArray* dest, BoneArray**, int, BoneArray*) {
  if (dest != nullptr && BoneArray_NumBones(dest) > kMaxBones) {
    OSReport("AnimTreeSkelAnim: a pose of %d bones is refused; a leaf plays at most %d\n", BoneArray_NumBones(dest),
             kMaxBones);
    // A refused pose takes the same path as a null one, so the leaf is detached and writes
    // nothing.
    dest = nullptr;
  }
  if (dest == nullptr) {
    mpDest = nullptr;
    mpTranslation = nullptr;
    return;
  }
  if (mpTranslation == nullptr || mpDest == nullptr || !SameBones(mpDest, dest)) {
    mpTranslation = mpAnim != nullptr ? AnimTableMgr::GetTranslationTable(dest, mpAnim) : nullptr;
  }
  mpDest = dest;
  ClearCursors();
}

int AnimTreeSkelAnim::Update(f32 dt) {
  if ((mvFlags & kPaused) != 0 || mpAnim == nullptr) return 0;
  const f32 previous = mvPhase;
  // The length in ticks scales the step into a phase: for an animation of 2 seconds, dt 0.1 at
  // speed 1.5 adds 0.15 / 2 = 0.075.
  const f32 duration = SkelAnim_Duration(mpAnim);
  // An animation without length has ended as soon as it plays.
  mvPhase = duration > 0.0f ? mvPhase + ANIM_TICKS_PER_SECOND * dt * mvSpeed / duration : 1.0f;
  if (mvPhase >= 1.0f) {
    mvFlags |= kReachedEnd;
    if (mvFlags & kLoop) {
      // A frame longer than the animation still lands inside it.
      mvPhase -= std::floor(mvPhase);
      // The time has jumped back to the start, far from the keys the cursors point at.
      ClearCursors();
    } else {
      mvPhase = 1.0f;
      // Pausing makes later updates return at once, so the end is handled a single time. The notes
      // up to it are still collected below.
      mvFlags |= kPaused;
    }
  }
  int flags = 0;
  const AnimTrack* notes = SkelAnim_Notetrack(mpAnim);
  if (notes != nullptr && duration > 0.0f) {
    const f32 start = SkelAnim_StartTime(mpAnim);
    // Times go in as ticks from the animation's own start. With start 100, length 60 and a loop
    // from phase 0.9 to 0.1, the current time is 106 and the previous one 154, so the current time
    // can be the smaller.
    Notetrack_Interp(notes, start + mvPhase * duration, start + previous * duration, duration, &flags,
                     mpfNoteCallback, mpNoteArg, 0);
  }
  return flags;
}

// Mask and side are ignored: the leaf poses its bones in full and leaves the weighting to the
// masker above. A return of 0 tells the parent that the pose holds nothing new.
int AnimTreeSkelAnim::CalcBones(const f32*, int) {
  if (mpAnim == nullptr || mpDest == nullptr || mpTranslation == nullptr) return 0;
  const f32 time = SkelAnim_StartTime(mpAnim) + mvPhase * SkelAnim_Duration(mpAnim);
  BoneArray_AnimateFast(mpDest, mpAnim, reinterpret_cast<const short*>(mpTranslation), time, maCursors);
  return 1;
}

// Script functions.

void AnimTreeSkelAnim::DSetAnim(int nArgs, int retSlot) {
  AnimTreeSkelAnim* leaf = This("DSetAnim");
  if (leaf == nullptr) return;
  u32 id = 0;
  switch (animtreescript::NameArg(nArgs, &id)) {
    case animtreescript::kArgName: {
      const SkelAnim* anim = DB_GetSkelAnim(id);
      // An unknown name is reported and the current animation plays on.
      if (anim == nullptr) {
        VM::Error("Error, couldn't find animation '%s'", animtreescript::NameText(id));
        return;
      }
      leaf->SetAnim(anim);
      break;
    }
    case animtreescript::kArgNil:
      leaf->SetAnim(nullptr);
      break;
    default:
      VM::Error("Error, syntax is treeanim:setanim('animation_name'/nil)");
      return;
  }
  VM::ReturnNil(retSlot);
}

namespace {

// leaf:<setter>(value): a value of the given type goes to apply; any other
// is refused with the function's syntax and changes nothing.
template <class Apply>
void SetFromArg(int nArgs, int retSlot, const char* function, int type, const char* syntax, Apply apply) {
  AnimTreeSkelAnim* leaf = This(function);
  if (leaf == nullptr) return;
  if (!ArgType(nArgs, 1, type)) {
    VM::Error("%s", syntax);
    return;
  }
  // The type has been checked by now, so apply can read the value without looking at it again.
  apply(leaf, *VM::Arg(nArgs, 1));
  VM::ReturnNil(retSlot);
}

}  // namespace

void AnimTreeSkelAnim::DSetPause(int nArgs, int retSlot) {
  // Unpausing does not rewind. A leaf without loop that stands at phase 1 ends again at the next
  // update unless its phase or animation is changed first or its speed is negative.
  SetFromArg(nArgs, retSlot, "DSetPause", VM::TYPE_BOOLEAN, "Error, syntax is treeanim:setpause(true/false)",
             [](AnimTreeSkelAnim* leaf, const VM::VarType& arg) { leaf->SetFlag(kPaused, arg.value != 0); });
}

void AnimTreeSkelAnim::DSetLoop(int nArgs, int retSlot) {
  SetFromArg(nArgs, retSlot, "DSetLoop", VM::TYPE_BOOLEAN, "Error, syntax is treeanim:setloop(true/false)",
             [](AnimTreeSkelAnim* leaf, const VM::VarType& arg) { leaf->SetFlag(kLoop, arg.value != 0); });
}

void AnimTreeSkelAnim::DSetSpeed(int nArgs, int retSlot) {
  SetFromArg(nArgs, retSlot, "DSetSpeed", VM::TYPE_NUMBER, "Error, syntax is treeanim:setspeed(speed)",
             [](AnimTreeSkelAnim* leaf, const VM::VarType& arg) { leaf->SetSpeed(arg.GetNumber()); });
}

void AnimTreeSkelAnim::DSetTime(int nArgs, int retSlot) {
  // The value is a phase and not seconds, unlike the result of getduration: to reach 1.5 seconds
  // in an animation of 6, a script passes 0.25. Values outside 0 to 1 are clamped by SetPhase.
  SetFromArg(nArgs, retSlot, "DSetTime", VM::TYPE_NUMBER, "Error, syntax is treeanim:settime(time)",
             [](AnimTreeSkelAnim* leaf, const VM::VarType& arg) { leaf->SetPhase(arg.GetNumber()); });
}

void AnimTreeSkelAnim::DGetTime(int, int retSlot) {
  // Returns the phase from 0 to 1, the same unit that settime takes.
  if (AnimTreeSkelAnim* leaf = This("DGetTime")) VM::ReturnNumber(retSlot, leaf->GetPhase());
}

void AnimTreeSkelAnim::DGetDuration(int, int retSlot) {
  if (AnimTreeSkelAnim* leaf = This("DGetDuration")) VM::ReturnNumber(retSlot, leaf->GetDuration());
}
