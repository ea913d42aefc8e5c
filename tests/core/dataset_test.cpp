/*
 * Builds dataset images in memory, loads them and checks lookup, fix-up, fix-down and the refusal
 * of malformed input. The fixture starts the heaps and the drawing layer and installs the fixers
 * of three modules. Load then copies an image into a heap block and opens it as a dataset, and
 * Dataset_Fixup rewrites its records in place. The expected addresses are byte offsets from a
 * record's start, so they depend on the sizes and word lists used when the image was built. A
 * dataset whose fix-up registered textures goes through Dataset_Fixdown before it is deleted,
 * because the registry outlives it.
 */
#include "core/dataset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "character/animtrack.h"
#include "character/cs_skelanim.h"
#include "character/datasetfixups.h"
#include "character/skin_4.h"
#include "core/db_fix.h"
#include "core/sniphash.h"
#include "core/snipheap.h"
#include "render/datasetfixups.h"
#include "render/core/mesh3d.h"
#include "render/core/texrom.h"
#include "stream/datasetfixups.h"
#include "stream/rominstance.h"
#include "render/gl/texobj.h"
#include "tests/render/quietlayer.h"
#include "tools/discwriter/texromwriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace {

using discwriter::DatasetWriter;

// Copies a record and appends extra zero bytes, the room for arrays that a file keeps directly
// behind the record. PutWords or memcpy fills that room afterwards where its content matters.
template <class Record>
std::vector<u8> BytesOf(const Record& record, u32 extra = 0) {
  std::vector<u8> bytes(sizeof record + extra, 0);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// Writes the words big-endian, as the file stores them, whatever the byte order of the host. The
// vector must already reach 4 bytes past the last word's place, since nothing here grows it.
void PutWords(std::vector<u8>& bytes, u32 at, std::initializer_list<u32> words) {
  for (u32 word : words) {
    const be_u32 big = word;
    std::memcpy(bytes.data() + at, &big, 4);
    at += 4;
  }
}

// A track header alone, with the words per key derived from the key type so that the two agree.
// The flags stay 0, so a prepared flag seen later was set by the fix-up. Callers append the key
// bytes, or leave them out to make a track that claims more than it holds.
AnimTrack Track(u8 keyType, u16 numKeys) {
  AnimTrack track{};
  track.keyType = keyType;
  track.keyWords = static_cast<u8>(AnimKeyType_Words(keyType));
  track.numKeys = numKeys;
  return track;
}

// A track of two keys at the two times.
std::vector<u8> TrackBytes(u8 keyType, float first, float last) {
  // The stride is one key in bytes. Keys start 8 bytes into the record with the time as their
  // first word, so the second time goes to 8 + stride; the rest of both keys stays zero.
  const u32 stride = 4 * AnimKeyType_Words(keyType);
  std::vector<u8> bytes = BytesOf(Track(keyType, 2), 2 * stride);
  const be_f32 times[2] = {first, last};
  std::memcpy(bytes.data() + 8, &times[0], 4);
  std::memcpy(bytes.data() + 8 + stride, &times[1], 4);
  return bytes;
}

// Record keys shared by the tests. A key only has meaning together with its type, which is why
// lookups take both.
constexpr u32 kTex = 0x7E40001, kResidentTex = 0x7E40002;
constexpr u32 kMesh = 0x3E50001, kLonelyMesh = 0x3E50002, kMeshData = 0x4D40001;
constexpr u32 kIcs = 0x6C50001, kInstance = 0x14000001, kAnim = 0xD000001;
constexpr u32 kGrid = 0x5000001, kEmptyGrid = 0x5000002, kSkin = 0x22000001;

class DatasetTest : public testing::Test {
 protected:
  // The heaps come first because Load takes its blocks from them. The fixers must be in place
  // before a test calls Dataset_Fixup, which would otherwise have no handler for these record
  // types.
  void SetUp() override {
    Mem_InitCoreHeaps();
    StartQuietDrawingLayer();  // textures register with it
    Render_InstallDatasetFixers();
    Character_InstallDatasetFixers();
    Stream_InstallDatasetFixers();
  }

  void TearDown() override {
    StopQuietDrawingLayer();
    // The fixers are installed per type and not per dataset, so every type is cleared here to keep
    // one test's handlers out of the next.
    for (int type = 0; type < DATASET_NUM_TYPES; ++type) Dataset_SetTypeFixer(type, nullptr, nullptr);
  }

  // The image in a heap block, as the database loads it.
  static u8* InArena(const std::vector<u8>& image) {
    auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_128));
    std::memcpy(block, image.data(), image.size());
    return block;
  }

  // Returns null when the image is refused. In that case the block still belongs to the caller, so
  // it is freed here along with the empty dataset record. After success the tests release the
  // dataset only.
  Dataset* Load(const std::vector<u8>& image) {
    Dataset* dataset = Dataset_New();
    u8* block = InArena(image);
    if (!Dataset_NewROM(dataset, block, static_cast<u32>(image.size()), "test/set.wii")) {
      Mem_Free(block);
      Dataset_Delete(dataset);
      return nullptr;
    }
    return dataset;
  }

  // A dataset with a record of every type the fix-ups touch.
  static std::vector<u8> FullImage() {
    DatasetWriter writer;
    const discwriter::Image image{8, 8, std::vector<u8>(8 * 8 * 4, 200)};
    writer.Add(DATASET_TEXTURE, kTex, discwriter::TexRomBytes(image, {}));
    discwriter::TexRomSpec resident;
    // A resident texture gets its name from the fix-up like the other one but is not entered in
    // the texture manager, so the image needs one of each kind.
    resident.resident = true;
    writer.Add(DATASET_TEXTURE, kResidentTex, discwriter::TexRomBytes(image, resident));

    Mesh3d mesh{};
    mesh.flags = MESH3D_FLAG_EXTLIGHTS;
    mesh.numLights = 2;
    // In the file a reference holds the key of its target; the fix-up replaces it with the
    // target's place in the arena.
    mesh.meshData.setOffset(kMeshData);
    // Two light names, then the colour sets of the mesh data's 2 vertices: one
    // per combination of the lights (4), 4 bytes a vertex.
    writer.Add(DATASET_MESH3D, kMesh, BytesOf(mesh, 8 + 4 * 2 * 4));
    Mesh3d lonely{};
    // No record has this key, so the fix-up has to turn the reference into null and not leave the
    // key behind as if it were an address.
    lonely.meshData.setOffset(0xBADBAD);
    writer.Add(DATASET_MESH3D, kLonelyMesh, lonely);

    Mesh3dData data{};
    data.flags = 11;  // positions, normals and texture coordinates
    data.vertexCount = 2;
    data.numGroups = 1;
    // The 136 extra bytes are three vertex arrays of 32 bytes each, one group of 32 and 8 bytes of
    // indices. With the first array at 124, the others fall at 156, 188, 220 and 252, the offsets
    // the fix-up test expects.
    writer.Add(DATASET_MESH3DDATA, kMeshData, BytesOf(data, 96 + 32 + 8));

    writer.Add(DATASET_ICS, kIcs, std::vector<u8>(64, 1));

    RomInstance instance{};
    instance.rotation[3] = 1.0f;
    // Must equal the number of words written below, since it tells the fix-up where the entry
    // stream ends.
    instance.streamWords = 14;
    std::vector<u8> instanceBytes = BytesOf(instance, 14 * 4);
    // The stream starts at byte 108, right behind the record. Each entry is a type, a length in
    // words that counts these two words as well, then its data: 4 + 4 + 3 + 3 = 14. Word 2 holds a
    // mesh key, word 6 an ICS key, word 10 the track data, and word 13 a mesh key that no record
    // has.
    PutWords(instanceBytes, 108, {0, 4, kMesh, 0x1111, 2, 4, kIcs, 0x2222, 21, 3, 0x77, 1, 3, 0xDEAD});
    writer.Add(DATASET_INSTANCE, kInstance, instanceBytes);

    // The animation below names its tracks by their index in this array, not by key, so the order
    // of these three additions matters: 0 for position, 1 for rotation, 2 for notes.
    writer.Add(DATASET_ANIMTRACK, 0x9000, TrackBytes(ANIMKEY_LINV, 10.0f, 50.0f));
    writer.Add(DATASET_ANIMTRACK, 0x9001, TrackBytes(ANIMKEY_LINQ, 5.0f, 30.0f));
    std::vector<u8> notes = BytesOf(Track(ANIMKEY_LINQ14, 1), 8);
    notes[8 + 7] = 3;
    writer.Add(DATASET_ANIMTRACK, 0x9002, notes);

    SkelAnim anim{};
    anim.numAnims = 2;
    anim.notetrack.setOffset(2);
    std::vector<u8> animBytes = BytesOf(anim, 24);
    // Three track indices per animation: position, rotation, scale. The first animation uses
    // tracks 0 and 1 and has no scale. The second has only a scale index, 7, which lies past the
    // three tracks and must read as no track.
    PutWords(animBytes, 216, {0, 1, SKELANIM_NO_TRACK, SKELANIM_NO_TRACK, SKELANIM_NO_TRACK, 7});
    writer.Add(DATASET_SKELANIM, kAnim, animBytes);

    // The run-time fields of the instances hold what a hostile file puts there.
    std::vector<u8> grid(16 + 24, 0);
    // A 16-byte header whose first word is the instance count, then two instances of 12 bytes. In
    // the first, 0x00070900 puts 7 in the 16-bit reference count at +4 and 9 in the byte at +6,
    // and the object word at +8 is nonzero too, so the zeros expected after the fix-up must have
    // been written by it.
    PutWords(grid, 0, {2, 0, 0, 0, 0x111, 0x00070900, 0x12345678, 0x222, 0xFFFFFFFF, 0x00000001});
    writer.Add(DATASET_CITYGRID, kGrid, grid);
    writer.Add(DATASET_CITYGRID, kEmptyGrid, std::vector<u8>(16, 0));

    writer.Add(DATASET_SKIN4ROM, kSkin, BytesOf(Skin4Rom{}, 48));
    return writer.Bytes();
  }
};

