/*
 * Builds a world of component containers round each test, feeds it collision and instance records
 * through a test disc, and steps it frame by frame. Offered records first gather on the disc
 * behind a flag; making a container or running a frame publishes them. A test therefore loads
 * archetypes and offers shapes, then makes containers, then runs frames. The disc and the flag are
 * shared by the whole program, so one scene can be live at a time.
 */
#include "tests/physics/scene_fixture.h"

#include <cstdio>
#include <cstring>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "physics/havokphysics.h"
#include "physics/triggermgr.h"
#include "script/dscriptmgr.h"
#include "stream/icsstr.h"
#include "stream/rominstance.h"
#include "tests/entity/msglogcomponent.h"
#include "tests/entity/teststores.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/collisionwriter.h"
#include "tools/discwriter/rominstancewriter.h"

namespace scene {

namespace {

// Owned from SetUp to TearDown and null outside them; the helpers below use it unchecked.
StreamTestDisc* spDisc = nullptr;
bool sUnpublished = false;  // records were added since the last publication

void Offer(const char* name, const discwriter::CollisionRecordWriter& writer) {
  spDisc->Add(STREAM_TYPE_COLLISION, Id(name), writer.Bytes());
  sUnpublished = true;
}

// Costs nothing when no record is waiting. The flag drops before the attempt, so a failed
// publication is reported once and not tried again by every later frame.
void PublishOffers() {
  if (!sUnpublished) return;
  sUnpublished = false;
  EXPECT_TRUE(spDisc->Publish());
}

}  // namespace

std::vector<std::string>& Messages() { return testmsglog::Messages(); }

// Compares the end of each line with a space and eight hex digits. The space keeps the match to a
// whole word, and the container id in front is ignored.
int CountMessages(const char* message) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, " %08x", Id(message));
  const std::string tail(suffix);
  int n = 0;
  for (const std::string& line : Messages())
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) ++n;
  return n;
}

void SceneTest::SetUp() {
  Mem_InitCoreHeaps();
  // The stream layer's collision shapes and instance records, as the
  // program installs them.
  IcsStr_InstallShapeSource();
  RomInstanceStr_InstallInstanceSource();
  spDisc = new StreamTestDisc;
  sUnpublished = false;
  DScriptMgr::Create();
  HavokPhysics::Init();
  TriggerMgr::Create(static_cast<int>(TRIGGER_GROUP_MASK), static_cast<int>(TRIGGER_TRIP_MASK),
                     TriggerMgr_GetParseArrayString(), TriggerMgr_GetParseArrayCrc32());
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  HavokPhysics::Create();
  ComponentContainerMgr::Create();
  mStores.emplace();
  mpMission = mStores->mpMission;
  mpGame = mStores->mpGame;
  // The list is not part of the fixture, so lines from an earlier test would be counted in this
  // one.
  Messages().clear();
}

// Containers go first, while the physics, factories and triggers they use still exist. The disc is
// deleted last, after the frame that lets their released entries go.
void SceneTest::TearDown() {
  ComponentContainerMgr::Destroy();
  spDisc->Frame();  // entries released with the containers go
  HavokPhysics::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  TriggerMgr::Destroy();
  HavokPhysics::Quit();
  mStores.reset();
  DScriptMgr::Destroy();
  delete spDisc;
  spDisc = nullptr;
}

// A failed assertion leaves only this function; the calling test carries on.
void SceneTest::LoadArchetypes(const char* text) {
  ASSERT_GT(ArchetypeMgr::ParseFile(text, static_cast<int>(std::strlen(text)), "scene.at"), 0);
}

// Makes 11 x 11 vertices 2 units apart, from -10 to 10 on both axes, and two triangles for each of
// the 100 cells.
void SceneTest::OfferFloor(const char* name) {
  constexpr int kCells = 10;
  std::vector<V_t> vertices;
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) vertices.push_back({2.0f * x - kCells, 0, 2.0f * z - kCells});
  std::vector<discwriter::CollisionRecordWriter::Triangle> triangles;
  for (int z = 0; z < kCells; ++z) {
    for (int x = 0; x < kCells; ++x) {
      // Cell x = 3, z = 2 has a = 25 and c = 36 in the next row, giving (25, 36, 26) and (26, 36,
      // 37). Both wind so that their normals point up, +y.
      const u16 a = static_cast<u16>(z * (kCells + 1) + x);
      const u16 c = static_cast<u16>(a + kCells + 1);
      triangles.push_back({a, c, static_cast<u16>(a + 1)});
      triangles.push_back({static_cast<u16>(a + 1), c, static_cast<u16>(c + 1)});
    }
  }
  discwriter::CollisionRecordWriter writer;
  writer.AddSoup(vertices, triangles);
  Offer(name, writer);
}

