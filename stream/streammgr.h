// The stream manager: the singleton that owns everything streamed. It keeps
// one table of entries per data type, the registered stream files, the
// read-request queue, stream memory, the delayed-delete list, the cell phase
// of a city's moves and the disc-error report. The game root job creates it
// before any file is loaded (from then on the database reads through its
// queue), updates it once per frame on the main thread and destroys it.
//
// Files are searched in ascending priority: the city's duplicated-data file
// (0), the city's type files (100), the global files (200); an id that no
// ready file holds comes from the loaded datasets (instances, meshes,
// textures, collision records) or is not found.
//
// Update, once per frame: completed reads call back (entries resolve), a
// disc error is reported once per occurrence, the stream files step (not in
// the first frame), the delayed-delete list is flushed, the stream thread is
// woken, and a finished cell phase ends.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"
#include "stream/iopstreamer.h"
#include "stream/streamfiles.h"

class CDuplDataFile;
class StreamDataEntry;
class StreamMgrMemory;
class VarArrayCd;
struct DynArray;
struct GridDefinition;
struct HashFixed;

class StreamMgr : public HeapAllocated {
 public:
  // One row per data type: how many entries its table holds, and the size of
  // its entry object (informative).
  struct DataTypeInfo {
    u32 maxEntries;
    u32 entryBytes;
  };
  // A registered stream file. Kinds 0 to 7 are type files (VarArrayCd), kind
  // 9 the city's duplicated-data file (CDuplDataFile).
  struct StreamFileEntry {
    u32 kind;
    u32 ready;
    u32 blocked;  // the city's requests wait (the duplicated-data file reads a table)
    u32 priority;
    void* file;
  };
  using DVDErrorCB = void (*)(int code, void* user);

  static constexpr u32 kKindDuplicatedData = 9;
  static constexpr int kMaxStreamFiles = 10;
  static constexpr int kDelayedListRoom = 2048;
  // The city stops adding requests at this many queued ...
  static constexpr u32 kMaxCityRequests = 1600;
  // ... or, while the move's table limits them, past this many bytes of
  // priority requests not yet handed out.
  static constexpr u32 kMaxCityPriorityBytes = 204800;
  // Re-reads after a city memory lock leave this many request records free.
  static constexpr u32 kReloadFreeRequests = 10;
  static constexpr u32 kNoType = 0xFFFFFFFF;

  static StreamMgr* mpMgr;  // null while there is none

  // Once: the request queue (registered as the stream manager's, so the
  // database reads through it), stream memory (a block heap of blockHeapKB
  // KB, a pool budget of poolKB KB), the resolve-callback pool and a table per
  // data type sized by dataTypeInfo (STREAM_NUM_DATA_TYPES rows); then the
  // texture-animation and extra-light managers.
  static void Create(u32 blockHeapKB, u32 poolKB, const DataTypeInfo* dataTypeInfo);
  // Deletes the tables (entries still held are cut loose: they keep neither
  // data nor file), the delayed list, every stream file, the request queue
  // (which stops the platform reader), stream memory and the callback pool,
  // then the texture-animation and extra-light managers. Nothing without one.
  static void Destroy();
  // The script function "citymgr_streaming" (toggles the statistics flag).
  static void RegisterTalmyrFunctions();

  // Registers name + ".wii" as a stream file of the kind. A file of the same
  // kind and priority is replaced; a file that does not open is dropped; an
  // eleventh file is refused.
  static void AddStreamFile(u32 kind, const char* name, u32 priority);
  // Whether a stream file of that kind and priority is registered (adding
  // another would take its place).
  static bool HasStreamFile(u32 kind, u32 priority);
  static void Update(float dt);

  // Called by the entry constructor: finds the data, chooses memory, queues
  // the read and enters the entry in its type's table (not-found entries
  // stay out of it).
  static void StreamEntry(StreamDataEntry* entry);
  static StreamDataEntry* FindEntry(u32 id, u32 type);
  // Calls fn with every entry of type held now; fn must not make or remove
  // entries.
  static void ForEachEntry(u32 type, void (*fn)(StreamDataEntry* entry, void* user), void* user);
  // Takes the entry of (id, type) out of its table.
  static void Remove(u32 id, u32 type);
  // Takes this entry (not another of its id) out of its table.
  static void LeaveTable(StreamDataEntry* entry);
  // Called by the entry destructor: out of the table and the manager's lists,
  // its memory back to where it came from.
  static void OnEntryDeleted(StreamDataEntry* entry);

  // Puts an entry on the delayed-delete list (once, however often it is
  // destroyed before the flush). False when it cannot be listed.
  static bool DelayDelete(StreamDataEntry* entry);
  // Deletes every listed entry that is unreferenced, unlocked and has no read
  // on its way; entries referenced or locked again leave the list and live.
  // Returns how many still wait.
  static int FlushDelayedDelete();

  // The statistics (nothing displays them): counted = the entry's bytes as
  // locked data, requested = its bytes as requested data.
  static void AddData(int counted, int requested, const StreamDataEntry* entry);
  static void DeleteData(int counted, int requested, const StreamDataEntry* entry);
  // Releases the lock of every locked entry of every type.
  static void DeletePrestreamedData(int unused);

  // The size-class pools of a city, and their end.
  static void InitCityMemory(const GridDefinition* grid);
  static void ReleaseCityMemory();
  // Lends the top bytes of the pool block out: entries whose data lies there
  // are told (OnFlushData) and listed to be read again after the unlock. With
  // prepareForStreaming, new entries go into the lent region (a pool of
  // elementBytes elements when non-zero). The region's start, or null when
  // the lock is refused.
  static void* LockCityMemory(u32 bytes, int prepareForStreaming, u32 elementBytes);
  // Ends the lock (every call), then reads the displaced entries back into
  // their memory, one data type per call while the queue is idle. 1 once
  // they have all been read and the queue is idle, else 0.
  static int UnlockCityMemory();

