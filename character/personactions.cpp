// What the player code asks of its body: teleport, going idle on request,
// the cutscene mode, the voice-over switch and the walk-only test.
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/locomotion.h"
#include "host/physics/rigidbody.h"
#include "physics/havokphysics.h"
#include "physics/surfacepropertiescomponent.h"

int PersonSim::Beam(const V_t* pos, float angle, int resetAnim) {
  if (mnState == kPsDead) return 0;
  mvPos = *pos;
  const V_t physical{pos->x, pos->y + static_cast<f32>(mpDesc->proxyradius), pos->z};
  if (mpKeyFrameBody != nullptr) mpKeyFrameBody->setPosition(HavokPhysics::ToKitVector(physical));
  if ((mnFlags & kPsfInWorld) != 0 && mpLocoMotion != nullptr) {
    V_t at = physical;
    mpLocoMotion->Beam(&at);
  }
  mfAngle = mfStartAngle = angle;
  mfGroundY = mfPelvisGroundY = pos->y;
  CalcPlayerMtx();
  if (resetAnim != 0) SwitchState(kPsIdle);
  return 1;
}

void PersonSim::ForceToIdle(ForceIdleFn cb, void* arg) {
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
