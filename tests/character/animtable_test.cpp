// Animation tables: the descriptor rows, lookups with their fallbacks and
// random choice, the move classes and transitions, and the manager's tables,
// masks and bone translations.
#include "character/animtable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/animtabledesc.h"
#include "character/animtablemgr.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "tests/character/anim_fixture.h"
#include "tests/core/nameid.h"
#include "tools/discwriter/descwriter.h"

namespace {

using animtest::BoneType;
using discwriter::RigBone;
using discwriter::RigSkeleton;

using testnames::Id;

// An unknown name gives 0, the default move, so a misspelt name here wouldn't fail by itself; it
// would quietly test the default move.
int Move(const char* name) { return AnimTable::ParseMoveFromCrc32(static_cast<int>(Id(name))); }

// Gives each test fresh descriptor and table managers. Tests load descriptors from text with Load,
// then reach them raw through Desc or as a built table through Table.
class AnimTableTest : public testing::Test {
 protected:
  // The order matters: the heaps come first, the descriptor types must be registered before any
  // text is loaded, and tables are built from loaded descriptors.
  void SetUp() override {
    Mem_InitCoreHeaps();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(AnimTableDesc_Register());
    AnimTableMgr::Create();
    // A constant seed makes the std::rand sequence the same for each test, whatever ran before it.
    std::srand(7);
  }
  void TearDown() override {
    // Reverse of SetUp: the tables go before the descriptors they were built from.
    AnimTableMgr::Destroy();
    DescMgr::Destroy();
  }

  // Wraps the records in the root element the reader expects. A failed assertion here leaves only
  // this helper, so the calling test carries on and fails at its first lookup.
  static void Load(const std::string& records) {
    const std::string text = "<descriptors>\n" + records + "</descriptors>\n";
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "anim.ddf"), 1);
  }
  static const AnimTableDesc* Desc(const char* name) {
    // The cast relies on the type id in the search, which keeps a record of another type with the
    // same name from being returned.
    return static_cast<const AnimTableDesc*>(DescMgr::FindName(name, static_cast<int>(kAnimTableDescTypeId)));
  }
  // Asking is what builds the table the first time; later asks return the same one, and an unknown
  // name gives null.
  static AnimTable* Table(const char* name) { return AnimTableMgr::GetAnimTable(static_cast<int>(Id(name))); }
};

// A skeleton of the given bone types, each a child of the one before.
RigSkeleton Skeleton(const std::vector<const char*>& types) {
  RigSkeleton skeleton;
  for (const char* type : types) {
    // The parent index is taken before the bone is added: the first bone gets -1, no parent, the
    // second 0, and so on down the chain.
    skeleton.bones.push_back(RigBone{BoneType(type), static_cast<int>(skeleton.bones.size()) - 1, {0, 0, 0, 1}, {}, {1, 1, 1}});
  }
  return skeleton;
}

