// The path-following move: search, then portal by portal, then straight on.
#include <cmath>

#include "ai/ainpc.h"
#include "ai/aimath.h"
#include "ai/aiworlddb.h"
#include "ai/maparea.h"
#include "ai/movactions.h"
#include "ai/aibody.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"

namespace {

using aibody::InAir;

using aimath::DistSq;
using aimath::kPi;
using aibody::Stand;

V_t Midpoint(const MapAreaPortalNew* p) {
  const V_t a = MapPortal_A(p), b = MapPortal_B(p);
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

// The portal a path entry leaves its sector through, with the sector.
const MapAreaPortalNew* EntryPortal(const MRAPathEntry& e, const MapAreaSectorNew** sector) {
  // Returns null for an unknown sector or a slot past the sector's portals. A goal entry always
  // ends here: its slot 0xFFFF is above any portal count. The sector is handed out even when the
  // portal is not found.
  const MapAreaData* area = nullptr;
  const MapAreaSectorNew* s = MapArea_GetSector(e.sector, &area);
  if (sector != nullptr) *sector = s;
  if (s == nullptr || e.slot >= s->portalCount) return nullptr;
  return MapArea_Portal(area, MapSector_PortalIndices(s)[e.slot].get());
}

}  // namespace

MovMoveTo::MovMoveTo(AiNpcVariables* vars, float speed, float portalRadiusSq, float arriveRadiusSq, int side)
    : ActionBase(vars), mfPortalRadiusSq(portalRadiusSq), mfArriveRadiusSq(arriveRadiusSq),
      mnSide(static_cast<s8>(side)) {
  ActionUtilsInitMoveToVars(&mSteer, speed);
  vars->mnFlags |= AiNpcVariables::kFlagTurnSmoothly;
}

// SwitchFrom may have destroyed the request already. It leaves the pointer null, and Destroy
// returns at once on null.
MovMoveTo::~MovMoveTo() {
  Vars()->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagTurnSmoothly);
  MRAPath::Destroy(mPathRequest.get());
  mPathRequest.set(nullptr);
  if (mEntry) mEntry->UnLock();
}

void MovMoveTo::SwitchTo(const AiPlanSharedData* shared) {
  AiNpcVariables* vars = Vars();
  vars->mnMoveSide = mnSide;
  vars->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagStuck);
  // Create gives null when the request pool has no page left; StartPathfinder then fails the move
  // instead of queueing.
  if (!mPathRequest) mPathRequest.set(MRAPath::Create());
  if (mEntry) mEntry->UnLock();
  mEntry.set(shared->mpEntry);
  if (mEntry) mEntry->Lock();
  mvTarget = shared->mvPos;
  vars->mvMoveTarget = mvTarget;
  // Comes last, since it reads the entry, the target and the request set above.
  StartPathfinder();
}

void MovMoveTo::SwitchFrom(AiPlanSharedData*) {
  Stand(Body());
  Vars()->mvMoveTarget = {0, 0, 0};
  MRAPath::Destroy(mPathRequest.get());
  mPathRequest.set(nullptr);
}

// Keeps a refusal (a return of 0) in mbQueueRefused, so that the path wait in Update can offer the
// request again.
void MovMoveTo::Queue() { mbQueueRefused = MapCellMgr::AddMapRequest(mPathRequest.get()) == 0 ? 1 : 0; }

