// Ledges and plain paths in a scene: a ledge accepts a point whose sphere
// meets a segment strictly between its keys, in the object's own frame;
// messages, saving and the person link; the path manager finds the nearest
// ledge among several and forgets one whose object goes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "character/animkeys.h"
#include "character/pathmgr.h"
#include "character/personsim.h"
#include "components/ledgecomponent.h"
#include "components/pathcomponent.h"
#include "host/bigendian.h"
#include "tests/components/path_fixture.h"

namespace {

using scene::Id;

// Places objects whose tracks are written by the fixture, then queries their ledge or path
// components directly or through PathMgr. Track times run at 4800 units per key, so a time names
// both a segment and a place in it, and the expected world points follow from the object's
// position and turn. Ledges enter the manager as they are made and leave it as they are deleted,
// so the manager has to exist around the scene's whole life. The wall archetype starts active,
// while the hidden one has no isactive and one id for both its messages.
const char* const kLedgeArchetypes = R"(
<archetypes>
  <archetype name="wall_ledge">
    <component name="ledge" type="ledge">
      <bool name="isactive" value="1"/>
      <crc32 name="createmessage" value="ledgeon"/>
      <crc32 name="destroymessage" value="ledgeoff"/>
      <bool name="0xCA252094" value="1"/>
      <float name="0x7913BE01" value="0.5"/>
    </component>
  </archetype>
  <archetype name="hidden_ledge">
    <component name="ledge" type="ledge">
      <crc32 name="createmessage" value="toggle"/>
      <crc32 name="destroymessage" value="toggle"/>
      <float name="0x7913BE01" value="0.5"/>
    </component>
  </archetype>
  <archetype name="plain_path">
    <component name="path" type="path">
      <bool name="isactive" value="1"/>
      <crc32 name="createmessage" value="pathon"/>
      <crc32 name="destroymessage" value="pathoff"/>
    </component>
  </archetype>
</archetypes>
)";

class LedgeTest : public pathtest::PathSceneTest {
 protected:
  // The manager is created before a test can place an object, because a ledge registers itself
  // when it is made.
  void SetUp() override {
    SceneTest::SetUp();
    PathMgr::Create();
    LoadArchetypes(kLedgeArchetypes);
  }
  // The scene goes first, while the manager still exists, since a deleted ledge is taken out of
  // the manager's list.
  void TearDown() override {
    SceneTest::TearDown();
    PathMgr::Destroy();
  }

  // A ledge three keys long, 2 m up, along the object's x, the object at
  // (10, 0, 5) turned a quarter about y.
  LedgeComponent* Wall(const char* name = "wall", const char* archetype = "wall_ledge") {
    // The keys are in the object's own frame: local (0, 2, 0) lands at world (10, 2, 5), and the 8
    // m along local x become 8 m along world z. Keys 4 m apart make 1 m worth 1200 time units.
    ComponentContainer* c = MakePathObject(name, archetype, {10, 0, 5}, 90, {0, 2, 0, 4, 2, 0, 8, 2, 0});
    EXPECT_NE(c, nullptr);
    return Find<LedgeComponent>(c);
  }

  // The ledge's world point at t, moved by offset.
  static V_t At(LedgeComponent* ledge, f32 t, V_t offset = {}) {
    V_t p{};
    ledge->GetPosVec(t, &p, 0);
    return V_t{p.x + offset.x, p.y + offset.y, p.z + offset.z};
  }

  // Hands back the hit and, on request, the time and the distance. The outputs start at -1, so a
  // value the component did not write cannot pass for a time of 0.
  static int Test(LedgeComponent* ledge, V_t point, f32* time = nullptr, f32* distance = nullptr) {
    f32 t = -1, d = -1, s = -1, e = -1;
    const int hit = ledge->TestPoint(&point, &t, &d, &s, &e);
    if (time != nullptr) *time = t;
    if (distance != nullptr) *distance = d;
    return hit;
  }
};

