// The save game state machine end to end: the game state's requests, the
// machine's questions answered by a status script, the flash-memory manager
// and a save folder of the host.
#include "game/savegame_wii.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/input.h"
#include "game/gamestate.h"
#include "game/savefile.h"
#include "host/nand.h"
#include "tests/game/savefixture.h"

namespace {

using save_test::Id;
using save_test::SaveFixture;

constexpr u32 kChecking = 0xE9BEAB4D;
constexpr u32 kOk = 0x907F6D01;
constexpr u32 kNoFile = 0xCD7164B8;
constexpr u32 kBusy = 0x4666C1EC;
constexpr u32 kCorrupt = 0x205036AC;
constexpr u32 kDamaged = 0x442F1581;
constexpr u32 kLoaded = 0xD461DB58;
constexpr u32 kNoBlocks = 0x67C60E1A;
constexpr u32 kCreateQuestion = 0x2E126CD5;
constexpr u32 kSaveKind = 0xB9DC3D0C;
const u32 kNoAccess = Id("NoAccess");
const u32 kFailed = Id("Failed");

class SaveGameTest : public SaveFixture {
 protected:
  void SetUp() override {
    SaveFixture::SetUp();
    GameState::Create(nullptr, 96, "Brisvane", 15);
    ASSERT_NE(GameState::pGS, nullptr);
    save = SaveGame::mpInstance;
    ASSERT_NE(save, nullptr);
    std::memset(&input, 0, sizeof input);
  }
  void TearDown() override {
    GameState::Destroy();
    SaveFixture::TearDown();
  }
  // The status script arrives as the database would hand it over.
  void ScriptArrives() {
    auto* copy = static_cast<char*>(_Mem_Alloc(sizeof save_test::kStatusScript));
    std::memcpy(copy, save_test::kStatusScript, sizeof save_test::kStatusScript);
    SaveGame::StaticDataReady(nullptr, copy, sizeof save_test::kStatusScript - 1, save);
    ASSERT_EQ(save->mbScriptReady, 1);
    Run("listen");
  }
  // The game's frame as far as saves go, then the flash memory's work.
  void Frame() {
    GameState::Update(&input, 1.0f / 60);
    host::NANDRunPending();
  }
  // Frames until the machine waits for an answer (or is idle); the status
  // calls made meanwhile.
  int Settle(int limit = 200) {
    const float before = Number("calls");
    for (int frame = 0; frame < limit; ++frame) {
      Frame();
      if (save->isIdle() || (!save->mbWaitingOnFlash && Number("calls") > before && Waits())) break;
    }
    return static_cast<int>(Number("calls") - before);
  }
  bool Waits() const {
    const s32 step = save->mnStep;
    return step == 6 || step == 24 || step == 42 || step == 63 || step == 83 || step == 103;
  }
  // Answers the question shown and lets the machine go on.
  void Choose(int option) {
    Run("choose", static_cast<float>(option));
    Settle();
  }
  u32 Message() { return Word("lastmessage"); }
  void CreateSaveData() {
    ASSERT_EQ(GameState::McBootCheck(), 1);
    Settle();
    Choose(0);
    ASSERT_EQ(Message(), kNoFile);
    Choose(3);
    ASSERT_EQ(Message(), kCreateQuestion);
    Choose(0);
    ASSERT_EQ(Message(), kOk);
    Choose(0);
    ASSERT_TRUE(save->isIdle());
  }

  // The save data made and Wren's game saved into the first slot unasked;
  // the bytes of its file.
  std::string SaveWren() {
    ScriptArrives();
    CreateSaveData();
    GameState::SetProfile("Wren", 0);
    EXPECT_EQ(save->Save(0, 0, 0, 1), 1);
    Settle();
    Choose(0);
    Choose(0);
    EXPECT_EQ(GameState::isSaveUsed(0), 1);
    return Read("game1.dat");
  }

