/*
 * Finds where the data for the current move between cells lies in the duplicated-data file. The
 * constructor queues the trailer read, and Update then carries the file on to its directory and
 * pair tables, one awaited read at a time. Completions only park their records; ProcessEntries,
 * run from Update, hands the buffers out, so no table changes inside a callback. OnCellChange
 * picks the move, from a preload if one matches, and FindData answers from the six images of its
 * table.
 */
#include "stream/duplic_file.h"

#include "core/cdvd.h"
#include "host/os.h"
#include "stream/iopstreamer.h"
#include "stream/streamfiles.h"

// The reads of a file deleted while the reader still had some of them: the
// disc file stays open until the last one has landed.
struct Leftover {
  CDVDFile* discFile;
  u32 pending;
};

namespace {

constexpr u32 kMaxDirectoryBytes = 16u << 20;
// Six empty images: the smallest pair table.
constexpr u32 kMinTableBytes = CDuplDataFile::DUPL_NUM_TYPES * sizeof(HashCompact);

u64 Round16(u64 value) { return (value + 15) & ~u64{15}; }
u64 RoundSector(u64 value) {
  return (value + CDuplDataFile::kSectorBytes - 1) & ~u64{CDuplDataFile::kSectorBytes - 1};
}

void FreeRecord(CDuplDataFile::ReadRecord* record) {
  Mem_Free(record->buffer);
  Mem_Free(record);
}

}  // namespace

int CDuplDataFile::DataTypeOf(u32 streamType) {
  switch (streamType) {
    case STREAM_TYPE_INSTANCE: return DUPL_INSTANCE;
    case STREAM_TYPE_MESH: return DUPL_MESH;
    case STREAM_TYPE_MESHDATA: return DUPL_MESHDATA;
    case STREAM_TYPE_TEXTURE: return DUPL_TEXTURE;
    case STREAM_TYPE_CELL: return DUPL_CELL;
    case STREAM_TYPE_COLLISION: return DUPL_COLLISION;
    default: return -1;
  }
}

// ---- life ----

CDuplDataFile::CDuplDataFile(const char* name, IopStreamer* queue) : mpQueue(queue) {
  StreamFile_MakeName(macName, kNameSize, name);
  mpDiscFile = CDVD_Open(macName, 0);
  if (mpDiscFile == nullptr) return;
  mpFile = CDVD_GetFileP(mpDiscFile);
  mnFileLength = CDVD_Length(mpDiscFile);
  mnSize16 = static_cast<u32>(RoundSector(mnFileLength) / 16);
  mnState = kStateTrailerQueued;
  if (mnFileLength < kSectorBytes) {
    Refuse("it is shorter than a sector");
    return;
  }
  // The trailer starts the last sector, which may be cut short: 5000 bytes round to 6144, so it
  // lies at 4096 and ends at 4112, inside the file. With 4100 bytes it would end outside, and the
  // file is refused.
  mnTrailerPosition = static_cast<u32>(RoundSector(mnFileLength) - kSectorBytes);
  if (u64{mnTrailerPosition} + kTrailerBytes > mnFileLength) {
    Refuse("its trailer lies outside it");
    return;
  }
  mnAwaitedPosition = mnTrailerPosition;
  mnAwaitedSize = kTrailerBytes;
  RetryRead();
}

