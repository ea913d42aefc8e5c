// The city's duplicated-data file ("%s_s" + ".wii", kind 9): for each move
// from one cell into another, a table of where the data that move needs lies
// in this file, copied there so that it can be read in one run. The stream
// manager searches it before the city's type files, and only while the
// current move's table is in memory.
//
// File layout (big-endian, byte offsets from the file's start, a whole number
// of 2048-byte sectors):
//   last sector       trailer: u32 directory size in bytes, 12 bytes unused
//   sectors before it the directory, starting on a sector boundary:
//                     ceil(round16(directory size) / 2048) sectors
//   elsewhere         the pair tables and the data they point to
// Directory: a HashCompact keyed by cell id of DuplDirElement, then, element
// after element in element order, three u32 arrays of n entries each:
// previous-cell ids, pair-table positions (bytes) and pair-table sizes (bytes).
// Pair table: six HashCompact images back to back, one per DataType_t, of
// DuplDataElement.
//
// States (Update is called once per frame by the stream manager):
//   0 not opened (the stream manager drops the file)
//   1 trailer read queued    -> 2 when it arrives: the directory read queued
//   2 directory read queued  -> 3 when it arrives and passes its checks
//   3 idle: finished preload reads are collected
//   4 pair table read queued -> 3 when it arrives (split into six images)
//   5 refused: the trailer or directory does not fit the file; every pair is
//     unknown, so every lookup goes on to the city's type files
//
// Everything read from the file is checked against it before use: a pair
// whose table lies outside the file, or whose table's images or elements do
// not fit, is treated as unknown (reported with the file's name).
#pragma once

#include "core/sniphash.h"
#include "core/snipheap.h"
#include "host/bigendian.h"
#include "host/types.h"

class IopStreamer;
struct CDVDFile;
struct Leftover;
struct WiiFile;

// A directory element. The three array addresses are filled in by the reader
// (arena offsets), in the file they are not read.
struct DuplDirElement {
  be_u32 cellId;
  be_u16 unused;
  be_u16 numPrevious;
  be_ref<be_u32> previousCells;
  be_ref<be_u32> tablePositions;
  be_ref<be_u32> tableSizes;
};
static_assert(sizeof(DuplDirElement) == 20);

// An element of a pair table's image.
struct DuplDataElement {
  be_u32 id;
  be_u32 position;  // bytes from the file's start
  be_u32 size;      // bytes
};
static_assert(sizeof(DuplDataElement) == 12);

class CDuplDataFile : public HeapAllocated {
 public:
  enum : u32 {
    kStateNotOpen = 0,
    kStateTrailerQueued = 1,
    kStateDirectoryQueued = 2,
    kStateIdle = 3,
    kStateTableQueued = 4,
    kStateRefused = 5,
  };
  // The pair table's images.
  enum DataType_t : int {
    DUPL_CELL = 0,
    DUPL_INSTANCE = 1,
    DUPL_COLLISION = 2,
    DUPL_TEXTURE = 3,
    DUPL_MESHDATA = 4,
    DUPL_MESH = 5,
    DUPL_NUM_TYPES = 6,
  };
  static constexpr u32 kSectorBytes = 2048;
  static constexpr u32 kTrailerBytes = 16;
  static constexpr u32 kTableReadId = 0xCE11DA7A;
  static constexpr int kMaxPreloads = 16;
  static constexpr int kNumFinishedSlots = 32;
  static constexpr u32 kNameSize = 128;

  // The data type of a pair table's image that holds the stream data type
  // (instance 0 -> 1, mesh 1 -> 5, mesh data 2 -> 4, texture 3 -> 3, cell
  // 4 -> 0, collision shape 6 -> 2), or -1: AI maps and skeletal animations
  // are never looked up here.
  static int DataTypeOf(u32 streamType);

  // Opens name + ".wii" and queues the read of its trailer through queue.
  // When the file does not open the state stays 0.
  CDuplDataFile(const char* name, IopStreamer* queue);
  // Closes the file and frees the table, the directory, the preloads and
  // every finished read. Reads still on their way are cancelled: one the
  // reader already has frees its buffer when it lands, and the file is
  // closed after the last of them.
  ~CDuplDataFile();

  CDuplDataFile(const CDuplDataFile&) = delete;
  CDuplDataFile& operator=(const CDuplDataFile&) = delete;

  // 1 when usable for lookups and not reading a table, else 0 (while the
  // trailer, the directory or a pair table is read).
  int Update();
  // Makes (cell, previousCell) the current move; 1 when a table read was
  // started or is still awaited, 0 otherwise (the table came from a finished
  // preload, or the move is unknown and lookups go to the type files).
  int OnCellChange(u32 cell, u32 previousCell);
  // Drops the earlier preloads and reads the tables of the moves from
  // previousCell into each of cells that the directory knows, 16 at most.
  void OnPreloadCellHash(u32 previousCell, const u32* cells, int count);
  // 1 when a current cell is set and its table is in memory.
  int IsReady() const;
  // 1 with the position (16-byte units) and size (rounded up to 16) of the
  // id in the current table's image of the data type; 0 when there is no
  // current table, or its image is empty or lacks the id.
  int FindData(int dataType, u32 id, u32* position, u32* size) const;