  SaveGame* save = nullptr;
  Input input;
};

// With an empty save folder: the boot check finds no save data, the player
// creates it (the banner last), saves, loads, meets a damaged and a swapped
// file, and deletes the save.
TEST_F(SaveGameTest, FromAnEmptyFolderThroughSaveLoadAndDelete) {
  ScriptArrives();
  ASSERT_EQ(GameState::McBootCheck(), 1);
  Settle();
  EXPECT_EQ(save->mnState, SaveGame::STATE_BOOT_CHECK);
  EXPECT_EQ(Message(), kChecking);
  Choose(0);
  EXPECT_EQ(Message(), kNoFile);
  Choose(3);  // create the save data
  EXPECT_EQ(save->mnState, SaveGame::STATE_FORMAT_ALL);
  EXPECT_EQ(Message(), kCreateQuestion);
  EXPECT_EQ(GameState::isSaving(), 1);
  Choose(0);
  EXPECT_EQ(Message(), kOk);
  EXPECT_EQ(Number("calls") >= 5, true);
  for (const char* file : {"globals.dat", "game1.dat", "game4.dat", "banner.bin"}) EXPECT_TRUE(Exists(file)) << file;
  Choose(0);
  EXPECT_TRUE(save->isIdle());
  EXPECT_EQ(GameState::isSaving(), 0);
  EXPECT_EQ(GameState::IsSaveStatusOK(), 1);

  // A save of slot 1, confirmed; the save callback hears 1.
  GameState::SetProfile("Wren", 0);
  GameState::SetCurrentDescID(0xD35C);
  ASSERT_EQ(GameState::McSave(0, 1), 1);
  Settle();
  EXPECT_EQ(save->mnState, SaveGame::STATE_SAVE_FILE);
  EXPECT_EQ(Word("lastkind"), kSaveKind);
  Choose(0);
  EXPECT_EQ(Message(), kOk);
  Choose(0);
  EXPECT_TRUE(save->isIdle());
  EXPECT_EQ(Word("saved"), 1u);
  EXPECT_EQ(GameState::isSaveUsed(0), 1);
  EXPECT_STREQ(GameState::GetSaveNameString(0), "Wren");

  // The game goes on, then slot 1 is loaded back.
  GameState::SetProfile("Other", 0);
  ASSERT_EQ(GameState::McLoad(0, 0), 1);
  Settle();
  Choose(0);
  EXPECT_EQ(Message(), kOk);
  Choose(0);
  EXPECT_EQ(Message(), kLoaded);
  Choose(0);
  EXPECT_TRUE(save->isIdle());
  EXPECT_EQ(GameState::IsSaveStatusOK(), 1);
  Frame();
  EXPECT_STREQ(GameState::GetDefaultSaveString(), "Wren");

  // A file damaged on flash, and slot 1's file copied over slot 2's, are
  // both refused with the damaged-data message.
  const std::string good = Read("game1.dat");
  std::string damaged = good;
  damaged[70000] ^= 0x01;
  Write("game1.dat", damaged);
  Write("game2.dat", good);
  for (unsigned slot : {0u, 1u}) {
    ASSERT_EQ(GameState::McLoad(slot, 0), 1);
    Settle();
    Choose(0);
    Choose(0);
    EXPECT_EQ(Message(), kDamaged) << slot;
    EXPECT_EQ(GameState::IsSaveStatusOK(), 0) << slot;
    Choose(0);
    EXPECT_TRUE(save->isIdle());
  }

  // Deleting slot 1 makes its file blank; the delete callback hears true.
  Write("game1.dat", good);
  GameState::DeleteProfile(0);
  Settle();
  EXPECT_EQ(save->mnState, SaveGame::STATE_FORMAT_FILE);
  Choose(0);
  EXPECT_EQ(Message(), kOk);
  EXPECT_EQ(Var("deleted")->type, VM::TYPE_BOOLEAN);
  EXPECT_EQ(Word("deleted"), 1u);
  Choose(0);
  EXPECT_TRUE(save->isIdle());
  EXPECT_EQ(GameState::isSaveUsed(0), 0);
  EXPECT_EQ(Read("game1.dat").find_first_not_of('\xDD', sizeof(SaveGameHdr)), std::string::npos);
}

// What the flash memory does wrong reaches the player with its message, and
// the request fails.
TEST_F(SaveGameTest, BusyCorruptAndFullFlashMemoryShowTheirMessages) {
  ScriptArrives();
  const struct {
    const char* what;
    s32 inject;
    u32 count;
    u32 message;
  } cases[] = {
      {"busy three times", NAND_RESULT_BUSY, 3, kBusy},
      {"corrupt", NAND_RESULT_CORRUPT, 1, kCorrupt},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(GameState::McBootCheck(), 1) << c.what;
    Settle();
    host::NANDInjectResult(c.inject, c.count);
    Choose(0);
    EXPECT_EQ(Message(), c.message) << c.what;
    Choose(2);  // cancel
    EXPECT_TRUE(save->isIdle()) << c.what;
    EXPECT_EQ(GameState::IsSaveStatusOK(), 0) << c.what;
  }

  // No room for the save data: nothing is created.
  host::NANDSetCheckAnswer(NAND_CHECK_SYS_NOSPACE);
  ASSERT_EQ(GameState::McBootCheck(), 1);
  Settle();
  Choose(3);
  Choose(0);
  EXPECT_EQ(Message(), kNoBlocks);
  EXPECT_EQ(GameState::IsSaveStatusOK(), 0);
  EXPECT_EQ(GameState::isSaving(), 0);
  EXPECT_FALSE(Exists("banner.bin"));
  Choose(2);
  EXPECT_TRUE(save->isIdle());
  host::NANDSetCheckAnswer(~0u);
}

// A save folder that refuses writes is shown as such, and a failure without
// a message of its own is shown too: none ends its request without a word.
// The player may try again or cancel.
TEST_F(SaveGameTest, AFolderThatRefusesWritesAndEveryOtherFailureAreShown) {
  ScriptArrives();
  // Making the save data.
  host::NANDRefuseChanges(true);
  ASSERT_EQ(GameState::McBootCheck(), 1);
  Settle();
  Choose(0);
  ASSERT_EQ(Message(), kNoFile);
  Choose(3);
  ASSERT_EQ(Message(), kCreateQuestion);
  Choose(0);
  EXPECT_EQ(Message(), kNoAccess);
  EXPECT_FALSE(save->isIdle()) << "the request waits for the player";
  EXPECT_EQ(GameState::isSaving(), 0);
  EXPECT_EQ(GameState::IsSaveStatusOK(), 0);
  Choose(2);
  EXPECT_TRUE(save->isIdle());
  host::NANDRefuseChanges(false);
  CreateSaveData();

  // A checkpoint's save and the player's own: the file keeps its old bytes.
  const std::string before = Read("game1.dat");
  host::NANDRefuseChanges(true);
  for (int autosave : {1, 0}) {
    ASSERT_EQ(save->Save(0, autosave, 0, 0), 1) << autosave;
    Settle();
    Choose(0);
    EXPECT_EQ(Message(), kNoAccess) << autosave;
    EXPECT_EQ(GameState::IsSaveStatusOK(), 0) << autosave;
    Choose(2);
    EXPECT_TRUE(save->isIdle()) << autosave;
    EXPECT_EQ(Word("saved"), 0u) << autosave;
  }
  EXPECT_TRUE(Read("game1.dat") == before) << "game1.dat was changed";
  host::NANDRefuseChanges(false);

  // Failures no other message names: the check's status query and a save's
  // open, each failing as the host's own fault.
  ASSERT_EQ(GameState::McBootCheck(), 1);
  Settle();
  host::NANDInjectResult(NAND_RESULT_FATAL);
  Choose(0);
  EXPECT_EQ(Message(), kFailed);
  EXPECT_EQ(GameState::IsSaveStatusOK(), 0);
  Choose(2);
  EXPECT_TRUE(save->isIdle());

  ASSERT_EQ(save->Save(0, 0, 0, 1), 1);
  Settle();
  host::NANDInjectResult(NAND_RESULT_FATAL);
  Choose(0);
  EXPECT_EQ(Message(), kFailed);
  Choose(1);  // try again: written
  EXPECT_EQ(Message(), kOk);
  Choose(0);
  EXPECT_TRUE(save->isIdle());
  EXPECT_EQ(Word("saved"), 1u);
}

// Making the save data again after its banner was lost keeps the saved
// games, also when the first attempt failed and the player tries again.
TEST_F(SaveGameTest, TryingAgainToMakeTheSaveDataKeepsTheSavedGames) {
  ScriptArrives();
  CreateSaveData();
  GameState::SetProfile("Wren", 0);
  ASSERT_EQ(save->Save(0, 0, 0, 1), 1);
  Settle();
  Choose(0);
  ASSERT_EQ(Message(), kOk);
  Choose(0);
  const std::string game = Read("game1.dat");
  std::filesystem::remove(HostPath("banner.bin"));

  host::NANDSetCheckAnswer(NAND_CHECK_SYS_NOSPACE);
  ASSERT_EQ(GameState::McBootCheck(), 1);
  Settle();
  Choose(0);
  ASSERT_EQ(Message(), kNoFile);
  Choose(3);
  Choose(0);
  ASSERT_EQ(Message(), kNoBlocks);
  host::NANDSetCheckAnswer(~0u);
  Choose(1);  // try again
  EXPECT_EQ(Message(), kOk);
  Choose(0);
  EXPECT_TRUE(save->isIdle());
  EXPECT_TRUE(Exists("banner.bin"));
  EXPECT_TRUE(Read("game1.dat") == game) << "game1.dat was changed";
  EXPECT_EQ(GameState::isSaveUsed(0), 1);
  EXPECT_STREQ(GameState::GetSaveNameString(0), "Wren");
}

// A save whose write finds no save data offers Make it: made, the save goes
// on and writes its game (its callback hears 1); when it cannot be made (no
// room), Cancel ends the save, and its callback hears 0 (it is not left
// waiting for a save that never ends).
TEST_F(SaveGameTest, MakeItOnASaveThatFoundNoSaveDataGoesOnToTheSaveOrEndsIt) {
  ScriptArrives();
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room ? "made" : "no room");
    for (const char* file : {"globals.dat", "game1.dat", "game2.dat", "game3.dat", "game4.dat", "banner.bin"})
      std::filesystem::remove(HostPath(file));
    if (!room) host::NANDSetCheckAnswer(NAND_CHECK_SYS_NOSPACE);
    GameState::SetProfile("Wren", 0);
    ASSERT_EQ(save->Save(0, 0, 0, 1), 1);
    Settle();
    Choose(0);  // save? yes
    ASSERT_EQ(Message(), kNoFile);
    Choose(3);  // make it
    ASSERT_EQ(Message(), kCreateQuestion);
    Choose(0);
    if (room) {
      ASSERT_EQ(Message(), kOk);  // made
      Choose(0);
      ASSERT_EQ(Word("lastcontext"), 0x5CCB86E9u);
      ASSERT_EQ(Message(), kOk);  // saved
      Choose(0);
      EXPECT_TRUE(save->isIdle());
      EXPECT_EQ(Word("saved"), 1u);
      EXPECT_EQ(GameState::isSaveUsed(0), 1);
      EXPECT_STREQ(GameState::GetSaveNameString(0), "Wren");
    } else {
      ASSERT_EQ(Message(), kNoBlocks);
      Choose(2);  // cancel
      EXPECT_TRUE(save->isIdle());
      EXPECT_EQ(Word("saved"), 0u);
      EXPECT_FALSE(Exists("game1.dat"));
    }
  }
  host::NANDSetCheckAnswer(~0u);
}

