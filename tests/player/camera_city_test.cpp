// The follow camera over the whole sample city: the city's fixed bodies as
// its description and archetypes make them (data/city/sample.txt and
// archetypes.at: every placed instance's physical components, on their
// layers), the hero's body walking as a character proxy of the hero's size
// and speed, and the fixed camera with the city's follow view, fed the body's
// matrix, speed and stick every frame as the player manager feeds it.
//
// The hero walks through the city on a grid: along every line of grid points
// 2 m apart, in each of eight facings, wherever a solid stands within the
// view's reach of the line (elsewhere there is nothing for the eye to keep
// out of, and he is put further on). He walks into every solid he meets until
// it holds him, then is put beyond it. Every frame is judged by the view's
// rules as the program judges them (player/viewrules.h):
// - the eye is at least a metre from his chest and from his head;
// - the eye is inside no body the camera keeps out of;
// - his chest or his head is in the picture;
// - the eye moves no faster than its easing (what he moved, and a step the
//   camera's rates never pass), unless the camera says the view cut;
// - a cut's first picture shows him: his chest or head in the picture,
//   with no solid between it and the eye;
// - no cut comes within a second of another.
// Besides the walks, at every grid point beside a solid he stands with the
// stick let go, jumps and double jumps toward the solid and away from it,
// and walks off the rocks' tops to fall and land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/camerafixed.h"
#include "player/playerinput.h"
#include "player/viewrules.h"
#include "tests/character/personworld_fixture.h"
#include "tests/player/citysolids.h"

namespace {

const std::string kCityDir = std::string(BRISVANE_SOURCE_DIR) + "/data/city/";

using citysolids::CityBox;

class CityCameraWalk : public testing::Test, public persontest::PersonWorld {
 protected:
  static constexpr float kCityMin = 1.5f, kCityMax = 298.5f;  // inside the city's wall
  static constexpr float kGrid = 2.0f;
  // Where a solid can meet the view: beside the line he walks along within
  // kAside, from kBehind behind him (the viewpoint's 6 m, the knee and the
  // clearance beyond, and his lag) to kAhead ahead of him (what he walks
  // into).
  static constexpr float kAside = 1.5f, kBehind = 9.0f, kAhead = 1.5f, kLeadIn = 1.5f;
  static constexpr float kHeroRadius = 0.35f;
  // Frames he walks on into a solid that holds him (a third of a second).
  static constexpr int kHeld = 20;

  void SetUp() override {
    Mem_InitCoreHeaps();
    StartQuietDrawingLayer();
    mbWithLevel = false;
    StartWorld();
    // The hero's body: his proxy and top speed (data/descriptors/player.xml).
    mPersonDesc.proxylength = 1.0f;
    mPersonDesc.proxyradius = kHeroRadius;
    mPersonDesc.speedMax = 6.0f;
    mPersonDesc.jumpspeed = 5.0f;
    mPersonDesc.doublejumpspeed = 4.5f;
    BuildCity();
    MakePerson({150, 0, 150});
    mCamera = new CameraFixed(mPerson->mMtx);
    // The city's follow view (data/scripts/citycam.ds).
    mCamera->mfEyeForward = -6;
    mCamera->mfEyeUp = 3;
    mCamera->mfLookAtForward = 3;
    mCamera->mfLookAtUp = 1.2f;
    mCamera->mfLagTime = 0.3f;
    mInput = std::make_unique<PlayerInput>(nullptr);
    mRules.SetReport([](const char* line, void* self) { static_cast<CityCameraWalk*>(self)->Sort(line); }, this);
  }

  // A broken rule's line, to the fault it tells of.
  void Sort(const char* line) {
    const std::string text = std::string(line) + " at " + mWhere;
    if (text.find("chest-head line") != std::string::npos) {
      Note(&mNear, text);
    } else if (text.find("inside a solid") != std::string::npos) {
      Note(&mInside, text);
    } else if (text.find("out of the picture") != std::string::npos) {
      Note(&mOutOfPicture, text);
    } else if (text.find("without a cut") != std::string::npos) {
      Note(&mJump, text);
    } else if (text.find("a cut whose") != std::string::npos) {
      Note(&mHidden, text);
    } else if (text.find("a second cut") != std::string::npos) {
      Note(&mRecut, text);
    } else {
      Note(&mOther, text);
    }
  }
  void TearDown() override {
    delete mCamera;
    mInput.reset();
    StopWorld();
    StopQuietDrawingLayer();
  }

