// The slingshot mode: the player aims in first person through the aim
// camera (locking on to targets) and fires shots that fly as tracers, hit
// first-person targets and persons, and leave an impact effect where they
// stop short. Leaving the mode waits for the overlay's fade.
#include <cmath>

#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/personsimmgr.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "physics/havokphysics.h"
#include "physics/materialpropertiescomponent.h"
#include "physics/physicalbasecomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "player/attacklistenercomponent.h"
#include "player/basecamera.h"
#include "player/cameraaim.h"
#include "player/lockonmgr.h"
#include "player/player.h"
#include "player/playerdesc.h"
#include "player/playerhooks.h"
#include "player/playerinput.h"
#include "player/playeritems.h"
#include "player/playermath.h"
#include "player/playermgr.h"
#include "player/playermgrhooks.h"
#include "render/core/nimbra.h"
#include "host/gx/gxenum.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"
#include "sound/soundmgr.h"

namespace {

using namespace playermath;
using playeritems::kHandItem;
using playeritems::kSecondItem;

// Shoot and UpdateTracers cast with this same mask, so what stops a tracer's planned path and what
// it can strike in flight are chosen alike.
constexpr u32 kRayMask = 0x2B;
// Length of the aim ray, and the scale that turns its hit fractions into distances: a fraction of
// 0.2 counts as 20 units. Shoot divides maxflydist by it to compare the two.
constexpr f32 kAimReach = 100.0f;
constexpr int kMaxHits = 3;
constexpr int kSlingMarker = 98;
constexpr u32 kFireSound = 0xCB09F232u;
constexpr u32 kShotSoundEvent = 0xA02C8884u;

// Where the aim point on the screen looks from the active camera.
bool AimRay(f32 aimX, f32 aimY, V_t* origin, V_t* dir) {
  // Without a camera or its matrix the function returns false and leaves origin and dir unwritten,
  // so the caller must test the result first.
  BaseCamera* camera = PlayerMgr::GetBaseCamera();
  const CamGame* record = PlayerMgr::GetNimbraCamera();
  if (camera == nullptr || record == nullptr || camera->GetCamToWorldMtx() == nullptr) return false;
  const Mtx_t& c = *camera->GetCamToWorldMtx();
  // Half the field of view, in radians, gives the view's half height at distance 1; the aspect
  // widens it sideways. The aim point runs from 0 to 1 with 0.5 in the middle, so aimX 0.5 adds no
  // sideways part and aimX 1 adds the full t * a. The camera looks along its negative third axis.
  const f32 t = std::tan(0.5f * Nimbra_CamFovY * kPi / 180.0f);
  const f32 a = record->cam.aspect;
  *dir = Add(Scale(Row(c, 2), -1.0f),
             Add(Scale(Row(c, 0), 2.0f * (aimX - 0.5f) * t * a), Scale(Row(c, 1), 2.0f * (aimY - 0.5f) * t)));
  V_Norm(dir);
  *origin = Row(c, 3);
  return true;
}

}  // namespace

// Mode 0's slingshot request: 1 (the carried slingshot is ready) or 2 (a
// script) starts the mode behind the aim camera.
void Player::EnterSlingshotRequest() {
  if (mnSlingshotRequest == 1 || mnSlingshotRequest == 2) {
    PlayerMgr::SetAimPlayer(this);
    PlayerMgr::SetSwitchCamMode(PlayerMgr::kCameraModeAim, 0);
    mpBody->DoFirstPersonMode(1);
    mnMode = kModeSlingshot;
  }
  // Any nonzero request restarts the state machine and halts the body, but only 1 and 2 above
  // change the mode.
  if (mnSlingshotRequest != 0) {
    mnState = 0;
    const V_t still{0, 0, 0};
    mpBody->SetMoveDirection(&still);
  }
}

