// The NPC pool's hand-outs: AiAlloc takes a record (reclaiming a less
// important NPC when none is free), a create request holds what the body
// needs, and the queue is served at most one creation per serving frame.
#include <algorithm>
#include <cmath>

#include "ai/aiclassdesc.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "entity/componentcontainermgr.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "host/os.h"
#include "script/vm.h"

namespace {

constexpr float kSpawnClearance = 0.6f;
constexpr float kPhysicalSpawnLift = 0.025f;

// An NPC without a body counts as on screen, so the careful pass of a reclaim leaves it alone.
bool OffScreen(const AiNpc* npc) {
  const PersonSim* body = npc->mVars.mpPersonSim;
  return body != nullptr && (body->mnFlags & kPsfCulled) != 0;
}

// A request can wait for many frames, so it keeps its script functions locked. Each Hold in
// MakeRequest is matched by a Drop in AiCreateRequestRemove.
void Hold(VM::VMObject* object) {
  if (object != nullptr) VM::LockObject(object);
}

void Drop(VM::VMObject* object) {
  if (object != nullptr && VM::IsCreated()) VM::UnlockObject(object);
}

}  // namespace

AiNpc* AiSpatialMgr::AiAlloc(int nameId, int priority) {
  AiSpatialMgr* m = spAiSpatialMgr;
  // Reclaims up to and including the asker's own priority: a low request can push out another low
  // NPC but not a normal one. Below kPrioLow nothing is pushed out.
  if (m->mnFree == 0 && priority >= kPrioLow) TryToReclaimAi(1, static_cast<unsigned>(priority));
  if (m->mnFree == 0) return nullptr;
  // The free list is a stack: with 3 free, mapFree[2] is handed out and 2 remain.
  AiNpc* npc = m->mapFree[--m->mnFree];
  npc->mVars.mnName = static_cast<u32>(nameId);
  return npc;
}

// Two passes: the first takes, lowest priority first, frozen NPCs and the
// dying and active ones nobody sees; the second also visible ones. An entry
// moved into a released one's place is not looked at again in that scan.
int AiSpatialMgr::TryToReclaimAi(int count, unsigned maxPrio) {
  AiSpatialMgr* m = spAiSpatialMgr;
  // Manual NPCs are never reclaimed, and no NPC has a priority the loop
  // could take beyond critical.
  const unsigned last = std::min(maxPrio, static_cast<unsigned>(kPrioCritical));
  int released = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool careful = pass == 0;
    for (unsigned p = 1; p <= last && released < count; ++p) {
      if (careful) {
        for (int i = 0; i < m->mnFrozen && released < count; ++i) {
          if (m->mapFrozen[i]->mnPrio != p) continue;
          m->Release(m->mapFrozen[i]);
          ++released;
        }
      }
      for (int i = 0; i < m->mnDying && released < count; ++i) {
        AiNpc* npc = m->mapDying[i];
        if (npc->mnPrio != p || (careful && !OffScreen(npc))) continue;
        m->Release(npc);
        ++released;
      }
      for (int i = 0; i < m->mnActive && released < count; ++i) {
        AiNpc* npc = m->mapActive[i];
        if (npc->mnPrio != p || (careful && !OffScreen(npc))) continue;
        AiRemove(npc);
        ++released;
      }
    }
  }
  // May be less than count, even 0; AiAlloc therefore looks at mnFree again.
  return released;
}

namespace {

AiCreateRequest MakeRequest(AiNpc* npc, const AiCreateParams& p) {
  AiCreateRequest r{};
  r.npc = npc;
  r.p = p;
  Hold(p.createCB);
  Hold(p.deathCB);
  Hold(p.deleteCB);
  Hold(p.voLookup);
  return r;
}

}  // namespace

void AiSpatialMgr::AiCreateRequestNormal(AiNpc* npc, const AiCreateParams& p, u32 markerId) {
  AiSpatialMgr* m = spAiSpatialMgr;
  AiCreateRequest r = MakeRequest(npc, p);
  r.kind = AiCreateRequest::kKindMarker;
  r.markerId = markerId;
  m->maRequests[m->mnRequests++] = r;
  m->SortRequests();
}

