/*
 * Gives the whole program one shared database and string table through free functions, so callers
 * need no pointer of their own. DB_New has to come first; without the singleton, loads and lookups
 * answer 0, null or an empty string, and the other calls do nothing. Asset lookups pass straight
 * on to the database with a dataset type and a name id. Text takes a longer path:
 * DB_RegisterLanguageFile stores a path per language, DB_SetLanguage queues the files,
 * LoadStringFileCB fills the table as each one arrives, and DB_GetString reads from it.
 */
#include "core/db.h"

#include <cstdio>
#include <cstring>

#include "core/crc32.h"
#include "core/datafile.h"
#include "core/dataset.h"
#include "core/stringmgr.h"
#include "host/os.h"

DBSingleton* DB_pDB = nullptr;

namespace {

constexpr char kDatasetExtension[] = ".wii";

// Null also when the singleton exists but Database_New had failed, because DB_New keeps the
// singleton either way. Callers therefore test this result and not DB_pDB.
Database* TheDatabase() { return DB_pDB != nullptr ? DB_pDB->mpDatabase : nullptr; }

bool ValidLanguage(int language) { return language >= 0 && language < DB_NUM_LANGUAGES; }

// The language whose registered path `path` is (the callback's argument is
// the path's slot), or -1.
int LanguageOfPath(const char* path) {
  for (int language = 0; language < DB_NUM_LANGUAGES; ++language) {
    // Compares addresses, not text, so two languages registered with the same path are still told
    // apart. DB_pDB must not be null here.
    if (path == DB_pDB->maLanguageFiles[language]) return language;
  }
  return -1;
}

const char* LanguageName(int language) {
  switch (language) {
    case TEXT_LANGUAGE_ENGLISH: return "English";
    case TEXT_LANGUAGE_GERMAN: return "German";
    case TEXT_LANGUAGE_SPANISH: return "Spanish";
    case TEXT_LANGUAGE_FRENCH: return "French";
    case TEXT_LANGUAGE_ITALIAN: return "Italian";
    case TEXT_LANGUAGE_JAPANESE: return "Japanese";
    default: return "a language without a name";
  }
}

}  // namespace

void DB_New(DBDatasetHook fixup, DBDatasetHook release) {
  if (DB_pDB != nullptr) return;
  DB_pDB = new DBSingleton();
  if (DB_pDB == nullptr) return;
  DB_pDB->mpDatabase = Database_New(fixup, release);
  DB_pDB->mpStrings = new StringMgr(128, 2000);
}

void DB_Delete() {
  if (DB_pDB == nullptr) return;
  Database_Delete(DB_pDB->mpDatabase);
  delete DB_pDB->mpStrings;
  delete DB_pDB;
  DB_pDB = nullptr;
}

// A result of 1 only means the load was queued: a file that cannot be opened or read still
// completes without its callback.
int DB_QFile(int group, const char* name, DBCallback callback, void* arg) {
  Database* database = TheDatabase();
  if (database == nullptr || name == nullptr) return 0;
  const bool keep = Database_IsPlainFileName(name);
  char full[DB_NAME_SIZE + sizeof kDatasetExtension];
  std::snprintf(full, sizeof full, "%s%s", name, keep ? "" : kDatasetExtension);
  // Measures the uncut name, since snprintf may already have shortened the copy. With ".wii"
  // added, 59 characters make 63 and pass, while 60 make 64 and are refused; a plain file name may
  // use all 63.
  if (std::strlen(name) + (keep ? 0 : std::strlen(kDatasetExtension)) >= DB_NAME_SIZE) {
    OSReport("DB_QFile: the name %s%s is longer than %u characters; not queued\n", name,
             keep ? "" : kDatasetExtension, DB_NAME_SIZE - 1);
    return 0;
  }
  return Database_QFile(database, group, full, callback, arg);
}

int DB_Pending() {
  Database* database = TheDatabase();
  return database != nullptr ? Database_Pending(database) : 0;
}

void DB_Flush(int group) {
  if (Database* database = TheDatabase()) Database_Flush(database, group);
}

void DB_Callback(int type, DBRecordCallback fn, void* user) {
  if (Database* database = TheDatabase()) Database_Callback(database, type, fn, user);
}

