// Rigs written from their text form and loaded as the game loads a dataset.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "character/animtrack.h"
#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/datasetfixups.h"
#include "character/limbs.h"
#include "character/skin_4.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "tests/character/anim_fixture.h"
#include "tests/core/nameid.h"
#include "tools/discwriter/rigtext.h"
#include "tools/discwriter/rigwriter.h"

namespace {

using testnames::Id;

// The tests take a rig from text through the parser and the writer to a dataset image, load that
// image with the character fixers installed, and look its records up by type and name id. One
// follows a sound rig as far as skinned vertices; another damages the parsed rig, so that the
// loader and not the parser has to refuse it. The parser's own messages and defaults are tested
// without a dataset. A text file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class RigTest : public testing::Test {
 protected:
  void SetUp() override {
    // The heaps come first, as Load allocates from them, and the fixers must be in place before
    // Load runs Dataset_Fixup.
    Mem_InitCoreHeaps();
    Character_InstallDatasetFixers();
  }
  void TearDown() override {
    // Null when a test stopped before its Load, for instance on a parse error.
    if (mDataset != nullptr) Dataset_Delete(mDataset);
  }

  // Loads and fixes up the image as the database does.
  Dataset* Load(const std::vector<u8>& image, const char* name) {
    // The image is const and the callers pass a temporary, while the dataset is used long after
    // the call, so the bytes go into an aligned block of their own that the fixup may change in
    // place.
    auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_128));
    std::memcpy(block, image.data(), image.size());
    mDataset = Dataset_New();
    EXPECT_TRUE(Dataset_NewROM(mDataset, block, static_cast<u32>(image.size()), name));
    Dataset_Fixup(mDataset, nullptr);
    return mDataset;
  }

  // Holds one dataset for TearDown to delete, so a test calls Load once.
  Dataset* mDataset = nullptr;
};

TEST_F(RigTest, TheSampleRigLoadsAndPoses) {
  discwriter::Rig rig;
  std::string error;
  ASSERT_TRUE(discwriter::ParseRigText(ReadText(BRISVANE_TEST_DATA "/character/arm.rig"), &rig, &error)) << error;
  Dataset* dataset = Load(discwriter::RigDatasetBytes(rig), "arm.wii");

  const auto* skeleton = static_cast<BoneArray*>(Dataset_Find(dataset, DATASET_BONES, Id("arm")));
  const auto* anim = static_cast<SkelAnim*>(Dataset_Find(dataset, DATASET_SKELANIM, Id("bend")));
  const auto* path = static_cast<AnimTrack*>(Dataset_Find(dataset, DATASET_ANIMTRACK, Id("path")));
  const auto* limbs = static_cast<Limbs*>(Dataset_Find(dataset, DATASET_LIMBS, Id("arm limbs")));
  const auto* skin = static_cast<Skin4Rom*>(Dataset_Find(dataset, DATASET_SKIN4ROM, Id("arm skin")));
  // Stops here if a lookup gave null, since the lines below read through these pointers.
  ASSERT_TRUE(skeleton && anim && path && limbs && skin);

  EXPECT_EQ(BoneArray_NumBones(skeleton), 3);
  EXPECT_EQ(skeleton->maxBones, 4);
  EXPECT_EQ(BoneArray_NumMarkers(skeleton), 1);
  EXPECT_EQ(SkelAnim_NumAnims(anim), 2);
  // One second of animation, in units of 4800 to the second; the pose below is taken at this very
  // end.
  EXPECT_FLOAT_EQ(SkelAnim_Duration(anim), 4800);
  ASSERT_NE(SkelAnim_Notetrack(anim), nullptr);
  EXPECT_EQ(SkelAnim_Notetrack(anim)->keyType, ANIMKEY_NOTE);
  EXPECT_TRUE(path->flags & ANIMTRACK_FLAG_PREPARED);
  // The text form asks for 12 values on such a key (see the splv case in the fault table), and the
  // key's time makes 13 words.
  EXPECT_EQ(path->keyWords, 13) << "splv keys with normals";
  EXPECT_EQ(Limbs_NumLimbs(limbs), 1);
  // A limb whose mesh is not found still loads, with a null mesh, so whoever draws limbs must
  // allow for that.
  EXPECT_EQ(Limbs_Limb(limbs, 0)->mesh.get(), nullptr) << "the dataset has no mesh \"hand\"";
  EXPECT_TRUE(Limbs_CheckBones(limbs, BoneArray_NumBones(skeleton)));
  EXPECT_EQ(Skin4Rom_NumVertices(skin), 2u);

  // Bent at the elbow after one second: the forearm turned a quarter and the
  // upper arm risen by one.
  BoneArray* pose = BoneArray_Clone(skeleton);
  const short translation[3] = {-1, 1, 0};
  u16 cursors[9] = {};
  BoneArray_Animate(pose, anim, translation, 4800, cursors);
  Mtx_t bones[3];
  BoneArray_MakeMtx(pose, 0, bones, nullptr);
  // Row 3 of a bone's matrix is its origin, here the elbow, and row 0 is its x axis, which the
  // quarter turn points along -y.
  EXPECT_TRUE(animtest::VNear(V_t{bones[2].m[3][0], bones[2].m[3][1], bones[2].m[3][2]}, {1, 2, 0}));
  EXPECT_TRUE(animtest::VNear(V_t{bones[2].m[0][0], bones[2].m[0][1], bones[2].m[0][2]}, {0, -1, 0}));

  Mtx_t bind[3];
  // Made from the resting skeleton, not from the pose: skinning undoes the rest matrix and then
  // applies the posed one, so with posed matrices in both places the vertices would not move.
  BoneArray_MakeInvMtx(skeleton, bind);
  Skin4* skinned = Skin4_New(skin, bind, 3, 2);
  ASSERT_NE(skinned, nullptr);
  V_t pos[2];
  Skin4_Xform(skinned, 3, bones, pos, nullptr);
  EXPECT_TRUE(animtest::VNear(pos[0], {0.5f, 2, 0})) << "rides the upper arm";
  // The elbow at (1, 2, 0) plus half a unit along the forearm's turned x axis (0, -1, 0) gives (1,
  // 1.5, 0).
  EXPECT_TRUE(animtest::VNear(pos[1], {1, 1.5f, 0})) << "rides the forearm";
  // The skin and the pose were made by the test and are deleted by it; the records they came from
  // go with the dataset in TearDown.
  Skin4_Delete(skinned);
  BoneArray_Delete(pose);
}

