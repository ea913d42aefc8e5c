// Meshes: the records' layout and fix-ups, the checks of records from the
// disc, external-light switching, and the three drawing paths as GX receives
// them.
#include <cstring>
#include <string>
#include <vector>

#include "core/snipmath.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "tests/render/glfixture.h"
#include "tests/render/meshfixture.h"

namespace {

using discwriter::MeshDescription;
using discwriter::MeshGroup;
using Draw = gx::Recorder::RecordedDraw;

// Casts away const and type, so that arrays of different element types can be compared as plain
// addresses and offsets added to them count bytes.
u8* Bytes(const void* p) { return static_cast<u8*>(const_cast<void*>(p)); }

// The vertices keep their default values: the layout and check tests that use this depend on how
// many there are and on which arrays exist, not on positions.
MeshDescription Vertices(u32 count, bool normals, bool texCoords) {
  MeshDescription m;
  m.normals = normals;
  m.texCoords = texCoords;
  m.vertices.resize(count);
  return m;
}

// An array of n bytes takes n rounded down to a multiple of 32, plus 32. Eight positions of 12
// bytes are 96, already whole, and so take 128; eight coordinate pairs of 8 bytes are 64 and take
// 96. The arrays follow the 124-byte header in the order positions, normals, coordinates, groups,
// indices, so a change to one size moves everything after it.
TEST(Mesh3dLayoutTest, ArraysArePaddedToWhole32ByteBlocksWithAFullBlockWhenAlreadyWhole) {
  MeshDescription m = Vertices(8, true, true);
  m.groups.push_back(MeshGroup{});
  m.groups.back().indices = {0, 1, 2};
  Mem_InitCoreHeaps();
  LoadedMesh mesh(m);
  u8* data = Bytes(mesh.Data());
  EXPECT_EQ(Bytes(mesh.Data()->positions.get()), data + 124);
  EXPECT_EQ(Bytes(mesh.Data()->normals.get()), data + 124 + 128) << "96 bytes of positions take 128";
  EXPECT_EQ(Bytes(mesh.Data()->texCoords.get()), data + 124 + 256);
  EXPECT_EQ(Bytes(mesh.Data()->groups.get()), data + 124 + 256 + 96) << "64 bytes of coordinates take 96";
  EXPECT_EQ(Bytes(mesh.Data()->indices.get()), data + 124 + 256 + 96 + 32);
  EXPECT_EQ(mesh.Data()->indices.get()[2].get(), 2u);

  // Three positions are 36 bytes and take 64. Arrays the mesh lacks take no room at all and their
  // pointers are null, so the groups follow the positions directly.
  MeshDescription bare = Vertices(3, false, false);
  LoadedMesh positionsOnly(bare);
  EXPECT_EQ(positionsOnly.Data()->normals.get(), nullptr);
  EXPECT_EQ(positionsOnly.Data()->texCoords.get(), nullptr);
  EXPECT_EQ(Bytes(positionsOnly.Data()->groups.get()), Bytes(positionsOnly.Data()) + 124 + 64);
  EXPECT_EQ(positionsOnly.Mesh()->colours.get(), nullptr) << "no external-light data";
  EXPECT_EQ(positionsOnly.Mesh()->lightNames.get(), nullptr);
}

// Bit n of lightState stands for light n, and the state is also the number of the colour set in
// use. A set holds 4 bytes for each vertex, here 400, and three lights need 2 x 2 x 2 = 8 sets.
// Light 2 on gives state 4, at 4 x 400 = 1600 bytes; light 0 as well gives state 5.
TEST(Mesh3dLightTest, SwitchingALightMovesTheColoursToTheSetOfTheNewState) {
  Mem_InitCoreHeaps();
  MeshDescription m = Vertices(100, false, false);
  m.colours = true;
  m.lights = {11, 22, 33};
  LoadedMesh loaded(m);
  Mesh3d* mesh = loaded.Mesh();
  // The first set comes after the 16-byte mesh header and the three 4-byte light names.
  u8* first = Bytes(mesh) + 16 + 12;
  ASSERT_EQ(mesh->colours.get(), first);
  EXPECT_EQ(mesh->lightNames.get()[1].get(), 22u);

  Mesh3d_SetExtLightState(mesh, 2, 1);
  EXPECT_EQ(mesh->colours.get(), first + 1600);
  EXPECT_EQ(mesh->lightState, 4);
  EXPECT_TRUE(mesh->flags & MESH3D_FLAG_LIGHTS_CHANGED);
  // Clears the changed bit by hand, so that the repeated call below would be seen if it set the
  // bit again.
  mesh->flags = MESH3D_FLAG_EXTLIGHTS;
  Mesh3d_SetExtLightState(mesh, 2, 1);
  EXPECT_FALSE(mesh->flags & MESH3D_FLAG_LIGHTS_CHANGED) << "no change, no flag";
  Mesh3d_SetExtLightState(mesh, 0, 1);
  EXPECT_EQ(mesh->colours.get(), first + 5 * 400);
  // A light the mesh does not have (from a script or a light record): the
  // colours would leave the sets.
  Mesh3d_SetExtLightState(mesh, 3, 1);
  Mesh3d_SetExtLightState(mesh, 200, 1);
  // Three lights allow states 0 to 7. Light 3 would add 8 and make the state 13, whose set would
  // begin 5200 bytes in, beyond the 3200 bytes that the eight sets occupy.
  EXPECT_EQ(mesh->lightState, 5);
  // Switching off goes back through the same sets: state 5 becomes 1, then 0, which is the first
  // set again.
  Mesh3d_SetExtLightState(mesh, 2, 0);
  Mesh3d_SetExtLightState(mesh, 0, 0);
  EXPECT_EQ(mesh->colours.get(), first);
}

TEST(Mesh3dLightTest, FixingUpAMeshStartsItsLightsFromTheStateOfItsColours) {
  Mem_InitCoreHeaps();
  MeshDescription m = Vertices(4, false, false);
  m.colours = true;
  m.lights = {1, 2};
  LoadedMesh loaded(m);
  Mesh3d* mesh = loaded.Mesh();
  mesh->lightState = 3;  // as a record might carry it
  // The fix-up points the colours at the first set, so the state must become 0 with it. If the 3
  // stayed, state and pointer would disagree and a later switch would start from the wrong set.
  Mesh3d_SetPtrs(mesh);
  EXPECT_EQ(mesh->lightState, 0);
  EXPECT_EQ(mesh->colours.get(), Bytes(mesh) + 16 + 8);
  Mesh3d_SetExtLightState(mesh, 1, 0);  // already off: the colours stay on the sets
  EXPECT_EQ(mesh->colours.get(), Bytes(mesh) + 16 + 8);
}

TEST(Mesh3dAccessTest, TextureNamesOfGroupsAreReadAndWrittenInRange) {
  Mem_InitCoreHeaps();
  MeshDescription m = Vertices(3, false, false);
  for (u32 t : {5u, 6u, 7u}) {
    m.groups.push_back(MeshGroup{});
    m.groups.back().texture = t;
  }
  LoadedMesh loaded(m);
  Mesh3dData* data = loaded.Data();
  // One slot more than there are groups, so that asking for four names below stays inside the
  // array.
  u32 names[4] = {};
  // The result is the number of names written: the smaller of the room offered and the number of
  // groups. Asked for 2 of 3 it gives 2; asked for 4 it gives 3.
  EXPECT_EQ(Mesh3dData_GetTexNames(data, 2, names), 2u);
  EXPECT_EQ(names[1], 6u);
  Mesh3dData_SetTex(data, 1, 60);
  Mesh3dData_SetTex(data, 3, 99);  // no such group
  Mesh3dData_SetTex(data, -1, 99);
  EXPECT_EQ(Mesh3dData_GetTexNames(data, 4, names), 3u);
  EXPECT_EQ(names[1], 60u);
  // Here the texture comes before the group, the reverse of Mesh3dData_SetTex, and group -1 means
  // every group instead of none. The sum of 24 below is 8 for each of the three.
  Mesh3dData_SetTexID(data, 8, -1);
  Mesh3dData_GetTexNames(data, 4, names);
  EXPECT_EQ(names[0] + names[1] + names[2], 24u);
  EXPECT_EQ(Mesh3d_NumElements(loaded.Mesh()), 3u);
  EXPECT_FALSE(Mesh3d_hasNormals(loaded.Mesh()));
}

// Records from the disc: every array, group and index must lie inside the
// record before it is resolved or drawn.
TEST(Mesh3dCheckTest, MeshDataIsRefusedWhenItsArraysGroupsOrIndicesLieOutside) {
  MeshDescription m = Vertices(4, true, false);
  m.groups.push_back(MeshGroup{});
  m.groups.back().indices = {0, 1, 2, 2, 3, 0};
  // The bytes are a record as stored, with its pointers not yet resolved. It ends with its last
  // index, which is why one byte less is already refused.
  const std::vector<u8> good = discwriter::Mesh3dDataBytes(m);
  ASSERT_FALSE(good.empty());
  const u32 size = static_cast<u32>(good.size());
  // Each case changes its own copy of the good record, so a refusal can only come from that one
  // change.
  auto with = [&](auto&& change) {
    std::vector<u8> bytes = good;
    change(*reinterpret_cast<Mesh3dData*>(bytes.data()));
    return bytes;
  };
  // Finds the group from the computed start of the index list, since the pointers are not
  // resolved. The record has a single 32-byte group directly before the indices; with more groups
  // this would give the last one.
  auto group = [](Mesh3dData& d) -> Mesh3dGrp& {
    return *reinterpret_cast<Mesh3dGrp*>(Bytes(&d) + Mesh3dData_IndicesOffset(&d) - 32);
  };
  // With 3 vertices the positions are 36 bytes instead of 48, and both take 64, so no offset moves
  // and only the check of index 3 against the vertex count can refuse the record. With 20 vertices
  // each array would take 256 bytes and push the groups past the end. A range of 7 indices is one
  // more than the list holds.
  const struct {
    const char* what;
    std::vector<u8> bytes;
    u32 size;
    bool usable;
  } cases[] = {
      {"a whole record", good, size, true},
      {"a short header", good, 123, false},
      {"a cut index list", good, size - 1, false},
      {"a huge vertex count", with([](Mesh3dData& d) { d.vertexCount = 0xFFFFFFFF; }), size, false},
      {"a vertex count past the groups", with([](Mesh3dData& d) { d.vertexCount = 20; }), size, false},
      {"many groups", with([](Mesh3dData& d) { d.numGroups = 0xFFFF; }), size, false},
      {"an index range past the list", with([&](Mesh3dData& d) { group(d).numIndices = 7; }), size, false},
      {"a first index past the list", with([&](Mesh3dData& d) { group(d).firstIndex = 0xFFFF; }), size, false},
      {"fewer vertices than the indices use", with([](Mesh3dData& d) { d.vertexCount = 3; }), size, false},
      {"lit without normals", with([](Mesh3dData& d) { d.flags = MESH3DDATA_LIGHTING_LIT | 9; }), size, false},
      {"lit with normals", with([](Mesh3dData& d) { d.flags = MESH3DDATA_LIGHTING_LIT | 3; }), size, true},
  };
  for (const auto& c : cases) {
    // The check returns null for a usable record and otherwise a text with the reason. The size is
    // passed apart from the bytes, so the short cases simply claim less than the buffer holds.
    const char* why = Mesh3dData_Check(reinterpret_cast<const Mesh3dData*>(c.bytes.data()), c.size);
    EXPECT_EQ(why == nullptr, c.usable) << c.what << ": " << (why ? why : "usable");
  }
}

TEST(Mesh3dCheckTest, MeshesAreRefusedWhenTheirLightsOrColourSetsDoNotFit) {
  Mesh3dData data{};
  data.vertexCount = 10;
  Mesh3d mesh{};
  EXPECT_EQ(Mesh3d_Check(&mesh, 16, &data), nullptr) << "no external-light data: the header is enough";
  EXPECT_NE(Mesh3d_Check(&mesh, 15, &data), nullptr);
  mesh.flags = MESH3D_FLAG_EXTLIGHTS;
  mesh.numLights = 2;
  // The header, two 4-byte names, and the 2 x 2 = 4 colour sets of two lights, each 10 vertices x
  // 4 bytes.
  const u32 whole = 16 + 8 + 4 * 40;
  EXPECT_EQ(Mesh3d_Check(&mesh, whole, &data), nullptr);
  EXPECT_NE(Mesh3d_Check(&mesh, whole - 1, &data), nullptr);
  EXPECT_EQ(Mesh3d_Check(&mesh, 24, nullptr), nullptr) << "without mesh data only the names are needed";
  EXPECT_NE(Mesh3d_Check(&mesh, 23, nullptr), nullptr);
  // The sets of nine lights would need 512 x 40 = 20480 bytes, far less than the size given here,
  // so the refusal comes from the number of lights and not from the room.
  mesh.numLights = 9;  // 512 colour sets
  EXPECT_NE(Mesh3d_Check(&mesh, 0x7FFFFFFF, &data), nullptr);
}

// Draws quad meshes and reads back from the recorder each draw together with the GX state it was
// made with. The mesh is a member because several tests draw or change it again after the helper
// has returned.
class Mesh3dDrawTest : public GLLayerTest {
 protected:
  // As a frame starts (Scene_Render): depth test and culling on.
  void SetUp() override {
    GLLayerTest::SetUp();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
  }
  // Draws a quad mesh of these groups through the normal path.
  void DrawGroups(const std::vector<MeshGroup>& groups, MeshDescription m = QuadMesh()) {
    // Replaces whatever groups the description came with; its vertices, lighting and scroll are
    // kept. The recorder is cleared after loading, so index 0 is the first draw of this render.
    m.groups = groups;
    mMesh.Load(m);
    rec.Clear();
    Mesh3d_Render(mMesh.Mesh());
  }
  const std::vector<Draw>& Draws() const { return rec.Draws(); }
  LoadedMesh mMesh;
};

// Texture stage s generates coordinate s: the number of generators shows the
// highest stage a draw uses.
TEST_F(Mesh3dDrawTest, EnvironmentLayersAreStagesOfTheBaseGroupBeforeThem) {
  DrawGroups({QuadGroup(MESH3DGRP_KIND_BASE, 0x10), QuadGroup(MESH3DGRP_KIND_ENVIRONMENT, 0x11),
              QuadGroup(MESH3DGRP_KIND_ENVIRONMENT, 0x12), QuadGroup(MESH3DGRP_KIND_BASE, 0x13)});
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].state.numTexGens, 3) << "two sphere-mapped stages";
  EXPECT_EQ(Draws()[1].state.numTexGens, 1) << "none left for the second base group";
  EXPECT_EQ(_glTextureManager_Find(0x11)->wrapS, u32{GX_CLAMP}) << "the sphere map clamps its own texture";
  EXPECT_EQ(_glTextureManager_Find(0x10)->wrapS, u32{GX_REPEAT}) << "and not the base group's";

  // A layer with no base group before it is skipped.
  DrawGroups({QuadGroup(MESH3DGRP_KIND_ENVIRONMENT, 0x11), QuadGroup(MESH3DGRP_KIND_BASE, 0x10),
              QuadGroup(7, 0x10)});
  // Three groups give one draw: the leading layer and the unknown kind 7 are both skipped. The
  // single generator shows that the layer was not kept back for the base group after it.
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].state.numTexGens, 1);
}

