// City descriptions: a description reads into cells and instances, a bad
// one is refused naming its line, and cells hold their surrounding cells
// physically and the ring beyond as the others.
#include "tools/citybuilder/citytext.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/dataset.h"
#include "core/snipheap.h"
#include "host/gx/pngfile.h"
#include "stream/citygridcell.h"
#include "stream/streamfiles.h"
#include "tools/citybuilder/citybuilder.h"
#include "tools/discwriter/characterwriter.h"
#include "tools/discwriter/meshdescription.h"
#include "tools/discwriter/streamfilewriter.h"
#include "tools/discwriter/texromwriter.h"

namespace {

using citybuilder::CityDesc;
using citybuilder::InstanceDesc;

// One description carries the optional words of the cell, instance and collision lines, and the
// parsed fields are then checked one by one. Instance a and collision box are listed by both
// cells, so the test also covers what ParseCity accepts as a second listing.
TEST(CityText, ADescriptionReadsIntoCellsAndInstances) {
  CityDesc city;
  std::string error;
  // The grid has 2 columns and 1 row of cells 10 wide. Instance a at x 15, z 5 falls in column 15
  // / 10 = 1 and row 5 / 10 = 0, so cell 1 0 is its own. Cell 0 0 lists it as well, which is
  // accepted here because cell 1 0 came first; the refusals below show a first listing in the
  // wrong cell failing. The second collision line repeats the first word for word, since a listing
  // that differs is refused.
  ASSERT_TRUE(citybuilder::ParseCity("city c/x   # comment\ngrid 2 1 10\nneighbourviews\ncell 1 0 outdoor create 3\n"
                                     "  instance a 15 1 5 archetype lamp size 900 wide\n"
                                     "  instance b 12 0 2 extra light 1 0.5 0.25 2 12 external\n"
                                     "  collision box 1 2 3 centre 0 2 0.5 unlike\n  mesh m 100\ncell 0 0\n"
                                     "  instance a 15 1 5\n  collision box 1 2 3 centre 0 2 0.5 unlike\n",
                                     &city, &error))
      << error;
  ASSERT_EQ(city.cells.size(), 2u);
  const citybuilder::CellDesc& cell = city.Cell(1, 0);
  EXPECT_TRUE(cell.outdoor);
  EXPECT_EQ(cell.createPerFrame, 3);
  // The cell line says create 3 but nothing of releasing, so 10 is the value a cell keeps when its
  // line leaves this out.
  EXPECT_EQ(cell.releasePerFrame, 10);
  ASSERT_EQ(cell.instances.size(), 2u);
  EXPECT_EQ(cell.instances[0].archetype, "lamp");
  EXPECT_EQ(cell.instances[0].size, 900u);
  EXPECT_TRUE(cell.instances[0].wide);
  EXPECT_TRUE(cell.instances[1].extra);
  EXPECT_FALSE(cell.instances[1].wide);
  EXPECT_FALSE(cell.instances[0].hasLight);
  ASSERT_TRUE(cell.instances[1].hasLight);
  const discwriter::LightDesc& light = cell.instances[1].light;
  EXPECT_EQ(std::vector<f32>(light.colour, light.colour + 3), (std::vector<f32>{1, 0.5f, 0.25f}));
  // The light option gives only a colour and two radii. The position 12 0 2 is the one from the
  // instance's own line.
  EXPECT_EQ(std::vector<f32>(light.position, light.position + 3), (std::vector<f32>{12, 0, 2})) << "at the instance";
  EXPECT_EQ(light.nearRadius, 2.0f);
  EXPECT_EQ(light.farRadius, 12.0f);
  EXPECT_TRUE(light.external);
  EXPECT_TRUE(city.neighbourViews);
  ASSERT_EQ(cell.collisions.size(), 1u);
  EXPECT_EQ(std::vector<f32>(cell.collisions[0].centre, cell.collisions[0].centre + 3), (std::vector<f32>{0, 2, 0.5f}));
  EXPECT_TRUE(cell.collisions[0].unlikeMesh);
  EXPECT_EQ(cell.meshes.size(), 1u);
  EXPECT_EQ(city.Cell(0, 0).instances[0].id, cell.instances[0].id) << "listed again by another cell";
  // CellAt takes a point of the city, not a column and row: 5 / 10 = 0 finds cell 0 0, while x 25
  // would be column 2 of a grid whose columns are 0 and 1, so there is no cell to return.
  EXPECT_EQ(city.CellAt(5, 5), &city.Cell(0, 0));
  EXPECT_EQ(city.CellAt(25, 5), nullptr);
}

// Each case is a description that goes wrong at one line, paired with the whole message expected.
// Lines count from 1, and a fault that is only known at the end, such as a missing grid, is
// reported at the last line read. The messages are compared in full, so rewording one in the
// parser means changing it here too.
TEST(CityText, BadDescriptionsAreRefusedNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"grid 1 1 10\n", "line 1: city must come before grid"},
      {"city ../up\n", "line 1: city needs a path inside the disc"},
      {"city c\ngrid 0 1 10\n", "line 2: grid needs columns, rows (at most 1000 cells) and a positive cell size"},
      {"city c\ngrid 1 1 10\ncell 1 0\n", "line 3: cell needs a column and row of the grid"},
      {"city c\ngrid 1 1 10\ninstance a 1 0 1\n", "line 3: instance outside a cell"},
      {"city c\ngrid 2 1 10\ncell 0 0\ninstance a 15 0 1\n", "line 4: instance a lies outside its cell"},
      {"city c\ngrid 1 1 10\ncell 0 0\nmesh m 0\n", "line 4: mesh needs a .mesh file or a size of 1 byte to 1 MB"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.mesh\n",
       "line 4: texture needs a .png file or a size of 1 byte to 1 MB"},
      {"city c\ngrid 1 1 10\ncell 0 0\nmeshdata d a.mesh\n", "line 4: meshdata needs a size of 1 byte to 1 MB"},
      {"city c\ngrid 1 1 10\ncell 0 0\nmesh m /abs.mesh\n",
       "line 4: mesh file /abs.mesh must be relative to the description"},
      {"city c\ngrid 1 1 10\ncell 0 0 fast\n", "line 3: unknown cell option fast"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 light 1 1 1 5\n",
       "line 4: light needs a colour R G B, a near radius and a larger far radius"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 light 1 1 1 5 5\n",
       "line 4: light needs a colour R G B, a near radius and a larger far radius"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 external\n", "line 4: unknown instance option external"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 tree leaves.png 0 2 4\n",
       "line 4: tree needs a texture, 1 to 64 particles, a crown radius of 0.25 to 6 and a height of 0 to 100"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 tree leaves.png 8 2\n",
       "line 4: tree needs a texture, 1 to 64 particles, a crown radius of 0.25 to 6 and a height of 0 to 100"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 mesh\n", "line 4: mesh needs the name of a mesh"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 camera 0 2 -5 0 1 0 180\n",
       "line 4: camera needs an eye EX EY EZ, a look-at point LX LY LZ and a field of view of 1 to 179 degrees"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 campath 1 0 2 -5 0 2 5\n",
       "line 4: campath needs a camera before it and a time in seconds above 0 between its points"},
      {"city c\ngrid 1 1 10\ncell 0 0\ninstance a 1 0 1 camera 0 2 -5 0 1 0 50 campath 1 0 2 -5\n",
       "line 4: campath needs two points or more, x y z each"},
      {"city c\ngrid 1 1 10\nroad\n", "line 3: unknown keyword road"},
      // Collision boxes: their extents, centre and marks; a box listed again
      // says what it said first.
      {"city c\ngrid 1 1 10\ncell 0 0\ncollision b 1 0 1\n", "line 4: collision needs the half extents of its box"},
      {"city c\ngrid 1 1 10\ncell 0 0\ncollision b 1 1 1 centre 0 1\n", "line 4: centre needs a point X Y Z"},
      {"city c\ngrid 1 1 10\ncell 0 0\ncollision b 1 1 1 hull\n", "line 4: unknown collision option hull"},
      {"city c\ngrid 2 1 10\ncell 0 0\ncollision b 1 1 1 centre 0 1 0\ncell 1 0\ncollision b 1 1 1\n",
       "line 6: collision b differs from its line 4"},
      {"city c\ngrid 2 1 10\ncell 0 0\ncollision b 1 1 1\ncell 1 0\ncollision b 1 1 1 unlike\n",
       "line 6: collision b differs from its line 4"},
      // Animated textures: their own picture's time and their frames.
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.png shine\n", "line 4: unknown texture option shine"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t 64 time 1 frame u.png 1\n",
       "line 4: an animated texture needs a .png file"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.png time 0.5\n",
       "line 4: an animated texture needs the time its own picture shows and a frame or more"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.png frame u.png 0.5\n",
       "line 4: an animated texture needs the time its own picture shows and a frame or more"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.png time 61 frame u.png 1\n",
       "line 4: time needs the seconds the picture shows, above 0 and at most 60"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.png time nan frame u.png 1\n",
       "line 4: time needs the seconds the picture shows, above 0 and at most 60"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.png time 1 frame u.png 0\n",
       "line 4: frame needs a texture's name and the seconds it shows, above 0 and at most 60"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.png time 1 frame u.png\n",
       "line 4: frame needs a texture's name and the seconds it shows, above 0 and at most 60"},
      {"city c\ngrid 1 1 10\ncell 0 0\ntexture t a.png time 1 frame f0.png 0.1 frame f1.png 0.1 frame f2.png 0.1 frame f3.png 0.1 frame f4.png 0.1 frame f5.png 0.1 frame f6.png 0.1 frame f7.png 0.1 frame f8.png 0.1 frame f9.png 0.1\n", "line 4: a texture has at most 9 frames"},
      {"city c\n", "line 1: no grid"},
      // The persons' characters.
      {"city c\ngrid 1 1 10\ncharacter w\n", "line 3: character needs a name and a .rig file"},
      {"city c\ngrid 1 1 10\ncharacter w w.mesh\n", "line 3: character needs a name and a .rig file"},
      {"city c\ngrid 1 1 10\ncharacter w /w.rig\n", "line 3: character file /w.rig must be relative to the description"},
      {"city c\ngrid 1 1 10\ncharacter w w.rig\ncharacter w v.rig\n", "line 4: the city has a character w already"},
  };
  // City and error are made anew for each case, so nothing read by one description can affect the
  // next. EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the
  // description printed with it tells which case it was.
  for (const Case& c : cases) {
    CityDesc city;
    std::string error;
    EXPECT_FALSE(citybuilder::ParseCity(c.text, &city, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// CellNeighbours looks two cells out in each direction, leaves out the cell itself and whatever
// lies off the grid, and returns the adjoining cells ahead of the outer ring. The count it writes
// to physical says how many entries at the front of the list are adjoining ones.
TEST(CityBuilder, CellsHoldTheirSurroundingCellsPhysicallyAndTheRingBeyond) {
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity("city c\ngrid 4 4 10\n", &city, &error)) << error;
  u32 physical = 0;
  // From the corner, columns 0 to 2 and rows 0 to 2 are within reach: 9 cells less the corner
  // itself makes 8. Of these only 1 0, 0 1 and 1 1 touch it, hence 3 physical ones.
  EXPECT_EQ(citybuilder::CellNeighbours(city, 0, 0, &physical).size(), 8u);
  EXPECT_EQ(physical, 3u);
  const auto inner = citybuilder::CellNeighbours(city, 1, 1, &physical);
  EXPECT_EQ(physical, 8u);
  // From cell 1 1 the reach of columns -1 to 3 is cut to 0 to 3, and the rows likewise, so the
  // whole grid of 16 cells less the cell itself remains.
  EXPECT_EQ(inner.size(), 15u) << "the second ring, cut by the grid's edges";
  EXPECT_EQ(inner[0], &city.Cell(0, 0)) << "row by row";
  // Cell 2 2 is the last of the eight adjoining cells, at index 7. Had both rings been mixed row
  // by row, index 7 would hold cell 0 2, so this also checks that the physical cells come first.
  EXPECT_EQ(inner[7], &city.Cell(2, 2));
}

// The cells index the grid with 16 bits: the instance past 65,535 is refused
// at its line (listing one again does not count twice).
TEST(CityBuilder, ACityPastTheGridIndexesIsRefusedAtTheLineOfTheInstanceTooMany) {
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity("city c\ngrid 1 1 10\ncell 0 0\n  instance i0 1 0 1\n", &city, &error))
      << error;
  // The instances are added straight to the parsed city, which avoids a description of 65,000
  // lines. ParseCity therefore does not fill in their names, ids and lines, and the loop has to.
  std::vector<InstanceDesc>& instances = city.cells[0].instances;
  EXPECT_EQ(instances[0].line, 4);
  instances.push_back(instances[0]);  // listed again
  for (u32 i = 1; i <= citybuilder::kMaxGridInstances; ++i) {
    InstanceDesc inst = instances[0];
    inst.name = "i" + std::to_string(i);
    // Ids must differ from one another, or the copies would pass for further listings of the same
    // instance. Starting above 0x10000 gives each i its own value.
    inst.id = 0x10000 + i;
    inst.line = 5 + static_cast<int>(i);
    instances.push_back(inst);
  }
  citybuilder::CityFiles files;
  EXPECT_FALSE(citybuilder::BuildCity(city, &files, &error));
  // Instances i0 to i65534 make 65,535, so i65535 is the first too many, and its line is 5 + 65535
  // = 65540. Searching backwards from position 0 matches only at the start of the message, so the
  // words after the name are left free.
  EXPECT_EQ(error.rfind("line 65540: instance i65535 ", 0), 0u) << error;
  EXPECT_TRUE(files.empty());
}

// An unplaced instance is in the cell's instance list (its record is held
// with the cell) but in no view and no extras, so the city never makes it.
TEST(CityBuilder, AnUnplacedInstanceIsHeldButInNoViewAndNoExtras) {
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity("city c\ngrid 1 1 10\ncell 0 0\n  instance a 5 0 5 wide\n"
                                     "  instance b 6 0 5 unplaced\n",
                                     &city, &error))
      << error;
  EXPECT_TRUE(city.cells[0].instances[1].unplaced);
  citybuilder::CityFiles files;
  ASSERT_TRUE(citybuilder::BuildCity(city, &files, &error)) << error;
  // The cell file's one record starts the data area, after the header and key
  // table (header word 7), at the next multiple of 128 bytes.
  const std::vector<u8>& file = files.at(discwriter::StreamTypeFileName("c", STREAM_TYPE_CELL));
  // The file's numbers are big-endian, so they are put together byte by byte, whatever the byte
  // order of the machine running the test. Reading with at() makes a wrong offset throw and fail
  // the test instead of reading past the end.
  auto u32At = [&](size_t at) {
    return static_cast<u32>(file.at(at) << 24 | file.at(at + 1) << 16 | file.at(at + 2) << 8 | file.at(at + 3));
  };
  auto u16At = [&](size_t at) { return static_cast<u32>(file.at(at) << 8 | file.at(at + 1)); };
  // Adding 127 and clearing the low seven bits rounds up to a multiple of 128: 200 becomes 256,
  // and 256 stays 256. The offsets read from the record below count from this point, not from the
  // start of the file.
  const size_t cell = (u32At(28) + 127u) & ~size_t{127};
  const u32 instances = u32At(cell + 12 + 4 * CELL_LIST_INSTANCES);
  // The entry for each list is four bytes wide, and the number of ids is its second half, hence
  // the 2 added at the end.
  const u32 numInstances = u16At(cell + 36 + 4 * CELL_LIST_INSTANCES + 2);
  std::vector<u32> held;
  for (u32 i = 0; i < numInstances; ++i) held.push_back(u32At(cell + instances + 4 * i));
  // The list holds instance ids, which are the CRC-32 of their names, so b is looked for by its
  // hash.
  EXPECT_NE(std::find(held.begin(), held.end(), Halvoran::Crc32("b").Value()), held.end());
  EXPECT_EQ(u16At(cell + 102), 0u) << "no extras";
  u32 seen = 0;
  // Byte 3 of the record is the number of views, and the table at 108 has one offset for each. A
  // view's list is a 16-bit count followed by that many 16-bit grid indexes, unlike the instance
  // list above, which holds 32-bit ids.
  for (u32 view = 0; view < file.at(cell + 3); ++view) {
    const size_t list = cell + u32At(cell + 108 + 4 * view);
    for (u32 i = 0; i < u16At(list); ++i, ++seen) EXPECT_EQ(u16At(list + 2 + 2 * i), 0u) << "only a, grid index 0";
  }
  // The total matters as much as the indexes: with empty lists, the loop would check nothing and
  // still pass. Four views with one entry each give 4.
  EXPECT_EQ(seen, 4u) << "a in each of the four views";
}

}  // namespace