// A file of the save data lost beside its banner: the boot's check finds it
// missing, the save data is made whole again (only what is missing), and a
// save into the lost slot then succeeds, the other slots' games kept.
TEST_F(SaveGameTest, AFileLostBesideTheBannerIsMadeAgainAtBoot) {
  ScriptArrives();
  CreateSaveData();
  GameState::SetProfile("Wren", 0);
  ASSERT_EQ(save->Save(1, 0, 0, 1), 1);
  Settle();
  Choose(0);
  ASSERT_EQ(Message(), kOk);
  Choose(0);
  const std::string kept = Read("game2.dat");
  const std::string banner = Read("banner.bin");
  for (const char* lost : {"game1.dat", "globals.dat"}) {
    SCOPED_TRACE(lost);
    std::filesystem::remove(HostPath(lost));
    ASSERT_EQ(GameState::McBootCheck(), 1);
    Settle();
    Choose(0);
    EXPECT_EQ(Message(), kNoFile);
    Choose(3);
    ASSERT_EQ(Message(), kCreateQuestion);
    Choose(0);
    EXPECT_EQ(Message(), kOk);
    Choose(0);
    EXPECT_TRUE(save->isIdle());
    EXPECT_TRUE(Exists(lost));
    EXPECT_TRUE(Read("game2.dat") == kept) << "game2.dat was changed";
    EXPECT_TRUE(Read("banner.bin") == banner) << "the banner was made again";
  }
  GameState::SetProfile("Ash", 0);
  ASSERT_EQ(save->Save(0, 0, 0, 1), 1);
  Settle();
  Choose(0);
  EXPECT_EQ(Message(), kOk);
  Choose(0);
  EXPECT_EQ(Word("saved"), 1u);
  EXPECT_STREQ(GameState::GetSaveNameString(0), "Ash");
  EXPECT_STREQ(GameState::GetSaveNameString(1), "Wren");
}

