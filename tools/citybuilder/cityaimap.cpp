/*
 * Gathers the cells that have an AI map into one description, with their bounds, neighbour links
 * and boxes, and hands it to discwriter for the images. BuildCity writes the same CityAiMapId into
 * instance records, so both must derive it alike.
 */
#include "tools/citybuilder/cityaimap.h"

#include <set>

#include "ai/aimapdata.h"
#include "core/crc32.h"

namespace citybuilder {

namespace {

// How far below and above its ground a cell's AI map reaches.
constexpr f32 kCellDepth = 50.0f;
constexpr f32 kCellHeight = 100.0f;

}  // namespace

u32 CityAiMapId(const CityDesc& city, const CellDesc& cell) {
  if (!cell.aiMap) return 0;
  const std::string name = city.path + "/aimap_" + std::to_string(cell.column) + "_" + std::to_string(cell.row);
  return Halvoran::Crc32(name.c_str()).Value() & kMapCellIdMask;
}

bool BuildCityAiMaps(const CityDesc& city, std::vector<std::pair<u32, std::vector<u8>>>* out, std::string* error) {
  discwriter::AiMapDesc desc;
  std::set<u32> ids;
  for (const CellDesc& cell : city.cells) {
    const u32 id = CityAiMapId(city, cell);
    if (id == 0) continue;
    // Different names can still meet after the CRC is masked, so each id is checked before use.
    if (!ids.insert(id).second) {
      *error = "the AI maps of two cells share the id of cell " + std::to_string(cell.column) + " " +
               std::to_string(cell.row);
      return false;
    }
    const f32 x0 = cell.column * city.cellSize, z0 = cell.row * city.cellSize;
    // Minimum corner, then maximum: column 2, cell size 100 and aiMapY 10 give x 200 to 300, y -40
    // to 110.
    discwriter::AiMapCellSpec spec{id,
                                   {x0, cell.aiMapY - kCellDepth, z0, x0 + city.cellSize, cell.aiMapY + kCellHeight,
                                    z0 + city.cellSize},
                                   {}};
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        const int c = cell.column + dc, r = cell.row + dr;
        // The range test must precede city.Cell; a corner cell keeps at most three neighbours.
        if ((dc == 0 && dr == 0) || c < 0 || r < 0 || c >= city.columns || r >= city.rows) continue;
        if (const u32 n = CityAiMapId(city, city.Cell(c, r)); n != 0) spec.neighbours.push_back(n);
      }
    }
    desc.cells.push_back(spec);
    const std::vector<discwriter::AiMapBox> boxes =
        discwriter::AiMapBoxesAround(x0, z0, x0 + city.cellSize, z0 + city.cellSize, cell.aiMapY, cell.aiBlocks);
    desc.boxes.insert(desc.boxes.end(), boxes.begin(), boxes.end());
  }
  // No maps counts as success: out stays untouched and BuildCity adds no AI-map file.
  if (desc.cells.empty()) return true;
  desc.jumps = city.aiJumps;
  desc.doors = city.aiDoors;
  return discwriter::BuildAiMaps(desc, out, error);
}

}  // namespace citybuilder
