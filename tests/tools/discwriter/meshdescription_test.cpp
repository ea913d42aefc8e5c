// Mesh descriptions: the text form and what the writer refuses to write.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "render/core/mesh3d.h"
#include "tools/discwriter/meshdescription.h"

namespace {

using discwriter::MeshDescription;

TEST(MeshDescriptionTest, EveryStatementReadsIntoTheDescription) {
  MeshDescription m;
  std::string error;
  // The raw text starts with a line end, so its first line is blank. The statements depend on
  // their order: colour lines go to the set above them, and indices lines to the group above them.
  ASSERT_TRUE(discwriter::ParseMeshDescription(R"(
lighting litmaterial   # lit, with colour material
normals
texcoords
strips
translucent
scroll 0.5 -0.25
light lamp
vertex 1 2 3 normal 0 1 0 uv 0.25 0.75 colour 10 20 30 40
vertex 4 5 6
set 1
colour 1 2 3 4
colour 5 6 7 8
group texture stone.png alpha 0.5 bias 2 kind glow twosided white nodepth blend darken
indices 0 1
indices 1
group textureid 1a2b kind 9
)",
                                               &m, &error))
      << error;
  EXPECT_EQ(m.lighting, MESH3DDATA_LIGHTING_LIT_MATERIAL);
  // No statement here is called colours; the flag comes from the colours given to the vertex and
  // to the set.
  EXPECT_TRUE(m.normals && m.texCoords && m.strips && m.translucent && m.colours);
  EXPECT_EQ(m.scroll[1], -0.25f);
  ASSERT_EQ(m.lights.size(), 1u);
  EXPECT_EQ(m.lights[0], Halvoran::Crc32("lamp").Value());
  ASSERT_EQ(m.vertices.size(), 2u);
  EXPECT_EQ(m.vertices[0].normal.y, 1.0f);
  EXPECT_EQ(m.vertices[0].uv[1], 0.75f);
  EXPECT_EQ(m.vertices[0].colour[3], 40);
  EXPECT_EQ(m.vertices[1].colour[0], 255) << "white unless given";
  ASSERT_EQ(m.stateColours.size(), 1u);
  // The order is set, then vertex, then channel: the third number of the set's second colour, 5 6
  // 7 8, is 7.
  EXPECT_EQ(m.stateColours[0][1][2], 7);
  ASSERT_EQ(m.groups.size(), 2u);
  // A texture given by file name is kept as the name's CRC-32, while textureid below gives the
  // number itself in hexadecimal.
  EXPECT_EQ(m.groups[0].texture, Halvoran::Crc32("stone.png").Value());
  EXPECT_EQ(m.groups[0].kind, MESH3DGRP_KIND_GLOW);
  EXPECT_EQ(m.groups[0].flags, MESH3DGRP_FLAG_TWO_SIDED | MESH3DGRP_FLAG_WHITE | MESH3DGRP_FLAG_NO_DEPTH |
                                   MESH3DGRP_BLEND_DARKEN);
  EXPECT_EQ(m.groups[0].depthBias, 2.0f);
  // The two indices lines add to one list: 0 1 and then 1.
  EXPECT_EQ(m.groups[0].indices, (std::vector<u16>{0, 1, 1}));
  EXPECT_EQ(m.groups[1].texture, 0x1A2Bu);
  EXPECT_EQ(m.groups[1].kind, 9);
  EXPECT_FALSE(discwriter::Mesh3dDataBytes(m).empty());
}

