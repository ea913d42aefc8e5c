// The camera rail: a spline of three keys 4800 ticks apart on an object
// turned and moved in the world. The first query snaps to the nearest point,
// later ones glide toward it at movespeed ticks a second; fractions of the
// span; the on and off messages; saved state; rails that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "character/animkeys.h"
#include "character/animtrack.h"
#include "core/crc32.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "host/bigendian.h"
#include "player/railcameracomponent.h"
#include "tests/core/nameid.h"
#include "tests/player/railtrack.h"

namespace {

using testnames::Id;

const V_t* ptr(const V_t& v) { return &v; }

const char* const kRailCameraArchetypes = R"(
<archetypes>
  <archetype name="rail">
    <component name="rail" type="railcamera">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="on"/>
      <crc32 name="stopmessage" value="off"/>
      <float name="movespeed" value="2400"/>
    </component>
  </archetype>
</archetypes>
)";

using railtest::Track;

class RailCameraComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(RailCameraComponent::kType), &RailCameraComponentFactory::mFactory);
    ASSERT_GT(ArchetypeMgr::ParseFile(kRailCameraArchetypes, static_cast<int>(std::strlen(kRailCameraArchetypes)), "archetyp.at"), 0);
    // The object stands at (100, 0, 50), turned so that its +x runs along
    // the world's -z.
    Mtx_t m{};
    m.m[0][2] = -1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][0] = 1.0f;
    m.m[3][0] = 100.0f;
    m.m[3][2] = 50.0f;
    m.m[3][3] = 1.0f;
    container_ = ComponentContainerMgr::CreateContainer(&m, Id("rail"), 1, Id("street_rail"), 0, nullptr);
    ASSERT_NE(container_, nullptr);
    rail_ = RailCameraComponent_Find(Id("street_rail"));
    ASSERT_NE(rail_, nullptr);
    track_ = Track({{0, 3, 0}, {10, 3, 0}, {20, 3, 0}});
    rail_->SetRail(reinterpret_cast<const AnimTrack*>(track_.data()), track_.size());
    ASSERT_NE(rail_->GetRail(), nullptr);
  }
  void TearDown() override {
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
  }

  // A world point whose nearest rail point is rail x = along.
  static V_t Beside(float along) { return {100.0f + 4.0f, 0.0f, 50.0f - along}; }

  ComponentContainer* container_ = nullptr;
  RailCameraComponent* rail_ = nullptr;
  std::vector<u8> track_;
};

TEST_F(RailCameraComponentTest, TheFirstQuerySnapsAndLaterOnesGlide) {
  V_t p;
  rail_->GetClosestPosition(&p, ptr(Beside(5.0f)));
  EXPECT_NEAR(p.x, 100.0f, 1e-3f);
  EXPECT_NEAR(p.y, 3.0f, 1e-3f);
  EXPECT_NEAR(p.z, 45.0f, 1e-3f) << "rail space turned into the world";
  EXPECT_NEAR(rail_->GetCurrentTime(), 2400.0f, 1e-2f);
  // The player moves on by 10 m (4800 ticks): the rail point follows at 2400
  // ticks a second.
  rail_->GetClosestPosition(&p, ptr(Beside(15.0f)));
  EXPECT_NEAR(p.z, 45.0f, 1e-3f) << "not yet moved";
  rail_->Update(1.0f);
  rail_->GetClosestPosition(&p, ptr(Beside(15.0f)));
  EXPECT_NEAR(p.z, 40.0f, 1e-3f) << "half way";
  rail_->Update(5.0f);
  rail_->GetClosestPosition(&p, ptr(Beside(15.0f)));
  EXPECT_NEAR(p.z, 35.0f, 1e-3f) << "there, not beyond";
  EXPECT_NEAR(rail_->GetClosestTime(ptr(Beside(15.0f))), 0.75f, 1e-4f);
  // The on message resets the rail: the next query snaps again.
  container_->SendMsg(Id("on"), 0);
  rail_->GetClosestPosition(&p, ptr(Beside(1.0f)));
  EXPECT_NEAR(p.z, 49.0f, 1e-3f);
}

TEST_F(RailCameraComponentTest, FractionsOfTheSpanAndAStillRail) {
  V_t p;
  rail_->GetPositionAtTime(&p, 1.0f);
  EXPECT_NEAR(p.x, 100.0f, 1e-3f);
  EXPECT_NEAR(p.z, 30.0f, 1e-3f) << "the end point, in the world";
  rail_->GetPositionAtTime(&p, 0.5f);
  EXPECT_NEAR(p.z, 40.0f, 1e-3f);
  EXPECT_EQ(rail_->GetSpan(), 9600.0f);
  // movespeed 0: once snapped the rail stays.
  RailCameraComponentParams& params = const_cast<RailCameraComponentParams&>(rail_->GetParams());
  params.movespeed = 0.0f;
  rail_->ResetRail();
  rail_->GetClosestPosition(&p, ptr(Beside(10.0f)));
  rail_->GetClosestPosition(&p, ptr(Beside(20.0f)));
  rail_->Update(10.0f);
  rail_->GetClosestPosition(&p, ptr(Beside(20.0f)));
  EXPECT_NEAR(p.z, 40.0f, 1e-3f);
}

TEST_F(RailCameraComponentTest, TheActiveFlagIsSavedAndOffStopsNothingElse) {
  container_->SendMsg(Id("off"), 0);
  EXPECT_EQ(rail_->IsActive(), 0);
  u8 saved[4] = {};
  EXPECT_EQ(rail_->PersistenceSave(saved), saved + 4);
  EXPECT_EQ(std::vector<u8>(saved, saved + 4), (std::vector<u8>{0, 0, 0, 0}));
  const u8 on[4] = {0, 0, 0, 1};
  EXPECT_EQ(rail_->PersistenceLoad(on), on + 4);
  EXPECT_EQ(rail_->IsActive(), 1);
  EXPECT_EQ(rail_->GetCurrentTime(), -1.0f) << "loaded on: the rail starts over";
  rail_->PersistenceReset();
  EXPECT_EQ(rail_->IsActive(), 1) << "isactive";
}

// A track that is cut short, or of keys the nearest search cannot read, is no
// rail: the queries answer with the object's own position.
TEST_F(RailCameraComponentTest, ARefusedTrackLeavesNoRail) {
  std::vector<u8> cut = track_;
  rail_->SetRail(reinterpret_cast<const AnimTrack*>(cut.data()), cut.size() - 4);
  EXPECT_EQ(rail_->GetRail(), nullptr);
  std::vector<u8> linear = Track({{0, 0, 0}, {1, 0, 0}}, ANIMKEY_LINV);
  linear[1] = 4;
  rail_->SetRail(reinterpret_cast<const AnimTrack*>(linear.data()), 8 + 2 * 16);
  EXPECT_EQ(rail_->GetRail(), nullptr);
  V_t p{};
  rail_->GetClosestPosition(&p, ptr(Beside(5.0f)));
  EXPECT_EQ(p.x, 100.0f);
  EXPECT_EQ(p.z, 50.0f);
  EXPECT_EQ(rail_->GetClosestTime(ptr(Beside(5.0f))), 0.0f);
}

}  // namespace