// Where a save starts: the overwrite question for a slot in use, the plain
// one without confirmation, the autosave's own; nothing with autosave off.
TEST_F(SaveGameTest, ASaveAsksByItsKindAndNotAtAllWithAutosaveOff) {
  ScriptArrives();
  CreateSaveData();
  McMgr_Wii::Get()->GetHeaders()[1].used = 1;
  const struct {
    int autosave, noConfirm;
    s32 step;
  } cases[] = {{0, 0, 22}, {0, 1, 20}, {1, 0, 21}};
  for (const auto& c : cases) {
    ASSERT_EQ(save->Save(1, c.autosave, 0, c.noConfirm), 1);
    EXPECT_EQ(save->mnStep, c.step);
    EXPECT_EQ(save->Save(2, 0, 0, 0), 0) << "one request at a time";
    Settle();
    Choose(2);
    EXPECT_TRUE(save->isIdle());
    EXPECT_EQ(Word("saved"), 0u) << "cancelled";
  }
  Run("choosewith", 0);  // no question: ignored
  EXPECT_TRUE(save->isIdle());

  const VM::VarType nil;
  VM::SetVar(Id("saved"), &nil);
  save->mbAutosaveOn = 0;
  EXPECT_EQ(save->Save(1, 0, 0, 0), 0);
  EXPECT_TRUE(save->isIdle());
  EXPECT_EQ(Var("saved")->type, VM::TYPE_USERDATA);
  EXPECT_EQ(Word("saved"), 0u);
}