namespace {
// The type number and the cast in each wrapper below must agree, as nothing checks the record's
// type. The result points into the dataset's image, so it is valid only while that dataset stays
// loaded.
void* Find(int type, u32 key) {
  Database* database = TheDatabase();
  return database != nullptr ? Database_Find(database, type, key) : nullptr;
}
}  // namespace

TexRom* DB_GetTex(u32 key) { return static_cast<TexRom*>(Find(DATASET_TEXTURE, key)); }
Mesh3d* DB_GetMesh3d(u32 key) { return static_cast<Mesh3d*>(Find(DATASET_MESH3D, key)); }
void* DB_GetCityGrid(u32 key) { return Find(DATASET_CITYGRID, key); }
void* DB_GetICS(u32 key) { return Find(DATASET_ICS, key); }
AnimTrack* DB_GetAnimTrack(u32 key) { return static_cast<AnimTrack*>(Find(DATASET_ANIMTRACK, key)); }
void* DB_GetBones(u32 key) { return Find(DATASET_BONES, key); }
SkelAnim* DB_GetSkelAnim(u32 key) { return static_cast<SkelAnim*>(Find(DATASET_SKELANIM, key)); }
RomInstance* DB_GetInstance(u32 key) { return static_cast<RomInstance*>(Find(DATASET_INSTANCE, key)); }
void* DB_GetLimbs(u32 key) { return Find(DATASET_LIMBS, key); }
Skin4Rom* DB_GetSkin4Rom(u32 key) { return static_cast<Skin4Rom*>(Find(DATASET_SKIN4ROM, key)); }

u32 DB_RecordBytes(const void* record) {
  Database* database = TheDatabase();
  return database != nullptr && record != nullptr ? Database_RecordBytes(database, record) : 0;
}

const char* DB_RecordFileName(const void* record) {
  Database* database = TheDatabase();
  return database != nullptr && record != nullptr ? Database_RecordFileName(database, record) : nullptr;
}

int DB_GetAnimTrackAll(u32 key, int max, const AnimTrack** out) {
  Database* database = TheDatabase();
  if (database == nullptr) return 0;
  return Database_FindAll(database, DATASET_ANIMTRACK, key, max, reinterpret_cast<void**>(const_cast<AnimTrack**>(out)));
}

// Every font set gets the same entry name, so that name cannot tell them apart; DB_GetFont goes by
// the font set's own name id.
void DB_AddFontset(int group, Fontset* fontset) {
  if (Database* database = TheDatabase()) Database_AddFontset(database, group, fontset, "db_fontset");
}

Fontset* DB_GetFont(const char* name) { return DB_GetFont(static_cast<int>(Halvoran::Crc32(name).Value())); }

// The id is a CRC-32 carried in an int; a value of 0x80000000 or more turns negative on the way
// and is restored by the cast back to u32.
Fontset* DB_GetFont(int id) {
  Database* database = TheDatabase();
  return database != nullptr ? Database_FindFont(database, static_cast<u32>(id)) : nullptr;
}

int DB_RegisterExtension(const char* extension, DBExtensionHandler handler, void* arg) {
  Database* database = TheDatabase();
  return database != nullptr ? Database_RegisterExtension(database, extension, handler, arg) : 0;
}

void DB_RegisterLanguageFile(TextLanguage_t language, const char* path) {
  if (DB_pDB == nullptr || path == nullptr) return;
  if (!ValidLanguage(language)) {
    OSReport("DB_RegisterLanguageFile: no language %d (the languages end at %d)\n", static_cast<int>(language),
             DB_NUM_LANGUAGES - 1);
    return;
  }
  // Refused, not cut: a shortened path would name another file. The path registered earlier stays
  // in place.
  if (std::strlen(path) >= DB_LANGUAGE_PATH_SIZE) {
    OSReport("DB_RegisterLanguageFile: the path %s is longer than %u characters\n", path, DB_LANGUAGE_PATH_SIZE - 1);
    return;
  }
  std::snprintf(DB_pDB->maLanguageFiles[language], DB_LANGUAGE_PATH_SIZE, "%s", path);
}

