// Instance records: the accessors of their entry stream, the readiness of an
// instance tree streamed from a fixture city, the references on children
// across suspension, refused records, and the halo fade.
#include "stream/rominstance.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "stream/streammgr.h"
#include "tests/core/nameid.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using testnames::Id;

using discwriter::RomInstanceWriter;

std::vector<u8> Words(std::initializer_list<u32> words) {
  std::vector<u8> bytes;
  for (u32 w : words) {
    const be_u32 big = w;
    const auto* p = reinterpret_cast<const u8*>(&big);
    bytes.insert(bytes.end(), p, p + 4);
  }
  return bytes;
}

// The record's entry stream starts after its 108-byte header; word i of the
// stream is at byte 108 + 4 i.
void SetStreamWord(std::vector<u8>& record, u32 i, u32 value) {
  const be_u32 big = value;
  std::memcpy(record.data() + sizeof(RomInstance) + 4 * i, &big, 4);
}

const RomInstance* Header(const std::vector<u8>& record) { return reinterpret_cast<const RomInstance*>(record.data()); }

TEST(RomInstanceAccessors, FindTheFirstEntryOfATypeAndStopAtABrokenStream) {
  RomInstanceWriter writer(Id("r"), Id("node"));
  writer.Entry(ROMINSTANCE_ENTRY_MESH, Words({0x11, Id("hull")}));
  writer.Entry(ROMINSTANCE_ENTRY_ICS, Words({0x22, Id("hull_ics")}));
  writer.Entry(ROMINSTANCE_ENTRY_LIGHT, Words({1}));
  writer.Entry(ROMINSTANCE_ENTRY_CAMERA, Words({2}));
  writer.Entry(ROMINSTANCE_ENTRY_COMPONENTS, {});  // length 2: no data
  writer.Entry(ROMINSTANCE_ENTRY_CELLINFO, Words({3, 4}));
  writer.Children({Id("kid")});
  const std::vector<u8> record = writer.Bytes();
  const RomInstance* r = Header(record);
  EXPECT_EQ(RomInstance_MeshName(r), Id("hull"));
  EXPECT_EQ(RomInstance_IcsName(r), Id("hull_ics"));
  EXPECT_EQ(RomInstance_Light(r)[0].get(), 1u);
  EXPECT_EQ(RomInstance_Camera(r)[0].get(), 2u);
  EXPECT_EQ(RomInstance_Components(r), nullptr);
  EXPECT_EQ(RomInstance_CellInfo(r)[1].get(), 4u);
  EXPECT_EQ(RomInstance_Children(r)[1].get(), Id("kid"));

  // The mesh entry is the stream's first (words 0 and 1); the ICS entry its
  // second (words 4 and 5).
  struct Broken {
    const char* what;
    u32 word;
    u32 value;
    bool meshFound;
    bool icsFound;
  } cases[] = {
      {"an entry of length 0", 1, 0, false, false},
      {"an entry of length 1", 1, 1, false, false},
      {"a first entry running past the stream", 1, 1000, false, false},
      {"a second entry running past the stream", 5, 1000, true, false},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> broken = record;
    SetStreamWord(broken, c.word, c.value);
    EXPECT_EQ(RomInstance_MeshName(Header(broken)) != 0, c.meshFound);
    EXPECT_EQ(RomInstance_IcsName(Header(broken)) != 0, c.icsFound);
    EXPECT_EQ(RomInstance_Children(Header(broken)), nullptr);
  }
  // A mesh entry too short for its name word has no name.
  RomInstanceWriter shortMesh(Id("s"), Id("node"));
  shortMesh.Entry(ROMINSTANCE_ENTRY_MESH, Words({0x11}));
  EXPECT_EQ(RomInstance_MeshName(Header(shortMesh.Bytes())), 0u);
}

class InstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    disc.emplace();
  }
  void TearDown() override { disc.reset(); }

  void Add(const RomInstanceWriter& writer, u32 id) { disc->Add(STREAM_TYPE_INSTANCE, id, writer.Bytes()); }
  static int Refs(const char* name) {
    StreamDataEntry* e = StreamMgr::FindEntry(Id(name), STREAM_TYPE_INSTANCE);
    return e != nullptr ? e->mnRefCount : -1;
  }

  std::optional<StreamTestDisc> disc;
};

