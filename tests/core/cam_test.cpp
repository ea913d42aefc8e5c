/*
 * Checks how a Cam is set up, placed, turned into matrices and copied, and how CamGame pairs it
 * with a projection. The tests start from Cam_Init or CamGame_New, overwrite the fields that
 * matter and call one operation, so unlisted fields hold the defaults. In the matrices from
 * Cam_Mtx, rows 0 to 2 are the right, up and backward axes and row 3 is the eye. Cam_Mtx can also
 * write to the camera it is given, so several tests check fields after the call.
 */
#include "core/cam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "core/snipheap.h"
#include "tests/core/mathtest.h"

namespace {

using mathtest::Row;
using mathtest::VNear;

constexpr f32 kPi = std::numbers::pi_v<f32>;

Cam EyeTarget(u32 type, V_t eye, V_t look, f32 roll = 0) {
  Cam cam;
  Cam_Init(&cam, 0, 0, 0);
  cam.type = type;
  cam.eye = eye;
  cam.look = look;
  cam.roll = roll;
  return cam;
}

TEST(CamInit, MakesAnOrbitCameraStraightAboveItsTarget) {
  Cam cam;
  // Garbage beforehand, so the zeros expected below can only come from Cam_Init.
  for (u32& word : cam.spare) word = 0xCDCDCDCD;
  EXPECT_EQ(Cam_Init(&cam, 0, 0, 0), 0);
  EXPECT_EQ(cam.type, CAM_ORBIT);
  EXPECT_EQ(cam.dist, 1000);
  EXPECT_EQ(cam.nearClip, 1);
  EXPECT_EQ(cam.farClip, 4000);
  EXPECT_EQ(cam.fovY, 34.516f);
  EXPECT_EQ(cam.aspect, 1.33333302f);
  for (u32 word : cam.spare) EXPECT_EQ(word, 0u);

  Mtx_t m;
  Cam_Mtx(&cam, &m);
  // Looking straight down, the reference up is +Z.
  EXPECT_TRUE(VNear(Row(m, 0), {-1, 0, 0}));
  EXPECT_TRUE(VNear(Row(m, 1), {0, 0, 1}));
  EXPECT_TRUE(VNear(Row(m, 2), {0, 1, 0}));
  EXPECT_TRUE(VNear(Row(m, 3), {0, 1000, 0}));
  EXPECT_EQ(m.m[0][3], 0);
  EXPECT_EQ(m.m[3][3], 1);
  EXPECT_EQ(cam.dist, 1000);  // orbit cameras are not written back
}

TEST(CamCalcEye, PlacesTheEyeByType) {
  struct Case {
    const char* what;
    u32 type;
    f32 angleY, angleXZ;
    V_t eye;
    int result;
  };
  // With the target at (1, 2, 3) and dist 10, angleXZ is the tilt from straight up and angleY the
  // turn from +Z towards +X. Tilt 0 adds 10 to y, giving 12; tilt pi/2 is level and adds 10 to z,
  // or to x once angleY is pi/2 too. The offset eye lands only 0.2 from the target, on the
  // negative side.
  const Case cases[] = {
      {"orbit above", CAM_ORBIT, 0, 0, {1, 12, 3}, 0},
      {"orbit along +z", CAM_ORBIT, 0, kPi / 2, {1, 2, 13}, 0},
      {"orbit along +x", CAM_ORBIT, kPi / 2, kPi / 2, {11, 2, 3}, 0},
      // The offset eye pairs cos angleY with x.
      {"offset eye", CAM_OFFSET_EYE, 0, kPi / 2, {0.8f, 2, 3}, 0},
      {"offset eye turned", CAM_OFFSET_EYE, kPi / 2, kPi / 2, {1, 2, 2.8f}, 0},
      {"eye and rotation: untouched", CAM_EYE_ROTATION, 1, 1, {7, 7, 7}, 1},
      {"eye and target: untouched", CAM_EYE_TARGET, 1, 1, {7, 7, 7}, 0},
      {"unknown type: untouched", 9, 1, 1, {7, 7, 7}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cam cam;
    Cam_Init(&cam, 1, 2, 3);
    cam.type = c.type;
    cam.dist = 10;
    cam.angleY = c.angleY;
    cam.angleXZ = c.angleXZ;
    // A place no computed case expects, so an untouched eye can be told from a written one.
    cam.eye = V_t{7, 7, 7};
    EXPECT_EQ(Cam_CalcEye(&cam), c.result);
    EXPECT_TRUE(VNear(cam.eye, c.eye));
  }
}

TEST(CamLookAt, EyeAndTargetCamerasWriteTheirOrbitBack) {
  Cam cam = EyeTarget(CAM_EYE_TARGET, {10, 0, 0}, {0, 0, 0});
  Mtx_t m;
  Cam_Mtx(&cam, &m);
  EXPECT_TRUE(VNear(Row(m, 0), {0, 0, -1}));
  EXPECT_TRUE(VNear(Row(m, 1), {0, 1, 0}));
  EXPECT_TRUE(VNear(Row(m, 2), {1, 0, 0}));
  EXPECT_TRUE(VNear(Row(m, 3), {10, 0, 0}));
  EXPECT_FLOAT_EQ(cam.dist, 10);
  // The written-back angles are not measured as Cam_CalcEye reads them: this level view from +X
  // gives -pi/2 and 0, where an orbit camera there has pi/2 for both.
  EXPECT_FLOAT_EQ(cam.angleY, -kPi / 2);
  EXPECT_FLOAT_EQ(cam.angleXZ, 0);
}

TEST(CamLookAt, FixedEyeTargetCamerasAndEyeOnTheTarget) {
  Cam fixed = EyeTarget(CAM_EYE_TARGET_FIXED, {10, 0, 0}, {0, 0, 0});
  // Differs from the real distance of 10, so a write-back would show.
  fixed.dist = 3;
  Mtx_t m;
  Cam_Mtx(&fixed, &m);
  EXPECT_TRUE(VNear(Row(m, 2), {1, 0, 0}));
  EXPECT_EQ(fixed.dist, 3);

  // With no direction between eye and target, the backward axis falls back to +X.
  Cam same = EyeTarget(CAM_EYE_TARGET, {4, 5, 6}, {4, 5, 6});
  Cam_Mtx(&same, &m);
  EXPECT_TRUE(VNear(Row(m, 2), {1, 0, 0}));
  EXPECT_EQ(same.dist, 0);
  // A NaN in one element makes the row's sum NaN.
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(std::isnan(m.m[r][0] + m.m[r][1] + m.m[r][2]));
}

TEST(CamLookAt, RollTurnsTheUpAxisAboutTheViewingAxis) {
  Cam cam = EyeTarget(CAM_EYE_TARGET, {0, 0, 10}, {0, 0, 0}, kPi / 2);
  Mtx_t m;
  Cam_Mtx(&cam, &m);
  // Without roll, right would be +X and up +Y; a quarter turn about +Z takes them to +Y and -X.
  EXPECT_TRUE(VNear(Row(m, 0), {0, 1, 0}));
  EXPECT_TRUE(VNear(Row(m, 1), {-1, 0, 0}));
  EXPECT_TRUE(VNear(Row(m, 2), {0, 0, 1}));
}

TEST(CamMtx, EyeAndRotationCamerasUseTheQuaternion) {
  Cam cam = EyeTarget(CAM_EYE_ROTATION, {1, 2, 3}, {0, 0, 0});
  const f32 h = std::sqrt(0.5f);
  // A quarter turn about Z, with w last.
  cam.rot = Q_t{0, 0, h, h};
  Mtx_t m, want;
  Cam_Mtx(&cam, &m);
  Mtx_QV(&want, &cam.rot, &cam.eye);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], want.m[r][c]);
}