// Outside input: a refused record is reported with its file and emptied.
TEST_F(RigTest, BadRecordsAreRefusedNamingTheirFile) {
  // The rig is parsed while sound and damaged afterwards, because the parser would itself turn
  // down a rotation track of vectors or a parent that has not come yet.
  discwriter::Rig rig;
  std::string error;
  ASSERT_TRUE(discwriter::ParseRigText(ReadText(BRISVANE_TEST_DATA "/character/arm.rig"), &rig, &error)) << error;
  // A bone's parent must have a lower index than the bone, so that one pass in order finds each
  // parent done; bone 1 under bone 2 breaks this.
  rig.skeletons[0].bones[1].parent = 2;                                   // after its child
  rig.animations[0].entries[0].rot.emplace(discwriter::AnimTrackWriter(ANIMKEY_LINV));  // rotations of vectors
  rig.tracks.push_back({"broken", discwriter::AnimTrackWriter(6)});        // no such key type

  // Only the load is captured, and the text is fetched before the first EXPECT, so that failure
  // messages are not swallowed.
  testing::internal::CaptureStderr();
  Dataset* dataset = Load(discwriter::RigDatasetBytes(rig), "rigs/bad.wii");
  const std::string log = testing::internal::GetCapturedStderr();
  // The numbers are the record types under which the lookups below find the same three names. Each
  // line is searched for by itself, so their order and other output do not matter.
  for (const auto& [name, type] : {std::pair{"arm", 12}, std::pair{"bend", 13}, std::pair{"broken", 9}}) {
    char line[96];
    std::snprintf(line, sizeof line, "rigs/bad.wii: record %08x of type %d is refused", Id(name), type);
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  }
  // A refused record can still be found, so a lookup does not give null; its counts are zero
  // instead, and a loop over its bones or tracks does nothing.
  const auto* skeleton = static_cast<BoneArray*>(Dataset_Find(dataset, DATASET_BONES, Id("arm")));
  EXPECT_EQ(BoneArray_NumBones(skeleton), 0);
  EXPECT_EQ(skeleton->maxBones, 0);
  const auto* anim = static_cast<SkelAnim*>(Dataset_Find(dataset, DATASET_SKELANIM, Id("bend")));
  EXPECT_EQ(SkelAnim_NumAnims(anim), 0);
  EXPECT_EQ(SkelAnim_Notetrack(anim), nullptr);
  const auto* broken = static_cast<AnimTrack*>(Dataset_Find(dataset, DATASET_ANIMTRACK, Id("broken")));
  // A refused track is told by the missing flag, which a sound one such as "path" above carries.
  EXPECT_FALSE(broken->flags & ANIMTRACK_FLAG_PREPARED);
}