void MovMoveTo::StartPathfinder() {
  AiNpcVariables* vars = Vars();
  PersonSim* body = Body();
  mnPathIndex = 0;
  if (const AiWorldDbEntry* e = mEntry.get(); e != nullptr && e->HasPosition() != 0) mvTarget = *e->GetPosition();
  mbTargetInside = static_cast<s8>(MapArea_SectorCloseBy(&mvTarget, &mnTargetSector));
  if (vars->mnSector == kMapAreaNoSector || mnTargetSector == kMapAreaNoSector || !mPathRequest) {
    mnResult = kFailed;
    return;
  }
  // The body may keep walking during the search only when the target is inside its own sector,
  // where no portal has to be crossed.
  if (mbTargetInside == 0 || mnTargetSector != vars->mnSector) Stand(body);
  // Facing stays off until a state sets a steering point; with the zero target below, the body
  // would turn towards the world origin.
  mbFace = 0;
  mSteer.mvTarget = {0, 0, 0};
  mSteer.mvDirection = {body->mMtx.m[2][0], body->mMtx.m[2][1], body->mMtx.m[2][2]};
  mPathRequest->Setup(maPath, kPathMax, vars->mnSector, mnTargetSector, &body->mvPos, &mvTarget);
  Queue();
  mnState = kPathWait;
  mnResult = kRunning;
}

int MovMoveTo::Update() {
  // A jump is not re-planned in flight, because its busy flag and facing hold must first be
  // released by EndJump. Otherwise a new search starts once the entry is more than 2 units (4
  // squared) from where the last search took it. Slow drift adds up: at 0.5 a step, the fifth step
  // gives 6.25 and triggers it. This stands before the result test, so a finished move also starts
  // again when its entry moves off.
  if (mnState != kJumpToPortal) {
    if (const AiWorldDbEntry* e = mEntry.get();
        e != nullptr && e->HasPosition() != 0 && DistSq(*e->GetPosition(), mvTarget) > 4.0f) {
      StartPathfinder();
    }
  }
  if (mnResult != kRunning) return mnResult;
  switch (mnState) {
    case kPathWait: {
      MRAPath* request = mPathRequest.get();
      // A request the full queue refused is offered again each update.
      if (mbQueueRefused != 0) Queue();
      if (request->IsResult() == 0) break;
      mfBestDistSq = 999999.0f;
      // The index is that of the last entry written, and the walk counts down from it. From A
      // through B to goal C the array holds C, B, A and the index is 2. A search within one sector
      // writes no entry and gives -1, which leads straight to the target below.
      if (request->GetResult(&mnPathIndex) == 0) {
        mnResult = kFailed;
      } else if (mnPathIndex > 0) {
        mnState = kSetupNextPortal;
      } else if (mbTargetInside != 0) {
        mSteer.mvTarget = mvTarget;
        mbFace = 1;
        mfStuckTimer = kStuckPeriod;
        mnState = kMoveToTarget;
      } else {
        mnResult = kFailed;
      }
      break;
    }
    case kSetupNextPortal: StateSetupNextPortal(); break;
    case kMoveToTarget: StateMoveToTarget(); break;
    case kMoveToPortal: StateMoveToPortal(); break;
    case kJumpToPortal: StateJumpToPortal(); break;
    default: break;
  }
  AiNpcVariables* vars = Vars();
  if (mbFace != 0) {
    const float heading = ActionUtilsLookAt(&Body()->mvPos, &mSteer.mvTarget);
    // A nonzero hold means that another owner steers the facing; a jump sets its own turn in
    // StateJumpToPortal.
    if (vars->mnHoldFacing == 0) {
      vars->mfTurnSpeed = kPi;
      vars->mfTargetAngle = heading;
    }
  }
  return mnResult;
}

