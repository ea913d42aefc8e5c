// A player in the person test level: the written walker as its body (a
// "person" descriptor "hero" walking as a character proxy), the "player"
// descriptor over it, the person manager, and the remote played from a
// recording. Each frame runs as the world update runs it: the controllers,
// the physics, the persons, then the player; the camera the player steers by
// is the renderer's camera matrix, which a test sets.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "character/personsimdesc.h"
#include "character/personsimmgr.h"
#include "core/descmgr.h"
#include "core/snipsys_wii.h"
#include "host/physics/shapes.h"
#include "host/input/pad.h"
#include "physics/havokphysics.h"
#include "physics/triggermgr.h"
#include "player/inputmgr.h"
#include "player/player.h"
#include "player/playerdesc.h"
#include "player/playerinput.h"
#include "player/playerinputmgr.h"
#include "render/core/nimbra.h"
#include "tests/character/personworld_fixture.h"

namespace playertest {

using animtest::IdOf;

inline const char* kHeroDescriptors =
    "<person name=\"hero\"><object proxylength=\"1.2\" proxyradius=\"0.4\"/>"
    "<speed max=\"4\" walk=\"1.5\" runfwdthreshold=\"0.5\"/></person>\n";

class PlayerWorldTest : public persontest::PersonWorldTest {
 protected:
  static constexpr float kFrame = 1.0f / 60;

  void SetUp() override {
    PersonWorldTest::SetUp();
    ASSERT_TRUE(PersonSimDesc_Register());
    ASSERT_TRUE(PlayerDesc_Register());
    ASSERT_TRUE(PlayerInputDesc_Register());
    mPersons = PersonSimMgr::Create();
    ASSERT_NE(mPersons, nullptr);
    CameraLooking({0, 0, 1}, {10, 3, 0});
  }
  void TearDown() override {
    delete mPlayer;
    mPlayer = nullptr;
    PersonSimMgr::Destroy();
    PlayerInputMgr::Destroy();
    InputMgr::DestroyTalmyrClass();
    host::Pad_Shutdown();
    PersonWorldTest::TearDown();
  }

  // The player's descriptor (rows inside <player name="player">), the remote's
  // recording, then the player standing at feet facing +x.
  void MakePlayer(const std::string& recording, const std::string& playerRows = "", V_t feet = {0, 0, 0}) {
    const std::string text = std::string("<descriptors>\n") + kHeroDescriptors +
                             "<player name=\"player\"><person persondesc=\"hero\" chardesc=\"walker\" "
                             "animdesc=\"walker_person\"/>" +
                             playerRows + "</player>\n</descriptors>\n";
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "player.ddf"), 1);
    DescMgr::Fixup();
    ASSERT_TRUE(host::Pad_UseRecordedText(recording.c_str(), "test"));
    System_Init(1, 1, 0, nullptr, 1, 1);
    PlayerInputMgr::Create();
    Mtx_t start = animtest::IdentityMtx();
    start.m[3][0] = feet.x;
    start.m[3][1] = feet.y;
    start.m[3][2] = feet.z;
    mPlayer = new Player(start, static_cast<int>(IdOf("player")), 1, 0, 0);
    ASSERT_NE(mPlayer->mpBody, nullptr);
  }

  // Settles the body on the ground without input.
  void Settle(int frames = 30) { Frames(frames); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      PlayerInputMgr::Update(kFrame);
      HavokPhysics::Update(kFrame);
      TriggerMgr::Update(kFrame);
      mPersons->Update(kFrame);
      mPlayer->Update(Sys_Inputs, kFrame);
    }
  }

  // The renderer's camera: looking along dir (its z axis is -dir), up +y, at eye.
  static void CameraLooking(V_t dir, V_t eye) {
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    const V_t z{-dir.x / len, -dir.y / len, -dir.z / len};
    V_t x{z.z, 0, -z.x};  // up x z
    const float xl = std::sqrt(x.x * x.x + x.z * x.z);
    x = xl > 0 ? V_t{x.x / xl, 0, x.z / xl} : V_t{1, 0, 0};
    const V_t y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
    const V_t rows[4] = {x, y, z, eye};
    for (int r = 0; r < 4; ++r) {
      Nimbra_CamToWorldMtx.m[r][0] = rows[r].x;
      Nimbra_CamToWorldMtx.m[r][1] = rows[r].y;
      Nimbra_CamToWorldMtx.m[r][2] = rows[r].z;
      Nimbra_CamToWorldMtx.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
  }

  PersonSim& Body() { return *mPlayer->mpBody; }

  // A wall: a fixed box of the half extents at the centre, on the level's layer.
  static void Wall(V_t centre, V_t half) {
    auto* box = new hkpBoxShape(hkVector4(half.x, half.y, half.z));
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(box, &centre, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f,
                                                       0, 0, 0, nullptr, nullptr);
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
    box->removeReference();
  }

  PersonSimMgr* mPersons = nullptr;
  Player* mPlayer = nullptr;
};

}  // namespace playertest