TEST_F(AnimTableTest, RowsAreReadWithTheirDefaultsAndBlendTimesBecomeRates) {
  Load(
      "<animtable name=\"hero\">\n"
      "  <set move=\"walkfwd\" mood=\"afraid\" anim=\"walk_scared\" maskanim=\"arms\" mask=\"upper\" velocity=\"1.5\""
      " blendtime=\"6\" randomrekick=\"true\" maskaiming=\"1\"/>\n"
      "  <set move=\"flyaway\" mood=\"grumpy\" anim=\"fallback\" blendtime=\"0\"/>\n"
      "  <set move=\"idle\" mask=\"upper\"/>\n"
      "  <unknown/>\n"
      "</animtable>\n");
  const AnimTableDesc* desc = Desc("hero");
  ASSERT_NE(desc, nullptr);
  // Four elements go in and two rows come out: the idle row has no animation, and the unknown
  // element is passed over. Must hold before rows[1] is read.
  ASSERT_EQ(desc->count, 2u) << "the row without an animation is skipped";
  const AnimTableRow& walk = desc->rows[0];
  EXPECT_EQ(walk.move, 5);
  EXPECT_EQ(walk.mood, 2);
  EXPECT_EQ(walk.anim, Id("walk_scared"));
  EXPECT_EQ(walk.maskAnim, Id("arms"));
  EXPECT_EQ(walk.mask, Id("upper"));
  EXPECT_FLOAT_EQ(walk.velocity, 1.5f);
  // Blend time is given in frames and stored as a rate per second: 30 / 6 = 5.
  EXPECT_FLOAT_EQ(walk.blendRate, 5.0f) << "6 frames of 1/30 s: 0.2 s";
  // Flags accept both "true" and "1".
  EXPECT_EQ(walk.randomRekick, 1);
  EXPECT_EQ(walk.maskAiming, 1);
  const AnimTableRow& other = desc->rows[1];
  EXPECT_EQ(other.move, 0) << "an unknown move counts as default";
  // An unknown mood name falls back to mood 0 in the same way as an unknown move.
  EXPECT_EQ(other.mood, 0);
  EXPECT_FLOAT_EQ(other.velocity, 1.0f);
  // A blend time of 0 is stored as rate 0, not as a division by zero.
  EXPECT_FLOAT_EQ(other.blendRate, 0.0f);
  EXPECT_EQ(other.mask, 0u);
}

TEST_F(AnimTableTest, RowsBeyondSeventyAreIgnoredAndABinaryCountIsCut) {
  std::string rows;
  // Five more than the 70 rows a descriptor holds; the text reader stops storing there instead of
  // writing past the array.
  for (int i = 0; i < 75; ++i) rows += "<set move=\"idle\" anim=\"a" + std::to_string(i) + "\"/>\n";
  Load("<animtable name=\"many\">\n" + rows + "</animtable>\n");
  EXPECT_EQ(Desc("many")->count, 70u);

  AnimTableDesc forged{};
  // A binary record arrives as it was written, so its count hasn't been limited by the text
  // reader. The fix-up has to cut it before anything loops over the rows.
  forged.count = 5000;
  for (AnimTableRow& row : forged.rows) row.anim = Id("forged");
  discwriter::DescFileWriter writer;
  writer.Add("forged", "animtable", 0, forged);
  // LoadFile is given a modifiable buffer, so the writer's bytes are copied; the copy lives until
  // the test ends.
  std::vector<char> file(writer.Bytes().begin(), writer.Bytes().end());
  ASSERT_EQ(DescMgr::LoadFile(file.data(), static_cast<int>(file.size()), "forged.ddf"), 1);
  testing::internal::CaptureStderr();
  DescMgr::Fixup();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("claims 5000 rows"), std::string::npos);
  EXPECT_EQ(Desc("forged")->count, 70u);
  // The count is already 70 by now, so running the fix-up again must leave it there.
  DescMgr::Fixup();
  EXPECT_EQ(Desc("forged")->count, 70u) << "a second fix-up changes nothing";
  ASSERT_NE(Table("forged"), nullptr);
}

TEST_F(AnimTableTest, RepeatedLookupsChooseAmongTheFirstTenRowsOfAPair) {
  // Eleven rows for one move and mood, one more than the ten candidates a lookup collects. The
  // three cautious rows are a separate pair and must not mix with them.
  std::string rows;
  for (int i = 0; i < 11; ++i) rows += "<set move=\"idle\" anim=\"idle" + std::to_string(i) + "\"/>\n";
  Load("<animtable name=\"idles\">\n<set move=\"idle\" mood=\"cautious\" anim=\"a\"/>\n"
       "<set move=\"idle\" mood=\"cautious\" anim=\"b\"/>\n<set move=\"idle\" mood=\"cautious\" anim=\"c\"/>\n" +
       rows + "</animtable>\n");
  AnimTable* table = Table("idles");
  ASSERT_NE(table, nullptr);

  std::map<u32, int> three;
  std::map<u32, int> eleven;
  // With an even draw among ten rows, the chance of one never turning up in 400 tries is 0.9^400,
  // below 1e-18, so the counts below don't depend on luck.
  for (int i = 0; i < 400; ++i) {
    ++three[table->SearchHash(Move("idle"), 1)->anim];
    ++eleven[table->SearchHash(Move("idle"), 0)->anim];
  }
  EXPECT_EQ(three.size(), 3u);
  for (const char* name : {"a", "b", "c"}) EXPECT_GT(three[Id(name)], 0) << name;
  EXPECT_EQ(eleven.size(), 10u);
  // The eleventh row is unreachable by lookup, however often it is asked for: rows past the tenth
  // of a pair are dead data.
  EXPECT_EQ(eleven.count(Id("idle10")), 0u) << "only ten rows are collected";
}

