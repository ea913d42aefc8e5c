#include "core/database.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/cdvd.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "core/db.h"
#include "core/file.h"
#include "core/file_wii.h"
#include "core/job.h"
#include "core/snipheap.h"
#include "core/snipqueue.h"
#include "host/os.h"

namespace {

// Installed by the subsystems above: font sets belong to rendering, the
// request queue to world streaming.
DatabaseFontHooks sFontHooks = {};
DatabaseQueueRead sQueueRead = nullptr;
DatabaseCancelRead sCancelRead = nullptr;

enum : int {
  kStart = 0,
  kIdle = 1,
  kOpen = 2,
  kReading = 3,
  kDone = 4,
};

// The current load is read by the job itself (no stream manager).
constexpr u32 kFlagReadDirect = 0x100;
// The request queue had no record free: the read is queued next frame.
constexpr u32 kFlagQueueLater = 0x200;

DatabaseEntry* EntryOf(Node_t* node) { return reinterpret_cast<DatabaseEntry*>(node); }

void ClearCurrent(Database* database) {
  DBFileQEntry& current = database->current;
  std::memset(&current, 0, sizeof current);
  current.heap = database->fileHeap;
}

DatabaseEntry* FindLoaded(Database* database, int group, const char* name) {
  for (Node_t* node = List_Head(&database->entries); node->next != nullptr; node = node->next) {
    DatabaseEntry* entry = EntryOf(node);
    if (entry->group == group && std::strcmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

void ReleaseEntry(Database* database, DatabaseEntry* entry) {
  Node_Remove(&entry->link);
  if (entry->kind == DB_ENTRY_DATASET) {
    auto* dataset = static_cast<Dataset*>(entry->data);
    if (database->release != nullptr) database->release(dataset, nullptr);
    Dataset_Delete(dataset);
  } else if (entry->kind == DB_ENTRY_FONTSET) {
    if (sFontHooks.destroy != nullptr) sFontHooks.destroy(static_cast<Fontset*>(entry->data));
  }
  Mem_Free(entry);
}

// True when the dataset's only non-empty type sits beside a type-15 array.
bool DropAfterCallback(Dataset* dataset) {
  if (Dataset_Type(dataset, DATASET_DROP_MARK) == nullptr) return false;
  int nonEmpty = 0;
  for (int type = 0; type < DATASET_NUM_TYPES; ++type) {
    VarArray* array = Dataset_Type(dataset, type);
    if (array != nullptr && VarArray_NumElements(array) > 0) ++nonEmpty;
  }
  return nonEmpty == 1;
}

void KeepDataset(Database* database, DBFileQEntry& current, u32 length) {
  Dataset* dataset = Dataset_New();
  if (dataset == nullptr || !Dataset_NewROM(dataset, current.buffer, length, current.name)) {
    // Refused (reported by Dataset_NewROM), or no memory: the load ends here.
    if (dataset != nullptr) Dataset_Delete(dataset);
    Mem_Free(current.buffer);
    return;
  }
  if (database->fixup != nullptr) database->fixup(dataset, nullptr);
  if (current.callback != nullptr) current.callback(database, dataset, length, current.arg);
  DatabaseEntry* entry = DropAfterCallback(dataset)
                             ? nullptr
                             : DatabaseEntry_New(current.group, DB_ENTRY_DATASET, dataset, current.name);
  if (entry != nullptr) {
    List_AddTail(&database->entries, &entry->link);
    return;
  }
  // Dropped, or no memory for its entry: its textures go with it.
  if (database->release != nullptr) database->release(dataset, nullptr);
  Dataset_Delete(dataset);
}

// Names holding one of these are files read as they are (DB_QFile keeps the
// name); others are datasets with ".wii" appended.
constexpr const char* kPlainFileExtensions[] = {".at",  ".ddf", ".cnf",   ".ds",  ".txt", ".cre",
                                                ".lmc", ".tpl", ".brsar", ".arc", ".csv", ".wmv"};

// Hands a loaded file on: to the first extension found in its name (the
// caller's callback first), to a new dataset, or to the callback.
void Dispatch(Database* database, DBFileQEntry& current, u32 length) {
  current.size = length;
  for (int i = 0; i < database->numExtensions; ++i) {
    const DBExtension& extension = database->extensions[i];
    if (std::strstr(current.name, extension.extension) == nullptr) continue;
    if (current.callback != nullptr) {
      current.callback(database, current.buffer, length, current.arg);
    } else if (extension.handler != nullptr) {
      extension.handler(&current, extension.extension, extension.arg);
    } else {
      OSReport("Database: no handler for %s; its buffer is freed\n", current.name);
      Mem_Free(current.buffer);
    }
    return;
  }
  // A plain file whose bytes happen to begin with the dataset magic stays a
  // plain file: its callback expects the buffer, not a dataset.
  if (Data_isDataset(current.buffer, length) && !Database_IsPlainFileName(current.name)) {
    KeepDataset(database, current, length);
    return;
  }
  if (current.callback != nullptr) {
    current.callback(database, current.buffer, length, current.arg);
    return;
  }
  OSReport("Database: nothing takes %s; its buffer is freed\n", current.name);
  Mem_Free(current.buffer);
}

void CloseCurrentFile(DBFileQEntry& current) {
  CDVD_Close(current.file);
  current.file = nullptr;
}

// Without a stream manager the file is read here, through the file layer.
// A read the drive interrupted (with the file layer's return-on-error set) is
// tried again next frame; one whose bytes cannot be had ends the load.
void ReadDirect(Database* database) {
  DBFileQEntry& current = database->current;
  WiiFile* file = CDVD_GetFileP(current.file);
  const u32 length = CDVD_Length(current.file);
  CFile* files = CFile::GetInstance();
  files->Seek(file, 0, 0);
  const u32 got = files->Read(file, static_cast<char*>(current.buffer), length);
  if (got == length) {
    DBFileQEntry_StreamCallback(current.file);
  } else if (file->info.failed) {
    OSReport("Database: %s could not be read (%u of %u bytes)\n", current.name, got, length);
    Mem_Free(current.buffer);
    current.buffer = nullptr;
    CloseCurrentFile(current);
    database->state = kDone;
  }
}

// With a stream manager the read goes through its request queue (a full
// queue is asked again next frame); without one the job reads the file.
void QueueOrRead(Database* database) {
  DBFileQEntry& current = database->current;
  current.flags &= ~kFlagQueueLater;
  const int queued = sQueueRead != nullptr ? sQueueRead(CDVD_GetFileP(current.file), CDVD_Length(current.file),
                                                        current.buffer, DBFileQEntry_StreamCallback, current.file)
                                           : DB_QUEUE_NONE;
  if (queued == DB_QUEUE_FULL) {
    current.flags |= kFlagQueueLater;
  } else if (queued != DB_QUEUE_QUEUED) {
    current.flags |= kFlagReadDirect;
    ReadDirect(database);
  }
}

void StepOpen(Database* database) {
  DBFileQEntry& current = database->current;
  current.file = CDVD_Open(current.name, 0);
  current.startTicks = OSGetTick();
  if (current.file == nullptr || CDVD_Length(current.file) == 0) {
    OSReport("Database: %s %s; nothing is loaded from it\n", current.name,
             current.file == nullptr ? "cannot be opened on the disc" : "is empty");
    CloseCurrentFile(current);
    database->state = kDone;
    return;
  }
  const u32 length = CDVD_Length(current.file);
  current.file->state = CDVD_READING;
  current.file->destination = nullptr;
  const u64 rounded = (u64{length} + DB_BUFFER_ROUNDING - 1) / DB_BUFFER_ROUNDING * DB_BUFFER_ROUNDING;
  current.buffer = rounded <= 0xFFFFFFFF ? Heap_AllocAlign(current.heap, static_cast<u32>(rounded), ALIGN_128)
                                         : nullptr;
  if (current.buffer == nullptr) {
    // No room in the DB File Heap (the heap reported it): nothing is read.
    OSReport("Database: no buffer for %s (%u bytes)\n", current.name, length);
    CloseCurrentFile(current);
    database->state = kDone;
    return;
  }
  current.file->destination = static_cast<u8*>(current.buffer);
  database->state = kReading;
  QueueOrRead(database);
}

void StepRead(Database* database) {
  DBFileQEntry& current = database->current;
  if (current.flags & kFlagQueueLater) {
    QueueOrRead(database);
    if (database->state == kDone || (current.flags & kFlagQueueLater)) return;
  }
  if ((current.flags & kFlagReadDirect) && !CDVD_isDone(current.file)) {
    ReadDirect(database);
    if (database->state == kDone) return;
  }
  current.bytesRead = CDVD_Pos(current.file);
  if (!CDVD_isDone(current.file)) return;
  current.endTicks = OSGetTick();
  Dispatch(database, current, CDVD_Length(current.file));
  current.buffer = nullptr;
  CloseCurrentFile(current);
  database->state = kDone;
}

// A read on the request queue when the database goes.
struct TakenBackRead {
  CDVDFile* file;
  Heap* heap;
};

void FinishTakenBackRead(void* arg) {
  auto* read = static_cast<TakenBackRead*>(arg);
  CDVD_Close(read->file);
  Heap_Delete(read->heap);
  Mem_Free(read);
}

// Takes the current load's queued read back from the request queue. True when
// the reader already has it: its file and the file heap must then outlive the
// database until it lands.
bool TakeQueuedReadBack(Database* database) {
  DBFileQEntry& current = database->current;
  if (current.flags & (kFlagReadDirect | kFlagQueueLater)) return false;
  if (sCancelRead == nullptr || current.file == nullptr || CDVD_isDone(current.file)) return false;
  auto* read = static_cast<TakenBackRead*>(_Mem_Alloc(sizeof(TakenBackRead)));
  if (read != nullptr) *read = {current.file, database->fileHeap};
  // Without a record to hand on, a read under way keeps its file and heap for good.
  const int underWay = sCancelRead(current.file, read != nullptr ? FinishTakenBackRead : nullptr, read);
  if (underWay == 0) Mem_Free(read);
  if (underWay > 0) current.file = nullptr;
  return underWay > 0;
}

}  // namespace

Database* Database_New(DBDatasetHook fixup, DBDatasetHook release) {
  void* memory = _Mem_Alloc(sizeof(Database));
  if (memory == nullptr) return nullptr;
  auto* database = new (memory) Database();
  database->fileHeap = Heap_NewInMem2(DB_FILE_HEAP_SIZE, "DB File Heap", ALIGN_128);
  database->queue = Queue_New(DB_QUEUE_SIZE, sizeof(DBFileQEntry));
  database->job = database->fileHeap != nullptr && database->queue != nullptr ? Job__New(Database_Run, 0) : nullptr;
  if (database->job == nullptr) {
    OSReport("Database_New: no memory for the database\n");
    Queue_Delete(database->queue);
    Heap_Delete(database->fileHeap);
    Mem_Free(database);
    return nullptr;
  }
  database->state = kStart;
  database->pending = 0;
  database->pendingBytes = 0;
  ClearCurrent(database);
  List_Init(&database->entries);
  database->fixup = fixup;
  database->release = release;
  database->numExtensions = 0;
  database->job->data = database;
  database->job->clean = Database_Clean;
  return database;
}

void Database_Delete(Database* database) {
  if (database != nullptr) Job_Delete(database->job);
}

void DBFileQEntry_Init(DBFileQEntry* entry, int group, const char* name, DBCallback callback, void* arg, Heap* heap) {
  std::memset(entry, 0, sizeof *entry);
  entry->group = group;
  entry->callback = callback;
  entry->arg = arg;
  entry->heap = heap;
  for (u32 i = 0; i + 1 < sizeof entry->name && name[i] != '\0'; ++i) {
    const char c = name[i];
    entry->name[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (CDVDFile* file = CDVD_Open(entry->name, 0)) {
    entry->size = CDVD_Length(file);
    CDVD_Close(file);
  }
}

int Database_QFile(Database* database, int group, const char* name, DBCallback callback, void* arg) {
  if (name == nullptr || std::strlen(name) >= DB_NAME_SIZE) {
    OSReport("Database_QFile: the name %.63s... is longer than %u characters; not queued\n", name ? name : "",
             DB_NAME_SIZE - 1);
    return 0;
  }
  DBFileQEntry entry;
  DBFileQEntry_Init(&entry, group, name, callback, arg, database->fileHeap);
  if (!Queue_Put(database->queue, &entry)) {
    OSReport("Database_QFile: the queue is full; %s is not queued\n", entry.name);
    return 0;
  }
  ++database->pending;
  database->pendingBytes += entry.size;
  return 1;
}

int Database_Pending(const Database* database) { return database->pending; }

void Database_Flush(Database* database, int group) {
  Node_t* node = List_Head(&database->entries);
  while (node->next != nullptr) {
    Node_t* next = node->next;
    DatabaseEntry* entry = EntryOf(node);
    bool goes = false;
    if (group == 0) {
      goes = entry->group != DB_GROUP_PERMANENT;
    } else if (entry->group == group) {
      goes = --entry->refCount == 0;
    }
    if (goes) ReleaseEntry(database, entry);
    node = next;
  }
  if (group == 0) {
    const int queued = database->queue->count;
    database->pending -= database->pending < queued ? database->pending : queued;
    database->pendingBytes = 0;
    Queue_Flush(database->queue);
  }
}

void* Database_Find(Database* database, int type, u32 key) {
  for (Node_t* node = List_Head(&database->entries); node->next != nullptr; node = node->next) {
    DatabaseEntry* entry = EntryOf(node);
    if (entry->kind != DB_ENTRY_DATASET) continue;
    if (void* found = Dataset_Find(static_cast<Dataset*>(entry->data), type, key)) return found;
  }
  return nullptr;
}

int Database_FindAll(Database* database, int type, u32 key, int max, void** out) {
  int found = 0;
  for (Node_t* node = List_Head(&database->entries); node->next != nullptr && found < max; node = node->next) {
    DatabaseEntry* entry = EntryOf(node);
    if (entry->kind != DB_ENTRY_DATASET) continue;
    found += Dataset_FindAll(static_cast<Dataset*>(entry->data), type, key, max - found, out + found);
  }
  return found;
}

u32 Database_RecordBytes(Database* database, const void* record) {
  for (Node_t* node = List_Head(&database->entries); node->next != nullptr; node = node->next) {
    DatabaseEntry* entry = EntryOf(node);
    if (entry->kind != DB_ENTRY_DATASET) continue;
    if (const u32 bytes = Dataset_BytesAfter(static_cast<Dataset*>(entry->data), record)) return bytes;
  }
  return 0;
}

const char* Database_RecordFileName(Database* database, const void* record) {
  for (Node_t* node = List_Head(&database->entries); node->next != nullptr; node = node->next) {
    DatabaseEntry* entry = EntryOf(node);
    if (entry->kind != DB_ENTRY_DATASET) continue;
    if (Dataset_BytesAfter(static_cast<Dataset*>(entry->data), record) != 0) return entry->name;
  }
  return nullptr;
}

void Database_Callback(Database* database, int type, DBRecordCallback fn, void* user) {
  struct Walk {
    Dataset* dataset;
    int type;
    DBRecordCallback fn;
    void* user;
  };
  for (Node_t* node = List_Head(&database->entries); node->next != nullptr; node = node->next) {
    DatabaseEntry* entry = EntryOf(node);
    if (entry->kind != DB_ENTRY_DATASET) continue;
    auto* dataset = static_cast<Dataset*>(entry->data);
    VarArray* array = Dataset_Type(dataset, type);
    if (array == nullptr) continue;
    Walk walk{dataset, type, fn, user};
    VarArray_Call(
        array,
        [](void* data, u32 key, u32 aux, void* w) {
          const auto* walk = static_cast<Walk*>(w);
          return Dataset_IsRefused(walk->dataset, walk->type, data) ? 1 : walk->fn(data, key, aux, walk->user);
        },
        &walk);
  }
}

Fontset* Database_FindFont(Database* database, u32 id) {
  for (Node_t* node = List_Head(&database->entries); node->next != nullptr; node = node->next) {
    DatabaseEntry* entry = EntryOf(node);
    if (entry->kind != DB_ENTRY_FONTSET) continue;
    auto* fontset = static_cast<Fontset*>(entry->data);
    if (fontset != nullptr && sFontHooks.nameId != nullptr && sFontHooks.nameId(fontset) == id) return fontset;
  }
  return nullptr;
}

void Database_AddFontset(Database* database, int group, Fontset* fontset, const char* name) {
  DatabaseEntry* entry = DatabaseEntry_New(group, DB_ENTRY_FONTSET, fontset, name);
  if (entry != nullptr) List_AddTail(&database->entries, &entry->link);
}

int Database_RegisterExtension(Database* database, const char* extension, DBExtensionHandler handler, void* arg) {
  if (database->numExtensions >= DB_MAX_EXTENSIONS) {
    OSReport("Database_RegisterExtension: the table of %d extensions is full; %s is not registered\n",
             DB_MAX_EXTENSIONS, extension);
    return 0;
  }
  if (extension == nullptr || extension[0] == '\0') return 0;
  if (std::strlen(extension) >= DB_EXTENSION_SIZE) {
    OSReport("Database_RegisterExtension: %s is longer than %u characters and is cut\n", extension,
             DB_EXTENSION_SIZE - 1);
  }
  DBExtension& slot = database->extensions[database->numExtensions++];
  std::snprintf(slot.extension, sizeof slot.extension, "%s", extension);
  slot.handler = handler;
  slot.arg = arg;
  return 1;
}

DatabaseEntry* DatabaseEntry_New(int group, int kind, void* data, const char* name) {
  auto* entry = static_cast<DatabaseEntry*>(_Mem_Alloc(sizeof(DatabaseEntry)));
  if (entry == nullptr) return nullptr;
  std::memset(entry, 0, sizeof *entry);
  entry->group = group;
  entry->refCount = 1;
  entry->kind = kind;
  std::snprintf(entry->name, sizeof entry->name, "%s", name != nullptr ? name : "");
  entry->nameId = Halvoran::Crc32(entry->name).Value();
  entry->data = kind == DB_ENTRY_DATASET || kind == DB_ENTRY_FONTSET ? data : nullptr;
  return entry;
}

void DBFileQEntry_StreamCallback(void* slot) {
  auto* file = static_cast<CDVDFile*>(slot);
  CDVD_CompleteRead(file, file->length);
}

void Database_Run(Job*, void* data) {
  auto* database = static_cast<Database*>(data);
  DBFileQEntry& current = database->current;
  switch (database->state) {
    case kStart:
      ClearCurrent(database);
      database->state = kIdle;
      break;
    case kIdle: {
      if (!Queue_Get(database->queue, &current)) break;
      if (current.flags & DBFILE_FLAG_SKIP) {
        database->state = kDone;
        break;
      }
      // A file loaded in this group already costs no disc access (only when
      // its 16-bit count wraps round is it loaded again).
      DatabaseEntry* loaded = FindLoaded(database, current.group, current.name);
      database->state = loaded != nullptr && ++loaded->refCount != 0 ? kDone : kOpen;
      break;
    }
    case kOpen:
      StepOpen(database);
      break;
    case kReading:
      StepRead(database);
      break;
    case kDone:
      --database->pending;
      database->pendingBytes -= database->pendingBytes < current.bytesRead ? database->pendingBytes : current.bytesRead;
      current.bytesRead = 0;
      database->state = kIdle;
      break;
    default:
      ClearCurrent(database);
      database->state = kIdle;
      break;
  }
}

void Database_Clean(Job*, void* data) {
  auto* database = static_cast<Database*>(data);
  if (database->state == kReading && TakeQueuedReadBack(database)) {
    // The read under way lands in the buffer and reads the file: both go
    // after it (FinishTakenBackRead), and the heap holding the buffer with them.
    database->fileHeap = nullptr;
  } else if (database->state == kReading) {
    CloseCurrentFile(database->current);
  }
  // Every dataset goes, group 10000 too: its image lies in the DB File Heap,
  // which goes with the database. Font sets of group 10000 are the
  // renderer's to keep; only their entries go.
  Node_t* node = List_Head(&database->entries);
  while (node->next != nullptr) {
    Node_t* next = node->next;
    DatabaseEntry* entry = EntryOf(node);
    if (entry->kind == DB_ENTRY_FONTSET && entry->group == DB_GROUP_PERMANENT) {
      Node_Remove(&entry->link);
      Mem_Free(entry);
    } else {
      ReleaseEntry(database, entry);
    }
    node = next;
  }
  Queue_Delete(database->queue);
  Heap_Delete(database->fileHeap);
  if (DB_pDB != nullptr && DB_pDB->mpDatabase == database) DB_pDB->mpDatabase = nullptr;
  Mem_Free(database);
}

bool Database_IsPlainFileName(const char* name) {
  for (const char* extension : kPlainFileExtensions) {
    if (std::strstr(name, extension) != nullptr) return true;
  }
  return false;
}

void Database_SetFontHooks(const DatabaseFontHooks* hooks) { sFontHooks = hooks != nullptr ? *hooks : DatabaseFontHooks{}; }

void Database_SetQueueRead(DatabaseQueueRead queueRead) { sQueueRead = queueRead; }

void Database_SetCancelRead(DatabaseCancelRead cancelRead) { sCancelRead = cancelRead; }