TEST_F(InstanceTest, AnInstanceIsReadyWhenItAndItsWholeTreeAreResolved) {
  RomInstanceWriter root(Id("root"), Id("node"));
  root.Children({Id("kid")});
  root.Entry(ROMINSTANCE_ENTRY_FIRST_TRACK + 1, Words({7}));
  RomInstanceWriter kid(Id("kid"), Id("node"));
  kid.Children({Id("grandkid")});
  RomInstanceWriter orphan(Id("orphan"), Id("node"));
  orphan.Children({Id("kid"), Id("missing")});
  Add(root, Id("root"));
  Add(kid, Id("kid"));
  Add(RomInstanceWriter(Id("grandkid"), Id("node")), Id("grandkid"));
  Add(orphan, Id("orphan"));
  ASSERT_TRUE(disc->Publish());

  RomInstanceStr* r = RomInstanceStr::Create(Id("root"), 0, 0);
  RomInstanceStr* o = RomInstanceStr::Create(Id("orphan"), 0, 0);
  EXPECT_EQ(RomInstanceStr_CountPending(nullptr), 1);
  EXPECT_EQ(RomInstanceStr_CountPending(r), 1);
  EXPECT_EQ(r->RomInstance(), nullptr);
  disc->Frame();  // the roots; their children are asked for now
  ASSERT_NE(r->RomInstance(), nullptr);
  EXPECT_EQ(RomInstanceStr_CountPending(r), 1);
  EXPECT_EQ(Refs("kid"), 2);  // one from each parent
  disc->Frame();
  EXPECT_EQ(r->isReady(), 0);  // the grandchild is on its way
  disc->Frame();
  EXPECT_EQ(r->isReady(), 1);
  EXPECT_EQ(RomInstanceStr_CountPending(o), 1);  // its missing child counts 1
  disc->Frames(3);
  EXPECT_EQ(o->isReady(), 0);

  // A streamed record's track entries are found once, into its header.
  const RomInstance* record = r->RomInstance();
  EXPECT_EQ(record->tracks[0].offset(), 0u);
  ASSERT_NE(record->tracks[1].get(), nullptr);
  EXPECT_EQ(record->tracks[1].get()[0].get(), 7u);

  // Deleted, each gives back what it took.
  o->Delete(0);
  EXPECT_EQ(Refs("kid"), 1);
  r->Delete(0);
  EXPECT_EQ(StreamMgr::GetNumEntries(STREAM_TYPE_INSTANCE), 0);
}

TEST_F(InstanceTest, SuspensionGivesBackAndRetakesOneReferencePerChild) {
  RomInstanceWriter root(Id("root"), Id("node"));
  root.Children({Id("a"), Id("b")});
  Add(root, Id("root"));
  Add(RomInstanceWriter(Id("a"), Id("node")), Id("a"));
  Add(RomInstanceWriter(Id("b"), Id("node")), Id("b"));
  ASSERT_TRUE(disc->Publish());
  RomInstanceStr* a = RomInstanceStr::Create(Id("a"), 0, 0);
  RomInstanceStr* b = RomInstanceStr::Create(Id("b"), 0, 0);
  RomInstanceStr* r = RomInstanceStr::Create(Id("root"), 1, 0);  // locked
  RomInstanceStr::Create(Id("root"), 0, 0);
  ASSERT_TRUE(disc->Settle());
  EXPECT_EQ(Refs("a"), 2);

  r->Delete(0);  // only the lock holds it: suspended
  EXPECT_EQ(Refs("a"), 1);
  EXPECT_EQ(Refs("b"), 1);
  EXPECT_EQ(RomInstanceStr::Create(Id("root"), 0, 0), r);  // resumed
  EXPECT_EQ(Refs("a"), 2);
  EXPECT_EQ(Refs("b"), 2);
  // A container's reference resumes it as well.
  r->Delete(0);
  static_cast<StreamedInstance*>(r)->AddReference();
  EXPECT_EQ(Refs("a"), 2);

  // Destroyed while suspended: the children were given back already.
  r->Delete(0);
  r->Delete(1);
  EXPECT_EQ(Refs("root"), -1);
  EXPECT_EQ(Refs("a"), 1);
  EXPECT_EQ(Refs("b"), 1);
  a->Delete(0);
  b->Delete(0);
}