TEST_F(AnimTableTest, LookupsFallBackToTheDefaultMoodThenToTheDefaultMove) {
  Load(
      "<animtable name=\"hero\">\n"
      "<set move=\"runfwd\" anim=\"run\" blendtime=\"3\" velocity=\"6\" randomrekick=\"1\"/>\n"
      "<set move=\"runfwd\" mood=\"aggressive\" anim=\"run_angry\"/>\n"
      "<set move=\"default\" anim=\"stand\"/>\n"
      "</animtable>\n"
      "<animtable name=\"empty\">\n</animtable>\n");
  const AnimTable* table = Table("hero");
  ASSERT_NE(table, nullptr);
  const int run = Move("runfwd");

  AnimTable::AnimData data{};
  ASSERT_EQ(table->GetAnimData(&data, run, 3, 0), 1);
  EXPECT_EQ(data.anim, Id("run_angry"));
  // The key names the pair that actually supplied the row, not the pair asked for; after the
  // fallback below it holds mood 0.
  EXPECT_EQ(data.key, AnimTable::Key(run, 3));
  ASSERT_EQ(table->GetAnimData(&data, run, 2, 0), 1);
  EXPECT_EQ(data.anim, Id("run")) << "no afraid run: the default mood's";
  EXPECT_EQ(data.key, AnimTable::Key(run, 0));
  EXPECT_FLOAT_EQ(data.velocity, 6.0f);
  // 3 frames at 30 per second: 30 / 3 = 10.
  EXPECT_FLOAT_EQ(data.blendRate, 10.0f);
  EXPECT_EQ(data.randomRekick, 1);
  // Class, loop and speed scaling belong to the move, not to the row; the text above sets none of
  // them.
  EXPECT_EQ(data.moveClass, ANIMCLASS_RUN);
  EXPECT_EQ(data.loop, 1);
  EXPECT_EQ(data.speedScaled, 1);
  // The animation comes from the default row, yet class and loop flags still follow the move asked
  // for. A fallback therefore behaves like a landing although it plays "stand".
  ASSERT_EQ(table->GetAnimData(&data, Move("landhard"), 2, 0), 1);
  EXPECT_EQ(data.anim, Id("stand")) << "no row of the move at all: default, default";
  EXPECT_EQ(data.moveClass, ANIMCLASS_LAND);
  EXPECT_EQ(data.loop, 0);
  EXPECT_EQ(data.speedScaled, 0);

  // After a hit the new move cuts in.
  ASSERT_EQ(table->GetAnimData(&data, run, 0, ANIMCLASS_HIT), 1);
  // The same row gave a rate of 10 above; the previous class alone turns it to 0.
  EXPECT_FLOAT_EQ(data.blendRate, 0.0f);

  AnimTable::AnimData untouched{};
  untouched.anim = 1234;
  EXPECT_EQ(Table("empty")->GetAnimData(&untouched, run, 0, 0), 0);
  EXPECT_EQ(untouched.anim, 1234u) << "no entry: out is not written";
  // This table does have a default row, but a number outside the moves is refused rather than sent
  // to the fallback.
  EXPECT_EQ(table->GetAnimData(&untouched, ANIMTABLE_NUM_MOVES, 0, 0), 0) << "not a move";
}

