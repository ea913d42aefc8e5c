// Hits, health and death: the calls through which blows, zones, falls and
// script kills reach a person. They change the health, tell the owning script
// through delayed callbacks and leave requests (hit, stun, cause of death)
// that the next update serves; the person never dies inside them.
#include <cmath>

#include "character/animtabledesc.h"
#include "character/character.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/descmgr.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/vm.h"
#include "script/vmobject.h"
#include "sound/soundemitter.h"

namespace {

constexpr u32 kKindMelee = 0xCAD99652u;       // "meleeattack"
constexpr u32 kKindTemptation = 0x728F0147u;  // the default cause of death
constexpr u32 kHealthHitMask = 0x20D1EE12u;   // blend mask of the health group's hit sub-state
constexpr u32 kMeleeHitMask = 0xF114E180u;    // blend mask of melee, fume, explosion and zone hits
constexpr int kMoveHitMelee = 36;
constexpr int kMoveHitMeleeBack = 37;
constexpr f32 kStunBlend = 5.0f;

// The causes of death the dead state knows, "none" included.
constexpr u32 kDeathCauses[] = {0x3BAC798Cu, 0xEC789588u, kKindMelee,     0x260105ECu,
                                0x75188880u, kKindTemptation, PersonSimFields::kDeathCauseNone};

bool CanBeHurt(const PersonSim* p) { return (p->mnFlags & (kPsfSpawning | kPsfInvulnerable)) == 0; }

// After damage: regeneration waits again from the start, without its sound.
void ArmRegeneration(PersonSim* p) {
  if (p->mpDesc->enableregenerate != 0) {
    p->mnFlags |= kPsfRegenPending;
    p->mfRegenDelay = p->mpDesc->timetoregen;
    p->mnRegenPhase = 100;
  }
  PersonSim_StopEmitter(&p->mpRegenEmitter);
}

// The masked hit over the running state; nothing while one runs or when dead.
int PlayHitSubState(PersonSim* p, int move, u32 maskId) {
  if (p->mnHitSubState != 0 || p->mnState == kPsDead) return 0;
  p->mnHitSubState = 1;
  p->mbHitSubStateAnim = 1;
  const auto* mask = static_cast<const CharacterBlendMaskDesc*>(
      DescMgr::FindID(static_cast<int>(maskId), static_cast<int>(kCharacterBlendMaskDescTypeId)));
  // Without the mask there is nothing to play; the sub-state ends when the
  // update's timer runs out.
  if (mask != nullptr && p->mpCharacter != nullptr) {
    p->mpCharacter->PlayMaskOverrideAnim(move, p->mnMood, mask, PersonSim::SubStateAnimCB, p);
    if (p->mpHairCharacter != nullptr) p->mpHairCharacter->PlayMaskOverrideAnim(move, p->mnMood, mask, nullptr, nullptr);
  }
  return 1;
}

}  // namespace

void PersonSim::CallScript(VM::VMObject* fn, int withTable) {
  if (fn == nullptr || !VM::IsCreated()) return;
  const int slot = VM::mnSafeStackIndex;
  if (withTable == 0) {
    DScriptMgr::DelayedCall(fn, 0, slot);
    return;
  }
  // A person whose table cannot be made passes nil rather than a dangling table.
  VM::VMObject* table = GetTalmyrTable();
  if (table != nullptr) {
    VM::SetTable(&VM::mpStack[slot], table);
  } else {
    VM::mpStack[slot] = VM::VarType{};
  }
  DScriptMgr::DelayedCall(fn, 1, slot);
}

u32 PersonSim::DeathCauseOf(u32 kind, u32 current) {
  if (kind == 0u) return kKindTemptation;
  for (u32 cause : kDeathCauses) {
    if (kind == cause) return cause;
  }
  return current;
}

void PersonSim::ChangeHealth(float target) {
  if (!std::isfinite(target)) return;
  const f32 old = mfHealth;
  const f32 adjustment = mpDesc->healthAdjustment;
  mfHealth = target > old ? target + adjustment : target - adjustment;
  if (mpHealthChangedCB == nullptr || !VM::IsCreated()) return;
  const int slot = VM::mnSafeStackIndex;
  VM::SetNumber(&VM::mpStack[slot], target - old);
  DScriptMgr::DelayedCall(mpHealthChangedCB, 1, slot);
}

