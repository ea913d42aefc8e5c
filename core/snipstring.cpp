/*
 * Translates between bit masks and lists in which an entry's index is its bit number. Parsing
 * looks each word or value up from the front of its list and ORs in the bit of the first match;
 * writing walks the bits upwards and appends names to the caller's buffer.
 */
#include "core/snipstring.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kBitCount = 32;

bool IsSeparator(char c) { return c == '|' || c == ',' || c == ' ' || c == '\t'; }

// Bit i for indices 0 to 31, else nothing.
int BitOfIndex(int index) { return index < kBitCount ? static_cast<int>(1u << index) : 0; }

bool NameEquals(const char* name, const char* word, size_t length) {
  // The word is not terminated, so the lengths are compared first; this also keeps a name from
  // matching a longer word that begins with it.
  return name != nullptr && std::strlen(name) == length && strncasecmp(name, word, length) == 0;
}

}  // namespace

int ParseBitField(const char* text, const char** names, int count) {
  if (text == nullptr || names == nullptr) return 0;
  int bits = 0;
  const char* p = text;
  while (*p != '\0') {
    while (*p != '\0' && IsSeparator(*p)) ++p;
    const char* word = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    const size_t length = static_cast<size_t>(p - word);
    // Separators at the end of the text leave an empty word.
    if (length == 0) continue;
    for (int i = 0; i < count; ++i) {
      if (NameEquals(names[i], word, length)) {
        bits |= BitOfIndex(i);
        break;
      }
    }
  }
  return bits;
}

int ParseBitField(const int* values, int nValues, const int* table, int count) {
  if (values == nullptr || table == nullptr) return 0;
  int bits = 0;
  for (int v = 0; v < nValues; ++v) {
    for (int i = 0; i < count; ++i) {
      if (table[i] == values[v]) {
        bits |= BitOfIndex(i);
        break;
      }
    }
  }
  return bits;
}

void BitField2String(int bits, char* out, const char** names, int count) {
  BitField2String(bits, out, SIZE_MAX, names, count);
}

void BitField2String(int bits, char* out, size_t outSize, const char** names, int count) {
  if (out == nullptr || outSize == 0) return;
  size_t used = 0;
  out[0] = '\0';
  if (names == nullptr) return;
  // Shifting a 32-bit value by 32 or more is undefined, so longer lists are cut here.
  const int limit = count < kBitCount ? count : kBitCount;
  for (int i = 0; i < limit; ++i) {
    if ((static_cast<unsigned>(bits) & (1u << i)) == 0) continue;
    const char* name = names[i];
    if (name == nullptr || name[0] == '\0') continue;
    const size_t length = std::strlen(name);
    const size_t separator = used == 0 ? 0 : 1;
    // Equality also stops, as the terminator needs a byte: with 8 bytes and 3 used, a 4-letter
    // name needs 5 more plus the terminator, but only 5 remain.
    if (outSize - used <= separator + length) break;
    if (separator != 0) out[used++] = '|';
    std::memcpy(out + used, name, length);
    used += length;
    out[used] = '\0';
  }
}
