// The database's facade (DB_ functions): the one database of the game, the
// localised string table and the string file of each language.
//
// Every function does nothing, or returns 0 or null, while DB_New has not run.
#pragma once

#include "core/database.h"
#include "core/snipheap.h"
#include "host/types.h"

class StringMgr;
struct AnimTrack;
struct Mesh3d;
struct RomInstance;
struct SkelAnim;
struct Skin4Rom;
struct TexRom;

// Runs after a string file's texts are in the table.
using DBStringsLoadedHook = void (*)();

// The game's language number.
enum TextLanguage_t : int {
  TEXT_LANGUAGE_ENGLISH = 0,
  TEXT_LANGUAGE_GERMAN = 1,
  TEXT_LANGUAGE_SPANISH = 2,
  TEXT_LANGUAGE_FRENCH = 3,
  TEXT_LANGUAGE_ITALIAN = 4,
  TEXT_LANGUAGE_JAPANESE = 10,
};
constexpr int DB_NUM_LANGUAGES = 16;
constexpr u32 DB_LANGUAGE_PATH_SIZE = 32;  // paths of at most 31 characters

class DBSingleton : public HeapAllocated {
 public:
  // Called after a string file has loaded, or null: the script layer installs
  // it to run the script function registered for it.
  DBStringsLoadedHook mpfStringsLoaded = nullptr;
  Database* mpDatabase = nullptr;  // null once its job has been deleted
  StringMgr* mpStrings = nullptr;
  char maLanguageFiles[DB_NUM_LANGUAGES][DB_LANGUAGE_PATH_SIZE] = {};
  // The ids asked for that the loaded strings have no text for, each said
  // once in the log.
  static constexpr int kMaxMissingStrings = 32;
  u32 mavMissingStrings[kMaxMissingStrings] = {};
  int mnMissingStrings = 0;

  // The completion of a string file's load: its texts go to the string table
  // (binary or text by its first word), then the strings-loaded hook
  // runs. Frees the buffer; arg is the path.
  static void LoadStringFileCB(Database* database, void* buffer, u32 size, void* arg);
};

extern DBSingleton* DB_pDB;

// Once: the singleton, its database (a job, child of the job running now),
// a string table StringMgr(128, 2000) and 16 empty language paths.
void DB_New(DBDatasetHook fixup, DBDatasetHook release);
// Lets the database go (deleting its job), with the string table and the
// singleton, so that a second boot in the same process starts a database of
// its own rather than finding the first one's singleton without a database.
void DB_Delete();

// Queues a whole-file load. A name holding any of ".at", ".ddf", ".cnf",
// ".ds", ".txt", ".cre", ".lmc", ".tpl", ".brsar", ".arc", ".csv", ".wmv"
// anywhere is used as it is; any other gets ".wii" appended. 0 when it was
// not queued (a full queue, a name longer than 63 characters).
int DB_QFile(int group, const char* name, DBCallback callback, void* arg);
int DB_Pending();
void DB_Flush(int group);
void DB_Callback(int type, DBRecordCallback fn, void* user);

// Records of the loaded datasets by name id, the first in load order.
TexRom* DB_GetTex(u32 key);
Mesh3d* DB_GetMesh3d(u32 key);
void* DB_GetCityGrid(u32 key);
void* DB_GetICS(u32 key);
AnimTrack* DB_GetAnimTrack(u32 key);
void* DB_GetBones(u32 key);
SkelAnim* DB_GetSkelAnim(u32 key);
RomInstance* DB_GetInstance(u32 key);
void* DB_GetLimbs(u32 key);
Skin4Rom* DB_GetSkin4Rom(u32 key);
// The room of a record a lookup returned: bytes to the next record of its
// array; 0 when no loaded dataset holds it.
u32 DB_RecordBytes(const void* record);
// The name of the loaded dataset that holds such a record; null when none does.
const char* DB_RecordFileName(const void* record);
// Up to max tracks of that key across all datasets; how many.
int DB_GetAnimTrackAll(u32 key, int max, const AnimTrack** out);

void DB_AddFontset(int group, Fontset* fontset);  // named "db_fontset"
Fontset* DB_GetFont(const char* name);
Fontset* DB_GetFont(int id);

int DB_RegisterExtension(const char* extension, DBExtensionHandler handler, void* arg);

// The string file of a language; a language of 16 or more and a path longer
// than 31 characters are refused with a message.
void DB_RegisterLanguageFile(TextLanguage_t language, const char* path);
// Queues the language's string file in group 10000, when it has one.
void DB_SetLanguage(TextLanguage_t language);
void DB_SetStringsLoadedHook(DBStringsLoadedHook hook);

// The text of a key; "" when unknown (and while there is no table). A key
// other than 0 that the loaded strings have no text for is said once in the
// log ("the string 0x... is missing from the string table").
const char* DB_GetString(u32 key);
// The same text as 16-bit characters into out (outCount of them, terminator
// included); the characters written before the terminator.
u32 DB_GetStringUnicode(u32 key, u16* out, u32 outCount);