void SceneTest::OfferRecord(const char* name, const discwriter::CollisionRecordWriter& writer) { Offer(name, writer); }

void SceneTest::OfferBox(const char* name, float half, const V_t* inertia) {
  discwriter::CollisionRecordWriter writer;
  writer.AddBoxHull({0, 0, 0}, {half, half, half});
  // For mass 1 and sides of 2 * half, (side² + side²) / 12 is 2/3 * half²; a half of 0.5 gives
  // about 0.167.
  const float i = 2.0f / 3.0f * half * half;
  const V_t d = inertia ? *inertia : V_t{i, i, i};
  writer.SetInertia({d.x, 0, 0, 0, d.y, 0, 0, 0, d.z});
  Offer(name, writer);
}

Mtx_t SceneTest::Placement(V_t position, Q_t rotation) {
  Mtx_t m;
  Mtx_QV(&m, &rotation, &position);
  return m;
}

RomInstanceStr* SceneTest::StreamInstance(const std::vector<u8>& record) {
  const u32 id = reinterpret_cast<const RomInstance*>(record.data())->id;
  // Lets pending reads finish before the disc is published again; the second call below completes
  // the new entry's own read.
  spDisc->Settle();
  spDisc->Add(STREAM_TYPE_INSTANCE, id, record);
  // Added directly and not through Offer, so the flag is set here; shapes offered earlier go out
  // in the same publication.
  sUnpublished = true;
  PublishOffers();
  RomInstanceStr* entry = RomInstanceStr::Create(id, 0, 0);
  EXPECT_NE(entry, nullptr);
  spDisc->Settle();
  return entry;
}

ComponentContainer* SceneTest::MakeBoxInstance(const char* name, const char* archetype, V_t position, float half,
                                               float zonePriority, const char* collision) {
  discwriter::RomInstanceWriter writer(Id(name), Id(archetype));
  writer.Position(position.x, position.y, position.z);
  const float min[3] = {-half, -half, -half};
  const float max[3] = {half, half, half};
  writer.Zone(zonePriority, min, max);
  if (collision != nullptr) writer.Collision(0, Id(collision));
  RomInstanceStr* instance = StreamInstance(writer.Bytes());
  EXPECT_NE(instance, nullptr);
  if (instance == nullptr) return nullptr;
  ComponentContainer* c = ComponentContainerMgr::CreateContainer(instance, nullptr, 1, 0, nullptr, 0, 0);
  // Gives back the reference StreamInstance handed over, whether or not a container was made.
  instance->Delete(0);
  EXPECT_NE(c, nullptr);
  return c;
}

ComponentContainer* SceneTest::Make(const char* archetype, const Mtx_t& at, u32 id, int allowPersist) {
  PublishOffers();
  return ComponentContainerMgr::CreateContainer(&at, Id(archetype), 0, id, allowPersist, nullptr);
}

ComponentContainer* SceneTest::MakeAt(const char* archetype, V_t position, u32 id, int allowPersist) {
  return Make(archetype, Placement(position), id, allowPersist);
}

// Passes a null container through as null, so Find can be chained on it. Find casts the result by
// its type id alone.
Component* SceneTest::FindType(ComponentContainer* c, u32 type) { return c ? c->GetComponentByType(type) : nullptr; }

// Triggers run last, so a message they send changes bodies at the next frame's component update,
// and physics steps that change a frame later still.
void SceneTest::Frame(float dt) {
  PublishOffers();
  spDisc->Frame(dt);
  HavokPhysics::Update(dt);
  ComponentFactoryMgr::Update(dt);
  ComponentContainerMgr::Update(dt);
  TriggerMgr::Update(dt);
}

}  // namespace scene
