// Meshes and textures written with the disc writer, loaded as a dataset (its
// fix-ups register the textures and resolve the meshes), drawn through
// Scene_Render and compared with the goldens.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "render/core/vtxheap.h"
#include "render/datasetfixups.h"
#include "tests/core/nameid.h"
#include "tests/render/goldenfixture.h"
#include "tests/render/goldenscene.h"
#include "tests/render/meshfixture.h"
#include "tools/discwriter/meshdescription.h"
#include "tools/discwriter/meshshapes.h"
#include "tools/discwriter/texromwriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace {

using discwriter::Image;
using discwriter::MeshDescription;
using discwriter::MeshGroup;
using discwriter::MeshVertex;
using discwriter::TexRomFormat;
using discwriter::TexRomSpec;

using testnames::Id;

Image Checker(u32 size, const u8 a[4], const u8 b[4], u32 cell) {
  Image image{size, size, std::vector<u8>(static_cast<size_t>(size) * size * 4)};
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) std::memcpy(&image.rgba[(y * size + x) * 4], ((x / cell + y / cell) & 1) ? a : b, 4);
  return image;
}

// Bright at the top left, dark at the bottom right: how a chrome sphere map
// reflects the sky.
Image Chrome(u32 size) {
  Image image{size, size, std::vector<u8>(static_cast<size_t>(size) * size * 4)};
  for (u32 y = 0; y < size; ++y) {
    for (u32 x = 0; x < size; ++x) {
      u8* p = &image.rgba[(y * size + x) * 4];
      const u32 v = 255 - (x + y) * 255 / (2 * size);
      p[0] = static_cast<u8>(v * 3 / 4);
      p[1] = static_cast<u8>(v * 7 / 8);
      p[2] = static_cast<u8>(v);
      p[3] = 255;
    }
  }
  return image;
}

// A quad of the given size centred at (x, y, z), facing +z, in a mesh under
// construction; its two triangles (wound backwards when reversed).
std::vector<u16> AddQuad(MeshDescription& m, f32 x, f32 y, f32 z, f32 w, f32 h, bool reversed = false) {
  const u16 base = static_cast<u16>(m.vertices.size());
  const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    MeshVertex v;
    v.position = V_t{x + 0.5f * w * c[0], y + 0.5f * h * c[1], z};
    v.uv[0] = 0.5f * (c[0] + 1);
    v.uv[1] = 0.5f * (1 - c[1]);
    m.vertices.push_back(v);
  }
  if (reversed) return {base, static_cast<u16>(base + 2), static_cast<u16>(base + 1), base, static_cast<u16>(base + 3),
                        static_cast<u16>(base + 2)};
  return {base, static_cast<u16>(base + 1), static_cast<u16>(base + 2), base, static_cast<u16>(base + 2),
          static_cast<u16>(base + 3)};
}

class GoldenMeshTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    Render_InstallDatasetFixers();
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
  }
  void TearDown() override {
    if (mDataset != nullptr) {
      Dataset_Fixdown(mDataset, nullptr);
      Dataset_Delete(mDataset);
    }
    Scene_Delete(mScene);
    for (int type = 0; type < DATASET_NUM_TYPES; ++type) Dataset_SetTypeFixer(type, nullptr, nullptr);
    GoldenTest::TearDown();
  }

  // Loads and fixes up the dataset, as the database does with a file.
  void Load(const discwriter::DatasetWriter& writer) {
    const std::vector<u8> image = writer.Bytes();
    auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_128));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, image.data(), image.size());
    mDataset = Dataset_New();
    ASSERT_EQ(Dataset_NewROM(mDataset, block, static_cast<u32>(image.size()), "test/meshes.wii"), 1);
    Dataset_Fixup(mDataset, nullptr);
  }
  Mesh3d* MeshOf(const char* name) { return static_cast<Mesh3d*>(Dataset_GetMesh3d(mDataset, Id(name))); }

  static void AddTexture(discwriter::DatasetWriter& writer, const char* name, const Image& image,
                         TexRomFormat format, bool repeat = true) {
    TexRomSpec spec;
    spec.format = format;
    spec.repeatS = spec.repeatT = repeat;
    spec.linearMin = true;
    const std::vector<u8> bytes = discwriter::TexRomBytes(image, spec);
    ASSERT_FALSE(bytes.empty()) << name;
    writer.Add(DATASET_TEXTURE, Id(name), bytes);
  }
  static void AddMesh(discwriter::DatasetWriter& writer, const char* name, const MeshDescription& mesh) {
    std::string error;
    ASSERT_TRUE(discwriter::AddMesh(writer, mesh, Id(name), Id((std::string(name) + "_data").c_str()), &error))
        << error;
  }

  // The frame: the scene's own camera from eye to target, the viewport, the
  // scene started, a light from the upper left.
  void StartFrame(const V_t& eye, const V_t& target, f32 fovY = 45.0f) {
    StartSceneFrame(mScene, eye, target, GoldenLight{{0.75f, 0.75f, 0.7f, 1.0f}, {-0.5f, 0.7f, 0.6f, 0.0f}}, fovY);
  }

  // A mesh at a place in the world.
  static void DrawAt(Mesh3d* mesh, f32 x, f32 y, f32 z, f32 turnY = 0.0f) {
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->meshData.get(), nullptr);
    Mtx_t place;
    Mtx_EulerY(&place, turnY);
    place.m[3][0] = x;
    place.m[3][1] = y;
    place.m[3][2] = z;
    glPushMultMatrixf(&place.m[0][0]);
    Mesh3d_Render(mesh);
    glPopMatrix();
  }

  Scene* mScene = nullptr;
  Dataset* mDataset = nullptr;
};

