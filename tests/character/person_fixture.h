// A person on a world path: a "person" descriptor with its defaults, a
// PersonSim and resident instance records served as streamed instances, so
// that locomotions can be built and stepped without a world.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "character/animkeys.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/snipheap.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "tools/discwriter/animtrackwriter.h"
#include "tools/discwriter/rominstancewriter.h"

namespace persontest {

// Instance records held in the arena and handed out by id, counting the
// references taken and given back.
class ResidentInstances {
 public:
  ResidentInstances() {
    spCurrent = this;
    StreamedInstance_SetSource(&Source);
  }
  ~ResidentInstances() {
    StreamedInstance_SetSource(nullptr);
    spCurrent = nullptr;
    for (auto& [id, entry] : mEntries) Mem_Free(entry.record);
  }
  ResidentInstances(const ResidentInstances&) = delete;
  ResidentInstances& operator=(const ResidentInstances&) = delete;

  void Add(u32 id, const std::vector<u8>& image) {
    auto* record = static_cast<RomInstance*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_16));
    std::memcpy(record, image.data(), image.size());
    mEntries[id].id = id;
    mEntries[id].record = record;
  }
  int References(u32 id) const { return mEntries.count(id) != 0 ? mEntries.at(id).references : 0; }

 private:
  struct Entry final : StreamedInstance {
    u32 id = 0;
    ::RomInstance* record = nullptr;
    int references = 0;
    ::RomInstance* RomInstance() const override { return record; }
    int isReady() const override { return 1; }
    void AddReference() override { ++references; }
    void Delete(int) override { --references; }
    u32 InstanceId() const override { return id; }
  };
  static StreamedInstance* Source(u32 id, int, unsigned) {
    auto found = spCurrent->mEntries.find(id);
    if (found == spCurrent->mEntries.end()) return nullptr;
    found->second.AddReference();
    return &found->second;
  }
  static inline ResidentInstances* spCurrent = nullptr;
  std::map<u32, Entry> mEntries;
};

// An instance record whose path track (entry 24) is a linear vector track
// through the points, key i at time times[i] in ticks.
inline std::vector<u8> PathInstance(u32 id, const std::vector<f32>& times, const std::vector<V_t>& points,
                                    const V_t& position = {0, 0, 0}, const Q_t& rotation = {0, 0, 0, 1}) {
  discwriter::AnimTrackWriter track(ANIMKEY_LINV);
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_TRUE(track.AddKey(times[i], {points[i].x, points[i].y, points[i].z}));
  }
  discwriter::RomInstanceWriter writer(id, 0);
  writer.Position(position.x, position.y, position.z);
  writer.Rotation(rotation.x, rotation.y, rotation.z, rotation.w);
  writer.Entry(ROMINSTANCE_ENTRY_FIRST_TRACK + 3, track.Bytes());
  return writer.Bytes();
}

class PersonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    PersonSimDesc_SetDefaults(&mDesc);
    mPerson = new PersonSim();
    ASSERT_NE(mPerson, nullptr);
    mPerson->ResetForCreate();
    mPerson->mpDesc = &mDesc;
  }
  void TearDown() override { delete mPerson; }

  PersonSimDesc mDesc{};
  PersonSim* mPerson = nullptr;
  ResidentInstances mInstances;
};

}  // namespace persontest
