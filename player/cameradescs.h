// The camera descriptors: "basecamera" (the lens every player camera
// shares), "railcamera" and "fixedcamera" (the two player cameras built
// here), and three types that no camera reads ("camera3rdperson",
// "camerafps", "ballnchaincamera"), registered so that descriptor files that
// carry them load. Records are big-endian, as they lie in descriptor files.
//
// Each camera looks its record up by name; a disc without it gives the
// camera the schema's defaults (reported once).
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

struct BaseCameraDesc {
  be_f32 fov;   // degrees, divided by the record's aspect
  be_f32 near;  // near plane
};
static_assert(sizeof(BaseCameraDesc) == 8);

struct RailCameraDesc {
  be_f32 forwardoffset;
  be_f32 lagfactor;            // per second; 0 or less: no lag
  be_f32 movetransitionspeed;  // while the lead speed rises
  be_f32 stoptransitionspeed;  // while it falls
};
static_assert(sizeof(RailCameraDesc) == 16);

struct FixedCameraDesc {
  be_f32 camleftoffset, camupoffset, camfwdoffset;
  be_f32 lookatleftoffset, lookatupoffset, lookatfwdoffset;
  be_f32 LagTime;
};
static_assert(sizeof(FixedCameraDesc) == 28 && offsetof(FixedCameraDesc, LagTime) == 24);

struct Camera3rdPersonDesc {
  be_f32 eyeoffset;
  be_f32 initposition[3];
  be_s32 isfollowjump;
  be_f32 springconst, dampconst, pitchmaxangel, pitchminangel, sensitive;
  be_s32 isautorecover;
  be_f32 movevel, moveacc;
};
static_assert(sizeof(Camera3rdPersonDesc) == 52 && offsetof(Camera3rdPersonDesc, moveacc) == 48);

struct CamFPSDesc {
  be_f32 maxpitch, minpitch, turnspeed, yoffsettoplayerpos, transitionspeed;
};
static_assert(sizeof(CamFPSDesc) == 20);

struct BallNChainCamDesc {
  be_f32 mindist, desiredYoffset, lookatYoffset, horizrotspeed, vertrotspeed, rotationsensitivity, cameraradius;
  be_f32 maxvertangle, movefactor, distspeed, transitionspeed;
};
static_assert(sizeof(BallNChainCamDesc) == 44 && offsetof(BallNChainCamDesc, maxvertangle) == 28);

// "cameraaim": the aim camera's offsets from its bone, its angles and speeds.
struct CameraAimDesc {
  be_f32 campos[3];     // camera offset from the aim point, bone frame
  be_f32 focuspos[3];   // aim point offset from the bone, bone frame
  be_f32 relatedangle;  // yaw of the view from the body, times the shoulder side
  be_f32 minpitch;      // radians from the up axis (looking up)
  be_f32 maxpitch;      // (looking down)
  be_f32 turnspeed;     // radians a second at full stick
  be_f32 pitchspeed;
  be_f32 switchratio;   // blocked fraction below which a head-on wall switches the shoulder
};
static_assert(sizeof(CameraAimDesc) == 48 && offsetof(CameraAimDesc, relatedangle) == 24 &&
              offsetof(CameraAimDesc, switchratio) == 44);

bool BaseCamDesc_Register();
bool RailCamDesc_Register();
bool FixedCamDesc_Register();
bool Camera3rdPersonDesc_Register();
bool CamFPSDesc_Register();
bool BallNChainCamDesc_Register();
// All six.
bool CamAimDesc_Register();
bool CameraDescs_Register();

// The named record of its type, or the schema's defaults (a static copy)
// when no descriptor file brought one.
const BaseCameraDesc* BaseCamDesc_Find();
const RailCameraDesc* RailCamDesc_Find();
const FixedCameraDesc* FixedCamDesc_Find();
// Writable: scripts set the pitch limits in the shared record.
CameraAimDesc* CamAimDesc_Find();
