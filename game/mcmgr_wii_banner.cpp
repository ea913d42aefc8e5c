// The banner of the save data: the "mcmgr_wii" record's title, comment and
// icons over the images of the two texture files, built while the save data
// is reserved.
#include <cstring>

#include "core/crc32.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "game/mcmgr_wii.h"
#include "game/savefile.h"
#include "host/os.h"
#include "host/tpl.h"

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

void McMgr_Wii::BannerTPLReady(Database*, void* data, u32 size, void* user) {
  auto* mgr = static_cast<McMgr_Wii*>(user);
  if (data == nullptr) OSReport("McMgr_Wii: %s did not load; the banner has no picture\n", kMcMgrBannerTPL);
  Mem_Free(mgr->mpBannerTPL);
  mgr->mpBannerTPL = data;
  mgr->mnBannerTPLSize = size;
  mgr->mbBannerTPLLoaded = 1;
  ++mgr->mnStepsDone;
}

void McMgr_Wii::IconTPLReady(Database*, void* data, u32 size, void* user) {
  auto* mgr = static_cast<McMgr_Wii*>(user);
  if (data == nullptr) OSReport("McMgr_Wii: %s did not load; the banner has no icons\n", kMcMgrIconTPL);
  Mem_Free(mgr->mpIconTPL);
  mgr->mpIconTPL = data;
  mgr->mnIconTPLSize = size;
  mgr->mbIconTPLLoaded = 1;
  ++mgr->mnStepsDone;
}

namespace {

// Copies `size` bytes of image `index` of a texture file; a file or image that
// is missing or smaller leaves the rest zero and is reported.
void CopyImage(const void* file, u32 fileSize, u32 index, u8* out, u32 size, const char* name) {
  TPLImage image = {};
  if (file == nullptr) return;
  if (!TPLGet(file, fileSize, index, &image)) {
    OSReport("McMgr_Wii: %s holds no picture %u; refused\n", name, index);
    return;
  }
  if (image.dataSize < size) OSReport("McMgr_Wii: picture %u of %s is smaller than the banner's\n", index, name);
  std::memcpy(out, image.data, image.dataSize < size ? image.dataSize : size);
}

}  // namespace

void McMgr_Wii::SetupBannerData(void* bannerBlock) {
  auto* banner = static_cast<NANDBanner*>(bannerBlock);
  u16 title[NAND_BANNER_TEXT_LENGTH] = {};
  u16 comment[NAND_BANNER_TEXT_LENGTH] = {};
  // The record's icon count is not held to its range by the descriptor
  // reader: more than eight icons would copy past the banner.
  s32 iconCount = 1;
  u32 iconSpeed = 0x4B0B990F;
  // Looked up when needed: the manager may have been made before the
  // descriptors were read.
  if (const McMgr_WiiDesc* desc = FindDesc()) {
    DB_GetStringUnicode(desc->title, title, NAND_BANNER_TEXT_LENGTH);
    DB_GetStringUnicode(desc->comments, comment, NAND_BANNER_TEXT_LENGTH);
    iconCount = desc->icon_count;
    iconSpeed = desc->icon_speed;
  } else {
    OSReport("McMgr_Wii: no \"mcmgr_wii\" record; the banner has no title\n");
  }
  if (iconCount < 1) iconCount = 1;
  if (iconCount > static_cast<s32>(NAND_BANNER_ICON_MAX)) iconCount = NAND_BANNER_ICON_MAX;
  NANDInitBanner(banner, 0, title, comment);
  CopyImage(mpBannerTPL, mnBannerTPLSize, 0, banner->bannerImage, NAND_BANNER_IMAGE_SIZE, kMcMgrBannerTPL);
  u8 icons[NAND_BANNER_ICON_MAX][NAND_BANNER_ICON_SIZE];
  const u8* iconImages[NAND_BANNER_ICON_MAX];
  for (s32 i = 0; i < iconCount; ++i) {
    std::memset(icons[i], 0, NAND_BANNER_ICON_SIZE);
    CopyImage(mpIconTPL, mnIconTPLSize, static_cast<u32>(i), icons[i], NAND_BANNER_ICON_SIZE, kMcMgrIconTPL);
    iconImages[i] = icons[i];
  }
  SaveFile_SetBannerIcons(banner, iconImages, static_cast<u32>(iconCount), iconSpeed);
  FreeTextures();
}
