// The renderer's dataset fix-ups: records are checked before they are used,
// and bad ones are refused with a message naming the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/snipheap.h"
#include "render/core/mesh3d.h"
#include "render/core/texrom.h"
#include "render/datasetfixups.h"
#include "render/gl/texobj.h"
#include "tests/render/meshfixture.h"
#include "tests/render/quietlayer.h"
#include "tools/discwriter/texromwriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace {

using discwriter::DatasetWriter;

// Builds dataset images in memory, spoils chosen records, runs the installed fixers over them and
// checks the text they print, which records can still be looked up, and what got linked or
// registered. LoadAndFix takes an image from bytes to a fixed-up dataset and hands back the
// captured stderr. Texture names sit in one manager shared by the datasets, and Dataset_Fixdown
// takes a name out again, so the tests that register a texture run it before Dataset_Delete.
constexpr u32 kTexture = 0x7E40001, kBadTexture = 0x7E40002;
constexpr u32 kMesh = 0x3E50001, kMeshData = 0x4D40001;
constexpr u32 kBadMesh = 0x3E50002, kBadMeshData = 0x4D40002, kOrphan = 0x3E50003;

class RenderFixupTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    StartQuietDrawingLayer();
    Render_InstallDatasetFixers();
  }
  void TearDown() override {
    StopQuietDrawingLayer();
    // Type fixers are set globally, not per dataset, so each type is cleared to keep these from
    // running in later tests.
    for (int type = 0; type < DATASET_NUM_TYPES; ++type) Dataset_SetTypeFixer(type, nullptr, nullptr);
  }

  // The dataset fixed up; what the fix-ups reported in *log.
  static Dataset* LoadAndFix(const std::vector<u8>& image, std::string* log) {
    // A vector's storage need not be 128-byte aligned, so the image is copied into a block that
    // is.
    auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_128));
    std::memcpy(block, image.data(), image.size());
    Dataset* dataset = Dataset_New();
    EXPECT_EQ(Dataset_NewROM(dataset, block, static_cast<u32>(image.size()), "levels/city.wii"), 1);
    // Capturing starts right before the fix-up, so the log holds only its output. A later call
    // with the same string replaces the earlier text.
    testing::internal::CaptureStderr();
    Dataset_Fixup(dataset, nullptr);
    *log = testing::internal::GetCapturedStderr();
    return dataset;
  }
};

TEST_F(RenderFixupTest, BadRecordsAreRefusedNamingTheFileAndGoodOnesAreUsed) {
  DatasetWriter writer;
  const discwriter::Image image{8, 8, std::vector<u8>(8 * 8 * 4, 90)};
  writer.Add(DATASET_TEXTURE, kTexture, discwriter::TexRomBytes(image, {}));
  std::vector<u8> wide = discwriter::TexRomBytes(image, {});
  // Only the header changes: the pixel data is still that of an 8 by 8 image, so level 0 now
  // claims more bytes than the record has.
  reinterpret_cast<TexRom*>(wide.data())->width = 512;  // an image past the record
  writer.Add(DATASET_TEXTURE, kBadTexture, wide);

  discwriter::MeshDescription quad = QuadMesh();
  quad.groups = {QuadGroup()};
  ASSERT_TRUE(discwriter::AddMesh(writer, quad, kMesh, kMeshData));
  // The quad has vertices 0 to 3, so 3 is still valid here and the builder gets a well-formed
  // group.
  quad.groups[0].indices[4] = 3;  // written in range, then broken below
  std::vector<u8> badData = discwriter::Mesh3dDataBytes(quad);
  auto* header = reinterpret_cast<Mesh3dData*>(badData.data());
  // Patches the same index in the finished bytes, as a big-endian 16-bit value found through the
  // header's own offset.
  reinterpret_cast<be_u16*>(badData.data() + Mesh3dData_IndicesOffset(header))[4] = 9;  // vertex 9 of 4
  writer.Add(DATASET_MESH3DDATA, kBadMeshData, badData);
  writer.Add(DATASET_MESH3D, kBadMesh, discwriter::Mesh3dBytes(quad, kBadMeshData));
  // No record in this dataset has the key 0x1234, so the reference cannot be resolved. This is a
  // different case from kBadMesh, whose data is present but refused.
  writer.Add(DATASET_MESH3D, kOrphan, discwriter::Mesh3dBytes(quad, 0x1234));

  std::string log;
  Dataset* dataset = LoadAndFix(writer.Bytes(), &log);
  EXPECT_NE(log.find("levels/city.wii: texture 07e40002 refused: level 0 runs past the end"), std::string::npos)
      << log;
  EXPECT_NE(log.find("levels/city.wii: mesh data 04d40002 refused: a group draws a vertex"), std::string::npos)
      << log;
  EXPECT_NE(log.find("levels/city.wii: mesh 03e50002: its mesh data 04d40002 was refused"), std::string::npos)
      << log;
  EXPECT_NE(_glTextureManager_Find(kTexture), nullptr);
  EXPECT_EQ(_glTextureManager_Find(kBadTexture), nullptr);

  auto* mesh = static_cast<Mesh3d*>(Dataset_Find(dataset, DATASET_MESH3D, kMesh));
  auto* data = static_cast<Mesh3dData*>(Dataset_Find(dataset, DATASET_MESH3DDATA, kMeshData));
  // The reference must resolve to the very record the lookup returns, not to a copy.
  EXPECT_EQ(mesh->meshData.get(), data);
  EXPECT_TRUE(Mesh3dData_IsResolved(data));
  EXPECT_EQ(Dataset_Find(dataset, DATASET_MESH3DDATA, kBadMeshData), nullptr) << "a refused record is not handed out";
  // The mesh itself is not refused: it can still be found, and only its link is null. Code that
  // draws a mesh must therefore expect a null meshData.
  EXPECT_EQ(static_cast<Mesh3d*>(Dataset_Find(dataset, DATASET_MESH3D, kBadMesh))->meshData.get(), nullptr);
  EXPECT_EQ(static_cast<Mesh3d*>(Dataset_Find(dataset, DATASET_MESH3D, kOrphan))->meshData.get(), nullptr)
      << "mesh data of another dataset stays null";

  // Fixing down takes the texture's name out of the manager while the dataset still exists.
  Dataset_Fixdown(dataset, nullptr);
  EXPECT_EQ(_glTextureManager_Find(kTexture), nullptr);
  Dataset_Delete(dataset);
}

