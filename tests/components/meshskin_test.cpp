// The skinned mesh component: a sign of two bones hanging from its bracket,
// its board swinging on the lower bone by a looping animation; it shows its
// bind pose until the animation is there, freezes when paused, neither
// animates nor draws while hidden, and a picture of it mid-swing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "character/animtablemgr.h"
#include "character/skelanimcache.h"
#include "character/skin_4.h"
#include "components/meshskincomponent.h"
#include "core/db.h"
#include "entity/instancerecord.h"
#include "render/components/meshentry.h"
#include "render/textureentry.h"
#include "tests/character/animtree_fixture.h"
#include "tests/character/db_fixture.h"
#include "tests/character/fake_animstream.h"
#include "tests/entity/linkfactories.h"
#include "tests/render/meshfxworld.h"
#include "tools/discwriter/rigwriter.h"

namespace {

using meshfxscene::Id;
using worldfxscene::At;

// Swings a signboard through a rig built in memory and reads the skinned vertices back to see what
// the component did. The fixture registers the rig's dataset, the mesh and the texture before a
// sign is placed, and the archetypes pick the skeleton and the animation by name. The tests then
// step time, send messages and compare the z of the board's first vertex. One archetype names an
// animation that the dataset lacks, which leaves its sign without one.
const char* const kMeshSkinArchetypes = R"(
<archetypes>
  <archetype name="sign">
    <component name="skin" type="meshskin">
      <bool name="0xFE96A053" value="1"/>
      <crc32 name="0x750F694A" value="show"/>
      <crc32 name="0xA3911CA7" value="hide"/>
      <crc32 name="0xF686B6CD" value="signrig"/>
      <crc32 name="0xCF190B30" value="swing"/>
      <bool name="0xA2A63EF8" value="1"/>
      <bool name="0x372B461D" value="1"/>
      <crc32 name="playanim" value="play"/>
      <crc32 name="0x19455B25" value="pause"/>
      <crc32 name="0x6F53F835" value="rewind"/>
    </component>
  </archetype>
  <archetype name="driftingsign">
    <component name="skin" type="meshskin">
      <bool name="0xFE96A053" value="1"/>
      <crc32 name="0xF686B6CD" value="signrig"/>
      <crc32 name="0xCF190B30" value="drift"/>
      <bool name="0xA2A63EF8" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

// The board: 1.2 x 0.8 metres hanging 0.2 below the hinge, both faces, every
// vertex on the lower bone.
void Board(discwriter::MeshDescription* mesh, discwriter::RigSkin* skin) {
  // Fills the drawn mesh and the skin together, because both need the same vertices in the same
  // order. The rig keeps only the skin and the fixture's set-up offers only the mesh.
  mesh->texCoords = true;
  skin->name = "sign";
  skin->mode = SKIN4_MODE_SINGLES;
  // The first corner is on the lower edge, 1 m below the hinge. Its z measures the swing, so
  // reordering the corners would change what the tests read.
  const f32 corners[4][2] = {{-0.6f, -1.0f}, {0.6f, -1.0f}, {0.6f, -0.2f}, {-0.6f, -0.2f}};
  for (const auto& c : corners) {
    discwriter::MeshVertex v;
    v.position = V_t{c[0], c[1], 0};
    // The texture spans the board once: u runs from 0 at x -0.6 to 1 at x 0.6, and v from 0 at the
    // upper edge, y -0.2, to 1 at the lower, y -1.0.
    v.uv[0] = (c[0] + 0.6f) / 1.2f;
    v.uv[1] = (-0.2f - c[1]) / 0.8f;
    mesh->vertices.push_back(v);
    discwriter::RigSkinVertex sv;
    sv.pos = v.position;
    sv.boneA = 1;
    skin->vertices.push_back(sv);
  }
  discwriter::MeshGroup g;
  g.texture = Id("mx_sign");
  // The last two triangles repeat the first two with the winding reversed, so the board is seen
  // from behind as well.
  g.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  mesh->groups = {g};
}

discwriter::Rig SignRig() {
  using animtest::BoneType;
  using animtest::kIdentity;
  discwriter::Rig rig;
  discwriter::RigSkeleton skeleton;
  skeleton.name = "signrig";
  // The second bone sits exactly on the first, so the hinge is the object's origin and turning
  // that bone swings the whole board about it.
  skeleton.bones = {{BoneType("root"), -1, kIdentity, {0, 0, 0}, {1, 1, 1}},
                    {BoneType("spine"), 0, kIdentity, {0, 0, 0}, {1, 1, 1}}};
  rig.skeletons = {skeleton};
  // Half a second forward, half a second back, 0.5 radians each way about x.
  discwriter::RigAnimation swing;
  swing.name = "swing";
  // A quaternion holds half the angle, so 0.25 in the sine and cosine turns the bone by 0.5
  // radians. The first and last keys are equal, so the loop closes after 4800 units, one second,
  // without a jump.
  swing.entries.push_back({BoneType("spine"),
                           {},
                           animtest::Track(ANIMKEY_LINQ, {{0, {std::sin(-0.25f), 0, 0, std::cos(-0.25f)}},
                                                          {2400, {std::sin(0.25f), 0, 0, std::cos(0.25f)}},
                                                          {4800, {std::sin(-0.25f), 0, 0, std::cos(-0.25f)}}}),
                           {}});
  rig.animations = {swing};
  discwriter::MeshDescription mesh;
  discwriter::RigSkin skin;
  Board(&mesh, &skin);
  rig.skins = {skin};
  return rig;
}

class MeshSkinTest : public meshfxscene::MeshFxTest {
 protected:
  // The order matters: the factory is linked before the archetypes that name its type are loaded,
  // and the animation tables exist before the dataset that fills them.
  void SetUp() override {
    MeshFxTest::SetUp();
    LinkFactories<MeshSkinComponentFactory>();
    AnimTableMgr::Create();
    mDataset = std::make_unique<animtest::DatabaseDataset>(discwriter::RigDatasetBytes(SignRig()), "sign.wii");
    // The streaming source is left with no entries, so an animation that is not in the dataset
    // does not arrive.
    animtest::gEntries.clear();
    SkelAnimStream_SetSource(animtest::FakeSource);
    SkelAnimCache::Create();
    discwriter::MeshDescription mesh;
    discwriter::RigSkin skin;
    Board(&mesh, &skin);
    Offer("sign", mesh);
    // A wooden board with a pale frame.
    Texture(Id("mx_sign"), Image([](f32 u, f32 v) {
              // The frame takes 8 percent of the width, about 0.1 m, and 10 percent of the height,
              // 0.08 m. The grain varies from -20 to 20, so the wood's red stays between 100 and
              // 140, within a byte.
              const bool frame = u < 0.08f || u > 0.92f || v < 0.1f || v > 0.9f;
              const int grain = static_cast<int>(20 * std::sin(40 * v + 3 * u));
              return frame ? Rgba{220, 200, 150, 255} : Rgba{120 + grain, 70 + grain / 2, 35, 255};
            }),
            32, 32, GX_TF_RGBA8);
    glBindTexture(GL_TEXTURE_2D, 0);
    LoadArchetypes(kMeshSkinArchetypes);
  }
  // The containers go first, so the signs are gone before the cache, the dataset and the tables
  // they use. A fresh container manager is made at once so that one exists when the base fixture
  // tears down.
  void TearDown() override {
    ComponentContainerMgr::Destroy();
    ComponentContainerMgr::Create();
    SkelAnimCache::Destroy();
    SkelAnimStream_SetSource(nullptr);
    animtest::gEntries.clear();
    mDataset.reset();
    AnimTableMgr::Destroy();
    MeshFxTest::TearDown();
  }
  ComponentContainer* PlaceSign(const char* archetype, const Mtx_t& at) {
    // The counter gives signs of the same archetype different instance ids.
    discwriter::RomInstanceWriter record(Id(archetype) + ++mSigns, Id(archetype));
    record.Entry(ROMINSTANCE_ENTRY_MESH, MeshEntry("sign"));
    return PlaceInstance(record, at);
  }
  // The board's lower edge: how far it has swung out along z.
  static f32 Swing(const MeshSkinComponent* skin) { return skin->Positions()[0].z.get(); }

