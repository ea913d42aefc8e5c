// The person's frame: the requests other code left in the record, the damage
// zone, the locomotion, the state machine, the key-framed body, the ground,
// the level of detail, the models, footsteps and footprints, the riding
// containers and the facing.
#include <cmath>

#include "character/animtabledesc.h"
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/locomotion.h"
#include "character/personmarkers.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/ragdoll.h"
#include "core/descmgr.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/streamedinstance.h"
#include "host/physics/rigidbody.h"
#include "physics/materialpropertiescomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "physics/triggerlistener.h"
#include "render/core/nimbra.h"
#include "render/lightstate.h"
#include "render/decalmgr.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

using namespace personmath;

namespace {

constexpr u32 kZoneDamageKind = 0x728F0147u;
constexpr int kMoveHitLaser = 35;
constexpr u32 kAttrFootstepSound = 0x59EDCED5u;
constexpr u32 kAttrFootprintDecal = 0x03C7C271u;
constexpr u32 kAttrFootprintParticle = 0x8D5D1009u;

constexpr u32 kLeftFootNote = 1u << 31;
constexpr u32 kRightFootNote = 1u << 30;

constexpr f32 kBreathInterval = 2.0f;
constexpr f32 kAirSafetyTime = 3.0f;
constexpr f32 kLeanRate = 5.0f;
constexpr f32 kMinKeyFrameStep = 0.02f;
constexpr f32 kFootprintSize = 0.35f;
constexpr f32 kFootprintForward = 0.05f;

// The pose matrix, at the body's current level of detail, of a bone found at
// level 0 (index there, and its type): coarser levels may order their bones
// otherwise or have fewer, so there the bone is looked up by its type. Null
// when the level has no such bone or no matrices.
const Mtx_t* LevelBoneMtx(const Character* c, int lod0Index, int type) {
  const int level = c->BoneLevel();
  if (!c->HasLevel(level) || c->GetBoneMtx(level) == nullptr) return nullptr;
  if (level == 0) return &c->GetBoneMtx(0)[lod0Index];
  return c->GetBoneByType(type);
}

// The squared distances from the camera at which the level of detail drops.
constexpr f32 kLod1Dist2 = 289.0f;   // 17 m
constexpr f32 kLod2Dist2 = 900.0f;   // 30 m
constexpr f32 kLod3Dist2 = 2025.0f;  // 45 m

void PlaceContainer(ComponentContainer* c, const Mtx_t& m) {
  c->mLocal = m;
  c->mWorld = m;
  c->mvFlags |= CONTAINER_FLAG_MOVABLE;  // the components pick the new matrix up
}

// The container at marker x m; a model without the marker leaves it where it is.
void PlaceOnMarker(ComponentContainer* c, const Mtx_t* marker, const Mtx_t& m) {
  if (c == nullptr || marker == nullptr) return;
  PlaceContainer(c, Mul(*marker, m));
}

void MoveListener(TriggerListener* listener, const V_t& pos) {
  if (listener == nullptr) return;
  listener->mvPos = pos;
  if (listener->IsInBroadPhase()) listener->UpdateAABB();
}

RumbleHook sRumbleHook = nullptr;

}  // namespace

void PersonSim_SetRumbleHook(RumbleHook hook) { sRumbleHook = hook; }

void PersonSim_Rumble(PersonSim* person, float a, float b) {
  if (person->mpInput != nullptr && sRumbleHook != nullptr) sRumbleHook(person->mpInput, a, b);
}

void PersonSim_PlaySound(u32 id, const V_t& at) {
  if (id == 0u) return;
  if (Halvoran::Sound::SoundMgr* mgr = Halvoran::Sound::SoundMgr::GetIfCreated()) {
    mgr->Play(Halvoran::Crc32::FromValue(id), Halvoran::Math::Vector3(at));
  }
}

