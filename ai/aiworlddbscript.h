// The script functions over the world database: aidb_ searches of the
// running NPC's entries and the report to its peers, and aidbentry_
// functions that read, lock and make entries. Goal, init and plan functions
// call them; entries pass as userdata handles.
#pragma once

#include "host/types.h"

struct AiWorldDbScript {
  // 'enemy', 'friend', 'neutral' and 'any'.
  static constexpr u32 kFactionEnemy = 0xFB9F5AA9u;
  static constexpr u32 kFactionFriend = 0x55EEAC61u;
  static constexpr u32 kFactionNeutral = 0xA424E5F0u;
  static constexpr u32 kFactionAny = 0x64F3F7B4u;

  static void SetupScriptFunctions();
};

struct AiWorldDbEntryScript {
  static void SetupScriptFunctions();
};
