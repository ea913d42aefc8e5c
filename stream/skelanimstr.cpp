#include "stream/skelanimstr.h"

#include <cstring>

#include "character/cs_skelanim.h"
#include "core/sniphash.h"
#include "core/snipheap.h"
#include "host/os.h"
#include "stream/streamstandin.h"

namespace {

constexpr u32 kBuckets = 61;

struct OfferedRecord : HeapAllocated {
  const void* data;
  u32 size;
};

HashTab* spRecords = nullptr;  // id -> OfferedRecord*

const OfferedRecord* FindRecord(u32 id) {
  return spRecords ? static_cast<const OfferedRecord*>(HashTab_Find(spRecords, id)) : nullptr;
}

void QueueRead(SkelAnimStr* entry, const OfferedRecord* record) {
  entry->mpRecord = record->data;
  entry->mnSize = record->size;
  StreamStandIn_QueueRead(entry);
}

}  // namespace

SkelAnimStr* SkelAnimStr::Create(unsigned id, int, unsigned) {
  if (StreamDataEntry* found = StreamStandIn_FindEntry(id, kType)) {
    ++found->mnRefCount;
    return static_cast<SkelAnimStr*>(found);
  }
  auto* entry = new SkelAnimStr(id);
  if (entry == nullptr) return nullptr;
  StreamStandIn_EnterEntry(entry);
  if (const OfferedRecord* record = FindRecord(id)) QueueRead(entry, record);
  return entry;
}

SkelAnimStr::~SkelAnimStr() {
  if (mpData != nullptr) Mem_Free(mpData);
  mpData = nullptr;
}

::SkelAnim* SkelAnimStr::SkelAnim() const {
  return (mvFlags & FLAG_RESOLVED) ? static_cast<::SkelAnim*>(mpData) : nullptr;
}

void SkelAnimStr::Resolve(int) {
  if ((mvFlags & FLAG_RESOLVED) || mpRecord == nullptr) return;
  // Room for the header at least, so that a short record can be emptied.
  const u32 room = mnSize > sizeof(::SkelAnim) ? mnSize : static_cast<u32>(sizeof(::SkelAnim));
  auto* block = static_cast<u8*>(_Mem_AllocAlign(room, ALIGN_32));
  if (block == nullptr) {
    OSReport("SkelAnimStr: no memory for animation 0x%08x (%u bytes)\n", mvId, room);
    return;
  }
  std::memset(block, 0, room);
  std::memcpy(block, mpRecord, mnSize);
  auto* anim = reinterpret_cast<::SkelAnim*>(block);
  const char* why = nullptr;
  if (!SkelAnim_ResolveStreamed(anim, mnSize, &why)) {
    OSReport("SkelAnimStr: animation 0x%08x is refused: %s\n", mvId, why);
    SkelAnim_MakeEmpty(anim);
  }
  mpData = block;
  mvFlags |= FLAG_RESOLVED | FLAG_READY;
  // A callback may drop the last reference and delete this entry.
  ResolveCallback calls[kMaxResolveCallbacks];
  const int n = mnCallbacks;
  std::memcpy(calls, maCallbacks, sizeof calls);
  for (int i = 0; i < n; ++i) calls[i].fn(this, calls[i].user);
}

void SkelAnimStr::AddResolveCallback(ResolveFn fn, void* user, unsigned tag) {
  if (mnCallbacks >= kMaxResolveCallbacks) {
    OSReport("SkelAnimStr: animation 0x%08x takes no more than %d resolve callbacks\n", mvId, kMaxResolveCallbacks);
    return;
  }
  maCallbacks[mnCallbacks++] = {fn, user, tag};
}

void SkelAnimStr::DeleteResolveCallback(unsigned tag) {
  for (int i = 0; i < mnCallbacks; ++i) {
    if (maCallbacks[i].tag != tag) continue;
    for (int j = i + 1; j < mnCallbacks; ++j) maCallbacks[j - 1] = maCallbacks[j];
    --mnCallbacks;
    return;
  }
}

void SkelAnimStr_AddRecord(u32 id, const void* record, u32 size) {
  if (spRecords == nullptr) spRecords = HashTab_New(kBuckets);
  if (spRecords == nullptr) return;
  auto* offered = static_cast<OfferedRecord*>(HashTab_Find(spRecords, id));
  if (offered == nullptr) {
    offered = new OfferedRecord;
    if (offered == nullptr) return;
    HashTab_Insert(spRecords, id, offered);
  }
  offered->data = record;
  offered->size = size;
  auto* waiting = static_cast<SkelAnimStr*>(StreamStandIn_FindEntry(id, SkelAnimStr::kType));
  if (waiting != nullptr && waiting->mpRecord == nullptr) QueueRead(waiting, offered);
}

void SkelAnimStr_ResetRecords() {
  if (spRecords == nullptr) return;
  HashTab_Call(spRecords, [](HashTab*, u32, void* value, void*) { delete static_cast<OfferedRecord*>(value); },
               nullptr);
  HashTab_Delete(spRecords);
  spRecords = nullptr;
}

namespace {

SkelAnimStreamRef* RequestSkelAnim(u32 id, int locked, unsigned priority) {
  return SkelAnimStr::Create(id, locked, priority);
}

}  // namespace

void SkelAnimStr_InstallAnimSource() { SkelAnimStream_SetSource(RequestSkelAnim); }
