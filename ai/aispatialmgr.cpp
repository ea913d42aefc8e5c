/*
 * Runs the NPC pool frame by frame. Update first moves the level-of-detail centre and sets the
 * cell ranges, because the passes after it judge each NPC by its cell distance from that centre.
 * The readers are then refiled in the hash grid, the list passes freeze, wake, release or update
 * NPCs, and the frame ends with either a removal or a create request. An NPC changes lists through
 * RemoveFrom, and Release brings its record back to the free stack. Functions such as FindAi,
 * AiRemove and DeltaPos2Cam use the single instance untested, so Create must have run before them.
 */
#include "ai/aispatialmgr.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "ai/ainpc.h"
#include "ai/aihooks.h"
#include "character/personsim.h"
#include "core/crc32.h"
#include "core/hashfixed.h"
#include "host/os.h"
#include "core/snipheap.h"
#include "player/player.h"
#include "player/playermgr.h"
#include "render/core/nimbra.h"
#include "render/rendermgr.h"
#include "script/vm.h"

AiSpatialMgr* AiSpatialMgr::spAiSpatialMgr = nullptr;
HashFixed* AiSpatialMgr::mpHashGrid = nullptr;
// Also tells the constructor whether the script constants and the table are already published; the
// destructor clears it so that a new manager publishes them again.
VM::VMObject* AiSpatialMgr_pClassTable = nullptr;

namespace {

constexpr int kFreezeBase[3] = {6, 10, 14};
// Both bases are in cells, for priorities 1 to 3. With no lead, a normal NPC freezes beyond 10
// cells (80 units) and is released beyond 16 (128 units).
constexpr int kReleaseBase[3] = {12, 16, 20};
constexpr int kPhysicsBase[4] = {2, 5, 10, 15};
constexpr u32 kRenderBin = 9;
constexpr float kFellOutOfWorld = -1000.0f;
constexpr float kRemovalOffscreenTime = 2.0f;

bool CutscenePlays() {
  const auto playing = Ai_GameHooks().isCutscenePlaying;
  return playing != nullptr && playing() != 0;
}

bool InCutsceneMode(const AiNpc* npc) {
  return (npc->mnAiFlags & (AiNpc::kAiCutsceneMode | AiNpc::kAiCutsceneExcluded)) != 0;
}

// The viewer: the player manager's camera target, else player 0.
const V_t* ViewerPos() {
  if (const V_t* at = PlayerMgr::GetPos(-1)) return at;
  const Player* player = PlayerMgr::GetPlayer(0);
  return player != nullptr ? player->GetPosition() : nullptr;
}

float LenSqXZ(const V_t& v) { return v.x * v.x + v.z * v.z; }

void PublishNumber(const char* name, float value) {
  VM::VarType v;
  VM::SetNumber(&v, value);
  v.flags = VM::VARFLAG_CONSTANT;
  VM::SetVar(Halvoran::Crc32(name).Value(), &v);
}

}  // namespace

// ---- life ----

AiSpatialMgr::AiSpatialMgr() {
  // The first NPC taken is number 29: the free stack pops from its end.
  mpNpcBlock = static_cast<AiNpc*>(_Mem_Alloc(sizeof(AiNpc) * kMaxNpcs));
  if (mpNpcBlock == nullptr) {
    OSReport("AiSpatialMgr: no memory for the %d NPC records; no NPC can be made\n", kMaxNpcs);
  } else {
    for (int i = 0; i < kMaxNpcs; ++i) mapFree[mnFree++] = new (&mpNpcBlock[i]) AiNpc(i);
  }
  mpHashGrid = HashFixed_New(kGridBuckets, kGridNodes);
  // The key is the cell, not the reader, so several readers standing in one cell need entries
  // under the same key.
  if (mpHashGrid != nullptr) HashFixed_DuplicatesEnable(mpHashGrid);
  SetThresholds(0);
  if (AiSpatialMgr_pClassTable == nullptr && VM::IsCreated()) {
    PublishNumber("prio_low", kPrioLow);
    PublishNumber("prio_normal", kPrioNormal);
    PublishNumber("prio_critical", kPrioCritical);
    PublishNumber("prio_manual", kPrioManual);
    AiSpatialMgr_pClassTable = VM::NewTable(nullptr);
    if (AiSpatialMgr_pClassTable != nullptr) {
      VM::LockObject(AiSpatialMgr_pClassTable);
      VM::VarType v;
      VM::SetTable(&v, AiSpatialMgr_pClassTable);
      VM::SetVar(Halvoran::Crc32("aispatialmgr").Value(), &v);
    }
  }
}