  // Owns the rig's data while signs use it; it is reset before the animation tables are destroyed.
  std::unique_ptr<animtest::DatabaseDataset> mDataset;
  u32 mSigns = 0;
};

TEST_F(MeshSkinTest, ASignSwingsPausesFreezesAndHiddenNeitherAnimatesNorDraws) {
  ComponentContainer* sign = PlaceSign("sign", At(0, 2, 0));
  auto* skin = Of<MeshSkinComponent>(sign);
  ASSERT_NE(skin, nullptr);
  ASSERT_TRUE(skin->IsSkinned());
  ASSERT_NE(skin->mpAnim, nullptr) << "a dataset's animation is there at once";
  // The skinned mesh learns its mesh at its first draw.
  DrawFrame(V_t{0, 2, 5}, V_t{0, 1.4f, 0});
  // Both start beyond the reach of the swing, about 0.48 m, so the first sample replaces them.
  f32 low = 1, high = -1;
  // 120 steps of 1/60 s are two seconds, two full loops, so both turning points are passed.
  for (int i = 0; i < 120; ++i) {
    Step(1.0f / 60);
    low = std::min(low, Swing(skin));
    high = std::max(high, Swing(skin));
  }
  // The lower edge, a metre below the hinge, swings sin(0.5) forward and back.
  EXPECT_NEAR(high, std::sin(0.5f), 0.02f);
  EXPECT_NEAR(low, -std::sin(0.5f), 0.02f);

  sign->SendMsg(Id("pause"), 0);
  const f32 held = Swing(skin);
  for (int i = 0; i < 10; ++i) Step(1.0f / 60);
  EXPECT_EQ(Swing(skin), held) << "paused: the pose stays";
  // The rewind moves the animation but not the visible pose. It shows only once the sign plays
  // again.
  sign->SendMsg(Id("rewind"), 0);
  Step(1.0f / 60);
  EXPECT_EQ(Swing(skin), held) << "a paused sign is not skinned again";
  sign->SendMsg(Id("play"), 0);
  // A step of no time skins the sign without advancing it, so the pose is exactly the first key, z
  // about -0.48.
  Step(0.0f);
  EXPECT_NEAR(Swing(skin), std::sin(-0.5f), 0.01f) << "the first frame once it plays again";

  sign->SendMsg(Id("hide"), 0);
  const f32 hidden = Swing(skin);
  // 0.2 s would move a playing board visibly, so an unchanged vertex shows that the hidden sign
  // was not animated.
  Step(0.2f);
  EXPECT_EQ(Swing(skin), hidden);
  StartFrame(V_t{0, 2, 5}, V_t{0, 1.4f, 0});
  // The result tells whether the sign is in view. It is 1 even while hidden, so it must not be
  // read as a sign that something was drawn.
  EXPECT_EQ(skin->Render(1), 1) << "in view";
  sign->SendMsg(Id("show"), 0);
  // The component saves nothing, so neither the shown state nor the place in the animation is kept
  // by it.
  EXPECT_EQ(skin->PersistenceSize(), 0u);
}

TEST_F(MeshSkinTest, ASignWhoseAnimationStillStreamsShowsItsBindPose) {
  ComponentContainer* sign = PlaceSign("driftingsign", At(0, 2, 0));
  auto* skin = Of<MeshSkinComponent>(sign);
  // Being skinned depends on the skeleton, which is there; the missing animation does not prevent
  // it.
  ASSERT_TRUE(skin->IsSkinned());
  EXPECT_EQ(skin->mpAnim, nullptr);
  DrawFrame(V_t{0, 2, 5}, V_t{0, 1.4f, 0});
  for (int i = 0; i < 10; ++i) Step(1.0f / 60);
  // The first vertex stays at its modelled place, y -1 and z 0, after ten steps.
  EXPECT_NEAR(Swing(skin), 0.0f, 1e-5f);
  EXPECT_NEAR(skin->Positions()[0].y.get(), -1.0f, 1e-5f);
}

TEST_F(MeshSkinTest, ASignWithoutItsSkeletonIsReportedAndNotSkinned) {
  const std::string text = "<archetypes><archetype name=\"lost\"><component name=\"skin\" type=\"meshskin\">"
                           "<crc32 name=\"0xF686B6CD\" value=\"nosuchrig\"/></component></archetype></archetypes>";
  // The archetype is otherwise empty, so the unknown skeleton name is the one thing that can fail.
  LoadArchetypes(text);
  // The capture spans only the placing of the sign, as the report is made when the component is
  // created.
  testing::internal::CaptureStderr();
  ComponentContainer* sign = PlaceSign("lost", At(0, 2, 0));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("no skeleton"), std::string::npos) << log;
  EXPECT_FALSE(Of<MeshSkinComponent>(sign)->IsSkinned());
}