  // Every placed instance's fixed bodies, as the city makes them.
  void BuildCity() {
    citysolids::BuildCity(kCityDir, &mBoxes);
    ASSERT_GT(mBoxes.size(), 100u);
  }

  static bool CameraMeets(unsigned layer) { return citysolids::CameraMeets(layer); }

  // Whether his body fits standing at (x, z).
  bool Fits(float x, float z) const {
    for (const CityBox& box : mBoxes) {
      if (box.Top() > 0.05f && box.Bottom() < 2.0f && box.Across(x, z) < kHeroRadius + 0.1f) return false;
    }
    return true;
  }

  struct Fault {
    int count = 0;
    std::string first;
  };

  void Note(Fault* fault, const std::string& what) {
    if (fault->count++ < 5) fault->first += "\n    " + what;
  }

  // Puts him at (x, z) facing the walk, and the view at its offsets.
  void PutAt(float x, float z, float angle) {
    const V_t feet{x, kRestY, z};
    mPerson->Beam(&feet, angle, 1);
    const V_t still{0, 0, 0};
    Step(still, angle);
    mCamera->SetPlayerMtx(mPerson->mMtx);
    mCamera->SetCameraPosAndEye(nullptr);
    mRules.Forget();
    mHasLast = false;
  }

  // One frame with the stick along dir (held, or let go where dir is
  // nought); then the view is judged.
  void Frame(const V_t& dir, float angle) {
    Step(dir, angle);
    mCamera->SetPlayerMtx(mPerson->mMtx);
    mInput->mfStickMagnitude = dir.x != 0.0f || dir.z != 0.0f ? 1.0f : 0.0f;
    mCamera->Update(mInput.get(), kStep);
    mCamera->SetSpeed(std::sqrt(mPerson->mvVel.x * mPerson->mvVel.x + mPerson->mvVel.z * mPerson->mvVel.z));
    ++mFrames;
    Check();
  }

  // The view taken over where another camera left it.
  void PlaceView(const V_t& eye, const V_t& look) {
    CamGame view = *mCamera->GetCamera();
    view.cam.eye = eye;
    view.cam.look = look;
    mCamera->SetCameraPosAndEye(&view);
  }

  // The view's update following the point between player 1 and player 2
  // standing at other (the one nearer the eye weighing more) and keeping
  // player 1 in its picture, as the player manager places it; player 1
  // alone where aloneBehindSolids and something solid stands between them.
  void FollowBetween(const V_t& other, bool aloneBehindSolids, float stickMagnitude) {
    const V_t at = mPerson->mvPos;
    const V_t eye = mCamera->GetCamera()->cam.eye;
    if (aloneBehindSolids && viewrules::SolidBetween(at, other)) {
      mFollowed = at;
    } else {
      const float d1 = std::hypot(at.x - eye.x, at.z - eye.z), d2 = std::hypot(other.x - eye.x, other.z - eye.z);
      mFollowed = {(at.x * d2 + other.x * d1) / (d1 + d2), at.y, (at.z * d2 + other.z * d1) / (d1 + d2)};
    }
    mHasFollowed = true;
    Mtx_t m = mPerson->mMtx;
    m.m[3][0] = mFollowed.x;
    m.m[3][1] = mFollowed.y;
    m.m[3][2] = mFollowed.z;
    mCamera->SetPlayerMtx(m);
    mCamera->SetMustShow(&at);
    mInput->mfStickMagnitude = stickMagnitude;
    mCamera->Update(mInput.get(), kStep);
  }

  // One frame of two players' shared view, player 2 standing at other, as
  // the player manager makes it: the view, placed before their steps, follows
  // the point between them (the one nearer the eye weighing more) and keeps
  // player 1 in its picture, or player 1 alone where something solid stands
  // between them; then he steps with the stick along dir (let go where
  // nought), and the view is judged.
  void SharedFrame(const V_t& other, const V_t& dir, float angle) {
    FollowBetween(other, true, dir.x != 0.0f || dir.z != 0.0f ? 1.0f : 0.0f);
    Step(dir, angle);
    mCamera->SetSpeed(std::hypot(mPerson->mvVel.x, mPerson->mvVel.z));
    ++mFrames;
    Check();
    mHasFollowed = false;
  }