u8* Bytes(void* p) { return static_cast<u8*>(p); }

TEST_F(DatasetTest, RecordsAreFoundByTypeAndKey) {
  Dataset* dataset = Load(FullImage());
  ASSERT_NE(dataset, nullptr);
  EXPECT_NE(Dataset_GetMesh3d(dataset, kMesh), nullptr);
  EXPECT_NE(Dataset_GetICS(dataset, kIcs), nullptr);
  EXPECT_EQ(Dataset_Find(dataset, DATASET_MESH3D, kIcs), nullptr) << "a key of another type";
  EXPECT_EQ(Dataset_Find(dataset, DATASET_LIMBS, kMesh), nullptr) << "a type the dataset lacks";
  void* out[4];
  // The return value is the number of matches stored, and the 4 is the capacity of the output
  // array.
  EXPECT_EQ(Dataset_FindAll(dataset, DATASET_TEXTURE, kTex, 4, out), 1);
  EXPECT_EQ(Dataset_FindAll(dataset, DATASET_BONES, kTex, 4, out), 0);
  Dataset_Delete(dataset);
}

// Lookups pass over records a fix-up refused, to a later one of the same key.
TEST_F(DatasetTest, RefusedRecordsAreNotFound) {
  DatasetWriter writer;
  // Three records under one key, which the writer accepts; the fill byte tells them apart.
  for (u8 fill = 1; fill <= 3; ++fill) writer.Add(DATASET_ICS, kIcs, std::vector<u8>(32, fill));
  Dataset* dataset = Load(writer.Bytes());
  ASSERT_NE(dataset, nullptr);
  void* all[4];
  ASSERT_EQ(Dataset_FindAll(dataset, DATASET_ICS, kIcs, 4, all), 3);
  void* first = Dataset_Find(dataset, DATASET_ICS, kIcs);
  Dataset_RefuseRecord(dataset, DATASET_ICS, first);
  // That this call marks nothing shows further down: after one valid refusal, two of the three
  // records are still found.
  Dataset_RefuseRecord(dataset, DATASET_ICS, Bytes(all[1]) + 4);  // not a record start: ignored
  void* next = Dataset_Find(dataset, DATASET_ICS, kIcs);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, first);
  EXPECT_TRUE(Dataset_IsRefused(dataset, DATASET_ICS, first));
  EXPECT_FALSE(Dataset_IsRefused(dataset, DATASET_MESH3D, first)) << "marks are per type";
  void* one[1];
  // Two records remain, but the count stops at the capacity of 1, and the slot goes to the first
  // record that is not refused.
  EXPECT_EQ(Dataset_FindAll(dataset, DATASET_ICS, kIcs, 1, one), 1);
  EXPECT_EQ(one[0], next);
  // This refills the array with the two remaining records, so the loop below refuses exactly
  // those.
  EXPECT_EQ(Dataset_FindAll(dataset, DATASET_ICS, kIcs, 4, all), 2);
  for (int i = 0; i < 2; ++i) Dataset_RefuseRecord(dataset, DATASET_ICS, all[i]);
  EXPECT_EQ(Dataset_Find(dataset, DATASET_ICS, kIcs), nullptr);
  EXPECT_EQ(Dataset_FindAll(dataset, DATASET_ICS, kIcs, 4, all), 0);
  Dataset_Delete(dataset);
}

