// Objects that carry a path: an instance record with the path track through
// the given points (a second apart), placed and turned about y, made into a
// container of the archetype in the scene.
#pragma once

#include <cmath>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "stream/rominstance.h"
#include "tests/physics/scene_fixture.h"
#include "tools/discwriter/rominstancewriter.h"

namespace pathtest {

class PathSceneTest : public scene::SceneTest {
 protected:
  static ComponentContainer* MakePathObject(const char* name, const char* archetype, V_t at, float yawDegrees,
                                          const std::vector<float>& points) {
  discwriter::RomInstanceWriter writer(scene::Id(name), scene::Id(archetype));
  writer.Position(at.x, at.y, at.z);
  const float half = yawDegrees * 3.14159265f / 360.0f;
  writer.Rotation(0, std::sin(half), 0, std::cos(half));
  if (!points.empty()) writer.Entry(discwriter::kPathEntry, discwriter::PathTrackBytes(points, 4800));
  RomInstanceStr* instance = StreamInstance(writer.Bytes());
  if (instance == nullptr) return nullptr;
  ComponentContainer* c = ComponentContainerMgr::CreateContainer(instance, nullptr, 1, 0, nullptr, 0, 0);
  instance->Delete(0);
  return c;
}
};

}  // namespace pathtest