  // One frame of the walk, the stick held along dir; then the checks.
  void WalkFrame(const V_t& dir, float angle) { Frame(dir, angle); }

  void Check() {
    const V_t eye = mCamera->GetCamera()->cam.eye;
    const V_t feet = mPerson->mvPos;
    char where[200];
    std::snprintf(where, sizeof where, "feet %.2f %.2f %.2f, eye %.2f %.2f %.2f (facing %d)", feet.x, feet.y, feet.z,
                  eye.x, eye.y, eye.z, mFacing);
    mWhere = where;
    viewrules::ViewFrame f;
    f.cam = &mCamera->GetCamera()->cam;
    f.feet[0] = feet;
    f.followed = mHasFollowed ? mFollowed : feet;
    f.cut = mCamera->CutAtLastUpdate();
    f.transition = mCamera->PlacedAtLastUpdate();
    f.frame = mFrames;
    mRules.Judge(f);
    if (f.cut) {
      ++mCuts;
      const float over = eye.y - (feet.y + BaseCamera::kChestHeight), across = std::hypot(eye.x - feet.x, eye.z - feet.z);
      if (mSteepest > 0 && std::atan2(over, across) > mSteepest) {
        Note(&mSteep, std::string(where) + ": a cut looking down on him, " +
                          std::to_string(std::atan2(over, across) * 57.29578f) + " degrees from above the level");
      }
    } else if (mHasLast) {
      const float moved = std::sqrt((eye.x - mLastEye.x) * (eye.x - mLastEye.x) + (eye.y - mLastEye.y) * (eye.y - mLastEye.y) +
                                    (eye.z - mLastEye.z) * (eye.z - mLastEye.z));
      const float walked = std::sqrt((feet.x - mLastFeet.x) * (feet.x - mLastFeet.x) + (feet.y - mLastFeet.y) * (feet.y - mLastFeet.y) +
                                     (feet.z - mLastFeet.z) * (feet.z - mLastFeet.z));
      mMostStep = std::max(mMostStep, moved - walked);
    }
    mHasLast = true;
    mLastEye = eye;
    mLastFeet = feet;
  }

  // Where along the line from (x, z) in the unit direction (dx, dz) solids
  // the view keeps out of come within its reach: the stretches of the line
  // (from, to) at whose points a solid stands within kAside of the line
  // from kBehind behind him to kAhead ahead of him, begun kLeadIn earlier so
  // that the view trails him as it does when he walks. Merged, in order.
  std::vector<std::pair<float, float>> Stretches(float x, float z, float dx, float dz) const {
    std::vector<std::pair<float, float>> out;
    for (const CityBox& box : mBoxes) {
      if (!(box.Top() > 0.05f) || !CameraMeets(box.layer)) continue;
      // Where the line runs through the box's footprint grown by kAside.
      float lo = -1e9f, hi = 1e9f;
      const float o[2] = {x, z}, d[2] = {dx, dz};
      const float c[2] = {box.centre.x, box.centre.z}, h[2] = {box.HalfX() + kAside, box.HalfZ() + kAside};
      for (int k = 0; k < 2; ++k) {
        if (std::fabs(d[k]) < 1e-6f) {
          if (std::fabs(o[k] - c[k]) > h[k]) lo = 1e9f;
          continue;
        }
        float t0 = (c[k] - h[k] - o[k]) / d[k], t1 = (c[k] + h[k] - o[k]) / d[k];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
      }
      if (lo > hi) continue;
      out.push_back({lo - kAhead - kLeadIn, hi + kBehind});
    }
    std::sort(out.begin(), out.end());
    std::vector<std::pair<float, float>> merged;
    for (const auto& stretch : out) {
      if (!merged.empty() && stretch.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, stretch.second);
      } else {
        merged.push_back(stretch);
      }
    }
    return merged;
  }

