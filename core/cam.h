// The camera as plain data. A Cam describes a view by a target with orbit
// angles and a distance, by an eye and a target, or by an eye and a rotation;
// a CamGame adds the projection matrix. Cam_Mtx gives the camera's world
// matrix (rows: right, up, backward axes; row 3 the eye; the camera looks
// along -row 2), Cam_Perspective the projection for the graphics layer.
#pragma once

#include <cstddef>
#include <type_traits>

#include "core/snipmath.h"
#include "host/types.h"

enum CamType : u32 {
  CAM_ORBIT = 0,            // look, dist and the angles; the eye is computed
  CAM_OFFSET_EYE = 1,       // the eye is computed 0.2 behind look
  CAM_EYE_TARGET = 2,       // eye and look given; building the matrix refreshes dist and the angles
  CAM_EYE_ROTATION = 3,     // eye and rot given
  CAM_EYE_TARGET_FIXED = 4, // as 2, without the refresh; a converting copy makes it a 2
};

struct Cam {
  u32 type;
  V_t look;     // the target point
  V_t eye;
  Q_t rot;      // the rotation of CAM_EYE_ROTATION cameras
  f32 roll;     // about the viewing axis, radians
  f32 dist;     // from look to eye
  f32 angleY;   // azimuth about the world Y axis, radians
  f32 angleXZ;  // between the eye direction and the world +Y axis, radians
  f32 nearClip;
  f32 farClip;
  f32 fovY;     // vertical field of view, degrees
  f32 aspect;   // width over height
  u32 spare[7]; // zeroed by Cam_Init and carried by whole copies; not read here
};
static_assert(sizeof(Cam) == 104 && std::is_trivial_v<Cam> && offsetof(Cam, roll) == 44 &&
              offsetof(Cam, spare) == 76);

struct CamGame {
  Cam cam;
  Mtx_t proj;  // laid out for the graphics layer's column vectors
};
static_assert(sizeof(CamGame) == 168 && std::is_trivial_v<CamGame>);

// An orbit camera 1000 above (x, y, z), near 1, far 4000, 34.516 degrees high,
// aspect 4:3. Returns Cam_CalcEye's result (0).
int Cam_Init(Cam* cam, f32 x, f32 y, f32 z);
// The eye from the target and angles, by type; 1 only for CAM_EYE_ROTATION.
int Cam_CalcEye(Cam* cam);
// The world matrix from eye, look and roll. Writes dist and the angles back
// for a CAM_EYE_TARGET camera.
void Cam_LookAt(Cam* cam, Mtx_t* out);
// The world matrix of any kind of camera.
void Cam_Mtx(Cam* cam, Mtx_t* out);
// The perspective matrix: for column vectors (clip = out . (x, y, z, 1)^T), view
// depth -near to -1 and -far to 0.
void Cam_Perspective(const Cam* cam, Mtx_t* out);
// Copies src into dst; between kinds, dst gets src's eye, a target one unit in
// front of it and src's lens, and keeps its own type.
void Cam_CopyWithConvert(Cam* dst, const Cam* src);

// 128-byte aligned from the current heap; null when it is full.
CamGame* CamGame_New(f32 x, f32 y, f32 z);
void CamGame_Delete(CamGame* cam);
void CamGame_Init(CamGame* cam, f32 x, f32 y, f32 z);
void CamGame_Copy(CamGame* dst, const CamGame* src);
// The Cam part; proj becomes the identity.
void CamGame_Copy(CamGame* dst, const Cam* src);
void CamGame_CopyWithConvert(CamGame* dst, const CamGame* src);
void CamGame_Mtx(CamGame* cam, Mtx_t* out);
void CamGame_Perspective(CamGame* cam, Mtx_t* out);