TEST_F(Mesh3dDrawTest, AGlowGroupConsumesItsBaseGroupAndLeavesTheCoordinatesOn) {
  DrawGroups({QuadGroup(MESH3DGRP_KIND_BASE, 0x10), QuadGroup(MESH3DGRP_KIND_GLOW, 0x20),
              QuadGroup(MESH3DGRP_KIND_ENVIRONMENT, 0x11), QuadGroup(MESH3DGRP_KIND_BASE, 0x13)});
  // The base group twice, the glow's five passes over the corner (its copy,
  // then a scaled quad and the shifted quads in each direction), the two
  // screen quads, then the last base group alone: the environment layer
  // after the glow had no base group.
  ASSERT_EQ(Draws().size(), 10u);
  // Draws 0 and 1 are the base group, 2 to 6 the glow's passes, 7 and 8 the screen quads, and 9
  // the last base group. The indices below depend on this order.
  EXPECT_EQ(Draws()[1].state.viewport[2], 192.0f) << "the second pass goes to the glow corner";
  EXPECT_EQ(Draws()[1].state.numTexGens, 2);
  EXPECT_EQ(Draws()[2].batch.primitive, u32{GX_QUADS});
  EXPECT_EQ(Draws()[6].state.viewport[2], 192.0f) << "the glow's last pass is still in the corner";
  EXPECT_EQ(Draws()[8].state.blendSrc, u32{GX_BL_ONE});
  EXPECT_EQ(Draws()[8].state.viewport[2], 640.0f);
  const Draw& last = Draws()[9];
  EXPECT_EQ(last.state.numTexGens, 1);
  EXPECT_NE(last.state.vtxDesc[GX_VA_TEX0], GX_NONE) << "the base group after the glow keeps its coordinates";
  EXPECT_EQ(last.batch.At(1).tex[0][0], 1.0f);
}

