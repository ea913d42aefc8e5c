// The character model over the written walker: levels of detail, meshes
// waiting for their textures, capsules, skins, palette blends and damage
// characters.
#include "character/character.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "character/bonearray.h"
#include "character/skelbone.h"
#include "core/db.h"
#include "core/snipheap.h"
#include "render/core/texrom.h"
#include "tests/character/walker_fixture.h"
#include "tools/discwriter/rigtext.h"

namespace {

using namespace animtest;

// Checks a walker character from the outside: each test builds one through the fixture's Make,
// moves it on with Frames where a result needs a frame to appear, then reads the state back
// through its accessors. The characters stay with the fixture in mCharacters until it lets them
// go, so data a test supplies itself has to outlive them. Textures, descriptors and palettes are
// looked up by name id in shared tables, which is why the palette test keeps a copy of the bytes
// before it changes them.
class CharacterModelTest : public WalkerTest {};

TEST_F(CharacterModelTest, LevelsAreBuiltOnlyWhereTheDescriptorHasThem) {
  Character* walker = Make();
  EXPECT_TRUE(walker->HasLevel(0));
  EXPECT_TRUE(walker->HasLevel(1));
  EXPECT_FALSE(walker->HasLevel(2));  // the walker has two levels
  walker->SetLod(1);
  Frames(walker, 1);
  EXPECT_EQ(walker->GetLod(), 1);
  EXPECT_EQ(walker->GetMatricesLod(), 1);
  // SetLod is only a request that a frame takes up, so each level is read after Frames. A level
  // that was not built leaves the current one, here 1, in force.
  walker->SetLod(2);  // never built: the request is dropped
  Frames(walker, 1);
  EXPECT_EQ(walker->GetLod(), 1);

  // The copy still carries the names of level 1, so the cleared uselod flag alone keeps that level
  // from being built.
  CharacterDesc single = *mDesc;
  single.uselod = 0;
  Character* plain = Make(0, &single);
  EXPECT_TRUE(plain->HasLevel(0));
  EXPECT_FALSE(plain->HasLevel(1));
  plain->SetLod(1);
  Frames(plain, 1);
  EXPECT_EQ(plain->GetLod(), 0);
  // The request itself also falls back to 0, so no impossible level stays pending for later
  // frames.
  EXPECT_EQ(plain->GetRequestedLod(), 0);
}

TEST_F(CharacterModelTest, AMeshIsHiddenWhileItsSkinTextureStreams) {
  gHeldTextures = {IdOf("walker_skin")};
  Character* waiting = Make(0);
  // A missing texture does not hold back loading: the character counts as loaded, and only the
  // null mesh and the unresolved flag show that something is still awaited.
  EXPECT_EQ(waiting->IsLoaded(), 1);
  EXPECT_EQ(waiting->GetMesh(0), nullptr);
  EXPECT_EQ(waiting->IsSavedTexResolved(), 0);
  Character* ready = Make(1);  // the other skin is there
  EXPECT_NE(ready->GetMesh(0), nullptr);
  EXPECT_EQ(ready->IsSavedTexResolved(), 1);
}

TEST_F(CharacterModelTest, SkinningFlipsBetweenTwoBuffers) {
  Character* walker = Make();
  ASSERT_NE(walker->GetVertexBuffer(0), nullptr);
  ASSERT_NE(walker->GetVertexBuffer(1), nullptr);
  const int first = walker->GetVertexBufferIndex();
  Frames(walker, 1);
  // The index flips once for each skinned frame, so one frame changes it and a second brings it
  // back to where it began.
  EXPECT_NE(walker->GetVertexBufferIndex(), first);
  Frames(walker, 1);
  EXPECT_EQ(walker->GetVertexBufferIndex(), first);
  // Nothing skins while bones are skipped.
  const Mtx_t world = IdentityMtx();
  // The last argument skips the bones. The buffer index then stays put, and a matrices level of -1
  // says that no level's matrices are current.
  walker->Update(&world, 0.1f, 0.0f, 1);
  EXPECT_EQ(walker->GetVertexBufferIndex(), first);
  EXPECT_EQ(walker->GetMatricesLod(), -1);
}

TEST_F(CharacterModelTest, CapsulesRideOnTheirBones) {
  Character* walker = Make();
  Frames(walker, 1);  // bind pose: the head's origin is at (0, 1.65, 0)
  // The nines make it visible if a call leaves the output unwritten, which matters for the missing
  // capsule below, where zeros are expected.
  V_t at{9, 9, 9};
  walker->GetCapsulePosition(&at, 2);  // head: half its length along its third axis
  EXPECT_NEAR(at.x, 0.0f, 1e-5f);
  EXPECT_NEAR(at.y, 1.65f, 1e-5f);
  EXPECT_NEAR(at.z, 0.15f, 1e-5f);
  walker->GetCapsulePosition(&at, 3);  // no leg capsules
  EXPECT_EQ(at.x, 0.0f);
  EXPECT_EQ(at.y, 0.0f);
  EXPECT_EQ(at.z, 0.0f);

  // A character standing at x = 10: a segment across the head's capsule
  // 0.1 above its axis hits; 0.2 above it misses (radius 0.15).
  Mtx_t world = IdentityMtx();
  // Translation sits in the fourth row of the matrix. The capsule test takes the world matrix
  // separately, so the segment is given around x = 10 while the pose stays at the origin.
  world.m[3][0] = 10.0f;
  f32 t = -1;
  int zone = -1;
  V_t normal{};
  V_t from{9.0f, 1.75f, 0.1f}, to{11.0f, 1.75f, 0.1f};
  ASSERT_EQ(walker->IntersectSegmentCapsules(&world, &from, &to, &t, &zone, &normal), 1);
  EXPECT_EQ(zone, 2);
  // The segment runs from x = 9 to x = 11, so t = 0.5 is x = 10, the point closest to the
  // capsule's axis. It is not the entry point, which would come earlier, near t = 0.44.
  EXPECT_NEAR(t, 0.5f, 1e-4f);
  EXPECT_NEAR(normal.y, 1.0f, 1e-4f);  // from the axis up to the segment
  from.y = to.y = 1.85f;
  EXPECT_EQ(walker->IntersectSegmentCapsules(&world, &from, &to, &t, &zone, &normal), 0);
}

TEST_F(CharacterModelTest, BonesByTypeAtTheFlatLevelAreLevelTwos) {
  // A third skeleton gives the walker a level 2, which the flat level 3
  // shares.
  discwriter::Rig rig;
  std::string error;
  ASSERT_TRUE(discwriter::ParseRigText(ReadText(std::string(BRISVANE_TEST_DATA) + "/character/walker.rig"), &rig,
                                       &error));
  // Renaming the parsed skeleton is what turns it into the walker's level 2. The dataset has to be
  // registered before Make, because levels are settled when the character is created.
  rig.skeletons[0].name = "walker_lod2";
  rig.animations.clear();
  DatabaseDataset level2(discwriter::RigDatasetBytes(rig), "walker_lod2.ds");
  Character* walker = Make();
  ASSERT_TRUE(walker->HasLevel(2));
  walker->SetLod(CHARACTER_FLAT_LOD);
  Frames(walker, 1);
  ASSERT_EQ(walker->GetLod(), CHARACTER_FLAT_LOD);
  const Mtx_t* head = walker->GetBoneByType(SkelBone_StringToType("head"));
  ASSERT_NE(head, nullptr);
  // The flat level has no matrices of its own to point at, so the pointer must fall inside level
  // 2's array: from its first matrix up to, but not including, the one past its last bone.
  EXPECT_GE(head, walker->GetBoneMtx(2));
  EXPECT_LT(head, walker->GetBoneMtx(2) + BoneArray_NumBones(walker->GetPose(2)));
  EXPECT_EQ(walker->GetBoneByType(SkelBone_StringToType("tail")), nullptr);
  // The dataset is a local and is destroyed when the test body ends, before the fixture.
  // Characters left in mCharacters would outlive the skeleton they use.
  mCharacters.clear();  // before the dataset goes
}

TEST_F(CharacterModelTest, TextureIndicesOutsideTheSkinsAreIgnored) {
  Character* walker = Make(0);
  ASSERT_NE(walker->GetTexOverride(0), nullptr);
  EXPECT_EQ(walker->GetTexOverride(0)->NameId(), IdOf("walker_skin"));
  // ChangeTextureIndex counts from 1 while GetSkinIndex counts from 0, so 2 picks skin 1. The bad
  // values below include 0 and 3, the two just outside the valid range.
  walker->ChangeTextureIndex(2);
  EXPECT_EQ(walker->GetSkinIndex(), 1);
  EXPECT_EQ(walker->GetTexOverride(0)->NameId(), IdOf("walker_skin_alt"));
  for (int bad : {0, 3, -1, 100}) {
    testing::internal::CaptureStderr();
    walker->ChangeTextureIndex(bad);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not one of its 2 skins"), std::string::npos) << bad;
    EXPECT_EQ(walker->GetSkinIndex(), 1);
    EXPECT_EQ(walker->GetTexOverride(0)->NameId(), IdOf("walker_skin_alt"));
  }
}

TEST_F(CharacterModelTest, ARandomSkinAndAnIndexPastTheSkins) {
  // An index past the skins falls back to skin 0, while -1 asks for a random one, so either of the
  // two is accepted.
  EXPECT_EQ(Make(5)->GetSkinIndex(), 0);
  const int chosen = Make(-1)->GetSkinIndex();
  EXPECT_TRUE(chosen == 0 || chosen == 1);
}

TEST_F(CharacterModelTest, PaletteBlendCopiesTheNamedSection) {
  Character* walker = Make(0);  // wears walker_skin
  TexRom* skin = DB_GetTex(IdOf("walker_skin"));
  TexRom* alt = DB_GetTex(IdOf("walker_skin_alt"));
  ASSERT_NE(skin, nullptr);
  ASSERT_NE(alt, nullptr);
  // The blend writes into the texture's own palette, so the old bytes must be copied out, not just
  // pointed at.
  std::vector<u8> before(TexRom_Palette(skin), TexRom_Palette(skin) + TEXROM_PALETTE_BYTES);
  const u8* altPalette = TexRom_Palette(alt);

  // The arguments are the worn texture, the texture that supplies the colours, and the section's
  // name. Copying a palette onto itself succeeds and changes nothing.
  EXPECT_EQ(walker->BlendTexture(IdOf("walker_skin"), IdOf("walker_skin"), IdOf("walker_skin_alt")), 1);
  EXPECT_EQ(std::memcmp(before.data(), TexRom_Palette(skin), before.size()), 0);
  // A texture the walker does not wear, and a section that does not exist.
  EXPECT_EQ(walker->BlendTexture(IdOf("walker_skin_alt"), IdOf("walker_skin"), IdOf("walker_skin_alt")), 0);
  EXPECT_EQ(walker->BlendTexture(IdOf("walker_skin"), IdOf("walker_skin_alt"), IdOf("nosection")), 0);
  EXPECT_EQ(std::memcmp(before.data(), TexRom_Palette(skin), before.size()), 0);

  int first = -1, num = -1;
  ASSERT_EQ(walker->GetPaletteSection(IdOf("walker_skin_alt"), first, num), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(num, 2);
  ASSERT_EQ(walker->BlendTexture(IdOf("walker_skin"), IdOf("walker_skin_alt"), IdOf("walker_skin_alt")), 1);
  const u8* now = TexRom_Palette(skin);
  // The palette holds two tables of two-byte entries, the second starting TEXROM_PALETTE_ENTRIES *
  // 2 bytes in. The section covers entries 1 and 2, so entries 0 and 3 show that nothing spills
  // over either edge.
  for (u32 table : {0u, TEXROM_PALETTE_ENTRIES * 2}) {
    for (u32 entry = 0; entry < 4; ++entry) {
      const u32 at = table + 2 * entry;
      const bool copied = entry == 1 || entry == 2;
      EXPECT_EQ(now[at], copied ? altPalette[at] : before[at]) << entry;
      EXPECT_EQ(now[at + 1], copied ? altPalette[at + 1] : before[at + 1]) << entry;
    }
  }
  // Entries 1 and 2 are bytes 2 to 5. If both textures had the same colours there, the loop above
  // would pass without any copy.
  EXPECT_NE(std::memcmp(before.data() + 2, altPalette + 2, 4), 0);  // the stripes really differ
}

// Whichever allocation fails, the character is refused with a message or
// made without the part that failed, and one that is made can be used.
TEST_F(CharacterModelTest, AFullHeapRefusesTheCharacterInsteadOfCrashing) {
  int refused = 0;
  for (u32 n = 1; n <= 40; ++n) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Mem_FailAllocation(n);
    Character* c = Character::Create(mDesc, static_cast<int>(mDesc->defaultAnimTable.get()), nullptr, nullptr, 0);
    // The failure is switched off before the character is used, so that only allocations made
    // during Create are put to the test.
    Mem_FailAllocation(0);
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    if (c == nullptr) {
      ++refused;
      EXPECT_NE(log.find("Character walker: no memory for the character; it is refused"), std::string::npos) << log;
      continue;
    }
    Adopt(c)->Loaded();
    Frames(c, 2);
  }
  // Without this, the loop would also pass if no allocation had ever failed.
  EXPECT_GT(refused, 0);
}

class DamageTest : public WalkerTest {
 protected:
  // The constructor runs before SetUp, so the extra descriptor is in place by the time the fixture
  // reads its text. Its skins are listed in the walker's own order, which is what lets an index
  // carry over.
  DamageTest() {
    mMoreDescriptors =
        "<character name=\"hurtable\" mesh=\"walker\" skeleton=\"walker\" defaultanimtable=\"walker\">\n"
        "  <skin name=\"walker_skin\" group=\"0\"/>\n"
        "  <skin name=\"walker_skin_alt\" group=\"0\"/>\n"
        "  <damage character=\"walker\"/>\n"
        "</character>\n";
  }
};

TEST_F(DamageTest, ADamageCharacterKeepsTheSkinWhenTheSkinsMatch) {
  EXPECT_EQ(Make()->CreateDamageCharacter(), nullptr);  // the walker has no damage rows
  const auto* hurtable = static_cast<const CharacterDesc*>(
      DescMgr::FindID(static_cast<int>(IdOf("hurtable")), static_cast<int>(kCharacterDescTypeId)));
  ASSERT_NE(hurtable, nullptr);
  Character* whole = Make(1, hurtable);
  Character* damaged = Adopt(whole->CreateDamageCharacter());
  ASSERT_NE(damaged, nullptr);
  // The damage row names the walker, so the new character uses the walker's descriptor and keeps
  // skin 1 from the whole one.
  EXPECT_EQ(damaged->GetDesc(), mDesc);
  EXPECT_EQ(damaged->GetSkinIndex(), 1);
  EXPECT_EQ(damaged->IsLoaded(), 1);
}

}  // namespace