  // Walks the line from (x, z) in the unit direction (dx, dz) to the
  // city's wall, over the stretches where solids stand within the view's
  // reach. A solid that holds him is walked into for a third of a second, then
  // he is put past it.
  void WalkLine(float x, float z, float dx, float dz) {
    const float angle = std::atan2(dx, dz);
    const V_t dir{dx, 0, dz};
    auto inCity = [&](float t) {
      const float px = x + dx * t, pz = z + dz * t;
      return px >= kCityMin && px <= kCityMax && pz >= kCityMin && pz <= kCityMax;
    };
    for (const auto& [from, to] : Stretches(x, z, dx, dz)) {
      float t = std::max(from, 0.0f);
      while (t < to && inCity(t)) {
        if (!Fits(x + dx * t, z + dz * t)) {
          t += 0.5f;
          continue;
        }
        PutAt(x + dx * t, z + dz * t, angle);
        int held = 0;
        while (t < to && inCity(t) && held < kHeld) {
          const V_t before = mPerson->mvPos;
          WalkFrame(dir, angle);
          const float gained = (mPerson->mvPos.x - before.x) * dx + (mPerson->mvPos.z - before.z) * dz;
          t += gained;
          held = gained < 0.01f ? held + 1 : 0;
        }
        if (held >= kHeld) t += 0.5f;
      }
    }
  }

  std::vector<CityBox> mBoxes;
  CameraFixed* mCamera = nullptr;
  viewrules::Check mRules;
  std::string mWhere;
  bool mHasLast = false;
  std::unique_ptr<PlayerInput> mInput;  // the stick held
  V_t mLastEye{}, mLastFeet{};
  int mFacing = 0;
  long mFrames = 0, mCuts = 0;
  float mMostStep = 0;
  // The point the view follows, where it is not his feet.
  bool mHasFollowed = false;
  V_t mFollowed{};
  // The steepest a cut may look down on him (radians over the level; 0:
  // not checked).
  float mSteepest = 0;
  Fault mNear, mInside, mJump, mHidden, mSteep, mOutOfPicture, mRecut, mOther;
};

TEST_F(CityCameraWalk, WalkedThroughTheWholeCityTheEyeKeepsAMetreFromHimOutOfEveryBodyAndCutsOnlyToSeeHim) {
  const float d = 0.70710678f;
  const float facings[8][2] = {{1, 0}, {d, d}, {0, 1}, {-d, d}, {-1, 0}, {-d, -d}, {0, -1}, {d, -d}};
  for (mFacing = 0; mFacing < 8; ++mFacing) {
    const float dx = facings[mFacing][0], dz = facings[mFacing][1];
    // Every line of grid points along the facing, from where it enters the
    // city: straight lines start on the side he walks from, diagonal ones
    // on the two sides he walks from.
    for (float g = kGrid; g < 300.0f; g += kGrid) {
      if (dz == 0) {
        WalkLine(dx > 0 ? kGrid : 300 - kGrid, g, dx, 0);
      } else if (dx == 0) {
        WalkLine(g, dz > 0 ? kGrid : 300 - kGrid, 0, dz);
      } else {
        WalkLine(dx > 0 ? kGrid : 300 - kGrid, g, dx, dz);
        WalkLine(g, dz > 0 ? kGrid : 300 - kGrid, dx, dz);
      }
    }
  }
  std::printf("%ld frames walked, %ld cuts; the most the eye moved beyond his step without a cut: %.3f m\n", mFrames,
              mCuts, mMostStep);
  EXPECT_GT(mFrames, 10000);
  EXPECT_EQ(mNear.count, 0) << "the eye within a metre of his chest or his head:" << mNear.first;
  EXPECT_EQ(mInside.count, 0) << "the eye inside a body:" << mInside.first;
  EXPECT_EQ(mJump.count, 0) << "the eye faster than its easing without a cut:" << mJump.first;
  EXPECT_EQ(mHidden.count, 0) << "a cut that does not show him:" << mHidden.first;
  EXPECT_EQ(mOutOfPicture.count, 0) << "he is out of the picture:" << mOutOfPicture.first;
  EXPECT_EQ(mOther.count, 0) << mOther.first;
  // Walking past the trees' trunks under their crowns (a crown's edge, then
  // its trunk a step on), round the houses' corners (a steep line sliding
  // down the corner) and south through the park, the view cuts once.
  EXPECT_EQ(mRecut.count, 0) << "the view cut twice within a second:" << mRecut.first;
}

