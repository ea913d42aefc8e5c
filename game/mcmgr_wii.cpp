#include "game/mcmgr_wii.h"

#include "core/crc32.h"
#include "core/descmgr.h"

void (*McMgr_Wii::mpfReturnToMenu)() = nullptr;

// STANDIN: see mcmgr_wii.h.
void McMgr_Wii::Update() {}

const u32 kMcMgr_WiiDescTypeId = Halvoran::Crc32("mcmgr_wii").Value();

// "text", "files" and "misc" head the rows after them and hold nothing.
const DescriptorEntry aMcMgr_WiiDescriptor[10] = {
    DescGroup("text"),
    DescCrc32("title", offsetof(McMgr_WiiDesc, title)),
    DescCrc32("comments", offsetof(McMgr_WiiDesc, comments)),
    DescGroup("files"),
    DescCrc32("banner_tpl", offsetof(McMgr_WiiDesc, banner_tpl)),
    DescCrc32("icon_tpl", offsetof(McMgr_WiiDesc, icon_tpl)),
    DescGroup("misc"),
    DescInt("icon_count", offsetof(McMgr_WiiDesc, icon_count), 1, 1.0f, 8.0f, 1.0f),
    DescCrc32("icon_speed", offsetof(McMgr_WiiDesc, icon_speed), 0x4B0B990F),
    DescCrc32("flags", offsetof(McMgr_WiiDesc, flags), 0x97C7FC66),
};

bool McMgr_WiiDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kMcMgr_WiiDescTypeId), "mcmgr_wii", nullptr, nullptr,
                               sizeof(McMgr_WiiDesc), aMcMgr_WiiDescriptor, 10, nullptr) != 0;
}
