// The character descriptors ("character", "characterpalette") over any file,
// as text and as binary: the records are read and fixed up, then a
// character is made from every "character" record (without datasets, so
// without levels), made to wear every skin index around its skins, asked for
// its damage character and for the palette section of every skin, and
// updated once.
#include <cstdint>

#include "character/animtabledesc.h"
#include "character/animtablemgr.h"
#include "character/character.h"
#include "character/characterdesc.h"
#include "core/descmgr.h"
#include "fuzz/descinput.h"
#include "core/snipheap.h"

namespace {

void Exercise(const CharacterDesc* desc) {
  static volatile u32 sink;
  auto* character = new Character(desc, static_cast<int>(desc->defaultAnimTable.get()), nullptr, nullptr, -1);
  character->Loaded();
  const int skins = static_cast<int>(desc->numSkins.get());
  for (int i = -1; i <= skins + 1; ++i) character->ChangeTextureIndex(i);
  for (int i = 0; i < skins && i < CHARACTERDESC_MAX_SKINS; ++i) {
    int first = 0, num = 0;
    if (character->GetPaletteSection(desc->skinName[i], first, num)) sink = sink + static_cast<u32>(first + num);
  }
  Mtx_t world{};
  for (int r = 0; r < 4; ++r) world.m[r][r] = 1.0f;
  character->Update(&world, 0.1f, 1.0f, 0);
  V_t at{};
  character->GetCapsulePosition(&at, 1);
  if (Character* damaged = character->CreateDamageCharacter()) {
    sink = sink + static_cast<u32>(damaged->GetSkinIndex());
    delete damaged;
  }
  delete character;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  AnimTableDesc_Register();
  CharacterDesc_Register();
  AnimTableMgr::Create();
  Character::SeedRandom(1);
  LoadDescriptorInput(data, size);
  void* records[16];
  const int n = DescMgr::FindAllByType(static_cast<int>(kCharacterDescTypeId), records, 16);
  for (int i = 0; i < n; ++i) Exercise(static_cast<const CharacterDesc*>(records[i]));
  AnimTableMgr::Destroy();
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
