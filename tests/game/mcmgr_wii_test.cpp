// The flash-memory save manager over a folder of the host, its requests
// completed by hand and its results injected.
#include "game/mcmgr_wii.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/gamestate.h"
#include "game/savefile.h"
#include "core/descmgr.h"
#include "host/nandbanner.h"
#include "tests/game/savefixture.h"
#include "tools/discwriter/tplwriter.h"

namespace {

using save_test::SaveFixture;

constexpr u32 kGameSize = sizeof(GameSavePayload);
constexpr u32 kGlobalsSize = sizeof(GlobalSavePayload);
const char* const kFiles[] = {"globals.dat", "game1.dat", "game2.dat", "game3.dat", "game4.dat", "banner.bin"};

struct Reports {
  std::vector<int> codes;
  static void Record(int code, void* user) { static_cast<Reports*>(user)->codes.push_back(code); }
  bool Ended() const { return !codes.empty() && codes.back() != MC_RESULT_CREATING; }
};

class McMgrTest : public SaveFixture {
 protected:
  McMgr_Wii* mgr = nullptr;
  Reports reports;
  void SetUp() override {
    SaveFixture::SetUp();
    mgr = McMgr_Wii::Get();
  }
  // Frames until the operation has reported its end; the frames it took.
  int Finish(int limit = 400) {
    int frames = 0;
    while (!reports.Ended() && frames < limit) {
      FlashFrame();
      ++frames;
    }
    EXPECT_TRUE(reports.Ended()) << "no end after " << limit << " frames";
    EXPECT_TRUE(mgr->isIdle());
    return frames;
  }
  int Code() const { return reports.codes.empty() ? -1 : reports.codes.back(); }
  void Reserve() {
    ASSERT_EQ(mgr->ReserveSpace(kGameSize, kGlobalsSize, Reports::Record, &reports), 1);
    Finish();
    ASSERT_EQ(Code(), MC_RESULT_OK);
    reports.codes.clear();
  }
};

TEST_F(McMgrTest, TheSpaceNeededForTheGamesPayloads) {
  EXPECT_EQ(McMgr_Wii::GetNeededFsBlocks(kGameSize, kGlobalsSize), 37u);
  EXPECT_EQ(McMgr_Wii::GetNeededUserBlockSize(kGameSize, kGlobalsSize), 5u);
  EXPECT_EQ(McMgr_Wii::GetNeededFsBlocks(131104, kGlobalsSize), 41u);
  EXPECT_EQ(McMgr_Wii::GetNeededUserBlockSize(131104, kGlobalsSize), 6u);
}

// Reserving the save data: the space is checked (reported as 11), then the
// six files are made whole in "/tmp" and moved home, the banner last, so
// that the banner exists only beside every other file.
TEST_F(McMgrTest, ReservingMakesEveryFileWholeAndTheBannerLast) {
  ASSERT_EQ(mgr->ReserveSpace(kGameSize, kGlobalsSize, Reports::Record, &reports), 1);
  EXPECT_EQ(mgr->LoadHeaders(Reports::Record, &reports), 0) << "one operation at a time";
  for (int frame = 0; frame < 400 && !reports.Ended(); ++frame) {
    FlashFrame();
    if (Exists("banner.bin")) {
      for (const char* file : kFiles) EXPECT_TRUE(Exists(file)) << file << " missing beside the banner";
    }
    if (!Exists("banner.bin")) {
      EXPECT_EQ(mgr->GetPercentageDone(), 0.0f);
    }
  }
  EXPECT_EQ(reports.codes, (std::vector<int>{MC_RESULT_CREATING, MC_RESULT_OK}));
  EXPECT_EQ(mgr->GetPercentageDone(), 1.0f);

  const std::string game = Read("game2.dat");
  ASSERT_EQ(game.size(), kGameSize);
  SaveGameHdr blank;
  SaveGameHdr_Init(&blank);
  EXPECT_EQ(std::memcmp(game.data(), &blank, sizeof blank), 0);
  EXPECT_EQ(game.find_first_not_of('\xDD', sizeof blank), std::string::npos);
  EXPECT_EQ(Read("globals.dat"), std::string(kGlobalsSize, '\xDD'));
  const std::string banner = Read("banner.bin");
  ASSERT_EQ(banner.size(), sizeof(NANDBanner));
  EXPECT_EQ(banner.substr(0, 4), "WIBN");
  EXPECT_TRUE(std::filesystem::is_empty(mRoot + "/tmp"));

  // Once there, the save data is found and nothing is made again.
  reports.codes.clear();
  Write("game1.dat", "kept");
  ASSERT_EQ(mgr->ReserveSpace(kGameSize, kGlobalsSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(reports.codes, std::vector<int>{MC_RESULT_TITLE_EXISTS});
  EXPECT_EQ(Read("game1.dat"), "kept");
  reports.codes.clear();
  ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_TITLE_EXISTS);

  // Deleting the title removes every file, the banner first.
  reports.codes.clear();
  ASSERT_EQ(mgr->DeleteTitle(Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_OK);
  for (const char* file : kFiles) EXPECT_FALSE(Exists(file)) << file;
  reports.codes.clear();
  ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_NOFILE);
}

// Save data that lost its banner: the banner and whatever else is missing
// are made again; the files there are kept (they are whole: a file reaches
// home only whole), and the space check asks only for the new files.
TEST_F(McMgrTest, ALostBannerIsMadeAgainAndTheFilesThereAreKept) {
  Reserve();
  std::string game = Read("game1.dat");
  game[1000] = 'G';
  Write("game1.dat", game);
  std::filesystem::remove(HostPath("banner.bin"));
  std::filesystem::remove(HostPath("game3.dat"));
  // Room for exactly what is there and what is missing: the globals file and
  // three games (1 + 3 x 8 blocks), game3.dat (8) and the banner (4).
  struct Allowance {
    Allowance() { host::NANDSetAllowance(37, 32); }
    ~Allowance() { host::NANDSetAllowance(1024, 32); }
  } allowance;
  mgr->GetHeaders()[0].used = 1;
  mgr->GetHeaders()[2].used = 1;

  ASSERT_EQ(mgr->ReserveSpace(kGameSize, kGlobalsSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(reports.codes, (std::vector<int>{MC_RESULT_CREATING, MC_RESULT_OK}));
  EXPECT_EQ(mgr->GetPercentageDone(), 1.0f);
  EXPECT_TRUE(Read("game1.dat") == game) << "game1.dat was changed";
  EXPECT_EQ(Read("game3.dat").size(), kGameSize);
  EXPECT_EQ(Read("banner.bin").size(), sizeof(NANDBanner));
  EXPECT_EQ(mgr->GetHeaders()[0].used.get(), 1u) << "a kept game keeps its header";
  EXPECT_EQ(mgr->GetHeaders()[2].used.get(), 0u) << "a file made blank has the blank header";
  EXPECT_TRUE(std::filesystem::is_empty(mRoot + "/tmp"));
}

// A game file lost beside its banner: the plain check (a save's) still
// looks at the banner alone, the boot's check finds the slot missing, and
// reserving makes that file alone again, the space check asking for it only.
TEST_F(McMgrTest, AGameFileLostBesideItsBannerIsFoundAndMadeAgainAlone) {
  Reserve();
  std::string marked = Read("game2.dat");
  marked[1000] = 'G';
  Write("game2.dat", marked);
  const std::string kept = Read("game2.dat");
  const std::string banner = Read("banner.bin");
  std::filesystem::remove(HostPath("game3.dat"));
  for (bool everyFile : {false, true}) {
    reports.codes.clear();
    ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports, everyFile), 1);
    Finish();
    EXPECT_EQ(Code(), everyFile ? MC_RESULT_NOFILE : MC_RESULT_TITLE_EXISTS) << everyFile;
  }
  EXPECT_EQ(mgr->FailedSlot(), 2);
  std::vector<u8> game(kGameSize, 0x5A);
  reports.codes.clear();
  ASSERT_EQ(mgr->Save(2, game.data(), kGameSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_NOFILE) << "a save needs its file";

  // Room for exactly what is there and game3.dat (8 blocks).
  struct Allowance {
    Allowance() { host::NANDSetAllowance(37, 32); }
    ~Allowance() { host::NANDSetAllowance(1024, 32); }
  } allowance;
  reports.codes.clear();
  ASSERT_EQ(mgr->ReserveSpace(kGameSize, kGlobalsSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(reports.codes, (std::vector<int>{MC_RESULT_CREATING, MC_RESULT_OK}));
  EXPECT_EQ(mgr->GetPercentageDone(), 1.0f);
  EXPECT_EQ(Read("game3.dat").size(), kGameSize);
  EXPECT_TRUE(Read("game2.dat") == kept) << "game2.dat was changed";
  EXPECT_TRUE(Read("banner.bin") == banner) << "the banner was made again";
  EXPECT_TRUE(std::filesystem::is_empty(mRoot + "/tmp"));
  reports.codes.clear();
  ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports, true), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_TITLE_EXISTS);
  reports.codes.clear();
  ASSERT_EQ(mgr->Save(2, game.data(), kGameSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_OK);
}

// The boot's check given the globals' size reads globals.dat whole: one cut
// short or empty is damaged (1, no failed slot), and is left as it is; a
// whole one, or a check given no size, finds the save data there.
TEST_F(McMgrTest, TheBootsCheckFindsACutOrEmptyGlobalsFileDamaged) {
  Reserve();
  const std::string whole = Read("globals.dat");
  const struct {
    const char* what;
    size_t bytes;
    unsigned checkedSize;
    int code;
  } cases[] = {
      {"whole", kGlobalsSize, kGlobalsSize, MC_RESULT_TITLE_EXISTS},
      {"cut short", 100, kGlobalsSize, MC_RESULT_DATA},
      {"empty", 0, kGlobalsSize, MC_RESULT_DATA},
      {"empty, no size given", 0, 0, MC_RESULT_TITLE_EXISTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string contents = whole.substr(0, c.bytes);
    Write("globals.dat", contents);
    reports.codes.clear();
    ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports, true, c.checkedSize), 1);
    Finish();
    EXPECT_EQ(Code(), c.code);
    if (c.code == MC_RESULT_DATA) {
      EXPECT_EQ(mgr->FailedSlot(), McMgr_Wii::kNoSlot);
    }
    EXPECT_TRUE(Read("globals.dat") == contents) << "the check changed the file";
  }
}

// What the boot's check finds in place of a file beside the banner: none,
// or a folder of the host under its name (which is no file of flash memory,
// and is named in the log), is a missing file. The failed slot is then the
// game file's, or none for globals.dat, never an earlier loss's; a load of
// a globals.dat that is not there says none too.
TEST_F(McMgrTest, AFileOrAFolderInItsPlaceIsMissingWithItsOwnSlot) {
  Reserve();
  const struct {
    const char* file;
    bool folder;
    u8 slot;
  } cases[] = {
      {"game3.dat", false, 2},
      {"globals.dat", false, McMgr_Wii::kNoSlot},
      {"game2.dat", true, 1},
      {"globals.dat", true, McMgr_Wii::kNoSlot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.folder ? " as a folder" : " removed"));
    const std::string kept = Read(c.file);
    std::filesystem::remove(HostPath(c.file));
    if (c.folder) std::filesystem::create_directory(HostPath(c.file));
    reports.codes.clear();
    testing::internal::CaptureStderr();
    ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports, true), 1);
    Finish();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Code(), MC_RESULT_NOFILE);
    EXPECT_EQ(mgr->FailedSlot(), c.slot);
    const std::string folder = std::string("NAND: status of \"/save/") + c.file + "\": the host holds a folder there";
    EXPECT_EQ(log.find(folder) != std::string::npos, c.folder) << log;
    std::filesystem::remove(HostPath(c.file));
    Write(c.file, kept);
  }
  std::vector<u8> game(kGameSize), globals(kGlobalsSize);
  std::filesystem::remove(HostPath("game4.dat"));
  reports.codes.clear();
  ASSERT_EQ(mgr->Load(3, game.data(), kGameSize, Reports::Record, &reports), 1);
  Finish();
  ASSERT_EQ(mgr->FailedSlot(), 3);
  std::filesystem::remove(HostPath("globals.dat"));
  reports.codes.clear();
  ASSERT_EQ(mgr->LoadGlobalFile(globals.data(), kGlobalsSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_NOFILE);
  EXPECT_EQ(mgr->FailedSlot(), McMgr_Wii::kNoSlot);
}