// Textured, lit and instance-coloured meshes; and both kinds of vertex
// arrays in one scene: the disc meshes' own arrays, drawn in place, and
// positions the engine fills at run time in the vertex heap.
TEST_F(GoldenMeshTest, TexturedLitAndInstanceColouredMeshes) {
  discwriter::DatasetWriter writer;
  const u8 orange[4] = {230, 140, 40, 255}, cream[4] = {250, 240, 210, 255};
  const u8 teal[4] = {30, 150, 150, 255}, ink[4] = {20, 30, 60, 255};
  AddTexture(writer, "checker.png", Checker(32, orange, cream, 8), TexRomFormat::RGBA8);
  AddTexture(writer, "tiles.png", Checker(32, teal, ink, 4), TexRomFormat::Compressed);

  MeshDescription quad;
  quad.texCoords = true;
  MeshGroup textured;
  textured.texture = Id("checker.png");
  textured.indices = AddQuad(quad, 0, 0, 0, 2.2f, 2.2f);
  quad.groups = {textured};
  AddMesh(writer, "quad", quad);

  MeshDescription sphere = discwriter::SphereMesh(1.2f, 12, 20);
  sphere.groups[0].texture = Id("tiles.png");
  AddMesh(writer, "sphere", sphere);

  // Vertex colours of a 4 x 4 grid: state 0 a red-to-blue ramp, state 1
  // (external light 0 on) a warm glow at the centre.
  MeshDescription grid;
  grid.lighting = MESH3DDATA_LIGHTING_COLOURS;
  grid.colours = true;
  grid.lights = {Id("streetlamp")};
  grid.stateColours.resize(1);
  MeshGroup cells;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      MeshVertex v;
      v.position = V_t{-1.1f + 0.7333f * static_cast<f32>(x), -1.1f + 0.7333f * static_cast<f32>(y), 0};
      v.colour = {static_cast<u8>(255 - 80 * x), 60, static_cast<u8>(40 + 70 * y), 255};
      grid.vertices.push_back(v);
      const bool centre = (x == 1 || x == 2) && (y == 1 || y == 2);
      grid.stateColours[0].push_back(centre ? discwriter::Rgba{255, 230, 120, 255} : v.colour);
    }
  }
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const u16 a = static_cast<u16>(y * 4 + x);
      for (u16 i : {a, static_cast<u16>(a + 1), static_cast<u16>(a + 5), a, static_cast<u16>(a + 5),
                    static_cast<u16>(a + 4)})
        cells.indices.push_back(i);
    }
  }
  grid.groups = {cells};
  AddMesh(writer, "grid", grid);
  // A second instance of the same mesh data, its light switched on.
  writer.Add(DATASET_MESH3D, Id("grid_lit"), discwriter::Mesh3dBytes(grid, Id("grid_data")));
  Load(writer);
  Mesh3d_SetExtLightState(MeshOf("grid_lit"), 0, 1);

  ASSERT_NE(Nimbra_Open(153600), nullptr);
  StartFrame(V_t{0, 1.0f, 9.0f}, V_t{0, -0.6f, 0});
  DrawAt(MeshOf("quad"), -3.2f, 1.4f, 0, 0.35f);
  DrawAt(MeshOf("sphere"), 0, 1.3f, 0);
  DrawAt(MeshOf("grid"), 3.2f, 1.4f, 0);
  DrawAt(MeshOf("grid_lit"), 3.2f, -1.6f, 0);

  // The quad again below, its corners pulled in by positions written at run
  // time into the vertex heap, big-endian as every array GX reads.
  Mesh3d* runtime = MeshOf("quad");
  const Mesh3dData* data = runtime->meshData.get();
  GXVec3* positions = nullptr;
  VtxHeap_AllocV(static_cast<int>(data->vertexCount), ALIGN_32, &positions);
  ASSERT_NE(positions, nullptr);
  for (u32 i = 0; i < data->vertexCount; ++i) {
    const GXVec3& p = data->positions.get()[i];
    const f32 pinch = i % 2 == 0 ? 0.6f : 1.0f;
    positions[i] = GXVec3{p.x * pinch, p.y, p.z};
  }
  Mtx_t below;
  Mtx_EulerY(&below, 0.0f);
  below.m[3][0] = -3.2f;
  below.m[3][1] = -1.6f;
  glPushMultMatrixf(&below.m[0][0]);
  Mesh3d_RenderAlpha_v(runtime, positions, 1.0f, 0);
  glPopMatrix();
  EXPECT_TRUE(Frame("mesh_textured_lit_coloured"));
}