void MovMoveTo::StateSetupNextPortal() {
  AiNpcVariables* vars = Vars();
  PersonSim* body = Body();
  mfStuckTimer = kStuckPeriod;
  mfBestDistSq = 999999.0f;
  if (mnPathIndex == 0) {
    // The path's first entry is where the last portal led: the goal's
    // sector, or on a path cut short the sector the next search starts from.
    vars->mnSector = maPath[0].sector;
    MapArea_GetGndPlane(&vars->mGroundPlane, maPath[0].sector);
  }
  if (mnPathIndex <= 0) {
    // A path cut short ends at an intermediate sector, so the same request is set up again from
    // there with the body's present position.
    if (!mPathRequest->IsComplete()) {
      mPathRequest->Setup(maPath, kPathMax, vars->mnSector, mnTargetSector, &body->mvPos, &mvTarget);
      Queue();
      mnState = kPathWait;
    } else if (mbTargetInside != 0) {
      // The goal's cell may have been unloaded since the search, so it is looked up again before
      // the last stretch.
      if (MapCellMgr::GetCell(vars->mnSector) == nullptr) {
        mnResult = kFailed;
        return;
      }
      mSteer.mvTarget = mvTarget;
      mbFace = 1;
      mnState = kMoveToTarget;
    } else {
      // The target lies outside its nearest sector, so reaching that sector is as far as this move
      // goes.
      mnResult = kDone;
    }
    return;
  }
  const MRAPathEntry& entry = maPath[mnPathIndex];
  vars->mnSector = entry.sector;
  MapArea_GetGndPlane(&vars->mGroundPlane, entry.sector);
  // The point to aim for beyond this portal: the middle of the next portal, or the target itself
  // when only entry 0 is left.
  V_t ahead = mvTarget;
  if (mnPathIndex > 1) {
    const MapAreaPortalNew* next = EntryPortal(maPath[mnPathIndex - 1], nullptr);
    if (next == nullptr) {
      mnResult = kFailed;
      return;
    }
    ahead = Midpoint(next);
  }
  const MapAreaSectorNew* sector = nullptr;
  const MapAreaPortalNew* portal = EntryPortal(entry, &sector);
  if (portal == nullptr) {
    mnResult = kFailed;
    return;
  }
  if (sector->kind == kMapSectorWalk) {
    MapArea_SmoothPath(&mSteer.mvTarget, portal, &body->mvPos, &ahead);
    mbFace = 1;
    mnState = kMoveToPortal;
  } else if (sector->kind == kMapSectorJumpLink) {
    vars->mnFlags |= AiNpcVariables::kFlagBusy;
    // The action's own arena offset marks it as the holder of the facing. EndJump clears both this
    // and the busy flag, and every way out of StateJumpToPortal calls it.
    vars->mnHoldFacing = host::Arena_ToOffset(this);
    mSteer.mvTarget = Midpoint(portal);
    mbFace = 1;
    float height = 0.0f;
    // The jump height is the body's full height plus the climb. With radius 0.3 and length 1.2 it
    // is 1.8, and a portal 0.5 higher makes it 2.3; a lower portal takes nothing off.
    if (const PersonSimDesc* desc = body->mpDesc) height = 2.0f * desc->proxyradius.get() + desc->proxylength.get();
    const float rise = mSteer.mvTarget.y - body->mvPos.y;
    if (rise > 0.0f) height += rise;
    body->DoJumpToDest(&mSteer.mvTarget, height, 0);
    mnState = kJumpToPortal;
  }
  // Other kinds are not traversed: the state runs again next update.
}

// Compares distances once per kStuckPeriod, with the timer standing still during a jump. The first
// comparison after a reset only records the distance, so an abort takes at least two periods. Only
// a distance exactly equal to the best one counts as stuck.
void MovMoveTo::StuckTest() {
  AiNpcVariables* vars = Vars();
  const PersonSim* body = Body();
  if (body->mnState == kPsJump) return;
  mfStuckTimer -= vars->mfDeltaTime;
  if (mfStuckTimer > 0.0f) return;
  mfStuckTimer = kStuckPeriod;
  const float d2 = DistSq(body->mvPos, mSteer.mvTarget);
  if (d2 == mfBestDistSq) {
    vars->mnFlags |= AiNpcVariables::kFlagStuck;
    mnResult = kAborted;
  } else if (d2 < mfBestDistSq) {
    mfBestDistSq = d2;
  }
}

void MovMoveTo::StateMoveToTarget() {
  ActionUtilsMoveTo(Vars(), &mSteer);
  if (mSteer.mfDistSq < mfArriveRadiusSq) {
    mnResult = kDone;
  } else {
    StuckTest();
  }
}

