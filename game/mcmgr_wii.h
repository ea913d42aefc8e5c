// The save layer over the console's flash memory. It comes with game flow;
// what is here is the hook through which its quit state returns to the system
// menu, which the boot sets, and its per-frame update.
//
// STANDIN for the save layer over flash memory.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"

class McMgr_Wii {
 public:
  // Called (when set) by the save layer's quit to the system menu.
  static void (*mpfReturnToMenu)();

  // Advances the flash-memory operations, once per frame from the game
  // state. STANDIN: the flash-memory save manager is not built; the save-game
  // stand-in completes its requests itself, so this does nothing.
  static void Update();
};

// The save banner's descriptor type "mcmgr_wii": the title and comment
// string ids, the banner and icon texture names, the count and speed of the
// icons and the flags.
struct McMgr_WiiDesc {
  be_u32 title, comments;
  be_u32 banner_tpl, icon_tpl;
  be_s32 icon_count;  // 1 to 8
  be_u32 icon_speed;
  be_u32 flags;
};
static_assert(sizeof(McMgr_WiiDesc) == 28);

extern const u32 kMcMgr_WiiDescTypeId;
extern const DescriptorEntry aMcMgr_WiiDescriptor[10];
bool McMgr_WiiDesc_Register();