TEST_F(LedgeTest, APointAcceptedStrictlyInsideASegmentInTheObjectsFrame) {
  LedgeComponent* ledge = Wall();
  ASSERT_NE(ledge, nullptr);
  ASSERT_NE(ledge->GetPath(), nullptr);
  const V_t start = At(ledge, 0), end = At(ledge, 9600);
  EXPECT_NEAR(start.x, 10.0f, 1e-4f);
  EXPECT_NEAR(start.y, 2.0f, 1e-4f);
  // The absolute value leaves open which way along z the quarter turn sends the path.
  EXPECT_NEAR(std::fabs(end.z - start.z), 8.0f, 1e-4f) << "the path runs along the turned object's x";
  EXPECT_NEAR(end.x, 10.0f, 1e-4f);

  const struct {
    const char* what;
    f32 t;
    V_t offset;
    int hit;
    // The distance is squared: 0.3 m above gives 0.09 and 0.4 m out gives 0.16. An offset along
    // world x is square to the turned path, so it leaves the time unchanged.
    f32 time, distance;
  } cases[] = {
      {"a quarter of the way, 0.3 above", 1200, {0, 0.3f, 0}, 1, 1200, 0.09f},
      {"three quarters, 0.4 out", 7200, {0.4f, 0, 0}, 1, 7200, 0.16f},
      {"beyond the radius, inside the bounds", 2400, {0, 0.6f, 0}, 0, 0, 0},
      {"nearest to the middle key", 4800, {0, 0.2f, 0}, 0, 0, 0},
      {"nearest to the first key", 0, {0, 0.1f, 0}, 0, 0, 0},
  };
  // The two key cases lie only 0.2 and 0.1 m away, closer than the accepted ones, so it is the
  // nearest point falling on a key that refuses them, not the distance. A refused point has no
  // time or distance to compare.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f32 time = 0, distance = 0;
    EXPECT_EQ(Test(ledge, At(ledge, c.t, c.offset), &time, &distance), c.hit);
    if (c.hit == 0) continue;
    EXPECT_NEAR(time, c.time, 1.0f);
    EXPECT_NEAR(distance, c.distance, 1e-4f);
  }
  // The last key's time already counts as past the end, while 0 still counts as inside, so the
  // range is closed at the start and open at the end.
  EXPECT_EQ(ledge->RangeCheck(9600), 1);
  EXPECT_EQ(ledge->RangeCheck(0), 0);
  EXPECT_EQ(ledge->RangeCheck(-1), -1);
  const V_t* normal = ledge->GetNormal();
  EXPECT_NEAR(normal->y, 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(normal->x), 1.0f, 1e-5f) << "across the turned ledge";
}

TEST_F(LedgeTest, MessagesSwitchTheLedgeAndItsStateIsSaved) {
  LedgeComponent* hidden = Wall("hidden", "hidden_ledge");
  ComponentContainer* c = hidden->GetOwner();
  // A point 0.1 m above the middle of the first segment is well within reach and away from the
  // keys, so the active state alone decides the answers below.
  const V_t onIt = At(hidden, 2400, {0, 0.1f, 0});
  EXPECT_EQ(Test(hidden, onIt), 0) << "inactive from the start";
  c->SendMsg(Id("toggle"), 0);
  EXPECT_EQ(Test(hidden, onIt), 1) << "the same id for both messages activates";
  // The second toggle leaves the ledge active: with equal ids the create message wins, and the
  // pair cannot be used to switch the ledge off.
  c->SendMsg(Id("toggle"), 0);
  EXPECT_EQ(Test(hidden, onIt), 1);

  u8 word[4] = {};
  hidden->PersistenceSave(word);
  // The word is big-endian, so its low byte comes last. An active ledge writes 4, yet loading 1
  // activates it as well, so a reader must test for non-zero and not for 4.
  EXPECT_EQ(word[3], 4);
  hidden->PersistenceReset();
  EXPECT_EQ(Test(hidden, onIt), 0) << "isactive 0";
  word[3] = 1;
  hidden->PersistenceLoad(word);
  EXPECT_EQ(Test(hidden, onIt), 1) << "any non-zero word activates";

  LedgeComponent* wall = Wall();
  wall->GetOwner()->SendMsg(Id("ledgeoff"), 0);
  EXPECT_FALSE(wall->IsActive());
  wall->GetOwner()->SendMsg(Id("ledgeon"), 0);
  EXPECT_TRUE(wall->IsActive());
}

TEST_F(LedgeTest, TheManagerFindsTheNearestLedgeAndForgetsOneThatGoes) {
  LedgeComponent* low = Wall("low");
  // Its object stands 0.5 m higher, so this ledge runs at y 2.5 above the low one at 2.0. The
  // probe at 2.1 has squared distances of 0.01 and 0.16, and both ledges are within reach.
  ComponentContainer* highObject = MakePathObject("high", "wall_ledge", {10, 0.5f, 5}, 90, {0, 2, 0, 4, 2, 0});
  auto* high = Find<LedgeComponent>(highObject);
  ASSERT_EQ(PathMgr::NumPaths(), 2);
  // 0.1 above the low ledge, 0.4 below the high one.
  V_t probe = At(low, 2400, {0, 0.1f, 0});
  f32 distance = 0, time = 0, start = 0, end = 0;
  EXPECT_EQ(PathMgr::ISect(&probe, &distance, &time, &start, &end, static_cast<int>(kLedgePathType)), low);
  EXPECT_NEAR(distance, 0.01f, 1e-4f);
  // The start and end are the times of the keys around the hit, here the first segment's 0 and
  // 4800, not the ends of the whole three-key path.
  EXPECT_EQ(start, 0.0f);
  EXPECT_EQ(end, 4800.0f);
  // At y 2.4 the squared distances swap to 0.16 and 0.01. The low ledge still accepts the point,
  // which is why it can answer once the high one is gone.
  probe.y += 0.3f;  // now nearer the high one
  EXPECT_EQ(PathMgr::ISect(&probe, &distance, &time, &start, &end, -1), high);

  highObject->mvFlags |= CONTAINER_FLAG_INSTANT_DELETE;
  highObject->Release();
  // The frame lets the release take effect before the manager is asked again.
  Frame();
  EXPECT_EQ(PathMgr::NumPaths(), 1);
  EXPECT_EQ(PathMgr::ISect(&probe, &distance, &time, &start, &end, -1), low);
}

