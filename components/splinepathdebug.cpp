// The spline path's debug drawing.
#include "components/splinepathcomponent.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "render/gl/gl.h"

void SplinePathComponent::PrintConnections(const ComponentListHeader* containerIds) {
  if (containerIds == nullptr) return;
  constexpr int kPoints = 16;
  for (u32 i = 0; i < containerIds->count; ++i) {
    ComponentContainer* c = ComponentContainerMgr::FindContainer(containerIds->Word(i));
    // The lookup does not go through Connected, because that refuses inactive splines and these
    // are drawn too.
    auto* spline = c != nullptr ? static_cast<SplinePathComponent*>(c->GetComponentByType(kType)) : nullptr;
    if (spline == nullptr || spline->mpTrack == nullptr) continue;
    if (spline->IsActive()) {
      glColor4f(0.75f, 0.3f, 0.75f, 1.0f);
    } else {
      glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    }
    const f32 start = spline->StartTime();
    // 16 points make 15 steps: from 0 to 30 the step is 2, and the last point, k = 15, falls on
    // 30.
    const f32 step = (spline->EndTime() - start) / static_cast<f32>(kPoints - 1);
    // One cursor serves the whole strip and is carried from point to point.
    u16 key = 0;
    glBegin(GX_LINESTRIP);
    for (int k = 0; k < kPoints; ++k) {
      const V_t p = spline->WorldPoint(start + step * static_cast<f32>(k), &key);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
}
