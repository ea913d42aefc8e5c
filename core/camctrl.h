// The debug camera: a free-flying controller that moves a CamGame from the
// analog axes and held buttons of an Input, for inspecting a world.
//
// Mouse mode (any type but 1) orbits, pans and zooms while the mouse's buttons
// are held: left orbits about the target, right zooms, middle pans in the
// ground plane, middle and right together move up and down. First-person mode
// (type 1) moves along the camera's axes with axes 0 and 1 and turns with
// axes 2 and 3. Both leave the camera an orbit camera (CAM_ORBIT).
#pragma once

#include "core/cam.h"
#include "core/input.h"
#include "host/types.h"

// The held bits of the mouse's buttons as the platform layer reports them.
constexpr u32 CAMCTRL_BUTTON_ZOOM = 0x00400000;   // right
constexpr u32 CAMCTRL_BUTTON_ORBIT = 0x00800000;  // left
constexpr u32 CAMCTRL_BUTTON_PAN = 0x01000000;    // middle

// Mouse mode takes frames shorter than this as this long.
constexpr f32 CAMCTRL_MOUSE_MIN_DT = 0.02f;

// How far orbiting tilts the mouse mode's camera (its angleXZ, measured from
// straight above the target): not quite over the top, where the orbit would
// spin the picture, and no lower than level with the target, so that it never
// passes under the ground the target stands on.
constexpr f32 CAMCTRL_ORBIT_MIN_XZ = 0.05f;
constexpr f32 CAMCTRL_ORBIT_MAX_XZ = 1.5707964f;

constexpr u32 CAMCTRL_TYPE_MOUSE = 0;
constexpr u32 CAMCTRL_TYPE_FPS = 1;

// The controller owns neither the camera nor the input.
struct CamCtrl {
  u32 type;
  CamGame* cam;
  Input* input;
};

// Mouse mode; null when the current heap is full.
CamCtrl* CamCtrl_New(CamGame* cam, Input* input);
void CamCtrl_Delete(CamCtrl* ctrl);
void CamCtrl_SetType(CamCtrl* ctrl, unsigned int type);
void CamCtrl_Update(CamCtrl* ctrl, float dt);
// The two modes; CamCtrl_Update picks one by the type.
void CamCtrl_Update_Mouse(CamCtrl* ctrl, float dt);
void CamCtrl_Update_Fps(CamCtrl* ctrl, float dt);