// The plaza's view at the fountain (data/scripts/citycam.ds): 14 m behind
// him and 10 m up, looking down at his feet. He walks from all round the
// fountain's stone, in eight facings, along it and into it: where the stone
// comes between him and the view, the view cuts round him at its own height
// rather than up over him to look down on the paving with him small in the
// middle (no cut looks down on him from more than 60 degrees over the level,
// the view's own line being 32), and having cut it stays where it went while
// he walks on beside the stone: no second cut within a second of the first.
TEST_F(CityCameraWalk, AtTheFountainsStoneTheHighViewCutsRoundHimNotUpOverHim) {
  mCamera->mfEyeForward = -14;
  mCamera->mfEyeUp = 10;
  mCamera->mfLookAtForward = 0;
  mCamera->mfLookAtUp = 0.5f;
  mSteepest = 60.0f / 57.29578f;
  constexpr int kSettled = 60;  // frames: a second
  Fault recut;
  long stoneCuts = 0;  // cuts but the placements'
  constexpr float kStoneX = 165, kStoneZ = 160, kRing = 5.5f;
  for (int around = 0; around < 36; ++around) {
    const float a = static_cast<float>(around) * 0.17453293f;
    const float x = kStoneX + kRing * std::cos(a), z = kStoneZ + kRing * std::sin(a);
    if (!Fits(x, z)) continue;
    for (mFacing = 0; mFacing < 8; ++mFacing) {
      const float angle = static_cast<float>(mFacing) * 0.78539816f;
      const V_t dir{std::sin(angle), 0, std::cos(angle)};
      PutAt(x, z, angle);
      int lastCut = -kSettled;
      for (int frame = 0; frame < 40; ++frame) {
        WalkFrame(dir, angle);
        // The first frame tells of the placement's cut.
        if (frame == 0 || !mCamera->CutAtLastUpdate()) continue;
        ++stoneCuts;
        if (frame - lastCut < kSettled) {
          char where[120];
          std::snprintf(where, sizeof where, "feet %.2f %.2f (facing %d): cuts at frames %d and %d", mPerson->mvPos.x,
                        mPerson->mvPos.z, mFacing, lastCut, frame);
          Note(&recut, where);
        }
        lastCut = frame;
      }
    }
  }
  std::printf("%ld frames walked, %ld cuts, %ld where the stone came between him and the view\n", mFrames, mCuts,
              stoneCuts);
  EXPECT_GT(stoneCuts, 0) << "the stone never came between him and the view";
  EXPECT_EQ(mNear.count, 0) << "the eye within a metre of his chest or his head:" << mNear.first;
  EXPECT_EQ(mSteep.count, 0) << mSteep.first;
  EXPECT_EQ(recut.count, 0) << "the view cut again while he walked on beside the stone:" << recut.first;
  EXPECT_EQ(mHidden.count, 0) << "a cut that does not show him:" << mHidden.first;
  EXPECT_EQ(mInside.count, 0) << "the eye inside a body:" << mInside.first;
}

