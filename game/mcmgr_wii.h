// The flash-memory save manager: every operation on the game's save files in
// the console's flash memory (check that the save data exists, reserve it,
// load and save a slot or the globals file, read the four slot headers,
// rewrite a file blank, delete every file). One operation runs at a time as a
// machine of numbered steps, at most one step a frame, each step issuing at
// most one asynchronous request of the flash-memory layer.
//
// A request's completion only records its result; McMgr_Wii::Update, on the
// main thread, applies it (the next step, the result code, the failed slot,
// the attempts) and then runs the step, and it alone calls the caller's
// callback. So nothing of the manager is touched from the I/O thread.
//
// The save game state machine is the only caller; the game state calls
// Update once per frame, before the save game's.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "core/singleton.h"
#include "core/snipheap.h"
#include "game/savegamehdr.h"
#include "host/bigendian.h"
#include "host/nand.h"

struct McMgr_WiiDesc;

// The codes an operation reports to its caller's callback.
enum McResult : int {
  MC_RESULT_OK = 0,
  MC_RESULT_DATA = 1,            // a transfer moved another count of bytes, or the data is unreadable
  MC_RESULT_CORRUPT = 2,         // the file system is corrupt
  MC_RESULT_BUSY = 4,            // the file system stayed busy through three attempts
  MC_RESULT_HOME_NOSPACE = 6,    // the title's area would exceed its block allowance
  MC_RESULT_SYS_NOSPACE = 7,     // flash memory is short of free blocks
  MC_RESULT_NOINODE = 8,         // too few free file entries
  MC_RESULT_TITLE_EXISTS = 9,    // the banner exists: the save data is there
  MC_RESULT_NOFILE = 10,         // a save file is not there
  MC_RESULT_CREATING = 11,       // the space check passed, the files are being made (not an end)
  MC_RESULT_FAILED = 12,         // any other failure
  MC_RESULT_ACCESS = 13,         // the save folder refused the request (it cannot be written)
  MC_RESULT_WRITE_NOSPACE = 14,  // a write found no space left; the file holds what it held
  MC_RESULT_WRITE_FAILED = 15,   // a write failed otherwise; the file holds what it held
};

class McMgr_Wii : public HeapAllocated {
 public:
  using Callback = void (*)(int code, void* user);

  static constexpr u32 kLongevity = 10;
  static constexpr u32 kSlots = 4;
  static constexpr u8 kNoSlot = 0xFF;  // the failed slot when the file lost is globals.dat or the banner
  static constexpr u32 kUserBlockSize = 131072;