// The space check's answer bits, and its failures, give the codes the save
// game shows; nothing is created then.
TEST_F(McMgrTest, TooLittleSpaceIsReportedByItsKind) {
  const struct {
    u32 answer;
    int code;
  } cases[] = {
      {NAND_CHECK_SYS_NOSPACE, MC_RESULT_SYS_NOSPACE},
      {NAND_CHECK_HOME_NOSPACE, MC_RESULT_HOME_NOSPACE},
      {NAND_CHECK_HOME_NOINODE, MC_RESULT_NOINODE},
      {NAND_CHECK_SYS_NOINODE | NAND_CHECK_HOME_NOSPACE, MC_RESULT_HOME_NOSPACE},
      {NAND_CHECK_SYS_NOINODE, MC_RESULT_NOINODE},
  };
  for (const auto& c : cases) {
    reports.codes.clear();
    host::NANDSetCheckAnswer(c.answer);
    ASSERT_EQ(mgr->ReserveSpace(kGameSize, kGlobalsSize, Reports::Record, &reports), 1);
    Finish();
    EXPECT_EQ(reports.codes, std::vector<int>{c.code}) << c.answer;
    EXPECT_FALSE(Exists("globals.dat"));
  }
  host::NANDSetCheckAnswer(~0u);
}

TEST_F(McMgrTest, ASaveAndALoadMoveTheWholeFile) {
  Reserve();
  std::vector<u8> out(kGameSize), in(kGameSize, 0);
  for (u32 i = 0; i < kGameSize; ++i) out[i] = static_cast<u8>(i * 7);
  ASSERT_EQ(mgr->Save(2, out.data(), kGameSize, Reports::Record, &reports), 1);
  Finish();
  ASSERT_EQ(Code(), MC_RESULT_OK);
  reports.codes.clear();
  ASSERT_EQ(mgr->Load(2, in.data(), kGameSize, Reports::Record, &reports), 1);
  Finish();
  ASSERT_EQ(Code(), MC_RESULT_OK);
  EXPECT_EQ(in, out);

  std::vector<u8> globals(kGlobalsSize, 0x42), back(kGlobalsSize);
  reports.codes.clear();
  ASSERT_EQ(mgr->SaveGlobalFile(globals.data(), kGlobalsSize, Reports::Record, &reports), 1);
  Finish();
  reports.codes.clear();
  ASSERT_EQ(mgr->LoadGlobalFile(back.data(), kGlobalsSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_OK);
  EXPECT_EQ(back, globals);
}

// Failures of a load, by what the flash memory did.
TEST_F(McMgrTest, ALoadReportsAMissingFileAShortReadAndCorruption) {
  Reserve();
  std::vector<u8> buffer(kGameSize);
  std::filesystem::remove(HostPath("game3.dat"));
  ASSERT_EQ(mgr->Load(2, buffer.data(), kGameSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_NOFILE);
  EXPECT_EQ(mgr->FailedSlot(), 2);

  // Open, then a read of 100 bytes instead of the whole file.
  reports.codes.clear();
  ASSERT_EQ(mgr->Load(1, buffer.data(), kGameSize, Reports::Record, &reports), 1);
  FlashFrame();  // the path
  FlashFrame();  // the open
  host::NANDInjectResult(100);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_DATA);
  EXPECT_EQ(mgr->FailedSlot(), 1);

  reports.codes.clear();
  host::NANDInjectResult(NAND_RESULT_CORRUPT);
  ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_CORRUPT);
}