  u32 GetState() const { return mnState; }
  u32 GetCurrentCell() const { return mnCurrentCell; }
  WiiFile* GetFile() const { return mpFile; }
  const char* GetName() const { return macName; }
  int GetNumPreloads() const { return static_cast<int>(mnPreloads); }
  int GetNumReadsInFlight() const { return mnReadsInFlight; }

  // The checks of what comes from the disc, each null when it passes, else
  // why not. The directory size of the trailer against the file:
  static const char* CheckDirectorySize(u32 directoryBytes, u32 fileLength);
  // The directory read (directoryBytes bytes, in a heap block): its image and
  // every element's arrays inside it; on success each element's array
  // addresses are filled in.
  static const char* PrepareDirectory(void* directory, u32 directoryBytes);
  // A pair table of tableBytes bytes: six valid images back to back inside
  // it, every element's data inside a file of fileLength bytes. On success
  // images[] receives the six images.
  static const char* SplitPairTable(const void* table, u32 tableBytes, u32 fileLength,
                                    const HashCompact* images[DUPL_NUM_TYPES]);
  // The table of the move into the directory element from previousCell: 1
  // with its position and its size rounded up to 16 when the directory names
  // it and it lies inside the file.
  static int FindPair(const DuplDirElement* element, u32 previousCell, u32 fileLength, u32* position, u32* size);

  // One read of this file: allocated per read, handed back by the read's
  // completion into a free slot of the finished reads.
  struct ReadRecord {
    void* buffer;
    u32 position;  // bytes
    u32 size;      // bytes
    CDuplDataFile* owner;
    ReadRecord* nextInFlight;
    Leftover* leftover;  // set when the owner went away first
  };
  // The completion callback of every read of the file. A completion never
  // goes unheard: past the 32 finished slots the records wait in a list.
  static void DuplDataFile_StreamCB(void* record);
  // Instead of it, for a read cancelled while the reader had it: frees the
  // record and its buffer when it lands.
  static void ReleaseCancelledRead(void* record);

 private:
  struct PreloadSlot {
    u32 cell;
    u32 previousCell;
    u32 position;          // bytes
    ReadRecord* reading;   // the read on its way, null once it has arrived
    void* table;           // the table once it has arrived
    u32 size;              // bytes
  };

  // Null when the queue has no request record free, or there is no memory
  // (*noMemory is then set).
  ReadRecord* QueueRead(u32 position, u32 size, u32 id, int priority, bool* noMemory);
  // The trailer or directory read at the awaited position and size.
  void RetryRead();
  // False when the record is not in flight (it has landed).
  bool ForgetInFlight(ReadRecord* record);
  // A read nobody waits for any more: taken out of the queue, or, when the
  // reader has it, released as it lands. One that has landed is left to
  // ProcessEntries.
  void CancelRead(ReadRecord* record);
  // Empties the finished reads: the awaited one's buffer is the result
  // (null when it has not landed), a preload's goes to its slot, any other
  // is freed.
  void* ProcessEntries();
  void ReportBadPair(u32 cell, u32 previousCell) const;
  const DuplDirElement* FindCell(u32 cell) const;
  bool UseTable(void* table, u32 size, u32 cell, u32 previousCell);
  void FreeTable();
  void ClearPreloads();
  void Refuse(const char* why);
  void StartDirectoryRead(const void* trailer);
  void UseDirectory(void* directory);

  u32 mnState = kStateNotOpen;
  ReadRecord* mapFinished[kNumFinishedSlots] = {};
  u8 mnReadsInFlight = 0;
  u32 mnBase = 0;        // the file's position, 16-byte units
  u32 mnSize16 = 0;      // the file's size, 16-byte units, whole sectors
  ReadRecord* mpAwaited = nullptr;  // the read whose result the state waits for
  void* mpDirectory = nullptr;
  u32 mnDirectoryBytes = 0;
  const HashCompact* mapImages[DUPL_NUM_TYPES] = {};  // the first is the allocated block
  PreloadSlot maPreloads[kMaxPreloads] = {};
  u32 mnPreloads = 0;
  u32 mnCurrentCell = 0;
  u32 mnAwaitedPrevious = 0;  // the move whose table is awaited
  CDVDFile* mpDiscFile = nullptr;
  char macName[kNameSize] = {};
  WiiFile* mpFile = nullptr;

  IopStreamer* mpQueue = nullptr;
  u32 mnFileLength = 0;
  u32 mnTrailerPosition = 0;  // bytes
  u32 mnAwaitedPosition = 0;  // bytes
  u32 mnAwaitedSize = 0;
  ReadRecord* mpInFlight = nullptr;  // every read queued and not yet completed
  ReadRecord* mpFinishedOverflow = nullptr;  // completions past the finished slots
};
