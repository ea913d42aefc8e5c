// Writes a city from its description: the city dataset holding the grid
// record (path + ".ddf"), and the stream type files with their indexes:
// instance records ("_r"), cell records ("_c"), collision records ("_i"),
// and the meshes ("_m"), mesh data ("_d") and textures ("_t") a cell lists;
// and the duplicated-data file ("_s") with a table for the start in each cell
// and for each move into it from a physical neighbour, holding what the move
// adds.
//
// Each cell holds its eight surrounding cells as physical neighbours and the
// ring beyond them as the others; its id lists carry the data of the cell and
// its physical neighbours, both as the difference part (read on a move) and
// as the rest (read on a full load); its release lists carry everything else
// of the city. An instance is listed in the views that face it from the
// cell's centre (view 0 +x, 1 +z, 2 -x, 3 -z), or among the extra objects.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/types.h"
#include "tools/citybuilder/citytext.h"

namespace citybuilder {

// Disc path -> file bytes.
using CityFiles = std::map<std::string, std::vector<u8>>;

// The most instances a city holds: its cells index the grid with 16 bits.
constexpr size_t kMaxGridInstances = 0xFFFF;

// The city's files; false with *error naming the description's line when a
// mesh or texture file does not make a record, or when an instance would take
// the city past kMaxGridInstances.
bool BuildCity(const CityDesc& city, CityFiles* files, std::string* error);
// The same for a city whose files all make records (placeholder blocks do):
// empty otherwise.
CityFiles BuildCity(const CityDesc& city);
// Writes the files under the disc folder root; false with a message when one
// could not be written.
bool WriteCity(const CityDesc& city, const std::string& root, std::string* error);

// The disc path of the city dataset, and the key of its grid record.
std::string CityDatasetPath(const CityDesc& city);
u32 CityGridKey(const CityDesc& city);

// The cells around (column, row), the physical ones (the eight surrounding)
// first, each ring row by row.
std::vector<const CellDesc*> CellNeighbours(const CityDesc& city, int column, int row, u32* numPhysical);

}  // namespace citybuilder
