#include "game/statehash.h"

#include <cstdio>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/boot_all.h"
#include "host/vi.h"

namespace {

u32 sEvery = 0;

// FNV-1a, continued over several pieces.
constexpr u32 kFnvStart = 0x811C9DC5u;
u32 Fnv(u32 hash, const void* bytes, size_t length) {
  const auto* p = static_cast<const u8*>(bytes);
  for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * 0x01000193u;
  return hash;
}

void PrintEvery(u32 passesRun) {
  if (sEvery == 0 || passesRun % sEvery != 0) return;
  const GameStateHash hash = Game_HashState();
  std::printf("brisvane: frame %u containers %08X picture %08X\n", passesRun, hash.containers, hash.picture);
  std::fflush(stdout);
}

}  // namespace

GameStateHash Game_HashState() {
  GameStateHash hash{kFnvStart, 0};
  if (ComponentContainerMgr* mgr = ComponentContainerMgr::mpMgr) {
    for (const ComponentContainer* c = mgr->mpHead; c != nullptr; c = c->mpNext) {
      hash.containers = Fnv(hash.containers, &c->mvId, sizeof c->mvId);
      hash.containers = Fnv(hash.containers, &c->mWorld, sizeof c->mWorld);
    }
  }
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  if (host::ReadShownFrame(&rgba, &width, &height)) hash.picture = Fnv(kFnvStart, rgba.data(), rgba.size());
  return hash;
}

void Game_PrintStateHashes(u32 every) {
  sEvery = every;
  Brontavel_SetPassObserver(every != 0 ? PrintEvery : nullptr);
}
