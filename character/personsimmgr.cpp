/*
 * Hands out persons from fixed pools and ties each one to a counted character-data slot. A request
 * finds a free pool entry, finds or claims its character's slot, takes a user on it and then has
 * the person created; deletion destroys the person, frees the entry and gives the user back.
 * Claiming a slot loads nothing: Update starts the loads, polls them and tells the persons once
 * the data are in. Two counts decide lifetimes: a person goes when its locks run out, and a slot
 * with 0 users may be given to another character.
 */
#include "character/personsimmgr.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "character/characterdesc.h"
#include "character/personscript.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "script/vm.h"
#include "sound/soundscript.h"
#include "script/vmglobals.h"
#include "script/vmobject.h"

PersonSimMgr* PersonSimMgr::mpMgr = nullptr;

namespace {

// Descriptor ids that ask for a random person.
constexpr u32 kRandomPersonIds[] = {0u, 0x64F3F7B4u, 0x902FFFAEu};
constexpr u32 kRandomPersonNeedsSecond = 0x902FFFAEu;
constexpr u8 kMaxUsers = 0xFF;

// Id 0 is in the list too, so a request without a descriptor id gets a random person instead of a
// failed lookup.
bool IsRandomRequest(u32 id) {
  for (u32 r : kRandomPersonIds) {
    if (r == id) return true;
  }
  return false;
}

// Takes the pointer by reference so that it is null afterwards; a second release of the same slot
// then does nothing.
template <typename Entry>
void ReleaseEntry(Entry*& e) {
  if (e != nullptr) e->Release();
  e = nullptr;
}

}  // namespace

// Most arguments are plain ints, so a swapped pair still compiles: splineArg comes before
// throwInstance here but last in GetPersonSimInternal.
void PersonSimCreateParams::Init(int pool_, int descId_, int charId_, int animTable_, int charOption_, int bare_,
                                 int splineArg_, int throwInstance_, int keyFrameBody_, VM::VMObject* voLookup_,
                                 TalmyrObject* owner_) {
  pool = pool_;
  descId = descId_;
  charId = charId_;
  animTable = animTable_;
  charOption = charOption_;
  bare = bare_;
  splineArg = splineArg_;
  throwInstance = throwInstance_;
  keyFrameBody = keyFrameBody_;
  voLookup = voLookup_;
  owner = owner_;
}

// Being noexcept, a null result makes the new expression skip the constructor and yield null,
// which is what lets Create test for a full heap.
void* PersonSimMgr::operator new(std::size_t size) noexcept { return _Mem_Alloc(static_cast<u32>(size)); }
void PersonSimMgr::operator delete(void* p) noexcept { Mem_Free(p); }

PersonSimMgr* PersonSimMgr::Create() {
  if (mpMgr != nullptr) return mpMgr;
  auto* mgr = new PersonSimMgr();
  if (mgr == nullptr) return nullptr;
  // Set before the pools are built because the failure path goes through Destroy, which works on
  // mpMgr; the destructor copes with null pools and null persons.
  mpMgr = mgr;
  bool complete = true;
  for (int pool = 0; pool < kPersonPools && complete; ++pool) {
    const int n = mgr->manCapacity[pool];
    auto* entries = static_cast<PoolEntry*>(_Mem_Alloc(static_cast<u32>(sizeof(PoolEntry) * n)));
    if (entries == nullptr) {
      complete = false;
      break;
    }
    // The heap block is raw memory, and the destructor reads each entry of a pool once it is in
    // mapEntries, so all are cleared before the first person is built.
    for (int i = 0; i < n; ++i) entries[i] = PoolEntry{nullptr, nullptr, 0, 0};
    mgr->mapEntries[pool] = entries;
    for (int i = 0; i < n && complete; ++i) {
      entries[i].person = new PersonSim();
      complete = entries[i].person != nullptr;
    }
  }
  mgr->mpRayCollector = complete ? new PersonRayHitCollector() : nullptr;
  if (mgr->mpRayCollector == nullptr) {
    Destroy();
    return nullptr;
  }
  // Fraction 1 is the far end of the segment, so the collector starts out accepting hits along its
  // whole length.
  mgr->mpRayCollector->m_earlyOutHitFraction = 1.0f;
  if (VM::IsCreated()) PersonSimMgr_RegisterTalmyrInterface();
  return mgr;
}

void PersonSimMgr::Destroy() {
  delete mpMgr;
  mpMgr = nullptr;
}