// The position is copied into the request, so the caller may pass a local, as TrySpawn does. The
// marker form learns its position only when the request is served.
void AiSpatialMgr::AiCreateRequestNormal(AiNpc* npc, const AiCreateParams& p, const V_t* position, float angle) {
  AiSpatialMgr* m = spAiSpatialMgr;
  AiCreateRequest r = MakeRequest(npc, p);
  r.kind = AiCreateRequest::kKindPosition;
  r.position = *position;
  r.angle = angle;
  m->maRequests[m->mnRequests++] = r;
  m->SortRequests();
}

bool AiSpatialMgr::PriorityFromNumber(float number, u8* priority) {
  // Written as a negated range test so that NaN is refused too. The fraction is cut off: 2.9 gives
  // 2, while -0.5 is refused and leaves *priority untouched.
  if (!(number >= 0.0f && number < static_cast<float>(kPrioManual) + 1.0f)) return false;
  *priority = static_cast<u8>(number);
  return true;
}

// Puts requests without a rank first. The queue is served from its end, so ranked ones get their
// turn before them. Ranked requests compare equal among themselves: 2, 0, 3 sorts to 0 followed by
// 2 and 3 in either order.
bool AiSpatialMgr::AiCreateRequestSort(const AiCreateRequest& a, const AiCreateRequest& b) {
  return a.p.priority < 1 && b.p.priority >= 1;
}

void AiSpatialMgr::SortRequests() { std::sort(maRequests, maRequests + mnRequests, AiCreateRequestSort); }

// With release set, the creation has failed and the NPC goes back to the free list. With 0, the
// NPC lives on in the active or frozen list and only its request ends.
void AiSpatialMgr::AiCreateRequestRemove(unsigned index, int release) {
  AiSpatialMgr* m = spAiSpatialMgr;
  if (index >= m->mnRequests) return;
  AiCreateRequest& r = m->maRequests[index];
  if (release != 0) {
    // A removal still pending for this NPC is withdrawn, or it would later hit a record that is
    // free or already handed out again.
    RemoveFrom(m->mapRemovals, &m->mnRemovals, r.npc);
    r.npc->Remove();
    m->mapFree[m->mnFree++] = r.npc;
  }
  if (r.marker != nullptr) r.marker->Delete(0);
  Drop(r.p.createCB);
  Drop(r.p.deathCB);
  Drop(r.p.deleteCB);
  Drop(r.p.voLookup);
  // The last request fills the gap, which can put a ranked one among the unranked, hence the new
  // sort.
  r = m->maRequests[m->mnRequests - 1];
  --m->mnRequests;
  m->SortRequests();
}

void AiSpatialMgr::AiCreateRequestPurgeMission(Mission* mission) {
  AiSpatialMgr* m = spAiSpatialMgr;
  for (int i = m->mnRequests - 1; i >= 0; --i) {
    if (m->maRequests[i].npc->mpMission == mission) m->maRequests[i].npc->RemMission();
  }
}