AiSpatialMgr::~AiSpatialMgr() {
  if (mpNpcBlock != nullptr) {
    // The records were built by placement new in raw memory, so their destructors have to be run
    // by hand before the block is freed.
    for (int i = 0; i < kMaxNpcs; ++i) mpNpcBlock[i].~AiNpc();
    Mem_Free(mpNpcBlock);
  }
  mpNpcBlock = nullptr;
  HashFixed_Delete(mpHashGrid);
  mpHashGrid = nullptr;
  if (AiSpatialMgr_pClassTable != nullptr && VM::IsCreated()) VM::UnlockObject(AiSpatialMgr_pClassTable);
  AiSpatialMgr_pClassTable = nullptr;
}

AiSpatialMgr* AiSpatialMgr::Create() {
  if (spAiSpatialMgr == nullptr) spAiSpatialMgr = new AiSpatialMgr;
  return spAiSpatialMgr;
}

void AiSpatialMgr::Destroy() {
  if (spAiSpatialMgr == nullptr) return;
  // Flushing comes first, while the instance, its lists and the grid still exist for the NPCs
  // being released.
  Flush();
  delete spAiSpatialMgr;
  spAiSpatialMgr = nullptr;
}

void AiSpatialMgr::Flush() {
  if (spAiSpatialMgr != nullptr) spAiSpatialMgr->FlushInt();
}

void AiSpatialMgr::FlushInt() {
  while (mnActive > 0) Release(mapActive[mnActive - 1]);
  while (mnFrozen > 0) Release(mapFrozen[mnFrozen - 1]);
  while (mnDying > 0) Release(mapDying[mnDying - 1]);
  while (mnRequests > 0) AiCreateRequestRemove(mnRequests - 1, 1);
  mnRequests = 0;
  mnRemovals = 0;
  // Players and extra readers keep their cell and in-grid flag: a player
  // re-enters the grid when its cell next changes.
  if (mpHashGrid != nullptr) HashFixed_Flush(mpHashGrid);
  mnFrameCounter = 0;
}

AiNpc* AiSpatialMgr::Npc(int index) const { return &mpNpcBlock[index]; }

AiPlayerReader* AiSpatialMgr::PlayerReader(int n) {
  return spAiSpatialMgr != nullptr && (n == 0 || n == 1) ? &spAiSpatialMgr->maPlayerReaders[n] : nullptr;
}

// ---- lists ----

bool AiSpatialMgr::RemoveFrom(AiNpc** list, u8* count, AiNpc* npc) {
  for (int i = 0; i < *count; ++i) {
    if (list[i] != npc) continue;
    list[i] = list[*count - 1];
    --*count;
    return true;
  }
  return false;
}

bool AiSpatialMgr::Contains(AiNpc* const* list, u8 count, const AiNpc* npc) {
  for (int i = 0; i < count; ++i) {
    if (list[i] == npc) return true;
  }
  return false;
}

// Takes the NPC out of the grid by its stored cell, ends it with Remove, and only then makes the
// record available again. An NPC from a create request is in none of the three lists and still
// reaches the free stack. The push does not look for duplicates, so a record must be released only
// once each time it is taken.
void AiSpatialMgr::Release(AiNpc* npc) {
  RemoveReaderFromCell(npc);
  RemoveFrom(mapRemovals, &mnRemovals, npc);
  npc->Remove();
  if (!RemoveFrom(mapActive, &mnActive, npc) && !RemoveFrom(mapFrozen, &mnFrozen, npc)) {
    RemoveFrom(mapDying, &mnDying, npc);
  }
  mapFree[mnFree++] = npc;
}

// Searches the active NPCs first and then the frozen ones; a dying or still requested NPC is not
// found.
AiNpc* AiSpatialMgr::FindAi(int nameId) {
  AiSpatialMgr* m = spAiSpatialMgr;
  const u32 name = static_cast<u32>(nameId);
  for (int i = 0; i < m->mnActive; ++i) {
    if (m->mapActive[i]->mVars.mnName == name) return m->mapActive[i];
  }
  for (int i = 0; i < m->mnFrozen; ++i) {
    if (m->mapFrozen[i]->mVars.mnName == name) return m->mapFrozen[i];
  }
  return nullptr;
}

