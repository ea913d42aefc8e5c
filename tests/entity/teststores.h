// The persistence stores of the entity and physics tests: two stores of the
// game's persistence manager installed as the mission and game stores, with
// a global save id, for as long as the object lives.
#pragma once

#include "host/types.h"

class PersistenceMgr;

class TestStores {
 public:
  explicit TestStores(u32 globalSaveId = 0);
  ~TestStores();
  TestStores(const TestStores&) = delete;
  TestStores& operator=(const TestStores&) = delete;

  PersistenceMgr* mpMission;
  PersistenceMgr* mpGame;
};