TEST_F(AnimTableTest, TheTransitionFollowsTheClassesOfThePreviousAndTheNewMove) {
  // A single default row answers every move asked for below, so differences in the transition can
  // come only from the two classes.
  Load("<animtable name=\"all\">\n<set move=\"default\" anim=\"any\"/>\n</animtable>\n");
  const AnimTable* table = Table("all");
  struct Case {
    const char* what;
    int previousClass;
    const char* move;
    u8 transition;
  } cases[] = {
      {"run to walk keeps the phase", ANIMCLASS_RUN, "walkfwd", ANIMTRANSITION_KEEP_PHASE},
      {"landing to idle waits for the end", ANIMCLASS_LAND, "idle", ANIMTRANSITION_WAIT_END},
      {"idle to jump interrupts", ANIMCLASS_DEFAULT, "jump", ANIMTRANSITION_INTERRUPT},
      {"idle to idle queues", ANIMCLASS_DEFAULT, "turnleft", ANIMTRANSITION_QUEUE},
      {"one-shot to fall waits", ANIMCLASS_ONESHOT, "fallfar", ANIMTRANSITION_WAIT_END},
      {"class 3 to a step interrupts", 3, "pickupbox_forward", ANIMTRANSITION_INTERRUPT},
      {"a bad previous class is the default's", 99, "idle", ANIMTRANSITION_QUEUE},
  };
  for (const Case& c : cases) {
    // A new struct for each case keeps the previous case's transition from being mistaken for this
    // one's.
    AnimTable::AnimData data{};
    ASSERT_EQ(table->GetAnimData(&data, Move(c.move), 0, c.previousClass), 1) << c.what;
    EXPECT_EQ(data.transition, c.transition) << c.what;
  }
}

TEST_F(AnimTableTest, MovesAreFoundByTheirNameIds) {
  // Moves are identified by their position in the move table, so inserting or reordering rows
  // changes these numbers.
  EXPECT_EQ(AnimTable::ParseMoveFromCrc32(static_cast<int>(Id("ledge_in"))), 69);
  EXPECT_EQ(AnimTable::ParseMoveFromCrc32(static_cast<int>(Id("balance_fail_right"))), 84);
  EXPECT_EQ(AnimTable::ParseMoveFromCrc32(static_cast<int>(Id("walkfwd"))), 5);
  // Id 0 and a name that isn't a move both mean the default move; a caller can't tell them from a
  // real request for it.
  EXPECT_EQ(AnimTable::ParseMoveFromCrc32(0), 0);
  EXPECT_EQ(AnimTable::ParseMoveFromCrc32(static_cast<int>(Id("moonwalk"))), 0);
  // Every class and loop flag of the move rows, counted.
  int loops = 0, classes[ANIMTABLE_NUM_CLASSES] = {};
  for (const AnimMoveRow& row : AnimTable_avMoves) {
    loops += row.loop;
    // Also relies on each row's class being below ANIMTABLE_NUM_CLASSES, since it indexes the
    // counter array directly.
    ++classes[row.moveClass];
    EXPECT_EQ(row.hold, 0);
  }
  EXPECT_EQ(loops, 31);
  // The counts add up to 85, which fits balance_fail_right being move 84, the last. Adding a move
  // or changing its class means updating this list, and the loop total above if it loops.
  const int expected[ANIMTABLE_NUM_CLASSES] = {37, 4, 4, 0, 0, 6, 1, 1, 18, 4, 0, 1, 3, 0, 0, 6};
  for (int c = 0; c < ANIMTABLE_NUM_CLASSES; ++c) EXPECT_EQ(classes[c], expected[c]) << "class " << c;
}

