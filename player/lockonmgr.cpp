/*
 * Keeps a table of registered targets and, each update, locks the one nearest the aim ray if it is
 * close enough to the ray and in plain view. UpdateInternal confirms the lock anew in every
 * update; one that is not confirmed goes through DropLock, while a target that leaves the table
 * loses its lock in RemoveLockonTarget. One timer, mfTimer, has two uses: without a lock it counts
 * down the pause before the next one, and with a lock it adds up the time the player steers. The
 * settings come from a descriptor record, or from defaults when there is none.
 */
#include "player/lockonmgr.h"

#include <cmath>
#include <iterator>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/descschema.h"
#include "core/snipgeom.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "player/basecamera.h"
#include "player/cameraaim.h"
#include "player/lockoncomponent.h"
#include "player/playerinput.h"
#include "player/playermath.h"
#include "player/playermgr.h"
#include "render/core/nimbra.h"

LockOnMgr* LockOnMgr::mpMgr = nullptr;

namespace {

using namespace playermath;

// Compared with the cube of the stick value, so the stick counts as steering from a deflection of
// about 0.46 (0.46 cubed is 0.097, 0.47 cubed is 0.104).
constexpr f32 kSteering = 0.1f;
constexpr f32 kTurnShare = 0.1f;

using LockOnD = LockOnMgrDesc;
// Serves both to register the type and to fill the fallback record in FindLockOnDesc.
const DescriptorEntry aLockOnMgrDescriptor[] = {
    DescGroup("settings"),
    DescFloat("timetoleavewithoutlockon", offsetof(LockOnD, timetoleavewithoutlockon), 0.5f, 0.0f, 5.0f, 0.01f),
    DescFloat("timetowaitforplayerinput", offsetof(LockOnD, timetowaitforplayerinput), 0.2f, 0.0f, 5.0f, 0.01f),
    DescFloat("timetomovetotarget", offsetof(LockOnD, timetomovetotarget), 0.2f, 0.0f, 5.0f, 0.01f),
};
constexpr u32 kTypeId = Halvoran::Crc32("lockonmgr").Value();

const LockOnMgrDesc* FindLockOnDesc() {
  // Static because the returned pointer is kept in mpDesc and must outlive this call.
  static LockOnMgrDesc sDefaults{};
  if (auto* record = static_cast<const LockOnMgrDesc*>(DescMgr::FindName("lockonmgr", static_cast<int>(kTypeId)))) {
    return record;
  }
  OSReport("LockOnMgr: no \"lockonmgr\" descriptor; its settings are the defaults\n");
  DescMgr::SetDefaults(&sDefaults, aLockOnMgrDescriptor, static_cast<int>(std::size(aLockOnMgrDescriptor)), 0);
  return &sDefaults;
}

void ClearAimCameraLock() {
  if (PlayerMgr::GetBaseCamera() == nullptr) return;
  if (CameraAim* aim = PlayerMgr::GetAimCamera()) {
    aim->mbLocked = 0;
    aim->mbForcedUpdate = 0;
  }
}

}  // namespace

bool LockOnMgrDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kTypeId), "lockonmgr", nullptr, nullptr, sizeof(LockOnMgrDesc),
                               aLockOnMgrDescriptor, static_cast<int>(std::size(aLockOnMgrDescriptor)), nullptr) != 0;
}

// The record is looked up when first needed, not here: the world root makes
// its managers while the player's descriptors may still be loading.
void LockOnMgr::Create() {
  if (mpMgr != nullptr) return;
  mpMgr = new LockOnMgr;
}

const LockOnMgrDesc& LockOnMgr::Desc() {
  // Whatever is found first is kept for the manager's life, so once the defaults are taken, a
  // record loaded later is not picked up.
  if (mpDesc == nullptr) mpDesc = FindLockOnDesc();
  return *mpDesc;
}

void LockOnMgr::Destroy() {
  delete mpMgr;
  mpMgr = nullptr;
}

