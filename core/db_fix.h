// The fix-ups of loaded datasets and the database's loaders by file extension.
//
// Dataset_Fixup resolves the references between the records of a dataset
// (their 32-bit slots receive arena offsets) and registers its textures with
// the drawing layer; Dataset_Fixdown unregisters them before the dataset is
// deleted. The game root hands both to DB_New.
//
// A record is fixed only when every field its fixer touches lies inside the
// image and it starts on a 4-byte boundary; one that does not is left as
// loaded, with a message naming the file, its type and its key. Animation
// records (tracks, skeletons, skeletal animations, limbs, skins) also pass
// their own checks; a refused one is reported the same way and emptied.
//
// Known gap: the format gives no record sizes, so a record is bounded only by
// the end of the image. A record whose fields reach into a later record or
// another type's index can have its fix-up write there, after that record or
// index was checked.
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