TEST_F(LedgeTest, APersonHangingIsLinkedOnceAndUnlinkedOnBothSides) {
  LedgeComponent* ledge = Wall();
  PersonSim person;
  ledge->AddLedgePerson(&person);
  EXPECT_EQ(person.mpLedge, static_cast<PersonLedge*>(ledge));
  EXPECT_EQ(ledge->mpLedgePerson, &person);
  // Clearing only the ledge's side shows which pointer guards the call: the person's mpLedge still
  // names this ledge, so the second add returns without writing mpLedgePerson.
  ledge->mpLedgePerson = nullptr;
  ledge->AddLedgePerson(&person);
  EXPECT_EQ(ledge->mpLedgePerson, nullptr) << "already this ledge's: nothing changes";
  // The link is put back by hand so that the removal starts with both sides set.
  ledge->mpLedgePerson = &person;
  ledge->RemoveLedgePerson(&person);
  EXPECT_EQ(person.mpLedge, nullptr);
  EXPECT_EQ(ledge->mpLedgePerson, nullptr) << "the person is gone from the ledge too";
  EXPECT_EQ(ledge->CanPullUp(), 1);
  EXPECT_EQ(Wall("other", "hidden_ledge")->CanPullUp(), 0);
}

// The world can go before the person (a city unloads, the game ends): the
// person hanging from a ledge that is deleted holds no pointer to it.
TEST_F(LedgeTest, ALedgeDeletedUnderAHangingPersonLetsGoOfIt) {
  LedgeComponent* ledge = Wall();
  // The person is a local that outlives the ledge, so its pointer can still be read after the
  // deletion.
  PersonSim person;
  ledge->AddLedgePerson(&person);
  ledge->GetOwner()->mvFlags |= CONTAINER_FLAG_INSTANT_DELETE;
  ledge->GetOwner()->Release();
  Frame();
  EXPECT_EQ(PathMgr::NumPaths(), 0);
  EXPECT_EQ(person.mpLedge, nullptr);
}

TEST_F(LedgeTest, ALedgeWithoutAPathRefusesEverything) {
  // An empty key list gives the object no track, so GetPath is null and the queries must cope with
  // that. The 0 from RangeCheck is then the same value as for a time in range, so it does not
  // prove that a path exists.
  ComponentContainer* c = MakePathObject("bare", "wall_ledge", {0, 0, 0}, 0, {});
  auto* ledge = Find<LedgeComponent>(c);
  ASSERT_NE(ledge, nullptr);
  EXPECT_EQ(ledge->GetPath(), nullptr);
  EXPECT_EQ(Test(ledge, V_t{0, 0, 0}), 0);
  EXPECT_EQ(ledge->RangeCheck(0), 0);
  EXPECT_EQ(PathMgr::NumPaths(), 1) << "registered all the same";
}

// The two keys are 5 m and 4800 units apart, so x 2.5 gives time 2400. Unlike a ledge, the path
// takes its radius from the caller; the outside point is within the 5 m asked for, and only the
// bounds refuse it.
TEST_F(LedgeTest, APlainPathAnswersWithinItsBoundsAndIsNotRegistered) {
  ComponentContainer* c = MakePathObject("path", "plain_path", {0, 0, 0}, 0, {0, 0, 0, 5, 0, 0});
  auto* path = Find<PathComponent>(c);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(PathMgr::NumPaths(), 0);
  path->PersistenceReset();
  f32 time = 0, distance = 0;
  const V_t near{2.5f, 0.2f, 0};
  EXPECT_EQ(path->TestPoint(&near, 0.5f, &time, &distance), 1);
  EXPECT_NEAR(time, 2400.0f, 1.0f);
  const V_t outside{2.5f, 2.5f, 0};  // beyond the 2 m margin
  EXPECT_EQ(path->TestPoint(&outside, 5.0f, &time, &distance), 0);
  c->SendMsg(Id("pathoff"), 0);
  EXPECT_EQ(path->TestPoint(&near, 0.5f, &time, &distance), 0);
  EXPECT_EQ(path->IsGoingUp(), 1);
  EXPECT_EQ(path->GetNextPath(), nullptr);
}

