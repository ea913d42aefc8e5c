#include "core/crc32.h"

namespace Halvoran {

Crc32::Crc32(const void* bytes, u32 length, bool fold) { Set(bytes, length, fold); }

void Crc32::Set(const void* bytes, u32 length, bool fold) {
  m_crc = bytes ? Compute(static_cast<const char*>(bytes), length, fold) : 0;
}

}  // namespace Halvoran
