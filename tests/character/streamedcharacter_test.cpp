// A character whose meshes, mesh data and skins live in stream files, served
// through the stream entries as the game installs them: hidden until they have
// arrived, then drawn; the entries shared between characters and given back
// with them; palette blends between skins held by the stream.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "character/character.h"
#include "character/vu1skinmesh.h"
#include "render/core/mesh3d.h"
#include "render/core/texrom.h"
#include "stream/characterentries.h"
#include "stream/mesh3dstr.h"
#include "stream/streamfiles.h"
#include "stream/texromstr.h"
#include "tests/character/walker_fixture.h"
#include "tests/render/glfixture.h"
#include "tests/stream/stream_test_disc.h"

namespace {

using namespace animtest;

class StreamedCharacterTest : public GLLayerTest, public WalkerWorld {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    mMeshes = discwriter::CharacterMeshes::kInStreamFiles;
    Load();
    disc.emplace();
    for (const discwriter::StreamedRecord& r : mWritten.meshes) disc->Add(STREAM_TYPE_MESH, r.id, r.bytes);
    for (const discwriter::StreamedRecord& r : mWritten.meshData) disc->Add(STREAM_TYPE_MESHDATA, r.id, r.bytes);
    for (const discwriter::StreamedRecord& r : mWritten.textures) disc->Add(STREAM_TYPE_TEXTURE, r.id, r.bytes);
    ASSERT_TRUE(disc->Publish());
    CharacterEntries_Install();
  }
  void TearDown() override {
    mCharacters.clear();
    disc.reset();
    Unload();
    GLLayerTest::TearDown();
  }

  // Frames of the stream manager until the character's level-0 mesh can be drawn.
  bool Arrives(Character* c) {
    for (int i = 0; i < 20 && c->GetMesh(0) == nullptr; ++i) disc->Frame();
    return c->GetMesh(0) != nullptr;
  }

  static u32 IndicesOf(const Mesh3d* mesh) {
    const Mesh3dData* data = mesh->meshData.get();
    u32 n = 0;
    for (u32 g = 0; g < data->numGroups.get(); ++g) n += data->groups.get()[g].numIndices.get();
    return n;
  }

  u32 DrawnVertices() const {
    u32 n = 0;
    for (const gx::Recorder::RecordedDraw& draw : rec.Draws()) n += static_cast<u32>(draw.batch.Count());
    return n;
  }

  std::optional<StreamTestDisc> disc;
};

TEST_F(StreamedCharacterTest, ACharacterWhoseMeshesLiveInStreamFilesIsDrawnOnceTheyArrive) {
  const Mtx_t world = IdentityMtx();
  Character* walker = Make(0);
  // Asked for, still on their way: nothing to draw.
  EXPECT_EQ(walker->IsLoaded(), 0);
  EXPECT_EQ(walker->GetMesh(0), nullptr);
  Frames(walker, 1);
  rec.Clear();
  walker->Render(&world);
  EXPECT_TRUE(rec.Draws().empty());

  ASSERT_TRUE(Arrives(walker));
  EXPECT_EQ(walker->IsLoaded(), 1);
  EXPECT_EQ(walker->IsSavedTexResolved(), 1);
  Frames(walker, 1);
  ASSERT_NE(walker->GetVertexBuffer(0), nullptr) << "skinning buffers made once the mesh came";
  rec.Clear();
  walker->Render(&world);
  ASSERT_FALSE(rec.Draws().empty());
  EXPECT_EQ(DrawnVertices(), IndicesOf(walker->GetMesh(0)));
  // The skin the character wears names the groups.
  EXPECT_EQ(walker->GetMesh(0)->meshData.get()->groups.get()[0].texture.get(), IdOf("walker_skin"));
}

