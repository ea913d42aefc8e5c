// Trees (their bounds, their order by texture) and animated textures (the
// flip-book over the layer's texture names, frames that stream in late, and
// the base image given back when the texture goes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "render/gl/texobj.h"
#include "render/texanimmgr.h"
#include "render/treemgr.h"
#include "tests/render/quietlayer.h"

namespace {

// ---- Trees ----

// A particle set in one block: the header, then particles of (x, y, z) in
// units and half sizes (a, b).
struct TreeRecord {
  struct P {
    f32 x, y, z, a, b;
  };
  // Particles are stored z first: f[0] to f[2] take z, y and x in sixteenths of a unit, f[3] and
  // f[7] the half sizes in 4096ths, so y = 3 becomes 48 and a = 0.5 becomes 2048. An s16 holds
  // positions below 2048 units and half sizes below 8, so test values must stay under those.
  TreeRecord(u32 texture, const std::vector<P>& particles) {
    block = static_cast<u8*>(_Mem_AllocAlign(16 + 16 * static_cast<u32>(particles.size()), ALIGN_32));
    auto* header = reinterpret_cast<RomTreeParticles*>(block);
    // Cleared before filling, so that f[4] to f[6], which the loop leaves out, read as zero and
    // not as heap leftovers.
    std::memset(block, 0, 16 + 16 * particles.size());
    header->count = static_cast<u32>(particles.size());
    header->texture = texture;
    auto* out = reinterpret_cast<RomTreeParticle*>(header + 1);
    for (size_t i = 0; i < particles.size(); ++i) {
      const P& p = particles[i];
      out[i].f[0] = static_cast<s16>(p.z * 16);
      out[i].f[1] = static_cast<s16>(p.y * 16);
      out[i].f[2] = static_cast<s16>(p.x * 16);
      out[i].f[3] = static_cast<s16>(p.a * 4096);
      out[i].f[7] = static_cast<s16>(p.b * 4096);
    }
  }
  ~TreeRecord() { Mem_Free(block); }
  const RomTreeParticles* Get() const { return reinterpret_cast<const RomTreeParticles*>(block); }
  u8* block;
};

class TreeTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    TreeMgr::Create();
    // A turn of zero leaves the particles' coordinates as they are, so the expected bounds can be
    // worked out straight from the record.
    Mtx_EulerY(&mPlace, 0.0f);
  }
  void TearDown() override { TreeMgr::Destroy(); }
  Mtx_t mPlace;
};

TEST_F(TreeTest, BoundsGatherEveryParticleWithItsHalfSize) {
  // The first particle gives the low ends, 0 - 0.5 in x and 1 - 0.25 in y, the second the high
  // ones, 2 + 1 and 3 + 1. No half size is added in z.
  TreeRecord r(1, {{0, 1, 0, 0.5f, 0.25f}, {2, 3, -1, 1, 1}});
  const TreeBase* tree = TreeMgr::AddTree(&mPlace, r.Get());
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->IsVisible());
  // x from -0.5 to 3, y from 0.75 to 4, z from -1 to 0.
  EXPECT_FLOAT_EQ(tree->Centre().x, 1.25f);
  EXPECT_FLOAT_EQ(tree->Centre().y, 2.375f);
  EXPECT_FLOAT_EQ(tree->Centre().z, -0.5f);
  // The radius is half the diagonal of the box: the half extents are 1.75, 1.625 and 0.5, and 0.25
  // is the last one squared.
  EXPECT_NEAR(tree->Radius(), std::sqrt(1.75f * 1.75f + 1.625f * 1.625f + 0.25f), 1e-5f);
}

TEST_F(TreeTest, TreesOfATextureLieTogetherAndRemovingClosesTheGap) {
  TreeRecord a(0xA, {{0, 0, 0, 1, 1}}), b(0xB, {{0, 0, 0, 1, 1}}), c(0xC, {{0, 0, 0, 1, 1}});
  TreeBase* t1 = TreeMgr::AddTree(&mPlace, a.Get());
  TreeBase* t2 = TreeMgr::AddTree(&mPlace, b.Get());
  TreeBase* t3 = TreeMgr::AddTree(&mPlace, c.Get());
  TreeBase* t4 = TreeMgr::AddTree(&mPlace, c.Get());  // the third's texture: placed third
  auto order = [] {
    std::vector<TreeBase*> out;
    for (u32 i = 0; i < TreeMgr::GetNumTrees(); ++i) out.push_back(TreeMgr::GetTree(i));
    return out;
  };
  // A tree whose texture is already in the list goes in front of the one that has it, so t4 pushes
  // t3 back; a plain append would end in t3, t4.
  EXPECT_EQ(order(), (std::vector<TreeBase*>{t1, t2, t4, t3}));
  TreeMgr::RemoveTree(t2);
  EXPECT_EQ(order(), (std::vector<TreeBase*>{t1, t4, t3}));
  // Built on the stack and not handed to AddTree, so the manager does not hold it. Removing it, or
  // null, must leave the list and its order alone.
  TreeBase stranger(&mPlace, a.Get());
  TreeMgr::RemoveTree(&stranger);
  TreeMgr::RemoveTree(nullptr);
  EXPECT_EQ(order(), (std::vector<TreeBase*>{t1, t4, t3}));
  TreeMgr::Update(0.25f);
  TreeMgr::Update(0.5f);
  // 0.25 and 0.5 are exact in binary, so the sum can be compared without a tolerance.
  EXPECT_EQ(TreeMgr::GetTime(), 0.75f);
}

