#include "stream/rominstance.h"

#include "core/db.h"
#include "host/os.h"
#include "stream/streamstandin.h"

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

be_u32* RomInstance_FindStreamEntry(const RomInstance* record, u32 type, u32* dataSize) {
  be_u32* data = RomInstance_FindStreamEntry(record, type);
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
  if (data[0].get() > bytes / 4 - 1) {
    OSReport("RomInstance: instance 0x%08x names %u children in room for %u; it has none\n", record->id.get(),
             data[0].get(), bytes / 4 - 1);
    return nullptr;
  }
  return data;
}

// ---- RomInstanceStr ----

RomInstanceStr* RomInstanceStr::Create(unsigned instanceId, int, unsigned) {
  if (StreamDataEntry* found = StreamStandIn_FindEntry(instanceId, kType)) {
    ++found->mnRefCount;
    return static_cast<RomInstanceStr*>(found);
  }
  ::RomInstance* record = DB_GetInstance(instanceId);
  const bool dataset = record != nullptr;
  if (record == nullptr) record = StreamStandIn_FindRecord(instanceId);
  if (record == nullptr) return nullptr;
  auto* entry = new RomInstanceStr(instanceId);
  if (entry == nullptr) return nullptr;
  entry->mpData = record;
  StreamStandIn_EnterEntry(entry);
  if (dataset) {
    entry->mvFlags |= FLAG_LOADED | FLAG_DATASET;
    entry->ResolveEntry();
  } else {
    StreamStandIn_QueueRead(entry);
  }
  return entry;
}

RomInstanceStr::~RomInstanceStr() {
  if (!(mvFlags & FLAG_RESOLVED)) return;
  // Leave the table first: a child that names this instance again must not
  // find it while it goes.
  StreamStandIn_RemoveEntry(this);
  if (const be_u32* children = RomInstance_Children(static_cast<const ::RomInstance*>(mpData))) {
    for (u32 i = 0; i < children[0]; ++i) {
      if (StreamDataEntry* child = StreamStandIn_FindEntry(children[1 + i], kType)) child->Delete(0);
    }
  }
}

::RomInstance* RomInstanceStr::RomInstance() const {
  return (mvFlags & FLAG_READY) ? static_cast<::RomInstance*>(mpData) : nullptr;
}

void RomInstanceStr::Resolve(int reloaded) {
  if (reloaded != 0 || (mvFlags & FLAG_RESOLVED)) return;
  mvFlags |= FLAG_RESOLVED | FLAG_READY;
  if (const be_u32* children = RomInstance_Children(static_cast<const ::RomInstance*>(mpData))) {
    for (u32 i = 0; i < children[0]; ++i) Create(children[1 + i], 0, 0);
  }
}

namespace {

// Instance trees are at most as deep as container trees; a deeper chain (a
// cycle in the data) counts as pending.
constexpr int kMaxInstanceDepth = 16;

int CountPending(const RomInstanceStr* entry, int depth) {
  if (entry == nullptr || !(entry->mvFlags & StreamDataEntry::FLAG_RESOLVED) || depth >= kMaxInstanceDepth) return 1;
  const be_u32* children = RomInstance_Children(static_cast<const RomInstance*>(entry->mpData));
  if (children == nullptr) return 0;
  int pending = 0;
  for (u32 i = 0; i < children[0]; ++i) {
    const auto* child = static_cast<const RomInstanceStr*>(StreamStandIn_FindEntry(children[1 + i], RomInstanceStr::kType));
    pending += CountPending(child, depth + 1);
  }
  return pending;
}

}  // namespace

int RomInstanceStr_CountPending(const RomInstanceStr* entry) { return CountPending(entry, 0); }

int RomInstanceStr::isReady() const { return RomInstanceStr_CountPending(this) == 0 ? 1 : 0; }