TEST_F(DatasetTest, FixupResolvesReferencesInsideTheDataset) {
  Dataset* dataset = Load(FullImage());
  ASSERT_NE(dataset, nullptr);
  Dataset_Fixup(dataset, nullptr);

  auto* mesh = static_cast<Mesh3d*>(Dataset_GetMesh3d(dataset, kMesh));
  auto* data = Bytes(Dataset_Find(dataset, DATASET_MESH3DDATA, kMeshData));
  EXPECT_EQ(Bytes(mesh->meshData.get()), data);
  EXPECT_EQ(Bytes(mesh->lightNames.get()), Bytes(mesh) + 16);
  // The light names begin at 16, directly behind the mesh record. Two names of 4 bytes put the
  // colour sets at 16 + 8 = 24.
  EXPECT_EQ(mesh->colours.get(), Bytes(mesh) + 24);
  auto* lonely = static_cast<Mesh3d*>(Dataset_GetMesh3d(dataset, kLonelyMesh));
  EXPECT_EQ(lonely->meshData.offset(), 0u) << "mesh data of another dataset stays null";
  EXPECT_EQ(lonely->lightNames.offset(), 0u);

  auto* meshData = reinterpret_cast<Mesh3dData*>(data);
  EXPECT_EQ(Bytes(meshData->positions.get()), data + 124);
  EXPECT_EQ(Bytes(meshData->normals.get()), data + 156);
  EXPECT_EQ(Bytes(meshData->texCoords.get()), data + 188);
  EXPECT_EQ(Bytes(meshData->groups.get()), data + 220);
  EXPECT_EQ(Bytes(meshData->indices.get()), data + 252);

  auto* instance = static_cast<RomInstance*>(Dataset_Find(dataset, DATASET_INSTANCE, kInstance));
  const auto* words = reinterpret_cast<be_u32*>(instance + 1);
  EXPECT_EQ(instance->tracks[0].get(), words + 10) << "the data of the type-21 entry";
  for (int k = 1; k < 5; ++k) EXPECT_EQ(instance->tracks[k].offset(), 0u);
  // Keys in the stream are replaced in place by big-endian arena offsets, so a word has the same
  // width before and after.
  EXPECT_EQ(words[2].get(), host::Arena_ToOffset(mesh));
  EXPECT_EQ(words[6].get(), host::Arena_ToOffset(Dataset_GetICS(dataset, kIcs)));
  EXPECT_EQ(words[13].get(), 0u) << "a mesh key the dataset lacks";

  VarArray* tracks = Dataset_Type(dataset, DATASET_ANIMTRACK);
  const auto* track0 = static_cast<AnimTrack*>(VarArray_Element(tracks, 0, nullptr, nullptr));
  const auto* track1 = static_cast<AnimTrack*>(VarArray_Element(tracks, 1, nullptr, nullptr));
  const auto* notes = static_cast<AnimTrack*>(VarArray_Element(tracks, 2, nullptr, nullptr));
  EXPECT_TRUE(track0->flags & ANIMTRACK_FLAG_PREPARED);
  auto* anim = static_cast<SkelAnim*>(Dataset_Find(dataset, DATASET_SKELANIM, kAnim));
  EXPECT_EQ(SkelAnim_Notetrack(anim), notes);
  EXPECT_EQ(SkelAnim_PosAnim(anim, 0), track0);
  EXPECT_EQ(SkelAnim_RotAnim(anim, 0), track1);
  EXPECT_EQ(SkelAnim_ScaleAnim(anim, 0), nullptr) << "index 0xFFFFFFFF";
  EXPECT_EQ(SkelAnim_ScaleAnim(anim, 1), nullptr) << "an index past the tracks";
  // The range spans the animation's own tracks, 10 to 50 and 5 to 30: the earliest start is 5 and
  // the latest end is 50.
  EXPECT_EQ(anim->startTime.get(), 5.0f);
  EXPECT_EQ(anim->endTime.get(), 50.0f) << "the note track does not count";

  u8* grid = Bytes(Dataset_Find(dataset, DATASET_CITYGRID, kGrid));
  // The header receives the bounds of the instance array: its start at 16 and its end at 16 + 2 *
  // 12 = 40.
  EXPECT_EQ(host::ReadBig<u32>(grid + 4), host::Arena_ToOffset(grid + 16));
  EXPECT_EQ(host::ReadBig<u32>(grid + 12), host::Arena_ToOffset(grid + 40));
  for (const auto& [at, id] : {std::pair{16, 0x111u}, std::pair{28, 0x222u}}) {
    EXPECT_EQ(host::ReadBig<u32>(grid + at), id) << "the instance id stays";
    EXPECT_EQ(host::ReadBig<u16>(grid + at + 4), 0u) << "no references before the city takes any";
    EXPECT_EQ(grid[at + 6], 0u) << "never drawn";
    EXPECT_EQ(host::ReadBig<u32>(grid + at + 8), 0u) << "no object before the city makes one";
  }
  u8* empty = Bytes(Dataset_Find(dataset, DATASET_CITYGRID, kEmptyGrid));
  // With no instances, start and end are the same place, so a walk from one to the other does
  // nothing.
  EXPECT_EQ(host::ReadBig<u32>(empty + 4), host::Arena_ToOffset(empty + 16));
  EXPECT_EQ(host::ReadBig<u32>(empty + 12), host::Arena_ToOffset(empty + 16));

  auto* skin = static_cast<Skin4Rom*>(Dataset_Find(dataset, DATASET_SKIN4ROM, kSkin));
  EXPECT_EQ(skin->verts.get(), Bytes(skin) + 96);
  Dataset_Fixdown(dataset, nullptr);  // its textures leave the layer's registry
  Dataset_Delete(dataset);
}

