// The database job over a fixture disc, stepped frame by frame as the game
// root job runs it, with the fix-ups and hooks of the records' owners
// installed as the program installs them.
#include "core/database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <new>
#include <vector>

#include "character/datasetfixups.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "core/db.h"
#include "core/db_fix.h"
#include "core/descmgr.h"
#include "core/file.h"
#include "core/job.h"
#include "core/jobmgr.h"
#include "core/snipheap.h"
#include "core/stringmgr.h"
#include "core/systemcnf.h"
#include "host/dvd.h"
#include "render/datasetfixups.h"
#include "render/fontset.h"
#include "render/core/mesh3d.h"
#include "render/core/texrom.h"
#include "render/gl/texobj.h"
#include "tests/render/quietlayer.h"
#include "script/dscriptmgr.h"
#include "script/stringloadedcb.h"
#include "script/vm.h"
#include "stream/datasetfixups.h"
#include "tests/core/desc_test_types.h"
#include "tests/core/disc_fixture.h"
#include "tools/discwriter/descwriter.h"
#include "tools/discwriter/stringwriter.h"
#include "tools/discwriter/systemcnfwriter.h"
#include "tools/discwriter/texromwriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace {

u32 Id(const char* name) { return Halvoran::Crc32(name).Value(); }

// What reached the callbacks and loaders, in order.
struct Delivery {
  std::string what;  // the callback's argument, or "script:<file name>"
  u32 size;
  void* data;
};
std::vector<Delivery> gDeliveries;

void RecordCB(Database*, void* data, u32 size, void* arg) {
  gDeliveries.push_back({static_cast<const char*>(arg), size, data});
}

// Frees a buffer it is given (the callback owns it).
void TakeBufferCB(Database* database, void* data, u32 size, void* arg) {
  RecordCB(database, data, size, arg);
  Mem_Free(data);
}

SystemCnf gSystemCnf;
void SystemCnfCB(Database*, void* data, u32 size, void*) {
  SystemCnf_Parse(&gSystemCnf, static_cast<const char*>(data), size);
  Mem_Free(data);
  gDeliveries.push_back({"system.cnf", size, nullptr});
}

int ScriptLoader(const char* data, int size, const char* fileName) {
  gDeliveries.push_back({std::string("script:") + fileName, static_cast<u32>(size), nullptr});
  return std::string(data, static_cast<size_t>(size)).find("function") != std::string::npos;
}

int ArchetypeTextLoader(const char*, int size, const char* fileName) {
  gDeliveries.push_back({std::string("archetypes:") + fileName, static_cast<u32>(size), nullptr});
  return 1;
}

constexpr u32 kStoredMesh = 0x3E50001;
constexpr u32 kStoredMeshData = 0x4D40001;
constexpr u32 kTexture = 0x7E40001;
constexpr u32 kLevelMesh = 0x3E50009;

// A dataset of one mesh with its mesh data and one texture.
std::vector<u8> GlobalDataset() {
  discwriter::DatasetWriter writer;
  Mesh3d mesh{};
  mesh.meshData.setOffset(kStoredMeshData);
  writer.Add(DATASET_MESH3D, kStoredMesh, mesh);
  Mesh3dData data{};
  std::vector<u8> dataBytes(sizeof data + 64, 0);
  std::memcpy(dataBytes.data(), &data, sizeof data);
  writer.Add(DATASET_MESH3DDATA, kStoredMeshData, dataBytes);
  writer.Add(DATASET_TEXTURE, kTexture, discwriter::TexRomBytes({8, 8, std::vector<u8>(8 * 8 * 4, 200)}, {}));
  return writer.Bytes();
}

std::vector<u8> OneMeshDataset(u32 key) {
  discwriter::DatasetWriter writer;
  writer.Add(DATASET_MESH3D, key, Mesh3d{});
  return writer.Bytes();
}

