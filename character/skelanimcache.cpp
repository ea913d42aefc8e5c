/*
 * Hands out skeletal animations by id from one hash that holds two kinds of entry: static records
 * in a fixed array and streamed records from a pool. GetAnim finds or creates an entry, takes a
 * reference on its stream and either calls back at once or queues the callback until AnimResolveCB
 * drains the queue. ReleaseAnim and the internal drop path use the stream's own reference count,
 * in which the cache holds one, to decide when an entry becomes idle. Create must have succeeded
 * before requests are served, and Destroy undoes it.
 */
#include "character/skelanimcache.h"

#include "character/cs_skelanim.h"
#include "character/skelanimstream.h"
#include "core/dataset.h"
#include "core/db.h"
#include "core/mempool.h"
#include "core/reversecrc32mgr.h"
#include "core/sniphash.h"
#include "host/os.h"
#include "script/dscriptmgr.h"

namespace {

using CacheEntry = SkelAnimCache::CacheEntry;
using PendingCallback = SkelAnimCache::PendingCallback;

HashTab* spHash = nullptr;  // id -> CacheEntry*
CacheEntry saStatic[SkelAnimCache::kMaxStatic];
int snStatic = 0;
MemPool* spEntryPool = nullptr;     // streamed CacheEntry records
MemPool* spCallbackPool = nullptr;  // PendingCallback records
CacheEntry* spReuseHead = nullptr;  // most recently released
CacheEntry* spReuseTail = nullptr;  // released longest ago

const char* IdText(u32 id) {
  if (Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance()) {
    return names->Get(Halvoran::Crc32::FromValue(id));
  }
  return "?";
}

CacheEntry* Find(u32 id) { return static_cast<CacheEntry*>(HashTab_Find(spHash, id)); }

void Unlink(CacheEntry* e) {
  // An entry in use has null links, so without this test unlinking it would set both head and tail
  // to null and lose the whole reuse list.
  if (!e->idle) return;
  (e->prev != nullptr ? e->prev->next : spReuseHead) = e->next;
  (e->next != nullptr ? e->next->prev : spReuseTail) = e->prev;
  e->prev = e->next = nullptr;
  e->idle = 0;
}

// The entry must not be on the list already. On an empty list it becomes both head and tail.
void PushHead(CacheEntry* e) {
  e->prev = nullptr;
  e->next = spReuseHead;
  if (spReuseHead != nullptr) spReuseHead->prev = e;
  spReuseHead = e;
  if (spReuseTail == nullptr) spReuseTail = e;
  e->idle = 1;
}

// Frees the waiting callbacks of an entry; how many there were.
int DropPending(CacheEntry* e) {
  int dropped = 0;
  for (PendingCallback* p = e->pending; p != nullptr;) {
    // The link is read before the record goes back to the pool.
    PendingCallback* next = p->next;
    spCallbackPool->DeletePage(p);
    p = next;
    ++dropped;
  }
  e->pending = nullptr;
  return dropped;
}

// Takes a streamed entry out of the cache: off the reuse list and the hash,
// without its resolve callback and the cache's reference, its record freed.
void Evict(CacheEntry* e) {
  Unlink(e);
  // The entry is removed by id, so it is first checked that the id still leads to this very
  // record.
  if (Find(e->id) == e) HashTab_Remove(spHash, e->id);
  if (const int dropped = DropPending(e)) {
    OSReport("SkelAnimCache: %d callbacks still waiting for animation %s are dropped with it\n", dropped, IdText(e->id));
  }
  // The stream may outlive the cache's reference, and its callback carries e, so the callback has
  // to go before the record is freed.
  e->stream->DeleteResolveCallback(SkelAnimCache::kResolveTag);
  e->stream->Release();
  spEntryPool->DeletePage(e);
}

// Drops a user's reference; an entry that only the cache then holds goes
// idle, or away with freeNow.
void DropUser(CacheEntry* e, int freeNow) {
  e->stream->Release();
  // The cache's own reference keeps the stream alive here, so its count can still be read. A count
  // that falls from 3 to 2 leaves another holder; from 2 to 1 leaves only the cache.
  if (e->stream->GetRefCount() > 1) return;
  if (freeNow)
    Evict(e);
  else if (!e->idle)
    PushHead(e);
}

int CollectStatic(void* data, u32 key, u32, void*) {
  if (snStatic >= SkelAnimCache::kMaxStatic) return 0;
  // The first dataset's record of an id is the one found, as with DB_GetSkelAnim.
  if (Find(key) != nullptr) return 1;
  // The null stream marks the entry as static, which is what the rest of the cache tests for.
  CacheEntry* e = &saStatic[snStatic];
  *e = CacheEntry{nullptr, static_cast<SkelAnim*>(data), nullptr, nullptr, nullptr, key, 0};
  HashTab_Insert(spHash, key, e);
  // The slot counts as taken only once the hash really holds it; after a failed insert the next
  // animation reuses the same slot.
  if (Find(key) == e) ++snStatic;
  return 1;
}

// Streamed entries are passed over, so their users' references and waiting callbacks survive a new
// collection.
void RemoveStatic(HashTab* table, u32 key, void* value, void*) {
  if (static_cast<CacheEntry*>(value)->stream == nullptr) HashTab_Remove(table, key);
}

}  // namespace

