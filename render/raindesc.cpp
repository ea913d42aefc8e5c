/*
 * Describes the rain record to the descriptor manager and fetches copies of it. One table serves
 * both ends: registration hands it over with the record size, and the getter uses it to build a
 * record when no stored one is found. RainDesc_Get therefore writes the output on each path and
 * has no failure to report.
 */
#include "render/raindesc.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "core/crc32.h"
#include "core/descmgr.h"

namespace {

// Rows are tied to fields by offset, not by order, so the repeated names width, height, max and
// dir reach different fields under their groups.
const DescriptorEntry aRainDesc[] = {
    DescGroup("drops"),
    DescFloat("width", offsetof(RainDesc, dropWidth), 0.025f, 0.01f, 1.0f, 0.00198f),
    DescFloat("height", offsetof(RainDesc, dropHeight), 1.0f, 0.01f, 1.0f, 0.00198f),
    DescInt("max", offsetof(RainDesc, maxDrops), 600, 50, 1000, 1),
    DescFloat("maxpersec", offsetof(RainDesc, maxPerSec), 250.0f, 10.0f, 500.0f, 0.98f),
    DescFloat("startheight", offsetof(RainDesc, startHeight), 15.0f, -500.0f, 500.0f, 2.0f),
    DescFloat("alphafactor", offsetof(RainDesc, alphaFactor), 1.0f, 0.0f, 10.0f, 0.02f),
    DescGroup("splashes"),
    DescFloat("width", offsetof(RainDesc, splashWidth), 0.125f, 0.01f, 1.0f, 0.00198f),
    DescFloat("height", offsetof(RainDesc, splashHeight), 0.09f, 0.01f, 1.0f, 0.00198f),
    DescFloat("planeheight", offsetof(RainDesc, planeHeight), 0.0f, -500.0f, 500.0f, 2.0f),
    DescInt("max", offsetof(RainDesc, maxSplashes), 40, 0, 100, 1),
    DescFloat("life", offsetof(RainDesc, splashLife), 0.04f, 0.0f, 2.0f, 0.004f),
    DescGroup("falldir"),
    DescVector("dir", offsetof(RainDesc, fallDir), 0.05f, 1.0f, 0.0f),
    DescFloat("speed", offsetof(RainDesc, speed), -15.0f, -50.0f, 50.0f, 0.2f),
    DescGroup("falldir_rand"),
    DescVector("dir", offsetof(RainDesc, fallDirRand), 0.09f, 0.0f, 0.09f),
    DescGroup("area"),
    DescFloat("innerradius", offsetof(RainDesc, innerRadius), 3.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("outerradius", offsetof(RainDesc, outerRadius), 9.0f, 0.0f, 30.0f, 0.06f),
};
// Group rows count too: 5 groups and 16 values.
static_assert(std::size(aRainDesc) == 21);

}  // namespace

bool RainDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kRainDescTypeId), "rain", nullptr, nullptr, sizeof(RainDesc), aRainDesc,
                               static_cast<int>(std::size(aRainDesc)), nullptr) != 0;
}

void RainDesc_Get(u32 id, RainDesc* out) {
  // Id 0 skips the search and goes straight to the default record.
  const void* found = id != 0 ? DescMgr::FindID(static_cast<int>(id), kRainDescTypeId) : nullptr;
  if (found == nullptr) found = DescMgr::FindID(static_cast<int>(Halvoran::Crc32("default").Value()), kRainDescTypeId);
  if (found != nullptr) {
    std::memcpy(out, found, sizeof *out);
    return;
  }
  // Cleared first, so a field the defaults leave alone reads as zero.
  std::memset(out, 0, sizeof *out);
  DescMgr::SetDefaults(out, aRainDesc, static_cast<int>(std::size(aRainDesc)), 0);
}
