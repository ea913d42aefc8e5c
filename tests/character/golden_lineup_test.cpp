// The sample disc's kinds of person side by side, their characters written
// from the rigs of data/character as the disc builder writes them: the hero,
// a guard, a villager in each of its two skins and the porter, standing in
// the hero's idle (the others wear the hero's skeleton and play his
// animations), each turned a little to its left, drawn headless on Mesa's
// software rasteriser against a golden.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "character/animtabledesc.h"
#include "character/animtablemgr.h"
#include "character/character.h"
#include "character/characterdesc.h"
#include "character/characterstream.h"
#include "character/skelanimcache.h"
#include "core/descmgr.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "render/datasetfixups.h"
#include "tests/character/dataset_character_source.h"
#include "tests/character/db_fixture.h"
#include "tests/character/fake_animstream.h"
#include "tests/character/walker_fixture.h"
#include "tests/render/goldenfixture.h"
#include "tools/discwriter/characterwriter.h"

namespace {

using namespace animtest;

class GoldenLineupTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    Render_InstallDatasetFixers();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(AnimTableDesc_Register());
    ASSERT_TRUE(CharacterDesc_Register());
    std::string descriptors = "<descriptors>\n";
    for (const char* kind : {"hero", "guard", "villager", "porter"}) {
      discwriter::SmallCharacter written;
      std::string error;
      const std::string rig = ReadText(std::string(BRISVANE_SAMPLE_DATA) + "/character/" + kind + ".rig");
      ASSERT_TRUE(discwriter::WriteSmallCharacter(kind, rig, &written, &error, 4)) << kind << ": " << error;
      mDatasets.push_back(std::make_unique<DatabaseDataset>(written.dataset, kind));
      if (std::string(kind) == "hero") {
        descriptors += written.descriptors;
      } else {
        // As the persons' descriptors name them: the hero's animations.
        descriptors += std::string("<character name=\"") + kind + "_character\" uselod=\"true\" mesh=\"" + kind +
                       "\" skeleton=\"" + kind + "\" defaultanimtable=\"hero_anims\">\n  <skin name=\"" + kind +
                       "_skin\" group=\"0\"/>\n  <skin name=\"" + kind + "_skin_alt\" group=\"0\"/>\n</character>\n";
      }
    }
    descriptors += "</descriptors>\n";
    ASSERT_EQ(DescMgr::AddXML(descriptors.data(), static_cast<int>(descriptors.size()), 0, "lineup.ddf"), 1);
    DescMgr::Fixup();
    AnimTableMgr::Create();
    SkelAnimStream_SetSource(FakeSource);
    SkelAnimCache::Create();
    CharacterStream_SetSource(&kDatasetSource);
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
    ASSERT_NE(Nimbra_Open(153600), nullptr);
  }
  void TearDown() override {
    if (mScene != nullptr) Scene_Delete(mScene);
    mCharacters.clear();
    SkelAnimCache::Destroy();
    SkelAnimStream_SetSource(nullptr);
    CharacterStream_SetSource(nullptr);
    gEntries.clear();
    AnimTableMgr::Destroy();
    mDatasets.clear();
    DescMgr::Destroy();
    GoldenTest::TearDown();
  }

  // A person of the kind wearing the skin, idling.
  Character* Make(const char* kind, int skin) {
    const std::string name = std::string(kind) == "hero" ? "hero" : std::string(kind) + "_character";
    const auto* desc = static_cast<const CharacterDesc*>(
        DescMgr::FindID(static_cast<int>(IdOf(name.c_str())), static_cast<int>(kCharacterDescTypeId)));
    EXPECT_NE(desc, nullptr) << kind;
    if (desc == nullptr) return nullptr;
    mCharacters.emplace_back(new Character(desc, static_cast<int>(IdOf("hero_anims")), nullptr, nullptr, skin));
    Character* c = mCharacters.back().get();
    c->Loaded();
    EXPECT_NE(c->GetMesh(0), nullptr) << kind;
    EXPECT_EQ(c->PlayAnim(Move("idle"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1) << kind;
    return c;
  }

  std::vector<std::unique_ptr<DatabaseDataset>> mDatasets;
  std::vector<std::unique_ptr<Character>> mCharacters;
  Scene* mScene = nullptr;
};

TEST_F(GoldenLineupTest, EachKindOfPersonHasItsOwnLook) {
  const struct {
    const char* kind;
    int skin;
  } kLineup[] = {{"hero", 0}, {"guard", 0}, {"villager", 0}, {"villager", 1}, {"porter", 0}};
  std::vector<std::pair<Character*, Mtx_t>> placed;
  f32 x = -2.4f;
  for (const auto& person : kLineup) {
    Character* c = Make(person.kind, person.skin);
    ASSERT_NE(c, nullptr);
    // Turned a little, so that what is worn on the back shows.
    Mtx_t world = IdentityMtx();
    const f32 yaw = 0.5f;
    world.m[0][0] = world.m[2][2] = std::cos(yaw);
    world.m[0][2] = -std::sin(yaw);
    world.m[2][0] = std::sin(yaw);
    world.m[3][0] = x;
    x += 1.2f;
    // The skinned mesh learns its mesh from a first draw.
    c->Render(&world);
    for (int i = 0; i < 15; ++i) c->Update(&world, 1.0f / 30.0f, 0.0f, 0);
    placed.emplace_back(c, world);
  }

  glClear(0);
  Cam& cam = mScene->ownCamera.cam;
  cam.type = CAM_EYE_TARGET;
  cam.eye = V_t{0.3f, 1.5f, 5.1f};
  cam.look = V_t{0, 1.05f, 0};
  cam.fovY = 45.0f;
  Scene_SetViewport(mScene, 0, 0, 640, 480);
  Scene_Render(mScene);
  const f32 colour[4] = {0.9f, 0.85f, 0.8f, 1.0f};
  const f32 direction[4] = {0.3f, 0.6f, 0.75f, 0.0f};
  glLightfv(0, GL_DIFFUSE, colour);
  glLightfv(0, GL_POSITION, direction);
  glEnable(GL_LIGHT0);
  for (auto& [c, world] : placed) c->Render(&world);
  EXPECT_TRUE(Frame("person_lineup"));
}

}  // namespace