TEST_F(Mesh3dDrawTest, GroupMaterialsSetBlendingCullingAndDepth) {
  // Fog has to be on beforehand, or the additive and darkening groups could not be seen switching
  // it off for themselves.
  glEnable(GL_FOG);
  DrawGroups({QuadGroup(MESH3DGRP_KIND_BASE, 0, 0, 0.5f),
              QuadGroup(MESH3DGRP_KIND_BASE, 0, MESH3DGRP_BLEND_ADDITIVE, 0.5f),
              QuadGroup(MESH3DGRP_KIND_BASE, 0, MESH3DGRP_BLEND_DARKEN, 0.5f),
              QuadGroup(MESH3DGRP_KIND_BASE, 0, MESH3DGRP_FLAG_TWO_SIDED),
              QuadGroup(MESH3DGRP_KIND_BASE, 0, MESH3DGRP_FLAG_NO_DEPTH), QuadGroup()});
  ASSERT_EQ(Draws().size(), 6u);
  // One row for each group, in drawing order. Normal culling appears as GX_CULL_FRONT because GX
  // takes clockwise faces as front, while GL by default takes counter-clockwise ones.
  const struct {
    u32 blendType, src, dst;
    u8 zEnable, zUpdate;
    u32 cull;
    bool fog;
  } want[] = {
      {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, 1, 0, GX_CULL_FRONT, true},
      {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, 1, 0, GX_CULL_FRONT, false},
      {GX_BM_BLEND, GX_BL_ZERO, GX_BL_INVSRCCLR, 1, 0, GX_CULL_FRONT, false},
      {GX_BM_NONE, GX_BL_ZERO, GX_BL_INVSRCCLR, 1, 1, GX_CULL_NONE, true},
      {GX_BM_NONE, GX_BL_ZERO, GX_BL_INVSRCCLR, 0, 0, GX_CULL_FRONT, true},
      // After a no-depth group the depth test is back for the groups that follow.
      {GX_BM_NONE, GX_BL_ZERO, GX_BL_INVSRCCLR, 1, 1, GX_CULL_FRONT, true},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    const gx::GXState& s = Draws()[i].state;
    EXPECT_EQ(s.blendType, want[i].blendType) << "group " << i;
    // Without blending the factors have no effect, so the rows with GX_BM_NONE only fill those
    // columns and are not compared.
    if (want[i].blendType != GX_BM_NONE) {
      EXPECT_EQ(s.blendSrc, want[i].src) << "group " << i;
      EXPECT_EQ(s.blendDst, want[i].dst) << "group " << i;
    }
    EXPECT_EQ(s.zEnable, want[i].zEnable) << "group " << i;
    // The group without a depth test expects 0 here as well, since in GL a disabled depth test
    // also stops depth writes.
    EXPECT_EQ(s.zUpdate, want[i].zUpdate) << "group " << i;
    EXPECT_EQ(s.cullMode, want[i].cull) << "group " << i;
    EXPECT_EQ(s.fogType != GX_FOG_NONE, want[i].fog) << "group " << i;
  }
  // 0.5 x 255 is 127.5, and the fraction is dropped.
  EXPECT_EQ(Draws()[0].batch.At(0).clr[0][3], 127) << "the group's alpha";
}