CDuplDataFile::~CDuplDataFile() {
  FreeTable();
  ClearPreloads();
  Mem_Free(mpDirectory);
  mpDirectory = nullptr;
  // mpAwaited needs no freeing of its own: its record is either among the finished ones here or
  // still in flight below.
  for (ReadRecord*& record : mapFinished) {
    if (record != nullptr) FreeRecord(record);
    record = nullptr;
  }
  while (ReadRecord* record = mpFinishedOverflow) {
    mpFinishedOverflow = record->nextInFlight;
    FreeRecord(record);
  }
  if (mpInFlight != nullptr) {
    // Reads the queue still holds are taken back; those the reader has write
    // into their buffers and read the file until they land.
    auto* leftover = static_cast<Leftover*>(_Mem_Alloc(sizeof(Leftover)));
    if (leftover != nullptr) *leftover = {mpDiscFile, 0};
    while (ReadRecord* record = mpInFlight) {
      mpInFlight = record->nextInFlight;
      record->leftover = leftover;
      // With the owner cleared, a read that lands after this destructor no longer reaches into the
      // deleted file.
      record->owner = nullptr;
      const int landing = mpQueue != nullptr ? mpQueue->CancelRequests(record, ReleaseCancelledRead, record) : 0;
      if (landing == 0) {
        FreeRecord(record);
      } else if (leftover != nullptr) {
        leftover->pending += static_cast<u32>(landing);
      } else {
        // Without the leftover block the file stays open for them.
        OSReport("CDuplDataFile: %s: no memory to close it after its last read; it stays open\n", macName);
        mpDiscFile = nullptr;
      }
    }
    if (leftover != nullptr && leftover->pending > 0) {
      mpDiscFile = nullptr;
    } else {
      Mem_Free(leftover);
    }
  }
  CDVD_Close(mpDiscFile);
}

// Without a directory FindCell knows no cell, so each later move comes out as unknown.
void CDuplDataFile::Refuse(const char* why) {
  OSReport("CDuplDataFile: duplicated-data file %s (%u bytes) refused: %s; the type files serve the city\n", macName,
           mnFileLength, why);
  mnState = kStateRefused;
  Mem_Free(mpDirectory);
  mpDirectory = nullptr;
  mpAwaited = nullptr;
}

// ---- reads ----

CDuplDataFile::ReadRecord* CDuplDataFile::QueueRead(u32 position, u32 size, u32 id, int priority, bool* noMemory) {
  auto* record = static_cast<ReadRecord*>(_Mem_Alloc(sizeof(ReadRecord)));
  void* buffer = _Mem_AllocAlign(size, ALIGN_64);
  // Null comes back in two ways: with *noMemory set when an allocation failed, or with it
  // untouched when the queue took no request. RetryRead gives up on the first and lets Update try
  // again after the second.
  if (record == nullptr || buffer == nullptr) {
    Mem_Free(record);
    Mem_Free(buffer);
    if (noMemory != nullptr) *noMemory = true;
    return nullptr;
  }
  *record = {buffer, position, size, this, nullptr, nullptr};
  // The queue is given 16-byte units, so position must be a multiple of 16 or the remainder is
  // lost. The record is both the callback's argument and the tag by which CancelRequests finds the
  // read.
  if (mpQueue == nullptr ||
      !mpQueue->AddRequest(mpFile, id, mnBase + position / 16, size, buffer, DuplDataFile_StreamCB, record, priority)) {
    FreeRecord(record);
    return nullptr;
  }
  record->nextInFlight = mpInFlight;
  mpInFlight = record;
  ++mnReadsInFlight;
  return record;
}

bool CDuplDataFile::ForgetInFlight(ReadRecord* record) {
  for (ReadRecord** link = &mpInFlight; *link != nullptr; link = &(*link)->nextInFlight) {
    if (*link != record) continue;
    *link = record->nextInFlight;
    record->nextInFlight = nullptr;
    --mnReadsInFlight;
    return true;
  }
  return false;
}

void CDuplDataFile::ReleaseCancelledRead(void* arg) {
  auto* record = static_cast<ReadRecord*>(arg);
  Leftover* leftover = record->leftover;
  // A file still alive stops counting it; a deleted one left its leftover.
  if (record->owner != nullptr) record->owner->ForgetInFlight(record);
  FreeRecord(record);
  if (leftover == nullptr || --leftover->pending != 0) return;
  CDVD_Close(leftover->discFile);
  Mem_Free(leftover);
}

// The list is searched by address alone, so a record that has already landed is left as it is.
// When the reader still has the read, the record stays in the list until ReleaseCancelledRead
// takes it out.
void CDuplDataFile::CancelRead(ReadRecord* record) {
  bool inFlight = false;
  for (const ReadRecord* r = mpInFlight; r != nullptr && !inFlight; r = r->nextInFlight) inFlight = r == record;
  if (!inFlight) return;
  if (mpQueue != nullptr && mpQueue->CancelRequests(record, ReleaseCancelledRead, record) > 0) return;
  ForgetInFlight(record);
  FreeRecord(record);
}

