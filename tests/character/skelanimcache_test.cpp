// The skeletal-animation cache over fake stream entries: static animations
// at once, streamed ones on arrival, the reuse list and eviction, and the
// requests it refuses.
#include "character/skelanimcache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/skelanimstream.h"
#include "core/crc32.h"
#include "script/dscriptmgr.h"
#include "tests/character/animtree_fixture.h"
#include "tests/character/db_fixture.h"
#include "tests/character/fake_animstream.h"

namespace {

using namespace animtest;

// Records the callbacks it gets, by name.
struct CallLog {
  std::vector<std::string> calls;
  // The address of a request is the callback argument, so it has to stay in place until the
  // callback has run, the request is released or the cache is destroyed.
  struct Request {
    CallLog* log;
    const char* name;
    SkelAnim* anim = nullptr;
  };
  static void Got(void* arg, SkelAnim* anim) {
    auto* request = static_cast<Request*>(arg);
    request->anim = anim;
    request->log->calls.push_back(request->name);
  }
};

// SetUp empties the fake source but makes no cache: each test calls Create itself, the static one
// after loading its dataset and making the script manager.
class SkelAnimCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    gEntries.clear();
    gCreated = 0;
    SkelAnimStream_SetSource(FakeSource);
  }
  void TearDown() override {
    // The cache may still hold references to fake entries, so it goes before the source is taken
    // away and the entries are cleared.
    SkelAnimCache::Destroy();
    SkelAnimStream_SetSource(nullptr);
    gEntries.clear();
  }

  // Asks for and releases ids first..last in order: all idle, first the
  // least recently released.
  static void FillIdle(u32 first, u32 last) {
    // Asking for the whole range before releasing any id keeps them in use together, so the range
    // must not exceed kMaxStreamed. The order of the second loop decides which id is evicted
    // first.
    for (u32 id = first; id <= last; ++id) ASSERT_EQ(SkelAnimCache::GetAnim(static_cast<int>(id), nullptr, nullptr), 1);
    for (u32 id = first; id <= last; ++id) SkelAnimCache::ReleaseAnim(static_cast<int>(id), nullptr, nullptr, 0);
  }
  // Takes a plain function pointer, to which only a lambda without captures converts; what such a
  // lambda uses from its test is therefore static.
  static std::string Log(void (*fn)()) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(SkelAnimCacheTest, StaticAnimationsAreAnsweredAtOnceAndNeverStreamed) {
  discwriter::Rig rig;
  rig.animations = {Nod(), Wave()};
  rig.animations[0].name = "nod";
  rig.animations[1].name = "wave";
  DatabaseDataset dataset(discwriter::RigDatasetBytes(rig), "anims.wii");
  DScriptMgr::Create();
  SkelAnimCache::Create();
  EXPECT_EQ(SkelAnimCache::GetStats().staticEntries, 2);
  EXPECT_NE(VM::GetVar(Halvoran::Crc32("skelanimcache_printstats").Value()), nullptr);

  CallLog log;
  CallLog::Request request{&log, "nod"};
  // Ids are ints while hashes are unsigned; the cast back for DB_GetSkelAnim restores the same 32
  // bits even if the id is negative.
  const int nod = static_cast<int>(Halvoran::Crc32("nod").Value());
  ASSERT_EQ(SkelAnimCache::GetAnim(nod, CallLog::Got, &request), 1);
  EXPECT_EQ(log.calls, std::vector<std::string>{"nod"}) << "called before GetAnim returned";
  EXPECT_EQ(request.anim, DB_GetSkelAnim(static_cast<u32>(nod)));
  // The last argument asks for freeing at once, and still both static entries remain.
  SkelAnimCache::ReleaseAnim(nod, CallLog::Got, &request, 1);
  EXPECT_EQ(gCreated, 0);
  EXPECT_EQ(SkelAnimCache::GetStats().staticEntries, 2) << "static entries are never released";
  DScriptMgr::Destroy();
}

TEST_F(SkelAnimCacheTest, CallbacksWaitForTheArrivalAndRunMostRecentFirst) {
  SkelAnimCache::Create();
  StreamedAnim anim(Nod());
  CallLog log;
  CallLog::Request first{&log, "first"}, second{&log, "second"};
  ASSERT_EQ(SkelAnimCache::GetAnim(7, CallLog::Got, &first), 1);
  ASSERT_EQ(SkelAnimCache::GetAnim(7, CallLog::Got, &second), 1);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(gCreated, 1);
  EXPECT_EQ(Entry(7)->refs, 3) << "the cache's and one a request";
  EXPECT_EQ(SkelAnimCache::GetStats().pendingCallbacks, 2);

  // The arrival calls the waiting requests newest first, so "second" is logged ahead of "first",
  // and the pending count drops from 2 to 0.
  Entry(7)->Arrive(anim.Get());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(first.anim, anim.Get());
  EXPECT_EQ(SkelAnimCache::GetStats().pendingCallbacks, 0);

  CallLog::Request third{&log, "third"};
  ASSERT_EQ(SkelAnimCache::GetAnim(7, CallLog::Got, &third), 1);
  EXPECT_EQ(log.calls.back(), "third") << "already here: at once";
}