TEST_F(Mesh3dDrawTest, DrawingLeavesTheLayerAsTheBinsExpect) {
  glEnable(GL_FOG);
  glColor4f(0.5f, 0.25f, 1.0f, 1.0f);
  // These two groups touch culling, blending, fog, depth writes and a second texture stage, so the
  // checks below cover state that the draw really had to put back.
  DrawGroups({QuadGroup(MESH3DGRP_KIND_BASE, 0x10, MESH3DGRP_FLAG_TWO_SIDED | MESH3DGRP_BLEND_ADDITIVE, 0.3f),
              QuadGroup(MESH3DGRP_KIND_ENVIRONMENT, 0x11)});
  EXPECT_EQ(__gl.activeStage, 0u);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // The factors return to ordinary alpha blending even though blending ends up off, so code that
  // next only enables blending gets the usual mix.
  EXPECT_EQ(__gl.blendSrc, u32{GX_BL_SRCALPHA});
  EXPECT_EQ(__gl.blendDst, u32{GX_BL_INVSRCALPHA});
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(__gl.depthWrites, 1);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(__gl.clientArrays, 0);
  f32 colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[2], 1.0f) << "the mesh starts from white and gives back white";
}

TEST_F(Mesh3dDrawTest, ColoursComeFromTheCallerOrAreWhiteAndFixedAlphaMakesAGroupTranslucent) {
  MeshDescription m = QuadMesh();
  m.groups = {QuadGroup(), QuadGroup(MESH3DGRP_KIND_BASE, 0, MESH3DGRP_FLAG_WHITE)};
  mMesh.Load(m);
  // The group loop draws from the arrays its caller set (as Mesh3d_Render does).
  const Mesh3dData* data = mMesh.Mesh()->meshData.get();
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, data->positions.get());
  glTexCoordPointer(2, GL_FLOAT_ELEMENTS, 0, data->texCoords.get());
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  Mesh3d_RenderElements(mMesh.Mesh());
  ASSERT_EQ(Draws().size(), 2u);
  // Green tells the two sources apart: the caller's red has none, while the white group has it in
  // full.
  EXPECT_EQ(Draws()[0].batch.At(0).clr[0][1], 0);
  EXPECT_EQ(Draws()[1].batch.At(0).clr[0][1], 255);
  rec.Clear();
  glForceFixedAlphaEXT(0.5f);
  Mesh3d_RenderElements(mMesh.Mesh());
  // The recorded draws keep the state they were made with, so the setting can be put back before
  // they are checked.
  glForceFixedAlphaEXT(-1.0f);
  EXPECT_EQ(Draws()[0].state.blendType, u32{GX_BM_BLEND});
  EXPECT_EQ(Draws()[0].state.zUpdate, 0) << "translucent groups write no depth";
  glForceDepthWriteEXT(1);
  rec.Clear();
  // An alpha of 0.5 makes the group translucent, which would normally turn depth writes off; only
  // the forced setting accounts for the 1 expected below.
  DrawGroups({QuadGroup(MESH3DGRP_KIND_BASE, 0, 0, 0.5f)});
  glForceDepthWriteEXT(0);
  EXPECT_EQ(Draws()[0].state.zUpdate, 1) << "unless forced";
}

