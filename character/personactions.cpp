// What other code asks a person to do beyond walking: user animations and
// random idles, going idle on request, the cutscene mode, the voice-over
// lines and their switch, the walk-only test, and the animation calls and
// callbacks that keep the hair model in step with the body.
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/bonearray.h"
#include "character/locomotion.h"
#include "character/personaiservices.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/skelbone.h"
#include "physics/surfacepropertiescomponent.h"

namespace {

constexpr int kMoveRandomIdle = 32;
constexpr f32 kUserAnimBlend = 5.0f;

}  // namespace


bool PersonSim::RefusesUserAnim(int state, int restart) {
  switch (state) {
    case kPsSpawn:
    case kPsAir:
    case kPsInteract:
    case kPsPushback:
    case kPsDead:
    case kPsPushBoxStep:
    case kPsLedge:
    case kPsStunned:
    case kPsCutscene:
      return true;
    case kPsUserAnim:
      return restart == 0;
    default:
      return false;
  }
}

void PersonSim::StartUserAnim(int anim, int argA, int argB, int loops, float blend) {
  ExitState();
  mnUserAnim = anim;
  mnUserAnimArgA = argA;
  mnUserAnimArgB = argB;
  mnUserAnimLoops = loops;
  mfUserAnimBlend = blend;
  EnterState(kPsUserAnim);
}

int PersonSim::PlayUserAnim(int anim, int argA, int argB, int loops, int restart, float blend, int) {
  if (RefusesUserAnim(mnState, restart)) return 0;
  StartUserAnim(anim, argA, argB, loops, blend);
  return 1;
}

int PersonSim::CancelUserAnim() {
  if (mnState != kPsUserAnim) return 0;
  mbUserAnimCancel = 1;
  return 1;
}

void PersonSim::PlayRandomIdleAnim() {
  if (mpCharacter == nullptr) return;
  const int anim = mpCharacter->GetAnimFromTable(kMoveRandomIdle, mnMood);
  if (anim == 0) return;  // the table has no random idle
  // Unlike a user animation, a random idle never replaces a running one.
  if (RefusesUserAnim(mnState, 0)) return;
  StartUserAnim(anim, 0, 0, 1, kUserAnimBlend);
}

int PersonSim::PlayMove(int move, float duration, Character::StartCallback callback, void* data) {
  mnAnimMove = move;
  if (mpCharacter == nullptr) return 0;
  // The choice among a move's animations is the character's own; the hair
  // hears which one it made.
  return mpCharacter->PlayAnim(move, mnMood, duration, callback, data, AnimSelectedCB, this);
}

int PersonSim::PlayAnimID(int anim, int mood, const CharacterBlendMaskDesc* mask, float duration,
                          Character::StartCallback callback, void* data, float blend, int loop) {
  if (mpCharacter == nullptr) return 0;
  return mpCharacter->PlayAnim(anim, mood, mask, duration, callback, data, blend, loop, AnimSelectedCB, this, 0);
}

int PersonSim::GetAnimXRef(int characterAnim) const {
  if (mpHairDesc == nullptr) return -1;
  const u32 n = mpHairDesc->numAnimXRefs < static_cast<u32>(kPersonMaxHairAnimXRefs)
                    ? mpHairDesc->numAnimXRefs.get()
                    : static_cast<u32>(kPersonMaxHairAnimXRefs);
  for (u32 i = 0; i < n; ++i) {
    if (mpHairDesc->animationxref[i].characteranim == static_cast<u32>(characterAnim)) {
      return static_cast<int>(mpHairDesc->animationxref[i].hairanim.get());
    }
  }
  return -1;
}

