// Two players in the sample city, the follow view they share judged every
// frame by the player manager's own check of the view's rules
// (player/viewrules.h) as the program judges it.
//
// The pairs of places are made from the city's solids the view keeps out of
// (each rock, house, tree, wall, the fountain's stone): a player either side
// of the solid across it, along world x and along world z, near it (a step
// from its faces, the two within the leash) and far (the two beyond the
// leash, as a stand's beam or a running jump leaves them). At each pair,
// each player in turn walks, stands with the stick let go after a few steps,
// jumps, double jumps, or (beside a rock) walks off the rock's top, falls
// and lands, while the other stands; and the two walk apart across the
// view. Then the transitions: the ferry's crossing takes both to its far
// landing, the stand's beam takes one of them alone to the stand's middle,
// the fountain's high fixed view is cut to and back, and a cutscene ends,
// placing each player where it leaves him.
//
// The players walk on recorded remotes (the second remote's p2 words): the
// whole play's recording is written before it starts, from the same list
// of steps the play then runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipsys_wii.h"
#include "core/vecops.h"
#include "physics/havokphysics.h"
#include "physics/triggermgr.h"
#include "player/camerafixed.h"
#include "player/player.h"
#include "player/playerhooks.h"
#include "player/playerinputmgr.h"
#include "player/playermgr.h"
#include "player/playermgrhooks.h"
#include "player/viewrules.h"
#include "render/core/nimbra.h"
#include "tests/entity/teststores.h"
#include "tests/player/citysolids.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using citysolids::CityBox;

const std::string kCityDir = std::string(BRISVANE_SOURCE_DIR) + "/data/city/";

// The overlay as the game has it while two players play: ready, preloaded.
const PlayerMgrHooks kManagerHooks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [] { return 1; },   // ready for a join
    [](int) {},         // its pause
    [] { return 1; },   // preloaded
    [] { return 1; },   // its elements cleared
    nullptr, nullptr};

