// Name ids: every name used as a key (component types, messages, descriptors,
// sounds, files, script names, strings) is replaced by the CRC-32 of its text.
#pragma once

#include <array>
#include <compare>
#include <string_view>

#include "host/types.h"

namespace Halvoran {

// The reflected CRC-32 with polynomial 0xEDB88320 (IEEE 802.3, zlib), one entry
// per byte value.
constexpr std::array<u32, 256> MakeCrc32Table() {
  std::array<u32, 256> table{};
  for (u32 n = 0; n < 256; ++n) {
    u32 c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
inline constexpr std::array<u32, 256> kCrc32Table = MakeCrc32Table();

// A 32-bit name id; 0 stands for no name. Folding maps 'A'..'Z' to lower case
// before hashing, so a folded name has the same id in any case.
class Crc32 {
 public:
  constexpr Crc32() = default;
  // The folded id of a terminated string; null gives 0.
  constexpr explicit Crc32(const char* text) : Crc32(text, true) {}
  constexpr Crc32(const char* text, bool fold)
      : m_crc(text ? Compute(text, static_cast<u32>(std::char_traits<char>::length(text)), fold) : 0) {}
  Crc32(const void* bytes, u32 length, bool fold);

  // An id already computed (read from data, or a constant).
  static constexpr Crc32 FromValue(u32 id) {
    Crc32 crc;
    crc.m_crc = id;
    return crc;
  }

  // Computes the id of length bytes into this object; null or empty gives 0.
  void Set(const void* bytes, u32 length, bool fold);

  // The folded id of a name followed by suffix, from the name's id alone (the
  // checksum runs on from where the name's ended): a key made of a name the
  // program knows only by its id. No name (0) gives 0.
  static constexpr Crc32 Append(Crc32 name, const char* suffix) {
    if (name.m_crc == 0 || suffix == nullptr) return name;
    const u32 length = static_cast<u32>(std::char_traits<char>::length(suffix));
    return FromValue(RunOn(name.m_crc ^ 0xFFFFFFFFu, suffix, length, true) ^ 0xFFFFFFFFu);
  }

  constexpr u32 Value() const { return m_crc; }
  constexpr explicit operator bool() const { return m_crc != 0; }
  constexpr auto operator<=>(const Crc32&) const = default;

 private:
  static constexpr u32 Compute(const char* bytes, u32 length, bool fold) {
    if (length == 0) return 0;
    return RunOn(0xFFFFFFFFu, bytes, length, fold) ^ 0xFFFFFFFFu;
  }
  // The checksum register after the bytes, from the register crc.
  static constexpr u32 RunOn(u32 crc, const char* bytes, u32 length, bool fold) {
    for (u32 i = 0; i < length; ++i) {
      u8 b = static_cast<u8>(bytes[i]);
      if (fold && b >= 'A' && b <= 'Z') b = static_cast<u8>(b + 32);
      crc = kCrc32Table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    return crc;
  }

  u32 m_crc = 0;
};

static_assert(sizeof(Crc32) == 4);
static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2D02EF8Du);
// The component type id of "meshrotate" is a fixed constant of the data.
static_assert(Crc32("meshrotate").Value() == 0xCDAA4403u);

}  // namespace Halvoran