// A request that cannot be served yet is skipped and stays queued; one that fails is removed and
// the walk goes on, so a single call may drop several. Removing one shortens the queue by one
// while i also goes down by one, so i stays within it.
void AiSpatialMgr::AiCreateRequestProcess() {
  AiSpatialMgr* m = spAiSpatialMgr;
  for (int i = m->mnRequests - 1; i >= 0; --i) {
    AiCreateRequest& r = m->maRequests[i];
    AiNpc* npc = r.npc;
    npc->mnFlags &= static_cast<u8>(~AiSpatialReader::kFlagNoPhysics);

    V_t at;
    float angle;
    if (r.kind == AiCreateRequest::kKindMarker) {
      // Created on the first try and kept in the request over later calls until its instance data
      // is there.
      if (r.marker == nullptr) r.marker = StreamedInstance_Create(r.markerId, 0, 0);
      const RomInstance* inst = r.marker != nullptr ? r.marker->RomInstance() : nullptr;
      if (inst == nullptr) continue;
      at = {inst->position[0], inst->position[1], inst->position[2]};
      const Q_t q{inst->rotation[0], inst->rotation[1], inst->rotation[2], inst->rotation[3]};
      Mtx_t rot;
      Mtx_Q(&rot, &q);
      angle = std::atan2(rot.m[2][2], rot.m[2][0]);
      r.marker->Delete(0);
      // Cleared so that AiCreateRequestRemove does not delete the marker a second time.
      r.marker = nullptr;
    } else if (r.kind == AiCreateRequest::kKindPosition) {
      at = r.position;
      angle = r.angle;
    } else {
      continue;
    }

    if (r.p.containerId != 0 && ComponentContainerMgr::FindContainer(static_cast<u32>(r.p.containerId)) == nullptr) {
      continue;
    }
    // Judged now and not when the request was made, since the level-of-detail centre may have
    // moved while it waited.
    const int fate = EvalPosition(&at, r.p.priority);
    if (fate == kRelease) {
      AiCreateRequestRemove(static_cast<unsigned>(i), 1);
      continue;
    }
    const bool physical = (r.p.flags & AiCreateRequest::kFlagNeverPhysical) == 0;
    if (physical && IsPositionClear(&at, kSpawnClearance, 0, AiSpatialReader::kFlagNoPhysics) == 0) {
      // A mission's NPC waits for its spot; any other gives up.
      if (r.p.lodState != 4) AiCreateRequestRemove(static_cast<unsigned>(i), 1);
      continue;
    }

    PersonSimCreateParams params;
    params.Init(r.p.priority >= 2 ? 1 : 0, r.p.personId, r.p.characterId, r.p.animTableId, r.p.textureIndex, 0,
                r.p.containerId, r.p.bodyValue, 1, r.p.voLookup, npc);
    PersonSim* body = nullptr;
    if (PersonSimMgr::mpMgr != nullptr) {
      if (!physical) {
        npc->mnAiFlags |= AiNpc::kAiNoPhysics;
        npc->mnFlags |= AiSpatialReader::kFlagNoPhysics;
        body = PersonSimMgr::mpMgr->GetPersonSimNonPhysical(&at, angle, params);
      } else {
        if ((r.p.flags & AiCreateRequest::kFlagAlwaysPhysical) != 0) npc->mnAiFlags |= AiNpc::kAiAlwaysPhysical;
        // Raises at itself, so the home position set below is lifted too: y 10 becomes 10.025.
        at.y += kPhysicalSpawnLift;
        body = PersonSimMgr::mpMgr->GetPersonSim(&at, angle, params);
      }
    }
    if (body == nullptr) {
      // A full pool is a matter of the moment; a descriptor the disc lacks
      // is a data mistake, named.
      u32 id = 0;
      if (const char* missing = PersonSimMgr::MissingDescriptor(r.p.personId, r.p.characterId, &id)) {
        OSReport("AiSpatialMgr: no %s descriptor %08X for the NPC %08X; it is not made\n", missing, id,
                 npc->mVars.mnName);
      }
      AiCreateRequestRemove(static_cast<unsigned>(i), 1);
      continue;
    }

    npc->PersonUse(body, 0);
    npc->CreateClass(r.p.classDesc);
    AiNpc::HoldFunction(&npc->mVars.mpVOLookup, r.p.voLookup != nullptr ? r.p.voLookup : body->mpVOLookupTable);
    if ((r.p.flags & AiCreateRequest::kFlagCutsceneExcluded) != 0) npc->mnAiFlags |= AiNpc::kAiCutsceneExcluded;
    npc->mfOffscreenTime = 0;
    npc->mVars.mvHomePos = at;
    npc->mVars.mfHomeAngle = angle;
    npc->mnLodState = static_cast<u8>(r.p.lodState);
    npc->SetPrio(static_cast<u8>(r.p.priority));
    if (r.p.visionMode >= 0 && r.p.visionMode <= 2) npc->mWorldDb.SetVisionMode(r.p.visionMode);
    // When both connect flags are set, the position wins.
    if ((r.p.flags & AiCreateRequest::kFlagConnectToPosition) != 0) {
      npc->ConnectToPosition(&at);
    } else if ((r.p.flags & AiCreateRequest::kFlagConnectToAreaMap) != 0) {
      npc->ConnectToAreaMap(&at);
    }

    m->FileInGrid(npc);
    if (fate == kFreeze) {
      npc->Freeze();
      m->mapFrozen[m->mnFrozen++] = npc;
    } else {
      short dx, dz;
      DeltaPos2Cam(npc->GetPosition(), &dx, &dz);
      npc->mnPhysicsClass = static_cast<s8>(EvalCellDeltas2LOD(dx, dz));
      m->mapActive[m->mnActive++] = npc;
    }
    // Has to come before the request is removed, because that drops the request's locks on these
    // functions.
    npc->CreateTalmyr(r.p.createCB, r.p.deathCB, r.p.deleteCB);
    AiCreateRequestRemove(static_cast<unsigned>(i), 0);
    // One creation ends the call; the remaining requests wait for the next.
    return;
  }
}
