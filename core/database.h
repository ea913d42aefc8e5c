// The database: whole-file loads from the disc, one at a time, in a job.
//
// Callers queue a file with a load group and an optional completion callback.
// The job reads it into a buffer of the "DB File Heap", then hands it on: to
// the caller's callback, or to the handler registered for an extension found
// in its name, or, for a dataset image ("vaps", core/dataset.h), to a new
// Dataset kept as an entry of its group. Loaded datasets and font sets are
// found by type and name id across all entries; a group is released with
// Database_Flush, which keeps group 10000 when flushing everything.
//
// The job (Database_Run) moves one step per frame:
//   0 start   -> 1
//   1 idle    -> 2 when a queued load is taken (4 when skipped, or already
//                loaded in its group: that entry gains a reference)
//   2 open    -> 3 when the file opened and its buffer was had, else 4
//   3 reading -> 4 when the whole file has arrived and been handed on
//   4 done    -> 1
// so a load takes at least four frames. A file that does not open, is empty,
// has no room in the heap or cannot be read completes with no callback.
#pragma once

#include "core/node.h"
#include "host/types.h"

struct CDVDFile;
struct Database;
struct Dataset;
struct Fontset;
struct Heap;
struct Job;
struct Queue;
struct WiiFile;

// A load's completion: data is the buffer (the callback owns it) or, for a
// dataset image, the Dataset (the database owns it).
using DBCallback = void (*)(Database* database, void* data, u32 size, void* arg);
using DBDatasetHook = void (*)(Dataset* dataset, void* arg);

constexpr int DB_QUEUE_SIZE = 32;
constexpr int DB_MAX_EXTENSIONS = 10;
constexpr u32 DB_EXTENSION_SIZE = 10;   // at most 9 characters
constexpr u32 DB_NAME_SIZE = 64;        // names of at most 63 characters
constexpr u32 DB_ENTRY_NAME_SIZE = 128;
constexpr int DB_GROUP_PERMANENT = 10000;  // kept by Database_Flush(0)
constexpr u32 DB_FILE_HEAP_SIZE = 0x800000;
constexpr u32 DB_BUFFER_ROUNDING = 8192;
constexpr u32 DBFILE_FLAG_SKIP = 1;

// A queued load.
struct DBFileQEntry {
  u32 flags;        // DBFILE_FLAG_SKIP
  int group;
  CDVDFile* file;   // the disc file while it is read
  u32 size;         // bytes, found when queued
  u32 bytesRead;
  void* buffer;
  DBCallback callback;
  void* arg;
  Heap* heap;       // the DB File Heap
  u32 startTicks;
  u32 endTicks;
  char name[DB_NAME_SIZE];  // lower case
};

using DBExtensionHandler = void (*)(const DBFileQEntry* entry, const char* extension, void* arg);

enum : int {
  DB_ENTRY_DATASET = 0,
  DB_ENTRY_FONTSET = 1,
};

// A loaded item.
struct DatabaseEntry {
  Node_t link;
  int group;
  u16 unused;
  u16 refCount;  // 1 when created; a second load of the name in its group adds one
  int kind;      // DB_ENTRY_DATASET or DB_ENTRY_FONTSET
  char name[DB_ENTRY_NAME_SIZE];
  u32 nameId;    // folded CRC-32 of the name
  void* data;    // Dataset* or Fontset*
};

struct DBExtension {
  char extension[DB_EXTENSION_SIZE];
  DBExtensionHandler handler;
  void* arg;
};

struct Database {
  int state;
  Job* job;
  Heap* fileHeap;
  int pending;       // loads queued and not finished
  u32 pendingBytes;
  Queue* queue;      // DB_QUEUE_SIZE DBFileQEntry
  DBFileQEntry current;
  List_t entries;    // DatabaseEntry, in load order
  DBDatasetHook fixup;
  DBDatasetHook release;
  int numExtensions;
  DBExtension extensions[DB_MAX_EXTENSIONS];
};