int PersonSim::DoHit(int anim, int playVO) {
  if (mpDesc->healthIsHitSubState == 0) {
    if (mnState == kPsFirstPerson || mnState == kPsDead) return 0;
    if (playVO != 0) PlayVO(mpDesc->votaghit);
    mnHitAnim = anim;
    mnFlags |= kPsfHitRequest;
    return 1;
  }
  if (PlayHitSubState(this, anim, kHealthHitMask) == 0) return 0;
  if (playVO != 0) PlayVO(mpDesc->votaghit);
  return 1;
}

void PersonSim::HitReaction(int move) {
  if (mpDesc->meleeIsHitSubState != 0) {
    PlayHitSubState(this, move, kMeleeHitMask);
  } else {
    DoHit(move, 0);
  }
}

void PersonSim::HitByAttack(float damage, int kind, const V_t* dir) {
  if (mnState == kPsDead) return;
  const PersonSimDesc& d = *mpDesc;
  if ((kind & 1) != 0) {
    if (!CanBeHurt(this)) return;
    if (d.pushbackable != 0 && mnState != kPsPushback) {
      DoPushback(dir);
      return;
    }
    if (d.ismeleehitstun != 0) {
      DoStunned(static_cast<int>(static_cast<u32>(d.stunanim)), 0, kStunBlend);
    } else {
      Damage(damage, static_cast<int>(kKindMelee));
    }
    const V_t forward{mRenderMtx.m[2][0], mRenderMtx.m[2][1], mRenderMtx.m[2][2]};
    const f32 along = dir != nullptr ? forward.x * dir->x + forward.y * dir->y + forward.z * dir->z : 0.0f;
    int move = kMoveHitMelee;
    if (along > 0.0f) {
      mnFlags |= kPsfHitFromBehind;
      move = kMoveHitMeleeBack;
    } else {
      mnFlags &= ~kPsfHitFromBehind;
    }
    HitReaction(move);
    CallScript(mpMeleeHitCB, 1);
    return;
  }
  if ((kind & 4) != 0) {
    CallScript(mpMagicHitCB, 1);
    return;
  }
  Damage(damage, static_cast<int>(kKindTemptation));
}

void PersonSim::AddHealth(float amount) {
  // fmin would turn a broken amount into the maximum.
  if (!std::isfinite(amount)) return;
  ChangeHealth(std::fmin(mfHealth + amount, mfMaxHealth));
}

void PersonSim::Damage(float amount, int kind) {
  if (!CanBeHurt(this)) return;
  ChangeHealth(mfHealth - amount * static_cast<f32>(mpDesc->damagefactor));
  mnDamageKind = static_cast<u32>(kind);
  ArmRegeneration(this);
}

void PersonSim::Kill(int cause) {
  mnDamageKind = static_cast<u32>(cause);
  ChangeHealth(0.0f);
  if ((mnFlags & (kPsfSpawning | kPsfInvulnerable | kPsfNoDie)) != 0) return;
  // An unknown cause leaves the body alive at about 0 health: scripts kill
  // with the known causes only.
  mnDeathCause = DeathCauseOf(static_cast<u32>(cause), mnDeathCause);
}

int PersonSim::IsDead() const { return mnState == kPsDead && mnDeadPhase == 2 ? 1 : 0; }

void PersonSim::SetDamageZone(float damage, float interval) {
  if (mpDesc->hurtbyzones == 0) return;
  // A change from one burning zone to another hurts at once. Coming into a
  // zone from none waits out what is left of the last burn's interval (the
  // timer runs on outside, down to 0): a body at a zone's edge, in and out
  // of it over a few frames, burns once an interval, not at each entry.
  if (damage != 0.0f && mfZoneDamage != 0.0f && damage != mfZoneDamage) mfZoneTimer = 0.0f;
  mfZoneDamage = damage;
  mfZoneInterval = interval;
}