int AiSpatialMgr::AiRemove(AiNpc* npc) {
  AiSpatialMgr* m = spAiSpatialMgr;
  if (Contains(m->mapActive, m->mnActive, npc) || Contains(m->mapFrozen, m->mnFrozen, npc) ||
      Contains(m->mapDying, m->mnDying, npc)) {
    m->Release(npc);
    return 1;
  }
  // An NPC in none of the lists may still be waiting in a create request, which is then dropped
  // instead.
  for (int i = 0; i < m->mnRequests; ++i) {
    if (m->maRequests[i].npc == npc) {
      AiCreateRequestRemove(static_cast<unsigned>(i), 1);
      break;
    }
  }
  return 1;
}

// Only queues the NPC; ServeRemovals takes it out later, once it is out of sight. One entry per
// NPC keeps the count within the array.
void AiSpatialMgr::AiRemoveRequest(AiNpc* npc) {
  AiSpatialMgr* m = spAiSpatialMgr;
  if (!Contains(m->mapRemovals, m->mnRemovals, npc)) m->mapRemovals[m->mnRemovals++] = npc;
}

// ---- the grid ----

void AiSpatialMgr::RemoveReaderFromCell(AiSpatialReader* reader) {
  if ((reader->mnFlags & AiSpatialReader::kFlagInGrid) == 0 || mpHashGrid == nullptr) return;
  // The entry is filed under the stored cell, so the key must come from there and not from the
  // present position, which may already lie in another cell.
  if (HashFixed_RemoveSpecific(mpHashGrid, AiGridKey(reader->mnCellX, reader->mnCellZ), reader) != 0) {
    reader->mnFlags &= static_cast<u8>(~AiSpatialReader::kFlagInGrid);
  }
}

// Inserts without looking for an older entry, so GridUpdate takes the reader out of its former
// cell first.
void AiSpatialMgr::FileInGrid(AiSpatialReader* reader) {
  const V_t* at = reader->GetPosition();
  if (at == nullptr || mpHashGrid == nullptr) return;
  const s16 cx = AiGridCell(at->x);
  const s16 cz = AiGridCell(at->z);
  HashFixed_Insert(mpHashGrid, AiGridKey(cx, cz), reader);
  reader->mnFlags |= AiSpatialReader::kFlagInGrid;
  reader->mnCellX = cx;
  reader->mnCellZ = cz;
}

void AiSpatialMgr::GridUpdate(AiSpatialReader* reader) {
  const V_t* at = reader->GetPosition();
  if (at == nullptr) {
    // A player who left (or a reader without a place) leaves the grid.
    RemoveReaderFromCell(reader);
    return;
  }
  const s16 cx = AiGridCell(at->x);
  const s16 cz = AiGridCell(at->z);
  if (cx == reader->mnCellX && cz == reader->mnCellZ) return;
  RemoveReaderFromCell(reader);
  FileInGrid(reader);
}

void AiSpatialMgr::DeltaPos2Cam(const V_t* position, short* dx, short* dz) {
  const AiSpatialMgr* m = spAiSpatialMgr;
  *dx = static_cast<short>(std::abs(AiGridCell(position->x) - AiGridCell(m->mvLodCentre.x)));
  *dz = static_cast<short>(std::abs(AiGridCell(position->z) - AiGridCell(m->mvLodCentre.z)));
}

// ---- level of detail ----

void AiSpatialMgr::SetThresholds(int lead) {
  // The lead widens all ranges alike: with a lead of 5, the normal priority's 10 and 16 cells
  // become 15 and 21.
  mnLead = static_cast<s8>(lead);
  for (int i = 0; i < 3; ++i) {
    mnFreezeRange[i] = static_cast<s8>(kFreezeBase[i] + lead);
    mnReleaseRange[i] = static_cast<s8>(kReleaseBase[i] + lead);
  }
  for (int i = 0; i < 4; ++i) mnPhysicsRange[i] = static_cast<s8>(kPhysicsBase[i] + lead);
}

