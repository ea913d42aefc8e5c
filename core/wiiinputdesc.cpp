#include "core/wiiinputdesc.h"

#include "core/crc32.h"
#include "core/descmgr.h"

const u32 kWiiInputDescTypeId = Halvoran::Crc32("wiiinput").Value();

namespace {

// One filter's group: play_radius 0 to 4, sensitivity 0 to 1, mode 0 or 1.
constexpr DescriptorEntry kAxisRows[] = {
    DescFloat("play_radius", 0, 0.0f, 0.0f, 4.0f, 0.008f),
    DescFloat("sensitivity", 4, 1.0f, 0.0f, 1.0f, 0.002f),
    DescInt("mode", 8, 0, 0, 1, 1),
};

constexpr DescriptorEntry Moved(const DescriptorEntry& row, u32 base) {
  DescriptorEntry moved = row;
  moved.offset += base;
  return moved;
}

}  // namespace

#define WIIINPUT_GROUP(name, field)                                                          \
  DescGroup(name), Moved(kAxisRows[0], offsetof(WiiInputDesc, field)),                        \
      Moved(kAxisRows[1], offsetof(WiiInputDesc, field)), Moved(kAxisRows[2], offsetof(WiiInputDesc, field))

const DescriptorEntry aWiiInputDescriptor[] = {
    WIIINPUT_GROUP("accel", accel),
    WIIINPUT_GROUP("cursor", cursor),
    WIIINPUT_GROUP("horizon", horizon),
    WIIINPUT_GROUP("distance", distance),
    DescGroup("misc"),
    DescFloat("emitter_distance", offsetof(WiiInputDesc, emitter_distance), 0.05f, 0.0f, 0.5f, 0.001f),
};
const int kWiiInputDescriptorEntries = static_cast<int>(sizeof aWiiInputDescriptor / sizeof aWiiInputDescriptor[0]);

#undef WIIINPUT_GROUP

bool WiiInputDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kWiiInputDescTypeId), "WiiInput", nullptr, nullptr,
                               sizeof(WiiInputDesc), aWiiInputDescriptor, kWiiInputDescriptorEntries, nullptr) != 0;
}