// The database with its heap, queue and job (a child of the job running now).
// Null when something cannot be had.
Database* Database_New(DBDatasetHook fixup, DBDatasetHook release);
// Deletes its job, which cleans the database up.
void Database_Delete(Database* database);

// Queues a load; 0 when the queue is full or the name too long (nothing is
// counted and no callback follows), else 1.
int Database_QFile(Database* database, int group, const char* name, DBCallback callback, void* arg);
void DBFileQEntry_Init(DBFileQEntry* entry, int group, const char* name, DBCallback callback, void* arg, Heap* heap);
int Database_Pending(const Database* database);
void Database_Flush(Database* database, int group);

// Over the dataset entries in load order; records their fix-ups refused are
// passed over.
void* Database_Find(Database* database, int type, u32 key);
int Database_FindAll(Database* database, int type, u32 key, int max, void** out);
// Bytes from a record found by a lookup to the next record of its array (its
// room; Dataset_BytesAfter); 0 when no loaded dataset holds it.
u32 Database_RecordBytes(Database* database, const void* record);
// The name of the loaded dataset that holds a record found by a lookup; null
// when none does.
const char* Database_RecordFileName(Database* database, const void* record);
using DBRecordCallback = int (*)(void* data, u32 key, u32 aux, void* user);
void Database_Callback(Database* database, int type, DBRecordCallback fn, void* user);
// True when the name holds the extension of a file read as it is (".at",
// ".ddf", ".cnf", ".ds", ".txt", ".cre", ".lmc", ".tpl", ".brsar", ".arc",
// ".csv", ".wmv"): DB_QFile keeps such names, and the database never makes a
// dataset of such a file, whatever its first word.
bool Database_IsPlainFileName(const char* name);

// What the database needs of font sets, which rendering owns and installs at
// start-up: a font set's name id, and its deletion when its entry goes.
// Without them no font set is found and none is deleted.
struct DatabaseFontHooks {
  u32 (*nameId)(const Fontset* fontset);
  void (*destroy)(Fontset* fontset);
};
void Database_SetFontHooks(const DatabaseFontHooks* hooks);

// Queues a read of a whole file of `size` bytes into buffer on world
// streaming's request queue; done(arg) runs on the main thread once it has
// completed. World streaming installs it; null (the default) reads directly.
enum : int {
  DB_QUEUE_NONE = 0,    // there is no queue: the database reads the file itself
  DB_QUEUE_QUEUED = 1,  // done(arg) follows
  DB_QUEUE_FULL = 2,    // every request record is in use: asked again next frame
};
using DatabaseQueueRead = int (*)(WiiFile* file, u32 size, void* buffer, void (*done)(void* arg), void* arg);
void Database_SetQueueRead(DatabaseQueueRead queueRead);
// Takes the queued reads whose done argument is arg back; a read already
// under way calls release(releaseArg) once it has landed, instead of done.
// Returns how many are under way. The database uses it when it goes with a
// read on the queue (its buffer and file go only once nothing writes to them).
using DatabaseCancelRead = int (*)(void* arg, void (*release)(void* releaseArg), void* releaseArg);
void Database_SetCancelRead(DatabaseCancelRead cancelRead);

// The first font set whose name id is id.
Fontset* Database_FindFont(Database* database, u32 id);
void Database_AddFontset(Database* database, int group, Fontset* fontset, const char* name);

// 0, with a message, when the table is full; an extension of more than 9
// characters is cut to 9.
int Database_RegisterExtension(Database* database, const char* extension, DBExtensionHandler handler, void* arg);

// An entry of the kind; data is kept only for datasets and font sets.
DatabaseEntry* DatabaseEntry_New(int group, int kind, void* data, const char* name);

// The completion of a read of a disc-table slot through the stream layer.
void DBFileQEntry_StreamCallback(void* slot);

// The job's update and clean-up.
void Database_Run(Job* job, void* data);
void Database_Clean(Job* job, void* data);
