#include "stream/rominstance.h"

be_u32* RomInstance_FirstStreamEntry(const RomInstance* record) {
  if (record->streamWords < 2) return nullptr;
  return const_cast<be_u32*>(reinterpret_cast<const be_u32*>(record + 1));
}

be_u32* SkipStreamEntry(be_u32* entry) { return entry + entry[1].get(); }

be_u32* RomInstance_FindStreamEntry(const RomInstance* record, u32 type) {
  be_u32* entry = RomInstance_FirstStreamEntry(record);
  if (entry == nullptr) return nullptr;
  const be_u32* end = entry + record->streamWords.get();
  while (entry + 2 <= end) {
    const u32 words = entry[1];
    if (words < 2 || words > static_cast<u64>(end - entry)) return nullptr;  // a broken stream ends the walk
    if (entry[0] == type) return entry + 2;
    entry = SkipStreamEntry(entry);
  }
  return nullptr;
}
