/*
 * Switches one bit of a caller's flags word by message, by value or from a saved word, leaving the
 * other bits alone.
 */
#include "components/pathactiveflag.h"

void PathActiveFlag_Message(u32* flags, u32 bit, u32 msg, u32 create, u32 destroy) {
  // If both ids are equal, create wins and the bit is set.
  if (msg == create) {
    *flags |= bit;
  } else if (msg == destroy) {
    *flags &= ~bit;
  }
}

void PathActiveFlag_Set(u32* flags, u32 bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }

const void* PathActiveFlag_Load(u32* flags, u32 bit, const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  PathActiveFlag_Set(flags, bit, host::ReadBig<u32>(bytes) != 0u);
  return bytes + 4;
}

void* PathActiveFlag_Save(u32 flags, u32 bit, void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<u32>(bytes, flags & bit);
  return bytes + 4;
}