TEST_F(AnimTableTest, ATableKeepsItsRowsMaskAndTheManagerBuildsEachTableOnce) {
  Load(
      "<characterblendmask name=\"Upper\">\n<mask bone=\"spine\" value=\"0.5\"/>\n</characterblendmask>\n"
      "<animtable name=\"hero\">\n<set move=\"idle\" anim=\"idle\" mask=\"upper\" maskanim=\"wave\"/>\n"
      "<set move=\"walkfwd\" anim=\"walk\" mask=\"missing\"/>\n</animtable>\n");
  AnimTable* table = Table("hero");
  ASSERT_NE(table, nullptr);
  // The same pointer comes back, so callers share one table and must not treat it as their own
  // copy.
  EXPECT_EQ(Table("hero"), table);
  EXPECT_EQ(AnimTableMgr::spMgr->NumTables(), 1);
  EXPECT_EQ(Table("nobody"), nullptr);

  AnimTable::AnimData data{};
  ASSERT_EQ(table->GetAnimData(&data, Move("idle"), 0, 0), 1);
  ASSERT_NE(data.mask, nullptr);
  // The mask was declared as "Upper" and asked for as "upper": names match without regard to case
  // and are kept in lower case.
  EXPECT_STREQ(data.mask->name, "upper");
  EXPECT_EQ(data.maskAnim, Id("wave"));
  // A missing mask doesn't cost the row: the lookup still succeeds and the animation plays
  // unmasked.
  ASSERT_EQ(table->GetAnimData(&data, Move("walkfwd"), 0, 0), 1);
  EXPECT_EQ(data.mask, nullptr) << "a mask that is not loaded is none";
}

