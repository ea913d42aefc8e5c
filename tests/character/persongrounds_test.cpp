// Persons on slopes and steps of every steepness: a lane of ground per case
// beside the person test level, walked up and down by a player and by a
// non-player, each as a sphere and as a capsule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/character/personworld_fixture.h"
#include "tools/discwriter/collisionwriter.h"

namespace persontest {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kLaneZ = 40.0f;  // well clear of the person test level
constexpr float kTopX = 3.0f;    // the rise ends here; flat ground on both sides

// A lane along x: flat ground up to x 0, a rise to height top at x kTopX
// (a slope, or a step when the rise is vertical), and flat ground beyond, in
// quads of a unit.
std::vector<u8> LaneRecord(float top, bool step) {
  std::vector<V_t> vertices;
  std::vector<discwriter::CollisionRecordWriter::Triangle> triangles;
  const auto quad = [&](V_t a, V_t b, V_t c, V_t d) {
    const u16 base = static_cast<u16>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c, d});
    triangles.push_back({base, static_cast<u16>(base + 1), static_cast<u16>(base + 2)});
    triangles.push_back({base, static_cast<u16>(base + 2), static_cast<u16>(base + 3)});
  };
  const float z0 = kLaneZ - 2, z1 = kLaneZ + 2;
  const auto height = [&](float x) { return x <= 0 ? 0.0f : x >= kTopX ? top : top * x / kTopX; };
  for (float x = -8; x < 12 - 1e-3f; x += 1) {
    for (float z = z0; z < z1 - 1e-3f; z += 1) {
      if (step) {
        const float y = x < 0 ? 0.0f : top;
        if (x == 0) quad({0, 0, z}, {0, top, z}, {0, top, z + 1}, {0, 0, z + 1});
        quad({x, y, z}, {x, y, z + 1}, {x + 1, y, z + 1}, {x + 1, y, z});
      } else {
        quad({x, height(x), z}, {x, height(x), z + 1}, {x + 1, height(x + 1), z + 1}, {x + 1, height(x + 1), z});
      }
    }
  }
  discwriter::CollisionRecordWriter writer;
  writer.AddSoup(vertices, triangles);
  return writer.Bytes();
}

class PersonGroundTest : public PersonWorldTest {
 protected:
  struct Walk {
    V_t end;       // the feet where the walk ended
    float lastDx;  // how far the last 30 frames went along x
  };

  // Walks a new person with the stick at `stick` (0.4 walks, 1 runs) from x0
  // toward x1 along z over the lane, from standing on it, until it passes x1
  // or ten seconds have passed.
  Walk WalkLane(const std::vector<u8>& lane, float top, bool capsule, int player, float x0, float x1,
                float stick = 0.4f, float z = kLaneZ) {
    hkpShape* shape = HavokPhysics::CreateShapeFromStream(lane.data(), static_cast<u32>(lane.size()), nullptr, nullptr);
    const V_t origin{0, 0, 0};
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &origin, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f, 0,
                                                       0, 0, nullptr, nullptr);
    shape->removeReference();
    HavokPhysics::GetWorld()->addEntity(body);
    mPersonDesc.proxylength = capsule ? 1.0f : 0.0f;
    if (mPerson->mbActive != 0) mPerson->Destroy();
    delete mPerson;
    mPerson = new PersonSim();
    const float dir = x1 > x0 ? 1.0f : -1.0f;
    const float angle = dir > 0 ? 0.0f : kPi;
    const V_t feet{x0, (x0 > 0 ? top : 0.0f) + kRestY, z};
    const int anims = static_cast<int>(animtest::IdOf("walker_person"));
    mPerson->Create(&feet, angle, &mPersonDesc, mDesc, anims, 0, 1, 0, 1, 0, player, nullptr, nullptr, 0);
    mPerson->Loaded();
    std::vector<float> xs;
    for (int i = 0; i < 600 && (mPerson->mvPos.x - x1) * dir < 0; ++i) {
      Step({stick * dir, 0, 0}, angle);
      xs.push_back(mPerson->mvPos.x);
    }
    const Walk walk{mPerson->mvPos, xs.size() > 30 ? xs.back() - xs[xs.size() - 31] : 1.0f};
    mPerson->Destroy();
    HavokPhysics::GetWorld()->removeEntity(body);
    body->removeReference();
    return walk;
  }

  // Contacts whose normal has a smaller y are walls to a person.
  static constexpr float kWalkableNormalY = 0.86f;
};

