#include "core/crc32.h"

#include <array>

namespace Halvoran {

namespace {

// Each byte as folding leaves it: 'A'..'Z' lower-cased, every other as it is.
constexpr std::array<u8, 256> kFolded = [] {
  std::array<u8, 256> folded{};
  for (int b = 0; b < 256; ++b) folded[b] = static_cast<u8>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  return folded;
}();

}  // namespace

Crc32::Crc32(const void* bytes, u32 length, bool fold) { Set(bytes, length, fold); }

// The id Compute gives, with the fold looked up rather than tested byte by
// byte: the script compiler makes an id of every name it reads.
void Crc32::Set(const void* bytes, u32 length, bool fold) {
  if (bytes == nullptr || length == 0) {
    m_crc = 0;
    return;
  }
  const u8* p = static_cast<const u8*>(bytes);
  u32 crc = 0xFFFFFFFFu;
  if (fold) {
    for (u32 i = 0; i < length; ++i) crc = kCrc32Table[(crc ^ kFolded[p[i]]) & 0xFF] ^ (crc >> 8);
  } else {
    for (u32 i = 0; i < length; ++i) crc = kCrc32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  }
  m_crc = crc ^ 0xFFFFFFFFu;
}

}  // namespace Halvoran
