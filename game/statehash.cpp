/*
 * Reduces the game's state to four separate digests, so a difference between two runs points to
 * the player, the NPCs, the objects or the picture. Each digest folds values into an FNV-1a hash
 * in a fixed order. Game_PrintStateHashes installs PrintEvery as the pass observer, which calls
 * Game_HashState on the chosen passes.
 */
#include "game/statehash.h"

#include <cstdio>
#include <vector>

#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "character/personsim.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/boot_all.h"
#include "host/physics/rigidbody.h"
#include "host/vi.h"
#include "physics/havokphysics.h"
#include "physics/physicalbasecomponent.h"
#include "physics/physicalchaincomponent.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"
#include "player/player.h"
#include "player/playermgr.h"

namespace {

u32 sHashEvery = 0;

// FNV-1a, continued over several pieces.
constexpr u32 kFnvStart = 0x811C9DC5u;
// Passing the last result back in as hash gives the same value as hashing all the pieces as one
// run of bytes, so the order of the pieces matters.
u32 Fnv(u32 hash, const void* bytes, size_t length) {
  const auto* p = static_cast<const u8*>(bytes);
  for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * 0x01000193u;
  return hash;
}

// Hashes the value's raw bytes, so a type with padding would bring in bytes that belong to no
// field.
template <typename T>
void Add(u32* hash, const T& value) {
  *hash = Fnv(*hash, &value, sizeof value);
}

void AddBody(u32* hash, const PersonSim& body) {
  Add(hash, body.mnState);
  Add(hash, body.mvPos);
  Add(hash, body.mvVel);
}

u32 HashPlayer() {
  u32 hash = kFnvStart;
  const Player* player = PlayerMgr::GetPlayer(0);
  // Without a player or a body the digest is the bare start value 811C9DC5, not 0.
  if (player == nullptr || player->mpBody == nullptr) return hash;
  Add(&hash, player->mnMode);
  AddBody(&hash, *player->mpBody);
  return hash;
}

void AddNpcs(u32* hash, AiNpc* const* list, int count, char kind) {
  for (int i = 0; i < count; ++i) {
    const AiNpc* npc = list[i];
    Add(hash, npc->mVars.mnName);
    // The list's letter is hashed too, so an NPC that goes from active to frozen changes the
    // digest even if it has not moved.
    Add(hash, kind);
    Add(hash, npc->mVars.mnSector);
    if (const PersonSim* body = npc->mVars.mpPersonSim) AddBody(hash, *body);
  }
}

u32 HashNpcs() {
  u32 hash = kFnvStart;
  const AiSpatialMgr* m = AiSpatialMgr::spAiSpatialMgr;
  if (m == nullptr) return hash;
  AddNpcs(&hash, m->mapActive, m->mnActive, 'a');
  AddNpcs(&hash, m->mapFrozen, m->mnFrozen, 'f');
  AddNpcs(&hash, m->mapDying, m->mnDying, 'd');
  return hash;
}

// A container's rigid body, whichever physical component owns it.
const hkpRigidBody* BodyOf(ComponentContainer* c) {
  // The types are tried in this order and the first body found wins; a container with none adds
  // only its id and placement.
  for (const u32 type : {PhysicalComponent::kType, PhysicalDynamicComponent::kType, PhysicalChainComponent::kType}) {
    if (const hkpRigidBody* body = PhysicalBaseComponent::BodyOf(c, type)) return body;
  }
  return nullptr;
}

u32 HashObjects() {
  u32 hash = kFnvStart;
  ComponentContainerMgr* mgr = ComponentContainerMgr::mpMgr;
  if (mgr == nullptr) return hash;
  for (ComponentContainer* c = mgr->mpHead; c != nullptr; c = c->mpNext) {
    Add(&hash, c->mvId);
    Add(&hash, c->mWorld);
    if (const hkpRigidBody* body = BodyOf(c)) {
      Add(&hash, HavokPhysics::FromKitVector(body->getLinearVelocity()));
      Add(&hash, HavokPhysics::FromKitVector(body->getAngularVelocity()));
    }
  }
  return hash;
}

void PrintEvery(u32 passesRun) {
  // The zero test must come first, since it guards the modulo against division by zero. With
  // sHashEvery 60, passes 60, 120 and 180 print.
  if (sHashEvery == 0 || passesRun % sHashEvery != 0) return;
  const GameStateHash hash = Game_HashState();
  std::printf("brisvane: frame %u player %08X npcs %08X objects %08X picture %08X\n", passesRun, hash.player,
              hash.npcs, hash.objects, hash.picture);
  std::fflush(stdout);
}

}  // namespace

GameStateHash Game_HashState() {
  GameStateHash hash{HashPlayer(), HashNpcs(), HashObjects(), 0};
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  // When no frame can be read, picture keeps the 0 set above.
  if (host::ReadShownFrame(&rgba, &width, &height)) hash.picture = Fnv(kFnvStart, rgba.data(), rgba.size());
  return hash;
}

void Game_PrintStateHashes(u32 every) {
  sHashEvery = every;
  Brontavel_SetPassObserver(every != 0 ? PrintEvery : nullptr);
}