  // The operations, in the order of their step functions.
  enum Operation : s32 {
    OP_IDLE = 0,
    OP_CHECK_SAVED_TITLE = 1,
    OP_RESERVE_SPACE = 2,
    OP_LOAD = 3,
    OP_SAVE = 4,
    OP_LOAD_GLOBAL = 5,
    OP_SAVE_GLOBAL = 6,
    OP_LOAD_HEADERS = 7,
    OP_REFORMAT_GAME_FILE = 8,
    OP_REFORMAT_GLOBAL_FILE = 9,
    OP_DELETE_TITLE = 10,
  };
  // The steps of the operations. A step that issues a request waits at its
  // operation's wait step until the completion moves it to the next step, back
  // to itself (busy: tried again) or to the failure step, which ends the
  // operation with the code recorded.
  enum StepNumber : s32 {
    // Check-saved-title: is the banner there; for the boot's check, is every
    // other file of the save data there beside it.
    CHECK_BANNER_STATUS = 0,
    CHECK_WAIT = 1,
    CHECK_END = 2,
    CHECK_FILES = 3,
    CHECK_FILE_STATUS = 4,
    CHECK_NEXT_FILE = 5,
    // ... and with every file there, globals.dat read whole (its size given):
    // one cut short or empty is reported damaged.
    CHECK_GLOBALS_OPEN = 6,
    CHECK_GLOBALS_READ = 7,
    CHECK_GLOBALS_CLOSE = 8,
    CHECK_GLOBALS_READ_FAILED = 9,
    // Reserve-space. Each file of the save data is asked after, the space
    // check counts the missing ones, and each missing file is made in "/tmp",
    // written whole and moved home; with none missing the save data is there
    // and the operation ends.
    RESERVE_BANNER_STATUS = 20,
    RESERVE_WAIT = 21,
    RESERVE_SPACE_CHECK = 22,
    RESERVE_CREATE = 23,
    RESERVE_OPEN = 24,
    RESERVE_LOAD_TEXTURES = 25,  // the banner's two texture files
    RESERVE_AWAIT_TEXTURES = 26,
    RESERVE_WRITE = 27,
    RESERVE_CLOSE = 28,
    RESERVE_FREE = 29,
    RESERVE_MOVE_HOME = 30,
    RESERVE_DONE = 31,
    RESERVE_FAILED = 32,
    RESERVE_NO_BANNER = 33,
    RESERVE_SPACE_FOUND = 34,
    RESERVE_FILE_STATUS = 35,
    RESERVE_NEXT_FILE = 36,
    RESERVE_BANNER_FOUND = 37,
    // The first steps of the runs that LoadSteps, SaveSteps and ReformatSteps
    // walk (their steps below are offsets from these).
    LOAD_FIRST = 40,
    SAVE_FIRST = 60,
    LOAD_GLOBAL_FIRST = 80,
    SAVE_GLOBAL_FIRST = 100,
    // Load-headers: each slot's file opened, its header read, closed.
    HEADERS_PATH = 120,
    HEADERS_OPEN = 121,
    HEADERS_READ = 122,
    HEADERS_CLOSE = 123,
    HEADERS_NEXT_SLOT = 124,
    HEADERS_WAIT = 125,
    HEADERS_FAILED = 126,
    REFORMAT_GAME_FIRST = 140,
    REFORMAT_GLOBAL_FIRST = 160,
    // Delete-title: the banner, game4 to game1, the globals file.
    DELETE_PATH = 180,
    DELETE_FILE = 181,
    DELETE_NEXT_FILE = 182,
    DELETE_DONE = 183,
    DELETE_WAIT = 184,
    DELETE_FAILED = 185,
  };
  // The steps of a load, a save and a reformat, from the run's first step.
  enum LoadStep : s32 { LOAD_PATH, LOAD_OPEN, LOAD_READ, LOAD_CLOSE, LOAD_DONE, LOAD_WAIT, LOAD_FAILED };
  enum SaveStep : s32 { SAVE_PATH, SAVE_OPEN, SAVE_SEEK, SAVE_WRITE, SAVE_CLOSE, SAVE_DONE, SAVE_WAIT, SAVE_FAILED };
  enum ReformatStep : s32 {
    REFORMAT_PATH,
    REFORMAT_DELETE,
    REFORMAT_CREATE,
    REFORMAT_OPEN,
    REFORMAT_WRITE,
    REFORMAT_CLOSE,
    REFORMAT_MOVE_HOME,
    REFORMAT_DONE,
    REFORMAT_WAIT,
    REFORMAT_FAILED,
  };
  // The file kinds that reserve-space and delete-title walk through.
  enum FileKind : s8 { KIND_GLOBALS = 0, KIND_GAME = 1, KIND_BANNER = 2 };

  McMgr_Wii();
  ~McMgr_Wii();
  McMgr_Wii(const McMgr_Wii&) = delete;
  McMgr_Wii& operator=(const McMgr_Wii&) = delete;

  // The manager, made on first use; null only when the heap has no room.
  static McMgr_Wii* Get();

  // Each starts its operation and returns 1 when the manager is idle; while an
  // operation runs it returns 0 and changes nothing. The callback is called
  // later from Update.
  // With everyFile, a banner found is not enough: each other file of the
  // save data is asked after too, and one that is missing ends the check
  // with 10 (its slot the failed slot), as a missing banner does, so that
  // the save data is made whole again (the boot's check). With every file
  // there and a globalsSize, globals.dat is read whole too: one that is cut
  // short or empty ends the check with 1 (damaged; no failed slot), as a
  // damaged game file ends its load, so that the player is told.
  int CheckSavedTitle(Callback callback, void* user, bool everyFile = false, unsigned globalsSize = 0);
  int ReserveSpace(unsigned gameSize, unsigned globalSize, Callback callback, void* user);
  int Load(unsigned slot, void* buffer, unsigned size, Callback callback, void* user);
  int Save(unsigned slot, void* buffer, unsigned size, Callback callback, void* user);
  int LoadGlobalFile(void* buffer, unsigned size, Callback callback, void* user);
  int SaveGlobalFile(void* buffer, unsigned size, Callback callback, void* user);
  int LoadHeaders(Callback callback, void* user);
  int ReformatGameFile(unsigned slot, unsigned size, Callback callback, void* user);
  int ReformatGlobalFile(unsigned size, Callback callback, void* user);
  int DeleteTitle(Callback callback, void* user);

