// The scene: the camera a frame is seen through (a camera set from outside,
// or the scene's own), the viewport, the default material and ambient light,
// optional scene fog and a full-screen tint. Scene_Render starts each 3-D
// frame; the camera globals of nimbra.h are computed from the scene's camera.
//
// One scene per game, made by the game root job at start. Nothing changes a
// scene's flags except the game loop's bit 0x100, and nothing changes its
// ambient, fog or tint after creation.
#pragma once

#include "core/cam.h"
#include "host/types.h"

constexpr u32 SCENE_FLAG_FOG = 0x2;     // scene fog
constexpr u32 SCENE_FLAG_TINT = 0x4;    // full-screen tint
constexpr u32 SCENE_FLAG_FRAME = 0x100; // set by the game loop every frame; no effect here
constexpr u32 SCENE_FLAGS_INITIAL = 0x700;

struct Scene {
  CamGame ownCamera;   // used while no camera is set
  CamGame* camera;     // the camera set from outside; null: the own camera
  u32 flags;           // SCENE_FLAG_*
  s32 viewport[4];     // x, y, width, height
  f32 depth;           // of the view frustums
  f32 reserved[3];
  f32 ambient[3];
  f32 ambientIntensity;
  f32 fogColor[4];
  f32 fogStart;
  f32 fogEnd;
  f32 tint[4];         // RGBA
};

// A scene from the current heap (128-byte aligned), initialised, with the
// camera set (null: its own) and the camera globals computed; null when the
// heap is full.
Scene* Scene_New(CamGame* camera);
// Every default: own camera at the origin, distance 100, Y angle -pi/4, XZ
// angle pi/4; no camera set; flags 0x700; viewport 0, 0, 640, 480; depth
// 300; ambient 0.2 at intensity 1; fog colour (1, 210/255, 140/255, 1) from
// 20 to 300; no tint. The camera globals are computed.
void Scene_Init(Scene* scene);
// Re-initialises and frees the scene.
void Scene_Delete(Scene* scene);

// Sets the camera (null: the scene's own) and computes the camera globals.
void Scene_SetCamera(Scene* scene, CamGame* camera);
// Computes the camera globals.
void Scene_Update(Scene* scene, f32 dt);
// The camera globals from the scene's camera: an outside camera gives the
// camera-to-world matrix it carries at its end (which outside cameras fill),
// the own camera its computed one.
void Scene_UpdateCam(Scene* scene);
// Stores the viewport and applies it (glViewport).
void Scene_SetViewport(Scene* scene, s32 x, s32 y, s32 w, s32 h);
// Starts the 3-D frame: camera globals; projection and view matrices;
// culling, depth test and writes on (less-or-equal); alpha function greater
// than 0.5 with alpha test off; stage 0 modulating; scene fog (on with flag 2,
// else off); default lighting, then lighting off; the tint quad with flag 4.
void Scene_Render(Scene* scene);
// The default material (white) and the scene's ambient; lighting off; the
// layer's normal matrix follows the view.
void Scene_LightSetup(Scene* scene);
// Does nothing; the game calls it after creating the scene.
void Scene_SetDefaultLighting(Scene* scene);
