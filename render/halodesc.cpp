/*
 * Teaches the descriptor manager to read halo records: a table ties attribute names to field
 * offsets and defaults, and a fixup rescales the colour once the text is parsed. HaloDesc_Register
 * hands over both and has to succeed before records of this type can be looked up.
 */
#include "render/halodesc.h"

#include <cstddef>
#include <iterator>

#include "core/descmgr.h"

namespace {

const DescriptorEntry aHaloDesc[] = {
    DescGroup("settings"),
    DescCrc32("texture", offsetof(HaloDesc, texture)),
    DescCrc32("reflectiontexture", offsetof(HaloDesc, reflectionTexture)),
    DescCrc32("trailtexture", offsetof(HaloDesc, trailTexture)),
    DescFloat("view_angle", offsetof(HaloDesc, viewAngle), 0.0f),
    DescFloat("light_angle", offsetof(HaloDesc, lightAngle), 0.0f),
    DescFloat("fade_max", offsetof(HaloDesc, fadeMax), 0.0f),
    DescFloat("fade_min", offsetof(HaloDesc, fadeMin), 0.0f),
    DescFloat("fade_size", offsetof(HaloDesc, fadeSize), 0.0f),
    DescFloat("z_offset", offsetof(HaloDesc, zOffset), 0.0f),
    DescVector("color", offsetof(HaloDesc, colour), 0.0f, 0.0f, 0.0f),
    DescFloat("radius", offsetof(HaloDesc, radius), 0.0f),
};

// The text gives the colour in 0..255; drawing wants 0..1. Runs once a record.
void HaloDesc_Fixup(void* record) {
  // Goes through get() and back so the field stays big-endian; 220 becomes about 0.863. A second
  // run would divide again.
  for (be_f32& c : static_cast<HaloDesc*>(record)->colour) c = c.get() / 255.0f;
}

}  // namespace

bool HaloDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kHaloDescTypeId), "halodesc", nullptr, HaloDesc_Fixup,
                               sizeof(HaloDesc), aHaloDesc, static_cast<int>(std::size(aHaloDesc)), nullptr) != 0;
}