  // Applies a finished request, then runs the current step.
  static void Update();
  // Ends the running operation without a report, for a caller that goes
  // away: the requests issued finish first, a file left open is closed and
  // what the operation holds is freed.
  void Abandon();

  SaveGameHdr* GetHeaders() { return mpHeaders; }
  void InitHeader(unsigned slot);
  // Whether the header of a slot's file is known as it stands in flash: read
  // by load-headers, or made by this run (a file reserved blank, a save, a
  // rewrite). Until then the headers' list shows the slot empty whatever its
  // file holds.
  bool HeaderRead(unsigned slot) const { return slot < kSlots && (mvHeadersRead >> slot & 1u) != 0; }
  // Every header blank and unknown again (a test's fresh save folder).
  void ForgetHeaders();
  // Steps done over steps total of the last reserve-space, in whole numbers:
  // 0.0 until it has done every step, then 1.0.
  float GetPercentageDone() const;
  // The 128 KB blocks that the save data needs.
  static unsigned GetNeededUserBlockSize(unsigned gameSize, unsigned globalSize);
  // The file-system blocks of 16 KB that reserve-space asks the space check for.
  static unsigned GetNeededFsBlocks(unsigned gameSize, unsigned globalSize);
  static int QuitToMenu();

  // Builds the banner (61,600 bytes) from the "mcmgr_wii" record and the two
  // texture files, then frees the texture files.
  void SetupBannerData(void* banner);
  // The loads of the two texture files (user: the manager): each keeps its
  // file (null when it did not load) and counts a step done.
  static void BannerTPLReady(struct Database*, void* data, u32 size, void* user);
  static void IconTPLReady(struct Database*, void* data, u32 size, void* user);

  bool isIdle() const { return mnOperation == OP_IDLE; }
  s32 Operation() const { return mnOperation; }
  s32 Step() const { return mnStep; }
  // The game slot of the last file found missing or damaged; kNoSlot when
  // that file is no game's (globals.dat, the banner).
  u8 FailedSlot() const { return mnFailedSlot; }

  // Called (when set) by QuitToMenu; the boot sets it.
  static void (*mpfReturnToMenu)();

 private:
  // Which completion rule a request in flight answers to.
  enum Completion : u8 {
    CB_NONE,
    CB_TITLE_STATUS,
    CB_CHECK,
    CB_CREATE,
    CB_DELETE,
    CB_OPEN,
    CB_CLOSE,
    CB_MOVE,
    CB_SEEK,
    CB_TRANSFER,
    CB_PRESENCE,  // is a file of the save data there
  };

  int Start(s32 operation, s32 step, Callback callback, void* user);
  void End(int code);
  void Report(int code);  // the caller's callback, without ending
  // Sets the steps of a request and counts the attempt; the step waits.
  void Issue(s32 success, s32 failure, s32 retry, s32 wait, Completion completion);
  // False, having ended the operation with 12, when the layer refused the
  // request.
  bool Issued(s32 accepted);
  // The same for a read or write, whose refusals have codes of their own.
  bool Transfer(s32 accepted);
  void Complete(s32 result);
  void BusyRule();
  bool HomePath(const char* name);
  bool HomeGamePath(u32 slot);
  void TmpPath(s8 kind, u32 slot);
  // The save data's files, one bit each: the globals file, the four game
  // files, the banner.
  static u8 FileBit(s8 kind, u32 slot);
  u32 MissingFileBlocks() const;
  u32 MissingFileCount() const;
  // The next file of reserve-space's walk: the globals file, game1-4, the banner.
  void NextFile();
  // The game slot of the file the running operation is on; kNoSlot for the
  // globals file and the banner.
  u8 FileSlot() const;
  bool ReadFile(void* buffer, u32 length);
  bool WriteFile(const void* buffer, u32 length);
  static u8* NewBlock(u32 size);
  u8* NewBlankFile(u32 size, bool gameFile);
  void FreeWorkBuffer();
  void FreeTextures();

