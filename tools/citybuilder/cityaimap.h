// The AI maps of a city's cells (`aimap`, `aiblock`, `aijump`, `aidoor` in
// its description), written as the city's AI-map file ("_a").
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/types.h"
#include "tools/citybuilder/citytext.h"

namespace citybuilder {

// The id of a cell's AI map (0 when the cell has none): the name id of
// PATH/aimap_C_R with its low 16 bits and its top bit cleared.
u32 CityAiMapId(const CityDesc& city, const CellDesc& cell);

// The cells' AI-map images as {id, bytes}; false with *error when two cells'
// ids meet or the map cannot be built.
bool BuildCityAiMaps(const CityDesc& city, std::vector<std::pair<u32, std::vector<u8>>>* out, std::string* error);

}  // namespace citybuilder
