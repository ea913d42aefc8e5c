// AI maps for tests: cells written by the AI-map writer and handed to the map
// cell manager by a source that stands in for the stream manager's entries
// (a cell's data arrives when the test says so), and a mission persistence
// store of plain records.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai/mapcellmgr.h"
#include "entity/persistentstore.h"
#include "tools/discwriter/aimapwriter.h"

namespace aimaptest {

class MapSource {
 public:
  // Cells the source holds; data arrives at once unless held back.
  void Build(const discwriter::AiMapDesc& desc) {
    std::vector<std::pair<u32, std::vector<u8>>> cells;
    std::string error;
    ASSERT_TRUE(discwriter::BuildAiMaps(desc, &cells, &error)) << error;
    for (auto& [id, bytes] : cells) Put(id, std::move(bytes));
  }
  void Put(u32 id, std::vector<u8> bytes) {
    mImages[id] = std::move(bytes);
    mArrived[id] = true;
  }
  std::vector<u8>& Image(u32 id) { return mImages[id]; }
  void HoldBack(u32 id) { mArrived[id] = false; }
  void Arrive(u32 id) { mArrived[id] = true; }
  int References(u32 id) const {
    auto it = mRefs.find(id);
    return it == mRefs.end() ? 0 : it->second;
  }
  int Requests(u32 id) const {
    auto it = mRequests.find(id);
    return it == mRequests.end() ? 0 : it->second;
  }

  void Install() {
    spCurrent = this;
    MapCellMgr_SetSource(&kSource);
  }
  static void Uninstall() {
    MapCellMgr_SetSource(nullptr);
    spCurrent = nullptr;
  }

 private:
  struct Entry {
    u32 id;
  };
  static void* Request(u32 id) {
    ++spCurrent->mRequests[id];
    if (spCurrent->mImages.count(id) == 0) return nullptr;
    ++spCurrent->mRefs[id];
    return new Entry{id};
  }
  static void Release(void* e) {
    --spCurrent->mRefs[static_cast<Entry*>(e)->id];
    delete static_cast<Entry*>(e);
  }
  static u8* Data(void* e, u32* size) {
    const u32 id = static_cast<Entry*>(e)->id;
    if (!spCurrent->mArrived[id]) return nullptr;
    std::vector<u8>& bytes = spCurrent->mImages[id];
    *size = static_cast<u32>(bytes.size());
    return bytes.data();
  }
  static void MarkSetUp(void*) {}
  static const char* FileName(void*) { return "test_a.wii"; }

  static inline MapSource* spCurrent = nullptr;
  static constexpr MapCellSource kSource = {Request, Release, Data, MarkSetUp, FileName};
  std::map<u32, std::vector<u8>> mImages;
  std::map<u32, bool> mArrived;
  std::map<u32, int> mRefs;
  std::map<u32, int> mRequests;
};

// The mission's store: records of bytes by id.
class MissionStore : public PersistentStore {
 public:
  void* Save(unsigned id, unsigned size, u32* recordSize) override {
    std::vector<u8>& r = mRecords[id];
    if (r.size() < size) r.resize(size);
    ++mSaves;
    if (recordSize != nullptr) *recordSize = static_cast<u32>(r.size());
    return r.data();
  }
  const void* Load(unsigned id, u32* recordSize) const override {
    auto it = mRecords.find(id);
    if (it == mRecords.end()) return nullptr;
    if (recordSize != nullptr) *recordSize = static_cast<u32>(it->second.size());
    return it->second.data();
  }
  // The record's value as the manager writes it (big-endian), -1 for none.
  int Value(u32 id) const {
    const void* r = Load(id, nullptr);
    return r == nullptr ? -1 : static_cast<int>(host::ReadBig<u32>(r));
  }
  void Install() {
    spStore = this;
    Persistence_SetSource(&kSource);
  }
  static void Uninstall() {
    Persistence_SetSource(nullptr);
    spStore = nullptr;
  }
  int mSaves = 0;

 private:
  static PersistentStore* Store() { return spStore; }
  static PersistentStore* NoStore() { return nullptr; }
  static u32 NoId() { return 0; }
  static inline MissionStore* spStore = nullptr;
  static constexpr PersistenceSource kSource = {Store, NoStore, NoId};
  std::map<u32, std::vector<u8>> mRecords;
};

// Cell ids for tests (low 16 bits and top bit clear).
constexpr u32 kCellA = 0x00A10000u;
constexpr u32 kCellB = 0x00B20000u;
constexpr u32 kCellC = 0x00C30000u;

inline discwriter::AiMapCellSpec Cell(u32 id, f32 x0, f32 z0, f32 x1, f32 z1, std::vector<u32> neighbours = {}) {
  return {id, {x0, -20.0f, z0, x1, 50.0f, z1}, std::move(neighbours)};
}

}  // namespace aimaptest