// One axis over the limit is enough, so the ranges are squares around the centre. The wider
// release range is tested first, or freezing would hide it. For normal priority without lead, 10
// cells keep the NPC active, 11 to 16 freeze it and 17 release it.
int AiSpatialMgr::EvalCellDeltas(int dx, int dz, int prio) {
  const AiSpatialMgr* m = spAiSpatialMgr;
  int r;
  if (prio >= kPrioLow && prio <= kPrioCritical) {
    if (dx > m->mnReleaseRange[prio - 1] || dz > m->mnReleaseRange[prio - 1]) {
      r = kRelease;
    } else if (dx > m->mnFreezeRange[prio - 1] || dz > m->mnFreezeRange[prio - 1]) {
      r = kFreeze;
    } else {
      r = kKeepActive;
    }
  } else if (prio == kPrioManual) {
    // Returning here skips the farthest-cell limit below, so distance never freezes or releases a
    // manual NPC.
    return kKeepActive;
  } else {
    r = dx == 0 && dz == 0 ? kKeepActive : kRelease;
  }
  if (dx > kFarthestCells || dz > kFarthestCells) r = kRelease;
  return r;
}

int AiSpatialMgr::EvalCellDeltas2LOD(int dx, int dz) {
  const AiSpatialMgr* m = spAiSpatialMgr;
  for (int c = 0; c < 4; ++c) {
    // Picks the smallest square that holds the position: without lead, 2 cells give class 0, 3
    // give class 1, and 16 are beyond them all and give -1.
    if (dx <= m->mnPhysicsRange[c] && dz <= m->mnPhysicsRange[c]) return c;
  }
  return -1;
}

int AiSpatialMgr::EvalPosition(const V_t* position, int prio) {
  short dx, dz;
  DeltaPos2Cam(position, &dx, &dz);
  return EvalCellDeltas(dx, dz, prio);
}

void AiSpatialMgr::InitCamera() {
  AiSpatialMgr* m = Create();
  if (const V_t* at = ViewerPos()) {
    // Both reference points start at the viewer, so the first update sees no jump from the origin,
    // and the centre need not travel there.
    m->mvRefPos = *at;
    m->mvPrevRefPos = *at;
    m->mvLodCentre = *at;
  }
  m->mfForwardSpeed = 0;
}

void AiSpatialMgr::UpdateLodCentre() {
  if (RenderMgr_IsFinishMove() != 0) return;
  const bool cutscene = CutscenePlays();
  V_t p;
  if (cutscene) {
    p = {Nimbra_CamToWorldMtx.m[3][0], Nimbra_CamToWorldMtx.m[3][1], Nimbra_CamToWorldMtx.m[3][2]};
  } else {
    // Without a player there is no viewer to run ahead of: the centre and
    // the ranges stay as they are.
    const V_t* at = ViewerPos();
    if (at == nullptr) return;
    p = *at;
  }
  V_t a{mvRefPos.x - p.x, 0.0f, mvRefPos.z - p.z};
  V_t b{mvPrevRefPos.x - mvRefPos.x, 0.0f, mvPrevRefPos.z - mvRefPos.z};
  // Takes the shorter of the last two steps, so a cut or teleport, which is long in one frame
  // only, does not count as speed. Steps of 50 and 0.2 units give 0.2.
  V_t ref = LenSqXZ(b) < LenSqXZ(a) - 0.001f ? b : a;
  // V_Norm returns the length it divides out, which over the frame time gives a speed. Update has
  // already turned away a zero frame time.
  const float refSpeed = V_Norm(&ref) / mfFrameTime;

  float speed = 0.0f;
  V_t dir{0, 0, 0};
  if (cutscene) {
    speed = refSpeed;
    dir = ref;
  } else {
    for (int n = 0; n < 2; ++n) {
      const Player* player = PlayerMgr::GetPlayer(n);
      if (player == nullptr) continue;
      const V_t* vel = player->GetVelocity();
      V_t v = vel != nullptr ? V_t{vel->x, 0.0f, vel->z} : V_t{0, 0, 0};
      const float sq = LenSqXZ(v);
      const float len = std::sqrt(sq);
      if (n == 0) {
        speed = sq < 0.001f ? 0.0f : len;
      } else {
        speed = sq < 0.001f ? 0.0f : std::fmax(len, speed);
      }
      if (sq > 0.0f) {
        dir = {v.x / len, 0.0f, v.z / len};
      } else {
        dir = {0, 0, 0};
      }
    }
  }

  V_t f{Nimbra_CamToWorldMtx.m[2][0], 0.0f, Nimbra_CamToWorldMtx.m[2][2]};
  if (LenSqXZ(f) > 0.00001f) V_Norm(&f);
  f = {-f.x, 0.0f, -f.z};
  // Only the part of the movement along the camera's horizontal direction counts; sideways or
  // opposite movement gives 0.
  mfForwardSpeed = std::fmax(0.0f, f.x * dir.x + f.z * dir.z) * speed;

  V_t target = p;
  int lead = 0;
  if (speed > 0.1f) {
    // At a forward speed of 10, k is 0.5: the target lies 20 units ahead and the lead is 2, cut
    // from 2.5. From 20 upwards it stays at 40 units and 5 cells.
    const float k = std::fmin(mfForwardSpeed / 20.0f, 1.0f);
    target = {p.x + f.x * 40.0f * k, p.y, p.z + f.z * 40.0f * k};
    lead = static_cast<int>(5.0f * k);
  } else {
    mfForwardSpeed = 0.0f;
  }
  // The centre covers a share of the remaining way each frame, at a rate of at least 3 per second:
  // a frame of 0.05 seconds at low speed gives 0.15. The cap at 1 prevents overshooting.
  const float w = std::fmin(1.0f, mfFrameTime * std::fmax(3.0f, speed));
  mvLodCentre.x += (target.x - mvLodCentre.x) * w;
  mvLodCentre.y += (target.y - mvLodCentre.y) * w;
  mvLodCentre.z += (target.z - mvLodCentre.z) * w;
  SetThresholds(lead);
  mvPrevRefPos = mvRefPos;
  mvRefPos = p;
}