TEST_F(DatasetTest, TexturesAreRegisteredByFixupAndUnregisteredByFixdown) {
  Dataset* dataset = Load(FullImage());
  ASSERT_NE(dataset, nullptr);
  Dataset_Fixup(dataset, nullptr);
  auto* texture = static_cast<TexRom*>(Dataset_Find(dataset, DATASET_TEXTURE, kTex));
  auto* resident = static_cast<TexRom*>(Dataset_Find(dataset, DATASET_TEXTURE, kResidentTex));
  // FullImage gives the key to the writer and not to TexRomBytes, yet both records carry it as
  // their name here, the resident one included.
  EXPECT_EQ(texture->name.get(), kTex);
  EXPECT_EQ(resident->name.get(), kResidentTex);
  EXPECT_NE(_glTextureManager_Find(kTex), nullptr);
  EXPECT_EQ(_glTextureManager_Find(kResidentTex), nullptr);
  Dataset_Fixdown(dataset, nullptr);
  EXPECT_EQ(_glTextureManager_Find(kTex), nullptr);
  Dataset_Delete(dataset);
}

// Outside input: a file that is not a usable image is refused whole; type
// arrays the dataset cannot hold are left out.
TEST_F(DatasetTest, ImagesAreCheckedAgainstTheirBuffer) {
  const std::vector<u8> good = FullImage();
  std::vector<u8> notVaps = good;
  notVaps[0] = 'x';
  std::vector<u8> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<u8> countTooLarge = good;
  PutWords(countTooLarge, 8, {1000});  // the header's element count
  for (const auto* image : {&notVaps, &truncated, &countTooLarge}) EXPECT_EQ(Load(*image), nullptr);

  DatasetWriter outOfRange;
  // The first type number past the valid range. Its array is skipped and the rest of the file
  // still loads, unlike a damaged array of a valid type, which refuses the whole file.
  outOfRange.Add(DATASET_NUM_TYPES, 1, std::vector<u8>(4, 0));
  outOfRange.Add(DATASET_ICS, kIcs, std::vector<u8>(4, 0));
  Dataset* dataset = Load(outOfRange.Bytes());
  ASSERT_NE(dataset, nullptr);
  EXPECT_NE(Dataset_GetICS(dataset, kIcs), nullptr);
  Dataset_Delete(dataset);

  // Two arrays of one type: the later one is kept.
  VarArrayImageLayout layout;
  layout.type = DATASET_ICS;
  discwriter::VarArrayWriter first(layout), second(layout);
  first.Add(1, std::vector<u8>(4, 1));
  second.Add(2, std::vector<u8>(4, 2));
  VarArrayImageLayout topLayout;
  topLayout.magic = DATASET_MAGIC;
  topLayout.alignExp = 5;
  discwriter::VarArrayWriter top(topLayout);
  top.Add(DATASET_ICS, first.Bytes());
  top.Add(DATASET_ICS, second.Bytes());
  top.Add(DATASET_MESH3D, std::vector<u8>(12, 0xFF));  // not a keyed array at all
  EXPECT_EQ(Load(top.Bytes()), nullptr);
  // The writer is rebuilt without the damaged array, so the load that follows tests the duplicate
  // type alone.
  top = discwriter::VarArrayWriter(topLayout);
  top.Add(DATASET_ICS, first.Bytes());
  top.Add(DATASET_ICS, second.Bytes());
  dataset = Load(top.Bytes());
  ASSERT_NE(dataset, nullptr);
  // The arrays are not merged: key 1 was only in the first one and is gone.
  EXPECT_EQ(Dataset_GetICS(dataset, 1), nullptr);
  EXPECT_NE(Dataset_GetICS(dataset, 2), nullptr);
  Dataset_Delete(dataset);
}

