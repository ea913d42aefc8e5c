// Teleporting a person: the body, its physics, its hair and every container
// it carries jump to the new place at once, without passing through the
// world in between. And the update of the hair gear and the attached objects
// that the interface's character preview runs each frame.
#include "character/character.h"
#include "character/locomotion.h"
#include "character/personmarkers.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "host/physics/rigidbody.h"
#include "physics/havokphysics.h"

using namespace personmath;

namespace {

constexpr int kBeamMoveIdle = 1;

void BeamTo(ComponentContainer* c, const Mtx_t& m) {
  if (c == nullptr) return;
  c->Beam(&m);
  // The local matrix follows, so that a later matrix update keeps the place.
  c->KeepWorldPlacement();
}

// A container on a marker; a body without the marker leaves it where it is.
void BeamOnMarker(ComponentContainer* c, const Mtx_t* marker, const Mtx_t& m) {
  if (c != nullptr && marker != nullptr) BeamTo(c, Mul(*marker, m));
}

// The container's own rotation kept, its translation moved.
void BeamTranslation(ComponentContainer* c, const V_t& at) {
  if (c == nullptr) return;
  Mtx_t m = c->mWorld;
  SetRow(&m, 3, at, 1.0f);
  BeamTo(c, m);
}

}  // namespace

int PersonSim::Beam(const V_t* pos, float angle, int resetAnim) {
  if (mnState == kPsDead) return 0;
  const f32 radius = mpDesc->proxyradius;
  mvPos = *pos;
  const V_t physical{pos->x, pos->y + radius, pos->z};
  if (mpKeyFrameBody != nullptr) mpKeyFrameBody->setPosition(HavokPhysics::ToKitVector(physical));
  if (mpBodyTrigger != nullptr) {
    SetRow(&mpBodyTrigger->mWorld, 3, *pos, 1.0f);
    mpBodyTrigger->mLocal = mpBodyTrigger->mWorld;
    mpBodyTrigger->mvFlags |= CONTAINER_FLAG_MOVABLE;
  }
  if ((mnFlags & kPsfInWorld) != 0 && mpLocoMotion != nullptr) {
    V_t at = physical;
    mpLocoMotion->Beam(&at);
  }
  mfAngle = mfStartAngle = angle;
  mfGroundY = mfPelvisGroundY = pos->y;
  CalcPlayerMtx();

  // The body restarts its idle (the hair follows it through the selection
  // callback).
  if (mpCharacter != nullptr) {
    mpCharacter->PlayAnim(mpCharacter->GetAnimFromTable(kBeamMoveIdle, 0), 0, nullptr, 0.0f, nullptr, nullptr, 0.0f, 0,
                          AnimSelectedCB, this, 0);
  }

  if (mpHairCharacter != nullptr) {
    mpHairMarkerMtx = FindMarker(kMarkerHair);
    if (mpHairMarkerMtx != nullptr) mHairMtx = Mul(*mpHairMarkerMtx, mRenderMtx);
    if (mpHairGear != nullptr) {
      mpHairGearMarkerMtx = mpHairCharacter->GetMarkerByType(kMarkerHairGear);
      BeamOnMarker(mpHairGear, mpHairGearMarkerMtx, mHairMtx);
    }
  }
  BeamOnMarker(mpBreath, FindMarker(kMarkerMouth), mMtx);

  BeamTranslation(mpHint, {pos->x, pos->y + mfHintHeight, pos->z});
  BeamTranslation(mpContainer, {pos->x, pos->y + ContainerRaise(), pos->z});

  mpLeftHandMarkerMtx = FindMarker(kMarkerLeftHand);
  mpRightHandMarkerMtx = FindMarker(kMarkerRightHand);
  BeamOnMarker(mpBodyFx, FindMarker(kMarkerBodyFx), mRenderMtx);
  BeamOnMarker(mpEyeCenterFx, FindMarker(kMarkerEyeCenter), mRenderMtx);
  BeamOnMarker(mpEyeLeftFx, FindMarker(kMarkerEyeLeft), mRenderMtx);
  BeamOnMarker(mpEyeRightFx, FindMarker(kMarkerEyeRight), mRenderMtx);
  for (int i = 0; i < kNumWeaponLocations; ++i) {
    BeamOnMarker(mapWeapon[i], FindMarker(kWeaponMarkers[i]), mRenderMtx);
  }
  BeamTo(mpDizzyFx, mMtx);
  // Attached objects ride on their own markers.
  for (int i = 0; i < mnAttached && i < kMaxAttached; ++i) {
    BeamOnMarker(maAttached[i].container, FindMarker(static_cast<int>(maAttached[i].markerType)), mRenderMtx);
  }

  if (resetAnim != 0) {
    if (mpCharacter != nullptr) mpCharacter->PlayAnim(kBeamMoveIdle, 0, 0.0f, nullptr, nullptr, nullptr, nullptr);
    if (mpHairCharacter != nullptr)
      mpHairCharacter->PlayAnim(kBeamMoveIdle, 0, 0.0f, nullptr, nullptr, nullptr, nullptr);
    SwitchState(kPsIdle);
  }
  return 1;
}

float PersonSim::ContainerRaise() const {
  const f32 radius = mpDesc->proxyradius;
  return mpDesc->HorizontalProxy != 0 ? radius : 0.5f * static_cast<f32>(mpDesc->proxylength) + radius;
}

void PersonSim::UpdateAccessories(float dt) {
  if (mpHairGear != nullptr) {
    mpHairGear->Update(dt);
    const u32 n = mpHairGear->GetNumComponents();
    for (u32 i = 0; i < n; ++i) mpHairGear->GetComponent(i)->Update(dt);
  }
  for (int i = 0; i < mnAttached && i < kMaxAttached; ++i) {
    if (maAttached[i].container != nullptr) UpdateAttachedObjectComponent(maAttached[i].container, dt);
  }
}

void PersonSim::UpdateAttachedObjectComponent(ComponentContainer* c, float dt) {
  c->Update(dt);
  c->UpdateCompMtx();
  const u32 n = c->GetNumComponents();
  for (u32 i = 0; i < n; ++i) c->GetComponent(i)->Update(dt);
  for (ComponentContainer* child = c->mpFirstChild; child != nullptr; child = child->mpNextSibling) {
    UpdateAttachedObjectComponent(child, dt);
  }
}
