// The sample city's fixed bodies for in-process tests: every placed
// instance's physical components, on their layers, as the city makes them
// from its description and archetypes (data/city/sample.txt, archetypes.at),
// each also kept as a box the test can reason about (where its sides are,
// whether a body fits beside it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "host/physics/shapes.h"
#include "physics/havokphysics.h"
#include "player/basecamera.h"
#include "tools/citybuilder/citytext.h"

namespace citysolids {

inline std::string ReadCityText(const std::string& dir, const std::string& name) {
  std::ifstream in(dir + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A fixed body of the city: a box at centre with its three axes and half
// extents, on a layer.
struct CityBox {
  std::string instance;
  V_t centre;
  V_t axis[3];
  float half[3];
  unsigned layer;
  float Top() const {
    return centre.y + std::fabs(axis[0].y) * half[0] + std::fabs(axis[1].y) * half[1] + std::fabs(axis[2].y) * half[2];
  }
  float Bottom() const { return 2 * centre.y - Top(); }
  // Half its extent along world x and z.
  float HalfX() const {
    return std::fabs(axis[0].x) * half[0] + std::fabs(axis[1].x) * half[1] + std::fabs(axis[2].x) * half[2];
  }
  float HalfZ() const {
    return std::fabs(axis[0].z) * half[0] + std::fabs(axis[1].z) * half[1] + std::fabs(axis[2].z) * half[2];
  }
  // Whether a point is inside the box grown by grow on every side.
  bool Inside(const V_t& p, float grow = 0) const {
    const V_t d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(d.x * axis[k].x + d.y * axis[k].y + d.z * axis[k].z) >= half[k] + grow) return false;
    }
    return true;
  }
  // How far a point is from the box's footprint, across the ground.
  float Across(float x, float z) const {
    const float dx = std::max(0.0f, std::fabs(x - centre.x) - HalfX());
    const float dz = std::max(0.0f, std::fabs(z - centre.z) - HalfZ());
    return std::sqrt(dx * dx + dz * dz);
  }
};

// An archetype's fixed bodies: each physical component's box and layer.
struct BodyPart {
  std::string box;
  std::string layer;
};

inline std::map<std::string, std::vector<BodyPart>> ReadArchetypeBodies(const std::string& text) {
  std::map<std::string, std::vector<BodyPart>> out;
  const std::regex tag(
      R"RE(<(/?)(archetype|component)\b([^>]*)>|<crc32 name="(collisionsurface|collisionlayer)" value="([^"]*)"|<bool name="isactive" value="0")RE");
  const std::regex nameAttr(R"RE(\bname="([^"]*)")RE");
  std::vector<std::string> open;
  bool physical = false, active = true;
  BodyPart part;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[4].matched) {
      (m[4] == "collisionsurface" ? part.box : part.layer) = m[5].str();
      continue;
    }
    if (!m[2].matched) {
      active = false;
      continue;
    }
    const std::string attrs = m[3].str();
    if (m[2] == "component") {
      if (m[1].length() == 0) {
        physical = attrs.find("type=\"physical\"") != std::string::npos;
        active = true;
        part = BodyPart{};
      } else if (physical && active && !part.box.empty() && !open.empty()) {
        out[open.back()].push_back(part);
        physical = false;
      }
      continue;
    }
    std::smatch name;
    if (m[1].length() > 0) {
      if (!open.empty()) open.pop_back();
    } else if (std::regex_search(attrs, name, nameAttr) && (attrs.empty() || attrs.back() != '/')) {
      open.push_back(name[1].str());
    }
  }
  return out;
}

// The instance's turn as its record carries it: pitch about x, then yaw
// about y; a start marker of yaw -90 faces +x.
inline void Turn(const citybuilder::InstanceDesc& inst, V_t axis[3]) {
  const float a = inst.yaw * 0.017453292f, p = inst.pitch * 0.017453292f;
  const V_t pitched[3] = {{1, 0, 0}, {0, std::cos(p), -std::sin(p)}, {0, std::sin(p), std::cos(p)}};
  for (int k = 0; k < 3; ++k) {
    const V_t& v = pitched[k];
    axis[k] = {v.x * std::cos(a) - v.z * std::sin(a), v.y, v.x * std::sin(a) + v.z * std::cos(a)};
  }
}

// Puts the box in the physics world as the instance's object stands: its
// matrix's rows the turned axes, its translation the box's centre.
inline void AddToWorld(const CityBox& box, const citybuilder::CollisionDesc& desc) {
  Mtx_t at{};
  for (int k = 0; k < 3; ++k) {
    at.m[k][0] = box.axis[k].x;
    at.m[k][1] = box.axis[k].y;
    at.m[k][2] = box.axis[k].z;
  }
  at.m[3][0] = box.centre.x;
  at.m[3][1] = box.centre.y;
  at.m[3][2] = box.centre.z;
  at.m[3][3] = 1.0f;
  auto* shape = new hkpBoxShape(hkVector4(desc.halfExtents[0], desc.halfExtents[1], desc.halfExtents[2]));
  hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &at, HavokPhysics::GetCollisionFilter(box.layer, 0),
                                                     hkpMotion::MOTION_FIXED, 1, 0.5f, 0, 0, 0, nullptr, nullptr);
  HavokPhysics::GetWorld()->addEntity(body);
  body->removeReference();
  shape->removeReference();
}

// Every placed instance's fixed bodies, made in the physics world; the boxes
// go to out. cityDir: the folder of sample.txt and archetypes.at.
inline void BuildCity(const std::string& cityDir, std::vector<CityBox>* out) {
  citybuilder::CityDesc city;
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity(ReadCityText(cityDir, "sample.txt"), &city, &error)) << error;
  const auto bodies = ReadArchetypeBodies(ReadCityText(cityDir, "archetypes.at"));
  std::map<std::string, const citybuilder::CollisionDesc*> boxes;
  for (const citybuilder::CellDesc& cell : city.cells) {
    for (const citybuilder::CollisionDesc& box : cell.collisions) boxes.emplace(box.name, &box);
  }
  std::map<std::string, bool> made;
  for (const citybuilder::CellDesc& cell : city.cells) {
    for (const citybuilder::InstanceDesc& inst : cell.instances) {
      if (inst.unplaced || !made.emplace(inst.name, true).second) continue;
      const auto parts = bodies.find(inst.archetype);
      if (parts == bodies.end()) continue;
      for (const BodyPart& part : parts->second) {
        const auto found = boxes.find(part.box);
        ASSERT_NE(found, boxes.end()) << inst.name << ": no box " << part.box;
        const citybuilder::CollisionDesc& desc = *found->second;
        CityBox box{};
        box.instance = inst.name;
        Turn(inst, box.axis);
        box.centre = {inst.position[0], inst.position[1], inst.position[2]};
        for (int k = 0; k < 3; ++k) {
          box.half[k] = desc.halfExtents[k];
          box.centre.x += box.axis[k].x * desc.centre[k];
          box.centre.y += box.axis[k].y * desc.centre[k];
          box.centre.z += box.axis[k].z * desc.centre[k];
        }
        box.layer = part.layer.empty() ? 0u
                                       : HavokPhysics::Crc32ToCollisionLayer(Halvoran::Crc32(part.layer.c_str()).Value());
        AddToWorld(box, desc);
        out->push_back(box);
      }
    }
  }
}

// Whether the camera's line of sight meets a body of this layer.
inline bool CameraMeets(unsigned layer) {
  return HavokPhysics::mpGroupFilter->IsCollisionEnabled(layer, BaseCamera::kSightFilter);
}

}  // namespace citysolids