// A record too short for its header is refused and nothing links to it: its
// fields past the record belong to the next one.
TEST_F(RenderFixupTest, RecordsShorterThanTheirHeaderAreNeverLinked) {
  constexpr u32 kShortData = 0x4D40003, kLinked = 0x3E50004, kShortMesh = 0x3E50005;
  discwriter::MeshDescription quad = QuadMesh();
  quad.groups = {QuadGroup()};
  DatasetWriter writer;
  std::vector<u8> shortData(32, 0);
  // Byte 11 is the low byte of the big-endian word at offset 8, which makes that word 1 rather
  // than null. The record has 32 bytes of the 124 a header needs.
  shortData[11] = 1;  // where the positions reference would be
  writer.Add(DATASET_MESH3DDATA, kShortData, shortData);
  writer.Add(DATASET_MESH3D, kLinked, discwriter::Mesh3dBytes(quad, kShortData));
  std::string log;
  Dataset* dataset = LoadAndFix(writer.Bytes(), &log);
  EXPECT_NE(log.find("mesh data 04d40003 refused: shorter than its 124-byte header"), std::string::npos) << log;
  EXPECT_EQ(Dataset_Find(dataset, DATASET_MESH3DDATA, kShortData), nullptr);
  EXPECT_EQ(static_cast<Mesh3d*>(Dataset_GetMesh3d(dataset, kLinked))->meshData.get(), nullptr);
  Dataset_Delete(dataset);

  // A mesh of 8 bytes at the end of the file.
  DatasetWriter tail;
  const u8 shortMesh[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  tail.Add(DATASET_MESH3D, kShortMesh, shortMesh, sizeof shortMesh);
  std::vector<u8> image = tail.Bytes();
  dataset = LoadAndFix(image, &log);
  // Confirms the setup before the refusal is checked: fewer bytes than a Mesh3d must remain from
  // the record to the end of the image. The raw array search is used because Dataset_GetMesh3d
  // returns null for a refused record.
  ASSERT_LT(Dataset_BytesAfter(dataset, VarArray_Find(Dataset_Type(dataset, DATASET_MESH3D), kShortMesh, nullptr)),
            sizeof(Mesh3d));
  EXPECT_NE(log.find("mesh 03e50005 refused: shorter than its 16-byte header"), std::string::npos) << log;
  EXPECT_EQ(Dataset_GetMesh3d(dataset, kShortMesh), nullptr);
  Dataset_Delete(dataset);
}

// A refused record does not take away a texture of the same name that
// another dataset registered.
TEST_F(RenderFixupTest, ReleasingARefusedTextureLeavesTheNameToItsOwner) {
  const discwriter::Image image{8, 8, std::vector<u8>(8 * 8 * 4, 90)};
  DatasetWriter good, bad;
  good.Add(DATASET_TEXTURE, kTexture, discwriter::TexRomBytes(image, {}));
  std::vector<u8> cut = discwriter::TexRomBytes(image, {});
  cut.resize(100);
  bad.Add(DATASET_TEXTURE, kTexture, cut);
  std::string log;
  Dataset* owner = LoadAndFix(good.Bytes(), &log);
  // Both datasets use the same texture name, and the good one is loaded first, so the name is
  // already registered when this one is refused.
  Dataset* other = LoadAndFix(bad.Bytes(), &log);
  EXPECT_NE(log.find("refused"), std::string::npos);
  // Fixing down the refused dataset must not remove by name alone, or it would drop the owner's
  // texture.
  Dataset_Fixdown(other, nullptr);
  EXPECT_NE(_glTextureManager_Find(kTexture), nullptr);
  Dataset_Fixdown(owner, nullptr);
  // The name goes only with its owner, which shows that the texture found above was the owner's
  // registration.
  EXPECT_EQ(_glTextureManager_Find(kTexture), nullptr);
  Dataset_Delete(other);
  Dataset_Delete(owner);
}

}  // namespace
