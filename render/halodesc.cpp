#include "render/halodesc.h"

#include <cstddef>
#include <iterator>

#include "core/descmgr.h"

namespace {

using D = HaloDesc;

const DescriptorEntry aHaloDesc[] = {
    DescGroup("settings"),
    DescCrc32("texture", offsetof(D, texture)),
    DescCrc32("reflectiontexture", offsetof(D, reflectionTexture)),
    DescCrc32("trailtexture", offsetof(D, trailTexture)),
    DescFloat("view_angle", offsetof(D, viewAngle), 0.0f),
    DescFloat("light_angle", offsetof(D, lightAngle), 0.0f),
    DescFloat("fade_max", offsetof(D, fadeMax), 0.0f),
    DescFloat("fade_min", offsetof(D, fadeMin), 0.0f),
    DescFloat("fade_size", offsetof(D, fadeSize), 0.0f),
    DescFloat("z_offset", offsetof(D, zOffset), 0.0f),
    DescVector("color", offsetof(D, colour), 0.0f, 0.0f, 0.0f),
    DescFloat("radius", offsetof(D, radius), 0.0f),
};

// The text gives the colour in 0..255; drawing wants 0..1. Runs once a record.
void HaloDesc_Fixup(void* record) {
  for (be_f32& c : static_cast<HaloDesc*>(record)->colour) c = c.get() / 255.0f;
}

}  // namespace

bool HaloDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kHaloDescTypeId), "halodesc", nullptr, HaloDesc_Fixup,
                               sizeof(HaloDesc), aHaloDesc, static_cast<int>(std::size(aHaloDesc)), nullptr) != 0;
}