// ---- the frame ----

void AiSpatialMgr::Update(float dt) {
  AiSpatialMgr* m = Create();
  if (dt == 0.0f) return;
  m->mfFrameTime = dt;
  m->UpdateInt();
}

void AiSpatialMgr::UpdateInt() {
  UpdateLodCentre();
  // Milliseconds rounded down plus one, so the clocks advance even in a very short frame; 0.0165
  // seconds count as 17.
  const u32 tick = static_cast<u32>(mfFrameTime * 1000.0f) + 1;
  if (mpNpcBlock != nullptr) {
    for (int i = 0; i < kMaxNpcs; ++i) mpNpcBlock[i].mnClock += tick;
  }
  GridUpdate(&maPlayerReaders[0]);
  GridUpdate(&maPlayerReaders[1]);
  for (int i = 0; i < mnReaders; ++i) {
    if ((mapReaders[i]->mnFlags & AiSpatialReader::kFlagTracking) != 0) GridUpdate(mapReaders[i]);
  }
  UpdateActive();
  UpdateFrozen();
  CalculateFlockAdjustVel();
  UpdateLiving();
  UpdateDying();
  // Removals and creations take turns, so the two kinds of work do not fall in the same frame.
  if ((mnFrameCounter & 1) != 0) {
    ServeRemovals();
  } else if (mnRequests > 0) {
    AiCreateRequestProcess();
  }
  ++mnFrameCounter;
}

void AiSpatialMgr::UpdateActive() {
  const bool cutscene = CutscenePlays();
  // Walking down from the end lets RemoveFrom fill a gap with an entry already visited, so none is
  // skipped. The test below covers a list that shrank by more than one entry in a single step.
  for (int i = mnActive - 1; i >= 0; --i) {
    if (i >= mnActive) continue;
    AiNpc* npc = mapActive[i];
    GridUpdate(npc);
    const V_t* at = npc->GetPosition();
    short dx = 0, dz = 0;
    // An NPC without a position keeps zero deltas and so counts as standing in the centre's cell.
    if (at != nullptr) DeltaPos2Cam(at, &dx, &dz);
    npc->mnPhysicsClass = static_cast<s8>(EvalCellDeltas2LOD(dx, dz));
    PersonSim* body = npc->mVars.mpPersonSim;
    // Death is checked before distance, so a dead NPC moves to the dying list to fade instead of
    // being frozen or released here.
    if (body != nullptr && body->IsDead() != 0) {
      RemoveFrom(mapActive, &mnActive, npc);
      mapDying[mnDying++] = npc;
      continue;
    }
    int r = EvalCellDeltas(dx, dz, npc->mnPrio);
    // Only a verdict of staying active is changed to freezing; an NPC far enough away is still
    // released during a cutscene.
    if (r == kKeepActive && cutscene && InCutsceneMode(npc)) r = kFreeze;
    if (r == kKeepActive) {
      if (body != nullptr && npc->CanBePhysical() != 0 && npc->ReadyToCheckPhysical() != 0) {
        const bool physical = (body->mnFlags & kPsfPhysical) != 0;
        // A body turns physical only in the nearest class and where a radius of 0.6 is clear, and
        // turns back from class 1 on.
        if (!physical && npc->mnPhysicsClass == 0 && IsPositionClear(at, 0.6f, 0, 0) != 0) {
          body->SetPhysical(1);
        } else if (physical && npc->mnPhysicsClass > 0) {
          body->SetPhysical(0);
        }
      }
    } else if (r == kFreeze) {
      npc->Freeze();
      RemoveFrom(mapActive, &mnActive, npc);
      mapFrozen[mnFrozen++] = npc;
    } else {
      Release(npc);
    }
  }
}

