// The base of the streamed data entries: a piece of world data (an instance
// record, a mesh, mesh data, a texture, a cell, an AI map, a collision shape,
// a skeletal animation) keyed by its name id and data type, shared by
// reference count, read into memory that the stream manager chooses,
// resolved when the read completes, and kept past its last reference while
// the city holds it (locked).
//
// Create protocol (each class's static Create(id, locked, priority)):
//   1. the stream manager's table of the class's type holds the id: with
//      locked, the entry is locked (its reference count does not change);
//      else a suspended entry is resumed, any other gets one more reference;
//   2. otherwise a new entry is made; the stream manager places it (finds its
//      data in a stream file or a loaded dataset, chooses memory, queues the
//      read). Not found anywhere: it is deleted and Create gives null.
// Every holder gives its reference back with Delete(0), a lock with Delete(1).
//
// Life: read queued -> loaded -> resolved -> ready. When the last reference
// goes, a locked entry is suspended (OnSuspend releases what it holds) and
// resumed by its next reference; any other entry is destroyed: at once, or
// after its read has landed, and meshes, mesh data and textures never in the
// frame their last reference goes (the renderer may still draw from them).
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class MemPool;
struct WiiFile;

class StreamDataEntry : public HeapAllocated {
 public:
  // Flag bits (mvFlags).
  static constexpr u8 FLAG_READ_QUEUED = 0x01;  // a read into mpData is on its way
  static constexpr u8 FLAG_LOADED = 0x02;       // the data is there
  static constexpr u8 FLAG_RESOLVED = 0x04;     // Resolve(0) ran
  static constexpr u8 FLAG_NOT_FOUND = 0x08;    // no stream file and no dataset holds the id
  static constexpr u8 FLAG_DATASET = 0x10;      // the data belongs to a loaded dataset
  static constexpr u8 FLAG_READY = 0x20;        // the data and all it needs can be used
  static constexpr u8 FLAG_LOCKED = 0x40;       // held for the city without a reference
  static constexpr u8 FLAG_SUSPENDED = 0x80;    // unreferenced while locked, or loaded while only locked

  // The stream manager's bookkeeping beside the flag byte (mvBookkeeping).
  static constexpr u8 BOOK_DELAYED = 0x01;    // on the delayed-delete list
  static constexpr u8 BOOK_DISPLACED = 0x02;  // its memory is lent out by a city memory lock
  static constexpr u8 BOOK_RESUME_ON_RELOAD = 0x04;  // resumed while its data was away: resumes when read back

  using ResolveCallback = void (*)(StreamDataEntry* entry, void* user);
  struct ResolveCBNode {
    ResolveCallback callback;
    void* user;
    u32 key;
    ResolveCBNode* next;
  };
  // Every entry's resolve callbacks share one pool, built with the stream
  // manager.
  static constexpr int kNumCBNodes = 5000;
  static MemPool* mpCBPool;
  static void CreateCBMemPool();
  static void DestroyCBMemPool();

  // The new entry: reference count 1, or 0 and locked when locked is
  // non-zero; the stream manager places it. It is read queued when a read of
  // its data was queued.
  StreamDataEntry(u32 id, u8 type, int locked, u32 priority);
  // Frees its callback nodes (none is called), leaves its type's table and
  // gives its memory back to where it came from.
  virtual ~StreamDataEntry();

  StreamDataEntry(const StreamDataEntry&) = delete;
  StreamDataEntry& operator=(const StreamDataEntry&) = delete;

  // unlock 0: one reference less; at 0 a locked entry is suspended, dataset
  // data deleted at once, any other entry destroyed. unlock != 0: the lock is
  // released (an unreferenced entry is then destroyed); nothing for an entry
  // that is not locked.
  virtual void Delete(int unlock);
  // After the first read (0) or a re-read into the same memory (1); the base
  // does nothing.
  virtual void Resolve(int reloaded);
  // The last reference went while the entry stays locked.
  virtual void OnSuspend();
  // A suspended, resolved entry is referenced again.
  virtual void OnResume();
  // The entry's memory is about to be lent out and read again later.
  virtual void OnFlushData();