// Persons are destroyed first, while the pools and character slots they refer to still exist; then
// the pools are freed, and last the slots, whatever user counts preloads have left on them.
PersonSimMgr::~PersonSimMgr() {
  delete mpRayCollector;
  mpRayCollector = nullptr;
  // Every person goes before any pool does: deleting one looks through all.
  for (int pool = 0; pool < kPersonPools; ++pool) {
    PoolEntry* entries = mapEntries[pool];
    for (int i = 0; entries != nullptr && i < manCapacity[pool]; ++i) {
      if (entries[i].inUse != 0) DeletePersonSim(entries[i].person);
    }
  }
  for (int pool = 0; pool < kPersonPools; ++pool) {
    PoolEntry* entries = mapEntries[pool];
    if (entries == nullptr) continue;
    for (int i = 0; i < manCapacity[pool]; ++i) delete entries[i].person;
    Mem_Free(entries);
    mapEntries[pool] = nullptr;
  }
  for (int slot = 0; slot < kCharacterDataSlots; ++slot) {
    if (maData[slot].id != 0u) DeleteCharacterData(slot);
  }
  PersonSim_DestroyTalmyrClass();
  PersonSimMgr_DestroyTalmyrClass();
}

// ---- persons ----

PersonSim* PersonSimMgr::GetPersonSim(const V_t* pos, float angle, const PersonSimCreateParams& p) {
  return GetPersonSimInternal(pos, angle, p.pool, p.descId, p.charId, p.animTable, p.charOption, p.bare,
                              p.throwInstance, 1, p.keyFrameBody, 0, p.voLookup, p.owner, p.splineArg);
}

PersonSim* PersonSimMgr::GetPersonSimPlayer(const V_t* pos, float angle, int player, const PersonSimCreateParams& p) {
  return GetPersonSimInternal(pos, angle, p.pool, p.descId, p.charId, p.animTable, p.charOption, p.bare,
                              p.throwInstance, 1, p.keyFrameBody, player, p.voLookup, p.owner, p.splineArg);
}

PersonSim* PersonSimMgr::GetPersonSimNonPhysical(const V_t* pos, float angle, const PersonSimCreateParams& p) {
  return GetPersonSimInternal(pos, angle, p.pool, p.descId, p.charId, p.animTable, p.charOption, p.bare,
                              p.throwInstance, 0, p.keyFrameBody, 0, p.voLookup, p.owner, p.splineArg);
}

// Returns null, with the pool counts unchanged, when the pool is full, no character slot can be
// had, the descriptor is unknown or the person refuses creation. The entry is marked in use only
// after Create has succeeded, so a failure leaves it free.
PersonSim* PersonSimMgr::GetPersonSimInternal(const V_t* pos, float angle, int pool, int descId, int charId,
                                              int animTable, int charOption, int bare, int throwInstance,
                                              int physical, int keyFrameBody, int player, VM::VMObject* voLookup,
                                              TalmyrObject* owner, int splineArg) {
  // A pool number from outside the three pools gets no person.
  if (pool < 0 || pool >= kPersonPools || manUsed[pool] >= manCapacity[pool]) return nullptr;
  PoolEntry* entry = nullptr;
  for (int i = 0; i < manCapacity[pool] && entry == nullptr; ++i) {
    if (mapEntries[pool][i].inUse == 0) entry = &mapEntries[pool][i];
  }
  if (entry == nullptr) return nullptr;

  CharacterData* data = nullptr;
  if (IsRandomRequest(static_cast<u32>(descId))) {
    const bool second = static_cast<u32>(descId) == kRandomPersonNeedsSecond;
    // The random person brings its own descriptor, animation table, voice lookup and slot, and the
    // caller's charId goes unused. When none fits, data stays null and the request fails below.
    if (RandomPerson* r = GetRandomPersonData(0, second ? 1 : 0)) {
      descId = static_cast<int>(r->descId);
      animTable = r->animTable;
      data = r->data;
      voLookup = nullptr;
      if (r->voVariable != 0u && VM::IsCreated()) {
        const VM::VarType* v = VM::GetVar(r->voVariable);
        if (v != nullptr) voLookup = VM::GetObject(v);
      }
    }
  } else {
    data = AddCharacterToDataPool(charId);
  }
  // The user is taken before the person is created, since a slot with 0 users could be recycled
  // for another character.
  if (data == nullptr || !AddUser(data)) return nullptr;

  const auto* desc = static_cast<const PersonSimDesc*>(DescMgr::FindID(descId, static_cast<int>(kPersonSimDescTypeId)));
  if (desc == nullptr) {
    // The slot must not count a user that never came.
    DropUser(data);
    return nullptr;
  }
  PersonSim* person = entry->person;
  if (person->Create(pos, angle, desc, data->desc, animTable, charOption, bare, throwInstance, physical, keyFrameBody,
                     player, voLookup, owner, splineArg) == 0) {
    DropUser(data);  // the person was refused (reported)
    return nullptr;
  }
  // Update and Restart delete live persons whose lock count is 0, so the caller's lock is taken
  // before the entry goes live. ReleasePersonSim gives it back.
  person->Lock();
  entry->data = data;
  entry->inUse = 1;
  entry->told = 0;
  ++manUsed[pool];
  // Data already in are announced at once; otherwise told stays 0 and a later Update does it.
  if (data->loaded != 0) {
    person->Loaded();
    entry->told = 1;
  }
  return person;
}