// The plain path's track queries on an arch turned a quarter about y: the
// derivatives are turned with the object (the arch's bend stays downward,
// its run along x becomes a run along z), a track without normals gives a
// zero normal, the end keys are the first and the last record, and the
// going counts wrap as bytes.
TEST_F(LedgeTest, APlainPathsQueriesTurnWithItsObject) {
  // One spline segment along x whose handles rise 3 m: an arch.
  std::vector<u8> arch(8 + 2 * 40, 0);
  // The header is 8 bytes: the key type, the 10 words of a record, and the big-endian record count
  // at offset 4. Two records of 40 bytes follow.
  arch[0] = ANIMKEY_SPLV;
  arch[1] = 10;
  host::WriteBig<u16>(&arch[4], 2);
  // A record is the time, the position and two handles. The handles between the keys are (0, 3, 0)
  // and (8, 3, 0), which makes the arch symmetric about its middle at time 4800.
  const float keys[2][10] = {{0, 0, 0, 0, 0, 0, 0, 0, 3, 0}, {9600, 8, 0, 0, 8, 3, 0, 8, 0, 0}};
  for (int k = 0; k < 2; ++k)
    for (int w = 0; w < 10; ++w) host::WriteBig<f32>(&arch[8 + 40 * k + 4 * w], keys[k][w]);
  PathComponent* straight =
      Find<PathComponent>(MakeObject("arch_a", "plain_path", {0, 0, 0}, 0, {{discwriter::kPathEntry, arch}}));
  PathComponent* turned =
      Find<PathComponent>(MakeObject("arch_b", "plain_path", {10, 0, 5}, 90, {{discwriter::kPathEntry, arch}}));
  ASSERT_TRUE(straight && turned);
  u16 key = 0;
  V_t d2{}, d2Turned{}, d{}, dTurned{};
  straight->CalcD2(4800.0f, &key, &d2);
  straight->CalcD(4800.0f, &key, &d);
  // The key index is set back so that both paths begin their lookup from the same state.
  key = 0;
  turned->CalcD2(4800.0f, &key, &d2Turned);
  turned->CalcD(4800.0f, &key, &dTurned);
  EXPECT_LT(d2.y, 0.0f) << "the arch bends down";
  // At the middle of a symmetric arch the second derivative is purely vertical, so a turn about y
  // leaves it as it was. The first derivative, which is horizontal there, is what shows the turn.
  EXPECT_NEAR(d2Turned.y, d2.y, 1e-4f);
  EXPECT_NEAR(d2Turned.x, 0.0f, 1e-4f);
  EXPECT_NEAR(d2Turned.z, 0.0f, 1e-4f);
  EXPECT_GT(std::fabs(d.x), 0.0f);
  EXPECT_NEAR(dTurned.x, 0.0f, 1e-4f) << "the run along x turns to a run along z";
  EXPECT_NEAR(std::fabs(dTurned.z), std::fabs(d.x), 1e-4f);
  // Starting from ones shows that CalcN writes the zeros itself.
  V_t normal{1, 1, 1};
  turned->CalcN(4800.0f, &key, &normal);
  EXPECT_EQ(normal.x, 0.0f);
  EXPECT_EQ(normal.y, 0.0f);
  EXPECT_EQ(normal.z, 0.0f);

  ASSERT_NE(turned->GetStartPos(), nullptr);
  // The pointers lead to raw big-endian records in the object's own frame: the first word is the
  // key's time and x follows 4 bytes later, still 8 although the object stands at x 10.
  EXPECT_EQ(host::ReadBig<f32>(turned->GetStartPos()), 0.0f);
  EXPECT_EQ(host::ReadBig<f32>(turned->GetStopPos()), 9600.0f);
  EXPECT_EQ(host::ReadBig<f32>(reinterpret_cast<const u8*>(turned->GetStopPos()) + 4), 8.0f) << "its x";
  EXPECT_EQ(turned->IsGoingUp(), 1);
  turned->RemoveGoingUp();
  turned->RemoveGoingDown();
  turned->RemoveGoingDown();
  // Both counts start at 0, where IsGoingUp already answers 1. One removal wraps to 255 and two
  // wrap to 254, as there is no stop at zero.
  EXPECT_EQ(turned->mnGoingUp, 255);
  EXPECT_EQ(turned->mnGoingDown, 254);
}

}  // namespace