TEST_F(SkelAnimCacheTest, ReleasingAWaitingRequestTakesItsCallbackAway) {
  SkelAnimCache::Create();
  StreamedAnim anim(Nod());
  CallLog log;
  CallLog::Request kept{&log, "kept"}, dropped{&log, "dropped"};
  SkelAnimCache::GetAnim(7, CallLog::Got, &kept);
  SkelAnimCache::GetAnim(7, CallLog::Got, &dropped);
  // Both requests use the same function, so the argument pointer tells them apart. The release
  // also gives back that request's reference: 3 becomes 2.
  SkelAnimCache::ReleaseAnim(7, CallLog::Got, &dropped, 0);
  EXPECT_EQ(Entry(7)->refs, 2);
  Entry(7)->Arrive(anim.Get());
  EXPECT_EQ(log.calls, std::vector<std::string>{"kept"});
}

// A callback that releases another request of the same animation, still
// waiting in the same arrival, keeps that one from being called.
TEST_F(SkelAnimCacheTest, ACallbackMayReleaseARequestWaitingBehindIt) {
  SkelAnimCache::Create();
  StreamedAnim anim(Nod());
  CallLog log;
  CallLog::Request older{&log, "older"};
  struct Releaser {
    CallLog::Request* other;
    static void Got(void* arg, SkelAnim*) {
      auto* self = static_cast<Releaser*>(arg);
      self->other->log->calls.push_back("releaser");
      SkelAnimCache::ReleaseAnim(7, CallLog::Got, self->other, 0);
    }
  } releaser{&older};
  SkelAnimCache::GetAnim(7, CallLog::Got, &older);
  // Asked for last and so called first, while the older request is still waiting. In the other
  // order the older one would already have been called.
  SkelAnimCache::GetAnim(7, Releaser::Got, &releaser);
  Entry(7)->Arrive(anim.Get());
  EXPECT_EQ(log.calls, std::vector<std::string>{"releaser"});
  EXPECT_EQ(Entry(7)->refs, 2) << "the releaser's request and the cache";
}

// With a limit of 32, ids 1 to 32 sit idle with 1 released longest ago. Asking for 1 takes it off
// the list and leaves 2 in front, so the 33rd id, 100, takes the place of 2 and the count stays
// 32.
TEST_F(SkelAnimCacheTest, AFullCacheEvictsTheAnimationReleasedLongestAgo) {
  SkelAnimCache::Create();
  FillIdle(1, SkelAnimCache::kMaxStreamed);
  EXPECT_EQ(SkelAnimCache::GetStats().idleEntries, SkelAnimCache::kMaxStreamed);
  EXPECT_EQ(gCreated, SkelAnimCache::kMaxStreamed);

  // Asked again, an idle animation is taken off the list without a new read.
  ASSERT_EQ(SkelAnimCache::GetAnim(1, nullptr, nullptr), 1);
  EXPECT_EQ(gCreated, SkelAnimCache::kMaxStreamed);
  EXPECT_EQ(Entry(1)->refs, 2);

  ASSERT_EQ(SkelAnimCache::GetAnim(100, nullptr, nullptr), 1);
  EXPECT_EQ(Entry(2), nullptr) << "released longest ago (1 is in use again)";
  EXPECT_NE(Entry(3), nullptr);
  EXPECT_EQ(Entry(100)->refs, 2);
  EXPECT_EQ(SkelAnimCache::GetStats().streamedEntries, SkelAnimCache::kMaxStreamed);
}

// A last argument of 1 skips the idle list, but takes effect only when no request is left: of two
// requests, the first release keeps the entry and the second removes it. With 0 the entry would
// stay behind as idle, as in FillIdle.
TEST_F(SkelAnimCacheTest, FreeNowFreesAtOnce) {
  SkelAnimCache::Create();
  SkelAnimCache::GetAnim(5, nullptr, nullptr);
  SkelAnimCache::GetAnim(5, nullptr, nullptr);
  SkelAnimCache::ReleaseAnim(5, nullptr, nullptr, 1);
  ASSERT_NE(Entry(5), nullptr) << "still held by one request";
  SkelAnimCache::ReleaseAnim(5, nullptr, nullptr, 1);
  EXPECT_EQ(Entry(5), nullptr);
  EXPECT_EQ(SkelAnimCache::GetStats().streamedEntries, 0);
}