// ---- Animated textures ----

constexpr u32 kWater = 0x3A7E0001, kFrame1 = 0x3A7E0011, kFrame2 = 0x3A7E0012;

// The base and frame 1 have texture objects from the start and frame 2 has none, so a case can
// play its late arrival by making the object itself.
class TexAnimTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    StartQuietDrawingLayer();
    sAcquired.clear();
    sReleased.clear();
    // Static because the manager is given its address and calls through it after SetUp has
    // returned. The entry handed out is the name itself cast to a pointer, which lets the release
    // callback tell which frame came back.
    static const TexAnimMgr::FrameStreams kStreams = {
        [](u32 name) -> void* {
          sAcquired.push_back(name);
          return reinterpret_cast<void*>(static_cast<uintptr_t>(name));
        },
        [](void* entry) { sReleased.push_back(static_cast<u32>(reinterpret_cast<uintptr_t>(entry))); },
    };
    TexAnimMgr::SetFrameStreams(&kStreams);
    TexAnimMgr::Create();
    mRecord = static_cast<TexRom*>(_Mem_AllocAlign(sizeof(TexRom), ALIGN_32));
    std::memset(mRecord, 0, sizeof(TexRom));
    mRecord->name = kWater;
    mRecord->baseTime = 0.5f;
    // Slot 0 of the record is what CurrentFrame calls 1, since frame 0 is the base image with its
    // own baseTime. One full cycle takes 0.5 + 0.25 + 0.75 = 1.5 s.
    mRecord->frames[0] = TexRomFrame{0.25f, kFrame1};
    mRecord->frames[1] = TexRomFrame{0.75f, kFrame2};
    mBase = _glTextureObject_New(kWater);
    mOne = _glTextureObject_New(kFrame1);
  }
  void TearDown() override {
    StopQuietDrawingLayer();
    TexAnimMgr::Destroy();
    TexAnimMgr::SetFrameStreams(nullptr);
    // Deleted by name and not through mBase and mOne, since a case may have replaced or removed
    // objects, and frame 2 often has none.
    for (u32 name : {kWater, kFrame1, kFrame2}) TextureObject_Delete(name);
    Mem_Free(mRecord);
  }

  // Which object each name shows.
  static std::vector<TextureObject_t*> Shown() {
    return {_glTextureManager_Find(kWater), _glTextureManager_Find(kFrame1), _glTextureManager_Find(kFrame2)};
  }

  // Static because the callbacks are lambdas without captures and cannot reach the fixture object;
  // SetUp empties both lists for the next case.
  static std::vector<u32> sAcquired, sReleased;
  TexRom* mRecord = nullptr;
  TextureObject_t* mBase = nullptr;
  TextureObject_t* mOne = nullptr;
};
std::vector<u32> TexAnimTest::sAcquired, TexAnimTest::sReleased;

TEST_F(TexAnimTest, FramesCycleWithTheirTimesAndALateFrameHoldsThePreviousOne) {
  TexAnimMgr::AddTexRom(mRecord);
  // Adding the record asks for both frames at once, long before either is due.
  EXPECT_EQ(sAcquired, (std::vector<u32>{kFrame1, kFrame2}));
  const TexRomAnimHelper* anim = TexAnimMgr::FindAnim(kWater);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->FrameCount(), 3);

  TexAnimMgr::Update(0.5f);
  EXPECT_EQ(anim->CurrentFrame(), 0) << "the base shows for 0.5 s, not less";
  TexAnimMgr::Update(0.01f);
  EXPECT_EQ(anim->CurrentFrame(), 1);
  // The two names have swapped objects: frame 1's name keeps the base's object while the water
  // shows mOne, so the base can be put back later.
  EXPECT_EQ(Shown(), (std::vector<TextureObject_t*>{mOne, mBase, nullptr}));

  // Frame 2 has not streamed in: frame 1 stays, and is tried again after its time.
  for (int i = 0; i < 3; ++i) {
    // Each step is just over frame 1's 0.25 s, so frame 2 falls due each time and is found
    // missing.
    TexAnimMgr::Update(0.26f);
    EXPECT_EQ(anim->CurrentFrame(), 1) << i;
    EXPECT_EQ(_glTextureManager_Find(kWater), mOne) << i;
  }
  TextureObject_t* two = _glTextureObject_New(kFrame2);
  TexAnimMgr::Update(0.26f);
  EXPECT_EQ(anim->CurrentFrame(), 2);
  // Moving on gives frame 1 its own object again and parks the base's object under frame 2's name.
  EXPECT_EQ(Shown(), (std::vector<TextureObject_t*>{two, mOne, mBase}));
  TexAnimMgr::Update(0.76f);
  EXPECT_EQ(anim->CurrentFrame(), 0);
  EXPECT_EQ(Shown(), (std::vector<TextureObject_t*>{mBase, mOne, two})) << "every name has its own again";
}

