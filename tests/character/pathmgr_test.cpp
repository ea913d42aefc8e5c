// The path registry: the nearest accepting path wins, an equal distance keeps
// the earlier one, the type filter, removal by moving the last path into the
// gap, and the world direction of a path.
#include "character/pathmgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/snipheap.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

// A path that accepts at a set distance (or refuses) and counts its tests.
class FakePath : public PathISectInterface {
 public:
  FakePath(u32 type, bool accepts, f32 distance)
      : PathISectInterface(0, nullptr), mType(type), mAccepts(accepts), mDistance(distance) {}
  u32 GetType() override { return mType; }
  int TestPoint(const V_t*, f32* time, f32* distance, f32* keyStart, f32* keyEnd) override {
    ++mTests;
    // A refusing path may still write the outputs.
    *time = mDistance * 10;
    *distance = mDistance;
    *keyStart = mDistance * 100;
    *keyEnd = mDistance * 1000;
    return mAccepts ? 1 : 0;
  }

  u32 mType;
  bool mAccepts;
  f32 mDistance;
  int mTests = 0;
};

class PathMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    PathMgr::Create();
  }
  void TearDown() override { PathMgr::Destroy(); }

  static PathISectInterface* ISect(int filter, f32* distance = nullptr) {
    f32 d = -1, t = -1, s = -1, e = -1;
    PathISectInterface* found = PathMgr::ISect(&kPoint, &d, &t, &s, &e, filter);
    if (distance != nullptr) *distance = d;
    if (found != nullptr) {
      EXPECT_EQ(t, d * 10);
      EXPECT_EQ(s, d * 100);
      EXPECT_EQ(e, d * 1000);
    }
    return found;
  }
  static constexpr V_t kPoint{1, 2, 3};
};

TEST_F(PathMgrTest, TheNearestAcceptingLedgeIsFoundAndTiesKeepTheFirstRegistered) {
  FakePath far(kLedgePathType, true, 4), refusing(kLedgePathType, false, 0.5f), near1(kLedgePathType, true, 1),
      near2(kLedgePathType, true, 1);
  for (FakePath* p : {&far, &refusing, &near1, &near2}) ASSERT_EQ(p->InitPath(1, nullptr), 1);
  f32 distance = 0;
  EXPECT_EQ(ISect(static_cast<int>(kLedgePathType), &distance), &near1);
  EXPECT_EQ(distance, 1.0f) << "the refusing path's nearer distance is not taken";
  // A second registration of the same path is not refused.
  EXPECT_EQ(PathMgr::AddPath(&near2, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(PathMgr::NumPaths(), 5);
}

// The list lives in the engine's heap: a path it has no room for is refused,
// said, and the list keeps the paths it had.
TEST_F(PathMgrTest, APathTheListHasNoRoomForIsRefusedAndNamed) {
  std::vector<std::unique_ptr<FakePath>> paths;
  for (int i = 0; i < PathMgr::kReserve; ++i) {
    paths.push_back(std::make_unique<FakePath>(kLedgePathType, true, 1));
    ASSERT_EQ(paths.back()->InitPath(1, nullptr), 1);
  }
  FakePath extra(kLedgePathType, true, 1);
  Mem_FailAllocation(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(extra.InitPath(1, nullptr), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  Mem_FailAllocation(0);
  EXPECT_NE(log.find("PathMgr: a path of type"), std::string::npos) << log;
  EXPECT_EQ(PathMgr::NumPaths(), PathMgr::kReserve);
  EXPECT_EQ(extra.InitPath(1, nullptr), 1) << "with memory again it grows";
}

TEST_F(PathMgrTest, TheFilterServesLedgesOrAnyTypeOnly) {
  FakePath ledge(kLedgePathType, true, 2), other(0x0B548B0Fu, true, 1);
  ledge.InitPath(1, nullptr);
  other.InitPath(1, nullptr);
  EXPECT_EQ(ISect(0x0B548B0F), nullptr) << "another type's filter finds nothing";
  EXPECT_EQ(ledge.mTests + other.mTests, 0) << "and tests nothing";
  EXPECT_EQ(ISect(static_cast<int>(kLedgePathType)), &ledge);
  EXPECT_EQ(other.mTests, 0);
  EXPECT_EQ(ISect(-1), &other) << "-1 tests every path";
}

TEST_F(PathMgrTest, RemovalMovesTheLastPathIntoTheGapAndDestructionUnregisters) {
  FakePath a(kLedgePathType, true, 1), b(kLedgePathType, true, 1);
  a.InitPath(0, nullptr);
  b.InitPath(0, nullptr);
  {
    FakePath c(kLedgePathType, true, 1);
    c.InitPath(0, nullptr);
    PathMgr::RemoveInterface(&a);
    ASSERT_EQ(PathMgr::NumPaths(), 2);
    EXPECT_EQ(PathMgr::GetPath(0), &c);
    EXPECT_EQ(PathMgr::GetPath(1), &b);
    PathMgr::RemoveInterface(&a);  // not listed: nothing
    EXPECT_EQ(PathMgr::NumPaths(), 2);
  }
  EXPECT_EQ(PathMgr::NumPaths(), 1);
  EXPECT_EQ(PathMgr::GetPath(0), &b);
  // A path outliving the manager leaves the missing registry alone.
  PathMgr::Destroy();
  EXPECT_EQ(PathMgr::AddPath(&a, nullptr, nullptr, nullptr), 0);
}

TEST_F(PathMgrTest, BoundsHoldEveryKeyVectorWidenedByTheMarginAndCalcIgnoresTranslation) {
  FakePath path(kLedgePathType, true, 1);
  const std::vector<u8> bytes = discwriter::PathTrackBytes({0, 1, 0, 6, 1, 0, 6, 1, 3}, 4800);
  const auto* track = reinterpret_cast<const AnimTrack*>(bytes.data());
  path.InitPath(0, track);
  EXPECT_EQ(path.mnFlags & PathISectInterface::kActive, 0u) << "active 0 sets nothing";
  EXPECT_EQ(path.mBounds.min.x, -2.0f);
  EXPECT_EQ(path.mBounds.max.x, 8.0f);
  EXPECT_EQ(path.mBounds.min.y, -1.0f);
  EXPECT_EQ(path.mBounds.max.y, 3.0f);
  EXPECT_EQ(path.mBounds.max.z, 5.0f);

  Mtx_t turned{};  // a quarter turn about y, then moved
  turned.m[0][2] = -1;
  turned.m[1][1] = 1;
  turned.m[2][0] = 1;
  turned.m[3][0] = 50;
  turned.m[3][1] = 7;
  turned.m[3][3] = 1;
  Mtx_t still = turned;
  still.m[3][0] = still.m[3][1] = 0;
  u16 key = 0;
  V_t moved{}, unmoved{};
  PathMgr::Calc(track, &turned, 2400, &key, &moved);
  key = 0;
  PathMgr::Calc(track, &still, 2400, &key, &unmoved);
  EXPECT_EQ(moved.x, unmoved.x);
  EXPECT_EQ(moved.y, unmoved.y);
  EXPECT_EQ(moved.z, unmoved.z);
  EXPECT_NEAR(moved.x, 0.0f, 1e-5f);
  EXPECT_LT(moved.z, 0.0f) << "the path's +x turned onto -z";
}

}  // namespace