  // Deletes the entry now (0), or puts it on the stream manager's
  // delayed-delete list (1): when its read cannot be taken back any more, or
  // when its type is drawn data.
  int Destroy();
  // Meshes, mesh data and textures: the renderer may still draw from them in
  // the frame their last reference goes, so they are never deleted in it.
  static bool IsDrawnData(u8 type);
  // A suspended entry is referenced again: OnResume when it was resolved,
  // else Resolve(0) once its data is there. While its memory is lent out by a
  // city memory lock (or its data is being read back) nothing reads the data:
  // it resumes when the data is back, through the checks of Resolve.
  void Resume();
  // Resume's work once the data is there.
  void ResumeWithData();
  // True while the memory of a loaded entry holds something else: lent out
  // by a city memory lock, or waiting for the read that brings it back.
  bool IsDataAway() const;
  // One more reference: a suspended entry is resumed. False, and nothing
  // taken, when the entry holds 65535 references already.
  bool TakeReference();
  // The data is there: resolve, unless only the lock holds the entry (it is
  // suspended and resolves when first referenced).
  void ResolveEntry();

  // Resolved already: callback(this, user) runs now and the result is 0.
  // Otherwise the callback waits for OnObjectReadyToUse (1), or, with every
  // node of the pool in use, is dropped (0).
  int AddResolveCallback(ResolveCallback callback, void* user, u32 key);
  // As AddResolveCallback, for entries resolved some time before they are
  // ready (mesh data waiting for its textures): ready already, the callback
  // runs now (0); otherwise it waits for OnObjectReadyToUse (1).
  int AddReadyCallback(ResolveCallback callback, void* user, u32 key);
  // 1 when a waiting callback with the key was removed.
  int DeleteResolveCallback(u32 key);
  // Runs the waiting callbacks, newest first, each unlinked before it runs:
  // a callback may add or remove others.
  void OnObjectReadyToUse();

  bool IsReady() const { return (mvFlags & FLAG_READY) != 0; }
  bool IsDatasetData() const { return (mvFlags & FLAG_DATASET) != 0; }

  u16 mnRefCount;
  u8 mvFlags = 0;
  u8 mvType;
  u32 mvId;
  u32 mnOffset = 0;                   // of the data in its stream file, 16-byte units
  u32 mnSize = 0;                     // bytes read (from the stream file's index)
  void* mpData = nullptr;             // null until memory was found
  WiiFile* mpFile = nullptr;          // the stream file that holds the data
  ResolveCBNode* mpCallbacks = nullptr;
  u32 mnPriority;                     // 1 asks for a priority read
  u8 mvBookkeeping = 0;

 protected:
  // Steps 1, 3, 4 and 5 of the create protocol: the entry of (id, type) with
  // the reference or the lock asked for, or null when there is none.
  static StreamDataEntry* FindShared(u32 id, u8 type, int locked);
  // The end of step 2 for a new entry (after the class has finished dataset
  // data): null, the entry deleted, when it was not found; otherwise the
  // entry, counted as locked data when locked.
  static StreamDataEntry* FinishNew(StreamDataEntry* entry, int locked);
  // The create protocol of class T: the shared entry of the id, or the one
  // make() gives (null when there is no memory), which finishDataset(entry)
  // finishes when its data belongs to a dataset.
  template <class T, class Make, class FinishDataset>
  static T* CreateShared(u32 id, int locked, Make make, FinishDataset finishDataset) {
    if (StreamDataEntry* found = FindShared(id, T::kType, locked)) return static_cast<T*>(found);
    T* entry = make();
    if (entry == nullptr) {
      ReportNoMemory(id, T::kType);
      return nullptr;
    }
    if (entry->IsDatasetData()) finishDataset(entry);
    return static_cast<T*>(FinishNew(entry, locked));
  }

 private:
  static void ReportNoMemory(u32 id, u8 type);
  int QueueCallback(ResolveCallback callback, void* user, u32 key);
};

// The completion of an entry's read (main thread): loaded, then resolved.
void StreamDataEntry_StreamCB(void* entry);
// The completion of a re-read after a city memory lock: Resolve(1).
void StreamDataEntry_ReloadedCB(void* entry);
