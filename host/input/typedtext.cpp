/*
 * Queues typed code points in a fixed array, oldest first; text goes through the strict UTF-8
 * decoder before any of it is queued.
 */
#include "host/input/typedtext.h"

#include <algorithm>

namespace host {

void TypedText::Push(u32 code) {
  if (mCount < kCapacity) mCodes[mCount++] = code;
}

bool TypedText::PushUtf8(std::string_view text) {
  u32 codes[kCapacity];
  // Decoded to a local array first, so a bad byte late in the text leaves nothing queued.
  const int count = DecodeUtf8(text, codes, kCapacity);
  if (count < 0) return false;
  for (int i = 0; i < count; ++i) Push(codes[i]);
  return true;
}

int TypedText::Take(u32* out, int max) {
  const int count = std::min(max, mCount);
  std::copy(mCodes, mCodes + count, out);
  // With 5 waiting and 3 taken, codes 3 and 4 move to places 0 and 1, so the next Take goes on in
  // order.
  std::copy(mCodes + count, mCodes + mCount, mCodes);
  mCount -= count;
  return count;
}

int TypedText::DecodeUtf8(std::string_view text, u32* out, int max) {
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    const u8 lead = static_cast<u8>(text[i]);
    int more;
    u32 code, least;
    if (lead < 0x80) {
      more = 0, code = lead, least = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      more = 1, code = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, code = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, code = lead & 0x07u, least = 0x10000;
    } else {
      return -1;
    }
    if (text.size() - i <= static_cast<size_t>(more)) return -1;  // cut short
    for (int k = 1; k <= more; ++k) {
      const u8 next = static_cast<u8>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return -1;
      // E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
      code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    // Past max, code points are still checked but neither stored nor counted.
    if (count < max) out[count++] = code;
    i += static_cast<size_t>(more) + 1;
  }
  return count;
}

}  // namespace host
