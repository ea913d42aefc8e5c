/*
 * Turns a light description into the raw bytes of a Light, filling a local struct and copying it
 * out whole.
 */
#include "tools/discwriter/lightwriter.h"

#include <cstring>

#include "render/light.h"

namespace discwriter {

std::vector<u8> LightRecordBytes(const LightDesc& desc) {
  Light light;
  // Clears padding as well as fields, so no stray stack bytes reach the record.
  std::memset(static_cast<void*>(&light), 0, sizeof light);
  light.flags = desc.external ? LIGHT_FLAG_EXTERNAL : 0u;
  for (int i = 0; i < 3; ++i) {
    light.position[i] = desc.position[i];
    light.colour[i] = desc.colour[i];
  }
  light.position[3] = 1.0f;
  light.colour[3] = 1.0f;
  light.nearRadius = desc.nearRadius;
  light.farRadius = desc.farRadius;
  std::vector<u8> bytes(sizeof light);
  std::memcpy(bytes.data(), &light, sizeof light);
  return bytes;
}

}  // namespace discwriter