// The game root's first update: the database, its loaders and the language
// files, as the game flow sets them up.
void GameRootFirstUpdate(Job* job, void*) {
  DB_New(Dataset_Fixup, Dataset_Fixdown);
  DB_RegisterExtension(".ds", Dataset_ExtensionCB_ds, nullptr);
  DB_RegisterExtension(".ddf", Dataset_ExtensionCB_ddf, nullptr);
  DB_RegisterExtension(".at", Dataset_ExtensionCB_at, nullptr);
  DB_RegisterExtension(".cre", Dataset_ExtensionCB_cre, nullptr);
  DB_RegisterLanguageFile(TEXT_LANGUAGE_ENGLISH, "global/scripts/wiistrus.txt");
  job->update = [](Job*, void*) {};
}

class DatabaseTest : public DiscFixture {
 protected:
  void SetUp() override {
    DiscFixture::SetUp();
    StartQuietDrawingLayer();  // textures register with it
    Render_InstallDatasetFixers();
    Fontset_InstallDatabaseHooks();
    Character_InstallDatasetFixers();
    Stream_InstallDatasetFixers();
    gDeliveries.clear();
    SystemCnf_Init(&gSystemCnf);
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(DescTestTypes_Register());
    Dataset_SetFileLoader(DATASET_FILE_SCRIPT, ScriptLoader);
    Dataset_SetFileLoader(DATASET_FILE_ARCHETYPES_TEXT, ArchetypeTextLoader);

    Write("system.cnf", discwriter::SystemCnfText("SLUS", 21234, "PAL"));
    Write("global/global.wii", GlobalDataset());
    Write("global/scripts/universe.ddf",
          "<descriptors>\n<WiiInput name=\"wiiinput\">\n<accel sensitivity=\"0.5\"/>\n</WiiInput>\n</descriptors>\n");
    Write("global/scripts/globals.ds", "function main()\n{\n}\n");
    Write("global/scripts/archetyp.at", "<archetypes>\n</archetypes>\n");
    discwriter::StringFileWriter english, german;
    english.Add("menu_title", "Brisvane");
    english.Add("menu_back", "Back");
    english.Add("menu_quit", "Quit to title");
    german.Add("menu_back", "Zur\xFC""ck");  // Latin-1, as the disc builder writes it
    Write("global/scripts/wiistrus.txt", english.Text8());
    Write("global/scripts/wiistrge.txt", german.Text8());
    Write("levels/level1.wii", OneMeshDataset(kLevelMesh));
    Write("levels/notes.wii", "plain text that nobody reads");
    Write("levels/broken.wii", std::string("vaps and nothing a dataset needs"));
    Write("levels/empty.wii", std::string());
    Write("levels/both.ddf.ds", "function other()\n{\n}\n");
    Mount();

    Job* root = Job__New(GameRootFirstUpdate, 0);
    ASSERT_NE(root, nullptr);
    Frame();
    ASSERT_NE(DB_pDB, nullptr);
    ASSERT_NE(DB_pDB->mpDatabase, nullptr);
  }
  void TearDown() override {
    StopQuietDrawingLayer();
    JobLib_Flush();
    DescMgr::Destroy();
    DiscFixture::TearDown();
  }

  static void Frame() { JobLib_ExecuteUpdateJobs(1.0f / 60); }
  // Runs frames until nothing is pending; the number of frames it took.
  static int RunUntilIdle(int maxFrames = 200) {
    int frames = 0;
    while (DB_Pending() > 0 && frames < maxFrames) {
      Frame();
      ++frames;
    }
    return frames;
  }
  static Heap* FileHeap() { return DB_pDB->mpDatabase->fileHeap; }
  static std::vector<std::string> Delivered() {
    std::vector<std::string> what;
    for (const Delivery& d : gDeliveries) what.push_back(d.what);
    return what;
  }
};

