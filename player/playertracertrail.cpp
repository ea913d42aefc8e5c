// The trail behind a slingshot shot: an object of the descriptor's `trail`
// archetype (a trail component, say) made where the tracer starts, carried
// along at the tracer's head while it flies, and deleted with the tracer.
// Its frame looks along the shot with its side axis level, so that a ribbon
// drawn across that axis faces a camera behind the shooter.
#include <cmath>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/os.h"
#include "player/player.h"
#include "player/playerdesc.h"

namespace {

// The frame at `at` looking along `along`: side, up, forward, place.
Mtx_t FrameAlong(const V_t& along, const V_t& at) {
  V_t forward = along;
  V_t side{forward.z, 0.0f, -forward.x};
  if (std::sqrt(side.x * side.x + side.z * side.z) <= 1e-4f) side = V_t{1.0f, 0.0f, 0.0f};
  V_Norm(&forward);
  V_Norm(&side);
  const V_t up{forward.y * side.z - forward.z * side.y, forward.z * side.x - forward.x * side.z,
               forward.x * side.y - forward.y * side.x};
  Mtx_t m{};
  const V_t rows[4] = {side, up, forward, at};
  for (int r = 0; r < 4; ++r) {
    m.m[r][0] = rows[r].x;
    m.m[r][1] = rows[r].y;
    m.m[r][2] = rows[r].z;
    m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return m;
}

}  // namespace

void Player::StartTracerTrail(Tracer* t) {
  t->trail = nullptr;
  if (mpDesc == nullptr || mpDesc->trail == 0u || ComponentContainerMgr::mpMgr == nullptr) return;
  const V_t path{t->end.x - t->start.x, t->end.y - t->start.y, t->end.z - t->start.z};
  const Mtx_t m = FrameAlong(path, t->start);
  t->trail = ComponentContainerMgr::CreateContainer(&m, mpDesc->trail, 1, 0, 0, nullptr);
  if (t->trail == nullptr) {
    OSReport("Player: no archetype %08X for the shot's trail; the shot flies without one\n", mpDesc->trail.get());
    return;
  }
  t->trail->EnableMovable();
}

void Player::PlaceTracerTrail(const Tracer& t, const V_t& head) {
  if (t.trail == nullptr) return;
  const V_t path{t.end.x - t.start.x, t.end.y - t.start.y, t.end.z - t.start.z};
  const Mtx_t m = FrameAlong(path, head);
  t.trail->mLocal = m;
  t.trail->mWorld = m;
}

void Player::EndTracerTrail(Tracer* t) {
  if (t->trail != nullptr) t->trail->Release();
  t->trail = nullptr;
}
