// Objects that carry a path or other tracks: an instance record with the path
// track through the given points (a second apart), or with any entries,
// placed and turned about y, made into a container of the archetype in the
// scene.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "entity/componentcontainermgr.h"
#include "stream/rominstance.h"
#include "tests/physics/scene_fixture.h"
#include "tools/discwriter/rominstancewriter.h"

namespace pathtest {

// A linear position track (an animator's own): the object at `at` with its
// height going from y0 at tick 0 to y1 at tick 4800 (one second).
inline std::vector<u8> LiftTrack(V_t at, float y0, float y1) {
  std::vector<u8> bytes(8 + 2 * 16);
  bytes[0] = 1;  // linear vector keys
  bytes[1] = 4;
  host::WriteBig<u16>(&bytes[4], 2);
  const float keys[2][4] = {{0, at.x, y0, at.z}, {4800, at.x, y1, at.z}};
  for (int k = 0; k < 2; ++k) {
    for (int w = 0; w < 4; ++w) host::WriteBig<float>(&bytes[8 + 16 * k + 4 * w], keys[k][w]);
  }
  return bytes;
}

class PathSceneTest : public scene::SceneTest {
 protected:
  static ComponentContainer* MakePathObject(const char* name, const char* archetype, V_t at, float yawDegrees,
                                          const std::vector<float>& points) {
    std::vector<std::pair<u32, std::vector<u8>>> entries;
    if (!points.empty()) entries.emplace_back(discwriter::kPathEntry, discwriter::PathTrackBytes(points, 4800));
    return MakeObject(name, archetype, at, yawDegrees, entries);
  }

  // The same with any entries (type, data).
  static ComponentContainer* MakeObject(const char* name, const char* archetype, V_t at, float yawDegrees,
                                        const std::vector<std::pair<u32, std::vector<u8>>>& entries) {
  discwriter::RomInstanceWriter writer(scene::Id(name), scene::Id(archetype));
  writer.Position(at.x, at.y, at.z);
  const float half = yawDegrees * 3.14159265f / 360.0f;
  writer.Rotation(0, std::sin(half), 0, std::cos(half));
  for (const auto& [type, data] : entries) writer.Entry(type, data);
  RomInstanceStr* instance = StreamInstance(writer.Bytes());
  if (instance == nullptr) return nullptr;
  ComponentContainer* c = ComponentContainerMgr::CreateContainer(instance, nullptr, 1, 0, nullptr, 0, 0);
  instance->Delete(0);
  return c;
}
};

}  // namespace pathtest
