/*
 * Shares AI-map entries by id and adapts them to the map cell manager, which reaches them through
 * a table of plain functions. A map is requested unlocked, read once its data is in place, marked
 * as set up and finally released.
 */
#include "stream/aimapstr.h"

#include "ai/mapcellmgr.h"
#include "host/os.h"
#include "stream/streammgr.h"

AiMapStr* AiMapStr::Create(u32 id, int locked) {
  if (auto* existing = static_cast<AiMapStr*>(StreamMgr::FindEntry(id, kType))) {
    // The count stops at 0xFFFF, since wrapping to 0 would lose every holder.
    if (existing->mnRefCount < 0xFFFF) ++existing->mnRefCount;
    return existing;
  }
  auto* entry = new AiMapStr(id, locked);
  if (entry == nullptr) {
    OSReport("AiMapStr - no memory for the AI map %08X\n", id);
    return nullptr;
  }
  if (locked) StreamMgr::AddData(1, 0, entry);
  return entry;
}

namespace {

void* RequestMap(u32 id) { return AiMapStr::Create(id, 0); }

void ReleaseMap(void* entry) { static_cast<AiMapStr*>(entry)->Delete(0); }

u8* MapData(void* entry, u32* size) {
  auto* e = static_cast<AiMapStr*>(entry);
  // Until the data can be read the result is null and size stays unwritten.
  if (!e->IsLoaded() || e->IsDataAway() || e->mpData == nullptr) return nullptr;
  *size = e->mnSize;
  return static_cast<u8*>(e->mpData);
}

void MarkSetUp(void* entry) { static_cast<AiMapStr*>(entry)->mvFlags |= StreamDataEntry::FLAG_RESOLVED; }

const char* MapFileName(void* entry) { return StreamMgr::GetFileName(static_cast<AiMapStr*>(entry)->mpFile); }

const MapCellSource kMapCellSource = {RequestMap, ReleaseMap, MapData, MarkSetUp, MapFileName};

}  // namespace

void AiMapStr_InstallMapCellSource() { MapCellMgr_SetSource(&kMapCellSource); }