int sCutscenePlaying = 0;
const PlayerHooks kPlayerHooks = {nullptr, [] { return sCutscenePlaying; }, [] { return 0; }, nullptr, nullptr,
                                  nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// What both remotes do in a frame.
struct Pads {
  float stick1[2] = {0, 0}, stick2[2] = {0, 0};
  bool a1 = false, a2 = false;
};

// A step of the play: something done before its first frame, then frames
// with the remotes as pads(frame) says.
struct PlayStep {
  std::string what;
  std::function<void()> before;
  int frames;
  std::function<Pads(int)> pads;
};

class CameraPairs : public PlayerWorldTest {
 protected:
  static constexpr float kCityMin = 2.0f, kCityMax = 298.0f;  // inside the city's wall
  static constexpr float kNear = 0.8f;                        // feet from a solid's face, near
  static constexpr float kFar = 21.5f;                        // apart, far: beyond the 20 m leash
  static constexpr int kJoinFrames = 90;                      // player 2's join, and his fall to the ground
  static constexpr float kLeashShort = 19.995f;               // apart along the ground, a hair short of the leash

  void SetUp() override {
    mbWithLevel = false;  // the city's floors are the ground
    PlayerWorldTest::SetUp();
    citysolids::BuildCity(kCityDir, &mBoxes);
    ASSERT_GT(mBoxes.size(), 100u);
    PlayerMgr_SetHooks(&kManagerHooks);
    Player_SetHooks(&kPlayerHooks);
    sCutscenePlaying = 0;
  }
  void TearDown() override {
    if (PlayerMgr::mpPlayerMgr != nullptr) {
      Mgr().mViewRules.SetReport(nullptr, nullptr);
      Mgr().mapPlayers[0] = nullptr;  // the fixture deletes player 1
      PlayerMgr::Destroy();
    }
    PlayerMgr::mvStartingPlayerCount = 1;
    PlayerMgr_SetHooks(nullptr);
    Player_SetHooks(nullptr);
    PlayerWorldTest::TearDown();
  }
  static PlayerMgr& Mgr() { return *PlayerMgr::mpPlayerMgr; }

  // The remotes' recording for the steps: player 2's remote connected from
  // the start.
  static std::string Recording(const std::vector<PlayStep>& steps) {
    std::ostringstream out;
    out << "- connect=1 *" << kJoinFrames << "\n";  // the join's frames (Start)
    std::string last;
    int run = 0;
    const auto flush = [&] {
      if (run > 0) out << last << " *" << run << "\n";
      run = 0;
    };
    for (const PlayStep& s : steps) {
      for (int f = 0; f < s.frames; ++f) {
        const Pads p = s.pads(f);
        std::ostringstream line;
        line << (p.a1 ? "a" : "-") << " stick=" << p.stick1[0] << "," << p.stick1[1];
        if (p.a2) line << " p2=a";
        line << " p2stick=" << p.stick2[0] << "," << p.stick2[1];
        if (line.str() != last) flush();
        last = line.str();
        ++run;
      }
    }
    flush();
    return out.str();
  }

  // Player 1 at (x, z), player 2 joined beside him, the city's follow view
  // on them; broken rules noted with where they broke.
  void Start(const std::vector<PlayStep>& steps, V_t at) {
    MakePlayer(Recording(steps), "", at);
    PlayerMgr::Create();
    Mgr().mapPlayers[0] = mPlayer;
    Mgr().mnPlayerCount = 1;
    Mgr().mbInGame = 1;
    PlayerMgr::ReflashSpawnPos();
    Mgr().mbJoinAtStart = 1;
    Mgr().mbPlayer2 = 1;
    // Player 2 comes in over open paving, a few metres off (beside him the
    // join's spot test meets the ground's and his own bodies' bounds).
    Mgr().mvSpawnPos = {at.x + 3.0f, 2.0f, at.z + 3.0f};
    int frames = 0;
    for (; frames < kJoinFrames / 2 && Mgr().mnJoinState != 3u; ++frames) ManagerFrames(1);
    ASSERT_EQ(Mgr().mnJoinState, 3u) << "player 2 made, its characters loading";
    Mgr().mnJoinState = 4;  // its meshes stream in only in the game
    for (; frames < kJoinFrames; ++frames) ManagerFrames(1);
    ASSERT_EQ(Mgr().mnJoinState, PlayerMgr::kJoined);
    for (Player* p : Mgr().mapPlayers) {
      for (const int a : {Player::kAbilityDoubleJump, Player::kAbilityRun}) p->SetAbility(a, true);
    }
    // The city's follow view (data/scripts/citycam.ds).
    mView = new CameraFixed(mPlayer->mpBody->mMtx);
    FollowView(mView);
    Mgr().mpFixedCamera = mView;  // the manager deletes it with player 1's cameras
    Mgr().mpActiveCamera = mView;
    Mgr().mViewRules.SetReport([](const char* line, void* self) { static_cast<CameraPairs*>(self)->Note(line); },
                               this);
  }

  static void FollowView(CameraFixed* view) {
    view->mfEyeForward = -6;
    view->mfEyeUp = 3;
    view->mfLookAtForward = 3;
    view->mfLookAtUp = 1.2f;
    view->mfLagTime = 0.3f;
  }

  // The world's frame, the renderer drawing the view the manager's camera
  // made (the players steer by it, and the shared view weighs them by its
  // eye).
  void ManagerFrames(int n) {
    for (int i = 0; i < n; ++i) {
      PlayerInputMgr::Update(kFrame);
      HavokPhysics::Update(kFrame);
      TriggerMgr::Update(kFrame);
      mPersons->Update(kFrame);
      PlayerMgr::Update(Sys_Inputs, Sys_Input2, kFrame);
      if (sCutscenePlaying == 0 && PlayerMgr::GetNimbraCamera() != nullptr) {
        CamGame* cam = PlayerMgr::GetNimbraCamera();
        CamGame_Mtx(cam, &Nimbra_CamToWorldMtx);
        Nimbra_CamEye = cam->cam.eye;
        Nimbra_CamFovY = cam->cam.fovY;
        Nimbra_CamFovX = cam->cam.fovY * cam->cam.aspect;
      }
      ++mFrames;
    }
  }

  // Runs the steps. The check reports a run of breaches as it begins, a
  // few dozen and then no more (so that a broken rule marks the program's
  // log without flooding it): here it reports again from each step on.
  void Play(const std::vector<PlayStep>& steps) {
    for (const PlayStep& s : steps) {
      mWhat = s.what;
      Mgr().mViewRules.ReportAgain();
      if (s.before) s.before();
      ManagerFrames(s.frames);
    }
  }

  void Note(const char* line) {
    const Player* p2 = Mgr().mapPlayers[1];
    char where[160];
    std::snprintf(where, sizeof where, " [%s; players at %.1f %.1f %.1f and %.1f %.1f %.1f]", mWhat.c_str(),
                  Body().mvPos.x, Body().mvPos.y, Body().mvPos.z, p2->mpBody->mvPos.x, p2->mpBody->mvPos.y,
                  p2->mpBody->mvPos.z);
    std::string text = line;
    std::string rule = text.substr(0, text.find(':'));
    for (const char* kind : {"chest-head line", "inside a solid", "out of the picture", "without a cut",
                             "a cut whose", "a second cut", "beyond the leash"}) {
      if (text.find(kind) != std::string::npos) rule = kind;
    }
    if (mBreakingSteps.size() < 2000 && mBreakingSteps.find(mWhat) == std::string::npos) {
      mBreakingSteps += "\n    " + mWhat;
    }
    if (mBroken[rule]++ < 4) mFirst[rule] += "\n    " + text + where;
  }

  static std::string Listed(const std::map<std::string, int>& broken, const std::map<std::string, std::string>& first) {
    std::string out;
    for (const auto& [rule, count] : broken) out += "\n  " + std::to_string(count) + " x " + rule + first.at(rule);
    return out;
  }

  // Whether a player's body fits standing at (x, z).
  bool Fits(float x, float z) const {
    if (x < kCityMin || x > kCityMax || z < kCityMin || z > kCityMax) return false;
    for (const CityBox& box : mBoxes) {
      if (box.Top() > 0.05f && box.Bottom() < 2.0f && box.Across(x, z) < 0.5f) return false;
    }
    return true;
  }

  // Beams both players to their places, player 1 facing the solid (the view
  // behind him), player 2 alone as a script places one player.
  void Place(const V_t& at1, const V_t& at2) {
    const float facing = std::atan2(at2.z - at1.z, at2.x - at1.x);
    PlayerMgr::Beam(&at1, facing, 0);
    Mgr().mapPlayers[1]->mbBeamAlone = 1;
    PlayerMgr::Beam(&at2, facing, 1);
  }

  std::vector<CityBox> mBoxes;
  CameraFixed* mView = nullptr;
  std::string mWhat;
  long mFrames = 0;
  std::string mBreakingSteps;           // the steps that broke a rule
  std::map<std::string, int> mBroken;  // reported lines, by rule
  std::map<std::string, std::string> mFirst;
};

// A pair of places either side of a solid.
struct Pair {
  std::string what;
  V_t at1, at2;
  const CityBox* rock;  // a rock whose top a player can walk off, else null
};

Pads Still(int) { return {}; }

TEST_F(CameraPairs, EitherSideOfEverySolidEachMotionAndTransitionKeepsTheSharedViewsRules) {
  const TestStores stores;
  // The pairs.
  std::vector<Pair> pairs;
  for (const CityBox& solid : mBoxes) {
    if (!(solid.Top() > 0.5f) || !citysolids::CameraMeets(solid.layer) || solid.Bottom() > 2.0f) continue;
    const bool rock = solid.Top() > 1.5f && solid.Top() < 3.5f && solid.HalfX() > 1.5f && solid.HalfX() < 5.0f;
    for (int axis = 0; axis < 2; ++axis) {
      const float half = axis == 0 ? solid.HalfX() : solid.HalfZ();
      if (half > 12.0f) continue;  // the city's wall: nobody stands beyond it
      for (const bool far : {false, true}) {
        const float out = far ? std::max(kFar * 0.5f, half + kNear) : half + kNear;
        const V_t d = axis == 0 ? V_t{1, 0, 0} : V_t{0, 0, 1};
        const V_t at1{solid.centre.x - d.x * out, 0.0f, solid.centre.z - d.z * out};
        const V_t at2{solid.centre.x + d.x * out, 0.0f, solid.centre.z + d.z * out};
        if (!Fits(at1.x, at1.z) || !Fits(at2.x, at2.z)) continue;
        char what[160];
        std::snprintf(what, sizeof what, "%s, %.1f m apart across %s", solid.instance.c_str(), 2 * out,
                      axis == 0 ? "x" : "z");
        pairs.push_back({what, at1, at2, rock ? &solid : nullptr});
      }
    }
  }
  ASSERT_GT(pairs.size(), 40u);

  // The steps at each pair, from the first pair's places.
  std::vector<PlayStep> steps;
  steps.push_back({"the first placement", [this, &pairs] { Place(pairs.front().at1, pairs.front().at2); }, 40, Still});
  int crossings = 0, atTheLeash = 0;
  for (const Pair& pair : pairs) {
    const auto place = [this, pair] { Place(pair.at1, pair.at2); };
    steps.push_back({pair.what + ", placed", place, 40, Still});
    // At a few of the far pairs, the two a hair short of the leash's
    // distance along the ground, each in turn jumps in place: his rise
    // takes him beyond it through the air, which is no step apart.
    const V_t across = vecops::Sub(pair.at2, pair.at1);
    const float apart = std::sqrt(vecops::LenSq(across));
    const V_t short2 = vecops::Add(pair.at1, vecops::Scale(across, kLeashShort / apart));
    if (apart > kFar - 0.1f && atTheLeash < 4 && Fits(short2.x, short2.z)) {
      ++atTheLeash;
      for (int jumper = 0; jumper < 2; ++jumper) {
        const std::string what = pair.what + (jumper == 0 ? ", player 1" : ", player 2") + " jumps at the leash";
        steps.push_back({what + ", placed", [this, pair, short2] { Place(pair.at1, short2); }, 30, Still});
        steps.push_back({what, nullptr, 60, [jumper](int f) {
                           Pads p;
                           (jumper == 0 ? p.a1 : p.a2) = f == 0;
                           return p;
                         }});
      }
    }
    for (int mover = 0; mover < 2; ++mover) {
      const auto moved = [mover](float x, float y, int press1 = -1, int press2 = -1) {
        return [=](int f) {
          Pads p;
          float* stick = mover == 0 ? p.stick1 : p.stick2;
          stick[0] = x;
          stick[1] = y;
          (mover == 0 ? p.a1 : p.a2) = f == press1 || f == press2;
          return p;
        };
      };
      const std::string who = mover == 0 ? ", player 1 " : ", player 2 ";
      // (A beamed player keeps his facing until his stick is let go: each
      // motion starts from the places with the sticks let go.)
      const auto motion = [&](const std::string& what, int frames, std::function<Pads(int)> pads) {
        steps.push_back({pair.what + who + what + ", placed", place, 20, Still});
        steps.push_back({pair.what + who + what, nullptr, frames, std::move(pads)});
      };
      motion("walks", 60, moved(0, 1));
      motion("walks back", 60, moved(0, -1));
      motion("stands, the stick let go", 60, [walk = moved(0, 1)](int f) { return f < 15 ? walk(f) : Pads{}; });
      motion("jumps", 60, moved(0, 1, 0));
      motion("double jumps", 90, moved(0, 1, 0, 20));
      if (pair.rock != nullptr) {
        // Onto the rock's top, then off its far side (away from the view).
        const CityBox* rock = pair.rock;
        const auto ontoTheRock = [this, pair, rock, mover] {
          Place(pair.at1, pair.at2);
          const V_t top{rock->centre.x, rock->Top() + 0.1f, rock->centre.z};
          PlayerMgr::Beam(&top, 0.0f, mover);
        };
        steps.push_back({pair.what + who + "on the rock's top", ontoTheRock, 20, Still});
        steps.push_back({pair.what + who + "walks off the rock's top", nullptr, 90,
                         [walk = moved(0, 1)](int f) { return f < 50 ? walk(f) : Pads{}; }});
      }
    }
    steps.push_back({pair.what + ", both walk apart, placed", place, 20, Still});
    steps.push_back({pair.what + ", both walk apart", nullptr, 90, [](int) {
                       Pads p;
                       p.stick1[0] = -1;
                       p.stick2[0] = 1;
                       return p;
                     }});
    // The transitions, then both walk on.
    const auto walkOn = [](int f) {
      Pads p;
      p.stick1[1] = p.stick2[1] = f >= 45 ? 1.0f : 0.0f;
      return p;
    };
    const auto placed = [&](const std::string& what) { steps.push_back({pair.what + what + ", placed", place, 30, Still}); };
    placed(", the ferry's crossing");
    // The transition beams both (game/utgame_transition.cpp).
    steps.push_back({pair.what + ", the ferry's crossing", [&crossings] {
                       const V_t landing{60, 0, 150};
                       PlayerMgr::BeamPlayers(&landing, 0.0f);
                       ++crossings;
                     },
                     90, walkOn});
    for (int comer = 0; comer < 2; ++comer) {
      const std::string what = comer == 0 ? ", the stand's beam takes player 1" : ", the stand's beam takes player 2";
      placed(what);
      // playermgr:beam(place, n) (data/scripts/citycam.ds): that player alone.
      steps.push_back({pair.what + what, [comer] {
                         const V_t stand{212, 0, 160};
                         Mgr().mapPlayers[comer]->mbBeamAlone = 1;
                         PlayerMgr::Beam(&stand, 0.0f, comer);
                       },
                       90, walkOn});
    }
    // citycam.ds: the view's offsets, its lag 0 for the cut, then
    // setcameramode('fixedcam'), which starts it at the view there is; the
    // lag back to its own in the next frame.
    const auto cutTo = [this](bool high) {
      if (high) {
        mView->mfEyeForward = -14;
        mView->mfEyeUp = 10;
        mView->mfLookAtForward = 0;
        mView->mfLookAtUp = 0.5f;
      } else {
        FollowView(mView);
      }
      mView->mfLagTime = 0;
      mView->SetCameraPosAndEye(PlayerMgr::GetNimbraCamera());
    };
    const auto lagged = [this] { mView->mfLagTime = 0.3f; };
    placed(", the fountain's view");
    steps.push_back({pair.what + ", cut to the fountain's view", [cutTo] { cutTo(true); }, 1, Still});
    steps.push_back({pair.what + ", in the fountain's view", lagged, 60, Still});
    steps.push_back({pair.what + ", cut back from the fountain's view", [cutTo] { cutTo(false); }, 1, Still});
    steps.push_back({pair.what + ", after the fountain's view", lagged, 90, walkOn});
    // The cutscene's camera has the picture, away from them; at its end its
    // actors leave each player a metre on from where he stood (where he fits
    // there).
    placed(", a cutscene");
    steps.push_back({pair.what + ", a cutscene plays", [this] {
                       sCutscenePlaying = 1;
                       Nimbra_CamEye = {Body().mvPos.x + 10, 4, Body().mvPos.z + 10};
                     },
                     30, Still});
    steps.push_back({pair.what + ", a cutscene's end", [this] {
                       for (int n = 0; n < 2; ++n) {
                         const V_t at = Mgr().mapPlayers[n]->mpBody->mvPos;
                         const V_t there{Fits(at.x + 1.0f, at.z) ? at.x + 1.0f : at.x, at.y, at.z};
                         PlayerMgr::ExitCutsceneMode(&there, 0.0f, 1, n);
                       }
                       sCutscenePlaying = 0;
                     },
                     90, walkOn});
  }
  // The play's frames: the steps', and what the transitions run before them.
  Start(steps, {190, 0, 150});  // the plaza, where the city starts him
  Play(steps);
  std::printf("%zu pairs of places, %zu steps, %ld frames, %d crossings, %d jumps at the leash\n", pairs.size(),
              steps.size(), mFrames, crossings, 2 * atTheLeash);
  EXPECT_GT(atTheLeash, 0);
  EXPECT_TRUE(mBroken.empty()) << "the view's rules broken in the steps" << mBreakingSteps << "\n  as reported:"
                               << Listed(mBroken, mFirst);
}

}  // namespace
}  // namespace playertest