TEST_F(DatabaseTest, TheGameRootsStartUpFilesLoadThroughTheDatabase) {
  ASSERT_EQ(DB_QFile(0, "system.cnf", SystemCnfCB, nullptr), 1);
  ASSERT_EQ(DB_QFile(DB_GROUP_PERMANENT, "global/global", RecordCB, const_cast<char*>("global")), 1);
  ASSERT_EQ(DB_QFile(DB_GROUP_PERMANENT, "global/scripts/universe.ddf", nullptr, nullptr), 1);
  ASSERT_EQ(DB_QFile(DB_GROUP_PERMANENT, "global/scripts/globals.ds", nullptr, nullptr), 1);
  ASSERT_EQ(DB_QFile(DB_GROUP_PERMANENT, "global/scripts/archetyp.at", nullptr, nullptr), 1);
  DB_SetLanguage(TEXT_LANGUAGE_ENGLISH);
  EXPECT_EQ(DB_Pending(), 6);
  EXPECT_GE(RunUntilIdle(), 6 * 4) << "one state a frame";
  EXPECT_EQ(DB_Pending(), 0);

  EXPECT_EQ(Delivered(), (std::vector<std::string>{"system.cnf", "global", "script:global/scripts/globals.ds",
                                                   "archetypes:global/scripts/archetyp.at"}));
  EXPECT_STREQ(gSystemCnf.titleId, "BASLUS-21234");
  EXPECT_STREQ(gSystemCnf.videoMode, "pal");

  // The dataset: found by type and key, its fix-ups done.
  Mesh3d* mesh = DB_GetMesh3d(kStoredMesh);
  ASSERT_NE(mesh, nullptr);
  EXPECT_NE(mesh->meshData.offset(), 0u);
  EXPECT_EQ(mesh->meshData.get(), Dataset_Find(static_cast<Dataset*>(gDeliveries[1].data), DATASET_MESH3DDATA, kStoredMeshData));
  EXPECT_NE(DB_GetTex(kTexture), nullptr);
  EXPECT_NE(_glTextureManager_Find(kTexture), nullptr);
  EXPECT_EQ(DB_GetMesh3d(kStoredMeshData), nullptr);

  const auto* wiiInput = static_cast<const WiiInputDesc*>(DescMgr::FindName("wiiinput", -1));
  ASSERT_NE(wiiInput, nullptr);
  EXPECT_EQ(wiiInput->accel.sensitivity.get(), 0.5f);
  EXPECT_STREQ(DB_GetString(Id("menu_title")), "Brisvane");
  u16 wide[16];
  EXPECT_EQ(DB_GetStringUnicode(Id("menu_title"), wide, 16), 8u);
  EXPECT_EQ(wide[0], u16{'B'});

  // Every buffer was handed on or freed: only the dataset's image is left.
  const u32 withDataset = FileHeap()->used;
  DB_Flush(0);
  EXPECT_NE(DB_GetMesh3d(kStoredMesh), nullptr) << "group 10000 stays";
  Database_Delete(DB_pDB->mpDatabase);
  EXPECT_EQ(DB_pDB->mpDatabase, nullptr);
  EXPECT_EQ(_glTextureManager_Find(kTexture), nullptr) << "released with the database";
  EXPECT_GT(withDataset, 0u);
}

TEST_F(DatabaseTest, AFileLoadedTwiceInAGroupIsReadOnceAndReleasedByAsManyFlushes) {
  DB_QFile(1, "levels/level1", RecordCB, const_cast<char*>("first"));
  DB_QFile(1, "levels/level1", RecordCB, const_cast<char*>("second"));
  DB_QFile(2, "levels/level1", RecordCB, const_cast<char*>("other group"));
  RunUntilIdle();
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"first", "other group"}));
  DB_Flush(1);
  EXPECT_NE(DB_GetMesh3d(kLevelMesh), nullptr);
  DB_Flush(2);
  EXPECT_NE(DB_GetMesh3d(kLevelMesh), nullptr);
  DB_Flush(1);
  EXPECT_EQ(DB_GetMesh3d(kLevelMesh), nullptr);
}

TEST_F(DatabaseTest, FlushingEverythingKeepsGroup10000AndDropsTheQueue) {
  DB_QFile(DB_GROUP_PERMANENT, "global/global", RecordCB, const_cast<char*>("global"));
  DB_QFile(3, "levels/level1", RecordCB, const_cast<char*>("level"));
  RunUntilIdle();
  DB_QFile(3, "levels/level1", RecordCB, const_cast<char*>("queued"));
  DB_QFile(3, "system.cnf", RecordCB, const_cast<char*>("queued"));
  EXPECT_EQ(DB_Pending(), 2);
  DB_Flush(0);
  EXPECT_EQ(DB_Pending(), 0);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"global", "level"})) << "dropped loads have no callback";
  EXPECT_NE(DB_GetMesh3d(kStoredMesh), nullptr);
  EXPECT_EQ(DB_GetMesh3d(kLevelMesh), nullptr);
}

