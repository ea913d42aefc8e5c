// Mesh, mesh-data and texture entries over a fixture city's files, with the
// graphics layer over the recording GX back end: the chain of readiness from
// the textures up to the mesh, drawing and render bins, culling, and a mesh
// deleted while it waits.
#include "stream/mesh3dstr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/bigendian.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/extlightmgr.h"
#include "render/components/meshentry.h"
#include "render/rendermgr.h"
#include "stream/meshentryops.h"
#include "stream/mesh3ddatastr.h"
#include "stream/texromstr.h"
#include "tests/render/glfixture.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/mesh3dwriter.h"
#include "tools/discwriter/texromwriter.h"

namespace {

constexpr u32 kMesh = 0x3E500001;
constexpr u32 kData = 0x3E500002;
constexpr u32 kFirstTexture = 0x7E000001;
constexpr int kNoTextureGroup = 5;

// A cube of side 2 round the origin with 16 groups, each naming its own
// texture except group 5, which names none.
discwriter::MeshDescription Cube(bool translucent = false, bool lights = false) {
  discwriter::MeshDescription m;
  m.texCoords = true;
  m.translucent = translucent;
  for (f32 x : {-1.0f, 1.0f}) {
    for (f32 y : {-1.0f, 1.0f}) {
      for (f32 z : {-1.0f, 1.0f}) m.vertices.push_back({{x, y, z}});
    }
  }
  for (int g = 0; g < 16; ++g) {
    discwriter::MeshGroup group;
    group.texture = g == kNoTextureGroup ? 0 : kFirstTexture + static_cast<u32>(g);
    group.indices = {0, 1, 2};
    m.groups.push_back(group);
  }
  if (lights) {
    m.colours = true;
    m.lights = {0x11};
  }
  return m;
}

Mtx_t Identity() {
  Mtx_t m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

std::vector<u8> Texture() {
  discwriter::Image image{8, 8, std::vector<u8>(8 * 8 * 4, 200)};
  return discwriter::TexRomBytes(image, discwriter::TexRomSpec{});
}

class MeshEntryTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    disc.emplace();
    ASSERT_NE(RenderMgr_New(), nullptr);
  }
  void TearDown() override {
    disc.reset();
    RenderMgr_Delete();
    GLLayerTest::TearDown();
  }

  // How many objects each bin holds, and that every one is the mesh with the flags.
  static std::map<u32, u32> QueuedByBin(const Mesh3d* mesh, u32 flags) {
    std::map<u32, u32> counts;
    for (u32 bin = 0; bin < RENDERMGR_NUM_BINS; ++bin) {
      const ObjBin* objects = RenderMgr_Get()->bins[bin];
      for (u32 i = 0; i < objects->count; ++i) {
        EXPECT_EQ(objects->objs[i]->mesh.mesh, mesh);
        EXPECT_EQ(objects->objs[i]->flags, flags);
        ++counts[bin];
      }
    }
    return counts;
  }

  // The mesh, its mesh data and the textures its groups name.
  void Publish(const discwriter::MeshDescription& mesh) {
    disc->Add(STREAM_TYPE_MESH, kMesh, discwriter::Mesh3dBytes(mesh, kData));
    disc->Add(STREAM_TYPE_MESHDATA, kData, discwriter::Mesh3dDataBytes(mesh));
    for (const discwriter::MeshGroup& group : mesh.groups) {
      if (group.texture != 0) disc->Add(STREAM_TYPE_TEXTURE, group.texture, Texture());
    }
    ASSERT_TRUE(disc->Publish());
  }

  std::optional<StreamTestDisc> disc;
};

TEST_F(MeshEntryTest, AMeshIsReadyOnlyOnceItsMeshDataAndItsTexturesAreAndThenDraws) {
  Publish(Cube(false, true));
  Mesh3dStr* mesh = Mesh3dStr::Create(kMesh, 0, 0);
  ASSERT_NE(mesh, nullptr);
  disc->Frame();  // the mesh arrives and asks for its mesh data
  ASSERT_NE(mesh->mpMeshData, nullptr);
  EXPECT_FALSE(mesh->IsReady());
  disc->Frame();  // the mesh data arrives and asks for its textures
  Mesh3dDataStr* data = mesh->mpMeshData;
  EXPECT_TRUE(data->mvFlags & StreamDataEntry::FLAG_RESOLVED);
  EXPECT_FALSE(data->IsReady());
  EXPECT_FALSE(mesh->IsReady()) << "resolved mesh data still waits for its textures";
  EXPECT_EQ(mesh->isTranslucent(), 0u);
  rec.Clear();
  mesh->RenderNow(nullptr);
  EXPECT_TRUE(rec.Draws().empty());

  disc->Settle();
  ASSERT_TRUE(mesh->IsReady());
  EXPECT_EQ(data->mnTextures, 16u);
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(data->mapTextures[i] == nullptr, i == kNoTextureGroup) << i;
    if (data->mapTextures[i] != nullptr) {
      EXPECT_TRUE(data->mapTextures[i]->IsReady());
    }
  }
  EXPECT_EQ(mesh->GetMesh3d()->meshData.get(), data->GetMesh3dData());
  EXPECT_EQ(ExtLightMgr::GetNumMeshes(), 1) << "the lights are registered once";

  const Mtx_t at = Identity();
  rec.Clear();
  mesh->RenderNow(&at);
  EXPECT_FALSE(rec.Draws().empty());

  mesh->Delete(0);
  disc->Frames(3);  // each goes a frame after the last reference: mesh, mesh data, textures
  EXPECT_EQ(ExtLightMgr::GetNumMeshes(), 0);
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 0) << "the mesh gave its mesh data back, and that its textures";
}