// The hash pointer doubles as the flag for a created cache.
bool SkelAnimCache::IsCreated() { return spHash != nullptr; }

void SkelAnimCache::Create() {
  if (IsCreated()) return;
  spHash = HashTab_New(kBuckets);
  spEntryPool = new MemPool(kMaxStreamed, sizeof(CacheEntry));
  spCallbackPool = new MemPool(kMaxCallbacks, sizeof(PendingCallback));
  // Each pool must also report its full number of free records, since GetAnim later relies on that
  // capacity.
  if (spHash == nullptr || spEntryPool == nullptr || spCallbackPool == nullptr ||
      spEntryPool->GetNumFree() != kMaxStreamed || spCallbackPool->GetNumFree() != kMaxCallbacks) {
    OSReport("SkelAnimCache::Create: no memory for the cache\n");
    // Destroy copes with a half-built cache: it tests the hash and deletes whichever pools exist.
    Destroy();
    return;
  }
  spReuseHead = spReuseTail = nullptr;
  snStatic = 0;
  // The collection inserts into the hash and counts from snStatic, so both must be ready by now.
  DB_Callback(DATASET_SKELANIM, CollectStatic, nullptr);
  if (VM::IsCreated()) DScriptMgr::AddFunction("skelanimcache_printstats", 0, DPrintStats, nullptr);
}

void SkelAnimCache::Destroy() {
  if (spHash != nullptr) {
    while (spReuseTail != nullptr) Evict(spReuseTail);
    // Entries still in use keep their users' references; only the cache's
    // part of them goes.
    int inUse = 0;
    HashTab_Call(
        spHash,
        [](HashTab*, u32, void* value, void* user) {
          auto* e = static_cast<CacheEntry*>(value);
          if (e->stream == nullptr) return;
          ++*static_cast<int*>(user);
          // Waiting records go back while their pool still exists; it is deleted further down.
          DropPending(e);
          // The callback's user pointer leads into the entry pool, which is about to be deleted,
          // while the stream lives on with its users.
          e->stream->DeleteResolveCallback(kResolveTag);
          e->stream->Release();
        },
        &inUse);
    if (inUse > 0) OSReport("SkelAnimCache::Destroy: %d streamed animations were still in use\n", inUse);
    HashTab_Delete(spHash);
  }
  delete spEntryPool;
  delete spCallbackPool;
  spHash = nullptr;
  spEntryPool = nullptr;
  spCallbackPool = nullptr;
  spReuseHead = spReuseTail = nullptr;
  snStatic = 0;
}

void SkelAnimCache::CollectAnim() {
  if (!IsCreated()) return;
  HashTab_Call(spHash, RemoveStatic, nullptr);
  // Restarting at slot 0 overwrites the old records, so the hash must have let go of them first.
  snStatic = 0;
  DB_Callback(DATASET_SKELANIM, CollectStatic, nullptr);
}

