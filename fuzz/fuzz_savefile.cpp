// A game file read from flash, over any bytes: its header is checked and made
// safe to show, and a file that opens in its slot goes on to the game state.
//
// The first byte is a selector: bits 0 and 1 the slot the file is read from.
// With bit 7 the rest is laid into a file of the game payload's size, its
// checksum made to match and sealed for the slot of bits 2 and 3, so that the
// path behind the slot's check is reached; otherwise the bytes are the file
// as they stand, of any size.
#include <cstdint>
#include <cstring>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "game/gamestate.h"
#include "game/savefile.h"
#include "host/os.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

u8* spFile = nullptr;

void Setup() {
  if (GameState::pGS != nullptr) return;
  host::SetLogFile("/dev/null");  // refusals are expected and many
  Mem_InitCoreHeaps();
  GameState::Create(nullptr, 96, "Brisvane", 15);
  spFile = static_cast<u8*>(_Mem_AllocAlign(sizeof(GameSavePayload), ALIGN_32));
  Check(GameState::pGS != nullptr && spFile != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size == 0) return 0;
  const u8 selector = data[0];
  const u32 slot = selector & 3u;
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  constexpr u32 kFileSize = sizeof(GameSavePayload);

  u32 fileSize;
  if (selector & 0x80) {
    std::memset(spFile, 0, kFileSize);
    std::memcpy(spFile, bytes, length < kFileSize ? length : kFileSize);
    auto* header = reinterpret_cast<SaveGameHdr*>(spFile);
    header->checksum = Halvoran::Crc32(spFile + sizeof(SaveGameHdr), kFileSize - sizeof(SaveGameHdr), false).Value();
    SaveFile_SealForSlot(header, (selector >> 2) & 3u);
    fileSize = kFileSize;
  } else {
    if (length > kFileSize) return 0;
    std::memcpy(spFile, bytes, length);
    fileSize = static_cast<u32>(length);
  }

  if (fileSize >= sizeof(SaveGameHdr)) {
    SaveGameHdr header;
    std::memcpy(&header, spFile, sizeof header);
    const bool sound = SaveGameHdr_Check(&header);
    Check(std::memchr(header.name, 0, sizeof header.name) != nullptr);
    SaveGameHdr again = header;
    Check(SaveGameHdr_Check(&again));  // what was mended stays sound
    Check(sound || std::memcmp(&header, spFile, sizeof header) != 0);
  }
  if (SaveFile_OpenGameFile(spFile, fileSize, slot)) {
    Check(fileSize == kFileSize);
    if (GameState::SetSaveData(spFile, fileSize) == 1) {
      GameState::CancelMission(0);
      GameState::CancelGame(0);
      GameState::CancelOptions();
    }
  }
  return 0;
}
