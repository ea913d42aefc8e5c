// City descriptions: a description reads into cells and instances, a bad
// one is refused naming its line, and cells hold their surrounding cells
// physically and the ring beyond as the others.
#include "tools/citybuilder/citytext.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/citybuilder/citybuilder.h"

namespace {

using citybuilder::CityDesc;

TEST(CityText, ADescriptionReadsIntoCellsAndInstances) {
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity("city c/x   # comment\ngrid 2 1 10\ncell 1 0 outdoor create 3\n"
                                     "  instance a 15 1 5 archetype lamp size 900\n  instance b 12 0 2 extra\n"
                                     "  collision box 1 2 3\n  mesh m 100\ncell 0 0\n  instance a 15 1 5\n",
                                     &city, &error))
      << error;
  ASSERT_EQ(city.cells.size(), 2u);
  const citybuilder::CellDesc& cell = city.Cell(1, 0);
  EXPECT_TRUE(cell.outdoor);
  EXPECT_EQ(cell.createPerFrame, 3);
  EXPECT_EQ(cell.releasePerFrame, 10);
  ASSERT_EQ(cell.instances.size(), 2u);
  EXPECT_EQ(cell.instances[0].archetype, "lamp");
  EXPECT_EQ(cell.instances[0].size, 900u);
  EXPECT_TRUE(cell.instances[1].extra);
  EXPECT_EQ(cell.collisions.size(), 1u);
  EXPECT_EQ(cell.meshes.size(), 1u);
  EXPECT_EQ(city.Cell(0, 0).instances[0].id, cell.instances[0].id) << "listed again by another cell";
  EXPECT_EQ(city.CellAt(5, 5), &city.Cell(0, 0));
  EXPECT_EQ(city.CellAt(25, 5), nullptr);
}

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
      {"city c\ngrid 1 1 10\ncell 0 0\nmesh m 0\n", "line 4: mesh needs a size of 1 byte to 1 MB"},
      {"city c\ngrid 1 1 10\ncell 0 0 fast\n", "line 3: unknown cell option fast"},
      {"city c\ngrid 1 1 10\nroad\n", "line 3: unknown keyword road"},
      {"city c\n", "line 1: no grid"},
  };
  for (const Case& c : cases) {
    CityDesc city;
    std::string error;
    EXPECT_FALSE(citybuilder::ParseCity(c.text, &city, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(CityBuilder, CellsHoldTheirSurroundingCellsPhysicallyAndTheRingBeyond) {
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity("city c\ngrid 4 4 10\n", &city, &error)) << error;
  u32 physical = 0;
  EXPECT_EQ(citybuilder::CellNeighbours(city, 0, 0, &physical).size(), 8u);
  EXPECT_EQ(physical, 3u);
  const auto inner = citybuilder::CellNeighbours(city, 1, 1, &physical);
  EXPECT_EQ(physical, 8u);
  EXPECT_EQ(inner.size(), 15u) << "the second ring, cut by the grid's edges";
  EXPECT_EQ(inner[0], &city.Cell(0, 0)) << "row by row";
  EXPECT_EQ(inner[7], &city.Cell(2, 2));
}

}  // namespace