// Beside every small solid of the city (a tree, a pole, a rock, a bench, the
// fountain's stone), at grid points 4 m apart round it: facing it and facing
// away, he stands with the stick let go while the view settles round him,
// jumps, and double jumps, the stick held (against the trunk under a crown,
// the eye must neither come in to him nor go up into the leaves); and on
// each rock's top he walks off every side, falls and lands. Every frame is
// judged by the view's rules, and no cut follows another within a second.
TEST_F(CityCameraWalk, BesideEverySmallSolidEachMotionKeepsTheViewsRules) {
  constexpr float kSmall = 5.0f;   // half the footprint's width, at most
  constexpr float kAround = 3.5f;  // how far from the footprint the points lie
  constexpr float kPoints = 4.0f;
  struct Motion {
    const char* name;
    int frames;
    int jumpAt, doubleAt;  // frames of the presses (-1: none)
    bool stick;
  };
  const Motion motions[] = {
      {"standing, the stick let go", 45, -1, -1, false},
      {"a jump", 60, 0, -1, true},
      {"a double jump", 90, 0, 20, true},
  };
  std::map<std::pair<int, int>, bool> visited;
  long points = 0;
  for (const CityBox& solid : mBoxes) {
    if (!(solid.Top() > 0.05f) || !CameraMeets(solid.layer) || solid.HalfX() > kSmall || solid.HalfZ() > kSmall ||
        solid.Bottom() > 2.0f) {
      continue;
    }
    const float reachX = solid.HalfX() + kAround, reachZ = solid.HalfZ() + kAround;
    for (float gx = std::ceil((solid.centre.x - reachX) / kPoints) * kPoints; gx <= solid.centre.x + reachX; gx += kPoints) {
      for (float gz = std::ceil((solid.centre.z - reachZ) / kPoints) * kPoints; gz <= solid.centre.z + reachZ; gz += kPoints) {
        if (!visited.emplace(std::make_pair(static_cast<int>(gx), static_cast<int>(gz)), true).second) continue;
        if (gx < kCityMin || gx > kCityMax || gz < kCityMin || gz > kCityMax || !Fits(gx, gz)) continue;
        ++points;
        const float toward = std::atan2(solid.centre.x - gx, solid.centre.z - gz);
        for (mFacing = 0; mFacing < 2; ++mFacing) {
          const float angle = mFacing == 0 ? toward : toward + 3.14159265f;
          const V_t dir{std::sin(angle), 0, std::cos(angle)};
          for (const Motion& m : motions) {
            PutAt(gx, gz, angle);
            for (int frame = 0; frame < m.frames; ++frame) {
              if (frame == m.jumpAt || frame == m.doubleAt) mPerson->DoJump();
              Frame(m.stick ? dir : V_t{0, 0, 0}, angle);
            }
          }
        }
      }
    }
  }
  // Off the rocks: put on each rock's top, he walks off each side.
  long falls = 0;
  for (const CityBox& rock : mBoxes) {
    if (!(rock.Top() > 2.5f && rock.Top() < 3.5f && rock.HalfX() > 1.5f && rock.HalfX() < kSmall)) continue;
    for (mFacing = 0; mFacing < 4; ++mFacing) {
      const float angle = static_cast<float>(mFacing) * 1.5707963f;
      const V_t dir{std::sin(angle), 0, std::cos(angle)};
      const V_t top{rock.centre.x, rock.Top() + kRestY, rock.centre.z};
      mPerson->Beam(&top, angle, 1);
      Step(V_t{0, 0, 0}, angle);
      mCamera->SetPlayerMtx(mPerson->mMtx);
      mCamera->SetCameraPosAndEye(nullptr);
      mRules.Forget();
      mHasLast = false;
      for (int frame = 0; frame < 90; ++frame) Frame(frame < 60 ? dir : V_t{0, 0, 0}, angle);
      if (mPerson->mvPos.y < rock.Top() - 1.0f) ++falls;
    }
  }
  std::printf("%ld points beside small solids, %ld falls off rocks, %ld frames, %ld cuts\n", points, falls, mFrames,
              mCuts);
  EXPECT_GT(points, 50);
  EXPECT_GT(falls, 4);
  EXPECT_EQ(mNear.count, 0) << "the eye within a metre of his chest or his head:" << mNear.first;
  EXPECT_EQ(mInside.count, 0) << "the eye inside a body:" << mInside.first;
  EXPECT_EQ(mOutOfPicture.count, 0) << "he is out of the picture:" << mOutOfPicture.first;
  EXPECT_EQ(mJump.count, 0) << "the eye faster than its easing without a cut:" << mJump.first;
  EXPECT_EQ(mHidden.count, 0) << "a cut that does not show him:" << mHidden.first;
  EXPECT_EQ(mRecut.count, 0) << "the view cut twice within a second:" << mRecut.first;
  EXPECT_EQ(mOther.count, 0) << mOther.first;
}