// Fix-ups write into records in place, so a record must lie, aligned, among
// its own array's records: one placed on the next array's index (where a
// fix-up would overwrite that index) or at an odd offset refuses the file.
TEST_F(DatasetTest, RecordsOutsideTheirArrayOrMisalignedRefuseTheFile) {
  DatasetWriter writer;
  writer.Add(DATASET_ICS, kIcs, std::vector<u8>(16, 1));
  writer.Add(DATASET_ANIMTRACK, 0x9000, TrackBytes(ANIMKEY_LINV, 10.0f, 50.0f));
  const std::vector<u8> good = writer.Bytes();
  // Shows that the unpatched image loads, so the refusals below come from the changed offset
  // alone.
  ASSERT_NE(Load(good), nullptr);

  // Where the ICS array's first entry lies, and how far its record must move
  // to land on the start of the track array.
  u8* image = InArena(good);
  VarArray* top = VarArray_NewROM(image, 0);
  ASSERT_EQ(VarArray_NumElements(top), 2);
  auto* first = static_cast<u8*>(VarArray_Element(top, 0, nullptr, nullptr));
  auto* second = static_cast<u8*>(VarArray_Element(top, 1, nullptr, nullptr));
  // Element order in the index need not follow the file, so the array at the lower address is
  // taken as the ICS one, which was added first.
  VarArray* ics = VarArray_NewROM(first < second ? first : second, 0);
  u8* next = first < second ? second : first;
  auto* entry = static_cast<VarArrayEntry*>(HashCompact_Element(ics->entries, 0));
  const u32 entryAt = static_cast<u32>(reinterpret_cast<u8*>(&entry->offset) - image);
  // Record offsets count from the array's data pointer, so this difference is the offset that
  // would land on the start of the next array.
  const u32 onNextIndex = static_cast<u32>(next - ics->data);
  // Copied out before the views and the block are released; the patches below work on the vector
  // and need only these numbers.
  const u32 offset = entry->offset;
  VarArray_Delete(ics);
  VarArray_Delete(top);
  Mem_Free(image);

  // The first two offsets put the record over the next array. The last two shift a good offset by
  // less than a word, which breaks its alignment.
  for (const u32 bad : {onNextIndex + 4, onNextIndex + 64, offset + 1, offset + 2}) {
    std::vector<u8> patched = good;
    PutWords(patched, entryAt, {bad});
    EXPECT_EQ(Load(patched), nullptr) << "record offset " << bad;
  }
}

