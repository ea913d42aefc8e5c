/*
 * Keeps saved records in memory and lends two such stores to the persistence code through
 * functions that read file-level pointers, so one TestStores should live at a time.
 */
#include "tests/entity/teststores.h"

namespace {

TestStore* spMission = nullptr;
TestStore* spGame = nullptr;
u32 svGlobalSaveId = 0;

PersistentStore* MissionStore() { return spMission; }
PersistentStore* GameStore() { return spGame; }
u32 GlobalSaveId() { return svGlobalSaveId; }
constexpr PersistenceSource kSource = {MissionStore, GameStore, GlobalSaveId};

}  // namespace

void* TestStore::Save(unsigned id, unsigned size, u32* recordSize) {
  std::vector<u8>& record = mRecords[id];
  // Never shrinks: asking 4 bytes of an 8-byte record reports 8. Growth adds zero bytes and may
  // move the data, leaving earlier pointers stale.
  if (record.size() < size) record.resize(size);
  if (recordSize != nullptr) *recordSize = static_cast<u32>(record.size());
  return record.data();
}

const void* TestStore::Load(unsigned id, u32* recordSize) const {
  const auto found = mRecords.find(id);
  // An unknown id leaves recordSize untouched.
  if (found == mRecords.end()) return nullptr;
  if (recordSize != nullptr) *recordSize = static_cast<u32>(found->second.size());
  return found->second.data();
}

TestStores::TestStores(u32 globalSaveId) : mpMission(new TestStore), mpGame(new TestStore) {
  spMission = mpMission;
  spGame = mpGame;
  svGlobalSaveId = globalSaveId;
  Persistence_SetSource(&kSource);
}

TestStores::~TestStores() {
  // Withdrawn first, while the stores its functions return still exist.
  Persistence_SetSource(nullptr);
  spMission = nullptr;
  spGame = nullptr;
  delete mpMission;
  delete mpGame;
}