// A character whose meshes are still on their way poses its bones all the
// same: what it holds at a hand's marker sits at the hand from its first
// frame.
TEST_F(StreamedCharacterTest, ACharacterStillStreamingPosesItsMarkers) {
  Character* walker = Make(0);
  ASSERT_EQ(walker->GetMesh(0), nullptr);
  ASSERT_EQ(walker->PlayAnim(Move("walkfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  Frames(walker, 5, 1.0f / 30.0f, 1.4f);
  ASSERT_EQ(walker->GetMesh(0), nullptr) << "still streaming";
  const Mtx_t* hand = walker->GetMarkerByType(98);
  ASSERT_NE(hand, nullptr);
  // The right forearm's end: a quarter metre right of the middle, a metre up.
  EXPECT_NEAR(hand->m[3][0], -0.27f, 0.05f);
  EXPECT_NEAR(hand->m[3][1], 1.0f, 0.1f);
}

// A character whose level of detail changes skins the new level's own mesh
// in the update before it is drawn, not the mesh the last frame drew (of
// another number of vertices): going down a level the skin's normals go
// into that level's mesh, and coming back up the larger skin is skinned
// rather than refused.
TEST_F(StreamedCharacterTest, AChangeOfLevelSkinsTheNewLevelsOwnMesh) {
  const Mtx_t world = IdentityMtx();
  Character* walker = Make(0);
  for (int i = 0; i < 20 && (walker->GetMesh(0) == nullptr || walker->GetMesh(1) == nullptr); ++i) disc->Frame();
  ASSERT_NE(walker->GetMesh(0), nullptr);
  ASSERT_NE(walker->GetMesh(1), nullptr);
  ASSERT_GT(Mesh3d_NumElements(walker->GetMesh(0)), Mesh3d_NumElements(walker->GetMesh(1)))
      << "the lower level has fewer vertices";
  Frames(walker, 1);
  walker->Render(&world);
  for (int level : {1, 0, 1}) {
    walker->SetLod(level);
    testing::internal::CaptureStderr();  // the log
    Frames(walker, 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(walker->GetSkinMesh()->GetMesh(), walker->GetMesh(level)) << "level " << level;
    EXPECT_EQ(log.find("does not fit"), std::string::npos) << log;
    rec.Clear();
    walker->Render(&world);
    EXPECT_EQ(DrawnVertices(), IndicesOf(walker->GetMesh(level)));
  }
}

TEST_F(StreamedCharacterTest, CharactersShareTheEntriesAndGiveThemBack) {
  Character* first = Make(0);
  Character* second = Make(1);
  ASSERT_TRUE(Arrives(first));
  ASSERT_TRUE(Arrives(second));
  StreamDataEntry* mesh = StreamMgr::FindEntry(IdOf("walker_lod0"), STREAM_TYPE_MESH);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->mnRefCount, 2);
  EXPECT_EQ(StreamMgr::FindEntry(IdOf("walker_skin_alt"), STREAM_TYPE_TEXTURE)->mnRefCount, 1);

  // The blend copies the alternate skin's palette section into the worn skin,
  // both textures being ready entries of the stream.
  TexRom* worn = TexRomStr::FindReady(IdOf("walker_skin"));
  TexRom* alt = TexRomStr::FindReady(IdOf("walker_skin_alt"));
  ASSERT_NE(worn, nullptr);
  ASSERT_NE(alt, nullptr);
  // Palette entry 1 (the top's colour) lies in the section.
  auto entryOne = [](TexRom* t) { return std::vector<u8>(TexRom_Palette(t) + 2, TexRom_Palette(t) + 4); };
  EXPECT_NE(entryOne(worn), entryOne(alt));
  EXPECT_EQ(first->BlendTexture(IdOf("walker_skin"), IdOf("walker_skin_alt"), IdOf("walker_skin_alt")), 1);
  EXPECT_EQ(entryOne(worn), entryOne(alt));

  mCharacters.clear();
  // Drawn data outlives the frame its last reference goes in; then it is gone.
  disc->Frames(3);
  EXPECT_EQ(StreamMgr::FindEntry(IdOf("walker_lod0"), STREAM_TYPE_MESH), nullptr);
  EXPECT_EQ(StreamMgr::FindEntry(IdOf("walker_skin"), STREAM_TYPE_TEXTURE), nullptr);
  // Without a stream entry of it, a texture cannot be blended.
  Character* again = Make(0);
  ASSERT_TRUE(Arrives(again));
  EXPECT_EQ(again->BlendTexture(IdOf("walker_skin"), IdOf("walker_skin_alt"), IdOf("walker_skin_alt")), 0);
}

}  // namespace