void CDuplDataFile::DuplDataFile_StreamCB(void* arg) {
  auto* record = static_cast<ReadRecord*>(arg);
  CDuplDataFile* file = record->owner;
  file->ForgetInFlight(record);
  for (ReadRecord*& slot : file->mapFinished) {
    if (slot != nullptr) continue;
    slot = record;
    return;
  }
  // The link of the in-flight list is free again: the overflow uses it.
  record->nextInFlight = file->mpFinishedOverflow;
  file->mpFinishedOverflow = record;
}

void* CDuplDataFile::ProcessEntries() {
  void* result = nullptr;
  // The overflow list is detached first and walked once the 32 slots are done; k then runs on past
  // 32.
  ReadRecord* overflow = mpFinishedOverflow;
  mpFinishedOverflow = nullptr;
  for (int k = 0; k < kNumFinishedSlots || overflow != nullptr; ++k) {
    ReadRecord* done = nullptr;
    if (k < kNumFinishedSlots) {
      done = mapFinished[k];
      mapFinished[k] = nullptr;
    } else {
      done = overflow;
      overflow = overflow->nextInFlight;
    }
    if (done == nullptr) continue;
    if (done == mpAwaited) {
      result = done->buffer;
      mpAwaited = nullptr;
      Mem_Free(done);
      continue;
    }
    bool kept = false;
    for (u32 i = 0; i < mnPreloads && !kept; ++i) {
      if (maPreloads[i].reading != done) continue;
      // The slot takes over the buffer: ClearPreloads frees it, or OnCellChange passes it to
      // UseTable.
      maPreloads[i].table = done->buffer;
      maPreloads[i].reading = nullptr;
      kept = true;
    }
    // Anything else is a table nobody waits for any more.
    if (kept) {
      Mem_Free(done);
    } else {
      FreeRecord(done);
    }
  }
  return result;
}

// ---- the state machine ----

int CDuplDataFile::Update() {
  if (mnState == kStateNotOpen) return 0;
  if (mnState == kStateRefused) return 1;
  void* result = ProcessEntries();
  switch (mnState) {
    case kStateTrailerQueued:
    case kStateDirectoryQueued: {
      if (result == nullptr) {
        // Every request record was in use: the read is tried again.
        if (mpAwaited == nullptr) RetryRead();
        return mnState == kStateRefused ? 1 : 0;
      }
      if (mnState == kStateTrailerQueued) {
        StartDirectoryRead(result);
        Mem_Free(result);
        return mnState == kStateRefused ? 1 : 0;
      }
      UseDirectory(result);
      return 1;
    }
    case kStateTableQueued:
      if (result == nullptr) return 0;
      // UseTable owns the buffer from here. A refused table also ends in the idle state, but with
      // the current cell at 0, so IsReady gives 0.
      UseTable(result, mnAwaitedSize, mnCurrentCell, mnAwaitedPrevious);
      mnState = kStateIdle;
      return 1;
    default:
      Mem_Free(result);
      return 1;
  }
}

// A shortage of request records leaves mpAwaited null, which is how Update knows to call this
// again. A shortage of memory refuses the file, with a message chosen by mnState, so the state
// must be set before the call.
void CDuplDataFile::RetryRead() {
  bool noMemory = false;
  mpAwaited = QueueRead(mnAwaitedPosition, mnAwaitedSize, 0, 0, &noMemory);
  if (noMemory) Refuse(mnState == kStateTrailerQueued ? "no memory for its trailer" : "no memory for its directory");
}