  // The cell phase of a city's move: while it runs the request queue hands
  // out only priority reads.
  static void SetGameCell(u32 cell, u32 previousCell);
  static void PreloadDuplicatedDataHash(u32 previousCell, const u32* cells, int count);
  static int IsBlockCellRequests();
  static void StopCellReq();
  // Set by the cell iterator list while it still requests a move's data.
  static void SetCellHold(int hold);
  static int IsAddCityRequest();

  // 1 with no manager; else the request queue is idle (no cell rule).
  static int isIdle();
  // Waits until every read the request queue can hand out has been made, so
  // that each lands in the frame after the one that asked for it whatever
  // the machine's speed (runs with a fixed time step are repeatable). Gives
  // up while the drive reports an error, and after maxSeconds (reported).
  static void WaitForReads(double maxSeconds = 30.0);
  // 1 when every registered stream file is ready (also with none).
  static int isReady();
  // Entries of a type, or of all types for -1.
  static int GetNumEntries(int type);

  static void SetDVDErrorCB(DVDErrorCB callback, void* user);
  static void CallDVDError(int code);

  // Draw or print nothing.
  static void RenderStreamingStatistics();
  static void PrintCellLoadingTime(const char* text);
  static void PrintDataNames();
  // Writes to the log, after `what`, the type, id and reference count of
  // each entry the manager holds (at most `most` of them, then how many more).
  static void ReportEntries(const char* what, int most);

  // The parts, for the subsystems that use them directly (null without a
  // manager).
  static IopStreamer* GetRequestQueue();
  static StreamMgrMemory* GetMemory();
  static int GetNumStreamFiles();
  // The name of the registered (or replaced) stream file whose platform file
  // is file, for messages; "(a stream file)" when none is.
  static const char* GetFileName(const WiiFile* file);
  static const StreamFileEntry* GetStreamFile(int i);
  static int IsStatisticsShown();
  static int IsCellPhaseActive();
  // 1 from SetGameCell until StopCellReq: the city still asks for the move's data.
  static int IsCellRequestsOpen();
  // citymgr_streaming(): toggles the statistics flag; no result.
  static void DRederStreamingInfo(int nArgs, int resultSlot);

  struct Statistics {
    u32 lockedBytes[STREAM_NUM_DATA_TYPES];
    u32 lockedCount[STREAM_NUM_DATA_TYPES];
    u32 lockedBytesTotal;
    u32 lockedCountTotal;
    u32 inPoolBlock;       // locked entries whose data lies in the size-class pool block
    u32 outsidePoolBlock;  // and the others
    u32 requestedBytes;
  };
  static const Statistics* GetStatistics();

 private:
  StreamMgr() = default;
  ~StreamMgr();

  // Files (streammgr_files.cpp).
  static WiiFile* FileOf(const StreamFileEntry& record);
  static void DeleteFileObject(const StreamFileEntry& record);
  // Takes record i out of the list; a replaced file is retired (kept while
  // entries still name it), any other deleted.
  void RemoveFileAt(int i, bool retire = false);
  void SortFiles();
  void UpdateFiles();
  bool FindInFiles(StreamDataEntry* entry);
  void RetireFile(const StreamFileEntry& record);
  void DeleteUnusedRetiredFiles();
  bool IsFileInUse(WiiFile* file) const;
  // Cell phase (streammgr_city.cpp).
  void EndCellPhaseWhenIdle();
  CDuplDataFile* FirstDuplicatedDataFile() const;
  void ForgetDisplaced(StreamDataEntry* entry);
  void FreeDisplacedList();
  // Entries.
  // Every entry that keep accepts, in a block of the current heap (the
  // caller frees it); null when there is none or no memory.
  StreamDataEntry** CollectEntries(bool (*keep)(const StreamDataEntry*), u32* count) const;
  void Enter(StreamDataEntry* entry);
  void ForgetDelayed(StreamDataEntry* entry);
  void CutEntriesLoose();

  HashFixed* mapTables[STREAM_NUM_DATA_TYPES] = {};
  u32 manNumEntries[STREAM_NUM_DATA_TYPES] = {};
  u32 manMostEntries[STREAM_NUM_DATA_TYPES] = {};
  StreamFileEntry maFiles[kMaxStreamFiles] = {};
  int mnFiles = 0;
  DynArray* mpDelayed = nullptr;  // StreamDataEntry*
  u32 mnUpdateState = 0;
  u32 mbCellPhase = 0;
  u32 mbCellRequestsOpen = 0;
  u32 mbCellHold = 0;
  StreamDataEntry** mapDisplaced = nullptr;
  u32 mnDisplaced = 0;
  u32 mnDisplacedRoom = 0;
  IopStreamer* mpQueue = nullptr;
  StreamMgrMemory* mpMemory = nullptr;
  DVDErrorCB mpfDVDError = nullptr;
  void* mpDVDErrorUser = nullptr;
  u32 mbDVDErrorReported = 0;
  u32 mbShowStatistics = 0;
  Statistics mStats = {};
  // Files replaced while entries still read (or may read again) from them:
  // kept open until no entry names their file, however many there are (the
  // list grows on the heap).
  StreamFileEntry* mpRetired = nullptr;
  int mnRetired = 0;
  int mnRetiredCapacity = 0;
};
