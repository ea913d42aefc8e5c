// A city written by the city builder onto a fixture disc, with the managers a
// city needs (scripts, archetypes, component factories, containers) and its
// CityMgrPub over the loaded grid. Objects are of the archetype "lamp", whose
// one component draws (its Render gives 1), so the city's drawing can be
// counted.
//
// Frame plays one frame of the game's order: the disc's reads (the test plays
// the stream threads, unless `threaded` was set before Build: then the real
// stream and reader threads read, as fast as the drive lets them) and the
// stream manager's update, the city's update at
// the camera's place, the containers' update (which deletes the objects left
// without references) and the city's drawing.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/snipmath.h"
#include "host/types.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/citybuilder/citybuilder.h"

class CityMgr;
class CityMgrPub;
struct Dataset;
struct GridDefinition;

namespace citytest {

// A city of columns x rows cells of 100 m, each with perCell lamps placed
// around its centre, every cell making and letting go `budget` objects a frame.
std::string GridCityText(int columns, int rows, int perCell, int budget);

class CityTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the city and its files onto the disc, registers them, loads the
  // city's grid and creates the city manager.
  void Build(const std::string& text);
  // As Build, with the files given (a test may change them).
  void BuildFiles(const citybuilder::CityFiles& files);

  void Frame(const V_t& position, const V_t& forward = {1, 0, 0});
  // The disc's reads (when the test plays the threads) and the stream
  // manager's update.
  void Pump();
  // Frames at the position until the city is idle and loaded (at most max);
  // true then.
  bool Settle(const V_t& position, int max = 200);
  // Shuts the city down; true when it reached its final state within max frames.
  bool ShutDown(int max = 200);

  // The centre of cell (column, row), on the ground.
  V_t Centre(int column, int row) const;
  u32 CellId(int column, int row) const { return city.Cell(column, row).id; }
  // Grid instances of the cell (column, row) that have an object.
  int ObjectsOfCell(int column, int row) const;
  int ObjectsInCity() const;

  bool threaded = false;
  citybuilder::CityDesc city;
  std::optional<StreamTestDisc> disc;
  Dataset* dataset = nullptr;
  GridDefinition* grid = nullptr;
  CityMgrPub* pub = nullptr;
  CityMgr* mgr = nullptr;
};

}  // namespace citytest