TEST_F(MeshEntryTest, ATranslucentMeshGoesFromTheOpaqueBinsToTheTranslucentOne) {
  const Mtx_t at = Identity();
  for (bool translucent : {false, true}) {
    SCOPED_TRACE(translucent);
    disc.emplace();
    Publish(Cube(translucent));
    Mesh3dStr* mesh = Mesh3dStr::Create(kMesh, 0, 0);
    mesh->RenderDelayed(&at, 6, 7);
    EXPECT_TRUE(QueuedByBin(nullptr, 0).empty()) << "not ready: not queued";
    disc->Settle();
    for (u32 bin : {6u, 7u, 9u}) mesh->RenderDelayed(&at, bin, 7);
    const std::map<u32, u32> expected[2] = {{{6, 1}, {7, 1}, {9, 1}}, {{7, 1}, {11, 2}}};
    EXPECT_EQ(QueuedByBin(mesh->GetMesh3d(), 7), expected[translucent]);
    RenderMgr_Delete();
    ASSERT_NE(RenderMgr_New(), nullptr);
    mesh->Delete(0);
    disc->Frames(3);
  }
}

// Mesh components reach the entries through the renderer's table.
TEST_F(MeshEntryTest, TheRenderersTableReachesTheEntry) {
  Publish(Cube(false));
  Mesh3dStr_InstallMeshEntryOps();
  Mesh3dStr* entry = MeshEntry_Create(kMesh);
  ASSERT_NE(entry, nullptr);
  const Mtx_t at = Identity();
  EXPECT_FALSE(MeshEntry_IsLoaded(entry));
  EXPECT_EQ(MeshEntry_Cull(entry, &at), 0) << "not loaded: not visible";
  disc->Settle();
  ASSERT_TRUE(MeshEntry_IsLoaded(entry));
  EXPECT_EQ(MeshEntry_Mesh(entry), entry->GetMesh3d());
  MeshEntry_RenderDelayed(entry, &at, 6, 3);
  EXPECT_EQ(QueuedByBin(entry->GetMesh3d(), 3), (std::map<u32, u32>{{6, 1}}));
  MeshEntry_Release(entry);
  MeshEntry_Install(nullptr);
  disc->Frames(3);
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 0);
}

Mtx_t Placed(f32 scale, const V_t& at) {
  Mtx_t m = Identity();
  for (int r = 0; r < 3; ++r) m.m[r][r] = scale;
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}

TEST_F(MeshEntryTest, CullingScalesTheSphereByTheMatrixButNotAgainstASixPlaneFrustum) {
  Publish(Cube());
  Mesh3dStr* mesh = Mesh3dStr::Create(kMesh, 0, 0);
  const Mtx_t camera = Identity();  // looking down -z from the origin
  Frustum_Init(&Nimbra_ScreenFrustum, &camera, 100, 100, 100);
  Frustum_Init(&Nimbra_ClipFrustum, &camera, 100, 200, 200);
  Frustum6 six;
  Frustum6_Init(&six, &camera, 1, 100, 100, 100);
  EXPECT_EQ(mesh->Cull(&camera), 0) << "not ready";
  disc->Settle();
  ASSERT_TRUE(mesh->IsReady());

  // The cube's sphere (radius sqrt 3) lies 2.5 outside the right plane: out,
  // unless the matrix doubles it.
  const V_t beside{50.0f + 2.5f * std::sqrt(2.0f), 0, -50};
  const Mtx_t once = Placed(1, beside);
  const Mtx_t twice = Placed(2, beside);
  EXPECT_EQ(mesh->Cull(&once), 0);
  EXPECT_EQ(mesh->Cull(&twice), 1) << "crosses the screen, inside the clip frustum";
  EXPECT_EQ(mesh->CullAgainstFrustum6(&twice, &six), 0) << "the radius is not scaled";

  const Mtx_t ahead = Placed(1, {0, 0, -50});
  EXPECT_EQ(mesh->Cull(&ahead), 1);
  EXPECT_EQ(mesh->CullAgainstFrustum6(&ahead, &six), FRUSTUM_INSIDE);
  Nimbra_ClipFrustum = Nimbra_ScreenFrustum;
  EXPECT_EQ(mesh->Cull(&twice), 2) << "crossing the clip frustum too";
  mesh->Delete(0);
  disc->Frames(3);
}