namespace {

// A folder of source files beside a city description.
class CitySources : public testing::Test {
 protected:
  // The process id in the folder's name keeps test processes that run at the same time out of each
  // other's files. Creating the shapes folder creates its parent too, so files can be written at
  // either level.
  void SetUp() override {
    mDir = testing::TempDir() + "citybuilder_" + std::to_string(getpid());
    std::filesystem::create_directories(mDir + "/shapes");
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }

  void Write(const std::string& name, const std::string& text) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read by the very next step. Binary mode keeps the line ends as they are given.
    std::ofstream(mDir + "/" + name, std::ios::binary) << text;
  }
  // The picture is 8 by 8 pixels of four bytes, 256 in all. As 7 is odd, i * 7 cut to a byte takes
  // a different value for every i, which leaves no repeated pixels to hide a mix-up. The function
  // returns nothing because ASSERT_TRUE can only be used in such a function.
  void WritePicture(const std::string& name) const {
    std::vector<u8> rgba(8 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<u8>(i * 7);
    ASSERT_TRUE(gx::WritePng((mDir + "/" + name).c_str(), rgba.data(), 8, 8));
  }
  CityDesc Parse(const std::string& cell) const {
    CityDesc city;
    std::string error;
    EXPECT_TRUE(citybuilder::ParseCity("city c/x\ngrid 1 1 10\ncell 0 0\n" + cell, &city, &error)) << error;
    city.sourceDir = mDir;
    return city;
  }

  std::string mDir;
};

// Despite its name this is one triangle. The order 0 2 1 makes its face normal by the right-hand
// rule 0 1 0, the same as the normals given for its vertices.
constexpr char kQuad[] =
    "lighting lit\nnormals\ntexcoords\n"
    "vertex 0 0 0 normal 0 1 0 uv 0 0\nvertex 1 0 0 normal 0 1 0 uv 1 0\nvertex 1 0 1 normal 0 1 0 uv 1 1\n"
    "group texture wall.png\nindices 0 2 1\n";

// Tells whether the record's bytes stand in the file in one unbroken run. An empty record is
// refused first, because std::search finds an empty range at once and a record that was never made
// would count as present.
bool Holds(const std::vector<u8>& file, const std::vector<u8>& record) {
  return !record.empty() && std::search(file.begin(), file.end(), record.begin(), record.end()) != file.end();
}

u32 Id(const char* name) { return Halvoran::Crc32(name).Value(); }

// The expected records are made here from the same sources by calling the disc writer directly,
// then looked for in the files BuildCity makes. The test thus covers what the city builder passes
// to the writers, not whether the writers' own formats are right.
TEST_F(CitySources, DescribedMeshesAndPicturesBecomeTheirRecords) {
  Write("shapes/quad.mesh", kQuad);
  WritePicture("wall.png");
  const CityDesc city = Parse("  mesh quad shapes/quad.mesh\n  texture wall.png wall.png\n  mesh blob 64\n");
  // The mesh brings its mesh data, listed in the same cell.
  ASSERT_EQ(city.cells[0].meshData.size(), 1u);
  EXPECT_EQ(city.cells[0].meshData[0].id, Id("quad.data"));

  citybuilder::CityFiles files;
  std::string error;
  ASSERT_TRUE(citybuilder::BuildCity(city, &files, &error)) << error;
  discwriter::MeshDescription mesh;
  ASSERT_TRUE(discwriter::ParseMeshDescription(kQuad, &mesh, &error)) << error;
  discwriter::Image picture;
  ASSERT_TRUE(discwriter::ReadImagePng(mDir + "/wall.png", &picture, &error)) << error;
  // These are the settings the city builder must use for a plain picture. The comparison is byte
  // for byte, so a change to its repeat, filter or mip settings has to be made here as well.
  discwriter::TexRomSpec spec;
  spec.repeatS = spec.repeatT = true;
  spec.linearMin = true;
  spec.mipLevels = 4;
  // Indexing the map with a path it lacks adds an empty file, so a stream file that was not made
  // shows up as a failed Holds and not as an exception.
  const auto file = [&](int type) { return files[discwriter::StreamTypeFileName("c/x", type)]; };
  // The mesh record is made with the id of quad.data, which is how it refers to the separate mesh
  // data record checked next.
  EXPECT_TRUE(Holds(file(STREAM_TYPE_MESH), discwriter::Mesh3dBytes(mesh, Id("quad.data"))));
  EXPECT_TRUE(Holds(file(STREAM_TYPE_MESHDATA), discwriter::Mesh3dDataBytes(mesh)));
  EXPECT_TRUE(Holds(file(STREAM_TYPE_TEXTURE), discwriter::TexRomBytes(picture, spec)));
  // A size still makes a placeholder block that shows its id.
  std::vector<u8> blob(64);
  for (u32 i = 0; i < blob.size(); ++i) blob[i] = static_cast<u8>(Id("blob") + i);
  EXPECT_TRUE(Holds(file(STREAM_TYPE_MESH), blob));
}

// An animated texture's record carries its own picture's time and its
// frames, each named by the frame texture's id; a frame that is no texture of
// the city is refused.
TEST_F(CitySources, AnAnimatedTextureNamesItsFramesInItsRecord) {
  WritePicture("glint.png");
  WritePicture("glint_1.png");
  // The texture names glint_1.png one line before that texture is listed. Frames can therefore be
  // checked only when the whole city is known, which is why the refusal below comes from BuildCity
  // and not from ParseCity.
  const CityDesc city =
      Parse("  texture glint.png glint.png time 0.25 frame glint_1.png 0.5\n  texture glint_1.png glint_1.png\n");
  citybuilder::CityFiles files;
  std::string error;
  ASSERT_TRUE(citybuilder::BuildCity(city, &files, &error)) << error;
  discwriter::Image picture;
  ASSERT_TRUE(discwriter::ReadImagePng(mDir + "/glint.png", &picture, &error)) << error;
  discwriter::TexRomSpec spec;
  spec.repeatS = spec.repeatT = true;
  spec.linearMin = true;
  spec.mipLevels = 4;
  spec.baseTime = 0.25f;
  // A frame is its time followed by its texture's id. The picture's own time is not among the
  // frames but goes in baseTime.
  spec.frames = {{0.5f, Id("glint_1.png")}};
  EXPECT_TRUE(Holds(files[discwriter::StreamTypeFileName("c/x", STREAM_TYPE_TEXTURE)], discwriter::TexRomBytes(picture, spec)));

  EXPECT_FALSE(citybuilder::BuildCity(Parse("  texture glint.png glint.png time 0.25 frame glint_2.png 0.5\n"), &files,
                                      &error));
  EXPECT_EQ(error, "line 4: frame glint_2.png is no texture of the city");
}

// A character the city carries: its skeletons and skins (none for the flat
// level, which is drawn unskinned) in the city's dataset, its meshes, mesh
// data and skin textures in the stream files, as the character writer makes
// them to be streamed.
TEST_F(CitySources, ACitysCharactersAreInItsDatasetAndItsStreamFiles) {
  constexpr char kRig[] =
      "skeleton w\n bone pelvis root pos 0 1 0\n bone head parent pelvis pos 0 0.6 0\nend\n"
      "look w skeleton w\n colour skin 220 180 150\n colour coat 150 30 30 alt 30 30 150\n"
      " tube pelvis radius 0.2 colour coat\n box head at 0 0.1 0 size 0.2 0.2 0.2 colour skin\nend\n";
  Write("w.rig", kRig);
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity("city c/x\ngrid 1 1 10\ncharacter w w.rig\ncell 0 0\n", &city, &error)) << error;
  city.sourceDir = mDir;
  citybuilder::CityFiles files;
  ASSERT_TRUE(citybuilder::BuildCity(city, &files, &error)) << error;