TEST_F(TexAnimTest, RemovingTheTexturePutsItsBaseBackAndGivesTheFramesBack) {
  TexAnimMgr::AddTexRom(mRecord);
  // 0.6 s is past the base's 0.5 s, so the texture is removed while the names are swapped and the
  // removal has to undo that.
  TexAnimMgr::Update(0.6f);
  ASSERT_EQ(_glTextureManager_Find(kWater), mOne);
  TexAnimMgr::RemoveTexRom(kWater);
  EXPECT_EQ(Shown(), (std::vector<TextureObject_t*>{mBase, mOne, nullptr}));
  // Frame 2's entry is given back too, although its texture object never arrived.
  EXPECT_EQ(sReleased, (std::vector<u32>{kFrame1, kFrame2}));
  EXPECT_EQ(TexAnimMgr::Find(kWater), nullptr);
  EXPECT_EQ(TexAnimMgr::FindAnim(kWater), nullptr);
  TexAnimMgr::RemoveTexRom(kWater);  // twice: nothing
  EXPECT_EQ(sReleased.size(), 2u);
}

// A frame's texture removed while the animation shows it (its entry flushed
// or given back): the frame's name holds the base's object then (or, while
// the next frame is late, the object the base's name shows too). The
// removal deletes the frame's own object: the base's name gets its own
// again and keeps it until the frame is back.
TEST_F(TexAnimTest, AFrameRemovedWhileShownLeavesTheBaseItsOwnObject) {
  const struct {
    const char* what;
    bool secondLate;
  } cases[] = {{"frame 1 on screen", false}, {"frame 1 held while frame 2 is late", true}};
  TexRom frame = {};
  frame.name = kFrame1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TexAnimMgr::AddTexRom(mRecord);
    TexAnimMgr::Update(0.6f);
    // 0.3 s is more than frame 1's 0.25 s, so frame 2 falls due; having no object, it leaves frame
    // 1 held.
    if (c.secondLate) TexAnimMgr::Update(0.3f);
    ASSERT_EQ(TexAnimMgr::FindAnim(kWater)->CurrentFrame(), 1);
    ASSERT_EQ(_glTextureManager_Find(kWater), mOne);

    GL_RemoveTex(&frame, kFrame1);
    EXPECT_EQ(Shown(), (std::vector<TextureObject_t*>{mBase, nullptr, nullptr}));
    EXPECT_EQ(TexAnimMgr::FindAnim(kWater)->CurrentFrame(), 0);
    // The base's 0.5 s run out again, but frame 1's name has no object now, so the base stays for
    // another turn.
    TexAnimMgr::Update(0.6f);
    EXPECT_EQ(_glTextureManager_Find(kWater), mBase) << "no frame 1 to show";

    // The removal deleted the old object, so mOne must point at the new one before it is compared
    // again, here and in the next pass.
    mOne = _glTextureObject_New(kFrame1);
    TexAnimMgr::Update(0.6f);
    EXPECT_EQ(Shown(), (std::vector<TextureObject_t*>{mOne, mBase, nullptr})) << "frame 1 back";
    TexAnimMgr::RemoveTexRom(kWater);
  }
}

TEST_F(TexAnimTest, WithoutStreamsTheFramesAreCountedButNeverAskedFor) {
  // Has to come before AddTexRom, which is where the frames are asked for.
  TexAnimMgr::SetFrameStreams(nullptr);
  // Slots 2 and 3 stay empty, so the count must step over a gap: the base and slots 0, 1 and 4
  // make 4.
  mRecord->frames[4] = TexRomFrame{0.1f, 0x3A7E0015};
  TexAnimMgr::AddTexRom(mRecord);
  const TexRomAnimHelper* anim = TexAnimMgr::FindAnim(kWater);
  EXPECT_EQ(anim->FrameCount(), 4);
  for (u32 slot = 0; slot < TEXROM_NUM_FRAMES; ++slot) EXPECT_EQ(anim->FrameEntry(slot), nullptr) << slot;
  EXPECT_TRUE(sAcquired.empty());
}

}  // namespace
