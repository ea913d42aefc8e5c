// The position-setting actions that ask the AI map (back off, closest point)
// or an interaction point, and the interaction itself.
#include <cmath>
#include <cstdlib>

#include "ai/aiinteracthooks.h"
#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "ai/maparea.h"
#include "ai/movactions.h"
#include "character/personsim.h"

namespace {

using aimath::Dot;

const AiInteractHooks kNoInteract{};
// Is never null, so Ai_InteractHooks can dereference it without a test; callers test the single
// hooks instead.
const AiInteractHooks* spInteract = &kNoInteract;

// A vector with a squared length of 1e-5 or less comes back unchanged, which avoids dividing by
// almost zero.
V_t Unit(V_t v) {
  const float len2 = Dot(v, v);
  if (len2 > 1e-5f) {
    const float inv = 1.0f / std::sqrt(len2);
    v = {v.x * inv, v.y * inv, v.z * inv};
  }
  return v;
}

// Whether one of the sector's portals lies between from and to.
bool PortalBetween(const MapAreaSectorNew* s, const MapAreaData* area, const V_t* from, const V_t* to) {
  if (s == nullptr || area == nullptr) return false;
  const be_u16* indices = MapSector_PortalIndices(s);
  for (int k = 0; k < s->portalCount; ++k) {
    const MapAreaPortalNew* p = MapArea_Portal(area, indices[k].get());
    if (p != nullptr && MapArea_PortalTestPoint(p, from, to) != 0) return true;
  }
  return false;
}

}  // namespace

// Keeps the pointer, not a copy, so the hooks must outlive their use here. Null puts the empty set
// back.
void Ai_SetInteractHooks(const AiInteractHooks* hooks) { spInteract = hooks != nullptr ? hooks : &kNoInteract; }
const AiInteractHooks& Ai_InteractHooks() { return *spInteract; }

// ---- MovSetPosBackOff ----

MovSetPosBackOff::MovSetPosBackOff(AiNpcVariables* vars, AiWorldDbEntry* entry, float distance)
    : ActionBase(vars), mEntry(entry), mfDistance(distance) {
  if (entry != nullptr) entry->Lock();
}

MovSetPosBackOff::~MovSetPosBackOff() {
  if (mEntry) mEntry->UnLock();
}

void MovSetPosBackOff::SwitchFrom(AiPlanSharedData* shared) {
  shared->mnKind = 1;
  // No entry is passed on: MovMoveTo would follow it and walk to the very thing to back away from.
  shared->mpEntry = nullptr;
  shared->mvPos = mvChosen;
}

int MovSetPosBackOff::Update() {
  const AiWorldDbEntry* e = mEntry.get();
  if (e == nullptr || e->HasPosition() == 0) return kFailed;
  const V_t from = *e->GetPosition();
  const MapAreaSectorNew* fromSector = nullptr;
  const MapAreaData* fromArea = nullptr;
  const u32 fromId = MapArea_SectorFind(&from, &fromSector, &fromArea);
  const V_t body = Body()->mvPos;
  V_t d{body.x - from.x, body.y - from.y, body.z - from.z};
  // The distance still lacking. For a wanted 10 with the body 7 away it is 3, while at 9 away only
  // 1 is left and the action fails as not worth a move.
  const float remaining = mfDistance - std::sqrt(Dot(d, d));
  if (remaining < 2.0f) return kFailed;
  d = Unit(d);
  const V_t side{d.z, 0.0f, -d.x};  // (0, 1, 0) x d
  // A fan around the body in steps of 45 degrees for a level d: one side, diagonal, straight away,
  // the other diagonal, the other side.
  const V_t dirs[5] = {side, Unit({d.x + side.x, d.y + side.y, d.z + side.z}), d,
                       Unit({d.x - side.x, d.y - side.y, d.z - side.z}), {-side.x, -side.y, -side.z}};
  V_t candidates[5];
  int scores[5];
  int best = 0;
  for (int i = 0; i < 5; ++i) {
    V_t c{body.x + remaining * dirs[i].x, body.y + remaining * dirs[i].y, body.z + remaining * dirs[i].z};
    const MapAreaSectorNew* s = nullptr;
    const MapAreaData* area = nullptr;
    const u32 id = MapArea_SectorFind(&c, &s, &area);
    int score = 0;
    if (id != kMapAreaNoSector && s != nullptr) {
      Plane ground{{0, 1, 0}, c.y};
      MapArea_AdjustPoint2GndPlane(&c, MapArea_GetGndPlane(&ground, s));
      // The body's own sector scores highest with 8. The entry's sector, or any sector when the
      // entry is off the map, gets 4. Another sector gets 6 when portals connect the two points in
      // both directions; with only one it gets 5 - 100 = -95 and drops out. A candidate off the
      // map stays at 0.
      if (id == Vars()->mnSector) {
        score = 8;
      } else if (fromId == kMapAreaNoSector || id == fromId) {
        score = 4;
      } else {
        const bool out = PortalBetween(s, area, &c, &from);
        const bool in = PortalBetween(fromSector, fromArea, &from, &c);
        score = 4 + (out ? 1 : 0) + (in ? 1 : 0) - (out && in ? 0 : 100);
      }
    }
    candidates[i] = c;
    scores[i] = score;
    if (score > best) best = score;
  }
  if (best < 1) return kFailed;
  int ties = 0;
  // At least one score equals best here, so the remainder below never divides by zero.
  for (int s : scores) ties += s == best ? 1 : 0;
  int pick = std::rand() % ties;
  // Counts pick down over the tied candidates only. With scores 8, 4, 8, 0, 8 there are three
  // ties, and a pick of 1 takes index 2.
  for (int i = 0; i < 5; ++i) {
    if (scores[i] != best) continue;
    if (pick-- == 0) {
      mvChosen = candidates[i];
      break;
    }
  }
  return kDone;
}

