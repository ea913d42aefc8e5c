// The small walker of tests/data/character/walker.rig written with the disc
// writer and loaded as the game loads a character: its dataset in the
// database (with the renderer's and the characters' fix-ups), its
// descriptors in the descriptor manager, the animation tables and the
// animation cache. Animations of the dataset are answered at once; other ids
// stream through fake entries that arrive when a test says so. Meshes and
// textures come from the dataset, except textures a test holds back, which
// stay "streaming".
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "character/animtabledesc.h"
#include "character/animtablemgr.h"
#include "character/character.h"
#include "character/characterdesc.h"
#include "character/characterstream.h"
#include "character/skelanimcache.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "render/datasetfixups.h"
#include "tests/character/dataset_character_source.h"
#include "tests/character/db_fixture.h"
#include "tests/character/fake_animstream.h"
#include "tests/render/quietlayer.h"
#include "tools/discwriter/characterwriter.h"

namespace animtest {

inline u32 IdOf(const char* name) { return Halvoran::Crc32(name).Value(); }

// The index of a move by its name.
inline int Move(const char* name) { return AnimTable::ParseMoveFromCrc32(static_cast<int>(IdOf(name))); }

// A texture entry still on its way.
class StreamingTex final : public CharacterTexEntry {
 public:
  explicit StreamingTex(u32 id) : mId(id) {}
  u32 NameId() const override { return mId; }
  bool IsReadyToDraw() override { return false; }
  bool IsResolved() override { return false; }
  void Release() override { delete this; }

 private:
  u32 mId;
};

inline std::set<u32> gHeldTextures;

inline CharacterTexEntry* CreateTexHeldBack(u32 id) {
  if (gHeldTextures.count(id) != 0) return new StreamingTex(id);
  return kDatasetSource.createTex(id);
}

inline const CharacterStreamSource kHeldBackSource = {
    [](u32 id) { return kDatasetSource.createMesh(id); }, CreateTexHeldBack,
    [](u32 id) { return kDatasetSource.findReadyTex(id); }};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline Mtx_t IdentityMtx() {
  Mtx_t m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

class WalkerWorld {
 public:
  void Load() {
    Render_InstallDatasetFixers();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(AnimTableDesc_Register());
    ASSERT_TRUE(CharacterDesc_Register());
    discwriter::SmallCharacter walker;
    std::string error;
    ASSERT_TRUE(discwriter::WriteSmallCharacter(
        "walker", ReadText(std::string(BRISVANE_TEST_DATA) + "/character/walker.rig") + mMoreRig, &walker, &error, 2,
        mMeshes))
        << error;
    mWritten = walker;
    mDataset = std::make_unique<DatabaseDataset>(walker.dataset, "walker.ds");
    const std::string text = "<descriptors>\n" + walker.descriptors + mMoreDescriptors + "</descriptors>\n";
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "walker.ddf"), 1);
    DescMgr::Fixup();
    AnimTableMgr::Create();
    gEntries.clear();
    gHeldTextures.clear();
    SkelAnimStream_SetSource(FakeSource);
    SkelAnimCache::Create();
    CharacterStream_SetSource(&kHeldBackSource);
    Character::SeedRandom(1);
    mDesc = static_cast<const CharacterDesc*>(
        DescMgr::FindID(static_cast<int>(IdOf("walker")), static_cast<int>(kCharacterDescTypeId)));
    ASSERT_NE(mDesc, nullptr);
  }
  void Unload() {
    mCharacters.clear();
    SkelAnimCache::Destroy();
    SkelAnimStream_SetSource(nullptr);
    CharacterStream_SetSource(nullptr);
    gEntries.clear();
    AnimTableMgr::Destroy();
    mDataset.reset();
    DescMgr::Destroy();
  }

  // A loaded walker wearing skin (negative: at random).
  Character* Make(int skin = 0, const CharacterDesc* desc = nullptr) {
    if (desc == nullptr) desc = mDesc;
    mCharacters.emplace_back(new Character(desc, static_cast<int>(desc->defaultAnimTable.get()), nullptr, nullptr, skin));
    mCharacters.back()->Loaded();
    return mCharacters.back().get();
  }
  Character* Adopt(Character* c) {
    mCharacters.emplace_back(c);
    return c;
  }

  static void Frames(Character* c, int n, f32 dt = 1.0f / 30.0f, f32 moveSpeed = 0.0f) {
    const Mtx_t world = IdentityMtx();
    for (int i = 0; i < n; ++i) c->Update(&world, dt, moveSpeed, 0);
  }

  std::string mMoreDescriptors;  // set before Load
  std::string mMoreRig;          // added to the walker's rig text, set before Load
  discwriter::CharacterMeshes mMeshes = discwriter::CharacterMeshes::kInDataset;  // set before Load
  discwriter::SmallCharacter mWritten;  // what Load wrote (with streamed meshes, their records too)
  const CharacterDesc* mDesc = nullptr;
  std::unique_ptr<DatabaseDataset> mDataset;
  std::vector<std::unique_ptr<Character>> mCharacters;
};

class WalkerTest : public testing::Test, public WalkerWorld {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    StartQuietDrawingLayer();  // the dataset's textures are registered with it
    Load();
  }
  void TearDown() override {
    Unload();
    StopQuietDrawingLayer();
  }
};

}  // namespace animtest