TEST(RigTextTest, FaultsAreReportedWithTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"skeleton s\n bone \"no such bone\" root\nend", "line 2: 'no such bone' is not a bone type name"},
      {"skeleton s\n bone spine parent pelvis\nend", "line 2: skeleton 's' has no bone 'pelvis'"},
      {"skeleton s\n bone root root\n bone root root\nend", "line 3: bone 'root' comes twice"},
      {"skeleton s\n bone root root", "line 2: the block has no 'end'"},
      {"animation a\n track root rot linv\nend", "line 2: a rotation track takes a quaternion key type"},
      {"animation a\n track root pos linv\n key 0 1 2\nend", "line 3: a key of this type takes 3 values"},
      {"animation a\n key 0 1 2 3\nend", "line 2: 'key' comes before any track"},
      {"track t linq14\n key 100 0 0 0 1\nend", "line 2: a linq14 key's time must be a whole frame"},
      {"track t note\n note 0 named nonsense\nend", "line 2: 'nonsense' is not a named note"},
      {"track t splv normals\n key 0 1 2 3 4 5 6 7 8 9\nend", "line 2: a key of this type takes 12 values"},
      {"track t linv normals\nend", "line 1: only splv keys carry normals"},
      {"skeleton s\n bone root root\nend\nskin k skeleton s mode 3\n vertex pos 0 0 0 bones root 1 root 0\nend",
       "line 6: modes 3 and 4 take an even number of vertices"},
      {"skin k skeleton nobody mode 5\nend", "line 1: no skeleton 'nobody' comes before"},
      {"skeleton s\n bone root root\nend\nskin k skeleton s mode 8\nend", "line 4: a skin's mode is 3, 4, 5 or 6"},
      {"skeleton \"unfinished\nend", "line 1: a quoted word does not end"},
      {"mesh m\nend", "line 1: 'mesh' is not a block"},
      // Looks: colours named before use, shapes sized within their ranges.
      {"look l skeleton nobody\nend", "line 1: no skeleton 'nobody' comes before"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2\nend", "line 5: missing a whole number"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 256\nend",
       "line 5: '256' is not a whole number up to 255"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3 4 5 6\nend", "line 5: 'alt R G B' is expected"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n colour c 4 5 6\nend",
       "line 6: the look has a colour 'c' already"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n tube root radius 0.1 colour c\nend",
       "line 5: the look has no colour 'c'"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n tube pelvis radius 0.1 colour c\nend",
       "line 6: skeleton 's' has no bone 'pelvis'"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n tube root colour c\nend",
       "line 6: a tube needs its radius"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n box root at 0 0 0 colour c\nend",
       "line 6: a box needs its size"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n box root size 1 1 1\nend",
       "line 6: a shape needs its colour"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n tube root radius 0 colour c\nend",
       "line 6: a length of 0.001000 to 2.000000 metres is expected"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n tube root radius nan colour c\nend",
       "line 6: a length of 0.001000 to 2.000000 metres is expected"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n box root size 1 1 1 at 0 5 0 colour c\nend",
       "line 6: a box lies within 4 metres of its bone"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n box root size 1 1 1 colour c levels 0\nend",
       "line 6: a shape is drawn by 1 to 4 levels of detail"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n tube root radius 1 round colour c\nend",
       "line 6: 'round' is not an option of a tube"},
      {"skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\nend", "line 6: a look needs a colour and a shape"},
  };
  for (const auto& c : cases) {
    // A new rig for each text, so that a skeleton from an earlier case cannot satisfy a "comes
    // before" rule.
    discwriter::Rig rig;
    std::string error;
    EXPECT_FALSE(discwriter::ParseRigText(c.text, &rig, &error)) << c.text;
    // True only if the message starts with the expected text; it may go on after it, so the table
    // can leave out the tail.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

// A tube's options come in any order: its taper is its end's radius
// whichever of the two is written first, and without one it ends as wide as
// it starts.
TEST(RigTextTest, ATubesOptionsComeInAnyOrder) {
  // The second case is the one that catches a radius copied to the end as soon as it is read: 0.22
  // would then replace the taper's 0.18. The last has no taper, so the end takes the radius, 0.2.
  const struct {
    const char* options;
    float radius;
    float endRadius;
  } cases[] = {
      {"radius 0.22 taper 0.18 colour c", 0.22f, 0.18f},
      {"taper 0.18 radius 0.22 colour c", 0.22f, 0.18f},
      {"colour c taper 0.1 length 0.3 radius 0.2", 0.2f, 0.1f},
      {"colour c radius 0.2", 0.2f, 0.2f},
  };
  for (const auto& c : cases) {
    const std::string text =
        std::string("skeleton s\n bone root root\nend\nlook l skeleton s\n colour c 1 2 3\n tube root ") + c.options +
        "\nend\n";
    discwriter::Rig rig;
    std::string error;
    ASSERT_TRUE(discwriter::ParseRigText(text, &rig, &error)) << c.options << ": " << error;
    // The counts are asserted because the lines below index the first look and its first shape.
    ASSERT_EQ(rig.looks.size(), 1u);
    ASSERT_EQ(rig.looks[0].shapes.size(), 1u);
    EXPECT_FLOAT_EQ(rig.looks[0].shapes[0].radius, c.radius) << c.options;
    EXPECT_FLOAT_EQ(rig.looks[0].shapes[0].endRadius, c.endRadius) << c.options;
  }
}

}  // namespace