// Groups of each layer kind over a checkered wall: alpha-blended, additive,
// darkening, two-sided, drawn without depth (from behind the wall),
// sphere-mapped environment layer, glow layer, and the white flag.
TEST_F(GoldenMeshTest, GroupsOfEveryLayerKind) {
  discwriter::DatasetWriter writer;
  const u8 grey[4] = {120, 120, 130, 255}, light[4] = {200, 200, 205, 255};
  AddTexture(writer, "wall.png", Checker(16, grey, light, 4), TexRomFormat::RGB565);
  AddTexture(writer, "chrome.png", Chrome(16), TexRomFormat::RGBA8, false);
  const u8 glowA[4] = {255, 255, 255, 255}, glowB[4] = {0, 0, 0, 255};
  AddTexture(writer, "glow.png", Checker(8, glowA, glowB, 2), TexRomFormat::I8);
  const u8 amber[4] = {250, 180, 30, 255}, plum[4] = {120, 40, 120, 255};
  AddTexture(writer, "badge.png", Checker(8, amber, plum, 4), TexRomFormat::RGB5A3);

  MeshDescription wall;
  wall.texCoords = true;
  MeshGroup back;
  back.texture = Id("wall.png");
  back.indices = AddQuad(wall, 0, 0, -1.0f, 12.0f, 8.0f);
  wall.groups = {back};
  AddMesh(writer, "wall", wall);

  MeshDescription layers;
  layers.texCoords = true;
  auto group = [&](f32 x, f32 y, u32 texture, u32 flags, f32 alpha, u16 kind = MESH3DGRP_KIND_BASE, f32 z = 0.0f,
                   bool reversed = false) {
    MeshGroup g;
    g.texture = texture;
    g.flags = flags;
    g.alpha = alpha;
    g.kind = kind;
    g.indices = AddQuad(layers, x, y, z, 1.6f, 1.6f, reversed);
    layers.groups.push_back(g);
  };
  group(-3.0f, 1.2f, 0, MESH3DGRP_BLEND_ALPHA, 0.5f);
  group(-1.0f, 1.2f, 0, MESH3DGRP_BLEND_ADDITIVE, 0.6f);
  group(1.0f, 1.2f, 0, MESH3DGRP_BLEND_DARKEN, 0.5f);
  group(3.0f, 1.2f, Id("badge.png"), MESH3DGRP_FLAG_TWO_SIDED, 1.0f, MESH3DGRP_KIND_BASE, 0.0f, true);
  group(-3.0f, -1.2f, Id("badge.png"), MESH3DGRP_FLAG_NO_DEPTH, 1.0f, MESH3DGRP_KIND_BASE, -2.0f);
  group(-1.0f, -1.2f, Id("badge.png"), 0, 1.0f);
  layers.groups.push_back(MeshGroup{Id("chrome.png"), 1.0f, 0.0f, 0, MESH3DGRP_KIND_ENVIRONMENT, {}});
  group(1.0f, -1.2f, Id("badge.png"), 0, 1.0f);
  layers.groups.push_back(MeshGroup{Id("glow.png"), 1.0f, 0.0f, 0, MESH3DGRP_KIND_GLOW, {}});
  group(3.0f, -1.2f, Id("badge.png"), MESH3DGRP_FLAG_WHITE, 1.0f);
  AddMesh(writer, "layers", layers);
  Load(writer);

  StartFrame(V_t{0, 0, 8.5f}, V_t{0, 0, 0});
  DrawAt(MeshOf("wall"), 0, 0, 0);
  // The group loop over arrays set here, in a colour of the caller's, which
  // the white group ignores (Mesh3d_Render would start from white).
  Mesh3d* mesh = MeshOf("layers");
  ASSERT_NE(mesh, nullptr);
  const Mesh3dData* data = mesh->meshData.get();
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, data->positions.get());
  glTexCoordPointer(2, GL_FLOAT_ELEMENTS, 0, data->texCoords.get());
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glColor4f(0.9f, 0.3f, 0.2f, 1.0f);
  Mesh3d_RenderElements(mesh);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  EXPECT_TRUE(Frame("mesh_group_layers"));
}