int SkelAnimCache::GetAnim(int id, Callback cb, void* arg) {
  if (!IsCreated()) return 0;
  const u32 key = static_cast<u32>(id);
  CacheEntry* e = Find(key);
  if (e == nullptr) {
    // Room is made before the stream is created, so a record is certain to be free when one is
    // allocated below.
    if (spEntryPool->GetNumFree() == 0) {
      if (spReuseTail == nullptr) {
        OSReport("SkelAnimCache: animation %s refused: all %d streamed animations are in use\n", IdText(key),
                 kMaxStreamed);
        return 0;
      }
      Evict(spReuseTail);
    }
    SkelAnimStreamRef* stream = SkelAnimStream_Create(key, 0, 0);
    if (stream == nullptr) {
      OSReport("SkelAnimCache: animation %s refused: it cannot be streamed\n", IdText(key));
      return 0;
    }
    e = static_cast<CacheEntry*>(spEntryPool->AllocDataPage());
    *e = CacheEntry{stream, nullptr, nullptr, nullptr, nullptr, key, 0};
    HashTab_Insert(spHash, key, e);
    // A lookup shows whether the insert worked. No resolve callback is registered yet, so undoing
    // takes only the release and the freed record.
    if (Find(key) != e) {
      OSReport("SkelAnimCache: animation %s refused: no memory for its table entry\n", IdText(key));
      stream->Release();
      spEntryPool->DeletePage(e);
      return 0;
    }
    stream->AddResolveCallback(AnimResolveCB, e, kResolveTag);
  }

  if (e->stream == nullptr) {
    if (cb != nullptr) cb(arg, e->anim);
    return 1;
  }
  // An entry in use must not stay on the reuse list, or a request for another id could evict it
  // under its user.
  Unlink(e);
  // This is the caller's reference, on top of the one the cache got from SkelAnimStream_Create.
  e->stream->AddRef();
  if (cb == nullptr) return 1;
  if (e->stream->IsResolved()) {
    cb(arg, e->stream->GetSkelAnim());
    return 1;
  }
  auto* pending = static_cast<PendingCallback*>(spCallbackPool->AllocDataPage());
  if (pending == nullptr) {
    OSReport("SkelAnimCache: animation %s refused: all %d waiting callbacks are in use\n", IdText(key),
             kMaxCallbacks);
    // Gives back the reference just taken. If only the cache is left, the entry goes idle and can
    // still be found by a later request.
    DropUser(e, 0);
    return 0;
  }
  *pending = PendingCallback{cb, arg, e->pending};
  e->pending = pending;
  return 1;
}

void SkelAnimCache::ReleaseAnim(int id, Callback cb, void* arg, int freeNow) {
  if (!IsCreated()) return;
  CacheEntry* e = Find(static_cast<u32>(id));
  if (e == nullptr || e->stream == nullptr) return;
  // Walking the links rather than the records lets the first record and a later one be removed the
  // same way. Only one match goes: if the same pair was queued twice, the newer is removed.
  for (PendingCallback** link = &e->pending; *link != nullptr; link = &(*link)->next) {
    PendingCallback* p = *link;
    if (p->fn != cb || p->arg != arg) continue;
    *link = p->next;
    spCallbackPool->DeletePage(p);
    break;
  }
  // A count of 1 is the cache's own reference, which a surplus release must not take.
  if (e->stream->GetRefCount() <= 1) {
    OSReport("SkelAnimCache: animation %s is released more often than it was asked for\n", IdText(e->id));
    return;
  }
  DropUser(e, freeNow);
}

void SkelAnimCache::AnimResolveCB(SkelAnimStreamRef* entry, void* cacheEntry) {
  auto* e = static_cast<CacheEntry*>(cacheEntry);
  if (e->pending == nullptr) return;
  SkelAnim* anim = entry->GetSkelAnim();
  // Held while the callbacks run: they may ask for and release animations,
  // but cannot evict this one. Each callback leaves the list before it runs,
  // so a release inside one still takes a later one off the list.
  entry->AddRef();
  while (PendingCallback* p = e->pending) {
    // Copied because the record returns to the pool before the call, where a GetAnim made by the
    // callback may take it again.
    const PendingCallback call = *p;
    e->pending = call.next;
    spCallbackPool->DeletePage(p);
    call.fn(call.arg, anim);
  }
  // If the callbacks released the last user, the count is 2 here; dropping the hold leaves 1 and
  // the entry goes idle.
  DropUser(e, 0);
}

SkelAnimCache::Stats SkelAnimCache::GetStats() {
  Stats stats{};
  if (!IsCreated()) return stats;
  stats.staticEntries = snStatic;
  // Derived from the pool: with 30 of 32 records free, 2 callbacks are waiting.
  stats.pendingCallbacks = kMaxCallbacks - spCallbackPool->GetNumFree();
  HashTab_Call(
      spHash,
      [](HashTab*, u32, void* value, void* user) {
        auto* s = static_cast<Stats*>(user);
        auto* e = static_cast<CacheEntry*>(value);
        if (e->stream == nullptr) return;
        ++s->streamedEntries;
        s->idleEntries += e->idle;
        // An unresolved stream gives null and adds no bytes, though it is counted as an entry.
        if (const SkelAnim* anim = e->stream->GetSkelAnim()) s->streamedBytes += static_cast<u32>(SkelAnim_Size(anim));
      },
      &stats);
  return stats;
}

void SkelAnimCache::DPrintStats(int, int retSlot) {
  GetStats();
  VM::ReturnNil(retSlot);
}