  discwriter::SmallCharacter expected;
  // The same rig goes through the character writer with four levels and its meshes set to be
  // streamed. The counts checked next make sure the loops over these records have something to
  // compare.
  ASSERT_TRUE(discwriter::WriteSmallCharacter("w", kRig, &expected, &error, 4, discwriter::CharacterMeshes::kInStreamFiles))
      << error;
  ASSERT_EQ(expected.meshes.size(), 4u);
  ASSERT_EQ(expected.textures.size(), 2u);
  const auto file = [&](int type) { return files[discwriter::StreamTypeFileName("c/x", type)]; };
  for (const auto& r : expected.meshes) EXPECT_TRUE(Holds(file(STREAM_TYPE_MESH), r.bytes));
  for (const auto& r : expected.meshData) EXPECT_TRUE(Holds(file(STREAM_TYPE_MESHDATA), r.bytes));
  for (const auto& r : expected.textures) EXPECT_TRUE(Holds(file(STREAM_TYPE_TEXTURE), r.bytes));

  Mem_InitCoreHeaps();
  // The dataset is loaded from a copy in the core heap, aligned to 128 bytes, because a vector's
  // own storage promises no such alignment. The heaps have to be set up before this allocation.
  std::vector<u8> image = files[citybuilder::CityDatasetPath(city)];
  auto* copy = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_128));
  std::memcpy(copy, image.data(), image.size());
  Dataset* dataset = Dataset_New();
  ASSERT_TRUE(Dataset_NewROM(dataset, copy, static_cast<u32>(image.size()), "c/x"));
  for (const char* level : {"w_lod0", "w_lod1", "w_lod2", "w_lod3"}) {
    EXPECT_NE(Dataset_Find(dataset, DATASET_BONES, Id(level)), nullptr) << level;
    // Comparing the two conditions checks both ways at once: levels 0 to 2 must have a skin, and
    // w_lod3 must have none.
    EXPECT_EQ(Dataset_Find(dataset, DATASET_SKIN4ROM, Id(level)) != nullptr, std::string(level) != "w_lod3") << level;
  }
  Dataset_Delete(dataset);

  // A character whose records a cell names already, or whose rig does not
  // read, is refused at its line.
  struct Case {
    const char* text;
    std::string error;
  } cases[] = {
      {"city c/x\ngrid 1 1 10\ncharacter w w.rig\ncell 0 0\n  mesh w_lod1 64\n",
       "line 3: the character w names a record the city has already"},
      {"city c/x\ngrid 1 1 10\ncharacter w missing.rig\ncell 0 0\n", "line 3: " + mDir + "/missing.rig: cannot be read"},
      {"city c/x\ngrid 1 1 10\ncharacter v w.rig\ncell 0 0\n", "line 3: " + mDir + "/w.rig: the rig has no skeleton"},
  };
  for (const Case& c : cases) {
    CityDesc bad;
    ASSERT_TRUE(citybuilder::ParseCity(c.text, &bad, &error)) << error;
    bad.sourceDir = mDir;
    EXPECT_FALSE(citybuilder::BuildCity(bad, &files, &error)) << c.text;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
  }
}