// Runs one frame of the mode. The states go 0 (wait for the camera switch), 2 (aim and fire), 1
// (wait for the fade to reach 1), 3 (free the aim camera), 4 (wait for the fade to reach 0), then
// back to normal mode. The body is held still throughout, and the facing follows the body's angle.
void Player::UpdateModeSlingshot() {
  mfFacingAngle = mpBody->mfAngle;
  const V_t still{0, 0, 0};
  mpBody->SetMoveDirection(&still);
  if (mpBody->mnState == kPsDead) {
    PlayerMgr::SwitchCamModeNow(PlayerMgr::kCameraModeRail);
    NotifyEquip(kHandItem, false);
    mnMode = kModeHeld;
  }
  switch (mnState) {
    case 0:
      if (PlayerMgr::mpPlayerMgr == nullptr || PlayerMgr::mpPlayerMgr->mbSwitchWaitingForFade == 0) {
        mnSlingshotFireStep = 0;
        // Both button exits in state 2 need mbItemInHand to be 0. A scripted start (request 2)
        // leaves the flag as it was, so while it is set the buttons cannot end the mode and
        // request 3 is needed.
        if (mnSlingshotRequest != 2) mbItemInHand = 0;
        mnState = 2;
      }
      break;
    case 1:
      // A quick return does not wait for the fade. The flag is cleared as it is used, so it covers
      // one exit.
      if (PlayerMgr_FadeAmount() == 1.0f || mbQuickReturn != 0) {
        mbQuickReturn = 0;
        mnState = 3;
      }
      break;
    case 3:
      if (CameraAim* aim = PlayerMgr::GetAimCamera()) {
        aim->mbLocked = 0;
        aim->mbForcedUpdate = 0;
      }
      mnState = 4;
      break;
    case 4:
      // A cutscene ends the wait at once, whatever the fade amount. The movement lock, the held
      // camera basis and the request are cleared here so that normal steering starts fresh.
      if (PlayerMgr_FadeAmount() == 0.0f || Player_CutscenePlaying()) {
        mnMode = kModeNormal;
        mbMovementLocked = 0;
        mnCameraBasisHold = 0;
        mnSlingshotRequest = 0;
      }
      break;
    case 2: {
      PlayerInput* in = mpInput;
      const bool equip = in != nullptr && in->mbEquipPressed != 0;
      // Leaves by the equip button, or by request 3 even when the item flag is set. The break
      // skips the lock-on and firing steps for this frame.
      if ((mbItemInHand == 0 && equip) || mnSlingshotRequest == 3) {
        PlayerMgr::SetSwitchCamMode(PlayerMgr::kCameraModeRail, mbQuickReturn);
        mpBody->StopFirstPersonMode();
        mpBody->DoItemEquip(0u);
        NotifyEquip(kHandItem, false);
        mnSlingshotRequest = 0;
        mbItemInHand = 1;
        mnState = 1;
        break;
      }
      if (mbInventorySlot2 != 0 && mbItemInHand == 0 && in != nullptr && in->mbItemPressed != 0) {
        PlayerMgr::SetSwitchCamMode(PlayerMgr::kCameraModeRail, 0);
        mpBody->StopFirstPersonMode();
        if (mbItemInHand == 0) {
          mbItemInHand = 1;
          mpBody->DoItemEquip(kSecondItem);
          NotifyEquip(kSecondItem, false);
        }
        mnState = 1;
        mnSlingshotRequest = 0;
      }
      LockOnMgr::Update(mfDt, in, mfAimX, mfAimY);
      const int bodyStep = mpBody->mnFirstPersonPhase;
      // The fire step lets one press give one shot. Step 0 takes the press when the body's phase
      // is below 1, step 1 waits for phase 2 before calling Shoot, and step 2 waits for the phase
      // to fall below 1 again. With phases 0, 1, 2, 0 the shot leaves on the third, not at the
      // press.
      if (mnSlingshotFireStep == 0) {
        if (in != nullptr && in->mbUsePressed != 0 && bodyStep < 1) {
          mpBody->DoSlingShotFireAnim();
          mnSlingshotFireStep = 1;
          Halvoran::Sound::SoundMgr::Instance()->Play(Halvoran::Crc32::FromValue(kFireSound));
        }
      } else if (mnSlingshotFireStep == 1) {
        if (bodyStep >= 2) {
          Shoot();
          mnSlingshotFireStep = 2;
        }
      } else if (bodyStep < 1) {
        mnSlingshotFireStep = 0;
      }
      break;
    }
    default:
      break;
  }
  mpBody->UpdateShadowMap();
}

