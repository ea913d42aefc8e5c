// The inventory items and overlay user bits that several of the player's
// files read.
#pragma once

#include "host/types.h"

namespace playeritems {

constexpr u32 kHandItem = 0x2762428Fu;       // nothing in hand
constexpr u32 kSlingshotItem = 0x459FB94Au;  // inventory slot 1
constexpr u32 kSecondItem = 0x6C9EAC3Bu;     // inventory slot 2
// The overlay's user bit that makes the player's body take no damage.
constexpr u32 kUserBitNoDamage = 2;

}  // namespace playeritems
