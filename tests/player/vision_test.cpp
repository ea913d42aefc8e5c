// The vision cone on a post looking along +x at the player in the person
// test level: seen in the cone and range, not through a wall, lost when
// outside the cone's half angle, and the off message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "components/visioncomponent.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "player/playermgr.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

// Puts one post with a vision component five units from the player's head and checks the messages
// it sends as the player comes into and goes out of sight. SetUp parses this archetype, registers
// the fixture's player by hand and installs an observer that logs message ids in gSeen. Each test
// then places the post, steps it with Update and compares the log, so what counts is the order of
// placing, updating and sending messages.
const char* const kVisionArchetypes = R"(
<archetypes>
  <archetype name="post">
    <component name="eye" type="vision">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="wake"/>
      <crc32 name="stopmessage" value="sleep"/>
      <float name="0x7478B3B0" value="90"/>
      <float name="0xE77EACF0" value="10"/>
      <crc32 name="entermessage" value="spotted"/>
      <crc32 name="0x79484953" value="gone"/>
    </component>
  </archetype>
</archetypes>
)";

// Observe is a free function with no context argument, so its log has to live outside the fixture.
// SetUp empties it to keep one test's messages out of the next.
std::vector<u32> gSeen;
void Observe(const ComponentContainer*, u32 msg) { gSeen.push_back(msg); }

class VisionTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_GT(ArchetypeMgr::ParseFile(kVisionArchetypes, static_cast<int>(std::strlen(kVisionArchetypes)), "archetyp.at"), 0);
    MakePlayer("-\n");
    Settle();
    PlayerMgr::Create();
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = mPlayer;
    PlayerMgr::mpPlayerMgr->mnPlayerCount = 1;
    gSeen.clear();
    ComponentContainer::SetMessageObserver(Observe);
  }
  void TearDown() override {
    // The observer goes first, so nothing sent during the teardown below reaches gSeen.
    ComponentContainer::SetMessageObserver(nullptr);
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = nullptr;
    PlayerMgr::mpPlayerMgr->mnPlayerCount = 0;
    PlayerMgr::Destroy();
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    PlayerWorldTest::TearDown();
  }

  // A placement at eye, its z axis turned by yaw about +y (0: along +z).
  static Mtx_t Placement(V_t eye, float yaw) {
    // Rows 0 to 2 are the axes and row 3 the position. At yaw pi/2 row 2 becomes (1, 0, 0), so the
    // post looks along +x.
    Mtx_t m{};
    m.m[0][0] = std::cos(yaw);
    m.m[0][2] = -std::sin(yaw);
    m.m[1][1] = 1;
    m.m[2][0] = std::sin(yaw);
    m.m[2][2] = std::cos(yaw);
    m.m[3][0] = eye.x;
    m.m[3][1] = eye.y;
    m.m[3][2] = eye.z;
    m.m[3][3] = 1;
    return m;
  }
  VisionComponent* Post(V_t eye, float yaw) {
    const Mtx_t m = Placement(eye, yaw);
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(&m, IdOf("post"), 1, 0, 0, nullptr);
    EXPECT_NE(c, nullptr);
    auto* vision = static_cast<VisionComponent*>(c->GetComponentByType(VisionComponent::kType));
    vision->PersistenceReset();
    return vision;
  }
  V_t Head() { V_t p; Body().GetHeadPosition(&p); return p; }
};

TEST_F(VisionTest, APlayerInTheConeIsSeenOnceAndLostOnceOutsideIt) {
  const V_t head = Head();
  // The post shares the head's y and z, so the line between them runs exactly along +x. Yaw added
  // to pi/2 is therefore the angle between that line and the post's axis.
  VisionComponent* eye = Post({head.x - 5, head.y, head.z}, 1.5707963f);  // looking along +x
  eye->Update(kFrame);
  // A second update with nothing changed must add no message: "spotted" marks the change, not the
  // state.
  eye->Update(kFrame);
  EXPECT_EQ(gSeen, (std::vector<u32>{IdOf("spotted")}));
  // The post turned 46 degrees away: outside the 45 degree half angle; at 44
  // degrees the player is still in sight.
  const Mtx_t almost = Placement({head.x - 5, head.y, head.z}, 1.5707963f + 0.768f);
  eye->GetOwner()->Beam(&almost);
  eye->Update(kFrame);
  EXPECT_EQ(gSeen.size(), 1u);
  const Mtx_t away = Placement({head.x - 5, head.y, head.z}, 1.5707963f + 0.803f);
  eye->GetOwner()->Beam(&away);
  gSeen.clear();
  eye->Update(kFrame);
  EXPECT_EQ(gSeen, (std::vector<u32>{IdOf("gone")}));
}

TEST_F(VisionTest, APlayerBehindAWallIsNotSeen) {
  const V_t head = Head();
  VisionComponent* eye = Post({head.x - 5, head.y, head.z}, 1.5707963f);
  // Centred halfway between the post, 5 away, and the head.
  Wall({head.x - 2.5f, head.y, head.z}, {0.2f, 3.0f, 3.0f});
  eye->Update(kFrame);
  EXPECT_TRUE(gSeen.empty());
  EXPECT_FALSE(eye->Sees());
}

TEST_F(VisionTest, TheOffMessageForgetsQuietlyAndOnSeesAgain) {
  const V_t head = Head();
  VisionComponent* eye = Post({head.x - 5, head.y, head.z}, 1.5707963f);
  eye->Update(kFrame);
  eye->GetOwner()->SendMsg(IdOf("sleep"), 0);
  EXPECT_FALSE(eye->Sees());
  // While off, an update logs nothing even though the player still stands in the cone.
  eye->Update(kFrame);
  eye->GetOwner()->SendMsg(IdOf("wake"), 0);
  eye->Update(kFrame);
  // The observer also logs the messages the test sends itself, hence "sleep" and "wake" in the
  // list. The second "spotted" shows that switching off cleared the sighting.
  EXPECT_EQ(gSeen, (std::vector<u32>{IdOf("spotted"), IdOf("sleep"), IdOf("wake"), IdOf("spotted")}))
      << "no lost message on the way off";
  u8 saved[4];
  eye->PersistenceSave(saved);
  EXPECT_EQ(host::ReadBig<s32>(saved), 1);
}

}  // namespace
}  // namespace playertest