int LockOnMgr::AddLockonTarget(LockonComponent* target) {
  LockOnMgr* mgr = mpMgr;
  if (mgr == nullptr || target == nullptr) return -1;
  // Duplicates are not looked for here; LockonComponent::Register prevents them with its own flag.
  if (mgr->mnTargets >= kMaxTargets) {
    OSReport("LockOnMgr: the table holds %d targets; one more is not taken\n", kMaxTargets);
    return -1;
  }
  mgr->mapTargets[mgr->mnTargets] = target;
  // The index holds only until a removal, which may move the last target into another slot.
  return mgr->mnTargets++;
}

void LockOnMgr::RemoveLockonTarget(LockonComponent* target) {
  LockOnMgr* mgr = mpMgr;
  if (mgr == nullptr || target == nullptr) return;
  // The pointer must not outlive the target. Clearing it also unlocks the aim camera and starts
  // the pause before a new lock.
  if (mgr->mpCurrent == target) {
    mgr->mpCurrent = nullptr;
    ClearAimCameraLock();
    mgr->mfTimer = mgr->Desc().timetoleavewithoutlockon;
  }
  // Slots past mnTargets are null and target is not, so searching the whole array finds only
  // registered targets. The last entry fills the gap: removing slot 0 of three moves slot 2 there
  // and leaves two, in a different order.
  for (int i = 0; i < kMaxTargets; ++i) {
    if (mgr->mapTargets[i] != target) continue;
    const int last = mgr->mnTargets - 1;
    mgr->mapTargets[i] = mgr->mapTargets[last];
    mgr->mapTargets[last] = nullptr;
    --mgr->mnTargets;
    return;
  }
}

void LockOnMgr::Update(float dt, PlayerInput* input, float aimX, float aimY) {
  if (mpMgr != nullptr) mpMgr->UpdateInternal(dt, input, aimX, aimY);
}

void LockOnMgr::DropLock() {
  // Needs a current lock, and sends the message before the pointer to the target is cleared.
  mpCurrent->SendLockoff();
  mpCurrent = nullptr;
  ClearAimCameraLock();
  mfTimer = Desc().timetoleavewithoutlockon;
}

