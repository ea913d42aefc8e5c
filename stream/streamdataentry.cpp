/*
 * Keeps a streamed entry alive by reference count, city lock or both, and moves it through its
 * flag byte as reads land and holders come and go. The constructor hands the entry to StreamMgr
 * for placement; the read completions at the end of the file then mark it and resolve it, or
 * suspend it when just the lock holds it. Delete leads to suspension or destruction, and
 * TakeReference brings a suspended entry back. Callbacks wait in a list per entry, with nodes from
 * one shared pool that must exist before any can be queued.
 */
#include "stream/streamdataentry.h"

#include "core/mempool.h"
#include "host/os.h"
#include "stream/streamfiles.h"
#include "stream/streammgr.h"

MemPool* StreamDataEntry::mpCBPool = nullptr;

void StreamDataEntry::CreateCBMemPool() {
  if (mpCBPool != nullptr) return;
  mpCBPool = new MemPool(kNumCBNodes, static_cast<int>(sizeof(ResolveCBNode)));
  if (mpCBPool == nullptr || mpCBPool->GetNumElements() == 0) {
    OSReport("StreamDataEntry: no memory for %d resolve callbacks; callbacks cannot wait\n", kNumCBNodes);
  }
}

// Running or removing a waiting callback needs the pool, so call this once neither can happen any
// more; the destructor alone copes with a null pool.
void StreamDataEntry::DestroyCBMemPool() {
  delete mpCBPool;
  mpCBPool = nullptr;
}

// ---- life ----

StreamDataEntry::StreamDataEntry(u32 id, u8 type, int locked, u32 priority)
    : mnRefCount(locked ? 0 : 1), mvType(type), mvId(id), mnPriority(priority) {
  if (locked) mvFlags |= FLAG_LOCKED;
  // Runs while only the base part is constructed, so virtual calls made from here reach the base
  // versions; class-specific work on dataset data follows in CreateShared.
  StreamMgr::StreamEntry(this);
}

StreamDataEntry::~StreamDataEntry() {
  while (ResolveCBNode* node = mpCallbacks) {
    mpCallbacks = node->next;
    if (mpCBPool != nullptr) mpCBPool->DeletePage(node);
  }
  StreamMgr::OnEntryDeleted(this);
}

StreamDataEntry* StreamDataEntry::FindShared(u32 id, u8 type, int locked) {
  StreamDataEntry* entry = StreamMgr::FindEntry(id, type);
  if (entry == nullptr) return nullptr;
  if (locked) {
    // The test keeps a second locked request from counting the same entry as locked data twice.
    if (!(entry->mvFlags & FLAG_LOCKED)) {
      entry->mvFlags |= FLAG_LOCKED;
      StreamMgr::AddData(1, 0, entry);
    }
  } else if (!entry->TakeReference()) {
    OSReport("StreamDataEntry: entry %08X of type %d has 65535 references; no more is given\n", id, type);
    return nullptr;
  }
  return entry;
}

StreamDataEntry* StreamDataEntry::FinishNew(StreamDataEntry* entry, int locked) {
  if (entry->mvFlags & FLAG_NOT_FOUND) {
    // Deleted directly, because Delete(0) would find no reference to drop on an entry created
    // locked.
    delete entry;
    return nullptr;
  }
  if (locked) StreamMgr::AddData(1, 0, entry);
  return entry;
}

void StreamDataEntry::ReportNoMemory(u32 id, u8 type) {
  OSReport("StreamDataEntry - no memory for the entry %08X of type %d\n", id, type);
}

// Either order of giving back works. With one reference and the lock, Delete(1) leaves count 1 and
// the later Delete(0) destroys; Delete(0) first suspends, and Delete(1) then destroys. The entry
// may be gone on return.
void StreamDataEntry::Delete(int unlock) {
  if (unlock != 0) {
    if (!(mvFlags & FLAG_LOCKED)) return;
    mvFlags &= static_cast<u8>(~FLAG_LOCKED);
    StreamMgr::DeleteData(1, 0, this);
    if (mnRefCount == 0) Destroy();
    return;
  }
  if (mnRefCount == 0) {
    // A holder gave back a reference it did not hold; counting on would wrap.
    OSReport("StreamDataEntry: entry %08X of type %d released without a reference\n", mvId, mvType);
    return;
  }
  if (--mnRefCount != 0) return;
  if (mvFlags & FLAG_LOCKED) {
    mvFlags |= FLAG_SUSPENDED;
    // An entry whose resumption waited for its data was never resumed.
    if (mvBookkeeping & BOOK_RESUME_ON_RELOAD) {
      mvBookkeeping &= static_cast<u8>(~BOOK_RESUME_ON_RELOAD);
    } else {
      // Can run before any Resolve, when a reference is taken and dropped while the first read is
      // still under way.
      OnSuspend();
    }
  } else if (mvFlags & FLAG_DATASET) {
    delete this;
  } else {
    Destroy();
  }
}

int StreamDataEntry::Destroy() {
  bool defer;
  if (mvFlags & FLAG_READ_QUEUED) {
    IopStreamer* queue = StreamMgr::GetRequestQueue();
    defer = queue == nullptr || queue->RemoveRequestBySector(mvId, mnOffset, this) == 0;
    if (!defer) mvFlags &= static_cast<u8>(~FLAG_READ_QUEUED);
  } else {
    defer = IsDrawnData(mvType);
  }
  if (defer && StreamMgr::DelayDelete(this)) return 1;
  if (defer) {
    // Nowhere to wait: the entry is kept (and lost) rather than deleted
    // under the reader or the renderer.
    OSReport("StreamDataEntry: entry %08X of type %d cannot wait for deletion; it is kept\n", mvId, mvType);
    return 1;
  }
  delete this;
  return 0;
}

