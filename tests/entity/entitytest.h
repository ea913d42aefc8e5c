// Shared pieces of the entity tests: a fixture that runs the script manager, the archetype, factory and
// container managers and the persistence stores, loads the test archetype
// file as text or through the binary writer, and publishes instance records
// in the stream files of a fixture city, read by the stream manager.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/snipmath.h"
#include "tests/entity/entity_test_types.h"
#include "tests/entity/teststores.h"

class ComponentContainer;
struct RomInstance;

namespace entitytest {

// The archetype file of the tests (tests/data/entity/archetyp.at).
std::string ArchetypeText();

// A copy of bytes in the engine's heap (data that blocks point into must lie
// in the arena), kept for the rest of the test.
u8* ArenaCopy(const std::vector<u8>& bytes);

// How many lines of the test log are exactly `line`.
int Count(const std::string& line);

// A matrix that moves by (x, y, z) and does not turn.
Mtx_t Translation(float x, float y, float z);

enum class Form { kText, kBinary };

class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test archetypes: read as text, or read as text, written by the
  // binary writer and read back as binary by fresh managers.
  static void LoadArchetypes(Form form);
  // An instance record that the stream files hold (published at once);
  // resident: its entry is made and read, and one reference on it is kept for
  // the rest of the test. The record when resident, else null.
  static RomInstance* AddInstance(const std::vector<u8>& record, bool resident = true);
  // Completes the reads queued so far: one frame of the stream manager
  // (reads queued by the completions wait for the next call).
  static void CompleteReads();
  // Loads Talmyr source (asserting that it compiles).
  static void LoadScript(const char* source);
  // A container of the archetype at the identity, locked once.
  static ComponentContainer* Make(const char* archetype, int instantDelete = 0, u32 id = 0, int allowPersist = 0,
                                  ComponentContainer* parent = nullptr);
  static CounterComponent* Counter(ComponentContainer* c, const char* name);

  // Mixed into the keys of the game store's records.
  static constexpr u32 kGlobalSaveId = 0x5A5A0000;
  std::optional<TestStores> mStores;
  TestStore* mpMission = nullptr;
  TestStore* mpGame = nullptr;
};

}  // namespace entitytest