// Compares addresses and never reads through the argument, so a pointer that may be stale can be
// asked about.
PersonSimMgr::PoolEntry* PersonSimMgr::FindEntry(const PersonSim* person) {
  for (int pool = 0; pool < kPersonPools; ++pool) {
    for (int i = 0; mapEntries[pool] != nullptr && i < manCapacity[pool]; ++i) {
      PoolEntry& e = mapEntries[pool][i];
      if (e.inUse != 0 && e.person == person) return &e;
    }
  }
  return nullptr;
}

// Treats both bodies as circles on the ground plane and computes how far `from` can move along dir
// before they touch. With radii of 0.5, reach is 1; a person 3 ahead and 0.6 to the side touches
// after 3 - sqrt(1 - 0.36) = 2.2, so a gap of 2.2 or more gives true. Height differences above 2 *
// reach are ignored.
bool PersonSimMgr::PersonAhead(const PersonSim* from, const V_t& dir, float gap) {
  if (from == nullptr || from->mpDesc == nullptr) return false;
  const f32 own = from->GetBallRadius();
  for (int pool = 0; pool < kPersonPools; ++pool) {
    for (int i = 0; mapEntries[pool] != nullptr && i < manCapacity[pool]; ++i) {
      const PoolEntry& e = mapEntries[pool][i];
      const PersonSim* other = e.person;
      if (e.inUse == 0 || other == nullptr || other == from || other->mpDesc == nullptr) continue;
      const f32 reach = own + other->GetBallRadius();
      const f32 dx = other->mvPos.x - from->mvPos.x, dz = other->mvPos.z - from->mvPos.z;
      if (std::fabs(other->mvPos.y - from->mvPos.y) > 2.0f * reach) continue;
      const f32 along = dx * dir.x + dz * dir.z;
      const f32 across = std::fabs(dx * dir.z - dz * dir.x);
      // The across test must come before the square root, whose argument would be negative for a
      // person farther aside than reach.
      if (along > 0.0f && across < reach && along - std::sqrt(reach * reach - across * across) <= gap) return true;
    }
  }
  return false;
}

bool PersonSimMgr::IsLive(const PersonSim* person) {
  return person != nullptr && mpMgr != nullptr && mpMgr->FindEntry(person) != nullptr;
}

// A person that is not live is ignored. Its PersonSim object stays in the pool for reuse, and the
// character slot keeps its data until AddCharacterToDataPool needs the room.
void PersonSimMgr::DeletePersonSim(PersonSim* person) {
  for (int pool = 0; pool < kPersonPools; ++pool) {
    for (int i = 0; mapEntries[pool] != nullptr && i < manCapacity[pool]; ++i) {
      PoolEntry& e = mapEntries[pool][i];
      if (e.inUse == 0 || e.person != person) continue;
      person->Destroy();
      e.inUse = 0;
      --manUsed[pool];
      DropUser(e.data);
      e.data = nullptr;
      return;
    }
  }
}

void PersonSimMgr::ReleasePersonSim(PersonSim* person) {
  if (person == nullptr || FindEntry(person) == nullptr) return;
  person->Unlock();
  // Deletes at once instead of waiting for the next Update to see the count at 0.
  if (person->mnLocks <= 0) DeletePersonSim(person);
}

void PersonSimMgr::Restart() {
  for (int pool = 0; pool < kPersonPools; ++pool) {
    for (int i = 0; mapEntries[pool] != nullptr && i < manCapacity[pool]; ++i) {
      PoolEntry& e = mapEntries[pool][i];
      if (e.inUse != 0 && e.person->mnLocks == 0) DeletePersonSim(e.person);
    }
  }
}

