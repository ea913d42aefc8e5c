/*
 * Finds an instance's light entry and hands out its data in place, uncopied, so writes through the
 * pointer change the instance's own record.
 */
#include "render/light.h"

#include "entity/instancerecord.h"
#include "host/os.h"

Light* Light_OfInstance(const RomInstance* record) {
  if (record == nullptr) return nullptr;
  u32 bytes = 0;
  be_u32* data = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_LIGHT, &bytes);
  if (data == nullptr) return nullptr;
  // A 72-byte entry is refused: farRadius starts at offset 72 and would lie past its end.
  if (bytes < sizeof(Light)) {
    OSReport("Light: instance %08X: its light entry holds %u bytes of a %u-byte light; no light\n",
             record->id.get(), bytes, static_cast<u32>(sizeof(Light)));
    return nullptr;
  }
  return reinterpret_cast<Light*>(data);
}