TEST_F(InstanceTest, AnEmptyStreamIsReadyAtOnceAndARecordLongerThanItsDataIsRefused) {
  Add(RomInstanceWriter(Id("empty"), Id("node")), Id("empty"));
  RomInstanceWriter liar(Id("liar"), Id("node"));
  liar.Children({Id("empty")});
  std::vector<u8> bytes = liar.Bytes();
  const be_u32 words = 5000;  // far past the record
  std::memcpy(bytes.data() + offsetof(RomInstance, streamWords), &words, 4);
  disc->Add(STREAM_TYPE_INSTANCE, Id("liar"), bytes);
  ASSERT_TRUE(disc->Publish());

  RomInstanceStr* empty = RomInstanceStr::Create(Id("empty"), 0, 0);
  RomInstanceStr* refused = RomInstanceStr::Create(Id("liar"), 0, 0);
  disc->Frame();
  ASSERT_NE(empty->RomInstance(), nullptr);
  EXPECT_EQ(empty->isReady(), 1);
  EXPECT_EQ(RomInstance_MeshName(empty->RomInstance()), 0u);
  EXPECT_EQ(RomInstance_Children(empty->RomInstance()), nullptr);

  EXPECT_TRUE(refused->mvFlags & StreamDataEntry::FLAG_RESOLVED);
  EXPECT_EQ(refused->RomInstance(), nullptr);
  EXPECT_EQ(RomInstanceStr_CountPending(refused), 0);  // nothing to wait for
  EXPECT_EQ(Refs("empty"), 1);                         // no child reference taken
}

// Damage the record's format can show: entries that do not tile the stream,
// a place, turn, zone priority or bounds that are no number, and a turn that
// is no unit quaternion (a zeroed record's). Such a streamed record is
// refused like one longer than its data.
TEST_F(InstanceTest, ARecordWhoseStreamOrPlaceIsDamagedIsRefused) {
  RomInstanceWriter writer(Id("whole"), Id("node"));
  writer.Position(10, 0, 20);
  writer.Children({Id("a")});
  writer.Collision(1, 2);
  const std::vector<u8> whole = writer.Bytes();
  constexpr size_t kFirstLength = sizeof(RomInstance) + 4;  // the first entry's length word
  const u32 nan = 0x7FC00000, inf = 0x7F800000;
  const struct {
    const char* what;
    size_t at;
    u32 word;
  } cases[] = {
      {"an entry of length 0", kFirstLength, 0},
      {"an entry of length 1", kFirstLength, 1},
      {"an entry longer than the stream", kFirstLength, 100},
      {"an entry that ends inside the next", kFirstLength, 3},
      {"a stream word beyond the last entry", offsetof(RomInstance, streamWords), 9},
      {"a position of NaN", offsetof(RomInstance, position) + 4, nan},
      {"an infinite rotation", offsetof(RomInstance, rotation) + 12, inf},
      {"an infinite zone priority", offsetof(RomInstance, zonePriority), inf},
      {"a bound of NaN", offsetof(RomInstance, boundsMax), nan},
      {"a rotation of four zeros", offsetof(RomInstance, rotation) + 12, 0},
      {"a rotation twice as long as a unit", offsetof(RomInstance, rotation) + 12, 0x40000000},  // w = 2
  };
  ASSERT_EQ(RomInstance_Damage(reinterpret_cast<const RomInstance*>(whole.data()), static_cast<u32>(whole.size())),
            nullptr);
  for (const auto& c : cases) {
    std::vector<u8> bytes = whole;
    bytes.resize(bytes.size() + 8, 0);  // room for a longer stream word
    const be_u32 word = c.word;
    std::memcpy(bytes.data() + c.at, &word, 4);
    EXPECT_NE(RomInstance_Damage(reinterpret_cast<const RomInstance*>(bytes.data()), static_cast<u32>(bytes.size())),
              nullptr)
        << c.what;
  }

  std::vector<u8> damaged = whole;
  const be_u32 zero = 0;
  std::memcpy(damaged.data() + kFirstLength, &zero, 4);
  disc->Add(STREAM_TYPE_INSTANCE, Id("damaged"), damaged);
  ASSERT_TRUE(disc->Publish());
  RomInstanceStr* refused = RomInstanceStr::Create(Id("damaged"), 0, 0);
  disc->Frame();
  EXPECT_TRUE(refused->mvFlags & StreamDataEntry::FLAG_RESOLVED);
  EXPECT_EQ(refused->RomInstance(), nullptr);
  EXPECT_EQ(Refs("a"), -1) << "no child of a refused record is asked for";
  refused->Delete(0);
}