const char* CDuplDataFile::CheckDirectorySize(u32 directoryBytes, u32 fileLength) {
  if (directoryBytes < sizeof(HashCompact)) return "its directory is shorter than a hash image";
  if (directoryBytes > kMaxDirectoryBytes) return "its directory is larger than any city's";
  // For a directory of 3000 bytes in a file of 10000, rounded is 3008, sectors 2 and end 10240.
  // With the trailer's sector that takes 6144 bytes, which fit; the directory starts at 4096 and
  // ends at 7104.
  const u64 rounded = Round16(directoryBytes);
  const u64 sectors = (rounded + kSectorBytes - 1) / kSectorBytes;
  const u64 end = RoundSector(fileLength);
  if ((sectors + 1) * kSectorBytes > end) return "its directory is longer than the file";
  if (end - kSectorBytes - sectors * kSectorBytes + rounded > fileLength) return "its directory lies outside the file";
  return nullptr;
}

void CDuplDataFile::StartDirectoryRead(const void* trailer) {
  const u32 directoryBytes = static_cast<const be_u32*>(trailer)->get();
  if (const char* why = CheckDirectorySize(directoryBytes, mnFileLength)) {
    Refuse(why);
    return;
  }
  // The unrounded size is kept for PrepareDirectory, so arrays that reach into the padding are
  // rejected.
  mnDirectoryBytes = directoryBytes;
  const u64 rounded = Round16(directoryBytes);
  const u64 sectors = (rounded + kSectorBytes - 1) / kSectorBytes;
  mnAwaitedPosition = static_cast<u32>(RoundSector(mnFileLength) - kSectorBytes - sectors * kSectorBytes);
  mnAwaitedSize = static_cast<u32>(rounded);
  mnState = kStateDirectoryQueued;
  RetryRead();
}

const char* CDuplDataFile::PrepareDirectory(void* directory, u32 directoryBytes) {
  if (!HashCompact_IsValid(directory, directoryBytes)) return "its directory is not a valid hash image";
  auto* image = static_cast<const HashCompact*>(directory);
  if (image->elementSize < sizeof(DuplDirElement) || image->elementSize % 4 != 0) {
    return "its directory's elements have the wrong size";
  }
  // The reader writes into the elements: they must lie where the image's
  // layout puts them, behind the bucket table and before the arrays.
  if (image->bucketOffset != sizeof(HashCompact) ||
      image->elementOffset != sizeof(HashCompact) + 4u * u64{image->numBuckets}) {
    return "its directory's tables are out of place";
  }
  auto* bytes = static_cast<u8*>(directory);
  // The arrays begin right behind the hash image and follow element order without gaps, so an
  // element's place depends on the counts before it. With offset 1000 and n 3, its arrays start at
  // 1000, 1012 and 1024, and the next element's at 1036.
  u64 offset = HashCompact_Sizeof(image);
  for (u32 i = 0; i < image->numElements; ++i) {
    auto* element = static_cast<DuplDirElement*>(HashCompact_Element(image, i));
    const u32 n = element->numPrevious;
    if (offset + 12u * u64{n} > directoryBytes) return "a cell's previous-cell arrays lie outside the directory";
    element->previousCells.set(reinterpret_cast<be_u32*>(bytes + offset));
    element->tablePositions.set(reinterpret_cast<be_u32*>(bytes + offset + 4u * n));
    element->tableSizes.set(reinterpret_cast<be_u32*>(bytes + offset + 8u * n));
    offset += 12u * u64{n};
  }
  return nullptr;
}

// Takes over the buffer. Refuse frees only mpDirectory, which is not set yet, so a failed check
// frees the buffer here.
void CDuplDataFile::UseDirectory(void* directory) {
  if (const char* why = PrepareDirectory(directory, mnDirectoryBytes)) {
    Mem_Free(directory);
    Refuse(why);
    return;
  }
  mpDirectory = directory;
  mnState = kStateIdle;
}

// ---- pairs and tables ----

const DuplDirElement* CDuplDataFile::FindCell(u32 cell) const {
  if (mpDirectory == nullptr) return nullptr;
  return static_cast<const DuplDirElement*>(HashCompact_Find(static_cast<const HashCompact*>(mpDirectory), cell));
}

