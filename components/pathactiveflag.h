// The on/off state that ledges and paths share: one bit of their flags word,
// switched by a create and a destroy message and saved as one word.
#pragma once

#include "host/bigendian.h"
#include "host/types.h"

// The create message sets the bit; otherwise the destroy message clears it.
// An id of 0 is never delivered, so an unset message matches nothing.
void PathActiveFlag_Message(u32* flags, u32 bit, u32 msg, u32 create, u32 destroy);
void PathActiveFlag_Set(u32* flags, u32 bit, bool on);
// Saved as the flags word masked to the bit; any non-zero word loads as on.
const void* PathActiveFlag_Load(u32* flags, u32 bit, const void* p);
void* PathActiveFlag_Save(u32 flags, u32 bit, void* p);