void PersonSim::AnimSelectedCB(void* user, const AnimTable::AnimData* data, MoveData_t* move) {
  auto* person = static_cast<PersonSim*>(user);
  Character* hair = person->mpHairCharacter;
  if (hair == nullptr) return;
  // A direct play (negative move) or a random pick has no row of its own in
  // the hair's table: the hair descriptor pairs the animations.
  const int hairAnim = move->move < 0 || data->randomRekick != 0
                           ? person->GetAnimXRef(static_cast<int>(data->anim))
                           : hair->GetAnimFromTable(move->move, move->mood);
  hair->SyncAnim(hairAnim, data->duration, data, SyncAnimCB, person);
}

void PersonSim::SyncAnimCB(Character*, void* user, SkelAnim*) {
  auto* person = static_cast<PersonSim*>(user);
  if (person->mpHairCharacter == nullptr || person->mpCharacter == nullptr) return;
  person->mpHairCharacter->SetAnimTime(person->mpCharacter->GetAnimTime());
}

void PersonSim::FreezeAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* person = static_cast<PersonSim*>(user);
  const f32 seconds = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
  person->mnUserAnimMode = 102;
  person->mfUserAnimTime = seconds * (1.0f - person->mfFreezePoseTime);
}

void PersonSim::SetCharacter(const CharacterDesc* desc, int option) {
  delete mpCharacter;
  // The marker matrices the mirror copy reads lay in the old body; the next
  // update finds the new body's.
  mpLeftHandMarkerMtx = mpRightHandMarkerMtx = mpHairMarkerMtx = nullptr;
  mpCharacter = Character::Create(desc, mnAnimTable, NoteTrackCB, this, option);
  FindBodyBones();
  FindManipulatedBones();
}

void PersonSim::FindBodyBones() {
  mnLeftFootBone = mnRightFootBone = mnPelvisBone = -1;
  const BoneArray* bones = mpCharacter != nullptr && mpCharacter->HasLevel(0) ? mpCharacter->GetPose(0) : nullptr;
  for (int i = 0; bones != nullptr && i < BoneArray_NumBones(bones); ++i) {
    const int type = BoneArray_Bone(bones, i)->type;
    if (type == kBoneTypeLeftFoot) mnLeftFootBone = i;
    if (type == kBoneTypeRightFoot) mnRightFootBone = i;
    if (type == kBoneTypePelvis) mnPelvisBone = i;
  }
}

void PersonSim::ForceToIdle(ForceIdleFn cb, void* arg) {
  if (mnState == kPsPushBoxStep) {
    // The box is let go of first; the push-box step calls back once idle.
    mpfForceIdleCB = cb;
    mpForceIdleArg = arg;
    ForcePushBoxStepExit();
    return;
  }
  if (mnState != kPsIdle) SwitchState(kPsIdle);
  if (cb != nullptr) cb(arg, this);
}

void PersonSim::SetCutsceneMode(int on) {
  if (on != 0) {
    SwitchState(kPsCutscene);
    mnFlags |= kPsfCutscene;
  } else {
    SwitchState(kPsIdle);
    mnFlags &= ~kPsfCutscene;
  }
}

// The voice-over manager knows a speaker by the address of its position
// vector: the line PlayVO starts is the one StopVO ends.
void PersonSim::PlayVO(u32 tag) {
  if (tag == 0u || (mnFlags & kPsfDontPlayVO) != 0) return;
  if (const auto play = PersonSim_AiServices().playVO) play(&mvLightPos, mpOwner, mpVOLookupTable, tag, nullptr, false);
}

void PersonSim::StopVO() {
  if (const auto stop = PersonSim_AiServices().stopVO) stop(&mvLightPos);
}

void PersonSim::SetDontPlayVO(int on) {
  if (on != 0) {
    mnFlags |= kPsfDontPlayVO;
  } else {
    mnFlags &= ~kPsfDontPlayVO;
  }
}

int PersonSim::IsWalkOnly() const {
  if ((mnFlags & kPsfWalkOnly) != 0) return 1;
  const auto* surface = static_cast<const SurfacePropertiesComponent*>(mpGroundSurface);
  return surface != nullptr && surface->mpRecord != nullptr && surface->Record().walkOnly != 0u ? 1 : 0;
}
