// The sample city's collision boxes stand where their meshes are drawn: for
// every instance of data/city/sample.txt whose archetype (data/city/
// archetypes.at) or own shape gives it a collision box, the box (its centre
// and half extents, in the instance's space) is compared with the bounds of
// the meshes the instance draws (its archetype's meshes and its own). A box
// that differs is named with the instance, unless its line says `unlike`
// (a box that differs on purpose, its comment saying why); a box so marked
// whose every instance matches is named too, so that the marks stay true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/citybuilder/citytext.h"
#include "tools/discwriter/mesh3dwriter.h"
#include "tools/discwriter/meshdescription.h"

namespace {

using citybuilder::CityDesc;
using citybuilder::CollisionDesc;
using citybuilder::InstanceDesc;

const std::string kCityDir = std::string(BRISVANE_SOURCE_DIR) + "/data/city/";

// Metres a box's side may lie from its mesh's (the descriptions' numbers
// have a few decimals).
constexpr float kTolerance = 0.005f;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Bounds {
  float min[3] = {1e30f, 1e30f, 1e30f};
  float max[3] = {-1e30f, -1e30f, -1e30f};
  bool empty() const { return min[0] > max[0]; }
  void Add(float x, float y, float z) {
    const float p[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], p[k]);
      max[k] = std::max(max[k], p[k]);
    }
  }
  void Add(const Bounds& other) {
    if (other.empty()) return;
    Add(other.min[0], other.min[1], other.min[2]);
    Add(other.max[0], other.max[1], other.max[2]);
  }
  bool Near(const Bounds& other) const {
    for (int k = 0; k < 3; ++k) {
      if (std::abs(min[k] - other.min[k]) > kTolerance || std::abs(max[k] - other.max[k]) > kTolerance) return false;
    }
    return true;
  }
  std::string Text() const {
    char text[160];
    std::snprintf(text, sizeof text, "(%g %g %g)..(%g %g %g)", min[0], min[1], min[2], max[0], max[1], max[2]);
    return text;
  }
};

// What an archetype draws and stands as: its components' mesh names and
// collision boxes, by the archetype's own name (a nested archetype's too).
struct ArchetypeParts {
  std::set<std::string> meshes;
  std::set<std::string> collisions;
};

std::map<std::string, ArchetypeParts> ReadArchetypes(const std::string& text) {
  std::map<std::string, ArchetypeParts> out;
  const std::regex tag(R"RE(<(/?)archetype\b([^>]*)>|<crc32 name="(MeshName|collisionsurface)" value="([^"]*)")RE");
  const std::regex nameAttr(R"RE(\bname="([^"]*)")RE");
  std::vector<std::string> open;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[3].matched) {
      if (open.empty()) continue;
      ArchetypeParts& parts = out[open.back()];
      (m[3] == "MeshName" ? parts.meshes : parts.collisions).insert(m[4].str());
      continue;
    }
    const std::string attrs = m[2].str();
    std::smatch name;
    if (m[1].length() > 0) {
      if (!open.empty()) open.pop_back();
    } else if (std::regex_search(attrs, name, nameAttr) && (attrs.empty() || attrs.back() != '/')) {
      open.push_back(name[1].str());
    }
  }
  return out;
}

TEST(SampleCityCollision, EveryPlacedBoxStandsWhereItsMeshIsDrawnOrSaysWhyNot) {
  CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity(ReadText(kCityDir + "sample.txt"), &city, &error)) << error;
  const std::map<std::string, ArchetypeParts> archetypes = ReadArchetypes(ReadText(kCityDir + "archetypes.at"));
  ASSERT_GT(archetypes.size(), 50u);

  // The city's boxes and its meshes' bounds, by name.
  std::map<std::string, const CollisionDesc*> boxes;
  std::map<std::string, Bounds> meshes;
  for (const citybuilder::CellDesc& cell : city.cells) {
    for (const CollisionDesc& box : cell.collisions) boxes.emplace(box.name, &box);
    for (const citybuilder::DataDesc& mesh : cell.meshes) {
      if (mesh.file.empty() || meshes.count(mesh.name) != 0) continue;
      discwriter::MeshDescription description;
      ASSERT_TRUE(discwriter::ParseMeshDescription(ReadText(kCityDir + mesh.file), &description, &error))
          << mesh.file << ": " << error;
      Bounds& bounds = meshes[mesh.name];
      for (const discwriter::MeshVertex& v : description.vertices) bounds.Add(v.position.x, v.position.y, v.position.z);
    }
  }

  std::string faults;
  std::set<std::string> seen, boxesThatDiffer, boxesTaken;
  for (const citybuilder::CellDesc& cell : city.cells) {
    for (const InstanceDesc& inst : cell.instances) {
      if (!seen.insert(inst.name).second) continue;
      std::set<std::string> takes, draws;
      if (const auto parts = archetypes.find(inst.archetype); parts != archetypes.end()) {
        takes = parts->second.collisions;
        draws = parts->second.meshes;
      }
      if (!inst.shape.empty()) takes.insert(inst.shape);
      if (!inst.mesh.empty()) draws.insert(inst.mesh);
      if (takes.empty()) continue;
      Bounds drawn;
      std::string drawnNames;
      for (const std::string& name : draws) {
        const auto mesh = meshes.find(name);
        if (mesh == meshes.end()) {
          faults += "\n  " + inst.name + ": its mesh " + name + " is described by no cell";
          continue;
        }
        drawn.Add(mesh->second);
        drawnNames += (drawnNames.empty() ? "" : "+") + name;
      }
      for (const std::string& name : takes) {
        const auto box = boxes.find(name);
        if (box == boxes.end()) {
          faults += "\n  " + inst.name + ": its box " + name + " is no collision of the city";
          continue;
        }
        boxesTaken.insert(name);
        Bounds stands;
        for (int k = 0; k < 3; ++k) {
          stands.min[k] = box->second->centre[k] - box->second->halfExtents[k];
          stands.max[k] = box->second->centre[k] + box->second->halfExtents[k];
        }
        if (!drawn.empty() && stands.Near(drawn)) continue;
        boxesThatDiffer.insert(name);
        if (box->second->unlikeMesh) continue;
        faults += "\n  " + inst.name + " (line " + std::to_string(inst.line) + "): its box " + name + " " +
                  stands.Text() + (drawn.empty() ? " stands for no mesh" : " is not where " + drawnNames +
                                                                               " is drawn, " + drawn.Text());
      }
    }
  }
  for (const auto& [name, box] : boxes) {
    if (box->unlikeMesh && boxesTaken.count(name) != 0 && boxesThatDiffer.count(name) == 0) {
      faults += "\n  " + name + " (line " + std::to_string(box->line) + ") says unlike but stands where its meshes are";
    }
  }
  EXPECT_TRUE(faults.empty()) << "collision boxes of the sample city:" << faults;
}

}  // namespace