// Records whose fields reach past the file are refused: left as loaded and
// never found again (animation records that fail their own checks are
// emptied instead, so that nothing reads past them); so is an instance whose
// entry stream is broken (walked once, never looped over).
TEST_F(DatasetTest, RecordsThatDoNotFitAreRefused) {
  DatasetWriter writer;
  std::vector<u8> grid(16 + 12, 0);
  // A million instances of 12 bytes are claimed where there is room for one.
  PutWords(grid, 0, {1000000});
  writer.Add(DATASET_CITYGRID, kGrid, grid);
  RomInstance instance{};
  instance.streamWords = 6;
  std::vector<u8> looping = BytesOf(instance, 6 * 4);
  // The six words fit the record, so only the entry's length is wrong. A walk that steps by the
  // length would stay on this entry forever.
  PutWords(looping, 108, {21, 0, 21, 0, 0, 0});  // an entry of length 0
  writer.Add(DATASET_INSTANCE, kInstance, looping);
  // 0x10000000 words would be 0x40000000 bytes, while no stream follows the record at all.
  instance.streamWords = 0x10000000;
  writer.Add(DATASET_INSTANCE, kInstance + 1, BytesOf(instance));
  SkelAnim anim{};
  anim.numAnims = SKELANIM_MAX_ANIMS + 1;
  writer.Add(DATASET_SKELANIM, kAnim, BytesOf(anim, 12 * 65));
  // 65535 keys are claimed and no key bytes follow the header.
  writer.Add(DATASET_ANIMTRACK, 0x9000, BytesOf(Track(ANIMKEY_LINV, 0xFFFF)));
  Mesh3dData data{};
  data.vertexCount = 0x01000000;
  writer.Add(DATASET_MESH3DDATA, kMeshData, data);

  Dataset* dataset = Load(writer.Bytes());
  ASSERT_NE(dataset, nullptr);
  Dataset_Fixup(dataset, nullptr);
  EXPECT_EQ(Dataset_Find(dataset, DATASET_CITYGRID, kGrid), nullptr);
  void* all[2] = {};
  EXPECT_EQ(Dataset_FindAll(dataset, DATASET_CITYGRID, kGrid, 2, all), 0);
  EXPECT_EQ(Dataset_Find(dataset, DATASET_INSTANCE, kInstance + 1), nullptr);
  EXPECT_EQ(Dataset_Find(dataset, DATASET_INSTANCE, kInstance), nullptr) << "broken entry stream";
  // Animations and tracks that fail their checks are still found, unlike the other records here,
  // so the emptied fields are what gets checked: a start time of 0 and no prepared flag.
  auto* loadedAnim = static_cast<SkelAnim*>(Dataset_Find(dataset, DATASET_SKELANIM, kAnim));
  EXPECT_EQ(loadedAnim->startTime.get(), 0.0f);
  auto* track = static_cast<AnimTrack*>(Dataset_Find(dataset, DATASET_ANIMTRACK, 0x9000));
  EXPECT_FALSE(track->flags & ANIMTRACK_FLAG_PREPARED);
  EXPECT_EQ(Dataset_Find(dataset, DATASET_MESH3DDATA, kMeshData), nullptr) << "refused mesh data";
  // The image holds no textures, so nothing was registered that a fix-down would have to take back
  // first.
  Dataset_Delete(dataset);
}

}  // namespace