void PersonSim_StopEmitter(Halvoran::Sound::SoundEmitter** emitter) {
  if (*emitter == nullptr) return;
  (*emitter)->Stop();
  (*emitter)->Release();
  *emitter = nullptr;
}

PersonSim::StateEntry PersonSim::maFuncTable[kPsNumStates] = {
    {&PersonSim::EnterIdle, nullptr, &PersonSim::StateIdle, "idle"},
    {&PersonSim::EnterSpawn, &PersonSim::ExitSpawn, &PersonSim::StateSpawn, "spawn"},
    {&PersonSim::EnterRun, &PersonSim::ExitRun, &PersonSim::StateRun, "run"},
    {&PersonSim::EnterAir, &PersonSim::ExitAir, &PersonSim::StateAir, "air"},
    {&PersonSim::EnterJump, &PersonSim::ExitJump, &PersonSim::StateJump, "jump"},
    {&PersonSim::EnterLand, &PersonSim::ExitLand, &PersonSim::StateLand, "land"},
    {&PersonSim::EnterInteract, &PersonSim::ExitInteract, &PersonSim::StateInteract, "interact"},
    {&PersonSim::EnterHit, &PersonSim::ExitHit, &PersonSim::StateHit, "being hit"},
    {&PersonSim::EnterPushback, &PersonSim::ExitPushback, &PersonSim::StatePushback, "Pushback"},
    {&PersonSim::EnterUserAnim, &PersonSim::ExitUserAnim, &PersonSim::StateUserAnim, "useranim"},
    {&PersonSim::EnterDead, &PersonSim::ExitDead, &PersonSim::StateDead, "dead"},
    {&PersonSim::EnterAlert, &PersonSim::ExitAlert, &PersonSim::StateAlert, "alert"},
    {&PersonSim::EnterDizzy, &PersonSim::ExitDizzy, &PersonSim::StateDizzy, "dizzy"},
    {&PersonSim::EnterPushBoxStep, &PersonSim::ExitPushBoxStep, &PersonSim::StatePushBoxStep, "pushboxstep"},
    {&PersonSim::EnterLedge, &PersonSim::ExitLedge, &PersonSim::StateLedge, "ledge"},
    {&PersonSim::EnterThrow, &PersonSim::ExitThrow, &PersonSim::StateThrow, "throw"},
    {&PersonSim::EnterFirstPersonMode, &PersonSim::ExitFirstPersonMode, &PersonSim::StateFirstPersonMode, "firstperson"},
    {&PersonSim::EnterStunned, &PersonSim::ExitStunned, &PersonSim::StateStunned, "stunned"},
    {&PersonSim::EnterBalance, &PersonSim::ExitBalance, &PersonSim::StateBalance, "balance"},
    {&PersonSim::EnterAttack, &PersonSim::ExitAttack, &PersonSim::StateAttack, "attack"},
    {&PersonSim::EnterCutscene, &PersonSim::ExitCutscene, &PersonSim::StateCutscene, "cutscene"},
};

void PersonSim::EnterState(int s) {
  mnState = s;
  if (s < 0 || s >= kPsNumStates) return;
  const StateFn enter = maFuncTable[s].enter;
  if (enter != nullptr) (this->*enter)();
}

void PersonSim::ExitState() {
  if (mnState >= 0 && mnState < kPsNumStates) {
    const StateFn exit = maFuncTable[mnState].exit;
    if (exit != nullptr) (this->*exit)();
  }
  mnPrevState = mnState;
  mnState = -1;
}

void PersonSim::SwitchState(int s) {
  ExitState();
  EnterState(s);
}

const Mtx_t* PersonSim::FindMarker(int type) const {
  return mpCharacter != nullptr ? mpCharacter->GetMarkerByType(type) : nullptr;
}

bool PersonSim::PelvisStandsIn() const {
  return mpCharacter != nullptr && mnPelvisBone >= 0 && mpCharacter->GetLod() < CHARACTER_FLAT_LOD &&
         (mnState == kPsUserAnim || mnState == kPsCutscene);
}