TEST(CamPerspective, MapsNearAndFarForColumnVectors) {
  Cam cam;
  Cam_Init(&cam, 0, 0, 0);
  cam.fovY = 90;
  cam.aspect = 1;
  cam.nearClip = 1;
  cam.farClip = 3;
  Mtx_t p;
  Cam_Perspective(&cam, &p);
  EXPECT_NEAR(p.m[0][0], 1, 1e-6f);
  EXPECT_NEAR(p.m[1][1], 1, 1e-6f);
  // This is -near / (far - near) = -1/2, and the next is -near * far / (far - near) = -3/2.
  EXPECT_FLOAT_EQ(p.m[2][2], -0.5f);
  EXPECT_FLOAT_EQ(p.m[2][3], -1.5f);
  EXPECT_EQ(p.m[3][2], -1);
  EXPECT_EQ(p.m[3][3], 0);
  EXPECT_EQ(p.m[0][2], 0);
  // View depth -near gives -1 and -far gives 0 after the divide.
  for (auto [depth, ndc] : {std::pair{-1.0f, -1.0f}, std::pair{-3.0f, 0.0f}}) {
    const f32 z = p.m[2][2] * depth + p.m[2][3];
    const f32 w = p.m[3][2] * depth;
    EXPECT_FLOAT_EQ(z / w, ndc);
  }
  // The aspect divides the x scale, so 2 halves it.
  cam.aspect = 2;
  Cam_Perspective(&cam, &p);
  EXPECT_NEAR(p.m[0][0], 0.5f, 1e-6f);
}