TEST_F(CitySources, SourcesThatMakeNoRecordAreRefusedNamingTheLine) {
  Write("bad.mesh", "vertex 0 0 0\ngroup\nindices 0 1 2\n");
  Write("notapicture.png", "text");
  struct Case {
    const char* cell;
    std::string error;  // its start
  } cases[] = {
      {"  mesh m missing.mesh\n", "line 4: " + mDir + "/missing.mesh: cannot be read"},
      {"\n  mesh m bad.mesh\n", "line 5: " + mDir + "/bad.mesh: "},
      {"  texture t notapicture.png\n", "line 4: " + mDir + "/notapicture.png: "},
  };
  for (const Case& c : cases) {
    citybuilder::CityFiles files;
    std::string error;
    EXPECT_FALSE(citybuilder::BuildCity(Parse(c.cell), &files, &error)) << c.cell;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    // The expected start ends in a colon and a space for two of the cases, so a message without a
    // reason would still match it. Its last character would then be that space.
    EXPECT_NE(error.back(), ' ') << "says why: " << error;
  }
  std::string error;
  // WriteCity must build the whole city before it makes the folder, so a source that fails leaves
  // nothing on the disc.
  EXPECT_FALSE(citybuilder::WriteCity(Parse(cases[0].cell), mDir + "/disc", &error));
  EXPECT_FALSE(std::filesystem::exists(mDir + "/disc")) << "nothing is written";
}

}  // namespace