// ---- MovSetPosClosest ----

MovSetPosClosest::MovSetPosClosest(AiNpcVariables* vars, AiWorldDbEntry* entry, int mode)
    : ActionBase(vars), mEntry(entry), mnMode(static_cast<s16>(mode)) {
  if (entry != nullptr) entry->Lock();
  // The point stays where the body is when no side crossing is found.
  mvResult = vars->mpPersonSim != nullptr ? vars->mpPersonSim->mvPos : V_t{0, 0, 0};
}

MovSetPosClosest::MovSetPosClosest(AiNpcVariables* vars, const V_t& point, int mode)
    : ActionBase(vars), mvPoint(point), mnMode(static_cast<s16>(mode)) {
  mvResult = vars->mpPersonSim != nullptr ? vars->mpPersonSim->mvPos : V_t{0, 0, 0};
}

MovSetPosClosest::~MovSetPosClosest() {
  if (mEntry) mEntry->UnLock();
}

void MovSetPosClosest::SwitchFrom(AiPlanSharedData* shared) {
  shared->mnKind = 1;
  // While an entry is passed on, MovMoveTo takes its live position in place of mvPos.
  shared->mpEntry = mEntry.get();
  shared->mvPos = mvResult;
}

int MovSetPosClosest::Update() {
  V_t p = mvPoint;
  if (const AiWorldDbEntry* e = mEntry.get()) {
    if (e->HasPosition() == 0) return kFailed;
    p = *e->GetPosition();
  }
  const V_t b = Body()->mvPos;
  if (mnMode != 0) {
    const float t = MapArea_PositionOnSectorSide(Vars()->mnSector, &b, &p);
    // t is the fraction of the way from the body to the target at which the sector's side is
    // crossed: from x 0 to 10, a t of 0.4 gives 4. The height stays the body's. Without a crossing
    // the action still succeeds and mvResult keeps its earlier value.
    if (t > 0.0f && t <= 1.0f) mvResult = {b.x + t * (p.x - b.x), b.y, b.z + t * (p.z - b.z)};
    return kDone;
  }
  const V_t d{b.x - p.x, b.y - p.y, b.z - p.z};
  const float len = std::sqrt(Dot(d, d));
  // Runs from the target back to the body, so f counts from the target's end: with the target at x
  // 10, the body at 0 and f 0.3, the point is x 7.
  Ray ray{p, Unit(d), len};
  u32 id = kMapAreaNoSector;
  float f = 0;
  switch (MapArea_SectorCloseBy(&ray, &id, &f)) {
    case 2:
      mvResult = {p.x + ray.direction.x * f * len, p.y + ray.direction.y * f * len, p.z + ray.direction.z * f * len};
      // The entry is let go so that the next move walks to this point and not to the entry's own
      // position.
      if (mEntry) mEntry->UnLock();
      mEntry.set(nullptr);
      break;
    case 1:
      mvResult = p;
      break;
    default:
      return kFailed;
  }
  return kDone;
}

// ---- MovSetPosInteract, MovInteract ----

void MovSetPosInteract::SwitchFrom(AiPlanSharedData* shared) {
  shared->mnKind = 1;
  shared->mpEntry = nullptr;
  shared->mvPos = mvResult;
}

int MovSetPosInteract::Update() {
  const AiInteractHooks& hooks = Ai_InteractHooks();
  if (hooks.hasCity == nullptr || hooks.hasCity() == 0 || hooks.animPos == nullptr) return kFailed;
  // The hook writes the point into mvResult, which SwitchFrom then passes on.
  return hooks.animPos(mnContainerId, Body(), &mvResult) != 0 ? kDone : kFailed;
}

void MovInteract::SwitchTo(const AiPlanSharedData*) {
  mnResult = kRunning;
  const AiInteractHooks& hooks = Ai_InteractHooks();
  if (hooks.hasCity == nullptr || hooks.hasCity() == 0) {
    mnResult = kFailed;
    return;
  }
  // Without the component there is nothing to use (the result is the
  // failure the city-less case gives).
  const int used = hooks.use != nullptr ? hooks.use(mnContainerId, Body()) : -1;
  if (used < 0) mnResult = kFailed;
  if (used == 0) mnResult = kAborted;
}

int MovInteract::Update() {
  // The interaction's end is read from the body's state; no time is counted here.
  if (Body()->mnState != kPsInteract) mnResult = kDone;
  return mnResult;
}
