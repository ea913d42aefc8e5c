// A word-filter list of the disc read by the on-screen keyboard, then texts
// (fixed ones and one cut from the input) checked against it: the words the
// table holds stay inside its block and never outnumber its lines.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/snipheap.h"
#include "ui/keyboardwordfilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Mem_InitCoreHeaps(), true);
  if (!ready || size > 1 << 16) return 0;
  KeyboardFilterTable table;
  const char* file = reinterpret_cast<const char*>(data);
  KeyboardFilter_Build(file, static_cast<u32>(size), &table);
  if (table.words != nullptr) {
    // Every counted word ends inside the block.
    const char* word = table.words;
    for (u32 i = 0; i < table.count; ++i) {
      const size_t left = static_cast<size_t>(table.words + table.size - word);
      const size_t length = strnlen(word, left);
      if (length == left) __builtin_trap();
      word += length + 1;
    }
  } else if (table.count != 0 || table.size != 0) {
    __builtin_trap();
  }
  char text[64];
  size_t length = 0;
  for (; length < size && length < sizeof text - 1 && data[length] != 0; ++length) text[length] = file[length];
  text[length] = '\0';
  for (const char* t : {"", "   ", "Hello", static_cast<const char*>(text)}) KeyboardFilter_Refuses(&table, t);
  KeyboardFilter_Free(&table);
  return 0;
}