void AiSpatialMgr::UpdateFrozen() {
  const bool cutscene = CutscenePlays();
  for (int i = mnFrozen - 1; i >= 0; --i) {
    if (i >= mnFrozen) continue;
    AiNpc* npc = mapFrozen[i];
    // These NPCs are passed over while the cutscene plays, so they are neither woken nor released.
    if (cutscene && InCutsceneMode(npc)) continue;
    const V_t* at = npc->GetPosition();
    short dx = 0, dz = 0;
    if (at != nullptr) DeltaPos2Cam(at, &dx, &dz);
    const int r = EvalCellDeltas(dx, dz, npc->mnPrio);
    if (r == kKeepActive) {
      // This pass does not refile NPCs that stay frozen, so the cell is brought up to date before
      // waking. The NPC then gets its update in this same frame, as UpdateLiving runs later.
      GridUpdate(npc);
      npc->UnFreeze();
      RemoveFrom(mapFrozen, &mnFrozen, npc);
      mapActive[mnActive++] = npc;
    } else if (r == kRelease) {
      Release(npc);
    }
  }
}

void AiSpatialMgr::UpdateLiving() {
  for (int i = mnActive - 1; i >= 0; --i) {
    if (i >= mnActive) continue;
    AiNpc* npc = mapActive[i];
    const V_t* at = npc->GetPosition();
    // Cell distances ignore height, so they would not catch an NPC falling straight down.
    if (at != nullptr && at->y < kFellOutOfWorld) {
      Release(npc);
    } else {
      npc->Update(0, mfFrameTime);
    }
  }
}

void AiSpatialMgr::UpdateDying() {
  for (int i = mnDying - 1; i >= 0; --i) {
    if (i >= mnDying) continue;
    AiNpc* npc = mapDying[i];
    const PersonSim* body = npc->mVars.mpPersonSim;
    // Distance plays no part here: a dying NPC keeps updating until its body has faded out or is
    // gone.
    if (body == nullptr || body->GetAlpha() <= 0.0f) {
      Release(npc);
    } else {
      npc->Update(10000, mfFrameTime);
    }
  }
}

void AiSpatialMgr::ServeRemovals() {
  for (int i = 0; i < mnRemovals; ++i) {
    AiNpc* npc = mapRemovals[i];
    const PersonSim* body = npc->mVars.mpPersonSim;
    // Still waiting in a create request: no body, nobody sees it go.
    if (body == nullptr) continue;
    // The body must be culled and have been off screen for more than 2 seconds, so that the NPC
    // does not vanish in view. Others stay queued, and the pass ends after one removal.
    if ((body->mnFlags & kPsfCulled) == 0 || npc->mfOffscreenTime <= kRemovalOffscreenTime) continue;
    RemoveFrom(mapRemovals, &mnRemovals, npc);
    AiRemove(npc);
    return;
  }
}

// ---- drawing ----

void AiSpatialMgr::Render() {
  Create();
  RenderObj_AddCB(kRenderBin, 0, RenderCB, nullptr, nullptr);
}

void AiSpatialMgr::RenderCB(void*) {
  const AiSpatialMgr* m = spAiSpatialMgr;
  // The callback runs apart from Render, so the manager may be gone by then. Frozen NPCs are not
  // drawn.
  if (m == nullptr) return;
  for (int i = 0; i < m->mnActive; ++i) m->mapActive[i]->Render();
  for (int i = 0; i < m->mnDying; ++i) m->mapDying[i]->Render();
}
