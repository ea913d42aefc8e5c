// The fix-ups of loaded datasets and the database's loaders by file extension.
//
// Dataset_Fixup resolves the references between the records of a dataset
// (their 32-bit slots receive arena offsets) and registers its textures with
// the drawing layer; Dataset_Fixdown unregisters them before the dataset is
// deleted. The game root hands both to DB_New. Each record type is fixed by
// its owner (textures and meshes by rendering, tracks, skins and skeletal
// animations by characters, instances and city grids by world streaming),
// which installs its fixers at start-up; a type without one stays as loaded.
//
// A record is fixed only when every field its fixer touches lies inside the
// image (Dataset_RecordFits); one that does not fit is refused, with a message
// naming the file, its type and its key: it stays as loaded and no lookup
// returns it.
//
// The loaders hand a loaded file to the subsystem that reads it and free the
// buffer afterwards. Script, archetype and credits files go to loaders that
// their subsystems install (Dataset_SetFileLoader); a file of a kind whose
// loader is not installed is freed with a message.
#pragma once

#include "host/types.h"

struct Dataset;
struct DBFileQEntry;

void Dataset_Fixup(Dataset* dataset, void* arg);
void Dataset_Fixdown(Dataset* dataset, void* arg);

// Fixes (or, before deletion, undoes) one record of a type: called with the
// record, its key, the array's aux word and the Dataset. Returns 1.
using DatasetRecordFixer = int (*)(void* data, u32 key, u32 aux, void* dataset);
// The Dataset a fixer is called with. Every record a fixer sees starts on a
// 4-byte boundary among its own array's records (Dataset_NewROM refuses a
// file otherwise); Dataset_BytesAfter bounds what the fixer may touch.
inline Dataset* Dataset_OfFixer(void* dataset) { return static_cast<Dataset*>(dataset); }

// Installs the fix-up and the fix-down of a type's records (null: none).
void Dataset_SetTypeFixer(int type, DatasetRecordFixer fixup, DatasetRecordFixer fixdown);
// True when `bytes` bytes at record lie inside the dataset's image; else the
// record is reported (file, type, key) and refused (Dataset_RefuseRecord): its
// fixer leaves it alone and lookups pass it over.
bool Dataset_RecordFits(Dataset* dataset, const void* record, u64 bytes, int type, u32 key);

// The extension loaders, registered by the game root with DB_RegisterExtension.
void Dataset_ExtensionCB_ddf(const DBFileQEntry* entry, const char* extension, void* arg);
void Dataset_ExtensionCB_ds(const DBFileQEntry* entry, const char* extension, void* arg);
void Dataset_ExtensionCB_at(const DBFileQEntry* entry, const char* extension, void* arg);
void Dataset_ExtensionCB_cre(const DBFileQEntry* entry, const char* extension, void* arg);

// Kinds of file read by subsystems built on top of the core.
enum DatasetFileKind {
  DATASET_FILE_SCRIPT,            // ".ds": DScriptMgr::LoadScript
  DATASET_FILE_ARCHETYPES_BINARY, // ".at" whose first word is 0x1BADBABE: ArchetypeMgr::LoadFile
  DATASET_FILE_ARCHETYPES_TEXT,   // ".at" otherwise: ArchetypeMgr::ParseFile
  DATASET_FILE_CREDITS,           // ".cre": ScrollCredits::LoadCredits
  DATASET_NUM_FILE_KINDS,
};

// Reads a loaded file; the buffer stays the caller's. Returns 1 when the file
// was taken in.
using DatasetFileLoader = int (*)(const char* data, int size, const char* fileName);
// Installs the loader of a kind (null removes it).
void Dataset_SetFileLoader(DatasetFileKind kind, DatasetFileLoader loader);