TEST_F(DatabaseTest, NamesWithoutAKnownExtensionAreDatasets) {
  // ".ds" inside "levels/both.ddf.ds" comes after ".ddf": the extension
  // registered first (".ds") wins.
  DB_QFile(1, "levels/both.ddf.ds", nullptr, nullptr);
  DB_QFile(1, "levels/level1", nullptr, nullptr);  // levels/level1.wii
  DB_QFile(1, "levels/level1.wii", nullptr, nullptr);  // levels/level1.wii.wii: no such file
  RunUntilIdle();
  EXPECT_EQ(Delivered(), std::vector<std::string>{"script:levels/both.ddf.ds"});
  EXPECT_NE(DB_GetMesh3d(kLevelMesh), nullptr);
}

// A plain file (here system.cnf) whose bytes begin with the dataset magic is
// still handed to its callback as its buffer, never as a dataset: the
// callback frees it as a buffer.
TEST_F(DatabaseTest, APlainFileBeginningWithTheDatasetMagicStaysAPlainFile) {
  Write("system.cnf", GlobalDataset());
  Mount();
  static bool sawImage = false;
  DB_QFile(0, "system.cnf", [](Database* database, void* data, u32 size, void* arg) {
    sawImage = Data_isDataset(data, size);  // the raw image, not a Dataset record
    TakeBufferCB(database, data, size, arg);
  }, const_cast<char*>("cnf"));
  RunUntilIdle();
  EXPECT_EQ(Delivered(), std::vector<std::string>{"cnf"});
  EXPECT_TRUE(sawImage);
  EXPECT_EQ(DB_GetMesh3d(kStoredMesh), nullptr);
  DB_Flush(0);
}

// Loads that cannot be made complete without any callback and leave nothing
// behind in the DB File Heap; refused loads are not counted.
TEST_F(DatabaseTest, LoadsThatFailEndWithoutACallbackAndFreeTheirBuffer) {
  Write("levels/huge.wii", std::vector<u8>(DB_FILE_HEAP_SIZE + 1, 0));  // more than the DB File Heap holds
  Mount();
  const u32 before = FileHeap()->used;
  for (const char* name : {"levels/missing", "levels/empty", "levels/notes", "levels/broken", "levels/huge"}) {
    ASSERT_EQ(DB_QFile(1, name, nullptr, nullptr), 1) << name;
  }
  ASSERT_EQ(DB_QFile(1, "levels/broken", RecordCB, const_cast<char*>("refused dataset")), 1);
  ::testing::internal::CaptureStderr();
  RunUntilIdle();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Nothing fails quietly: each file that gives nothing says so.
  EXPECT_NE(log.find("levels/missing.wii cannot be opened on the disc"), std::string::npos) << log;
  EXPECT_NE(log.find("levels/empty.wii is empty"), std::string::npos) << log;
  EXPECT_EQ(DB_Pending(), 0);
  EXPECT_TRUE(gDeliveries.empty());
  EXPECT_EQ(FileHeap()->used, before);

  const std::string tooLong = "levels/" + std::string(56, 'x');
  EXPECT_EQ(DB_QFile(1, tooLong.c_str(), nullptr, nullptr), 0) << "63 characters with .wii";
  EXPECT_EQ(DB_QFile(1, tooLong.substr(4).c_str(), nullptr, nullptr), 1);
  int queued = 1;
  while (DB_QFile(1, "system.cnf", TakeBufferCB, const_cast<char*>("cnf")) == 1) ++queued;
  EXPECT_EQ(queued, DB_QUEUE_SIZE);
  EXPECT_EQ(DB_Pending(), DB_QUEUE_SIZE);
  RunUntilIdle(1000);
  EXPECT_EQ(gDeliveries.size(), static_cast<size_t>(DB_QUEUE_SIZE - 1));
}