// Two rays: from the camera through the aim point, then from the sling to
// where the first one stopped, a little beyond it.
void Player::Shoot() {
  V_t origin, dir;
  PersonSimMgr* persons = PersonSimMgr::mpMgr;
  // AimRay fills origin and dir, so it has to succeed before either is read.
  if (persons == nullptr || !AimRay(mfAimX, mfAimY, &origin, &dir)) return;
  // Five tracers fly at the most: a sixth shot leaves no tracer.
  if (mnTracers >= kMaxTracers) return;
  const f32 maxFly = mpDesc->maxflydist;
  V_t target = Add(origin, Scale(dir, kAimReach));
  Mtx_t sling = mpBody->mMtx;
  // The marker's place is relative to the body, so it goes through the body's matrix to reach
  // world space. A body without the marker shoots from its own origin instead.
  if (const Mtx_t* marker = mpBody->GetMarkerMtx(kSlingMarker)) {
    V_t at;
    const V_t local = Row(*marker, 3);
    Mtx_MulV(&mpBody->mMtx, &local, &at);
    sling.m[3][0] = at.x;
    sling.m[3][1] = at.y;
    sling.m[3][2] = at.z;
  }
  const V_t s = Row(sling, 3);
  // The ray starts as far along the aim as the camera is from the player, so that things between
  // the two are passed over. With the camera 3 units away it starts 3 units in.
  const V_t start = Add(origin, Scale(dir, Length(Sub(origin, mpBody->mvPos))));
  PersonRayCastHitObject hits[kMaxHits];
  // Stands when the first ray hits nothing. It cancels against the divisor in the lifetime below,
  // which gives such a shot the descriptor's full life when the second ray is clear too.
  f32 f = maxFly / kAimReach;
  if (persons->DoRayCastList(&start, &target, kRayMask, hits, kMaxHits) > 0) {
    // The floor of 0.01 keeps the target at least 1 unit ahead of the start, even when the ray
    // begins against a surface. The target is then pushed on by 1% of its distance from the sling,
    // 0.2 units for 20, so that the second ray does not end just short of the surface.
    f = std::fmax(hits[0].fraction, 0.01f);
    target = Add(start, Scale(dir, kAimReach * f));
    target = Add(target, Scale(Sub(target, s), 0.01f));
  }
  // Stays 1 when nothing lies between the sling and the target; otherwise the tracer ends at the
  // obstacle.
  f32 h = 1.0f;
  if (persons->DoRayCastList(&s, &target, kRayMask, hits, kMaxHits) > 0) h = hits[0].fraction;
  Tracer& t = maTracers[mnTracers++];
  t.start = s;
  t.end = Add(s, Scale(Sub(target, s), h));
  t.impact = Mtx_t{};
  for (int i = 0; i < 4; ++i) t.impact.m[i][i] = 1.0f;
  t.age = 0.0f;
  t.brightness = 1.0f;
  t.struck = false;
  t.life = mpDesc->life;
  // Life shrinks with the distance flown. With maxflydist 50, f 0.2 and h 1 it is 0.2 / 0.5, or
  // 0.4 of the descriptor's life; with f 0.8 it is 1.6 of it. UpdateTracers compares this life
  // with the descriptor's to decide on an impact effect. The test avoids dividing by zero.
  if (h > 1e-5f && maxFly > 0.0f) t.life = f * mpDesc->life * h / (maxFly / kAimReach);
  // The trail's frame is built from start and end, so this comes after both are set. It also
  // replaces any trail pointer left in the reused slot.
  StartTracerTrail(&t);
}

