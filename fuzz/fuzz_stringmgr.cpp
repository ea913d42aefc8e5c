// The string loader over any file, as text of either width and as binary;
// then texts are read back in both widths (the 8-bit one to its terminator,
// which for a UTF-16 text is its Latin-1 copy's), and the texts the second
// load did not replace are counted.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "core/stringmgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  auto* mgr = new StringMgr(128, 2000);
  if (mgr == nullptr) return 0;
  const u32 length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(size);
  mgr->ParseStrings2Mem(data, length, "fuzz.txt");
  mgr->LoadStrings2Mem(data, length, "fuzz.txt");
  u16 out[8];
  for (const char* key : {"a", "key", "txt_titlename", "menu_title"}) {
    const u32 id = Halvoran::Crc32(key).Value();
    volatile size_t narrow = std::strlen(mgr->GetString(id));
    (void)narrow;
    mgr->GetStringUnicode(id, out, 8);
  }
  mgr->CountTextsOfEarlierFiles(nullptr);
  delete mgr;
  return 0;
}
