// Flock avoidance: once a frame, for every active NPC that moves, a way
// round the readers (other NPCs, players, avoid readers) in a corridor ahead
// of it. It works on headings in the ground plane: each reader blocks an arc
// of headings as seen from the NPC, the arcs merge, and when the desired
// heading is blocked the nearer edge of its arc that does not lead into a
// wall becomes the new direction, whose corridor is searched again until
// nothing new blocks it. The result is two candidate directions in the
// NPC's blackboard (the steering chooses between them), or the stuck mark.
#include <cmath>

#include "ai/aiclassdesc.h"
#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "character/personsim.h"
#include "core/snipgeom.h"

namespace {

using aimath::WrapPi;

using aimath::kPi;
using aimath::kTwoPi;

constexpr float kHalfPi = 0.5f * kPi;
constexpr float kWallTurn = 1.6708f;  // a boundary this far from a wall's inward normal runs into it
constexpr float kMinSpeed = 0.01f;
constexpr float kClearance = 0.1f;
constexpr float kArcMargin = 0.035f;
constexpr u32 kMaxCandidates = 25;
constexpr int kMaxArcs = kMaxCandidates + 1;

float AngDist(float a, float b) { return std::fabs(WrapPi(a - b)); }

// From a to b in increasing heading, 0 to 2 pi.
float Ext(float a, float b) {
  const float d = b - a;
  return d < 0.0f ? d + kTwoPi : d;
}

V_t Direction(float h) { return {std::cos(h), 0.0f, std::sin(h)}; }

bool Walls(const V_t& edge, float boundary) { return AngDist(std::atan2(edge.z, edge.x), boundary) > kWallTurn; }

struct Arc {
  float start, end;
  u16 startWalled, endWalled;
};

struct ArcList {
  Arc arcs[kMaxArcs];
  int n = 0;
  bool allCovered = false;

  void Merge();
  void Add(const Arc& a) {
    if (n < kMaxArcs) arcs[n++] = a;
    Merge();
  }
};

void ArcList::Merge() {
  bool restart = true;
  while (restart) {
    restart = false;
    for (int i = 0; i < n && !restart; ++i) {
      for (int j = i + 1; j < n && !restart; ++j) {
        Arc& ai = arcs[i];
        const Arc& aj = arcs[j];
        const float wi = Ext(ai.start, ai.end), wj = Ext(aj.start, aj.end);
        const float sji = Ext(ai.start, aj.start), eji = Ext(ai.start, aj.end);
        const float sij = Ext(aj.start, ai.start), eij = Ext(aj.start, ai.end);
        bool merged = false;
        if (wi + wj > kTwoPi && sji < wi && eji < wi && sij < wj && eij < wj) {
          allCovered = true;  // every heading blocked; this pair stays as it is
          continue;
        }
        if (wi > wj && sji < wi && eji < wi) {
          merged = true;  // j inside i
        } else if (wi < wj && sij < wj && eij < wj) {
          ai.start = aj.start;  // i inside j
          ai.end = aj.end;
          merged = true;
        } else {
          if (sji < wi) {
            ai.end = aj.end;
            merged = true;
          }
          if (eji < wi) {
            ai.start = aj.start;
            merged = true;
          }
        }
        if (!merged) continue;
        // j goes: the last arc's range moves into its slot, its marks ORed in.
        const Arc& last = arcs[n - 1];
        arcs[j].start = last.start;
        arcs[j].end = last.end;
        arcs[j].startWalled |= last.startWalled;
        arcs[j].endWalled |= last.endWalled;
        --n;
        restart = true;
      }
    }
  }
}

bool IsDeadNpc(AiSpatialReader* reader) {
  if (reader->mnType != AiSpatialReader::SPATIALREADER_NPC) return false;
  const PersonSim* body = static_cast<AiNpc*>(reader)->mVars.mpPersonSim;
  return body != nullptr && body->IsDead() != 0;
}

float Length(const V_t& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void AvoidFor(AiNpc* npc) {
  AiNpcVariables& vars = npc->mVars;
  vars.mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagAvoidValid);
  if ((vars.mnFlags & AiNpcVariables::kFlagIgnoreAvoidance) != 0) return;
  const V_t* velocity = npc->GetVelocity();
  if (Length(*velocity) <= kMinSpeed && (vars.mnFlags & AiNpcVariables::kFlagBlocked) == 0) return;
  vars.mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagBlocked);
  const V_t* at = npc->GetPosition();
  if (at == nullptr) return;
  const V_t p = *at;
  const float r = npc->GetRadius();
  const float lookahead = vars.mpClassDesc != nullptr ? static_cast<float>(vars.mpClassDesc->lookahead) : 0.0f;
  const float heading = std::atan2(vars.mvDesiredDir.z, vars.mvDesiredDir.x);
  V_t test = vars.mvDesiredDir;