// Ages each tracer, moves its trail, tests the stretch ahead for a hit and retires it when its
// life is over. A hit does not end the flight: the tracer still runs on to its planned end.
void Player::UpdateTracers(float dt) {
  PersonSimMgr* persons = PersonSimMgr::mpMgr;
  for (int i = 0; i < mnTracers;) {
    Tracer& t = maTracers[i];
    t.age += dt;
    const f32 life = t.life > 0.0f ? t.life : 1e-6f;
    const V_t path = Sub(t.end, t.start);
    const V_t p0 = Add(t.start, Scale(path, t.age / life));
    // One step ahead of p0, so the ray covers the stretch about to be flown. At age 0.4 of life
    // 0.5 with dt 0.1 it runs from 80% to 100% of the path. It may pass the end, which lets the
    // last test reach the surface there.
    const V_t p1 = Add(t.start, Scale(path, (t.age + dt) / life));
    PlaceTracerTrail(t, t.age < life ? p0 : t.end);
    PersonRayCastHitObject hits[kMaxHits];
    // The struck flag limits a tracer to one hit, or later frames could hurt the same person
    // again.
    if (!t.struck && persons != nullptr && persons->DoRayCastList(&p0, &p1, kRayMask, hits, kMaxHits) > 0) {
      const PersonRayCastHitObject& hit = hits[0];
      t.struck = true;
      if (hit.person != nullptr) {
        PersonSim* victim = hit.person;
        const PersonSimDesc* vd = victim->mpDesc;
        const f32 d = mpBody->mpDesc != nullptr ? mpBody->mpDesc->meleeDamage.get() : 0.0f;
        // Stun takes precedence over an ordinary hit. A victim marked for both is stunned and
        // damaged directly; one that is only attackable gets HitByAttack, with the shooter's
        // forward axis as the direction.
        if (vd != nullptr && vd->slingshotstun.get() != 0) {
          victim->DoStunned(static_cast<int>(vd->stunanim.get()), 0, 5.0f);
          if (vd->slingshotattackable.get() != 0) victim->Damage(d, 0);
        } else if (vd != nullptr && vd->slingshotattackable.get() != 0) {
          const V_t forward = Row(mpBody->mMtx, 2);
          victim->HitByAttack(d, 1, &forward);
        }
      } else if (hit.body != nullptr) {
        if (PhysicalBaseComponent* physical = HavokPhysics::GetObjectComponent(hit.body)) {
          auto* target = static_cast<FPIListenerComponent*>(
              physical->GetOwner()->GetComponentByType(FPIListenerComponent::kType));
          if (target != nullptr && target->IsShootable()) target->Hit();
        }
        // The sound depends on both sides: the slingshot object's material is asked for its entry
        // against the struck surface's material. A result of 0 means silence.
        const SurfacePropertiesComponent* surface = HavokPhysics::GetObjectSurfaceComponent(hit.body);
        MaterialPropertiesComponent* material =
            mpSlingshotObject != nullptr ? MaterialPropertiesComponent::FromComponentContainer(mpSlingshotObject) : nullptr;
        if (surface != nullptr && material != nullptr) {
          const int sound = material->GetMaterialAttribute(static_cast<int>(surface->Record().materialId.get()),
                                                           static_cast<int>(kShotSoundEvent), 1.0f);
          if (sound != 0) {
            Halvoran::Sound::SoundMgr::Instance()->Play(Halvoran::Crc32::FromValue(static_cast<u32>(sound)),
                                                        Halvoran::Math::Vector3(mpBody->mvPos));
          }
        }
      }
      // The impact frame: the hit normal as its third axis, at the tracer's end.
      const V_t n = hit.normal;
      // A level vector at right angles to the normal. On a floor, with normal (0, 1, 0), its
      // length is 0, so the next line falls back to (0, 0, -1), and the cross product then gives b
      // as (-1, 0, 0).
      V_t a{n.z, 0.0f, -n.x};
      if (Length(a) <= 0.01f) a = V_t{0.0f, n.z, -n.y};
      V_Norm(&a);
      const V_t b{n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x};
      const V_t rows[4] = {a, b, n, t.end};
      for (int r = 0; r < 4; ++r) {
        t.impact.m[r][0] = rows[r].x;
        t.impact.m[r][1] = rows[r].y;
        t.impact.m[r][2] = rows[r].z;
        t.impact.m[r][3] = r == 3 ? 1.0f : 0.0f;
      }
    }
    if (t.age < t.life) {
      ++i;
      continue;
    }
    // A life below the descriptor's means the path was cut short by something, which is what earns
    // an impact effect. A full-length flight ends without one.
    if (t.life < mpDesc->life && ComponentContainerMgr::mpMgr != nullptr) {
      if (ComponentContainer* effect =
              ComponentContainerMgr::CreateContainer(&t.impact, mpDesc->particles, 0, 0, 0, nullptr)) {
        effect->Release();
      }
    }
    // Must come before the slot is overwritten, or the pointer to this trail would be lost.
    EndTracerTrail(&t);
    // The last tracer takes this one's place and waits for the next frame.
    t = maTracers[--mnTracers];
    // When the retired tracer was itself the last, no others remain to visit.
    if (i == mnTracers) break;
    ++i;
  }
}