// English goes first and the language over it: a key the language's file
// lacks, or a language without a file on the disc, shows its English text
// instead of nothing (a second file replaces equal keys and keeps the others).
void DB_SetLanguage(TextLanguage_t language) {
  if (DB_pDB == nullptr || !ValidLanguage(language)) return;
  char* path = DB_pDB->maLanguageFiles[language];
  // With no path registered for the language, nothing is queued, not even English.
  if (path[0] == '\0') return;
  char* english = DB_pDB->maLanguageFiles[TEXT_LANGUAGE_ENGLISH];
  if (language != TEXT_LANGUAGE_ENGLISH && english[0] != '\0') {
    DB_QFile(DB_GROUP_PERMANENT, english, DBSingleton::LoadStringFileCB, english);
  }
  // The slot itself is the callback's argument, because LanguageOfPath recognises the language by
  // that address.
  DB_QFile(DB_GROUP_PERMANENT, path, DBSingleton::LoadStringFileCB, path);
}

void DB_SetStringsLoadedHook(DBStringsLoadedHook hook) {
  if (DB_pDB != nullptr) DB_pDB->mpfStringsLoaded = hook;
}

void DBSingleton::LoadStringFileCB(Database*, void* buffer, u32 size, void* arg) {
  const char* path = static_cast<const char*>(arg);
  if (DB_pDB != nullptr && DB_pDB->mpStrings != nullptr) {
    StringMgr* strings = DB_pDB->mpStrings;
    // The file's name with its language ("global/scripts/wiistrge.txt (German)")
    // in what the string table says of it.
    const int language = LanguageOfPath(path);
    // The longest language name has 25 characters; with the space, two brackets and terminator
    // that is 29 bytes beyond the path, within the 40 added.
    char label[DB_LANGUAGE_PATH_SIZE + 40];
    if (language >= 0) {
      std::snprintf(label, sizeof label, "%s (%s)", path, LanguageName(language));
    } else {
      std::snprintf(label, sizeof label, "%s", path != nullptr ? path : "(a string file)");
    }
    const int stored = DataFile_IsBinary(buffer, size) ? strings->LoadStrings2Mem(buffer, size, label)
                                                        : strings->ParseStrings2Mem(buffer, size, label);
    u32 firstKey = 0;
    // English is the base the others are compared with, so it is not checked, nor is a file from
    // which nothing was stored.
    const u32 lacking = stored != 0 && language != TEXT_LANGUAGE_ENGLISH ? strings->CountTextsOfEarlierFiles(&firstKey) : 0;
    if (lacking != 0) {
      OSReport("DB: %s lacks %u of the keys loaded before it (the first by id 0x%08x); they show their English "
               "texts\n",
               label, lacking, firstKey);
    }
    // Runs after each file, even if nothing was stored. A switch to German with English registered
    // can call it twice, the first time with only the English file newly loaded.
    if (DB_pDB->mpfStringsLoaded != nullptr) DB_pDB->mpfStringsLoaded();
  }
  // The callback owns the buffer, so it is freed even when the singleton is gone.
  Mem_Free(buffer);
}

namespace {

// Said once per id, and only once some strings have loaded: before that
// every text is still to come.
void ReportMissingString(DBSingleton* db, u32 key) {
  if (key == 0 || db->mpStrings->GetNumStrings() == 0) return;
  for (int i = 0; i < db->mnMissingStrings; ++i) {
    if (db->mavMissingStrings[i] == key) return;
  }
  // Once the list is full, further ids go unreported. A language change does not empty it, so an
  // id already reported stays silent afterwards.
  if (db->mnMissingStrings >= DBSingleton::kMaxMissingStrings) return;
  db->mavMissingStrings[db->mnMissingStrings++] = key;
  OSReport("DB: the string 0x%08x is missing from the string table, or its text is empty\n", key);
}

}  // namespace

const char* DB_GetString(u32 key) {
  if (DB_pDB == nullptr || DB_pDB->mpStrings == nullptr) return "";
  const char* text = DB_pDB->mpStrings->GetString(key);
  if (text == nullptr || text[0] == '\0') ReportMissingString(DB_pDB, key);
  return text;
}

u32 DB_GetStringUnicode(u32 key, u16* out, u32 outCount) {
  if (DB_pDB == nullptr || DB_pDB->mpStrings == nullptr) {
    // Leaves an empty string for callers that ignore the returned count; with outCount 0 the
    // buffer is not touched.
    if (outCount > 0) out[0] = 0;
    return 0;
  }
  return DB_pDB->mpStrings->GetStringUnicode(key, out, outCount);
}
