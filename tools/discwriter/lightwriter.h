// Writes the light record of an instance (render/light.h): the data of the
// instance's light entry, a point light with its colour, its near radius
// (full strength inside) and its far radius (its range).
#pragma once

#include <vector>

#include "host/types.h"

namespace discwriter {

struct LightDesc {
  f32 position[3] = {};  // where the light starts (its owner's position replaces it)
  f32 colour[3] = {1.0f, 1.0f, 1.0f};
  f32 nearRadius = 0.0f;
  f32 farRadius = 0.0f;
  bool external = false;  // also switches the external light of the instance's name
};

std::vector<u8> LightRecordBytes(const LightDesc& light);

}  // namespace discwriter