TEST_F(Mesh3dDrawTest, ArraysFollowTheLightingKind) {
  MeshDescription lit = QuadMesh();
  lit.lighting = MESH3DDATA_LIGHTING_LIT;
  DrawGroups({QuadGroup()}, lit);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].state.vtxDesc[GX_VA_NRM], GX_INDEX16);
  EXPECT_EQ(Draws()[0].state.chans[0].enable, 1) << "lit";

  MeshDescription coloured = QuadMesh();
  coloured.lighting = MESH3DDATA_LIGHTING_COLOURS;
  coloured.colours = true;
  // Four different bytes, so that the green of 20 read back shows both the right vertex and the
  // right channel.
  coloured.vertices[2].colour = {10, 20, 30, 40};
  DrawGroups({QuadGroup()}, coloured);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].state.vtxDesc[GX_VA_CLR0], GX_INDEX16);
  EXPECT_EQ(Draws()[0].batch.At(2).clr[0][1], 20);
  EXPECT_EQ(Draws()[0].state.chans[0].enable, 0);

  // A mesh whose mesh data is unresolved or missing is not drawn.
  rec.Clear();
  Mesh3dData_Unresolve(mMesh.Data());
  Mesh3d_Render(mMesh.Mesh());
  // Two separate cases: first the mesh data is present but unresolved, then the pointer to it is
  // null. The alpha path has to stop as well, here with no positions given.
  mMesh.Mesh()->meshData.set(nullptr);
  Mesh3d_Render(mMesh.Mesh());
  Mesh3d_RenderAlpha_v(mMesh.Mesh(), nullptr, 0.5f, 0);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(Mesh3dDrawTest, TheScrollOffsetsMoveTheTextureCoordinatesOfOneDraw) {
  MeshDescription m = QuadMesh();
  m.scroll[0] = 0.25f;
  DrawGroups({QuadGroup(MESH3DGRP_KIND_BASE, 0x10)}, m);
  ASSERT_EQ(Draws().size(), 1u);
  // GX matrices have three rows of four, with the translation in the last column, so this entry is
  // the shift of the first coordinate.
  EXPECT_EQ(Draws()[0].state.texMtx[0][0][3], 0.25f);
  // If the mode stayed on the texture matrix, the next caller's transforms would go there instead
  // of to the modelview matrix.
  EXPECT_EQ(__gl.matrixMode, u32{GL_MODELVIEW});
  rec.Clear();
  DrawGroups({QuadGroup(MESH3DGRP_KIND_BASE, 0x10)});
  EXPECT_EQ(Draws()[0].state.texMtx[0][0][3], 0.0f) << "the texture matrix was popped";
}