// An entry in use can't be evicted, so with 32 held and none idle the 33rd id is turned away:
// GetAnim returns 0, no stream entry is made and the callback is not called.
TEST_F(SkelAnimCacheTest, RequestsBeyondTheCacheAreRefusedWithAMessage) {
  SkelAnimCache::Create();
  for (int id = 1; id <= SkelAnimCache::kMaxStreamed; ++id) ASSERT_EQ(SkelAnimCache::GetAnim(id, nullptr, nullptr), 1);
  static CallLog log;
  static CallLog::Request late{&log, "late"};
  std::string message = Log([] { EXPECT_EQ(SkelAnimCache::GetAnim(99, CallLog::Got, &late), 0); });
  EXPECT_NE(message.find("all 32 streamed animations are in use"), std::string::npos) << message;
  EXPECT_EQ(gCreated, SkelAnimCache::kMaxStreamed);
  EXPECT_TRUE(log.calls.empty());

  // Releasing an id the cache never took, or one more often than asked for, changes nothing.
  message = Log([] {
    SkelAnimCache::ReleaseAnim(99, nullptr, nullptr, 0);
    // Id 3 was asked for once, so this release is in order and makes it idle; the next one is the
    // extra.
    SkelAnimCache::ReleaseAnim(3, nullptr, nullptr, 0);
    SkelAnimCache::ReleaseAnim(3, nullptr, nullptr, 0);
  });
  EXPECT_NE(message.find("released more often than it was asked for"), std::string::npos) << message;
  ASSERT_NE(Entry(3), nullptr);
  // The cache's own reference; had the extra release counted, this would not be 1.
  EXPECT_EQ(Entry(3)->refs, 1);
}

TEST_F(SkelAnimCacheTest, AFullListOfWaitingCallbacksRefusesTheRequestAndHoldsNothing) {
  SkelAnimCache::Create();
  static CallLog log;
  // One more than the limit, the last being the request to refuse. The vector is never resized, so
  // the pointers handed to the cache stay valid.
  static std::vector<CallLog::Request> requests(SkelAnimCache::kMaxCallbacks + 1, CallLog::Request{&log, "r"});
  for (int i = 0; i < SkelAnimCache::kMaxCallbacks; ++i) {
    ASSERT_EQ(SkelAnimCache::GetAnim(8, CallLog::Got, &requests[static_cast<size_t>(i)]), 1);
  }
  const std::string message =
      Log([] { EXPECT_EQ(SkelAnimCache::GetAnim(8, CallLog::Got, &requests.back()), 0); });
  EXPECT_NE(message.find("all 32 waiting callbacks are in use"), std::string::npos) << message;
  EXPECT_EQ(Entry(8)->refs, 1 + SkelAnimCache::kMaxCallbacks) << "the refused request holds no reference";
}

// Collecting the static animations anew (after a load) leaves the streamed
// entries to their users.
TEST_F(SkelAnimCacheTest, CollectingAnewKeepsStreamedEntriesInUse) {
  SkelAnimCache::Create();
  SkelAnimCache::GetAnim(4, nullptr, nullptr);
  // One request for id 4 is outstanding here; the entry and its count must come through, or the
  // releases below would not match.
  SkelAnimCache::CollectAnim();
  EXPECT_EQ(SkelAnimCache::GetStats().streamedEntries, 1);
  SkelAnimCache::GetAnim(4, nullptr, nullptr);
  EXPECT_EQ(gCreated, 1) << "found again, not made twice";
  SkelAnimCache::ReleaseAnim(4, nullptr, nullptr, 0);
  // The second release for two requests, one from before the collection and one from after it;
  // only now is the entry idle.
  SkelAnimCache::ReleaseAnim(4, nullptr, nullptr, 0);
  EXPECT_EQ(Entry(4)->refs, 1);
  EXPECT_EQ(SkelAnimCache::GetStats().idleEntries, 1);
}

TEST_F(SkelAnimCacheTest, DestroyLetsGoOfEveryEntryAndTheirCallbacks) {
  SkelAnimCache::Create();
  StreamedAnim anim(Nod());
  static CallLog log;
  static CallLog::Request waiting{&log, "waiting"};
  FillIdle(1, 3);
  SkelAnimCache::GetAnim(9, CallLog::Got, &waiting);
  const std::string message = Log([] { SkelAnimCache::Destroy(); });
  // Ids 1 to 3 are idle and only 9 is in use, hence the count of 1.
  EXPECT_NE(message.find("1 streamed animations were still in use"), std::string::npos) << message;
  EXPECT_EQ(Entry(1), nullptr);
  ASSERT_NE(Entry(9), nullptr) << "the user's reference remains";
  EXPECT_EQ(Entry(9)->refs, 1);
  EXPECT_EQ(Entry(9)->NumCallbacks(), 0u);
  // The entry outlives the cache through the user's reference, so its data can still arrive; with
  // its callbacks removed, the arrival must not reach the request.
  Entry(9)->Arrive(anim.Get());
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(SkelAnimCache::GetAnim(9, CallLog::Got, &waiting), 0) << "no cache";
}

}  // namespace