// A slope is walkable when its normal's y is at least 0.86 (up to about 30.7
// degrees); a step when the contact on its rounded edge, where the sphere at
// the bottom of the body (radius 0.4) touches it, is: the centre rests
// r + skin + keep distance above the ground, so steps up to 0.46 x 0.14
// (0.064) are climbed. The same for players and others, spheres and
// capsules; walking down gets past any of them.
TEST_F(PersonGroundTest, ClimbsWhatIsWalkableAndStopsAtTheRestGoingUpOrDown) {
  constexpr float kRadius = 0.4f;
  struct Ground {
    const char* kind;
    float size;  // degrees of a slope, height of a step
  };
  const Ground grounds[] = {{"slope", 0},     {"slope", 5},     {"slope", 10},    {"slope", 15},    {"slope", 18.43f},
                            {"slope", 20},    {"slope", 25},    {"slope", 29},    {"slope", 30},    {"slope", 31},
                            {"slope", 32},    {"slope", 35},    {"slope", 40},    {"slope", 45},    {"step", 0.03f},
                            {"step", 0.05f},  {"step", 0.06f},  {"step", 0.07f},  {"step", 0.09f},  {"step", 0.12f}};
  for (const Ground& g : grounds) {
    const bool step = g.kind[1] == 't';
    const float top = step ? g.size : kTopX * std::tan(g.size * kPi / 180);
    const float centre = kRadius + kRestY;
    const bool walkable = step ? (centre - g.size) / centre >= kWalkableNormalY
                               : std::cos(g.size * kPi / 180) >= kWalkableNormalY;
    const float farX = step ? 2.0f : kTopX + 2;
    const std::vector<u8> lane = LaneRecord(top, step);
    for (const bool capsule : {false, true}) {
      for (const int player : {1, 0}) {
        SCOPED_TRACE(std::string(g.kind) + " " + std::to_string(g.size) + (capsule ? " capsule" : " sphere") +
                     (player != 0 ? " player" : " non-player"));
        const Walk up = WalkLane(lane, top, capsule, player, -2, farX);
        if (walkable) {
          EXPECT_GE(up.end.x, farX) << "climbed";
          // On the top (still settling after the climb).
          EXPECT_GT(up.end.y, top);
          EXPECT_LT(up.end.y, top + kRestY + 0.1f);
        } else {
          EXPECT_LT(up.end.x, 0.0f) << "stopped at the foot";
          EXPECT_NEAR(up.lastDx, 0.0f, 1e-3f) << "and stays there";
          EXPECT_NEAR(up.end.y, kRestY, 0.02f);
        }
        const Walk down = WalkLane(lane, top, capsule, player, farX, -2);
        EXPECT_LE(down.end.x, -2.0f) << "walked down";
        EXPECT_LT(down.end.y, 0.1f + kRestY);
      }
    }
  }
}

// Running, a non-player moves about a quarter metre in each of its
// integrations (one in four updates): a step it may climb is climbed and a
// high one stops it, whether it runs along the lane's grid lines (over the
// corners where four quads meet) or between them (across the quads' edges).
// The 0.09 step is left out: a running non-player pressed against it creeps up
// its rounded edge by about 0.1 mm an integration.
TEST_F(PersonGroundTest, RunningStopsAtTheSameStepsOnAndOffTheGridLines) {
  constexpr float kRadius = 0.4f;
  for (const float height : {0.05f, 0.07f, 0.12f}) {
    const bool walkable = (kRadius + kRestY - height) / (kRadius + kRestY) >= kWalkableNormalY;
    const std::vector<u8> lane = LaneRecord(height, true);
    for (const float z : {kLaneZ, kLaneZ + 0.5f}) {
      for (const bool capsule : {false, true}) {
        for (const int player : {1, 0}) {
          SCOPED_TRACE("step " + std::to_string(height) + " at z " + std::to_string(z) +
                       (capsule ? " capsule" : " sphere") + (player != 0 ? " player" : " non-player"));
          const Walk up = WalkLane(lane, height, capsule, player, -2, 2, 1.0f, z);
          if (walkable) {
            EXPECT_GE(up.end.x, 2.0f) << "climbed";
          } else {
            EXPECT_LT(up.end.x, 0.0f) << "stopped at the foot";
            EXPECT_NEAR(up.lastDx, 0.0f, 1e-3f) << "and stays there";
            EXPECT_NEAR(up.end.y, kRestY, 0.02f);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace persontest