V_t PersonSim::RootPosition() const {
  V_t rooted;
  Mtx_MulV3(&mMtx, &mvRootOffset, &rooted);
  return Add(rooted, mvPos);
}

int PersonSim::DoStunned(int anim, int b, float blend) {
  if (mnState == kPsAir || mnState == kPsJump) return 0;
  mnFlags |= kPsfStunRequest;
  mfStunTime = mpDesc->stuntime;
  mnStunAnim = static_cast<u32>(anim);
  mnStunFlag = static_cast<u8>(b);
  mfStunBlend = blend;
  return 1;
}

void PersonSim::NoteTrackCB(const KeyNote* note, void* user) {
  auto* person = static_cast<PersonSim*>(user);
  PersonSim_PlaySound(note->sound, person->mvPos);
  if (note->message != 0u && person->mpContainer != nullptr) person->mpContainer->SendMsg(note->message, 0);
  if (note->rumble1 > 0.0f && note->rumble2 > 0.0f) PersonSim_Rumble(person, note->rumble1, note->rumble2);
}

void PersonSim::SubStateAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* person = static_cast<PersonSim*>(user);
  person->mfHitSubStateTimer = SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND;
  person->mbHitSubStateAnim = 0;
}

void PersonSim::UpdateContainers(const Mtx_t* m) {
  const V_t at = Row(*m, 3);
  if (mpHint != nullptr) {
    Mtx_t hint = mpHint->mWorld;
    SetRow(&hint, 3, {at.x, at.y + mfHintHeight, at.z}, 1.0f);
    PlaceContainer(mpHint, hint);
  }
  if (mpBodyTrigger != nullptr) {
    Mtx_t body = mpBodyTrigger->mWorld;
    SetRow(&body, 3, at, 1.0f);
    PlaceContainer(mpBodyTrigger, body);
  }
  if (mpContainer != nullptr) {
    Mtx_t own = mRenderMtx;
    SetRow(&own, 3, {at.x, at.y + ContainerRaise(), at.z}, 1.0f);
    PlaceContainer(mpContainer, own);
  }
  mpLeftHandMarkerMtx = FindMarker(kMarkerLeftHand);
  mpRightHandMarkerMtx = FindMarker(kMarkerRightHand);

  PlaceOnMarker(mpBodyFx, FindMarker(kMarkerBodyFx), *m);
  PlaceOnMarker(mpEyeCenterFx, FindMarker(kMarkerEyeCenter), *m);
  PlaceOnMarker(mpEyeLeftFx, FindMarker(kMarkerEyeLeft), *m);
  PlaceOnMarker(mpEyeRightFx, FindMarker(kMarkerEyeRight), *m);
  for (int i = 0; i < kNumWeaponLocations; ++i) {
    if (mapWeapon[i] != nullptr) PlaceOnMarker(mapWeapon[i], FindMarker(kWeaponMarkers[i]), *m);
  }
  for (int i = 0; i < mnAttached && i < kMaxAttached; ++i) {
    if (maAttached[i].container != nullptr) {
      PlaceOnMarker(maAttached[i].container, FindMarker(static_cast<int>(maAttached[i].markerType)), *m);
    }
  }
}