TEST_F(MeshEntryTest, AMeshDeletedWhileItsMeshDataWaitsTakesItsCallbackBack) {
  Publish(Cube(false, true));
  Mesh3dStr* mesh = Mesh3dStr::Create(kMesh, 0, 0);
  disc->Frame();
  ASSERT_NE(mesh->mpMeshData, nullptr);
  Mesh3dDataStr* data = Mesh3dDataStr::Create(kData, 0, 0);  // another holder keeps it
  ASSERT_EQ(data, mesh->mpMeshData);
  EXPECT_NE(data->mpCallbacks, nullptr);
  mesh->Delete(0);
  disc->Frame();  // the mesh goes (meshes are deleted a frame later)
  EXPECT_EQ(data->mpCallbacks, nullptr);
  disc->Settle();
  EXPECT_TRUE(data->IsReady());
  EXPECT_EQ(ExtLightMgr::GetNumMeshes(), 0);
  data->Delete(0);
  disc->Frames(3);
}

TEST_F(MeshEntryTest, ASuspendedMeshGivesItsMeshDataBackAndTakesItAgainOnResume) {
  Publish(Cube(false, true));
  Mesh3dStr* mesh = Mesh3dStr::Create(kMesh, 1, 0);  // locked: no reference
  ASSERT_EQ(Mesh3dStr::Create(kMesh, 0, 0), mesh);
  disc->Settle();
  ASSERT_TRUE(mesh->IsReady());
  mesh->Delete(0);  // the lock keeps it, suspended
  EXPECT_EQ(mesh->mpMeshData, nullptr);
  EXPECT_EQ(ExtLightMgr::GetNumMeshes(), 0);
  disc->Frames(3);  // the mesh data, no longer held, goes
  EXPECT_EQ(StreamMgr::FindEntry(kData, STREAM_TYPE_MESHDATA), nullptr);

  ASSERT_EQ(Mesh3dStr::Create(kMesh, 0, 0), mesh);
  EXPECT_FALSE(mesh->IsReady()) << "its mesh data is read again";
  disc->Settle();
  EXPECT_TRUE(mesh->IsReady());
  EXPECT_EQ(ExtLightMgr::GetNumMeshes(), 1);
  mesh->Delete(0);
  mesh->Delete(1);
  disc->Frames(3);
}

// An element without bytes is never read (there is no block to hold it); one
// shorter than the mesh-data header is refused, and clearing its pointer
// fields stays inside its bytes.
TEST_F(MeshEntryTest, MeshDataWithoutBytesOrShorterThanItsHeaderIsRefused) {
  disc->Add(STREAM_TYPE_MESHDATA, kData, {});
  disc->Add(STREAM_TYPE_MESHDATA, kData + 1, std::vector<u8>(30, 0xEE));
  ASSERT_TRUE(disc->Publish());
  testing::internal::CaptureStderr();
  Mesh3dDataStr* empty = Mesh3dDataStr::Create(kData, 0, 0);
  Mesh3dDataStr* truncated = Mesh3dDataStr::Create(kData + 1, 0, 0);
  disc->Settle();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(empty->mpData, nullptr);
  EXPECT_FALSE(empty->mvFlags & StreamDataEntry::FLAG_READ_QUEUED);
  EXPECT_NE(log.find("has no bytes; refused"), std::string::npos) << log;
  EXPECT_FALSE(truncated->mvFlags & StreamDataEntry::FLAG_RESOLVED);
  EXPECT_NE(log.find("refused"), std::string::npos) << log;
  empty->Delete(0);
  truncated->Delete(0);

  // A record of 30 bytes holds every pointer field but the groups' (32 to 35).
  alignas(4) u8 bytes[sizeof(Mesh3dData)];
  std::memset(bytes, 0xEE, sizeof bytes);
  Mesh3dData_Unresolve(reinterpret_cast<Mesh3dData*>(bytes), 30);
  for (u32 at : {8u, 12u, 16u, 24u}) EXPECT_EQ(host::ReadBig<u32>(bytes + at), 0u) << "field at " << at;
  EXPECT_EQ(host::ReadBig<u32>(bytes + 32), 0xEEEEEEEEu) << "past the record";
  EXPECT_EQ(bytes[30], 0xEE);
}

}  // namespace
