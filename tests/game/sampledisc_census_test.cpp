// The census of the sample disc: every component type the program can make
// from data stands somewhere a player meets it. A type counts as placed when
// an archetype of the disc carries a component of that type and the archetype
// is used: an instance of the city names it, a disc script or descriptor
// names it (spawners, carried objects, persons' own containers and the
// missions' objects are made by name), or a surface ref names it. A new
// component type whose archetype nobody uses fails this test.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/nameid.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::Program;
using brisvane_test::ReadFile;
using testnames::Id;

const std::string kData = std::string(BRISVANE_SOURCE_DIR) + "/data/";

// The component types of the program, as `--list-component-types` prints
// them: a factory's class name and the type id it registers.
std::map<u32, std::string> RegisteredTypes() {
  Program run({"--list-component-types"}, /*quickBoot=*/false);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  std::map<u32, std::string> types;
  std::istringstream in(run.Out());
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name, id;
    if (!(words >> name >> id) || id.rfind("0x", 0) != 0) continue;
    types[static_cast<u32>(std::stoul(id, nullptr, 16))] = name;
  }
  return types;
}

// Archetype name -> the type ids of its components. Archetypes may stand
// inside another (a child's full name is then "parent.child" as the reader
// makes it, but the city names children by their own name too).
std::map<std::string, std::set<u32>> ArchetypeComponents(const std::string& text) {
  std::map<std::string, std::set<u32>> out;
  const std::regex tag(R"(<(/?)(archetype|component)\b([^>]*)>)");
  const std::regex nameAttr(R"(\bname="([^"]*)\")");
  const std::regex typeAttr(R"(\btype="([^"]*)\")");
  std::vector<std::string> open;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::string attrs = m[3].str();
    const bool closing = m[1].length() > 0;
    const bool selfClosing = !attrs.empty() && attrs.back() == '/';
    std::smatch a;
    if (m[2] == "archetype") {
      if (closing) {
        if (!open.empty()) open.pop_back();
      } else if (std::regex_search(attrs, a, nameAttr)) {
        open.push_back(a[1].str());
        out[open.back()];
        if (selfClosing) open.pop_back();
      }
    } else if (!closing && !open.empty() && std::regex_search(attrs, a, typeAttr)) {
      out[open.back()].insert(Id(a[1].str().c_str()));
    }
  }
  return out;
}

// Every word a city instance, a script or a descriptor of the disc names.
std::set<std::string> NamedOnTheDisc() {
  std::set<std::string> words;
  const std::regex instanceArchetype(R"(\barchetype\s+([A-Za-z0-9_.]+))");
  const std::regex quoted(R"RE(["']([A-Za-z0-9_.]+)["'])RE");
  const std::string city = ReadFile(kData + "city/sample.txt");
  for (auto it = std::sregex_iterator(city.begin(), city.end(), instanceArchetype); it != std::sregex_iterator(); ++it)
    words.insert((*it)[1].str());
  // A surface ref names the shared container whose surface its object takes
  // (its archetype, made once by name).
  const std::regex surfaceRef(R"RE(name="0x7DEF7410" value="([A-Za-z0-9_.]+)")RE");
  const std::string archetypes = ReadFile(kData + "city/archetypes.at");
  for (auto it = std::sregex_iterator(archetypes.begin(), archetypes.end(), surfaceRef); it != std::sregex_iterator(); ++it)
    words.insert((*it)[1].str());
  const char* named[] = {"scripts/globals.ds",     "scripts/citycam.ds",     "scripts/errand.ds",
                         "scripts/hunt.ds",        "scripts/huntguard.ds",   "scripts/fountainscene.ds",
                         "descriptors/ai_descs.xml", "descriptors/missions.xml", "descriptors/player.xml",
                         "descriptors/universe.xml", "descriptors/weather.xml"};
  for (const char* file : named) {
    const std::string text = ReadFile(kData + file);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it)
      words.insert((*it)[1].str());
  }
  return words;
}

// Types no archetype of the disc uses yet, each named by its factory's class.
// A type placed on the disc must leave this list (the test says so), so the
// list only ever shrinks.
const std::set<std::string> kNotPlacedYet = {
};

TEST(SampleDiscCensus, EveryComponentTypeTheProgramMakesStandsOnTheDisc) {
  const std::map<u32, std::string> registered = RegisteredTypes();
  ASSERT_GT(registered.size(), 50u);
  const auto archetypes = ArchetypeComponents(ReadFile(kData + "city/archetypes.at"));
  const std::set<std::string> named = NamedOnTheDisc();
  std::set<u32> placed;
  for (const auto& [archetype, types] : archetypes) {
    const std::string leaf = archetype.substr(archetype.rfind('.') + 1);
    if (named.count(archetype) == 0 && named.count(leaf) == 0) continue;
    placed.insert(types.begin(), types.end());
  }
  std::vector<std::string> missing, placedButListed;
  for (const auto& [typeId, name] : registered) {
    const bool isPlaced = placed.count(typeId) != 0;
    const bool listed = kNotPlacedYet.count(name) != 0;
    if (!isPlaced && !listed) missing.push_back(name);
    if (isPlaced && listed) placedButListed.push_back(name);
  }
  std::string missingText, listedText;
  for (const std::string& n : missing) missingText += " " + n;
  for (const std::string& n : placedButListed) listedText += " " + n;
  EXPECT_TRUE(missing.empty()) << "component types no used archetype of the disc carries:" << missingText;
  EXPECT_TRUE(placedButListed.empty())
      << "placed on the disc now; take them off kNotPlacedYet in tests/game/sampledisc_census_test.cpp:" << listedText;
}

}  // namespace