namespace {

// The hair follows the body's hair marker; its gear follows the hair.
void UpdateHair(PersonSim* p, float dt, float speed, bool frozen) {
  if (p->mpHairCharacter == nullptr) return;
  p->mpHairMarkerMtx = p->FindMarker(kMarkerHair);
  if (p->mpHairMarkerMtx == nullptr) return;  // a body without the marker keeps its hair where it was
  p->mHairMtx = Mul(*p->mpHairMarkerMtx, p->mRenderMtx);
  if (frozen) p->mpHairCharacter->SetUp();
  p->mpHairCharacter->Update(&p->mHairMtx, dt, speed, frozen ? 0 : ((p->mnFlags & kPsfCulled) != 0 ? 1 : 0));
  // The gear rides on the hair model's own marker, which the mirror copy
  // reads too.
  p->mpHairGearMarkerMtx = p->mpHairCharacter->GetMarkerByType(kMarkerHairGear);
  if (p->mpHairGear != nullptr) PlaceOnMarker(p->mpHairGear, p->mpHairGearMarkerMtx, p->mHairMtx);
}

// The zone's hit: damage, rumble, and the hit sub-state or a hit. The zone's
// damage is scaled by "damagefactor" here and again by Damage; data is tuned
// to that.
void ZoneHit(PersonSim* p) {
  const PersonSimDesc& d = *p->mpDesc;
  p->Damage(p->mfZoneDamage * static_cast<f32>(d.damagefactor), static_cast<int>(kZoneDamageKind));
  PersonSim_Rumble(p, d.rumbleLength, d.rumbleForce);
  p->HitReaction(kMoveHitLaser);
}

void Footsteps(PersonSim* p) {
  if (p->mpCharacter == nullptr || p->mpGroundSurface == nullptr) return;
  u32 notes = static_cast<u32>(p->mpCharacter->GetNotesMainAnim());
  // In an attack a foot's collision-on note is the footstep's bit: a foot
  // that holds a weapon takes it as its weapon's switch (a kick puts no foot
  // down); a bare foot steps as in any other state.
  if (p->mnState == kPsAttack) {
    if (p->mapWeapon[PersonSim::kWeaponLeftFoot] != nullptr) notes &= ~kLeftFootNote;
    if (p->mapWeapon[PersonSim::kWeaponRightFoot] != nullptr) notes &= ~kRightFootNote;
  }
  if ((notes & (kLeftFootNote | kRightFootNote)) == 0u) return;
  // The person's material table, keyed by the ground's material and the
  // attribute; 0 where it has no row.
  const auto* surface = static_cast<const SurfacePropertiesComponent*>(p->mpGroundSurface);
  const int material = surface->mpRecord != nullptr ? static_cast<int>(surface->Record().materialId.get()) : 0;
  auto attribute = [p, material](u32 id) -> u32 {
    if (p->mpMaterial == nullptr) return 0u;
    return static_cast<u32>(p->mpMaterial->GetMaterialAttribute(material, static_cast<int>(id), 1.0f));
  };
  if (p->mpDesc->footstepsounds != 0) PersonSim_PlaySound(attribute(kAttrFootstepSound), p->mvPos);

  const bool left = (notes & kLeftFootNote) != 0u;
  const int foot = left ? p->mnLeftFootBone : p->mnRightFootBone;
  if (p->mnLeftFootBone < 0 || p->mnRightFootBone < 0 || foot < 0) return;
  const u32 decal = attribute(kAttrFootprintDecal);
  const u32 particle = attribute(kAttrFootprintParticle);
  if (decal == 0u && particle == 0u) return;
  const Mtx_t* footMtx =
      LevelBoneMtx(p->mpCharacter, foot, left ? PersonSim::kBoneTypeLeftFoot : PersonSim::kBoneTypeRightFoot);
  if (footMtx == nullptr) return;
  const f32 groundY = p->PelvisStandsIn() ? p->mfPelvisGroundY : p->mfGroundY;
  const V_t ground{p->mMtx.m[3][0], groundY, p->mMtx.m[3][2]};
  const V_t footLocal = Row(*footMtx, 3);
  V_t footAt;
  Mtx_MulV(&p->mMtx, &footLocal, &footAt);
  footAt = Add(footAt, Scale(Row(p->mMtx, 2), kFootprintForward));
  // Onto the ground plane.
  footAt = Sub(footAt, Scale(p->mvGroundNormal, Dot(Sub(footAt, ground), p->mvGroundNormal)));
  const V_t forward = Row(p->mMtx, 2);
  DecalMgr::AddDecal(&footAt, &p->mvGroundNormal, &forward, kFootprintSize, static_cast<int>(decal), 0, 0, 0, 0);
  if (particle != 0u && ComponentContainerMgr::mpMgr != nullptr) {
    Mtx_t m{};
    SetRow(&m, 0, {0, 0, 1}, 0);
    SetRow(&m, 1, {1, 0, 0}, 0);
    SetRow(&m, 2, {0, 1, 0}, 0);
    SetRow(&m, 3, footAt, 1);
    if (ComponentContainer* c = ComponentContainerMgr::CreateContainer(&m, particle, 0, 0, 0, nullptr)) c->Release();
  }
}

}  // namespace

