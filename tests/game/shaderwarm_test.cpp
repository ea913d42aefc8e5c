// The warm pass over a loaded level's meshes: it makes the programs their
// draws in play will need, draws nothing, and leaves the GX and drawing
// layer's state as it found them.
#include "game/shaderwarm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "host/gx/backend.h"
#include "host/gx/recorder.h"
#include "host/gx/tevprogram.h"
#include "render/core/mesh3d.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/rendermgr.h"
#include "stream/mesh3dstr.h"
#include "stream/streammgr.h"
#include "tests/render/glfixture.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/mesh3dwriter.h"
#include "tools/discwriter/texromwriter.h"

namespace {

constexpr u32 kMesh = 0x3E510001;
constexpr u32 kData = 0x3E510002;
constexpr u32 kTexture = 0x7E100001;

// The recording back end, keeping the keys of the programs it is asked to make.
class WarmRecorder : public gx::Recorder {
 public:
  void MakeProgram(const gx::GXState& state) override { made.push_back(gx::MakeProgramKey(state)); }
  bool WasMade(const gx::ProgramKey& key) const {
    for (const gx::ProgramKey& k : made)
      if (k == key) return true;
    return false;
  }
  std::vector<gx::ProgramKey> made;
};

// A lit triangle (its normals take the lights) in two groups: one textured,
// one not.
discwriter::MeshDescription LitMesh() {
  discwriter::MeshDescription m;
  m.lighting = MESH3DDATA_LIGHTING_LIT;
  m.normals = true;
  m.texCoords = true;
  m.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
  for (u32 texture : {kTexture, 0u}) {
    discwriter::MeshGroup group;
    group.texture = texture;
    group.indices = {0, 1, 2};
    m.groups.push_back(group);
  }
  return m;
}

class ShaderWarmTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    gx::SetBackend(&warm);
    disc.emplace();
    ASSERT_NE(RenderMgr_New(), nullptr);
    const discwriter::MeshDescription mesh = LitMesh();
    disc->Add(STREAM_TYPE_MESH, kMesh, discwriter::Mesh3dBytes(mesh, kData));
    disc->Add(STREAM_TYPE_MESHDATA, kData, discwriter::Mesh3dDataBytes(mesh));
    discwriter::Image image{8, 8, std::vector<u8>(8 * 8 * 4, 200)};
    disc->Add(STREAM_TYPE_TEXTURE, kTexture, discwriter::TexRomBytes(image, discwriter::TexRomSpec{}));
    ASSERT_TRUE(disc->Publish());
  }
  void TearDown() override {
    if (entry != nullptr) entry->Delete(0);
    disc.reset();
    RenderMgr_Delete();
    GLLayerTest::TearDown();
  }

  // The mesh entry, loaded and ready.
  void Load() {
    entry = Mesh3dStr::Create(kMesh, 0, 0);
    ASSERT_NE(entry, nullptr);
    disc->Settle();
    ASSERT_TRUE(entry->IsReady());
  }

  WarmRecorder warm;
  std::optional<StreamTestDisc> disc;
  Mesh3dStr* entry = nullptr;
};

TEST_F(ShaderWarmTest, EveryDrawOfALoadedMeshInPlayFindsItsProgramMadeAndTheWarmPassDrewNothing) {
  Load();
  const GLState glBefore = __gl;
  const gx::GXState gxBefore = gx::State();
  warm.Clear();
  const ShaderWarmResult result = ShaderWarm_LoadedMeshes();
  EXPECT_EQ(result.meshes, 1);
  EXPECT_TRUE(warm.Draws().empty()) << "warming draws nothing";
  EXPECT_FALSE(warm.made.empty());
  EXPECT_EQ(std::memcmp(&__gl, &glBefore, sizeof __gl), 0) << "the drawing layer's settings are put back";
  EXPECT_EQ(std::memcmp(static_cast<const gx::GXRegs*>(&gx::State()), static_cast<const gx::GXRegs*>(&gxBefore),
                        sizeof(gx::GXRegs)),
            0)
      << "the GX registers are put back";

  // In play: lit by none, one and three lights, with fog off and on.
  for (const bool fog : {false, true}) {
    for (int lights : {0, 1, 3}) {
      fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
      for (int i = 0; i < 8; ++i) {
        const u32 light = GL_LIGHT0 + static_cast<u32>(i);
        i < lights ? glEnable(light) : glDisable(light);
      }
      warm.Clear();
      Mtx_t at{};
      for (int i = 0; i < 3; ++i) at.m[i][i] = 1.0f;
      entry->RenderNow(&at);
      // And as a character's skin, opaque and fading.
      for (const f32 alpha : {1.0f, 0.3f}) Mesh3d_RenderAlpha_v(entry->GetMesh(), nullptr, alpha, 0);
      ASSERT_FALSE(warm.Draws().empty());
      for (const auto& draw : warm.Draws())
        EXPECT_TRUE(warm.WasMade(gx::MakeProgramKey(draw.state))) << "fog " << fog << ", lights " << lights;
    }
  }
  glDisable(GL_FOG);
  for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + static_cast<u32>(i));

  // A shadow map laid on the mesh (the ground beneath a person), fog off and on.
  Mtx_t identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  for (const bool fog : {false, true}) {
    fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
    warm.Clear();
    Mesh3d_RenderProjectiveTexture(entry->GetMesh(), &identity, &identity);
    ASSERT_FALSE(warm.Draws().empty());
    for (const auto& draw : warm.Draws())
      EXPECT_TRUE(warm.WasMade(gx::MakeProgramKey(draw.state))) << "the shadow's projection, fog " << fog;
  }
  glDisable(GL_FOG);
}

TEST_F(ShaderWarmTest, WithNoMeshLoadedThePassMakesNothing) {
  const ShaderWarmResult result = ShaderWarm_LoadedMeshes();
  EXPECT_EQ(result.meshes, 0);
  EXPECT_TRUE(warm.made.empty());
}

}  // namespace