namespace {

// Gives the floats as they stand in a record, with the highest byte first. The bits are copied
// unchanged into an integer and shifted out: 1.0 is 0x3F800000 and becomes 3F 80 00 00.
std::vector<u8> BigEndianFloats(std::initializer_list<f32> values) {
  std::vector<u8> bytes;
  for (f32 v : values) {
    u32 w;
    std::memcpy(&w, &v, 4);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<u8>(w >> shift));
  }
  return bytes;
}

// A parent's record names its children; each child's record places it
// relative to its parent; a child that is no
// instance, or that has two parents, is refused.
TEST(CityBuilder, ChildrenAreNamedByTheirParentAndPlacedRelativeToIt) {
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity("city c\ngrid 1 1 10\ncell 0 0\n  instance box 5 0 5 children lid side\n"
                                     "  instance lid 5 1 5 unplaced\n  instance side 5.5 0.5 4 unplaced\n",
                                     &city, &error))
      << error;
  EXPECT_EQ(city.cells[0].instances[0].children, (std::vector<std::string>{"lid", "side"}));
  citybuilder::CityFiles files;
  ASSERT_TRUE(citybuilder::BuildCity(city, &files, &error)) << error;
  const std::vector<u8>& records = files.at(discwriter::StreamTypeFileName("c", STREAM_TYPE_INSTANCE));
  std::vector<u8> entry;
  for (u32 word : {2u, Halvoran::Crc32("lid").Value(), Halvoran::Crc32("side").Value()}) {
    for (int shift = 24; shift >= 0; shift -= 8) entry.push_back(static_cast<u8>(word >> shift));
  }
  EXPECT_TRUE(std::search(records.begin(), records.end(), entry.begin(), entry.end()) != records.end())
      << "the children entry: a count and the ids";
  // With box at 5 0 5, lid at 5 1 5 is placed at 0 1 0, and side at 5.5 0.5 4 at 0.5 0.5 -1. These
  // numbers and their differences are exact in binary, so their bytes can be compared without a
  // tolerance.
  for (const auto& at : {BigEndianFloats({0, 1, 0}), BigEndianFloats({0.5f, 0.5f, -1})}) {
    EXPECT_TRUE(std::search(records.begin(), records.end(), at.begin(), at.end()) != records.end());
  }

  // Both texts parse, since a child may be listed after its parent and is only looked up when the
  // city is built. The first names a child that is no instance; in the second, a and b both claim
  // c.
  for (const char* text : {"city c\ngrid 1 1 10\ncell 0 0\n  instance a 1 0 1 children nobody\n",
                           "city c\ngrid 1 1 10\ncell 0 0\n  instance a 1 0 1 children c\n"
                           "  instance b 2 0 1 children c\n  instance c 3 0 1 unplaced\n"}) {
    CityDesc bad;
    ASSERT_TRUE(citybuilder::ParseCity(text, &bad, &error)) << error;
    EXPECT_FALSE(citybuilder::BuildCity(bad, &files, &error)) << text;
    EXPECT_NE(error.find(": child "), std::string::npos) << error;
  }
}