void MovMoveTo::StateMoveToPortal() {
  const PersonSim* body = Body();
  ActionUtilsMoveTo(Vars(), &mSteer);
  // Measured to the final target, not to the portal point, so passing close enough to the target
  // ends the move with portals still ahead.
  if (DistSq(body->mvPos, mvTarget) < mfArriveRadiusSq) {
    mnResult = kDone;
    return;
  }
  if (mSteer.mfDistSq < mfPortalRadiusSq) {
    const MapAreaSectorNew* sector = nullptr;
    const MapAreaPortalNew* portal = EntryPortal(maPath[mnPathIndex], &sector);
    if (portal == nullptr) {
      mnResult = kFailed;
      return;
    }
    const V_t centre = MapSector_Centre(sector);
    V_t v{0, 0, 0};
    MapArea_GetPortalVector(&v, portal, &centre);
    const V_t a = MapPortal_A(portal);
    // Being near the portal point is not enough: the direction from portal end A to the body must
    // also agree with the portal vector, with a slack of 0.1. A direction (0.6, 0, 0.8) against
    // (1, 0, 0) gives 0.6 and passes; against (0, 0, -1) it gives -0.8 and the body walks on.
    V_t d{body->mvPos.x - a.x, 0.0f, body->mvPos.z - a.z};
    const float len2 = d.x * d.x + d.z * d.z;
    if (len2 > 1e-5f) {
      const float inv = 1.0f / std::sqrt(len2);
      d = {d.x * inv, 0.0f, d.z * inv};
    }
    if (d.x * v.x + d.z * v.z > -0.1f) {
      --mnPathIndex;
      mnState = kSetupNextPortal;
      return;
    }
  }
  StuckTest();
}

void MovMoveTo::EndJump() {
  AiNpcVariables* vars = Vars();
  vars->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagBusy);
  vars->mnHoldFacing = 0;
}

void MovMoveTo::StateJumpToPortal() {
  AiNpcVariables* vars = Vars();
  const PersonSim* body = Body();
  // On the ground before the portal point was reached, the old path no longer fits, so a new
  // search starts.
  if (!InAir(body)) {
    EndJump();
    StartPathfinder();
    return;
  }
  const MapAreaData* area = nullptr;
  const MapAreaSectorNew* link = MapArea_GetSector(vars->mnSector, &area);
  if (link == nullptr) {
    EndJump();
    mnResult = kFailed;
    return;
  }
  if (link->kind == kMapSectorJumpLink) {
    const be_u32* linked = MapSector_Links(link);
    for (int k = 0; k < link->planeCount; ++k) {
      // The linked sectors are looked up in the jump link's own cell.
      const u32 id = linked[k].get();
      // An index from another cell would pick an unrelated sector out of this area.
      if ((id & kMapCellIdMask) != (vars->mnSector & kMapCellIdMask)) continue;
      const MapAreaSectorNew* s = MapArea_Sector(area, id & kMapSectorIndexMask);
      if (s != nullptr && MapArea_IsIsec(s, &body->mvPos) != 0) {
        // Only the ground plane follows the sector below the body; mnSector stays on the jump link
        // until the next entry is set up.
        MapArea_GetGndPlane(&vars->mGroundPlane, s);
        break;
      }
    }
  }
  const float heading = ActionUtilsLookAt(&body->mvPos, &mSteer.mvTarget);
  if (vars->mnHoldFacing == host::Arena_ToOffset(this)) {
    vars->mfTurnSpeed = 2.0f * kPi;
    vars->mfTargetAngle = heading;
  }
  if (DistSq(body->mvPos, mSteer.mvTarget) < mfPortalRadiusSq) {
    // The jump has reached its portal, so the path goes on with the next entry and needs no new
    // search.
    --mnPathIndex;
    EndJump();
    mnState = kSetupNextPortal;
  }
}
