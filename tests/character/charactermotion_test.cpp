// The walker's animation requests: the ring, each transition kind, arrival
// order, the mask override, the additive animation, speeds and the locked
// pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "character/animtreemasker.h"
#include "character/animtreeskelanim.h"
#include "character/animtreetransition.h"
#include "character/bonearray.h"
#include "character/character.h"
#include "core/db.h"
#include "tests/character/walker_fixture.h"

namespace {

using namespace animtest;

// Puts animation requests to a walker and watches which animation its leaves play, at what phase
// and speed, and when. A request enters a ring of slots, a frame takes it up and asks for its
// animations, and it becomes the playing one once they are there. Animations in the datasets are
// there at once, while unknown ids wait until a test calls Arrive on their cache entry, which
// gives control over the order. Frames steps a thirtieth of a second unless told otherwise, so
// frame counts below translate directly into blend and animation times.
SkelAnim* Anim(const char* name) { return DB_GetSkelAnim(IdOf(name)); }

// What a start callback saw: the animation and the main leaf's phase.
struct Starts {
  std::vector<SkelAnim*> anims;
  std::vector<f32> phases;
  // The user data pointer carries the recorder. The phase is read inside the callback, before the
  // frame can move the new animation on, and both lists grow together so that equal indices belong
  // to one start.
  static void Got(Character* c, void* data, SkelAnim* anim) {
    auto* self = static_cast<Starts*>(data);
    self->anims.push_back(anim);
    self->phases.push_back(c->GetAnimTime());
  }
};

class CharacterMotionTest : public WalkerTest {
 protected:
  CharacterMotionTest() {
    // "land" is a non-looping move after which anything waits for its end.
    mMoreDescriptors =
        "<animtable name=\"walkerplus\">\n"
        "  <set move=\"idle\" anim=\"walker_idle\" blendtime=\"6\"/>\n"
        "  <set move=\"land\" anim=\"walker_walk\" blendtime=\"6\"/>\n"
        "  <set move=\"walkfwd\" anim=\"walker_walk\" blendtime=\"6\" velocity=\"1.4\"/>\n"
        "  <set move=\"runfwd\" anim=\"walker_run\" blendtime=\"6\" velocity=\"3.5\"/>\n"
        "</animtable>\n";
  }
  // A walker playing its idle, matrices built.
  Character* Idling() {
    // Many tests rely on the state this leaves: one request in the ring, already playing, so
    // LoadingReq and PlayingReq name the same slot.
    Character* c = Make();
    EXPECT_EQ(c->PlayAnim(Move("idle"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
    Frames(c, 1);
    EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_idle"));
    EXPECT_EQ(c->GetMatricesLod(), 0);
    return c;
  }
  // Asks for an animation by its id instead of through a move in the table, so no table entry
  // supplies its transition or reference velocity.
  static int Direct(Character* c, u32 anim, u32 mask = 0, int loop = 1, int releaseNow = 0) {
    return c->PlayAnim(static_cast<int>(anim), static_cast<int>(mask), nullptr, 0.0f, nullptr, nullptr, 5.0f, loop,
                       nullptr, nullptr, releaseNow);
  }
};

TEST_F(CharacterMotionTest, TenRequestsFillTheRing) {
  Character* c = Idling();  // one request loading (and playing)
  AnimTable::AnimData queued = c->Request(c->PlayingReq());
  // With the playing request's data copied and its transition set to queue, each new request lines
  // up behind the others instead of interrupting them.
  queued.transition = ANIMTRANSITION_QUEUE;
  // The idle already holds one of the ten slots, so nine more fill the ring.
  for (int i = 0; i < Character::kRingSize - 1; ++i) {
    EXPECT_EQ(c->SyncAnim(static_cast<int>(IdOf("walker_walk")), 0.0f, &queued, nullptr, nullptr), 1) << i;
  }
  EXPECT_TRUE(c->IsRingFull());
  // A full ring refuses all three ways of asking with 0 and does not overwrite a waiting request.
  EXPECT_EQ(c->SyncAnim(static_cast<int>(IdOf("walker_run")), 0.0f, &queued, nullptr, nullptr), 0);
  EXPECT_EQ(c->PlayAnim(Move("walkfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Direct(c, IdOf("walker_run")), 0);
  // Served one a frame, the ring drains.
  Frames(c, Character::kRingSize);
  EXPECT_EQ(c->LoadingReq(), c->LastReq());
  EXPECT_FALSE(c->IsRingFull());
}

TEST_F(CharacterMotionTest, TheSameLoopingMoveIsQueuedOnce) {
  Character* c = Idling();
  const int last = c->LastReq();
  // Asking for the move that already loops would only restart it, so it is refused and the ring's
  // end does not move.
  EXPECT_EQ(c->PlayAnim(Move("idle"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(c->LastReq(), last);
  // A direct looping play of the animation already last is refused too.
  EXPECT_EQ(Direct(c, IdOf("walker_idle")), 0);
  // The same animation without looping is a different request, since it will end, and is accepted.
  EXPECT_EQ(Direct(c, IdOf("walker_idle"), 0, 0), 1);
}

TEST_F(CharacterMotionTest, AnInterruptingRequestDropsWhatWaits) {
  Character* c = Idling();
  AnimTable::AnimData queued = c->Request(c->PlayingReq());
  queued.transition = ANIMTRANSITION_QUEUE;
  ASSERT_EQ(c->SyncAnim(static_cast<int>(IdOf("walker_run")), 0.0f, &queued, nullptr, nullptr), 1);
  ASSERT_EQ(c->SyncAnim(static_cast<int>(IdOf("walker_run")), 0.0f, &queued, nullptr, nullptr), 1);
  // idle (class 0) to walk (class 1) interrupts.
  ASSERT_EQ(c->PlayAnim(Move("walkfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(c->Request(c->LastReq()).transition, ANIMTRANSITION_INTERRUPT);
  // Two queued runs were waiting. The walk's slot is directly after the loading one, which shows
  // that both were dropped and not merely overtaken.
  EXPECT_EQ(c->LastReq(), (c->LoadingReq() + 1) % Character::kRingSize);
  Frames(c, 1);
  EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_walk"));
  EXPECT_TRUE(c->Transition()->IsRunning());  // cross-fading from the idle
  // A few more frames give a leftover run the chance to surface; the walk must still be playing.
  Frames(c, 3);
  EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_walk"));
}

TEST_F(CharacterMotionTest, ARunAfterAWalkKeepsItsPhaseAndCrossFades) {
  Character* c = Idling();
  ASSERT_EQ(c->PlayAnim(Move("walkfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  // Twelve frames are 0.4 s, long enough for the 0.2 s blend from the idle to finish. Moving at
  // 1.4, the walk plays at normal speed and is well into its cycle, so a kept phase can be told
  // from a restart at 0.
  Frames(c, 12, 1.0f / 30.0f, 1.4f);  // the walk at its reference speed
  ASSERT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_walk"));
  const f32 walkPhase = c->GetAnimTime();
  ASSERT_GT(walkPhase, 0.2f);
  ASSERT_FALSE(c->Transition()->IsRunning());

  Starts starts;
  ASSERT_EQ(c->PlayAnim(Move("runfwd"), 0, 0.0f, Starts::Got, &starts, nullptr, nullptr), 1);
  EXPECT_EQ(c->Request(c->LastReq()).transition, ANIMTRANSITION_KEEP_PHASE);
  Frames(c, 1, 1.0f / 30.0f, 3.5f);
  ASSERT_EQ(starts.anims.size(), 1u);
  EXPECT_EQ(starts.anims[0], Anim("walker_run"));
  // The run takes over the walk's phase, so the feet stay in step through the cross-fade.
  EXPECT_FLOAT_EQ(starts.phases[0], walkPhase);
  EXPECT_TRUE(c->Transition()->IsRunning());
  // blendtime 6 frames: 0.2 s.
  Frames(c, 7, 1.0f / 30.0f, 3.5f);
  EXPECT_FALSE(c->Transition()->IsRunning());
}

TEST_F(CharacterMotionTest, ARequestAfterALandingWaitsForItsEnd) {
  Character* c = Make();
  // Only this table has the "land" move, so the switch must come before the request.
  c->ChangeAnimTable(static_cast<int>(IdOf("walkerplus")));
  ASSERT_EQ(c->PlayAnim(Move("land"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  Frames(c, 1);
  ASSERT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_walk"));
  const int landing = c->PlayingReq();
  ASSERT_EQ(c->PlayAnim(Move("idle"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(c->Request(c->LastReq()).transition, ANIMTRANSITION_WAIT_END);
  // One frame has passed already, so this reaches 21 frames or 0.7 s, short of the landing's
  // second. The 12 frames further down bring it to 1.1 s, past the end.
  Frames(c, 20);  // the landing lasts a second
  EXPECT_EQ(c->LoadingReq(), landing);
  EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_walk"));
  Frames(c, 12);
  EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_idle"));
}

TEST_F(CharacterMotionTest, ARequestStartsWhenBothItsAnimationsAreThere) {
  Character* c = Idling();
  // Ids that no dataset holds stream in.
  const u32 main = IdOf("streamed_main"), mask = IdOf("streamed_mask");
  Starts starts;
  ASSERT_EQ(c->PlayAnim(static_cast<int>(main), static_cast<int>(mask), nullptr, 0.0f, Starts::Got, &starts, 5.0f, 1,
                        nullptr, nullptr, 0),
            1);
  // The cache entries appear once a frame has taken up the request, so they are looked up after
  // it.
  Frames(c, 1);
  ASSERT_NE(Entry(main), nullptr);
  ASSERT_NE(Entry(mask), nullptr);
  const int before = c->PlayingReq();
  // The mask animation comes first on purpose: with only half of its pair there, the request must
  // neither start nor call back.
  Entry(mask)->Arrive(Anim("walker_walk"));
  Frames(c, 1);
  EXPECT_EQ(c->PlayingReq(), before);
  EXPECT_TRUE(starts.anims.empty());
  Entry(main)->Arrive(Anim("walker_run"));
  // The arrival itself starts the request, so these checks hold with no frame in between.
  EXPECT_EQ(c->PlayingReq(), c->LoadingReq());
  ASSERT_EQ(starts.anims.size(), 1u);
  EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_run"));
  EXPECT_EQ(c->MaskLeaf()->GetAnim(), Anim("walker_walk"));
}

// Ten interrupting requests whose animations have not arrived bring the
// loading slot round onto the playing one: the last still starts when its
// animation comes.
TEST_F(CharacterMotionTest, ARequestStartsAfterTheRingWrapsOntoThePlayingSlot) {
  Character* c = Idling();
  u32 last = 0;
  for (int i = 0; i < Character::kRingSize; ++i) {
    // Each id is different, because a repeated looping animation would be refused and the ring
    // would not advance.
    last = IdOf(("streamed_" + std::to_string(i)).c_str());
    ASSERT_EQ(Direct(c, last), 1);
    Frames(c, 1);
  }
  // Ten steps in a ring of ten end on the starting slot. Equal indices therefore do not prove that
  // the loading request has already started, and code that assumed so would never start this one.
  ASSERT_EQ(c->LoadingReq(), c->PlayingReq());
  EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_idle"));
  ASSERT_NE(Entry(last), nullptr);
  Entry(last)->Arrive(Anim("walker_run"));
  EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_run"));
}

// While the ring wraps onto the slot of the request still playing, the walk
// keeps following the mover and holding its phase: a queued request takes the
// slot, not the playing request's parameters.
TEST_F(CharacterMotionTest, ThePlayingRequestKeepsItsParametersWhenTheRingWrapsOntoItsSlot) {
  Character* c = Idling();
  ASSERT_EQ(c->PlayAnim(Move("walkfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  // Moving at 2.8 gives the walk a speed that depends on its own reference velocity, so losing
  // that value would show.
  Frames(c, 1, 1.0f / 30.0f, 2.8f);
  ASSERT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_walk"));
  const int walking = c->PlayingReq();
  for (int i = 0; i < Character::kRingSize; ++i) {
    ASSERT_EQ(Direct(c, IdOf(("streamed_" + std::to_string(i)).c_str())), 1);
    Frames(c, 1, 1.0f / 30.0f, 2.8f);
  }
  ASSERT_EQ(c->LastReq(), walking) << "the tenth request went into the walk's slot";
  EXPECT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_walk"));
  Frames(c, 1, 1.0f / 30.0f, 0.7f);
  // The slot now holds a request made by plain id, which has no move behind it. A speed of 0.7 /
  // 1.4 = 0.5 can only come from parameters kept apart from the slot.
  EXPECT_FLOAT_EQ(c->MainLeaf()->GetSpeed(), 0.5f);  // half the walk's reference velocity of 1.4
  c->hold = 1;
  c->holdPhase = 0.35f;
  Frames(c, 1, 1.0f / 30.0f, 0.7f);
  EXPECT_NE(c->MainLeaf()->GetFlags() & AnimTreeSkelAnim::kPaused, 0u);
  // The hold, too, must use the walk's 1.4: 0.35 / 1.4 = 0.25.
  EXPECT_FLOAT_EQ(c->GetAnimTime(), 0.25f);
}

TEST_F(CharacterMotionTest, ReleaseNowFreesTheAnimationWhenTheNextStarts) {
  for (int releaseNow : {1, 0}) {
    SCOPED_TRACE(releaseNow);
    Character* c = Idling();
    const u32 first = IdOf("streamed_first"), second = IdOf("streamed_second");
    ASSERT_EQ(Direct(c, first, 0, 1, releaseNow), 1);
    Frames(c, 1);
    Entry(first)->Arrive(Anim("walker_walk"));
    ASSERT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_walk"));
    // Requesting the second animation does not free the first, which goes on playing until the
    // second has arrived and started.
    ASSERT_EQ(Direct(c, second), 1);
    Frames(c, 1);
    Entry(second)->Arrive(Anim("walker_run"));
    ASSERT_EQ(c->MainLeaf()->GetAnim(), Anim("walker_run"));
    // Freed at once, or kept idle in the cache for a later use.
    EXPECT_EQ(Entry(first) == nullptr, releaseNow == 1);
    // The characters go before the cache whose animations they use. The fresh cache and emptied
    // entry list keep the first round's entries from being found in the second.
    mCharacters.clear();
    SkelAnimCache::Destroy();
    gEntries.clear();
    SkelAnimCache::Create();
  }
}

TEST_F(CharacterMotionTest, AMaskOverrideReplacesTheMaskBranchAndFadesBack) {
  Character* c = Idling();
  Starts starts;
  // The override takes effect inside the call: the mask leaf has the animation and the callback
  // has run before any frame passes.
  c->PlayMaskOverrideAnim(static_cast<int>(IdOf("walker_run")), nullptr, 5.0f, Starts::Got, &starts, 1, 1);
  ASSERT_TRUE(c->IsOverrideActive());
  EXPECT_EQ(c->MaskLeaf()->GetAnim(), Anim("walker_run"));
  EXPECT_EQ(starts.anims.size(), 1u);
  EXPECT_TRUE(c->Transition()->IsRunning());
  // Ten frames are a third of a second, more than the 0.2 s that a rate of 5 per second needs for
  // a full fade.
  Frames(c, 10);
  ASSERT_FALSE(c->Transition()->IsRunning());
  ASSERT_TRUE(c->IsOverrideActive());  // it loops

  c->StopMaskOverrideAnim();
  EXPECT_FALSE(c->IsOverrideActive());
  EXPECT_EQ(c->MaskLeaf()->GetAnim(), nullptr);  // the idle has no mask animation
  EXPECT_TRUE(c->Transition()->IsRunning());
  Frames(c, 3);  // 0.1 s of the 0.2 s fade
  // Three frames at that rate give 3 / 30 * 5 = 0.5, so the fade back uses the override's own
  // rate.
  EXPECT_NEAR(c->Transition()->GetWeight(), 0.5f, 0.02f);
}

TEST_F(CharacterMotionTest, AMaskOverrideWithoutRateCutsInAndEndsByItself) {
  Character* c = Idling();
  c->PlayMaskOverrideAnim(static_cast<int>(IdOf("walker_walk")), nullptr, 0.0f, nullptr, nullptr, 0, 1);
  ASSERT_TRUE(c->IsOverrideActive());
  // A rate of 0 means no fade at all, not one that never finishes.
  EXPECT_FALSE(c->Transition()->IsRunning());
  // Forty frames are 1.33 s, so the one-second override ends without StopMaskOverrideAnim being
  // called.
  Frames(c, 40);  // a one-second override, not looping
  EXPECT_FALSE(c->IsOverrideActive());
}

TEST_F(CharacterMotionTest, AnAdditiveAnimationPlaysOnceAndIsReleased) {
  Character* c = Idling();
  c->PlayAddAnim(static_cast<int>(IdOf("walker_walk")));
  ASSERT_TRUE(c->IsAdditiveActive());
  EXPECT_EQ(c->AdditiveLeaf()->GetAnim(), Anim("walker_walk"));
  // Twenty frames are 0.67 s of a one-second animation, so it is still active here; the next
  // twenty take it past its end.
  Frames(c, 20);
  EXPECT_TRUE(c->IsAdditiveActive());
  Frames(c, 20);
  EXPECT_FALSE(c->IsAdditiveActive());
  // Ending also clears the leaf, so the animation is no longer referenced once it has played.
  EXPECT_EQ(c->AdditiveLeaf()->GetAnim(), nullptr);
}

TEST_F(CharacterMotionTest, SpeedsFollowTheMoverTheDurationAndTheHold) {
  Character* c = Idling();
  ASSERT_EQ(c->PlayAnim(Move("walkfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  Frames(c, 1, 1.0f / 30.0f, 2.8f);
  EXPECT_FLOAT_EQ(c->MainLeaf()->GetSpeed(), 2.0f);  // twice the reference velocity of 1.4

  c->hold = 1;
  c->holdPhase = 0.35f;
  // The hold gives a distance that is wrapped by the reference velocity to find the phase. The
  // leaf is paused there, so the second frame does not move it on.
  Frames(c, 2, 1.0f / 30.0f, 2.8f);
  EXPECT_NE(c->MainLeaf()->GetFlags() & AnimTreeSkelAnim::kPaused, 0u);
  EXPECT_FLOAT_EQ(c->GetAnimTime(), 0.25f);  // fmod(0.35, 1.4) / 1.4
  c->hold = 0;

  // The idle lasts two seconds: played in four, it runs at half speed.
  Character* timed = Make();
  ASSERT_EQ(timed->PlayAnim(Move("idle"), 0, 4.0f, nullptr, nullptr, nullptr, nullptr), 1);
  Frames(timed, 1);
  EXPECT_FLOAT_EQ(timed->MainLeaf()->GetSpeed(), 0.5f);
  // The length reported stays the animation's own two seconds; the requested four only change the
  // speed.
  EXPECT_FLOAT_EQ(timed->GetAnimDuration(), 2.0f);
}

TEST_F(CharacterMotionTest, ALockedPoseStaysAndRefusesRequests) {
  Character* c = Idling();
  ASSERT_EQ(c->PlayAnim(Move("walkfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  Frames(c, 10);
  c->ReleaseAllAnimsAndLockPose();
  EXPECT_TRUE(c->IsPoseLocked());
  // The leaves have let go of their animations, so from here on nothing can rebuild the pose and
  // the matrices must simply be kept.
  EXPECT_EQ(c->MainLeaf()->GetAnim(), nullptr);
  const int bones = BoneArray_NumBones(c->GetPose(0));
  // GetBoneMtx points at the live matrices, so they are copied here; comparing through the pointer
  // alone would compare them with themselves.
  const std::vector<Mtx_t> frozen(c->GetBoneMtx(0), c->GetBoneMtx(0) + bones);
  // A move, a direct id and an additive animation are each tried, since any one of them could
  // otherwise disturb the locked pose.
  EXPECT_EQ(c->PlayAnim(Move("runfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Direct(c, IdOf("walker_run")), 0);
  c->PlayAddAnim(static_cast<int>(IdOf("walker_run")));
  EXPECT_FALSE(c->IsAdditiveActive());
  Frames(c, 10);
  for (int b = 0; b < bones; ++b) {
    EXPECT_EQ(std::memcmp(&frozen[static_cast<size_t>(b)], &c->GetBoneMtx(0)[b], sizeof(Mtx_t)), 0) << b;
  }
  // The matrices still count as current for level 0, so the frozen character can go on being
  // drawn.
  EXPECT_EQ(c->GetMatricesLod(), 0);
}

}  // namespace
