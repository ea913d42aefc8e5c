// A city written from its description (tools/citybuilder/citytext.md): the
// city dataset and its stream files with their indexes.
//
//   city CITY-PATH  DESCRIPTION
//
// CITY-PATH is the city's path on the disc, which the description's `city`
// line must name too; the meshes and pictures it names must lie in the data
// folder, as must the rigs of the characters it carries. The dataset is written as CITY-PATH.wii, the name under
// which the game's database reads a dataset; the stream files beside it.
#include <filesystem>
#include <string>

#include "tools/citybuilder/citybuilder.h"
#include "tools/citybuilder/citytext.h"
#include "tools/discbuilder/steps.h"

namespace discbuilder {

bool CityStep(const StepContext& context, SourceFault* fault) {
  const std::string& source = context.Line().sources[0];
  std::string text;
  if (!context.ReadSource(source, &text, fault)) return false;
  citybuilder::CityDesc city;
  std::string error;
  if (!citybuilder::ParseCity(text, &city, &error)) {
    *fault = {context.SourceName(source), 0, error};
    return false;
  }
  if (city.path != context.Line().discPath) {
    *fault = context.LineFault("the city's path is " + city.path + ", not " + context.Line().discPath);
    return false;
  }
  const std::string described = context.SourceName(source);
  city.sourceDir = std::filesystem::path(described).parent_path().string();
  // The files a description names stay inside the data folder, as the
  // manifest's own sources do.
  const std::filesystem::path data = std::filesystem::path(context.SourceName("")).lexically_normal();
  for (const citybuilder::CellDesc& cell : city.cells) {
    for (const auto* list : {&cell.meshes, &cell.textures}) {
      for (const citybuilder::DataDesc& d : *list) {
        if (d.file.empty()) continue;
        const std::filesystem::path named = (std::filesystem::path(city.sourceDir) / d.file).lexically_normal();
        const std::filesystem::path inside = named.lexically_relative(data);
        if (inside.empty() || *inside.begin() == "..") {
          *fault = {described, d.line, "the file '" + d.file + "' leaves the data folder"};
          return false;
        }
      }
    }
  }
  for (const citybuilder::CityDesc::Character& character : city.characters) {
    const std::filesystem::path named = (std::filesystem::path(city.sourceDir) / character.file).lexically_normal();
    const std::filesystem::path inside = named.lexically_relative(data);
    if (inside.empty() || *inside.begin() == "..") {
      *fault = {described, character.line, "the file '" + character.file + "' leaves the data folder"};
      return false;
    }
  }
  citybuilder::CityFiles files;
  if (!citybuilder::BuildCity(city, &files, &error)) {
    *fault = SourceFault::AtLine(described, error);
    return false;
  }
  const std::string dataset = citybuilder::CityDatasetPath(city);
  for (const auto& [path, bytes] : files) {
    const std::string onDisc = path == dataset ? city.path + ".wii" : path;
    if (!context.WriteDiscFile(onDisc, bytes, fault)) return false;
  }
  return true;
}

}  // namespace discbuilder