// A mesh of 50,000 triangles: a 250 x 100 grid of strips, joined by
// degenerate triangles into one group, lit, rippled.
TEST_F(GoldenMeshTest, FiftyThousandTriangles) {
  constexpr int kColumns = 250, kRows = 100;
  MeshDescription m;
  m.normals = true;
  m.strips = true;
  m.lighting = MESH3DDATA_LIGHTING_LIT;
  for (int y = 0; y <= kRows; ++y) {
    for (int x = 0; x <= kColumns; ++x) {
      const f32 u = static_cast<f32>(x) / kColumns, v = static_cast<f32>(y) / kRows;
      const f32 h = 0.15f * std::sin(20.0f * u) * std::cos(9.0f * v);
      MeshVertex vertex;
      vertex.position = V_t{-5.0f + 10.0f * u, -2.0f + 4.0f * v, h};
      vertex.normal = V_t{-0.15f * 2.0f * std::cos(20.0f * u) * std::cos(9.0f * v),
                          0.15f * 2.25f * std::sin(20.0f * u) * std::sin(9.0f * v), 1.0f};
      V_Norm(&vertex.normal);
      m.vertices.push_back(vertex);
    }
  }
  MeshGroup strip;
  u32 triangles = 0;
  for (int y = 0; y < kRows; ++y) {
    const u16 row = static_cast<u16>(y * (kColumns + 1)), next = static_cast<u16>(row + kColumns + 1);
    if (y > 0) {
      // Two repeated vertices join the rows with degenerate triangles.
      strip.indices.push_back(strip.indices.back());
      strip.indices.push_back(next);
    }
    for (int x = 0; x <= kColumns; ++x) {
      strip.indices.push_back(static_cast<u16>(next + x));
      strip.indices.push_back(static_cast<u16>(row + x));
    }
    triangles += 2 * kColumns;
  }
  ASSERT_EQ(triangles, 50000u);
  m.groups = {strip};
  discwriter::DatasetWriter writer;
  AddMesh(writer, "terrain", m);
  Load(writer);
  StartFrame(V_t{0, -5.0f, 6.5f}, V_t{0, 0, 0});
  glColor4f(0.8f, 0.85f, 0.9f, 1.0f);
  DrawAt(MeshOf("terrain"), 0, 0, 0);
  EXPECT_TRUE(Frame("mesh_50k_triangles"));
}

// The text form of a description gives the same mesh as the calls.
TEST_F(GoldenMeshTest, AMeshDescriptionFromTextDraws) {
  discwriter::DatasetWriter writer;
  const u8 a[4] = {40, 160, 90, 255}, b[4] = {230, 230, 200, 255};
  AddTexture(writer, "stone.png", Checker(16, a, b, 4), TexRomFormat::IA8);
  MeshDescription m;
  std::string error;
  ASSERT_TRUE(discwriter::ParseMeshDescription(R"(# a lit, textured hollow diamond with an additive veil over half
lighting lit
normals
texcoords
vertex  0 -2 0 normal 0 0 1 uv 0.5 1
vertex  2  0 0 normal 0 0 1 uv 1 0.5
vertex  0  2 0 normal 0 0 1 uv 0.5 0
vertex -2  0 0 normal 0 0 1 uv 0 0.5
vertex  0  0 -0.5 normal 0 0 1 uv 0.5 0.5
group texture stone.png
indices 0 1 4 1 2 4
indices 2 3 4 3 0 4
group alpha 0.4 blend additive twosided
indices 0 2 1
)",
                                               &m, &error))
      << error;
  AddMesh(writer, "diamond", m);
  Load(writer);
  StartFrame(V_t{0, 0, 7.0f}, V_t{0, 0, 0});
  DrawAt(MeshOf("diamond"), 0, 0, 0, 0.3f);
  EXPECT_TRUE(Frame("mesh_from_text"));
}

}  // namespace
