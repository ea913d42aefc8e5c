#include "stream/rominstance.h"

#include "core/db.h"
#include "host/os.h"
#include "stream/streamstandin.h"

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

namespace {

StreamedInstance* CreateStreamedInstance(u32 instanceId, int locked, unsigned priority) {
  return RomInstanceStr::Create(instanceId, locked, priority);
}

}  // namespace

void RomInstanceStr_InstallInstanceSource() { StreamedInstance_SetSource(CreateStreamedInstance); }