// The texture named like the mesh streams in on the sign's own reference,
// goes into the mesh's first slot as the sign is drawn, and is given back
// with the sign.
TEST_F(MeshSkinTest, ASignHoldsTheTextureOfItsMeshsNameAndPutsItInTheFirstSlot) {
  // The callbacks are plain function pointers and cannot capture, so the records are static. They
  // are cleared because they would outlive a repeated run of the test.
  static std::vector<u32> acquired, released;
  static std::vector<std::pair<u32, int>> forced;
  acquired.clear();
  released.clear();
  forced.clear();
  static const TextureEntryOps kEntries = {
      [](u32 id) -> void* {
        acquired.push_back(id);
        // The id itself serves as the handle, so the release and the forced slot can be compared
        // with it directly.
        return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
      },
      [](void* entry) { released.push_back(static_cast<u32>(reinterpret_cast<uintptr_t>(entry))); },
      [](const void*) { return true; },
  };
  static const MeshEntryOps kForcing = [] {
    // The fixture's own mesh operations are copied and only forceTexture is replaced, so the sign
    // still finds and draws its mesh as usual.
    MeshEntryOps ops = meshfxscene::kInstanceMeshOps;
    ops.forceTexture = [](Mesh3dStr*, void* texture, int slot) {
      forced.emplace_back(static_cast<u32>(reinterpret_cast<uintptr_t>(texture)), slot);
    };
    return ops;
  }();
  TextureEntry_Install(&kEntries);
  MeshEntry_Install(&kForcing);
  // A destructor removes the texture operations even when an ASSERT leaves the test early.
  struct Uninstall {
    ~Uninstall() { TextureEntry_Install(nullptr); }
  } uninstall;

  ComponentContainer* sign = PlaceSign("sign", At(0, 2, 0));
  auto* skin = Of<MeshSkinComponent>(sign);
  ASSERT_TRUE(skin->IsSkinned());
  // One reference is taken, under the mesh's name and not under mx_sign, the texture that the
  // mesh's group names.
  EXPECT_EQ(acquired, std::vector<u32>{Id("sign")});
  StartFrame(V_t{0, 2, 5}, V_t{0, 1.4f, 0});
  EXPECT_NE(skin->Render(1), 0);
  RenderMgr_Render();
  EXPECT_EQ(forced, (std::vector<std::pair<u32, int>>{{Id("sign"), 0}}));
  // The signs are destroyed inside the test, while the recording operations are still installed;
  // in TearDown the release would come too late to be recorded.
  ComponentContainerMgr::Destroy();
  ComponentContainerMgr::Create();
  EXPECT_EQ(released, std::vector<u32>{Id("sign")});
}

// The sign mid-swing over the night ground.
TEST_F(MeshSkinTest, ASwingingSignAtNight) {
  ComponentContainer* sign = PlaceSign("sign", At(0, 2.2f, 0));
  // This first draw lets the sign learn its mesh before the steps that skin it.
  DrawFrame(V_t{2.5f, 2.0f, 4}, V_t{0, 1.5f, 0});
  for (int i = 0; i < 20; ++i) Step(1.0f / 60);
  ASSERT_NE(Of<MeshSkinComponent>(sign), nullptr);
  StartFrame(V_t{2.5f, 2.0f, 4}, V_t{0, 1.5f, 0});
  // With this step the sign has run 21/60 s, or 0.35 s. That is 0.7 of the half second forward, so
  // the board is past the vertical and has not yet turned back.
  Step(1.0f / 60);
  ComponentContainerMgr::Render();
  RenderMgr_Render();
  EXPECT_TRUE(Frame("meshskin_sign"));
}

}  // namespace