TEST_F(Mesh3dDrawTest, TheAlphaPathDrawsCallerPositionsAndCountsNearlyOpaqueAsOpaqueColour) {
  MeshDescription m = QuadMesh();
  m.groups = {QuadGroup(MESH3DGRP_KIND_BASE, 0x10)};
  mMesh.Load(m);
  // Positions filled at run time, big-endian as GX reads them.
  GXVec3 moved[4];
  // Each vertex gets its own x, from 10 to 13, so the 11 read back for vertex 1 must come from
  // this array and not from the mesh's own positions.
  for (int i = 0; i < 4; ++i) moved[i] = GXVec3{10.0f + static_cast<f32>(i), 0, 0};
  Mesh3d_RenderAlpha_v(mMesh.Mesh(), moved, 0.99f, 0);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].batch.At(1).pos[0], 11.0f);
  EXPECT_EQ(Draws()[0].state.blendType, u32{GX_BM_BLEND});
  EXPECT_EQ(Draws()[0].state.zUpdate, 0);
  // Converted directly, 0.99 would give 252. Only the colour is raised to full: the draw still
  // blends and writes no depth, as the two checks above show.
  EXPECT_EQ(Draws()[0].batch.At(0).clr[0][3], 255) << "0.99 counts as 1 for the colour";
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(__gl.depthWrites, 1);
}