TEST_F(DatabaseTest, AFileItsLoaderRefusesIsNamed) {
  Write("global/scripts/broken.ds", "a truncated scri");
  Mount();
  ASSERT_EQ(DB_QFile(1, "global/scripts/broken.ds", nullptr, nullptr), 1);
  ::testing::internal::CaptureStderr();
  RunUntilIdle();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Dataset: the script file global/scripts/broken.ds does not load; it is refused"),
            std::string::npos)
      << log;
}

// The game root reads with return-on-error and an error callback: the load
// waits out a missing disc, frame after frame, and completes when it is back.
std::vector<int> gDriveErrors;
void DriveErrorCB(int status, void*) { gDriveErrors.push_back(status); }

TEST_F(DatabaseTest, ALoadWaitsOutADiscErrorAndCompletesWhenTheDiscIsBack) {
  CFile::GetInstance()->SetErrorCB(DriveErrorCB, nullptr);
  CFile::GetInstance()->SetReturnOnError(1);
  gDriveErrors.clear();
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  DB_QFile(1, "levels/level1", RecordCB, const_cast<char*>("level"));
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(DB_Pending(), 1);
  EXPECT_TRUE(gDeliveries.empty());
  EXPECT_EQ(gDriveErrors, std::vector<int>{DVD_STATE_NO_DISC});
  host::DVDSetDriveStatus(DVD_STATE_READY);
  RunUntilIdle();
  EXPECT_EQ(Delivered(), std::vector<std::string>{"level"});
  EXPECT_EQ(gDriveErrors, (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  EXPECT_NE(DB_GetMesh3d(kLevelMesh), nullptr);
}

TEST_F(DatabaseTest, ADatasetMarkedToDropIsGoneAfterItsCallback) {
  discwriter::DatasetWriter writer;
  writer.Add(DATASET_MESH3D, 0x1234, Mesh3d{});
  writer.AddType(DATASET_DROP_MARK);
  Write("levels/dropped.wii", writer.Bytes());
  Mount();
  DB_QFile(1, "levels/dropped", RecordCB, const_cast<char*>("dropped"));
  RunUntilIdle();
  EXPECT_EQ(Delivered(), std::vector<std::string>{"dropped"});
  EXPECT_EQ(DB_GetMesh3d(0x1234), nullptr);
}

TEST_F(DatabaseTest, TablesOfTheFacadeRefuseWhatTheyCannotHold) {
  DB_SetLanguage(TEXT_LANGUAGE_GERMAN);  // no file registered
  EXPECT_EQ(DB_Pending(), 0);
  DB_RegisterLanguageFile(static_cast<TextLanguage_t>(DB_NUM_LANGUAGES), "global/scripts/wiistrde.txt");
  DB_RegisterLanguageFile(TEXT_LANGUAGE_GERMAN, "global/scripts/a_path_of_more_than_31.txt");
  DB_SetLanguage(TEXT_LANGUAGE_GERMAN);
  EXPECT_EQ(DB_Pending(), 0);
  for (int i = 4; i < DB_MAX_EXTENSIONS; ++i) EXPECT_EQ(DB_RegisterExtension(".x", Dataset_ExtensionCB_ddf, nullptr), 1);
  EXPECT_EQ(DB_RegisterExtension(".y", Dataset_ExtensionCB_ddf, nullptr), 0);
}

// A language loads over English: its texts replace the English ones, a key
// it lacks keeps its English text (said once, naming the file and its
// language), and a language whose file is not on the disc plays in English.
TEST_F(DatabaseTest, ALanguageLoadsOverEnglishAndWhatItLacksStaysEnglish) {
  DB_RegisterLanguageFile(TEXT_LANGUAGE_GERMAN, "global/scripts/wiistrge.txt");
  DB_RegisterLanguageFile(TEXT_LANGUAGE_ITALIAN, "global/scripts/wiistrit.txt");  // not on the disc

  testing::internal::CaptureStderr();
  DB_SetLanguage(TEXT_LANGUAGE_GERMAN);
  EXPECT_EQ(DB_Pending(), 2) << "English, then German";
  RunUntilIdle();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(DB_GetString(Id("menu_back")), "Zur\xFC""ck");
  EXPECT_STREQ(DB_GetString(Id("menu_quit")), "Quit to title");
  EXPECT_STREQ(DB_GetString(Id("menu_title")), "Brisvane");
  EXPECT_NE(log.find("global/scripts/wiistrge.txt (German) lacks 2 of the keys loaded before it"), std::string::npos)
      << log;

  delete DB_pDB->mpStrings;  // a fresh table, as a new game's boot has
  DB_pDB->mpStrings = new StringMgr(128, 2000);
  testing::internal::CaptureStderr();
  DB_SetLanguage(TEXT_LANGUAGE_ITALIAN);
  RunUntilIdle();
  log = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(DB_GetString(Id("menu_back")), "Back");
  EXPECT_NE(log.find("global/scripts/wiistrit.txt"), std::string::npos) << log;

  // English alone is loaded once, and lacks nothing.
  testing::internal::CaptureStderr();
  DB_SetLanguage(TEXT_LANGUAGE_ENGLISH);
  EXPECT_EQ(DB_Pending(), 1);
  RunUntilIdle();
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("lacks"), std::string::npos);
}

// A text asked for by an id the loaded strings lack is said once, by the id
// as it is, however often it is asked for; nothing is said for id 0 (no
// text), nor before any string file has loaded (the texts are still to come).
TEST_F(DatabaseTest, ATextTheStringsLackIsSaidOnceByItsId) {
  testing::internal::CaptureStderr();
  EXPECT_STREQ(DB_GetString(Id("menu_back")), "");
  DB_SetLanguage(TEXT_LANGUAGE_ENGLISH);
  RunUntilIdle();
  EXPECT_STREQ(DB_GetString(Id("menu_back")), "Back");
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(DB_GetString(Id("no_such_text")), "");
  EXPECT_STREQ(DB_GetString(0), "");
  const std::string log = testing::internal::GetCapturedStderr();
  char line[96];
  std::snprintf(line, sizeof line, "DB: the string 0x%08x is missing from the string table", Id("no_such_text"));
  EXPECT_NE(log.find(line), std::string::npos) << log;
  const size_t once = log.find("missing from the string table");
  EXPECT_EQ(log.find("missing from the string table", once + 1), std::string::npos) << log;
}

TEST_F(DatabaseTest, FontSetsAreFoundByNameIdAndDeletedWithTheirGroup) {
  // A font set without pages: the flush deletes what its fields point at, so
  // none may be left over from the block's last owner.
  auto* font = new (_Mem_Alloc(sizeof(Fontset))) Fontset{};
  font->nameId = Id("font_menu");
  DB_AddFontset(4, font);
  EXPECT_EQ(DB_GetFont("FONT_MENU"), font);
  EXPECT_EQ(DB_GetFont(static_cast<int>(Id("font_menu"))), font);
  EXPECT_EQ(DB_GetFont("font_other"), nullptr);
  DB_Flush(4);
  EXPECT_EQ(DB_GetFont("font_menu"), nullptr);
}

// After a string file the registered script function runs with one Userdata 0.
VM::VarType gStringLoadedArg;
int gStringLoadedCalls = 0;
void StringLoaded(int nArgs, int) {
  ++gStringLoadedCalls;
  if (nArgs == 1) gStringLoadedArg = VM::mpStack[0];
}

TEST_F(DatabaseTest, AStringFileCallsTheRegisteredScriptFunction) {
  VM::Create();
  VM::VMObject* fn = VM::NewFunction(Id("onstrings"), 1, StringLoaded, nullptr);
  ASSERT_NE(fn, nullptr);
  DB_SetStringLoadedCB(fn);
  VM::CollectGarbage();  // the database keeps its function
  DB_SetLanguage(TEXT_LANGUAGE_ENGLISH);
  RunUntilIdle();
  EXPECT_EQ(gStringLoadedCalls, 1);
  EXPECT_EQ(gStringLoadedArg.type, VM::TYPE_USERDATA);
  EXPECT_EQ(gStringLoadedArg.value, 0u);
  EXPECT_STREQ(DB_GetString(Id("menu_title")), "Brisvane");
  DB_SetStringLoadedCB(nullptr);
  VM::Destroy();
}

}  // namespace