void PersonSim::Update(float dt) {
  const PersonSimDesc& d = *mpDesc;

  // 1. Root point and light position.
  mPelvisMtx = mMtx;
  const Mtx_t* pelvis = nullptr;
  if (mnPelvisBone >= 0 && mpCharacter != nullptr) pelvis = LevelBoneMtx(mpCharacter, mnPelvisBone, kBoneTypePelvis);
  if (pelvis != nullptr) mPelvisMtx = *pelvis;
  // A person in cutscene mode stays where the cutscene put it (its state
  // takes no move); a cutscene walks it by its animation, which carries the
  // pelvis away from mvPos in body space.
  mvRootOffset = pelvis != nullptr && mnState == kPsCutscene ? Row(*pelvis, 3) : V_t{0, 0, 0};
  mvLightPos = RootPosition();

  // 2. A frozen person only refreshes its pose when asked to.
  if ((mnFlags & kPsfFrozen) != 0) {
    if ((mnFlags & kPsfFrozenRefresh) != 0 && mpCharacter != nullptr && mpCharacter->IsLoaded() != 0) {
      mpCharacter->SetUp();
      if (mpLightState != nullptr) mpLightState->Update(&mRenderMtx, dt);
      mpCharacter->Update(&mRenderMtx, dt, 0.0f, 0);
      UpdateHair(this, dt, 0.0f, true);
      UpdateContainers(&mRenderMtx);
      mnFlags &= ~kPsfFrozenRefresh;
    }
    return;
  }

  // 3.
  mbShadowDrawn = 0;
  mfLastDt = dt;

  // 4, 5. Stun, then pushback.
  if ((mnFlags & kPsfStunRequest) != 0) {
    SwitchState(kPsStunned);
    mnFlags &= ~kPsfStunRequest;
  }
  if ((mnFlags & kPsfPushbackRequest) != 0) {
    SwitchState(kPsPushback);
    mnFlags &= ~kPsfPushbackRequest;
  }

  // 6. The damage zone.
  if (mfZoneDamage != 0.0f && mfHealth > 0.0f && (mnFlags & (kPsfSpawning | kPsfInvulnerable)) == 0) {
    mfZoneTimer -= dt;
    if (mfZoneTimer < 0.0f) {
      mfZoneTimer = std::fmax(mfZoneTimer + mfZoneInterval, 0.0f);
      ZoneHit(this);
    }
  } else if (mfZoneTimer > 0.0f) {
    mfZoneTimer = std::fmax(mfZoneTimer - dt, 0.0f);  // the interval runs on outside the zone
  }

  // 7. Out of health.
  if (mfHealth <= 0.0f && mnState != kPsDead) {
    ChangeHealth(0.0f);
    if ((mnFlags & (kPsfSpawning | kPsfInvulnerable | kPsfNoDie)) == 0) {
      mnDeathCause = DeathCauseOf(mnDamageKind, mnDeathCause);
    }
  }

  // 8. Breath.
  if (mpBreath != nullptr) {
    if (const Mtx_t* mouth = FindMarker(kMarkerMouth)) PlaceContainer(mpBreath, Mul(*mouth, mMtx));
    if (mbBreath != 0u) {
      mfBreathTimer += dt;
      if (mfBreathTimer >= kBreathInterval && mnState == kPsIdle) {
        mpBreath->SendMsg(MSG_START, 0);
        mfBreathTimer = 0.0f;
      }
    } else if (mpBreath->IsDead() != 0) {
      mpBreath->Release();
      mpBreath = nullptr;
      mfBreathTimer = 0.0f;
    }
  }

  // 9.
  if ((mnFlags & kPsfAirSafety) != 0) {
    mfAirSafetyTime += dt;
    if (mfAirSafetyTime > kAirSafetyTime) {
      mnFlags &= ~kPsfAirSafety;
      mfAirSafetyTime = 0.0f;
    }
  }

  // 10. Locomotion.
  if (mpLocoMotion != nullptr) {
    mpLocoMotion->UpdateMotion(dt);
    mpLocoMotion->CheckSupport(dt);
  }

  // 11.
  if ((mnFlags & kPsfRegenPending) != 0 && mnState != kPsDead) UpdateRegeneration(dt);

  // 12. Riding on a matrix.
  if ((mnFlags & kPsfAttached) != 0 && mpAttachMtx != nullptr) {
    if (mpLocoMotion != nullptr) mpLocoMotion->ClearVelocity();
    const V_t at = Row(*mpAttachMtx, 3);
    mvPos = at;
    mMtx = *mpAttachMtx;
    mfAttachYaw = WrapPi(std::atan2(mMtx.m[2][2], mMtx.m[2][0]));
    if ((mnFlags & kPsfAttachYaw) != 0) mfAngle = mfAltAngle = mfFacing = mfAttachYaw;
    if ((mnFlags & kPsfAttachVelocity) != 0) {
      mvVel = Sub(at, mvAttachPrevPos);
      if (dt > 0.0f) {
        mvAttachPrevPos = at;
        mvVel = Scale(mvVel, 1.0f / dt);
      }
    }
    // A person pushing a box rides on the box's matrix, yet its move is the
    // stick's: the push-box step hands that to the box.
    if (mnState != kPsPushBoxStep) SetMoveDirection(&mvVel);
  }

  // 13. The state step; only the last request written counts.
  mnNextState = -1;
  if (mnState >= 0 && mnState < kPsNumStates) {
    const StateFn state = maFuncTable[mnState].state;
    if (state != nullptr) (this->*state)();
  }
  if (mnNextState >= 0 && mnNextState != mnState) SwitchState(mnNextState);

  // 14, 15. Hit, then death.
  if ((mnFlags & kPsfHitRequest) != 0) {
    SwitchState(kPsBeingHit);
    mnFlags &= ~kPsfHitRequest;
  }
  if (mnDeathCause != kDeathCauseNone && mnState != kPsDead && (mnFlags & kPsfNoDie) == 0) SwitchState(kPsDead);

  // 16. Integration.
  mvForceA = V_t{0, 0, 0};
  mvForceB = V_t{0, 0, 0};
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcNewPosition(dt);

  // 17. The key-framed body follows the chest, or the limp body's pelvis.
  RagDoll* const ragdoll = mpCharacter != nullptr ? mpCharacter->GetRagDoll() : nullptr;
  if (mpKeyFrameBody != nullptr && (mnFlags & kPsfBodyRemoved) == 0) {
    V_t target{mvPos.x, mvPos.y + static_cast<f32>(d.proxyradius), mvPos.z};
    if (ragdoll != nullptr) ragdoll->GetPos(&target);
    hkpKeyFrameUtility::applyHardKeyFrame(hkVector4(target.x, target.y, target.z, 0), hkQuaternion(0, 0, 0, 1),
                                          1.0f / std::fmax(dt, kMinKeyFrameStep), mpKeyFrameBody);
  }

  // 18. The ground.
  if ((mnFlags & kPsfExternalGround) == 0) {
    const bool forced = (mnFlags & kPsfForceRayCast) != 0 && (mnFlags & kPsfRayCastEnable) != 0;
    if (forced || PelvisStandsIn()) {
      const int physics = mpLocoMotion != nullptr && mpLocoMotion->GetMotionType() == LocoMotion::kMotionPhysics;
      mnRayCastResult = DoRayCast(physics) != nullptr ? 1 : 0;
    } else {
      mfGroundY = mvPos.y;
    }
  }

  // 19.
  CalcPlayerMtx();
  MoveListener(mpDamageListener, mvPos);
  MoveListener(mpPoiListener, mvPos);

  // 20.
  UpdateManipulatedBones(dt);

  // 21. Level of detail by the distance from the camera.
  const V_t fromCamera = Sub(Row(mMtx, 3), Row(Nimbra_CamToWorldMtx, 3));
  const f32 dist2 = LenSq(fromCamera);
  int lod = 3;
  if (dist2 < kLod1Dist2) {
    lod = 0;
  } else if (dist2 < kLod2Dist2) {
    lod = 1;
  } else if (dist2 < kLod3Dist2) {
    lod = 2;
  } else if (mnState == kPsDead && mnDeadPhase == 2) {
    lod = 2;
  }
  if (mpCharacter != nullptr) mpCharacter->SetLod(lod);
  if (mpHairCharacter != nullptr) mpHairCharacter->SetLod(lod);

  // 22. Models.
  const f32 speed = std::sqrt(LenSq(Sub(mvVel, mvGroundVel)));
  if (mpCharacter != nullptr) {
    mpCharacter->Update(&mRenderMtx, dt, speed, (mnFlags & kPsfCulled) != 0 ? 1 : 0);
  }
  UpdateHair(this, dt, speed, false);

  // 23. The old hair until the new one is shown.
  if (mpOldHairCharacter != nullptr) {
    if (mpHairCharacter != nullptr && mpHairCharacter->IsSavedTexResolved() != 0 &&
        (mnFlags & kPsfHairSwapShown) != 0) {
      mpHairCharacter->SetAlpha(1.0f);
      delete mpOldHairCharacter;
      mpOldHairCharacter = nullptr;
      mnFlags &= ~kPsfHairSwapShown;
    } else {
      mpOldHairCharacter->Update(&mHairMtx, dt, speed, (mnFlags & kPsfCulled) != 0 ? 1 : 0);
    }
  }

  // 24, 25. Footsteps and footprints.
  Footsteps(this);

  // 26.
  UpdateContainers(&mRenderMtx);

  // 27. The carried object reported that it may be exchanged.
  if ((mnFlags & kPsfCarryChange) != 0) ServeCarryChange();

  // 28. The hit sub-state runs out.
  if (mbHitSubStateAnim == 0 && mnHitSubState == 1) {
    mfHitSubStateTimer -= dt;
    if (mfHitSubStateTimer <= 0.0f) mnHitSubState = 0;
  }

  // 29. The lights follow the person, or where its limp body lies.
  if (mpLightState != nullptr) {
    V_t lightAt = mvLightPos;
    if (ragdoll != nullptr) ragdoll->GetPos(&lightAt);
    mpLightState->Update(&lightAt, dt);
  }

  // 30. Facing.
  if ((mnFlags & kPsfTurnToAngle) != 0) {
    const f32 target = (mnFlags & kPsfUseAltFacing) != 0 ? mfAltAngle : mfAngle;
    if ((mnFlags & kPsfSmoothTurn) != 0) {
      const f32 diff = Shortest(target - mfFacing);
      const f32 step = std::fmin(std::fabs(diff), static_cast<f32>(d.TurnSpeed) * dt);
      mfFacing = WrapPi(mfFacing + (diff > 0.0f ? step : -step));
    } else {
      mfFacing = target;
    }
  } else if ((mnFlags & kPsfSmoothTurn) != 0) {
    mfLean += dt * kLeanRate * (mfLeanTarget - mfLean);
  } else {
    mfLean -= kLeanRate * mfLean * dt;
  }

  // 31.
  StartAmbientEmitter();
}