// A step from every pole and trunk (the lamps', the traffic light's, the
// flag's, the trees' under their crowns), on each of its four sides, facing
// it with the view behind him: he double jumps toward it, the stick held;
// then, standing there, the view is cut to the fountain's high view (the
// plaza's script: its offsets, no lag for the cut, the view there is taken
// over) and follows with its lag for a second. Every frame is judged by the
// view's rules, and no cut follows another within a second.
TEST_F(CityCameraWalk, CloseBesideEveryPoleAndTrunkADoubleJumpAndTheFountainsViewKeepTheViewsRules) {
  constexpr float kFromFace = 0.8f;
  long places = 0;
  for (const CityBox& pole : mBoxes) {
    if (!CameraMeets(pole.layer) || pole.HalfX() > 0.6f || pole.HalfZ() > 0.6f || pole.Bottom() > 0.5f ||
        pole.Top() < 2.0f) {
      continue;
    }
    for (int side = 0; side < 4; ++side) {
      const float dx = side == 0 ? 1.0f : side == 1 ? -1.0f : 0.0f, dz = side == 2 ? 1.0f : side == 3 ? -1.0f : 0.0f;
      const float x = pole.centre.x + dx * (pole.HalfX() + kFromFace);
      const float z = pole.centre.z + dz * (pole.HalfZ() + kFromFace);
      if (!Fits(x, z)) continue;
      ++places;
      mFacing = side;
      const float angle = std::atan2(-dz, -dx);  // toward the pole
      const V_t toward{-dx, 0, -dz};
      PutAt(x, z, angle);
      for (int frame = 0; frame < 90; ++frame) {
        if (frame == 0 || frame == 20) mPerson->DoJump();
        Frame(toward, angle);
      }
      PutAt(x, z, angle);
      for (int frame = 0; frame < 30; ++frame) Frame(V_t{0, 0, 0}, angle);
      mCamera->mfEyeForward = -14;
      mCamera->mfEyeUp = 10;
      mCamera->mfLookAtForward = 0;
      mCamera->mfLookAtUp = 0.5f;
      mCamera->mfLagTime = 0;
      PlaceView(mCamera->GetCamera()->cam.eye, mCamera->GetCamera()->cam.look);
      Frame(V_t{0, 0, 0}, angle);
      mCamera->mfLagTime = 0.3f;
      for (int frame = 0; frame < 60; ++frame) Frame(V_t{0, 0, 0}, angle);
      mCamera->mfEyeForward = -6;
      mCamera->mfEyeUp = 3;
      mCamera->mfLookAtForward = 3;
      mCamera->mfLookAtUp = 1.2f;
    }
  }
  std::printf("%ld places beside poles and trunks, %ld frames, %ld cuts\n", places, mFrames, mCuts);
  EXPECT_GT(places, 40);
  EXPECT_EQ(mNear.count, 0) << "the eye within a metre of his chest or his head:" << mNear.first;
  EXPECT_EQ(mInside.count, 0) << "the eye inside a body:" << mInside.first;
  EXPECT_EQ(mOutOfPicture.count, 0) << "he is out of the picture:" << mOutOfPicture.first;
  EXPECT_EQ(mJump.count, 0) << "the eye faster than its easing without a cut:" << mJump.first;
  EXPECT_EQ(mHidden.count, 0) << "a cut that does not show him:" << mHidden.first;
  EXPECT_EQ(mRecut.count, 0) << "the view cut twice within a second:" << mRecut.first;
  EXPECT_EQ(mOther.count, 0) << mOther.first;
}

// At rest beside the flag pole: he stands 3 m from it either way across the
// ground, the view behind him to the west; turned to face north with the
// stick let go, the view swings round him toward behind him, and the pole
// (12 cm thick, between two of the bearings the swing judged) would come
// across the line of sight: the swing stops short of it, the view neither
// drawn in nor cut.
TEST_F(CityCameraWalk, AtRestTheSwingRoundHimStopsShortOfAThinPole) {
  constexpr float kPoleX = 197, kPoleZ = 146;  // the flag's pole (data/city/sample.txt)
  const float east = std::atan2(1.0f, 0.0f), north = std::atan2(0.0f, 1.0f);
  PutAt(kPoleX + 3, kPoleZ + 3, east);
  // PutAt's facing: the view trails him; he turns and stands.
  const V_t still{0, 0, 0};
  long cutsBefore = mCuts;
  const V_t startEye = mCamera->GetCamera()->cam.eye;
  for (int frame = 0; frame < 120; ++frame) Frame(still, frame < 1 ? east : north);
  const V_t endEye = mCamera->GetCamera()->cam.eye;
  std::printf("eye from %.2f %.2f %.2f to %.2f %.2f %.2f, %ld cuts\n", startEye.x, startEye.y, startEye.z, endEye.x,
              endEye.y, endEye.z, mCuts - cutsBefore);
  EXPECT_GT(std::hypot(endEye.x - startEye.x, endEye.z - startEye.z), 0.5f) << "the view did not swing";
  EXPECT_EQ(mCuts - cutsBefore, 1) << "the placement's cut, and no other";
  EXPECT_EQ(mNear.count + mInside.count + mOutOfPicture.count + mJump.count + mHidden.count + mRecut.count, 0);
}

