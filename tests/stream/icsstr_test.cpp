// Collision-shape and AI-map entries over a fixture city's files.
#include "stream/icsstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/physics/shapes.h"
#include "stream/aimapstr.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/collisionwriter.h"

namespace {

class StreamedShapeTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    disc.emplace();
  }
  void TearDown() override { disc.reset(); }
  std::optional<StreamTestDisc> disc;
};

TEST_F(StreamedShapeTest, ACollisionRecordGivesOneShapeAndTheEntryHoldsOneReferenceOnIt) {
  discwriter::CollisionRecordWriter box;
  box.SetCentreOfMass({0, 0.5f, 0});
  // Nine values of a 3 by 3 matrix with 2, 3 and 4 on the diagonal; the entry's inertia z is
  // checked against the last of them, 4.
  box.SetInertia({2, 0, 0, 0, 3, 0, 0, 0, 4});
  box.AddBoxHull({0, 0.5f, 0}, {1, 0.5f, 1});
  disc->Add(STREAM_TYPE_COLLISION, 0x1C5, box.Bytes());
  ASSERT_TRUE(disc->Publish());

  IcsStr* entry = IcsStr::Create(0x1C5, 0, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mpShape, nullptr);
  disc->Settle();
  ASSERT_TRUE(entry->IsReady());
  ASSERT_NE(entry->mpShape, nullptr);
  // This second Create returns the same entry and adds a holder, which is why two ReleaseShape
  // calls follow.
  EXPECT_EQ(IcsStr::Create(0x1C5, 0, 0), entry);
  EXPECT_FLOAT_EQ(entry->mvCentreOfMass.y, 0.5f);
  EXPECT_FLOAT_EQ(entry->mvInertia.z, 4.0f);

  hkpShape* shape = entry->mpShape;
  // The test's own reference keeps the shape alive past the last ReleaseShape, so its count can
  // still be read afterwards.
  shape->addReference();  // a body built on it
  const int before = shape->getReferenceCount();
  entry->ReleaseShape();
  EXPECT_EQ(shape->getReferenceCount(), before) << "one holder is left";
  entry->ReleaseShape();
  EXPECT_EQ(shape->getReferenceCount(), before - 1);
  shape->removeReference();
}

// A record that fails its checks gives no shape, and the message names the
// record and the stream file it was read from.
TEST_F(StreamedShapeTest, ARefusedRecordIsNamedWithItsStreamFile) {
  discwriter::CollisionRecordWriter hull;
  hull.AddHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {});
  std::vector<u8> record = hull.Bytes();
  const be_f32 far(1e30f);
  // The record is big-endian, hence be_f32. The value lands at byte 64 + 4 + 44 = 112. The bytes
  // are already built, so the box in them still fits the four points given above, whose
  // coordinates run from 0 to 1.
  std::memcpy(record.data() + 64 + 4 + 44, &far, 4);  // the first vertex's x, outside the box
  disc->Add(STREAM_TYPE_COLLISION, 0x1C6, record);
  ASSERT_TRUE(disc->Publish());

  // The capture spans Create and Settle because the refusal is logged while the record loads.
  testing::internal::CaptureStderr();
  IcsStr* entry = IcsStr::Create(0x1C6, 0, 0);
  disc->Settle();
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(entry, nullptr);
  // A refused record still makes the entry ready, so readiness alone does not promise a shape;
  // users have to test mpShape as well.
  EXPECT_TRUE(entry->IsReady());
  EXPECT_EQ(entry->mpShape, nullptr);
  const std::string line = std::string("collision record 0x000001c6 of ") + StreamMgr::GetFileName(entry->mpFile) +
                           " refused: a hull vertex outside the hull's box";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_NE(log.find(disc->City()), std::string::npos) << log;
  entry->ReleaseShape();
}

TEST_F(StreamedShapeTest, AnAiMapNoFileHoldsStillGivesAnEntryThatNeverLoads) {
  // 0xA1 is the one AI map put on the disc; 0xA2 is asked for without a record behind it.
  disc->Add(STREAM_TYPE_AIMAP, 0xA1, TaggedBytes(64, 3));
  ASSERT_TRUE(disc->Publish());
  AiMapStr* held = AiMapStr::Create(0xA1, 0);
  AiMapStr* missing = AiMapStr::Create(0xA2, 0);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(AiMapStr::Create(0xA1, 0), held) << "shared, one more reference";
  EXPECT_EQ(held->mnRefCount, 2);
  disc->Settle();
  EXPECT_TRUE(held->IsLoaded());
  EXPECT_FALSE(held->mvFlags & StreamDataEntry::FLAG_RESOLVED) << "the AI map manager resolves it";
  EXPECT_FALSE(missing->IsLoaded());
  // The lookup does not find the missing map's entry, so the pointer from Create is what the test
  // must keep to delete it.
  EXPECT_EQ(StreamMgr::FindEntry(0xA2, STREAM_TYPE_AIMAP), nullptr);
  held->Delete(0);
  held->Delete(0);
  missing->Delete(0);
  // Three Deletes have answered the three Creates, two of them for the shared entry, so no entry
  // may be left after settling.
  disc->Settle();
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 0);
}

}  // namespace
