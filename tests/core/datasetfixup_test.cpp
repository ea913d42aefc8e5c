// The table of fix-ups: each record type is fixed by the fixer its owner
// installed, types in the order their references need, and a type without a
// fixer stays as loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/snipheap.h"
#include "tools/discwriter/vararraywriter.h"

namespace {

// Holds one entry per fixer call, in call order. SetUp empties it, and the first test empties it
// again before Dataset_Fixdown so that the two passes are compared apart.
std::vector<std::string> gCalls;

// Each Tag makes a function of its own, so the recorded letter tells which installed pointer ran.
// Load keys records by type number, so "d4" means the fixer 'd' ran on the record of type 4.
template <char Tag>
int Record(void*, u32 key, u32, void* dataset) {
  EXPECT_NE(dataset, nullptr);
  gCalls.push_back(std::string(1, Tag) + std::to_string(key));
  return 1;
}

class DatasetFixupTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    gCalls.clear();
  }
  void TearDown() override {
    // Fixers are installed without naming a dataset, so they would carry over into the next test
    // if they were not removed here.
    for (int type = 0; type < DATASET_NUM_TYPES; ++type) Dataset_SetTypeFixer(type, nullptr, nullptr);
  }

  // A dataset holding one record of each type given, keyed by its type.
  static Dataset* Load(const std::vector<int>& types) {
    discwriter::DatasetWriter writer;
    for (int type : types) writer.Add(type, static_cast<u32>(type), std::vector<u8>(16, 0));
    const std::vector<u8> bytes = writer.Bytes();
    // The bytes move to a heap block aligned to 128, because the vector is gone once this function
    // returns.
    auto* image = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_128));
    std::memcpy(image, bytes.data(), bytes.size());
    Dataset* dataset = Dataset_New();
    EXPECT_EQ(Dataset_NewROM(dataset, image, static_cast<u32>(bytes.size()), "fixups.wii"), 1);
    return dataset;
  }
};

TEST_F(DatasetFixupTest, TypesAreFixedInTheOrderTheirReferencesNeedWhateverTheInstallOrder) {
  Dataset_SetTypeFixer(DATASET_CITYGRID, Record<'g'>, nullptr);
  Dataset_SetTypeFixer(DATASET_SKELANIM, Record<'s'>, nullptr);
  Dataset_SetTypeFixer(DATASET_ANIMTRACK, Record<'a'>, nullptr);
  Dataset_SetTypeFixer(DATASET_INSTANCE, Record<'i'>, nullptr);
  Dataset_SetTypeFixer(DATASET_MESH3D, Record<'m'>, nullptr);
  Dataset_SetTypeFixer(DATASET_MESH3DDATA, Record<'d'>, nullptr);
  Dataset_SetTypeFixer(DATASET_TEXTURE, Record<'t'>, Record<'T'>);
  Dataset* dataset = Load({DATASET_TEXTURE, DATASET_MESH3D, DATASET_MESH3DDATA, DATASET_CITYGRID, DATASET_ANIMTRACK,
                           DATASET_SKELANIM, DATASET_INSTANCE});
  Dataset_Fixup(dataset, nullptr);
  // The order matches neither the installs nor the Load list: mesh data (4) comes before the mesh
  // (3), and the animation track (9) before the skeletal animation (13).
  EXPECT_EQ(gCalls, (std::vector<std::string>{"t0", "d4", "m3", "i14", "a9", "s13", "g5"}));
  gCalls.clear();
  Dataset_Fixdown(dataset, nullptr);
  // Only the texture type was installed with a second function, so going down records nothing for
  // the other six.
  EXPECT_EQ(gCalls, std::vector<std::string>{"T0"});
  Dataset_Delete(dataset);
}

TEST_F(DatasetFixupTest, TypesWithoutAFixerAndRemovedFixersLeaveRecordsAsLoaded) {
  Dataset_SetTypeFixer(DATASET_MESH3D, Record<'m'>, nullptr);
  // Installing a null pair takes away the fixer set just before.
  Dataset_SetTypeFixer(DATASET_MESH3D, nullptr, nullptr);
  Dataset_SetTypeFixer(DATASET_NUM_TYPES, Record<'x'>, nullptr);  // no such type: ignored
  Dataset_SetTypeFixer(-1, Record<'x'>, nullptr);
  Dataset* dataset = Load({DATASET_TEXTURE, DATASET_MESH3D});
  Dataset_Fixup(dataset, nullptr);
  Dataset_Fixdown(dataset, nullptr);
  EXPECT_TRUE(gCalls.empty());
  Dataset_Delete(dataset);
}

}  // namespace