TEST(MeshDescriptionTest, LinesThatDoNotReadAreReportedByNumber) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"vertex 1 2\n", "line 1"},
      {"normals\nvertex 1 2 3 uv 1\n", "line 2"},
      {"\n\nindices 0 1 2\n", "line 3"},  // no group yet
      {"group\nindices 0 70000\n", "line 2"},
      {"colour 1 2 3 4\n", "line 1"},  // no set yet
      {"set 0\n", "line 1"},
      {"vertex 1 2 3 colour 1 2 3 256\n", "line 1"},
      {"group kind sideways\n", "line 1"},
      {"group blend soft\n", "line 1"},
      {"lighting bright\n", "line 1"},
      {"normals please\n", "line 1"},
      {"# fine\nspin 3\n", "line 2"},
  };
  for (const auto& c : cases) {
    // A fresh description for each case, so that a group or set read by one cannot make a later
    // case's indices or colour line valid.
    MeshDescription m;
    std::string error;
    EXPECT_FALSE(discwriter::ParseMeshDescription(c.text, &m, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(MeshDescriptionTest, TheWriterRefusesWhatTheRecordsCannotHold) {
  // The cases below start from this quad and change what they need to be refused. With four
  // vertices, the indices 0 to 3 are in range.
  auto quad = [] {
    MeshDescription m;
    m.vertices.resize(4);
    m.groups.resize(1);
    m.groups[0].indices = {0, 1, 2};
    return m;
  };
  MeshDescription pastVertices = quad();
  // The last vertex is 3, so 4 is the first index out of range.
  pastVertices.groups[0].indices.push_back(4);
  MeshDescription litBare = quad();
  // Lit, but with no normals to light by.
  litBare.lighting = MESH3DDATA_LIGHTING_LIT;
  MeshDescription manyLights = quad();
  // Colours are on, so the refusal of nine lights cannot come from the lack of them, which is the
  // next case.
  manyLights.colours = true;
  manyLights.lights.resize(9);
  MeshDescription lightsNoColours = quad();
  lightsNoColours.lights = {1};
  MeshDescription shortSet = quad();
  shortSet.colours = true;
  shortSet.lights = {1};
  // Three colours for four vertices: a set needs one for each.
  shortSet.stateColours = {std::vector<discwriter::Rgba>(3)};
  MeshDescription longGroup = quad();
  // 0x10000 is one more than a 16-bit count can hold. The indices are all 0, so none of them is
  // out of range.
  longGroup.groups[0].indices.assign(0x10000, 0);
  MeshDescription lateGroup = quad();
  lateGroup.groups.resize(3);
  // The first group's 65535 indices still fit a 16-bit count. The second starts at 65535 and holds
  // one, so the third would start at 65536, which no longer fits, although it has no indices
  // itself.
  lateGroup.groups[0].indices.assign(0xFFFF, 0);
  lateGroup.groups[1].indices.assign(1, 0);
  for (const MeshDescription* m : {&pastVertices, &litBare, &manyLights, &lightsNoColours, &shortSet, &longGroup,
                                   &lateGroup}) {
    std::string error;
    EXPECT_TRUE(discwriter::Mesh3dDataBytes(*m, &error).empty());
    EXPECT_FALSE(error.empty());
  }
}

TEST(MeshDescriptionTest, BoundsAreASphereAndABoxRoundThePositions) {
  MeshDescription m;
  m.vertices.resize(2);
  m.vertices[0].position = V_t{-1, 0, 2};
  m.vertices[1].position = V_t{3, 4, 2};
  const std::vector<u8> bytes = discwriter::Mesh3dDataBytes(m);
  // Asserted before the cast below, so that the fields are read from inside the bytes.
  ASSERT_GE(bytes.size(), sizeof(Mesh3dData));
  const auto* data = reinterpret_cast<const Mesh3dData*>(bytes.data());
  // The centre is the middle of the extents: x from -1 to 3 gives 1, y from 0 to 4 gives 2. The
  // half sizes are 2, 2 and 0, so the radius is the square root of 4 + 4 + 0.
  EXPECT_EQ(data->centre[0].get(), 1.0f);
  EXPECT_EQ(data->centre[1].get(), 2.0f);
  EXPECT_FLOAT_EQ(data->radius.get(), std::sqrt(8.0f));
  EXPECT_EQ(data->box[0].get(), 1.0f) << "the first axis is x";
  EXPECT_EQ(data->box[3].get(), 2.0f) << "half the width";
  EXPECT_EQ(data->box[11].get(), 0.0f) << "no depth";
  EXPECT_EQ(data->box[12].get(), 1.0f) << "the centre";
}

}  // namespace