// Two players either side of the flag's pole: player 2 stands west of it,
// player 1 walks north past its west side, the view behind him to the east
// following the point between them. As the pole comes across the line of
// sight the eye comes in toward that point, and must keep a metre from
// player 1 himself, not only from the point.
TEST_F(CityCameraWalk, FollowingThePointBetweenTwoPlayersPastTheFlagsPoleTheEyeKeepsAMetreFromPlayer1) {
  const V_t other{192.93f, kRestY, 145.36f};
  const float angle = 1.73f;
  PutAt(196.39f, 143.62f, angle);
  PlaceView({200.93f, 3.04f, 145.92f}, {193.27f, 1.24f, 141.91f});
  float nearest = 1e9f;
  for (int frame = 0; frame < 90; ++frame) {
    const V_t at = mPerson->mvPos;
    SharedFrame(other, V_t{-0.16f, 0, 0.99f}, angle);
    // From where he stood as the view was placed, and where he stepped to.
    const V_t eye = mCamera->GetCamera()->cam.eye;
    for (const V_t& feet : {at, mPerson->mvPos}) {
      const float y = std::clamp(eye.y, feet.y + BaseCamera::kChestHeight, feet.y + BaseCamera::kHeadHeight);
      nearest = std::min(nearest, std::sqrt((eye.x - feet.x) * (eye.x - feet.x) + (eye.y - y) * (eye.y - y) +
                                            (eye.z - feet.z) * (eye.z - feet.z)));
    }
  }
  EXPECT_GT(mPerson->mvPos.z, 147.0f) << "he did not walk past the pole";
  EXPECT_GE(nearest, 0.99f) << "the eye came within a metre of player 1";
  EXPECT_EQ(mNear.count + mInside.count + mOutOfPicture.count + mHidden.count + mRecut.count + mOther.count, 0)
      << mNear.first << mInside.first << mOutOfPicture.first << mHidden.first << mRecut.first << mOther.first;
}

// Two players sharing the view: it follows the point between them, the one
// nearer the eye weighing more (as the player manager places it), and the
// picture must hold player 1 wherever player 2 walks off to. Player 2 walks
// away from him in eight directions up to the leash's 20 m while he stands
// with the stick let go, or walks off the other way; every frame is judged
// with the view's rules for him alone.
TEST_F(CityCameraWalk, FollowingThePointBetweenTwoPlayersTheViewKeepsPlayer1InThePicture) {
  constexpr float kX = 150, kZ = 110;  // open paving south of the plaza
  constexpr float kLeash = 20.0f, kOtherStep = 0.09f;
  for (int motion = 0; motion < 2; ++motion) {
    for (int way = 0; way < 8; ++way) {
      const float a = static_cast<float>(way) * 0.78539816f;
      const V_t away{std::sin(a), 0, std::cos(a)};
      mFacing = way;
      PutAt(kX, kZ, 0.0f);
      V_t other = mPerson->mvPos;
      for (int frame = 0; frame < 300; ++frame) {
        const V_t feet = mPerson->mvPos;
        if (std::hypot(other.x + away.x * kOtherStep - feet.x, other.z + away.z * kOtherStep - feet.z) < kLeash) {
          other = {other.x + away.x * kOtherStep, other.y, other.z + away.z * kOtherStep};
        }
        const V_t stick = motion == 0 ? V_t{0, 0, 0} : V_t{-away.x, 0, -away.z};
        const float angle = motion == 0 ? 0.0f : std::atan2(-away.x, -away.z);
        Step(stick, angle);
        FollowBetween(other, false, motion == 0 ? 0.0f : 1.0f);
        mCamera->SetSpeed(std::hypot(mPerson->mvVel.x, mPerson->mvVel.z));
        ++mFrames;
        Check();
      }
    }
  }
  mHasFollowed = false;
  EXPECT_EQ(mOutOfPicture.count, 0) << "player 1 out of the picture:" << mOutOfPicture.first;
  EXPECT_EQ(mNear.count + mInside.count + mJump.count + mHidden.count + mRecut.count + mOther.count, 0)
      << mNear.first << mInside.first << mJump.first << mHidden.first << mRecut.first << mOther.first;
}

}  // namespace