  void State_Idle() {}
  void State_CheckSavedTitle();
  void State_ReserveSpace();
  void State_Load();
  void State_Save();
  void State_Load_Global();
  void State_Save_Global();
  void State_Load_Headers();
  void State_Reformat_Game_File();
  void State_Reformat_Global_File();
  void State_Delete_Title();
  // Load and Load_Global, Save and Save_Global differ only in their path and
  // their first step.
  void LoadSteps(s32 first, bool gameFile);
  void SaveSteps(s32 first, bool gameFile);
  void ReformatSteps(s32 first, bool gameFile);

  static void NANDDone(s32 result, NANDCommandBlock* block);
  static const McMgr_WiiDesc* FindDesc();

  s32 mnOperation = OP_IDLE;
  s32 mnChainedOperation = OP_IDLE;
  s32 mnChainedStep = 0;
  s32 mnStep = 0;
  s32 mnSuccessStep = 0;
  s32 mnFailureStep = 0;
  s32 mnRetryStep = 0;
  NANDCommandBlock mBlock = {};
  NANDStatus mStatus = {};
  NANDFileInfo mFile = {};
  char maPath[NAND_MAX_PATH] = {};
  u32 mvCheckAnswer = 0;
  u32 mnRequested = 0;
  u8 mbWriting = 0;  // the transfer in flight is a write
  u32 mnGameFileSize = 0;
  u32 mnGlobalFileSize = 0;
  u8 mvMissing = 0;  // reserve-space: the files (FileBit) it makes; the rest are kept
  u8 mbCheckEveryFile = 0;
  u8 mnStepsDone = 0;
  u8 mnStepsTotal = 1;
  u8 mnSlot = 0;
  u8 mnFailedSlot = 0;
  u8 mnAttempts = 0;
  s8 mnFileKind = 0;
  s8 mnResult = 0;
  Completion meInFlight = CB_NONE;
  NANDCommandBlock mCloseBlock = {};  // closes a file an operation that failed left open
  SaveGameHdr mReadHeader = {};       // a slot's header as read, before it is checked
  u8* mpWorkBuffer = nullptr;
  u32 mnWorkSize = 0;
  void* mpUserBuffer = nullptr;
  void* mpUserData = nullptr;
  Callback mpfCallback = nullptr;
  SaveGameHdr* mpHeaders = nullptr;
  u8 mvHeadersRead = 0;  // HeaderRead, a bit a slot
  void* mpBannerTPL = nullptr;
  u32 mnBannerTPLSize = 0;
  void* mpIconTPL = nullptr;
  u32 mnIconTPLSize = 0;
  u8 mbBannerTPLLoaded = 0;
  u8 mbIconTPLLoaded = 0;
};

using McMgr_WiiSingleton = Halvoran::Singleton<McMgr_Wii, McMgr_Wii::kLongevity>;

// The save banner's descriptor type "mcmgr_wii": the title and comment
// string ids, the banner and icon texture names, the count and speed of the
// icons and the flags.
struct McMgr_WiiDesc {
  be_u32 title, comments;
  be_u32 banner_tpl, icon_tpl;
  be_s32 icon_count;  // 1 to 8
  be_u32 icon_speed;
  be_u32 flags;
};
static_assert(sizeof(McMgr_WiiDesc) == 28);

extern const u32 kMcMgr_WiiDescTypeId;
extern const DescriptorEntry aMcMgr_WiiDescriptor[10];
bool McMgr_WiiDesc_Register();

// The files the banner is made of, loaded in this database group while the
// save data is reserved; the save game's status script loads there too.
constexpr int MCMGR_LOAD_GROUP = 83;
extern const char kMcMgrBannerTPL[];  // "global/icons/wii_banner.tpl"
extern const char kMcMgrIconTPL[];    // "global/icons/wii_icons.tpl"
