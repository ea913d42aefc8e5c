/*
 * Finds typed entries in an instance record's stream and returns their data, with sizes worked out
 * from the length word in front of it.
 */
#include "entity/instancerecord.h"

#include "host/os.h"

be_u32* RomInstance_FindStreamEntry(const RomInstance* record, u32 type) {
  be_u32* entry = RomInstance_WalkStream(record, [type](const be_u32* e) { return e[0] == type; });
  return entry != nullptr ? entry + 2 : nullptr;
}

be_u32* RomInstance_FindStreamEntry(const RomInstance* record, u32 type, u32* dataSize) {
  be_u32* data = RomInstance_FindStreamEntry(record, type);
  // data[-1] is the entry's length in words, its two header words included: 5 gives (5 - 2) * 4 =
  // 12 bytes. The walk stops at lengths below 2, so this cannot wrap.
  if (dataSize != nullptr) *dataSize = data != nullptr ? (data[-1].get() - 2) * 4 : 0;
  return data;
}

const ComponentHeader* RomInstance_Components(const RomInstance* record, u32* size) {
  u32 bytes = 0;
  be_u32* data = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_COMPONENTS, &bytes);
  if (size != nullptr) *size = data != nullptr ? bytes : 0;
  return data != nullptr && bytes > 0 ? reinterpret_cast<const ComponentHeader*>(data) : nullptr;
}

const be_u32* RomInstance_Children(const RomInstance* record) {
  u32 bytes = 0;
  const be_u32* data = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_CHILDREN, &bytes);
  if (data == nullptr || bytes < 4) return nullptr;
  // Compares in words, so a huge count cannot overflow: 16 bytes of data leave room for 3 ids
  // after the count.
  if (data[0].get() > bytes / 4 - 1) {
    OSReport("RomInstance: instance 0x%08x names %u children in room for %u; it has none\n", record->id.get(),
             data[0].get(), bytes / 4 - 1);
    return nullptr;
  }
  return data;
}
