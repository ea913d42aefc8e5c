// Shared pieces of the checks that animation records from outside pass before
// use (AnimTrack_Check, BoneArray_Check, SkelAnim_Check, Limbs_Check,
// Skin4Rom_Check).
#pragma once

#include <cstdint>

// Records are runs of 32-bit words used in place.
inline bool Record_IsAligned(const void* record) { return reinterpret_cast<uintptr_t>(record) % 4 == 0; }

// Hands a check's fault to its caller (why may be null); returns false.
inline bool Record_Refuse(const char** why, const char* fault) {
  if (why != nullptr) *why = fault;
  return false;
}