TEST(CamCopyWithConvert, SameTypesAndFixedTargetsCopyWhole) {
  Cam src = EyeTarget(CAM_EYE_TARGET, {1, 2, 3}, {4, 5, 6});
  src.spare[3] = 77;
  Cam dst;
  Cam_Init(&dst, 0, 0, 0);
  dst.type = CAM_EYE_TARGET;
  Cam_CopyWithConvert(&dst, &src);
  EXPECT_EQ(std::memcmp(&dst, &src, sizeof dst), 0);

  // A fixed source is copied whole even into an orbit camera, but arrives as the plain eye and
  // target type.
  src.type = CAM_EYE_TARGET_FIXED;
  Cam_Init(&dst, 0, 0, 0);
  Cam_CopyWithConvert(&dst, &src);
  EXPECT_EQ(dst.type, CAM_EYE_TARGET);
  EXPECT_EQ(dst.spare[3], 77u);
  EXPECT_TRUE(VNear(dst.look, {4, 5, 6}));
}

TEST(CamCopyWithConvert, OtherKindsTakeTheEyeAndATargetOneUnitAhead) {
  Cam src = EyeTarget(CAM_EYE_ROTATION, {1, 2, 3}, {0, 0, 0});
  src.rot = Q_t{0, 0, 0, 1};  // the identity: looking down -Z
  src.dist = 42;
  src.angleY = 0.5f;
  src.angleXZ = 0.25f;
  src.fovY = 60;
  // Zero is raised to a small minimum, since the projection divides by the aspect.
  src.aspect = 0;
  src.spare[0] = 5;
  Cam dst;
  Cam_Init(&dst, 9, 9, 9);
  dst.spare[0] = 8;
  Cam_CopyWithConvert(&dst, &src);
  EXPECT_EQ(dst.type, CAM_ORBIT);
  EXPECT_EQ(dst.spare[0], 8u);
  EXPECT_TRUE(VNear(dst.eye, {1, 2, 3}));
  EXPECT_TRUE(VNear(dst.look, {1, 2, 2}));
  // The rotation is not carried over; the source's w is 1.
  EXPECT_EQ(dst.rot.w, 0);
  EXPECT_EQ(dst.dist, 42);
  EXPECT_EQ(dst.angleY, 0.5f);
  EXPECT_EQ(dst.angleXZ, 0.25f);
  EXPECT_EQ(dst.fovY, 60);
  EXPECT_EQ(dst.aspect, 0.0001f);
}

TEST(CamGameRecord, IsAlignedAndCarriesItsProjection) {
  Mem_InitCoreHeaps();
  CamGame* cam = CamGame_New(1, 2, 3);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(cam) % 128, 0u);
  EXPECT_TRUE(VNear(cam->cam.look, {1, 2, 3}));
  EXPECT_EQ(cam->proj.m[0][0], 1);
  // Zero in the identity and -1 in a perspective matrix, so this element tells below which one a
  // record holds.
  EXPECT_EQ(cam->proj.m[3][2], 0);

  CamGame other;
  CamGame_Init(&other, 0, 0, 0);
  CamGame_Perspective(cam, &cam->proj);
  CamGame_Copy(&other, cam);
  EXPECT_EQ(std::memcmp(&other, cam, sizeof other), 0);
  CamGame_Copy(&other, &cam->cam);
  EXPECT_EQ(other.proj.m[3][2], 0);  // the projection starts again from the identity
  other.cam.type = CAM_EYE_TARGET;
  CamGame_CopyWithConvert(&other, cam);
  EXPECT_EQ(other.proj.m[3][2], -1);
  EXPECT_EQ(other.cam.type, CAM_EYE_TARGET);
  CamGame_Delete(cam);
}

}  // namespace