// Gives 1 for a usable pair, 0 for one the directory does not list and -1 for one it lists at a
// bad place or size. The outputs are written only with 1. The first entry for previousCell
// decides, even if a later one repeats it.
int CDuplDataFile::FindPair(const DuplDirElement* element, u32 previousCell, u32 fileLength, u32* position,
                            u32* size) {
  const u32 n = element->numPrevious;
  const be_u32* previous = element->previousCells.get();
  for (u32 k = 0; k < n; ++k) {
    if (previous[k].get() != previousCell) continue;
    const u32 at = element->tablePositions.get()[k].get();
    const u64 bytes = Round16(element->tableSizes.get()[k].get());
    // The position must be a multiple of 16 because QueueRead divides it by 16. The sum is 64-bit,
    // so a large position cannot wrap back into the file.
    if (at % 16 != 0 || bytes < kMinTableBytes || at + bytes > fileLength) return -1;
    *position = at;
    *size = static_cast<u32>(bytes);
    return 1;
  }
  return 0;
}

const char* CDuplDataFile::SplitPairTable(const void* table, u32 tableBytes, u32 fileLength,
                                          const HashCompact* images[DUPL_NUM_TYPES]) {
  const auto* bytes = static_cast<const u8*>(table);
  u64 offset = 0;
  for (int type = 0; type < DUPL_NUM_TYPES; ++type) {
    const auto* image = reinterpret_cast<const HashCompact*>(bytes + offset);
    if (offset + sizeof(HashCompact) > tableBytes || !HashCompact_IsValid(image, static_cast<u32>(tableBytes - offset))) {
      return "an image of its pair table does not fit the table";
    }
    if (image->elementSize < sizeof(DuplDataElement) || image->elementSize % 4 != 0 || image->elementOffset % 4 != 0) {
      return "an image of its pair table has elements of the wrong size or place";
    }
    for (u32 i = 0; i < image->numElements; ++i) {
      const auto* element = static_cast<const DuplDataElement*>(HashCompact_Element(image, i));
      const u32 at = element->position;
      // FindData returns these places without checking them again. Position 4096 with size 100
      // rounds to 112 bytes, so the file must reach at least 4208.
      if (at % 16 != 0 || at + Round16(element->size) > fileLength) return "its pair table names data outside the file";
    }
    images[type] = image;
    offset += HashCompact_Sizeof(image);
  }
  return nullptr;
}

// Takes over the table in either case. The images go to a local array first, so mapImages never
// holds part of a refused table.
bool CDuplDataFile::UseTable(void* table, u32 size, u32 cell, u32 previousCell) {
  const HashCompact* images[DUPL_NUM_TYPES] = {};
  if (const char* why = SplitPairTable(table, size, mnFileLength, images)) {
    OSReport("CDuplDataFile: %s: the table of the move from cell %08X into %08X is refused: %s\n", macName,
             previousCell, cell, why);
    Mem_Free(table);
    mnCurrentCell = 0;
    return false;
  }
  FreeTable();
  for (int type = 0; type < DUPL_NUM_TYPES; ++type) mapImages[type] = images[type];
  mnCurrentCell = cell;
  return true;
}

void CDuplDataFile::FreeTable() {
  // The first image starts at offset 0 of the table, so its address is that of the heap block
  // holding all six.
  Mem_Free(const_cast<HashCompact*>(mapImages[0]));
  for (const HashCompact*& image : mapImages) image = nullptr;
}

void CDuplDataFile::ClearPreloads() {
  // Nobody waits for a preload on its way any more: its read is cancelled.
  for (u32 i = 0; i < mnPreloads; ++i) {
    // A preload that has landed but is not yet collected is no longer in flight; once its slot is
    // cleared, ProcessEntries finds no taker and frees it.
    if (maPreloads[i].reading != nullptr) CancelRead(maPreloads[i].reading);
    Mem_Free(maPreloads[i].table);
    maPreloads[i] = {};
  }
  mnPreloads = 0;
}

void CDuplDataFile::ReportBadPair(u32 cell, u32 previousCell) const {
  OSReport("CDuplDataFile: %s: the table of the move from cell %08X into %08X lies outside the file; it is unknown\n",
           macName, previousCell, cell);
}