// Draws the aiming reticle in screen space, then each tracer as a glowing quad in the world. The
// object is the player, passed as a plain pointer.
void Player::PlayerRenderCB(void* object) {
  auto* p = static_cast<Player*>(object);
  const PlayerDesc* desc = p->mpDesc;
  if (desc == nullptr) return;
  if (p->mnMode == kModeSlingshot && p->mnState >= 0 && p->mnState <= 2) {
    GL_PushOrtho();
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    if (p->mnState == 2) {
      glBindTexture(GL_TEXTURE_2D, desc->aimtexture);
      // On the 640 by 480 screen 0.0375 is 24 units, so the reticle is a 48 unit square; aimX 0.5
      // spans 296 to 344.
      const f32 x0 = 640.0f * (p->mfAimX - 0.0375f), x1 = 640.0f * (p->mfAimX + 0.0375f);
      const f32 y0 = 480.0f * p->mfAimY - 24.0f, y1 = 480.0f * p->mfAimY + 24.0f;
      glBegin(GX_TRIANGLESTRIP);
      glTexCoord2f(0, 1);
      glVertex3f(x0, y0, 0);
      glTexCoord2f(1, 1);
      glVertex3f(x1, y0, 0);
      glTexCoord2f(0, 0);
      glVertex3f(x0, y1, 0);
      glTexCoord2f(1, 0);
      glVertex3f(x1, y1, 0);
      glEnd();
    }
    GL_PopOrtho();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
  }
  const BaseCamera* camera = PlayerMgr::GetBaseCamera();
  if (p->mnTracers == 0 || camera == nullptr || camera->GetCamToWorldMtx() == nullptr) return;
  const Mtx_t& c = *camera->GetCamToWorldMtx();
  // The quad takes x and z from the camera's right axis and y from its up axis, so it stands
  // upright. Width is half its breadth; for an unrolled camera pitched down 60 degrees the half
  // height is half of width.
  V_t r = Row(c, 0), u = Row(c, 1);
  V_SetLength(&r, &r, desc->width);
  V_SetLength(&u, &u, desc->width);
  for (int i = 0; i < p->mnTracers; ++i) {
    const Tracer& t = p->maTracers[i];
    const f32 k = t.life > 0.0f ? t.age / t.life : 1.0f;
    const V_t at = Add(t.start, Scale(Sub(t.end, t.start), k));
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    // Additive blending makes tracers glow, and overlapping ones come out the same in any order.
    glBlendFunc(GX_BL_ONE, GX_BL_ONE);
    glBindTexture(GL_TEXTURE_2D, desc->texture);
    glColor4f(desc->color[0] * t.brightness, desc->color[1] * t.brightness, desc->color[2] * t.brightness, 1.0f);
    glBegin(GX_TRIANGLESTRIP);
    glTexCoord2f(0, 1);
    glVertex3f(at.x - r.x, at.y - u.y, at.z - r.z);
    glTexCoord2f(1, 1);
    glVertex3f(at.x + r.x, at.y - u.y, at.z + r.z);
    glTexCoord2f(0, 0);
    glVertex3f(at.x - r.x, at.y + u.y, at.z - r.z);
    glTexCoord2f(1, 0);
    glVertex3f(at.x + r.x, at.y + u.y, at.z + r.z);
    glEnd();
    // Restores ordinary alpha blending, since the reticle above sets no blend function of its own.
    glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
  }
}