// The new slot gets its user before the old one loses it: a failure leaves the person with its old
// character, and changing to the same character never brings the count to 0.
const CharacterDesc* PersonSimMgr::ChangeCharacter(PersonSim* person, int charId) {
  PoolEntry* entry = FindEntry(person);
  if (entry == nullptr) return nullptr;
  CharacterData* data = AddCharacterToDataPool(charId);
  if (data == nullptr || !AddUser(data)) return nullptr;
  DropUser(entry->data);
  entry->data = data;
  // Clears the flag of this entry alone; others already told about the same character are not told
  // again.
  entry->told = 0;
  // Tested again, and the first person wearing it is told again.
  data->loaded = 0;
  data->loadedNotified = 0;
  return data->desc;
}

int PersonSimMgr::IsPreloadingDone() const {
  for (const CharacterData& d : maData) {
    if (d.id != 0u && d.preloaded != 0 && d.loaded == 0) return 0;
  }
  return 1;
}

// Persons run before the slots are polled, so data found loaded in this pass are announced in the
// next one.
void PersonSimMgr::Update(float dt) {
  ++mnUpdatePasses;
  for (int pool = 0; pool < kPersonPools; ++pool) {
    for (int i = 0; mapEntries[pool] != nullptr && i < manCapacity[pool]; ++i) {
      PoolEntry& e = mapEntries[pool][i];
      if (e.inUse == 0) continue;
      e.person->Update(dt);
      ++mnPersonUpdates;
      // Every person wearing the slot is told, not only the first: a person
      // never told would never draw its character.
      if (e.data != nullptr && e.data->loaded != 0 && e.told == 0) {
        e.person->Loaded();
        e.told = 1;
        e.data->loadedNotified = 1;
      }
      // Tested after the person's own update, so one that loses its last lock there is freed in
      // the same pass.
      if (e.person->mnLocks == 0) DeletePersonSim(e.person);
    }
  }
  for (int slot = 0; slot < kCharacterDataSlots; ++slot) {
    CharacterData& d = maData[slot];
    if (d.id == 0u) continue;
    if (d.loadNotStarted != 0 && mnStartedLoads < kMaxStartedLoads) StartCharacterDataLoad(slot);
    // A load started just above may already be complete here. The failed test matters because
    // IsCharacterDataLoaded skips null entries and would count a failed one as in.
    if (d.loadNotStarted == 0 && d.loaded == 0 && d.failed == 0) d.loaded = static_cast<u8>(IsCharacterDataLoaded(slot));
  }
}

void PersonSimMgr::Render() {
  for (int pool = 0; pool < kPersonPools; ++pool) {
    for (int i = 0; mapEntries[pool] != nullptr && i < manCapacity[pool]; ++i) {
      PoolEntry& e = mapEntries[pool][i];
      if (e.inUse == 0) continue;
      if (e.person->mnPlayer >= 1 && mbDrawPlayers == 0) continue;
      e.person->Render();
    }
  }
}

// ---- character data ----

bool PersonSimMgr::AddUser(CharacterData* data) {
  // At 255 another user would wrap the u8 to 0, and the slot would look free for recycling while
  // still worn.
  if (data->users >= kMaxUsers) return false;
  ++data->users;
  return true;
}

void PersonSimMgr::DropUser(CharacterData* data) {
  if (data != nullptr && data->users > 0) --data->users;
}

// The character is checked first. *id is meaningful only with a non-null result: it is untouched
// for a random request and holds descId when nothing is missing.
const char* PersonSimMgr::MissingDescriptor(int descId, int charId, u32* id) {
  if (IsRandomRequest(static_cast<u32>(descId))) return nullptr;
  *id = static_cast<u32>(charId);
  if (charId == 0 || DescMgr::FindID(charId, static_cast<int>(kCharacterDescTypeId)) == nullptr) return "character";
  *id = static_cast<u32>(descId);
  if (DescMgr::FindID(descId, static_cast<int>(kPersonSimDescTypeId)) == nullptr) return "person";
  return nullptr;
}

