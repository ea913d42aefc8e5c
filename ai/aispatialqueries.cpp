// The spatial manager's proximity queries over the readers of its grid, and
// the extra readers registered with it. Queries collect into fixed arrays
// (25 or 50 readers) and ignore what does not fit.
#include <cmath>

#include "ai/aiclassdesc.h"
#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "character/personsim.h"
#include "core/hashfixed.h"
#include "host/os.h"

namespace {

using aimath::DistSq;

constexpr u32 kSmallQuery = 25;
constexpr u32 kLargeQuery = 50;

u32 Collect(const V_t* position, int k, AiSpatialReader** out, u32 max) {
  return AiSpatialMgr::CollectReaders(position, k, out, max);
}

// Strict: circles that just touch do not overlap.
bool Overlaps(AiSpatialReader* reader, const V_t* position, float radius) {
  const V_t* at = reader->GetPosition();
  if (at == nullptr) return false;
  const float reach = radius + reader->GetRadius();
  return DistSq(*at, *position) < reach * reach;
}

}  // namespace

u32 AiSpatialMgr::CollectReaders(const V_t* position, int k, AiSpatialReader** out, u32 max) {
  if (AiSpatialMgr::mpHashGrid == nullptr) return 0;
  const int cx = AiGridCell(position->x);
  const int cz = AiGridCell(position->z);
  u32 n = 0;
  for (int x = cx - k; x <= cx + k && n < max; ++x) {
    for (int z = cz - k; z <= cz + k && n < max; ++z) {
      n += HashFixed_FindAll(AiSpatialMgr::mpHashGrid, AiGridKey(static_cast<s16>(x), static_cast<s16>(z)),
                             reinterpret_cast<void**>(out + n), max - n);
    }
  }
  return n;
}

int AiSpatialMgr::IsPositionClear(const V_t* position, float radius, int skipPlayers, u32 flagMask) {
  Create();
  AiSpatialReader* found[kSmallQuery];
  const u32 n = Collect(position, 1, found, kSmallQuery);
  for (u32 i = 0; i < n; ++i) {
    AiSpatialReader* r = found[i];
    if (skipPlayers != 0 && (r == PlayerReader(0) || r == PlayerReader(1))) continue;
    if ((r->mnFlags & flagMask) != 0) continue;
    if (r->GetPosition() == position) continue;
    if (Overlaps(r, position, radius)) return 0;
  }
  return 1;
}

int AiSpatialMgr::IsPositionClearOfEnemies(const V_t* position, float radius, u32 factionMask) {
  Create();
  AiSpatialReader* found[kLargeQuery];
  // Past the farthest kept cell there is nobody to find; a larger radius
  // would only cost time (the cells searched grow with its square).
  const float reach = radius < kMaxEnemySearchRadius ? radius : kMaxEnemySearchRadius;
  const u32 n = Collect(position, reach > 0.0f ? static_cast<int>(reach * 0.125f) : 0, found, kLargeQuery);
  for (u32 i = 0; i < n; ++i) {
    AiSpatialReader* r = found[i];
    if (r->GetPosition() == position || r->mnType != AiSpatialReader::SPATIALREADER_NPC) continue;
    const auto* npc = static_cast<AiNpc*>(r);
    const AiClassDesc* desc = npc->mVars.mpClassDesc;
    if (desc == nullptr || (desc->enemiesFaction & factionMask) == 0) continue;
    const PersonSim* body = npc->mVars.mpPersonSim;
    if (body == nullptr || body->IsDead() != 0) continue;
    if (Overlaps(r, position, radius)) return 0;
  }
  return 1;
}

int AiSpatialMgr::IsReaderInsideType(AiSpatialReader* reader, int type) {
  Create();
  const V_t* at = reader->GetPosition();
  if (at == nullptr) return 0;
  AiSpatialReader* found[kLargeQuery];
  const u32 n = Collect(at, 1, found, kLargeQuery);
  for (u32 i = 0; i < n; ++i) {
    AiSpatialReader* r = found[i];
    if (r->mnType != type) continue;
    if (Overlaps(r, at, reader->GetRadius())) return 1;
  }
  return 0;
}

void AiSpatialMgr::ReaderAdd(AiSpatialReader* reader) {
  AiSpatialMgr* m = Create();
  // The array holds 255: a reader beyond it would be written past its end.
  if (m->mnReaders >= kMaxReaders) {
    OSReport("AiSpatialMgr::ReaderAdd - Error, all %d reader slots are taken; the reader is not added\n",
             kMaxReaders);
    return;
  }
  m->mapReaders[m->mnReaders++] = reader;
  m->FileInGrid(reader);
}

void AiSpatialMgr::ReaderRemove(AiSpatialReader* reader) {
  AiSpatialMgr* m = spAiSpatialMgr;
  for (int i = 0; i < m->mnReaders; ++i) {
    if (m->mapReaders[i] != reader) continue;
    m->mapReaders[i] = m->mapReaders[m->mnReaders - 1];
    --m->mnReaders;
    RemoveReaderFromCell(reader);
    return;
  }
}
