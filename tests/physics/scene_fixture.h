// A small world of component containers with physics: the script, archetype,
// factory and container managers, the physics world, the trigger manager and
// the persistence stores; archetypes read from text; collision and instance
// records in the stream files of a fixture city, read by the stream manager;
// and one frame of the world update in the game's order.
//
// A test component type "msglog" records the messages its container receives.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "tests/core/nameid.h"
#include "tests/entity/teststores.h"

namespace discwriter {
class CollisionRecordWriter;
}
class Component;
class ComponentContainer;
class RomInstanceStr;

namespace scene {

using testnames::Id;

// "container-id message" for each message a msglog component received.
std::vector<std::string>& Messages();
// How many of the messages received were the message of that name.
int CountMessages(const char* message);

class SceneTest : public ::testing::Test {
 protected:
  static constexpr float kStep = 1.0f / 60.0f;

  void SetUp() override;
  void TearDown() override;

  // Reads archetype text (asserting that it adds some).
  static void LoadArchetypes(const char* text);
  // Collision records of a name id: a floor of triangles at height 0, 20
  // units a side, and a box of the half extent with the inertia diagonal of a
  // solid box of mass 1 (or the one given). They are published before the
  // next container is made or frame runs.
  static void OfferFloor(const char* name);
  static void OfferBox(const char* name, float half, const V_t* inertia = nullptr);
  // Any written record under the name.
  static void OfferRecord(const char* name, const discwriter::CollisionRecordWriter& writer);
  // The entry of an instance record published now (reads waiting are made
  // first), read; the caller holds one reference.
  static RomInstanceStr* StreamInstance(const std::vector<u8>& record);
  // A container of an instance of the archetype at the position, its local
  // bounds a cube of `half` a side round it and its zone priority as given
  // (zones and event boxes), and the collision shape of that name when one
  // is given; deleted when released.
  static ComponentContainer* MakeBoxInstance(const char* name, const char* archetype, V_t position, float half,
                                             float zonePriority = 0.0f, const char* collision = nullptr);
  // A container of the archetype at the matrix, locked once.
  static ComponentContainer* Make(const char* archetype, const Mtx_t& at, u32 id = 0, int allowPersist = 0);
  static ComponentContainer* MakeAt(const char* archetype, V_t position, u32 id = 0, int allowPersist = 0);
  static Mtx_t Placement(V_t position, Q_t rotation = Q_t{0, 0, 0, 1});
  template <class T>
  static T* Find(ComponentContainer* c);
  static Component* FindType(ComponentContainer* c, u32 type);

  // One frame: the stream manager (reads, completions), the physics step, the component update
  // pass, the containers' update, the triggers.
  static void Frame(float dt = kStep);
  static void Frames(int n, float dt = kStep) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  std::optional<TestStores> mStores;
  TestStore* mpMission = nullptr;
  TestStore* mpGame = nullptr;
};

template <class T>
T* SceneTest::Find(ComponentContainer* c) {
  return static_cast<T*>(FindType(c, T::kType));
}

}  // namespace scene
