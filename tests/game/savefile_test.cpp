/*
 * Builds save files and a banner in plain memory and checks their bytes, with no flash manager or
 * script machine running. A game file starts with its header, and the checksum kept there covers
 * only the bytes after it. Sealing ties that checksum to one slot, and opening turns it back and
 * mends the header in place. The order is therefore checksum, seal, open, and each open that may
 * change the bytes works on a copy.
 */
#include "game/savefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/crc32.h"
#include "game/gamestate.h"

namespace {

// Skips the header because the checksum is stored there: storing, sealing or mending it leaves
// this value as it was.
u32 PayloadCrc(const std::vector<u8>& file) {
  return Halvoran::Crc32(file.data() + sizeof(SaveGameHdr), static_cast<u32>(file.size() - sizeof(SaveGameHdr)), false)
      .Value();
}

SaveGameHdr* Header(std::vector<u8>& file) { return reinterpret_cast<SaveGameHdr*>(file.data()); }

TEST(SaveFile, BlankFilesAreTheFillByteWithAFreshHeaderOverAGameFile) {
  std::vector<u8> game(sizeof(GameSavePayload)), globals(sizeof(GlobalSavePayload));
  SaveFile_FillBlank(game.data(), static_cast<u32>(game.size()), true);
  SaveFile_FillBlank(globals.data(), static_cast<u32>(globals.size()), false);
  SaveGameHdr fresh;
  SaveGameHdr_Init(&fresh);
  // Compares raw bytes, so the blank file's header must match a fresh one in every field, not just
  // those checked below.
  EXPECT_EQ(std::memcmp(game.data(), &fresh, sizeof fresh), 0);
  EXPECT_EQ(Header(game)->used.get(), 0u);
  EXPECT_EQ(Header(game)->clock.year.get(), 2004);
  EXPECT_EQ(Header(game)->clock.month.get(), 11);
  for (size_t i = sizeof(SaveGameHdr); i < game.size(); ++i) ASSERT_EQ(game[i], 0xDD) << i;
  for (u8 byte : globals) ASSERT_EQ(byte, 0xDD);

  char name[16];
  // Slots count from 0 and file names from 1, so slot 3 is game4.dat and slot 4 is out of range.
  EXPECT_TRUE(SaveFile_GameFileName(3, name));
  EXPECT_STREQ(name, "game4.dat");
  EXPECT_FALSE(SaveFile_GameFileName(4, name));
}

// A sealed payload opens in its own slot with the checksum the game state
// checks, in no other; a file cut short does not open; a damaged header is
// mended.
TEST(SaveFile, AGameFileOpensWholeWithItsChecksumOnlyInItsOwnSlot) {
  std::vector<u8> saved(sizeof(GameSavePayload), 0x5A);
  SaveGameHdr_Init(Header(saved));
  Header(saved)->used = 1;
  std::memcpy(Header(saved)->name, "Ada", 4);
  Header(saved)->checksum = PayloadCrc(saved);
  SaveFile_SealForSlot(Header(saved), 1);
  // The stored value no longer matches the payload, so a sealed file cannot pass the check until
  // it is opened.
  EXPECT_NE(Header(saved)->checksum.get(), PayloadCrc(saved));

  for (u32 slot = 0; slot < SAVEFILE_SLOTS; ++slot) {
    std::vector<u8> file = saved;
    // Opening succeeds in a wrong slot too; only the checksum it leaves behind tells the slots
    // apart.
    ASSERT_TRUE(SaveFile_OpenGameFile(file.data(), static_cast<u32>(file.size()), slot));
    EXPECT_EQ(Header(file)->checksum.get() == PayloadCrc(file), slot == 1) << "slot " << slot;
  }
  std::vector<u8> file = saved;
  EXPECT_FALSE(SaveFile_OpenGameFile(file.data(), static_cast<u32>(file.size() - 32), 1));
  EXPECT_FALSE(SaveFile_OpenGameFile(file.data(), static_cast<u32>(file.size()), 4));
  Header(file)->clock.month = 13;
  EXPECT_TRUE(SaveFile_OpenGameFile(file.data(), static_cast<u32>(file.size()), 1));
  EXPECT_EQ(Header(file)->clock.month.get(), 11) << "the blank header's month";
}

TEST(SaveFile, AHeaderFromFlashIsMadeSafeToShow) {
  struct Case {
    const char* what;
    void (*damage)(SaveGameHdr*);
    bool sound;
  };
  const Case cases[] = {
      {"fresh", [](SaveGameHdr*) {}, true},
      {"eleven characters", [](SaveGameHdr* h) { std::memcpy(h->name, "ABCDEFGHIJK", 12); }, true},
      {"a name without its zero", [](SaveGameHdr* h) { std::memset(h->name, 'A', 12); }, false},
      {"month 0", [](SaveGameHdr* h) { h->clock.month = 0; }, false},
      {"hour 24", [](SaveGameHdr* h) { h->clock.hour = 24; }, false},
      {"weekday -1", [](SaveGameHdr* h) { h->clock.dayOfWeek = -1; }, false},
  };
  for (const Case& c : cases) {
    SaveGameHdr header;
    SaveGameHdr_Init(&header);
    c.damage(&header);
    // The check reports whether the header came in sound and also repairs it, so the two checks
    // below hold for the damaged cases as well.
    EXPECT_EQ(SaveGameHdr_Check(&header), c.sound) << c.what;
    EXPECT_LT(strnlen(header.name, sizeof header.name), sizeof header.name) << c.what;
    EXPECT_TRUE(header.clock.month.get() >= 1 && header.clock.month.get() <= 12) << c.what;
  }
}

TEST(SaveFile, BannerIconsCarryTheirSpeedsAndTheAnimationEndsAfterTheLast) {
  std::vector<std::vector<u8>> images;
  std::vector<const u8*> pointers;
  // Image i is filled with i + 1, so a 0 in the banner means that no icon was copied there.
  for (u8 i = 0; i < NAND_BANNER_ICON_MAX; ++i) images.emplace_back(NAND_BANNER_ICON_SIZE, static_cast<u8>(i + 1));
  for (const auto& image : images) pointers.push_back(image.data());
  auto* banner = new NANDBanner;
  const u16 title[] = {'B', 'r', 0};
  NANDInitBanner(banner, 0, title, nullptr);
  EXPECT_EQ(std::memcmp(banner->signature, "WIBN", 4), 0);
  EXPECT_EQ(banner->title[1].get(), 'r');
  EXPECT_EQ(banner->title[2].get(), 0);

  banner->iconSpeed = 0xFFFF;
  SaveFile_SetBannerIcons(banner, pointers.data(), 1, 3);
  EXPECT_EQ(banner->iconSpeed.get(), 0xFFF3);  // icon 0 at 3, bits 2 and 3 cleared
  EXPECT_EQ(banner->iconImages[0][0], 1);
  EXPECT_EQ(banner->iconImages[1][0], 0);

  banner->iconSpeed = 0;
  SaveFile_SetBannerIcons(banner, pointers.data(), 8, 0x4B0B990Fu);  // only the code's two bits count
  // Eight icons at two bits each, all 3, fill the 16 bits, leaving no room for a zero speed after
  // the last.
  EXPECT_EQ(banner->iconSpeed.get(), 0xFFFF);
  EXPECT_EQ(banner->iconImages[7][NAND_BANNER_ICON_SIZE - 1], 8);
  delete banner;
}

}  // namespace