// The readiness walk visits each instance once: a record that lists itself
// again and again is answered at once, and a chain deeper than any depth
// limit still becomes ready once every link has arrived.
TEST_F(InstanceTest, RepeatedAndCyclicChildrenCountOnceAndDeepChainsBecomeReady) {
  RomInstanceWriter loop(Id("loop"), Id("node"));
  loop.Children({Id("loop"), Id("loop"), Id("loop"), Id("loop"), Id("pair")});
  RomInstanceWriter pair(Id("pair"), Id("node"));
  pair.Children({Id("loop"), Id("pair")});
  Add(loop, Id("loop"));
  Add(pair, Id("pair"));
  constexpr int kChain = 24;
  std::vector<u32> chain;
  for (int i = 0; i < kChain; ++i) chain.push_back(Id(("link" + std::to_string(i)).c_str()));
  for (int i = 0; i < kChain; ++i) {
    RomInstanceWriter link(chain[i], Id("node"));
    if (i + 1 < kChain) link.Children({chain[i + 1]});
    Add(link, chain[i]);
  }
  ASSERT_TRUE(disc->Publish());

  RomInstanceStr* looping = RomInstanceStr::Create(Id("loop"), 0, 0);
  RomInstanceStr* head = RomInstanceStr::Create(chain[0], 0, 0);
  ASSERT_TRUE(disc->Settle());
  EXPECT_EQ(RomInstanceStr_CountPending(looping), 0);
  EXPECT_EQ(looping->isReady(), 1);
  EXPECT_EQ(head->isReady(), 1);
  head->Delete(0);
  EXPECT_EQ(StreamMgr::FindEntry(chain[kChain - 1], STREAM_TYPE_INSTANCE), nullptr) << "the chain went with its head";
  looping->Delete(0);
}

TEST(RomHaloFadeOn, MovesTowardsTheTargetAndNeverPastIt) {
  struct Case {
    float value, start, target, duration, dt, expected;
  } cases[] = {
      {0.0f, 0.0f, 1.0f, 2.0f, 0.5f, 0.25f},  {0.5f, 0.0f, 1.0f, 2.0f, 0.5f, 0.75f},
      {0.9f, 0.0f, 1.0f, 2.0f, 0.5f, 1.0f},   // stops at the target
      {1.0f, 1.0f, 0.0f, 2.0f, 0.5f, 0.75f},  {0.1f, 1.0f, 0.0f, 2.0f, 0.5f, 0.0f},
      {3.0f, 0.0f, 1.0f, 2.0f, 0.1f, 1.0f},   // already beyond in the fade's direction
      {0.3f, 0.5f, 0.5f, 2.0f, 0.1f, 0.5f},   // start equals target
      {0.3f, 0.0f, 1.0f, 0.0f, 0.1f, 1.0f},   // no duration: at once
  };
  for (const Case& c : cases) {
    be_f32 halo[4] = {0.0f, 0.0f, 0.0f, c.value};
    RomHalo_FadeOn(halo, c.start, c.target, c.duration, c.dt);
    EXPECT_FLOAT_EQ(halo[3].get(), c.expected) << c.value << " " << c.start << "->" << c.target;
  }
}

}  // namespace
