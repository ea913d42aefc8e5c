// A person made from descriptors in the person test level: the written
// walker as its body (with an animation table that adds the spawn and turn
// moves and the hit, pushback, death and dizzy moves), default "person"
// descriptors walking as a character proxy, the level in a fresh physics
// world with its trigger manager, and the camera near, so that the body
// keeps its finest level of detail.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/havoklocomotion.h"
#include "character/locomotion.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "physics/havokphysics.h"
#include "physics/triggermgr.h"
#include "render/core/nimbra.h"
#include "tests/character/personlevel.h"
#include "tests/character/walker_fixture.h"

namespace persontest {

// The walker's moves for a person: the spawn plays the idle, the turns the
// walk (so that a trace tells them apart by the move, not the picture).
inline const char* kPersonAnimTable =
    "<animtable name=\"walker_person\">\n"
    "  <set move=\"idle\" anim=\"walker_idle\" blendtime=\"6\"/>\n"
    "  <set move=\"spawn\" anim=\"walker_idle\" blendtime=\"6\"/>\n"
    "  <set move=\"turnleft\" anim=\"walker_walk\" blendtime=\"6\"/>\n"
    "  <set move=\"turnright\" anim=\"walker_walk\" blendtime=\"6\"/>\n"
    "  <set move=\"walkfwd\" anim=\"walker_walk\" blendtime=\"6\" velocity=\"1.4\"/>\n"
    "  <set move=\"runfwd\" anim=\"walker_run\" blendtime=\"6\" velocity=\"3.5\"/>\n"
    "  <set move=\"hitmelee\" anim=\"walker_walk\" blendtime=\"6\"/>\n"
    "  <set move=\"hitmeleeback\" anim=\"walker_walk\" blendtime=\"6\"/>\n"
    "  <set move=\"pushback\" anim=\"walker_walk\" blendtime=\"6\"/>\n"
    "  <set move=\"deathtemptation\" anim=\"walker_walk\" blendtime=\"6\"/>\n"
    "  <set move=\"dizzy\" anim=\"walker_idle\" blendtime=\"6\"/>\n"
    "  <set move=\"dizzyair\" anim=\"walker_idle\" blendtime=\"6\"/>\n"
    "  <set move=\"dizzyland\" anim=\"walker_walk\" blendtime=\"6\"/>\n"
    "  <set move=\"dizzylandhard\" anim=\"walker_run\" blendtime=\"6\"/>\n"
    "  <set move=\"randomidle\" anim=\"walker_run\" blendtime=\"6\"/>\n"
    "</animtable>\n";

class PersonWorld : public animtest::WalkerWorld {
 public:
  static constexpr float kStep = 1.0f / 60.0f;
  // Where feet rest on the level: its skin and the proxy's keep distance
  // above it.
  static constexpr float kRestY = hkConvexShapeDefaultRadius + 0.01f;

  void StartWorld() {
    std::string table = kPersonAnimTable;
    table.insert(table.find("</animtable>"), mMoreMoves);
    mMoreDescriptors = table;
    Load();
    HavokPhysics::Init();
    HavokPhysics::Create();
    TriggerMgr::Create(static_cast<int>(TRIGGER_GROUP_MASK), static_cast<int>(TRIGGER_TRIP_MASK),
                       TriggerMgr_GetParseArrayString(), TriggerMgr_GetParseArrayCrc32());
    if (mbWithLevel) {
      mLevel = personlevel::LevelRecord();
      hkpShape* level =
          HavokPhysics::CreateShapeFromStream(mLevel.data(), static_cast<u32>(mLevel.size()), nullptr, nullptr);
      const V_t origin{0, 0, 0};
      hkpRigidBody* body = HavokPhysics::CreateRigidBody(level, &origin, nullptr, 1, hkpMotion::MOTION_FIXED, 1,
                                                         0.5f, 0, 0, 0, nullptr, nullptr);
      HavokPhysics::GetWorld()->addEntity(body);
      body->removeReference();
      level->removeReference();
    }
    mSavedMakers = LocoMotion_GetMakers();
    LocoMotion_SetMakers({CreateHavokLocoMotion, mSavedMakers.splineProxy});
    PersonSimDesc_SetDefaults(&mPersonDesc);
    mPersonDesc.mode = kPersonMoveModeNormal;
    mPerson = new PersonSim();
    CameraAt({0, 1.5f, -4});
  }
  void StopWorld() {
    if (mPerson != nullptr && mPerson->mbActive != 0) mPerson->Destroy();
    delete mPerson;
    mPerson = nullptr;
    LocoMotion_SetMakers(mSavedMakers);
    TriggerMgr::Destroy();
    HavokPhysics::Destroy();
    HavokPhysics::Quit();
    Unload();
  }

  static void CameraAt(const V_t& eye) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) Nimbra_CamToWorldMtx.m[r][c] = r == c ? 1.0f : 0.0f;
    Nimbra_CamToWorldMtx.m[3][0] = eye.x;
    Nimbra_CamToWorldMtx.m[3][1] = eye.y;
    Nimbra_CamToWorldMtx.m[3][2] = eye.z;
  }

  // A bare player standing at feet, facing +x, with its body.
  void MakePerson(const V_t& feet, int player = 1, int keyFrameBody = 0) {
    const int anims = static_cast<int>(animtest::IdOf("walker_person"));
    mPerson->Create(&feet, 0.0f, &mPersonDesc, mDesc, anims, 0, 1, 0, 1, keyFrameBody, player, nullptr, nullptr, 0);
    mPerson->Loaded();  // as the person manager does once the body's data are in
  }

  // One frame: the person, then the world.
  void Step(const V_t& stick, float angle, float dt = kStep) {
    mPerson->SetAngle(angle, 0);
    mPerson->SetMoveDirection(&stick);
    mPerson->Update(dt);
    HavokPhysics::Update(dt);
    TriggerMgr::Update(dt);
  }

  struct Frame {
    int state;
    int move;
    V_t feet;
    float groundY;
  };
  std::vector<Frame> Steer(const V_t& stick, float angle, int frames) {
    std::vector<Frame> trace;
    for (int i = 0; i < frames; ++i) {
      Step(stick, angle);
      trace.push_back({mPerson->mnState, mPerson->mnAnimMove, mPerson->mvPos, mPerson->mfGroundY});
    }
    return trace;
  }

  std::string mMoreMoves;  // rows added to the person's animation table, set before StartWorld
  bool mbWithLevel = true;  // false: the world starts empty, for a test's own ground (set before StartWorld)
  PersonSimDesc mPersonDesc{};
  PersonSim* mPerson = nullptr;
  std::vector<u8> mLevel;
  LocoMotionMakers mSavedMakers{};
};

class PersonWorldTest : public testing::Test, public PersonWorld {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    StartQuietDrawingLayer();
    StartWorld();
  }
  void TearDown() override {
    StopWorld();
    StopQuietDrawingLayer();
  }
};

}  // namespace persontest