// A busy file system is asked again next frame, three times in all.
TEST_F(McMgrTest, BusyIsTriedAgainThreeTimes) {
  Reserve();
  ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports), 1);
  const int quiet = Finish();
  EXPECT_EQ(Code(), MC_RESULT_TITLE_EXISTS);

  reports.codes.clear();
  host::NANDInjectResult(NAND_RESULT_BUSY);
  ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports), 1);
  EXPECT_EQ(Finish(), quiet + 1) << "busy once costs one frame";
  EXPECT_EQ(Code(), MC_RESULT_TITLE_EXISTS);

  reports.codes.clear();
  host::NANDInjectResult(NAND_RESULT_BUSY, 3);
  ASSERT_EQ(mgr->CheckSavedTitle(Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_BUSY);

  // The same for a write in the middle of a save.
  std::vector<u8> payload(kGameSize, 1);
  reports.codes.clear();
  ASSERT_EQ(mgr->Save(0, payload.data(), kGameSize, Reports::Record, &reports), 1);
  host::NANDInjectResult(NAND_RESULT_BUSY, 3);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_BUSY);
  EXPECT_EQ(Read("game1.dat").substr(sizeof(SaveGameHdr), 4), "\xDD\xDD\xDD\xDD") << "nothing was written";
}

// Reading the headers stops at the first missing slot; the headers read
// before it are filled, and a name without its terminator gets one.
TEST_F(McMgrTest, HeadersAreReadUpToTheFirstMissingSlotAndMadeSafeToShow) {
  Reserve();
  std::string game1 = Read("game1.dat");
  SaveGameHdr header;
  SaveGameHdr_Init(&header);
  std::memcpy(header.name, "ABCDEFGHIJKL", 12);
  header.used = 1;
  std::memcpy(game1.data(), &header, sizeof header);
  Write("game1.dat", game1);
  std::filesystem::remove(HostPath("game3.dat"));

  ASSERT_EQ(mgr->LoadHeaders(Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_NOFILE);
  EXPECT_EQ(mgr->FailedSlot(), 2);
  EXPECT_EQ(mgr->GetHeaders()[0].used.get(), 1u);
  EXPECT_STREQ(mgr->GetHeaders()[0].name, "ABCDEFGHIJK");
}

// The `used` word is outside the checksum: only the header an empty slot is
// made with shows the slot as empty; a header damaged to say "empty" over a
// game (zeroed, say) shows a game, which its load then finds damaged.
TEST_F(McMgrTest, OnlyAnEmptySlotsOwnHeaderShowsTheSlotAsEmpty) {
  Reserve();
  const std::string blank = Read("game1.dat");
  std::string zeroed = blank;
  std::memset(zeroed.data(), 0, sizeof(SaveGameHdr));
  std::string renamed = blank;
  renamed[offsetof(SaveGameHdr, name)] = 'Z';
  Write("game2.dat", zeroed);
  Write("game3.dat", renamed);

  ASSERT_EQ(mgr->LoadHeaders(Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_OK);
  const u32 expected[] = {0, 1, 1, 0};
  for (u32 slot = 0; slot < 4; ++slot) EXPECT_EQ(mgr->GetHeaders()[slot].used.get(), expected[slot]) << slot;
}

// A folder that refuses to be written is reported by its own code, whatever
// the operation asked: not as damaged data, nor as "any other failure". The
// files stay as they were and can still be read.
TEST_F(McMgrTest, AFolderThatRefusesWritesIsReportedAsSuch) {
  Reserve();
  const std::string before = Read("game2.dat");
  std::vector<u8> payload(kGameSize, 0x5A);
  host::NANDRefuseChanges(true);
  const struct {
    const char* what;
    std::function<int()> start;
  } cases[] = {
      {"save", [&] { return mgr->Save(1, payload.data(), kGameSize, Reports::Record, &reports); }},
      {"globals save", [&] { return mgr->SaveGlobalFile(payload.data(), kGlobalsSize, Reports::Record, &reports); }},
      {"rewrite blank", [&] { return mgr->ReformatGameFile(1, kGameSize, Reports::Record, &reports); }},
      {"delete", [&] { return mgr->DeleteTitle(Reports::Record, &reports); }},
  };
  for (const auto& c : cases) {
    reports.codes.clear();
    ASSERT_EQ(c.start(), 1) << c.what;
    Finish();
    EXPECT_EQ(Code(), MC_RESULT_ACCESS) << c.what;
  }
  EXPECT_TRUE(Read("game2.dat") == before) << "game2.dat was changed";
  for (const char* file : kFiles) EXPECT_TRUE(Exists(file)) << file;

  std::vector<u8> back(kGameSize);
  reports.codes.clear();
  ASSERT_EQ(mgr->Load(1, back.data(), kGameSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_OK);

  // Making the save data in it: the space check passes, the first file is refused.
  std::filesystem::remove(HostPath("banner.bin"));
  reports.codes.clear();
  ASSERT_EQ(mgr->ReserveSpace(kGameSize, kGlobalsSize, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_ACCESS);
  EXPECT_FALSE(Exists("banner.bin"));
}

// A write that fails, on a host disk with no space left or otherwise, is
// reported as a failed write (never as damaged data, which only a read
// finds): a file is replaced whole or not at all, so every file holds what
// it held. Each write's temporary file is a link to where writing fails.
TEST_F(McMgrTest, AFailedWriteIsReportedAsSuchAndChangesNoFile) {
  Reserve();
  std::vector<std::string> before;
  for (const char* file : kFiles) before.push_back(Read(file));
  std::vector<u8> payload(kGameSize, 0x5A);
  const struct {
    const char* target;
    int code;
  } failures[] = {{"/dev/full", MC_RESULT_WRITE_NOSPACE}, {"/", MC_RESULT_WRITE_FAILED}};
  const struct {
    const char* what;
    std::function<int()> start;
  } writes[] = {
      {"save", [&] { return mgr->Save(1, payload.data(), kGameSize, Reports::Record, &reports); }},
      {"globals save", [&] { return mgr->SaveGlobalFile(payload.data(), kGlobalsSize, Reports::Record, &reports); }},
  };
  for (const auto& failure : failures) {
    for (const auto& write : writes) {
      for (const char* file : kFiles) {
        std::filesystem::create_symlink(failure.target, HostPath(std::string(".") + file + ".part"));
      }
      reports.codes.clear();
      ASSERT_EQ(write.start(), 1) << write.what;
      Finish();
      EXPECT_EQ(Code(), failure.code) << write.what << " to " << failure.target;
      for (const char* file : kFiles) std::filesystem::remove(HostPath(std::string(".") + file + ".part"));
    }
  }
  for (size_t i = 0; i < std::size(kFiles); ++i) EXPECT_TRUE(Read(kFiles[i]) == before[i]) << kFiles[i];
}

// A save only writes over a file that the save data's creation made.
TEST_F(McMgrTest, ASaveNeedsItsFileAndOneOfTheFourSlots) {
  std::vector<u8> buffer(16);
  ASSERT_EQ(mgr->Save(0, buffer.data(), 16, Reports::Record, &reports), 1);
  Finish();
  EXPECT_EQ(Code(), MC_RESULT_NOFILE) << "no save data: the file to write is missing";
  EXPECT_EQ(mgr->Load(4, buffer.data(), 16, Reports::Record, &reports), 0) << "only four slots";
}

// The banner: the "mcmgr_wii" record's icons over the pictures of the two
// texture files, each copied whole to its place; an icon count beyond eight
// copies eight.
TEST_F(McMgrTest, TheBannerCarriesTheTextureFilesPicturesAndTheIconSpeeds) {
  DescMgr::Create(DescMgr::kGameHeapSize);
  ASSERT_TRUE(McMgr_WiiDesc_Register());
  auto picture = [](u32 w, u32 h, u8 shade) {
    discwriter::Image image;
    image.width = w;
    image.height = h;
    image.rgba.assign(size_t{w} * h * 4, shade);
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
  };
  auto arrive = [](const std::vector<u8>& bytes, void (*ready)(Database*, void*, u32, void*), McMgr_Wii* mgr) {
    void* file = _Mem_Alloc(static_cast<u32>(bytes.size()));
    std::memcpy(file, bytes.data(), bytes.size());
    ready(nullptr, file, static_cast<u32>(bytes.size()), mgr);
  };
  // The record's speed is a word read from text as its name id; two bits of
  // it are each icon's code.
  const struct {
    const char* count;
    const char* speed;
    u32 icons;  // pictures in the icon file
    u32 copied;
  } cases[] = {{"1", "quick", 1, 1}, {"3", "steady", 3, 3}, {"8", "brisk", 8, 8}, {"12", "quick", 8, 8}};
  for (const auto& c : cases) {
    const std::string record = std::string("<misc icon_count=\"") + c.count + "\" icon_speed=\"" + c.speed + "\"/>";
    const std::string text = "<descriptors><mcmgr_wii name=\"mcmgr_wii\">" + record + "</mcmgr_wii></descriptors>\n";
    u32 speeds = 0;
    for (u32 i = 0; i < c.copied; ++i) speeds |= (save_test::Id(c.speed) & 3u) << (2 * i);
    std::vector<char> buffer(text.begin(), text.end());
    ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "banner.ddf"), 1);
    std::vector<discwriter::Image> icons;
    for (u32 i = 0; i < c.icons; ++i) icons.push_back(picture(48, 48, static_cast<u8>(0x20 + 0x10 * i)));
    arrive(discwriter::TplBytes({picture(192, 64, 0x80)}), McMgr_Wii::BannerTPLReady, mgr);
    arrive(discwriter::TplBytes(icons), McMgr_Wii::IconTPLReady, mgr);
    std::vector<u8> block(sizeof(NANDBanner) + 64, 0xEE);  // 64 bytes beyond it stay untouched
    mgr->SetupBannerData(block.data());
    const auto* banner = reinterpret_cast<const NANDBanner*>(block.data());
    EXPECT_EQ(std::string(banner->signature, 4), "WIBN") << record;
    EXPECT_EQ(banner->iconSpeed.get(), speeds) << record;
    EXPECT_NE(banner->bannerImage[0], 0) << record;
    for (u32 i = 0; i < NAND_BANNER_ICON_MAX; ++i) {
      const bool copied = i < c.copied;
      EXPECT_EQ(banner->iconImages[i][100] != 0, copied) << record << " icon " << i;
    }
    EXPECT_EQ(block[sizeof(NANDBanner) + 63], 0xEE);
    DescMgr::Flush(1);
  }
  DescMgr::Destroy();
}

}  // namespace