TEST_F(AnimTableTest, AFullManagerAnswersNoTableWithAMessage) {
  std::string records;
  // Runs to kMaxTables inclusive, so there are 21 descriptors, t0 to t20, for 20 table slots.
  // Loading them takes no slot; only asking for a table does.
  for (int i = 0; i <= AnimTableMgr::kMaxTables; ++i) {
    records += "<animtable name=\"t" + std::to_string(i) + "\">\n<set anim=\"x\"/>\n</animtable>\n";
  }
  Load(records);
  for (int i = 0; i < AnimTableMgr::kMaxTables; ++i) ASSERT_NE(Table(("t" + std::to_string(i)).c_str()), nullptr);
  testing::internal::CaptureStderr();
  // A full manager doesn't evict an older table to make room. The 21st is refused with null, which
  // callers have to handle.
  EXPECT_EQ(Table("t20"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("all 20 tables are in use"), std::string::npos);
  EXPECT_NE(Table("t3"), nullptr) << "tables built before are still found";
}

TEST_F(AnimTableTest, MaskWeightsGoToTheFirstBoneOfEachTypeAndAreShared) {
  Load(
      "<characterblendmask name=\"upper\">\n<mask bone=\"spine\" value=\"0.5\"/>\n<mask bone=\"head\" value=\"1\"/>\n"
      "<mask bone=\"no such bone\" value=\"0.25\"/>\n<mask bone=\"l hand\" value=\"0.75\"/>\n</characterblendmask>\n");
  const auto* mask = static_cast<const CharacterBlendMaskDesc*>(
      DescMgr::FindName("upper", static_cast<int>(kCharacterBlendMaskDescTypeId)));
  ASSERT_NE(mask, nullptr);
  // Three of four rows survive. "l hand" is a known bone type and is kept, though the skeleton
  // below has no such bone.
  EXPECT_EQ(mask->count, 3u) << "the row of an unknown bone is skipped";

  // Two spines: the weight must land on index 1, the first, and leave index 3 at 0. Bones without
  // a row also weigh 0.
  animtest::Pose pose(Skeleton({"root", "spine", "head", "spine", "pelvis"}));
  const f32* weights = AnimTableMgr::GetMask(mask, pose.Get());
  ASSERT_NE(weights, nullptr);
  EXPECT_TRUE(animtest::FloatsNear(weights, {0, 0.5, 1, 0, 0})) << "no hand: that row touches nothing";
  animtest::Pose same(Skeleton({"root", "spine", "head", "spine", "pelvis"}));
  // A different pose object with the same bones gets the same weights, so sharing goes by the
  // bones and not by the pose's address.
  EXPECT_EQ(AnimTableMgr::GetMask(mask, same.Get()), weights);
  EXPECT_EQ(AnimTableMgr::spMgr->NumMasks(), 1);

  // A mask record from a binary file with a count past its rows reads its 64 rows.
  CharacterBlendMaskDesc forged{};
  // Built by hand, this record never passes through the descriptor manager's fix-up, so GetMask
  // itself must stop at the 64 rows that exist.
  forged.count = 1000;
  for (int i = 0; i < BLENDMASK_MAX_ROWS; ++i) {
    forged.boneType[i] = static_cast<s16>(BoneType("pelvis"));
    forged.weight[i] = 0.125f;
  }
  const f32* forgedWeights = AnimTableMgr::GetMask(&forged, pose.Get());
  ASSERT_NE(forgedWeights, nullptr);
  // Pelvis is bone 4 of the skeleton.
  EXPECT_FLOAT_EQ(forgedWeights[4], 0.125f);

  // Two masks, "upper" and the forged one, are already in use, so indices 2 to 15 add 14 and fill
  // the 16 slots. The records are equal in content; being separate objects is what gives each a
  // slot of its own. Element 0 is kept back as the 17th request.
  std::vector<CharacterBlendMaskDesc> more(AnimTableMgr::kMaxMasks);
  for (size_t i = 2; i < more.size(); ++i) ASSERT_NE(AnimTableMgr::GetMask(&more[i], pose.Get()), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(AnimTableMgr::GetMask(&more[0], pose.Get()), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("all 16 are in use"), std::string::npos);
}

TEST_F(AnimTableTest, TranslationTablesMapBonesByType) {
  animtest::Pose dest(Skeleton({"root", "pelvis", "spine", "head"}));
  animtest::Pose src(Skeleton({"root", "head", "spine", "spine", "l hand"}));
  const u16* table = AnimTableMgr::GetTranslationTable(dest.Get(), src.Get());
  ASSERT_NE(table, nullptr);
  // Indexed by destination bone, holding the first source bone of the same type: root 0, pelvis
  // none, spine 2 (of 2 and 3), head 1. Callers must test for ANIMTABLE_NO_BONE before using an
  // entry as an index.
  const u16 want[4] = {0, ANIMTABLE_NO_BONE, 2, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(table[i], want[i]) << "bone " << i;
  EXPECT_EQ(AnimTableMgr::GetTranslationTable(dest.Get(), src.Get()), table) << "kept under the pair of hashes";

  discwriter::RigAnimation rig;
  // An animation's entries play the part of the source bones: head is entry 0 and pelvis entry 1,
  // whatever their order in the skeleton.
  rig.entries.push_back({BoneType("head"), {}, animtest::Track(ANIMKEY_LINQ, {{0, {0, 0, 0, 1}}}), {}});
  rig.entries.push_back({BoneType("pelvis"), {}, animtest::Track(ANIMKEY_LINQ, {{0, {0, 0, 0, 1}}}), {}});
  animtest::StreamedAnim anim(rig);
  const u16* fromAnim = AnimTableMgr::GetTranslationTable(dest.Get(), anim.Get());
  ASSERT_NE(fromAnim, nullptr);
  const u16 wantAnim[4] = {ANIMTABLE_NO_BONE, 1, ANIMTABLE_NO_BONE, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fromAnim[i], wantAnim[i]) << "bone " << i;

  // This table is indexed by bone type rather than by bone number, so it has an entry for each
  // type up to SKELBONE_NUM_TYPES - 1. A type that occurs twice gives its first bone.
  const u16* byType = AnimTableMgr::GetTypesToBoneTranslationTable(src.Get());
  ASSERT_NE(byType, nullptr);
  EXPECT_EQ(byType[BoneType("spine")], 2);
  EXPECT_EQ(byType[BoneType("l hand")], 4);
  EXPECT_EQ(byType[BoneType("pelvis")], ANIMTABLE_NO_BONE);
  EXPECT_EQ(byType[SKELBONE_NUM_TYPES - 1], ANIMTABLE_NO_BONE);
}

// Two skeletons that claim the same bone-types hash but have different bone
// counts get tables of their own lengths.
TEST_F(AnimTableTest, ATranslationIsSharedOnlyByBonesOfTheSameCount) {
  RigSkeleton shortOne = Skeleton({"root", "spine"});
  animtest::Pose a(shortOne);
  animtest::Pose b(Skeleton({"root", "spine", "head", "l hand"}));
  // Forces a hash collision: both skeletons now claim the same types, so only the bone count, 2
  // against 4, can keep the tables apart.
  b.Get()->boneTypesHash = BoneArray_BoneTypesHash(a.Get());
  const u16* small = AnimTableMgr::GetTranslationTable(a.Get(), a.Get());
  const u16* large = AnimTableMgr::GetTranslationTable(b.Get(), a.Get());
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_NE(small, large);
  // Sharing the two-bone table would make this a read past its end. Bone 3 is the hand, which the
  // source lacks.
  EXPECT_EQ(large[3], ANIMTABLE_NO_BONE);
}

TEST_F(AnimTableTest, AFullSetOfTranslationTablesAnswersNullWithAMessage) {
  animtest::Pose dest(Skeleton({"root", "spine"}));
  // Pose can't be copied or moved, so the vector holds pointers to them.
  std::vector<std::unique_ptr<animtest::Pose>> sources;
  for (int i = 0; i <= AnimTableMgr::kMaxTranslations; ++i) {
    sources.push_back(std::make_unique<animtest::Pose>(Skeleton({"root", "spine"})));
    // The bones are alike, so their real hashes would all share one table. Made-up hashes from
    // 1000 on make each source a new pair and use up a slot each.
    sources.back()->Get()->boneTypesHash = 1000u + static_cast<u32>(i);
  }
  // Fills the 64 slots and leaves the last of the 65 sources for the request that must fail.
  for (int i = 0; i < AnimTableMgr::kMaxTranslations; ++i) {
    ASSERT_NE(AnimTableMgr::GetTranslationTable(dest.Get(), sources[i]->Get()), nullptr);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(AnimTableMgr::GetTranslationTable(dest.Get(), sources.back()->Get()), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("all 64 tables are in use"), std::string::npos);
}

TEST_F(AnimTableTest, CharacterCollisionCapsulesAndTheManagerSkeletonAreRead) {
  Load(
      "<charactercollision name=\"hero_capsules\">\n"
      "<capsule bone=\"Head\" zone=\"head\" length=\"0.2\" radius=\"0.15\" offset=\"0.04\"/>\n"
      "<capsule bone=\"nothing\" zone=\"arm\"/>\n"
      "</charactercollision>\n"
      "<animtablemgr name=\"hero_tables\">\n<referance skeleton=\"hero_skel\"/>\n</animtablemgr>\n");
  const auto* collision = static_cast<const CharacterCollisionDesc*>(
      DescMgr::FindID(static_cast<int>(Id("hero_capsules")), static_cast<int>(kCharacterCollisionDescTypeId)));
  ASSERT_NE(collision, nullptr);
  // A capsule with an unknown bone is kept, unlike mask rows, which are dropped. Code walking the
  // capsules must check for the 0xFFFFFFFF type before looking up a bone.
  ASSERT_EQ(collision->count, 2u);
  // Bone names match without regard to case: the text says "Head".
  EXPECT_EQ(collision->capsules[0].boneType, BoneType("head"));
  EXPECT_EQ(collision->capsules[0].zone, 2u);
  EXPECT_FLOAT_EQ(collision->capsules[0].radius, 0.15f);
  EXPECT_FLOAT_EQ(collision->capsules[0].offset, 0.04f);
  EXPECT_EQ(collision->capsules[1].boneType, 0xFFFFFFFFu) << "a bone name that names no type";
  EXPECT_EQ(collision->capsules[1].zone, 4u);
  const auto* mgr = static_cast<const AnimTableMgrDesc*>(
      DescMgr::FindID(static_cast<int>(Id("hero_tables")), static_cast<int>(kAnimTableMgrDescTypeId)));
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(mgr->skeleton, Id("hero_skel"));
}

}  // namespace