// A save into a slot whose header this run never read (the list of slots
// not filled: the start's check did not reach its end) reads the headers
// first. A slot that holds a game is asked about as a save over a saved game,
// whatever the kind of save, and left as it is on No; a blank slot, or one
// whose file is gone, gets the save's own question.
TEST_F(SaveGameTest, ASaveIntoASlotNeverReadReadsItFirstAndAsksOverAGame) {
  const std::string wren = SaveWren();
  std::filesystem::remove(HostPath("game3.dat"));
  constexpr u32 kInUse = 0xDB89562E, kAutosave = 0x3A61BE6B;
  const struct {
    const char* what;
    int slot, autosave, noConfirm;
    u32 extra;  // of the question asked
  } cases[] = {
      {"a game, automatic save", 0, 1, 0, kInUse},
      {"a game, unconfirmed save", 0, 0, 1, kInUse},
      {"a blank slot", 1, 1, 0, kAutosave},
      {"a slot whose file is gone", 2, 1, 0, kAutosave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    McMgr_Wii::Get()->ForgetHeaders();
    ASSERT_EQ(save->Save(c.slot, c.autosave, 0, c.noConfirm), 1);
    EXPECT_EQ(save->mnStep, SaveGame::STEP_SAVE_READ_SLOTS);
    Settle();
    EXPECT_EQ(Word("lastkind"), kSaveKind);
    EXPECT_EQ(Word("lastextra"), c.extra);
    Choose(2);
    EXPECT_TRUE(save->isIdle());
    EXPECT_EQ(Word("saved"), 0u);
    EXPECT_TRUE(Read("game1.dat") == wren) << "the saved game was written over";
  }
  // Read once, the slot is known: the next save asks as its kind says.
  ASSERT_EQ(save->Save(1, 1, 0, 0), 1);
  EXPECT_EQ(save->mnStep, SaveGame::STEP_SAVE_ASK_AUTOSAVE);
  Settle();
  Choose(2);
}

// No to a save over a game the game did not know of keeps that game: every
// later save into the slot, an automatic one too, asks again (No lit first
// in the script), and writes nothing until the player says yes; a load of
// that game makes it the game in play, whose automatic saves go on unasked.
TEST_F(SaveGameTest, ASlotRefusedOnceIsAskedAboutAgainUntilThePlayerSaysYes) {
  const std::string wren = SaveWren();
  McMgr_Wii::Get()->ForgetHeaders();  // Wren's game, put there by another program
  GameState::SetProfile("Bob", 0);
  constexpr u32 kInUse = 0xDB89562E;
  const struct {
    const char* what;
    int autosave;
    int answer;       // to the question over Wren
    bool wrenStays;
  } saves[] = {
      {"the checkpoint's automatic save, No", 1, 2, true},
      {"the next automatic save, No", 1, 2, true},
      {"the player's Save game, No", 0, 2, true},
      {"the next automatic save, yes", 1, 0, false},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(save->Save(0, c.autosave, 0, 0), 1);
    Settle();
    EXPECT_EQ(Word("lastkind"), kSaveKind);
    EXPECT_EQ(Word("lastextra"), kInUse) << "asked over Wren's game";
    Choose(c.answer);
    if (c.answer == 0) Choose(0);  // the result
    EXPECT_TRUE(save->isIdle());
    EXPECT_EQ(Read("game1.dat") == wren, c.wrenStays);
  }
  // Bob's now: his automatic saves go on unasked.
  ASSERT_EQ(save->Save(0, 1, 0, 0), 1);
  EXPECT_EQ(save->mnStep, SaveGame::STEP_SAVE_ASK_AUTOSAVE);
  Settle();
  Choose(2);

  // Refused, then loaded: the game loaded is the one in play.
  std::ofstream(HostPath("game1.dat"), std::ios::binary | std::ios::trunc) << wren;
  McMgr_Wii::Get()->ForgetHeaders();
  ASSERT_EQ(save->Save(0, 1, 0, 0), 1);
  Settle();
  ASSERT_EQ(Word("lastextra"), kInUse);
  Choose(2);
  ASSERT_EQ(save->Load(0, 0), 1);
  Settle();
  Choose(0);
  Choose(0);
  ASSERT_EQ(save->mbLoaded, 1);
  Choose(0);
  ASSERT_TRUE(save->isIdle());
  ASSERT_EQ(save->Save(0, 1, 0, 0), 1);
  EXPECT_EQ(save->mnStep, SaveGame::STEP_SAVE_ASK_AUTOSAVE);
  Settle();
  Choose(2);
}

// A save whose read of the slots' headers cannot start (the flash-memory
// manager busy with another's work) ends, and its caller hears that nothing
// was saved instead of waiting for ever.
TEST_F(SaveGameTest, ASaveWhoseHeaderReadCannotStartTellsItsCaller) {
  ScriptArrives();
  CreateSaveData();
  McMgr_Wii::Get()->ForgetHeaders();
  ASSERT_EQ(McMgr_Wii::Get()->LoadHeaders([](int, void*) {}, nullptr), 1);  // not this machine's
  ASSERT_EQ(Word("saved"), 0xFFFFFFFFu);
  ASSERT_EQ(save->Save(0, 1, 0, 0), 1);
  ASSERT_EQ(save->mnStep, SaveGame::STEP_SAVE_READ_SLOTS);
  GameState::Update(&input, 1.0f / 60);
  EXPECT_TRUE(save->isIdle());
  EXPECT_EQ(Word("saved"), 0u);
}

// "doaction" chooses by truncation, cancels with 2 and 5, and is ignored
// while the flash memory works for the question.
TEST_F(SaveGameTest, TheScriptsAnswerMovesTheMachineOnlyWhenItMay) {
  ScriptArrives();
  CreateSaveData();
  ASSERT_EQ(save->Save(0, 0, 0, 0), 1);
  Settle();
  Run("choose", 0.7f);  // option 0: write
  EXPECT_EQ(save->mnStep, 23);
  Frame();  // the write starts
  ASSERT_EQ(save->mbWaitingOnFlash, 1);
  const s32 step = save->mnStep;
  Run("choose", 2.9f);
  EXPECT_EQ(save->mnStep, step) << "the save's buffer is still being written";
  EXPECT_EQ(save->mnStatus, 0);
  Settle();
  EXPECT_EQ(Message(), kOk);
  Run("choose", 2.9f);
  EXPECT_EQ(save->mnStatus, 1);
  Settle();
  EXPECT_TRUE(save->isIdle());
  EXPECT_EQ(Word("saved"), 0u);

  ASSERT_EQ(GameState::McBootCheck(), 1);
  Settle();
  Run("choose", -0.5f);  // option 0
  EXPECT_EQ(save->mnStep, 41);
  Settle();
  EXPECT_EQ(Message(), kOk) << "the save data is there";
  // Creating it again with a flag that is no Boolean: the old data goes first.
  const char* again = "function again() savegame:doaction(3, \"yes\") end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(again, static_cast<int>(std::strlen(again)), "again.ds"), 1);
  Run("again");
  EXPECT_EQ(save->mbActionFlag, 1);
  Settle();
  EXPECT_EQ(Message(), 0xF0DDEB17u) << "the question of making the save data again";
  Choose(0);
  EXPECT_EQ(Message(), 0xCCF10BE4u) << "deleted";
  EXPECT_FALSE(Exists("banner.bin"));
  Choose(0);
  EXPECT_EQ(Message(), kOk);
  EXPECT_TRUE(Exists("banner.bin"));
  Choose(0);
  EXPECT_TRUE(save->isIdle());
}

TEST_F(SaveGameTest, NothingMovesBeforeTheScriptIsReadyOrWhileUpdatesAreOff) {
  ASSERT_EQ(GameState::McBootCheck(), 1);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(save->mnState, SaveGame::STATE_BOOT_CHECK);
  EXPECT_EQ(save->mnStep, 40);
  ScriptArrives();
  const char* off = "function off() savegame:allowupdates(false) end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(off, static_cast<int>(std::strlen(off)), "off.ds"), 1);
  Run("off");
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(save->mnStep, 40);
  EXPECT_EQ(Number("updates"), 0.0f);
  save->mbUpdatesAllowed = 1;
  Settle();
  EXPECT_EQ(Message(), kChecking);
  EXPECT_GT(Number("updates"), 0.0f);
}

// The class savegame's queries.
TEST_F(SaveGameTest, TheScriptClassAnswersItsQueries) {
  ScriptArrives();
  const char* script =
      "function queries()\n"
      "  size = savegame:getsavesize()\n"
      "  progress = savegame:getprogress()\n"
      "  ingame = savegame:useingameprofiles()\n"
      "  autosave = savegame:isautosaveon()\n"
      "  savegame:setautosave(false)\n"
      "  savegame:setdeletecb(profilesdone, 1)\n"
      "end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(script, static_cast<int>(std::strlen(script)), "queries.ds"), 1);
  VM::VMObject* before = save->mpDeleteCB;
  Run("queries");
  EXPECT_EQ(Number("size"), 5.0f);
  EXPECT_EQ(Word("ingame"), 1u);
  EXPECT_EQ(Word("autosave"), 1u);
  EXPECT_EQ(save->mbAutosaveOn, 0);
  EXPECT_EQ(save->mpDeleteCB, before) << "three arguments change nothing";

  // A check refused while a request runs tells the load-profiles callback.
  ASSERT_EQ(save->BootCheck(), 1);
  EXPECT_EQ(save->CheckGames(0, 1), 0);
  EXPECT_EQ(Word("profiles"), Id("Failed"));
}

}  // namespace
