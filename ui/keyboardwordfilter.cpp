/*
 * Loads a list of words and refuses typed names that contain one of them. KeyboardFilter_Build
 * finds the markers in the file and packs the words into one heap block; KeyboardFilter_Refuses
 * walks that block and searches the lowered text for each word. The table owns the block, and
 * Build frees the old one first, so a table must be default-initialised before its first Build and
 * freed after its last.
 */
#include "ui/keyboardwordfilter.h"

#include <cstring>
#include <string_view>

#include "core/snipheap.h"

const char* const filter_files[11] = {
    "global/scripts/filt_us.txt", "global/scripts/filt_ge.txt", "global/scripts/filt_sp.txt",
    "global/scripts/filt_fr.txt", "global/scripts/filt_it.txt", "global/scripts/filt_du.txt",
    "global/scripts/filt_da.txt", "global/scripts/filt_no.txt", "global/scripts/filt_fi.txt",
    "global/scripts/filt_sw.txt", "global/scripts/filt_jp.txt",
};

const char* KeyboardFilter_FileName(int language) {
  return language >= 0 && language < 11 ? filter_files[language] : filter_files[0];
}

namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The decimal count after ":number" and white space; false when no digit
// follows or the number does not fit 32 bits.
bool ReadCount(std::string_view file, size_t at, u32* count) {
  while (at < file.size() && (file[at] == ' ' || file[at] == '\t' || IsLineBreak(file[at]))) ++at;
  u64 value = 0;
  size_t digits = 0;
  while (at < file.size() && file[at] >= '0' && file[at] <= '9') {
    value = value * 10 + static_cast<u64>(file[at++] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the number is:
    // 4294967295 passes and 4294967296 fails at its tenth digit.
    if (value > 0xFFFFFFFFu) return false;
    ++digits;
  }
  *count = static_cast<u32>(value);
  return digits > 0;
}

}  // namespace

bool KeyboardFilter_Build(const char* data, u32 size, KeyboardFilterTable* table) {
  KeyboardFilter_Free(table);
  if (data == nullptr) return false;
  const std::string_view file(data, size);
  const size_t number = file.find(":number");
  const size_t entries = file.find(":entries");
  if (number == std::string_view::npos || entries == std::string_view::npos) return false;
  u32 count = 0;
  if (!ReadCount(file, number + 7, &count)) return false;
  const size_t open = file.find('(', entries);
  if (open == std::string_view::npos) return false;
  const size_t close = file.find(')', open);
  if (close == std::string_view::npos) return false;

  // Each word and its zero byte take no more room than the word and the line
  // break before it, so the distance from "(" to ")" plus one holds them.
  const u32 blockSize = static_cast<u32>((close - open + 1 + 3) & ~size_t{3});
  auto* block = static_cast<char*>(_Mem_Alloc(blockSize));
  if (block == nullptr) return false;
  // The words are copied without terminators; this fill supplies them, and the step of one past
  // each word leaves its zero in place.
  std::memset(block, 0, blockSize);
  size_t at = open + 1;
  u32 out = 0, words = 0;
  while (at < close && IsLineBreak(file[at])) ++at;
  while (at < close) {
    const size_t start = at;
    while (at < close && !IsLineBreak(file[at])) ++at;
    std::memcpy(block + out, data + start, at - start);
    out += static_cast<u32>(at - start) + 1;
    ++words;
    while (at < close && IsLineBreak(file[at])) ++at;
  }
  // The smaller number wins: a file that says 5 but lists 3 words gives 3, and one that says 2
  // uses just the first two.
  table->count = count < words ? count : words;
  table->size = blockSize;
  table->words = block;
  return true;
}

void KeyboardFilter_Free(KeyboardFilterTable* table) {
  if (table->words != nullptr) Mem_Free(table->words);
  *table = KeyboardFilterTable{};
}

int KeyboardFilter_Refuses(const KeyboardFilterTable* table, const char* text) {
  char lowered[64];
  size_t length = 0;
  bool blank = true;
  for (; text[length] != '\0' && length + 1 < sizeof lowered; ++length) {
    const char c = text[length];
    lowered[length] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (c != ' ') blank = false;
  }
  lowered[length] = '\0';
  // An empty text never enters the loop, so blank is still true and it is refused here too, even
  // without a table.
  if (blank) return 1;
  if (table == nullptr || table->words == nullptr) return 0;
  const std::string_view haystack(lowered, length);
  const char* word = table->words;
  const char* end = table->words + table->size;
  for (u32 i = 0; i < table->count && word < end; ++i) {
    // Bounded by the block's end, so the search for a terminator cannot run past the allocation.
    const size_t wordLength = strnlen(word, static_cast<size_t>(end - word));
    if (haystack.find(std::string_view(word, wordLength)) != std::string_view::npos) return 1;
    word += wordLength + 1;
  }
  return 0;
}