int CDuplDataFile::OnCellChange(u32 cell, u32 previousCell) {
  FreeTable();
  mnCurrentCell = 0;
  if (mnState == kStateTableQueued) {
    // Nobody waits for the table on its way any more.
    CancelRead(mpAwaited);
    mpAwaited = nullptr;
    mnState = kStateIdle;
  }
  if (cell == 0) return 0;
  // Before the directory is in, and after a refusal, FindCell gives null, so the code below runs
  // only from the idle state and cannot overwrite the other states.
  const DuplDirElement* element = FindCell(cell);
  if (element == nullptr) return 0;
  for (u32 i = 0; i < mnPreloads; ++i) {
    PreloadSlot& slot = maPreloads[i];
    if (slot.cell != cell || slot.previousCell != previousCell) continue;
    int result = 0;
    if (slot.table != nullptr) {
      UseTable(slot.table, slot.size, cell, previousCell);
    } else {
      // The preload's read becomes the awaited one. It may have landed since the last Update; the
      // next ProcessEntries still finds it by its record.
      mpAwaited = slot.reading;
      mnAwaitedSize = slot.size;
      mnAwaitedPrevious = previousCell;
      mnCurrentCell = cell;
      mnState = kStateTableQueued;
      result = 1;
    }
    // The last slot fills the gap and is then cleared, so no table has two owners: with 5 preloads
    // and i at 1, slot 4 moves to 1 and 4 remain.
    slot = maPreloads[--mnPreloads];
    maPreloads[mnPreloads] = {};
    return result;
  }
  u32 position = 0;
  u32 size = 0;
  const int found = FindPair(element, previousCell, mnFileLength, &position, &size);
  if (found < 0) ReportBadPair(cell, previousCell);
  if (found <= 0) return 0;
  bool noMemory = false;
  mpAwaited = QueueRead(position, size, kTableReadId, 1, &noMemory);
  // Unlike the trailer and directory, a pair table is not tried again: the state stays idle and
  // the current cell 0.
  if (mpAwaited == nullptr) {
    OSReport("CDuplDataFile: %s: the table of the move from cell %08X into %08X cannot be read (%s)\n", macName,
             previousCell, cell, noMemory ? "no memory" : "no request record");
    return 0;
  }
  mnAwaitedSize = size;
  mnAwaitedPrevious = previousCell;
  mnCurrentCell = cell;
  mnState = kStateTableQueued;
  return 1;
}

void CDuplDataFile::OnPreloadCellHash(u32 previousCell, const u32* cells, int count) {
  if (previousCell == 0) return;
  ClearPreloads();
  for (int i = 0; i < count && cells != nullptr && mnPreloads < kMaxPreloads; ++i) {
    const DuplDirElement* element = FindCell(cells[i]);
    u32 position = 0;
    u32 size = 0;
    const int found = element != nullptr ? FindPair(element, previousCell, mnFileLength, &position, &size) : 0;
    if (found < 0) ReportBadPair(cells[i], previousCell);
    // A cell without a usable table takes no slot, so the limit of 16 counts reads, not entries of
    // cells.
    if (found <= 0) continue;
    ReadRecord* record = QueueRead(position, size, kTableReadId, 1, nullptr);
    // No memory or no request record ends the batch; the reads queued so far stay.
    if (record == nullptr) return;
    maPreloads[mnPreloads++] = {cells[i], previousCell, position, record, nullptr, size};
  }
}

// ---- lookups ----

int CDuplDataFile::IsReady() const { return mnCurrentCell != 0 && mapImages[0] != nullptr ? 1 : 0; }

int CDuplDataFile::FindData(int dataType, u32 id, u32* position, u32* size) const {
  // UseTable sets all six images together, so after IsReady the image of any valid type is there.
  if (!IsReady() || dataType < 0 || dataType >= DUPL_NUM_TYPES) return 0;
  const HashCompact* image = mapImages[dataType];
  if (HashCompact_NumElements(image) == 0) return 0;
  const auto* element = static_cast<const DuplDataElement*>(HashCompact_Find(image, id));
  if (element == nullptr) return 0;
  *position = mnBase + element->position / 16;
  *size = static_cast<u32>(Round16(element->size));
  return 1;
}