// Returns the character's slot, claiming one if needed: an empty slot first, else one with 0
// users, else null. No user is added, so the caller must call AddUser before the next claim could
// recycle the slot.
CharacterData* PersonSimMgr::AddCharacterToDataPool(int id) {
  int empty = -1;
  int unused = -1;
  for (int slot = 0; slot < kCharacterDataSlots; ++slot) {
    CharacterData& d = maData[slot];
    if (d.id != 0u && d.id == static_cast<u32>(id)) return &d;
    if (d.id == 0u) {
      if (empty < 0) empty = slot;
    } else if (d.users == 0) {
      unused = slot;
    }
  }
  // The character id 0 names no character.
  if (id == 0) return nullptr;
  const auto* desc = static_cast<const CharacterDesc*>(DescMgr::FindID(id, static_cast<int>(kCharacterDescTypeId)));
  // The descriptor is looked up before anything is evicted, so an unknown id costs no other
  // character its data.
  if (desc == nullptr) return nullptr;
  if (empty < 0) {
    if (unused < 0) return nullptr;
    DeleteCharacterData(unused);
    empty = unused;
  }
  CharacterData& d = maData[empty];
  d = CharacterData{};
  d.id = static_cast<u32>(id);
  d.desc = desc;
  d.loadNotStarted = 1;
  return &d;
}

// Picks evenly among candidates whose data are already loaded and that pass the requested filters,
// so a random person never waits for streaming.
RandomPerson* PersonSimMgr::GetRandomPersonData(int needFirst, int needSecond) {
  RandomPerson* fits[kMaxRandomPersons];
  int n = 0;
  for (int i = 0; i < mnRandomPersons && i < kMaxRandomPersons; ++i) {
    RandomPerson& r = maRandomPersons[i];
    if (r.data == nullptr || r.data->loaded == 0) continue;
    if (needFirst != 0 && r.firstFilter == 0) continue;
    if (needSecond != 0 && r.secondFilter == 0) continue;
    fits[n++] = &r;
  }
  return n > 0 ? fits[std::rand() % n] : nullptr;
}

void PersonSimMgr::StartCharacterDataLoad(int slot) {
  CharacterData& d = maData[slot];
  const CharacterDesc& desc = *d.desc;
  for (int lod = 0; lod < 4; ++lod) {
    const u32 mesh = desc.mesh[lod];
    // A zero mesh id leaves the entry null, which the loaded test and the release both skip.
    if (mesh == 0u) continue;
    d.meshes[lod] = CharacterStream_CreateMesh(mesh);
    if (d.meshes[lod] == nullptr) d.failed = 1;
  }
  const u32 skins = desc.numSkins;
  // Skins beyond the slot's 21 textures are dropped: a descriptor with 25 gets its first 21.
  for (u32 i = 0; i < skins && i < static_cast<u32>(kCharacterDataTextures); ++i) {
    d.textures[i] = CharacterStream_CreateTex(desc.skinName[i]);
    if (d.textures[i] == nullptr) d.failed = 1;
    if (desc.skinBillboard[i] != 0u) {
      d.altTextures[i] = CharacterStream_CreateTex(desc.skinBillboard[i]);
      if (d.altTextures[i] == nullptr) d.failed = 1;
    }
  }
  d.loadNotStarted = 0;
  // Goes down again only in DeleteCharacterData, not when the load completes, so it counts slots
  // holding streamed entries.
  ++mnStartedLoads;
}

int PersonSimMgr::IsCharacterDataLoaded(int slot) const {
  const CharacterData& d = maData[slot];
  for (CharacterMeshEntry* m : d.meshes) {
    if (m != nullptr && m->GetMesh() == nullptr) return 0;
  }
  for (int i = 0; i < kCharacterDataTextures; ++i) {
    if (d.textures[i] != nullptr && !d.textures[i]->IsResolved()) return 0;
    if (d.altTextures[i] != nullptr && !d.altTextures[i]->IsResolved()) return 0;
  }
  return 1;
}

void PersonSimMgr::DeleteCharacterData(int slot) {
  CharacterData& d = maData[slot];
  for (CharacterMeshEntry*& m : d.meshes) ReleaseEntry(m);
  for (int i = 0; i < kCharacterDataTextures; ++i) {
    ReleaseEntry(d.textures[i]);
    ReleaseEntry(d.altTextures[i]);
  }
  // Must run before the reset below, which clears both fields it reads. A slot still waiting to
  // start was never counted.
  if (d.id != 0u && d.loadNotStarted == 0) --mnStartedLoads;
  d = CharacterData{};
}

// The extra user keeps the slot from being recycled even while nobody wears the character.
void PersonSimMgr::Preload(u32 charId) {
  CharacterData* d = AddCharacterToDataPool(static_cast<int>(charId));
  if (d == nullptr || !AddUser(d)) return;
  d->preloaded = 1;
}

void PersonSimMgr::Unload(u32 charId) {
  if (charId == 0u) return;
  for (CharacterData& d : maData) {
    if (d.id != charId) continue;
    d.preloaded = 0;
    DropUser(&d);
    return;
  }
}