bool StreamDataEntry::IsDrawnData(u8 type) {
  return type == STREAM_TYPE_MESH || type == STREAM_TYPE_MESHDATA || type == STREAM_TYPE_TEXTURE;
}

bool StreamDataEntry::IsDataAway() const {
  // FLAG_LOADED stays set through a re-read, so queued alone (0x01) is a first read and gives
  // false, while queued and loaded (0x03) gives true.
  return (mvBookkeeping & BOOK_DISPLACED) != 0 || ((mvFlags & FLAG_READ_QUEUED) && (mvFlags & FLAG_LOADED));
}

void StreamDataEntry::Resume() {
  // Flag and count change before OnResume or Resolve run, so a reference taken inside them is
  // simply counted and does not resume again.
  mvFlags &= static_cast<u8>(~FLAG_SUSPENDED);
  ++mnRefCount;
  if (IsDataAway()) {
    mvBookkeeping |= BOOK_RESUME_ON_RELOAD;
    return;
  }
  ResumeWithData();
}

void StreamDataEntry::ResumeWithData() {
  if (mvFlags & FLAG_RESOLVED) {
    OnResume();
  } else if (mvFlags & FLAG_LOADED) {
    Resolve(0);
  }
  // Not loaded yet: the read's completion resolves it, now that it is held.
}

bool StreamDataEntry::TakeReference() {
  if (mvFlags & FLAG_SUSPENDED) {
    Resume();
  } else if (mnRefCount < 0xFFFF) {
    ++mnRefCount;
  } else {
    return false;
  }
  return true;
}

void StreamDataEntry::ResolveEntry() {
  if (mnRefCount == 0 && (mvFlags & FLAG_LOCKED)) {
    mvFlags |= FLAG_SUSPENDED;
    return;
  }
  Resolve(0);
}

void StreamDataEntry::Resolve(int) {}
void StreamDataEntry::OnSuspend() {}
void StreamDataEntry::OnResume() {}
void StreamDataEntry::OnFlushData() {}

// ---- resolve callbacks ----

int StreamDataEntry::AddResolveCallback(ResolveCallback callback, void* user, u32 key) {
  if (mvFlags & FLAG_RESOLVED) {
    callback(this, user);
    return 0;
  }
  return QueueCallback(callback, user, key);
}

// Shares its list with AddResolveCallback; the two differ just in the flag that lets a callback
// run at once.
int StreamDataEntry::AddReadyCallback(ResolveCallback callback, void* user, u32 key) {
  if (mvFlags & FLAG_READY) {
    callback(this, user);
    return 0;
  }
  return QueueCallback(callback, user, key);
}

int StreamDataEntry::QueueCallback(ResolveCallback callback, void* user, u32 key) {
  auto* node = mpCBPool != nullptr ? static_cast<ResolveCBNode*>(mpCBPool->AllocDataPage()) : nullptr;
  if (node == nullptr) {
    OSReport("StreamDataEntry: all %d resolve callbacks are in use; one for entry %08X is dropped\n", kNumCBNodes, mvId);
    return 0;
  }
  *node = {callback, user, key, mpCallbacks};
  mpCallbacks = node;
  return 1;
}

int StreamDataEntry::DeleteResolveCallback(u32 key) {
  // Walks the links themselves, so the head needs no special case. The newest match goes; older
  // ones with the same key stay.
  for (ResolveCBNode** link = &mpCallbacks; *link != nullptr; link = &(*link)->next) {
    ResolveCBNode* node = *link;
    if (node->key != key) continue;
    *link = node->next;
    mpCBPool->DeletePage(node);
    return 1;
  }
  return 0;
}

void StreamDataEntry::OnObjectReadyToUse() {
  while (ResolveCBNode* node = mpCallbacks) {
    mpCallbacks = node->next;
    // Copied out first, since the freed node may be reused by a callback that queues another. The
    // loop rereads the list after each call, so the entry must outlive its callbacks, and one
    // queued meanwhile runs in this same loop.
    const ResolveCallback callback = node->callback;
    void* user = node->user;
    mpCBPool->DeletePage(node);
    callback(this, user);
  }
}

// ---- read completions ----

void StreamDataEntry_StreamCB(void* arg) {
  // The argument must have been passed as a StreamDataEntry pointer, as the cast from void cannot
  // adjust for a class with several bases.
  auto* entry = static_cast<StreamDataEntry*>(arg);
  entry->mvFlags = static_cast<u8>((entry->mvFlags & ~StreamDataEntry::FLAG_READ_QUEUED) | StreamDataEntry::FLAG_LOADED);
  entry->ResolveEntry();
}

void StreamDataEntry_ReloadedCB(void* arg) {
  auto* entry = static_cast<StreamDataEntry*>(arg);
  entry->mvFlags &= static_cast<u8>(~StreamDataEntry::FLAG_READ_QUEUED);
  if (!(entry->mvBookkeeping & StreamDataEntry::BOOK_RESUME_ON_RELOAD)) {
    entry->Resolve(1);
    return;
  }
  // Referenced while its data was away: the data is refreshed as for the
  // suspended entry it was, then the entry resumes from it.
  entry->mvBookkeeping &= static_cast<u8>(~StreamDataEntry::BOOK_RESUME_ON_RELOAD);
  // For a resolved entry Resolve(1) sees the suspended flag, then ResumeWithData calls OnResume.
  // An unresolved one skips this and gets its first Resolve(0) there.
  if (entry->mvFlags & StreamDataEntry::FLAG_RESOLVED) {
    entry->mvFlags |= StreamDataEntry::FLAG_SUSPENDED;
    entry->Resolve(1);
    entry->mvFlags &= static_cast<u8>(~StreamDataEntry::FLAG_SUSPENDED);
  }
  entry->ResumeWithData();
}
