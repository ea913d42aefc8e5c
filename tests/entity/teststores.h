// The persistence stores of the entity and physics tests: two stores in
// memory installed as the mission and game stores, with a global save id, for
// as long as the object lives.
#pragma once

#include <map>
#include <vector>

#include "entity/persistentstore.h"
#include "host/types.h"

// Records of bytes by id, kept as the store interface asks (a smaller record
// grows, its data kept at its start).
class TestStore final : public PersistentStore {
 public:
  void* Save(unsigned id, unsigned size, u32* recordSize) override;
  void* Save(unsigned id, unsigned size) { return Save(id, size, nullptr); }
  const void* Load(unsigned id, u32* recordSize) const override;
  const void* Load(unsigned id) const { return Load(id, nullptr); }

 private:
  std::map<unsigned, std::vector<u8>> mRecords;
};

class TestStores {
 public:
  explicit TestStores(u32 globalSaveId = 0);
  ~TestStores();
  TestStores(const TestStores&) = delete;
  TestStores& operator=(const TestStores&) = delete;

  TestStore* mpMission;
  TestStore* mpGame;
};