TEST_F(Mesh3dDrawTest, TheProjectivePathDrawsEveryGroupWithItsBiasUnderTheObjectMatrix) {
  MeshDescription m = QuadMesh();
  MeshGroup biased = QuadGroup(9, 0x10);  // a kind the normal path skips
  biased.depthBias = 0.5f;
  m.groups = {QuadGroup(), biased};
  mMesh.Load(m);
  Mtx_t projection, object;
  Mtx_EulerX(&projection, 0.3f);
  Mtx_EulerY(&object, 0.0f);
  // Row 3 holds the translation in this matrix type, while GX keeps it in the last column, so the
  // 5 is read back at [0][3]. The rotation by 0 leaves the shift as the only change.
  object.m[3][0] = 5.0f;
  f32 before[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  Mesh3d_RenderProjectiveTexture(mMesh.Mesh(), &projection, &object);
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].state.posMtx[0][0][3], 5.0f) << "drawn at the object's place";
  EXPECT_EQ(Draws()[1].state.zOffset == Draws()[0].state.zOffset, false) << "the second group's bias";
  f32 after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0) << "the matrix is popped";
  // Polygon offset or texture generation left on would carry over into whatever is drawn next.
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET));
  EXPECT_EQ(__gl.frameFlags & GL_FRAME_TEXGEN, 0u);
}

}  // namespace
