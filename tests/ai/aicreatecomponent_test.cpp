// The AI create component (a spawner) with the NPC pool in the person test
// level: reset, it asks for its NPC; its destroy message takes the NPC at
// once and stops it; its create message starts it again, adopting a live
// NPC of its name rather than asking for another; an NPC that died keeps a
// respawning spawner from asking again until its next create message; and
// its saved state (enabled, died) comes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ai/aicreatecomponent.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "tests/ai/npc_fixture.h"

namespace npctest {
namespace {

constexpr char kSpawners[] = R"(<archetypes>
  <archetype name="spawner">
    <component name="spawner" type="aicreate">
      <int name="isactive" value="1"/>
      <int name="isrespawn" value="1"/>
      <crc32 name="createmessage" value="make"/>
      <crc32 name="destroymessage" value="kill"/>
      <crc32 name="ainame" value="spawned"/>
      <crc32 name="aiclass" value="villager"/>
      <crc32 name="person" value="hero"/>
      <crc32 name="character" value="walker"/>
      <crc32 name="animtable" value="walker_person"/>
      <crc32 name="prio" value="normal"/>
      <bool name="isphysicalnever" value="1"/>
      <bool name="ismarkergnd" value="1"/>
    </component>
  </archetype>
</archetypes>)";

int Occurrences(const std::string& text, const char* what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AiCreateComponentTest : public NpcWorldTest {
 protected:
  void SetUp() override {
    NpcWorldTest::SetUp();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_GT(ArchetypeMgr::ParseFile(kSpawners, static_cast<int>(sizeof kSpawners - 1), "archetyp.at"), 0);
    Mtx_t at{};
    at.m[0][0] = at.m[1][1] = at.m[2][2] = at.m[3][3] = 1.0f;
    at.m[3][0] = 3.0f;
    at.m[3][2] = 3.0f;
    mpObject = ComponentContainerMgr::CreateContainer(&at, IdOf("spawner"), 1, IdOf("spawner_1"), 0, nullptr);
    ASSERT_NE(mpObject, nullptr);
    mpSpawner = static_cast<AiCreateComponent*>(mpObject->GetComponentByType(AiCreateComponent::kType));
    ASSERT_NE(mpSpawner, nullptr);
  }
  void TearDown() override {
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    NpcWorldTest::TearDown();
  }
  // Frames of the world with the components' update pass, where spawners ask.
  void Run(int n) {
    for (int i = 0; i < n; ++i) {
      ComponentFactoryMgr::Update(1.0f / 60.0f);
      Frames(1);
    }
  }
  void Send(const char* message) { mpObject->SendMsg(IdOf(message), 0); }
  static AiNpc* Spawned() { return AiSpatialMgr::FindAi(static_cast<int>(IdOf("spawned"))); }

  ComponentContainer* mpObject = nullptr;
  AiCreateComponent* mpSpawner = nullptr;
};

TEST_F(AiCreateComponentTest, ItsMessagesTakeAndGiveItsNpcAndADeadOneIsNotMadeAgain) {
  Run(6);
  AiNpc* first = Spawned();
  ASSERT_NE(first, nullptr) << "reset, the spawner asks for its NPC";
  EXPECT_EQ(mpSpawner->mpNpc, first);

  Send("kill");
  EXPECT_EQ(Spawned(), nullptr) << "removed at once";
  Run(6);
  EXPECT_EQ(Spawned(), nullptr) << "and the spawner stopped";

  // An NPC of the spawner's name made by someone else: the create message
  // adopts it.
  AiNpc* other = Ask(IdOf("spawned"), 2, {5, 0, 5});
  ASSERT_NE(other, nullptr);
  Run(4);
  Send("make");
  EXPECT_EQ(mpSpawner->mpNpc, other);
  Run(6);
  EXPECT_EQ(LiveCount(), 1) << "none asked for besides";

  // Its NPC dies: released once faded, and the spawner, although it
  // respawns, waits for its next create message.
  other->mVars.mpPersonSim->Kill(0);
  for (int i = 0; i < 600 && mpSpawner->mpNpc != nullptr; ++i) Run(1);
  ASSERT_EQ(mpSpawner->mpNpc, nullptr) << "the dead NPC was let go";
  EXPECT_EQ(mpSpawner->mbDied, 1);
  Run(30);
  EXPECT_EQ(Spawned(), nullptr) << "a dead NPC is not made again";
  Send("make");
  Run(6);
  EXPECT_NE(Spawned(), nullptr);
}

TEST_F(AiCreateComponentTest, ItsSavedStateComesBack) {
  Run(6);
  ASSERT_NE(Spawned(), nullptr);
  s8 saved[4] = {9, 9, 9, 9};
  EXPECT_EQ(mpSpawner->PersistenceSave(saved), saved + 4);
  EXPECT_EQ(saved[0], 1) << "enabled";
  EXPECT_EQ(saved[2], 0) << "not died";

  // Loaded disabled: its NPC goes and none comes.
  const s8 off[4] = {0, 0, 0, 0};
  EXPECT_EQ(mpSpawner->PersistenceLoad(off), off + 4);
  EXPECT_EQ(mpSpawner->mpNpc, nullptr);
  EXPECT_EQ(mpSpawner->mbEnabled, 0);
  // Loaded enabled but died: it waits.
  const s8 died[4] = {1, 0, 1, 0};
  mpSpawner->PersistenceLoad(died);
  Run(30);
  EXPECT_EQ(mpSpawner->mpNpc, nullptr);
  EXPECT_EQ(mpSpawner->mbDied, 1);
  // Reset: as its create message, died forgotten.
  mpSpawner->PersistenceReset();
  Run(30);
  EXPECT_NE(mpSpawner->mpNpc, nullptr);
  EXPECT_EQ(mpSpawner->mbDied, 0);
}

// A person or character that names no descriptor gives no body: the
// spawner says so once, naming the descriptor and its object, and stops; a
// request made another way is named as it is dropped.
TEST_F(AiCreateComponentTest, AnNpcWhosePersonOrCharacterHasNoDescriptorIsNamedAndNotMade) {
  const struct {
    const char* person;
    const char* character;
    const char* missing;
    const char* named;
  } cases[] = {
      {"nosuchperson", "walker", "person", "nosuchperson"},
      {"hero", "nosuchcharacter", "character", "nosuchcharacter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::string text = std::string("<archetypes><archetype name=\"lost\"><component name=\"spawner\" ") +
                             "type=\"aicreate\"><int name=\"isactive\" value=\"1\"/><int name=\"isrespawn\" "
                             "value=\"1\"/><crc32 name=\"ainame\" value=\"lost\"/><crc32 name=\"aiclass\" "
                             "value=\"villager\"/><crc32 name=\"person\" value=\"" + c.person +
                             "\"/><crc32 name=\"character\" value=\"" + c.character +
                             "\"/><crc32 name=\"animtable\" value=\"walker_person\"/><bool name=\"isphysicalnever\" "
                             "value=\"1\"/></component></archetype></archetypes>";
    ASSERT_GT(ArchetypeMgr::ParseFile(text.data(), static_cast<int>(text.size()), "archetyp.at"), 0);
    Mtx_t at{};
    at.m[0][0] = at.m[1][1] = at.m[2][2] = at.m[3][3] = 1.0f;
    at.m[3][0] = 5.0f;
    testing::internal::CaptureStderr();
    ComponentContainer* lost =
        ComponentContainerMgr::CreateContainer(&at, IdOf("lost"), 1, IdOf(c.missing), 0, nullptr);
    ASSERT_NE(lost, nullptr);
    Run(30);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(AiSpatialMgr::FindAi(static_cast<int>(IdOf("lost"))), nullptr);
    char line[128];
    std::snprintf(line, sizeof line,
                  "AiCreateComponent: no %s descriptor %08X for the NPC of object %08X; none is made", c.missing,
                  IdOf(c.named), lost->mvId);
    EXPECT_EQ(Occurrences(log, line), 1) << log;

    AiCreateParams p = Params(2);
    p.personId = static_cast<s32>(IdOf(c.person));
    p.characterId = static_cast<s32>(IdOf(c.character));
    testing::internal::CaptureStderr();
    Ask(IdOf("asked"), {5, 0, 5}, 0.0f, p);
    Run(6);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(AiSpatialMgr::FindAi(static_cast<int>(IdOf("asked"))), nullptr);
    std::snprintf(line, sizeof line, "AiSpatialMgr: no %s descriptor %08X for the NPC %08X; it is not made", c.missing,
                  IdOf(c.named), IdOf("asked"));
    EXPECT_EQ(Occurrences(log, line), 1) << log;
  }
}

}  // namespace
}  // namespace npctest