void LockOnMgr::UpdateInternal(float dt, PlayerInput* input, float aimX, float aimY) {
  BaseCamera* camera = PlayerMgr::GetBaseCamera();
  CamGame* record = PlayerMgr::GetNimbraCamera();
  if (camera == nullptr || record == nullptr || camera->GetCamToWorldMtx() == nullptr) return;
  // 1. The aim ray from the camera through the aim point.
  const Mtx_t& m = *camera->GetCamToWorldMtx();
  const V_t origin = Row(m, 3);
  // Half the height of the view at distance 1. An aim of 0.5 gives an offset of 0, the centre of
  // the view, and an aim of 1 gives the full half extent; the view direction is minus row 2 of the
  // matrix.
  const f32 t = std::tan(0.5f * Nimbra_CamFovY * kPi / 180.0f);
  const f32 a = t * record->cam.aspect;
  const f32 sx = 2.0f * (aimX - 0.5f) * a;
  const f32 sy = 2.0f * (aimY - 0.5f) * t;
  V_t dir{-m.m[2][0] + m.m[0][0] * sx + m.m[1][0] * sy, -m.m[2][1] + m.m[0][1] * sx + m.m[1][1] * sy,
          -m.m[2][2] + m.m[0][2] * sx + m.m[1][2] * sy};
  V_Norm(&dir);

  // 2. The registered target nearest the ray, in front of the camera.
  LockonComponent* best = nullptr;
  f32 bestDistance = 999999.0f;
  for (int i = 0; i < mnTargets; ++i) {
    LockonComponent* target = mapTargets[i];
    const V_t& p = target->GetTargetPoint();
    const V_t d{p.x - origin.x, p.y - origin.y, p.z - origin.z};
    const f32 reach = target->GetReach();
    // A reach of 0 means no limit. Squared lengths are compared, which saves the root.
    if (reach != 0.0f && d.x * d.x + d.y * d.y + d.z * d.z >= reach * reach) continue;
    f32 along = 0;
    const f32 q = Dist_PointLine(&origin, &dir, &p, &along);
    if (along <= 0.0f) continue;
    // The first target that qualifies is taken at any distance; on a tie the later one in the
    // table wins.
    if (best == nullptr || q <= bestDistance) {
      best = target;
      bestDistance = q;
    }
  }

  // 3. A lock, unless one ended a moment ago.
  LockonComponent* previous = mpCurrent;
  bool lockedNow = false;
  // While the pause runs no lock is taken, even with a target right under the aim.
  if (mpCurrent == nullptr && mfTimer > 0.0f) {
    mfTimer -= dt;
  } else if (best != nullptr) {
    const f32 radius = best->GetCaptureRadius();
    const V_t& p = best->GetTargetPoint();
    // The distance from the ray is squared, hence the squared radius. Only the nearest target is
    // tested for sight: if something hides it, the next nearest is not tried.
    if (bestDistance < radius * radius &&
        HavokPhysics::DoRayCast(&origin, &p, kVisibilityFilter, nullptr, nullptr, nullptr) == 0) {
      mpCurrent = best;
      lockedNow = true;
    }
  }

  // 4. Keep it while it stays under the aim and the player leaves the stick.
  if (mpCurrent != nullptr) {
    // Sent when the locked target changes, not in each update that keeps it.
    if (mpCurrent != previous) mpCurrent->SendLockon();
    const f32 sx3 = input != nullptr ? input->mfStickX * input->mfStickX * input->mfStickX : 0.0f;
    const f32 sy3 = input != nullptr ? input->mfStickY * input->mfStickY * input->mfStickY : 0.0f;
    const bool steering = std::fabs(sx3) >= kSteering || std::fabs(sy3) >= kSteering;
    if (lockedNow && !steering) {
      mfTimer = 0.0f;
    } else {
      mfTimer += dt;
      // A lock not confirmed in this update ends at once. A confirmed one survives steering until
      // the time adds up: with a wait of 0.2 and steps of 0.02, about ten updates in a row, since
      // one without steering sets the timer back to 0.
      if (mfTimer >= Desc().timetowaitforplayerinput || !lockedNow) DropLock();
    }
  }

  // 5. Turn the view toward a target locked in this update.
  if (!lockedNow || mpCurrent == nullptr) return;
  Cam& r = record->cam;
  const f32 hx = std::atan(sx);
  const f32 hy = std::atan(sy);
  const V_t& p = mpCurrent->GetTargetPoint();
  V_t b{r.look.x - p.x, r.look.y - p.y, r.look.z - p.z};
  const V_t toEye{r.eye.x - r.look.x, r.eye.y - r.look.y, r.eye.z - r.look.z};
  // The heading below depends only on the direction of b, but the pitch uses its height, so b is
  // first given the eye's distance from the look point.
  V_SetLength(&b, &b, std::sqrt(toEye.x * toEye.x + toEye.y * toEye.y + toEye.z * toEye.z));
  CameraAim* aim = PlayerMgr::GetAimCamera();
  if (aim != nullptr) {
    aim->mbLocked = 1;
    aim->mbForcedUpdate = 1;
  }
  // A turn time of 0 turns the whole way at once (the share would divide by 0).
  const f32 moveTime = Desc().timetomovetotarget;
  const f32 share = moveTime > 0.0f ? kTurnShare / moveTime : 1.0f;
  // Subtracting hx brings the target under the aim point rather than the centre of the view.
  r.angleY += share * CameraAim::WrapOnce(std::atan2(-b.z, -b.x) - r.angleY - hx);
  if (PlayerMgr::GetCameraMode() == PlayerMgr::kCameraModeAim && aim != nullptr) {
    // The clamp keeps the value within the domain of acos.
    const f32 lift = std::fmax(-1.0f, std::fmin(1.0f, -5.0f * b.y));
    aim->mfPitch = r.angleXZ + share * CameraAim::WrapOnce(std::acos(lift) - r.angleXZ + hy);
    camera->Update(nullptr, 0.0f);
  }
}