  AiSpatialReader* candidates[kMaxCandidates];
  const u32 nCandidates = AiSpatialMgr::CollectReaders(&p, 1, candidates, kMaxCandidates);
  AiSpatialReader* obstacles[kMaxCandidates];
  float reach[kMaxCandidates];
  u32 nObstacles = 0;
  ArcList arcs;
  bool haveResult = false;
  V_t primary{0, 0, 0}, secondary{0, 0, 0};

  for (u32 pass = 0; pass <= kMaxCandidates; ++pass) {
    bool collected = false;
    for (u32 c = 0; c < nCandidates; ++c) {
      AiSpatialReader* q = candidates[c];
      if (q == npc || (q->mnFlags & AiSpatialReader::kFlagCollected) != 0 || IsDeadNpc(q)) continue;
      const V_t* qAt = q->GetPosition();
      if (qAt == nullptr) continue;
      const float R = r + q->GetRadius() + kClearance;
      float t = 0.0f;
      const float d2 = Dist_PointLine(&p, &test, qAt, &t);
      if (d2 < R * R && t > 0.0f && t < R + lookahead) {
        q->mnFlags |= AiSpatialReader::kFlagCollected;
        reach[nObstacles] = R;
        obstacles[nObstacles++] = q;
        collected = true;
      }
    }
    if (nObstacles == 0) break;
    haveResult = false;

    for (u32 o = 0; o < nObstacles; ++o) {
      const V_t* qAt = obstacles[o]->GetPosition();
      const V_t v{qAt->x - p.x, qAt->y - p.y, qAt->z - p.z};
      const float dist = Length(v);
      const float centre = std::atan2(v.z, v.x);
      const float half =
          kArcMargin + std::asin(std::fmin(1.0f, (dist > 0.0f ? reach[o] / dist : 1.0f) + 0.001f));
      Arc a{WrapPi(centre - half), WrapPi(centre + half), 0, 0};
      // The obstacle's own walls: its last edge decides both marks.
      for (int e = 0; e < obstacles[o]->mnEdgeCount; ++e) {
        a.startWalled = Walls(obstacles[o]->maEdges[e], a.start) ? 1 : 0;
        a.endWalled = Walls(obstacles[o]->maEdges[e], a.end) ? 1 : 0;
      }
      arcs.Add(a);
    }

    Arc* blocking = nullptr;
    for (int i = 0; i < arcs.n; ++i) {
      if (Ext(arcs.arcs[i].start, heading) < Ext(arcs.arcs[i].start, arcs.arcs[i].end)) {
        blocking = &arcs.arcs[i];
        break;
      }
    }
    if (blocking == nullptr) break;
    const float dS = AngDist(heading, blocking->start);
    const float dE = AngDist(heading, blocking->end);
    for (int e = 0; e < npc->mnEdgeCount; ++e) {
      if (Walls(npc->maEdges[e], blocking->start)) blocking->startWalled = 1;
      if (Walls(npc->maEdges[e], blocking->end)) blocking->endWalled = 1;
    }
    bool chooseStart;
    if (dS < dE && blocking->startWalled == 0) {
      chooseStart = true;
    } else if (dS <= dE) {
      chooseStart = false;
    } else {
      chooseStart = blocking->endWalled != 0;
    }
    if (chooseStart) {
      if (dS >= kHalfPi) {
        vars.mnFlags |= AiNpcVariables::kFlagBlocked;
        break;
      }
      primary = Direction(blocking->start);
      secondary = Direction(blocking->end);
    } else {
      if (blocking->endWalled != 0 || dE >= kHalfPi) {
        vars.mnFlags |= AiNpcVariables::kFlagBlocked;
        break;
      }
      primary = Direction(blocking->end);
      secondary = Direction(blocking->start);
    }
    haveResult = true;
    if (arcs.allCovered) vars.mnFlags |= AiNpcVariables::kFlagBlocked;
    if (!collected || arcs.allCovered) break;
    test = primary;
  }

  if (haveResult) {
    vars.mvAvoidDir1 = primary;
    vars.mvAvoidDir2 = secondary;
    vars.mnFlags |= AiNpcVariables::kFlagAvoidValid;
  }
  for (u32 o = 0; o < nObstacles; ++o) obstacles[o]->mnFlags &= static_cast<u8>(~AiSpatialReader::kFlagCollected);
}

}  // namespace

void AiSpatialMgr::CalculateFlockAdjustVel() {
  AiSpatialMgr* m = spAiSpatialMgr;
  if (m == nullptr) return;
  for (int i = 0; i < m->mnActive; ++i) AvoidFor(m->mapActive[i]);
}