// A chain link's body comes from its record's own collision entry: the
// shape option writes it (type 2, word 1 the shape's id), and a shape the
// city does not stream is refused, since the body would wait for it.
TEST(CityBuilder, AnInstancesOwnShapeIsACollisionOfTheCity) {
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity("city c\ngrid 1 1 10\ncell 0 0\n  instance link 5 1 5 shape link_box\n"
                                     "  collision link_box 0.1 0.2 0.1\n",
                                     &city, &error))
      << error;
  citybuilder::CityFiles files;
  ASSERT_TRUE(citybuilder::BuildCity(city, &files, &error)) << error;
  const std::vector<u8>& records = files.at(discwriter::StreamTypeFileName("c", STREAM_TYPE_INSTANCE));
  std::vector<u8> entry;
  // The entry is looked for as two words in a row, a zero and then the shape's id, so the id
  // turning up elsewhere in the records is not enough.
  for (u32 word : {0u, Halvoran::Crc32("link_box").Value()}) {
    for (int shift = 24; shift >= 0; shift -= 8) entry.push_back(static_cast<u8>(word >> shift));
  }
  EXPECT_TRUE(std::search(records.begin(), records.end(), entry.begin(), entry.end()) != records.end());

  CityDesc bad;
  ASSERT_TRUE(citybuilder::ParseCity("city c\ngrid 1 1 10\ncell 0 0\n  instance link 5 1 5 shape nothing\n", &bad,
                                     &error))
      << error;
  // A name that matches no collision is found when the city is built, because a collision may be
  // listed after the instance that uses it, as above. A shape option with no name at all is
  // already refused by the parser.
  EXPECT_FALSE(citybuilder::BuildCity(bad, &files, &error));
  EXPECT_EQ(error, "line 4: shape nothing is no collision of the city");
  EXPECT_FALSE(citybuilder::ParseCity("city c\ngrid 1 1 10\ncell 0 0\n  instance link 5 1 5 shape\n", &bad, &error));
  EXPECT_EQ(error, "line 4: shape needs the name of a collision");
}

}  // namespace
