#include "stream/aimapstr.h"

#include "host/os.h"
#include "stream/streammgr.h"

AiMapStr* AiMapStr::Create(u32 id, int locked) {
  if (auto* existing = static_cast<AiMapStr*>(StreamMgr::FindEntry(id, kType))) {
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
