// brisvane_citybuild CITY.txt DISC
//
// Reads a city description (tools/citybuilder/citytext.md) and writes the
// city's dataset, stream files and indexes into the disc folder DISC. A
// description that does not read, or a file that cannot be written, is
// reported with exit status 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/cmdline/commandline.h"
#include "tools/citybuilder/citybuilder.h"
#include "tools/citybuilder/citytext.h"

int main(int argc, char** argv) {
  host::CommandLine cli{"Writes a city from its text description into a disc folder"};
  std::string input;
  std::string disc;
  cli.AddOption("city", input, "the city description").Required();
  cli.AddOption("disc", disc, "the disc folder").Required();
  if (const auto status = cli.Parse(argc, argv)) return *status;

  std::ifstream file(input);
  if (!file) {
    std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
    return 1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  citybuilder::CityDesc city;
  std::string error;
  if (!citybuilder::ParseCity(text.str(), &city, &error)) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
    return 1;
  }
  city.sourceDir = std::filesystem::path(input).parent_path().string();
  if (!citybuilder::WriteCity(city, disc, &error)) {
    std::fprintf(stderr, "%s: %s\n", disc.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
