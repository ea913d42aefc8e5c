/*
 * Turns a scene's camera into the camera globals and sets up the drawing state a 3-D frame starts
 * from. Scene_UpdateCam is the centre: creation, a camera change, the update and Scene_Render all
 * go through it, so the matrices and frustums belong to whichever scene ran it last. Scene_Render
 * then loads those matrices, sets depth, alpha, fog and material state, and draws the tint if its
 * flag is set.
 */
#include "render/core/scene.h"

#include <cmath>

#include "core/snipheap.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"

namespace {

constexpr f32 kDegToRad = 0.017453292f;
// The clip frustum is wider than the screen by this many pixels over the
// viewport's size, in each direction.
constexpr f32 kClipWidening = 1632.0f;

// Material keys and faces of the default material.
constexpr u32 kMaterialFaces = 3;
constexpr u32 kMaterialAmbient = 0;
constexpr u32 kMaterialSpecular = 2;
constexpr u32 kMaterialEmission = 256;
// A capability the layer does not know; switched off as the frame starts.
constexpr u32 kCapability9 = 9;
// GX compare functions and blend factors, passed through the layer.
constexpr u32 kLessOrEqual = GX_LEQUAL;
constexpr u32 kGreater = GX_GREATER;

CamGame* CameraOf(Scene* scene) { return scene->camera != nullptr ? scene->camera : &scene->ownCamera; }

// Blends one quad over the whole viewport. The 1000 x 1000 box is independent of the viewport's
// size in pixels, and the four vertices form a strip of two triangles that share the diagonal from
// (1000, 0) to (0, 1000).
void DrawTint(const Scene* scene) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0f, 1000.0f, 0.0f, 1000.0f, -1000.0f, 1000.0f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  // With depth writes off the quad leaves no depth behind, so it cannot hide meshes drawn later in
  // the frame.
  glDepthMask(0);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glColor4fv(scene->tint);
  glBegin(GX_TRIANGLESTRIP);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(1000.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 1000.0f, 0.0f);
  glVertex3f(1000.0f, 1000.0f, 0.0f);
  glEnd();
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(1);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

Scene* Scene_New(CamGame* camera) {
  auto* scene = static_cast<Scene*>(_Mem_AllocAlign(sizeof(Scene), ALIGN_128));
  if (scene == nullptr) return nullptr;
  // Has to come before Scene_SetCamera, which recomputes the globals from the depth and viewport
  // that are filled in here.
  Scene_Init(scene);
  Scene_SetCamera(scene, camera);
  return scene;
}

void Scene_Init(Scene* scene) {
  CamGame_Init(&scene->ownCamera, 0.0f, 0.0f, 0.0f);
  scene->ownCamera.cam.dist = 100.0f;
  scene->ownCamera.cam.angleY = -0.7853982f;
  scene->ownCamera.cam.angleXZ = 0.7853982f;
  scene->camera = nullptr;
  scene->flags = SCENE_FLAGS_INITIAL;
  scene->viewport[0] = 0;
  scene->viewport[1] = 0;
  scene->viewport[2] = 640;
  scene->viewport[3] = 480;
  scene->depth = 300.0f;
  for (f32& r : scene->reserved) r = 0.0f;
  for (f32& c : scene->ambient) c = 0.2f;
  scene->ambientIntensity = 1.0f;
  scene->fogColor[0] = 1.0f;
  scene->fogColor[1] = 210.0f / 255.0f;
  scene->fogColor[2] = 140.0f / 255.0f;
  scene->fogColor[3] = 1.0f;
  scene->fogStart = 20.0f;
  scene->fogEnd = 300.0f;
  for (f32& c : scene->tint) c = 0.0f;
  // Comes last because it reads the camera, depth and viewport set above.
  Scene_UpdateCam(scene);
}

void Scene_Delete(Scene* scene) {
  if (scene == nullptr) return;
  // Also recomputes the camera globals from the default own camera, so they no longer describe the
  // view of the scene that is going.
  Scene_Init(scene);
  Mem_Free(scene);
}

void Scene_SetCamera(Scene* scene, CamGame* camera) {
  scene->camera = camera;
  Scene_UpdateCam(scene);
}

void Scene_Update(Scene* scene, f32) { Scene_UpdateCam(scene); }

void Scene_UpdateCam(Scene* scene) {
  CamGame* camera = CameraOf(scene);
  const Cam& cam = camera->cam;
  Nimbra_CamFovY = cam.fovY;
  // Scales the angle itself, not its tangent: 45 degrees at an aspect of 4/3 gives 60.
  Nimbra_CamFovX = cam.fovY * cam.aspect;
  CamGame_Perspective(camera, &Nimbra_PerspMtx);
  if (scene->camera != nullptr)
    Nimbra_CamToWorldMtx = camera->proj;  // outside cameras keep their camera-to-world matrix at their end
  else
    CamGame_Mtx(camera, &Nimbra_CamToWorldMtx);
  Mtx_FastInverse(&Nimbra_WorldToCamMtx, &Nimbra_CamToWorldMtx);
  Nimbra_CamEye = cam.eye;
  Nimbra_CamLook = cam.look;

  const f32 d = scene->depth;
  // Half the frustum's width at distance d. With a depth of 300 and 60 degrees across, this is 300
  // * tan(30 degrees), about 173.2.
  const f32 halfWidth = d * std::tan(0.5f * (Nimbra_CamFovX * kDegToRad));
  const f32 halfHeight = d * std::tan(0.5f * (Nimbra_CamFovY * kDegToRad));
  Frustum_Init(&Nimbra_ScreenFrustum, &Nimbra_CamToWorldMtx, d, halfWidth, halfHeight);
  // At 640 x 480 the factors are 1632 / 640 = 2.55 across and 1632 / 480 = 3.4 up, so a half width
  // of 173.2 grows to about 441.7. The viewport's width and height are divisors here and must not
  // be 0.
  Frustum_Init(&Nimbra_ClipFrustum, &Nimbra_CamToWorldMtx, d,
               halfWidth * (kClipWidening / static_cast<f32>(scene->viewport[2])),
               halfHeight * (kClipWidening / static_cast<f32>(scene->viewport[3])));
}

// The clip frustum keeps the old size until the next Scene_UpdateCam, which Scene_Render runs at
// the latest.
void Scene_SetViewport(Scene* scene, s32 x, s32 y, s32 w, s32 h) {
  scene->viewport[0] = x;
  scene->viewport[1] = y;
  scene->viewport[2] = w;
  scene->viewport[3] = h;
  glViewport(x, y, static_cast<u32>(w), static_cast<u32>(h));
}

void Scene_Render(Scene* scene) {
  // Refreshes the globals first, because the two matrix loads below and Scene_LightSetup read them
  // and not the scene.
  Scene_UpdateCam(scene);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&Nimbra_PerspMtx.m[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&Nimbra_WorldToCamMtx.m[0][0]);

  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(1);
  glDepthFunc(kLessOrEqual);

  glDisable(kCapability9);
  // The function is set while the test is off, so later drawing only needs to enable GL_ALPHA_TEST
  // to get this threshold.
  glAlphaFunc(kGreater, 0.5f);
  glDisable(GL_ALPHA_TEST);
  glTexEnvi(0, 0, GL_TEV_MODULATE);

  if (scene->flags & SCENE_FLAG_FOG) {
    glFogfv(GL_FOG_COLOR, scene->fogColor);
    glFogf(GL_FOG_START, scene->fogStart);
    glFogf(GL_FOG_END, scene->fogEnd);
    glFogi(GL_FOG_MODE, GL_FOG_LINEAR);
    glEnable(GL_FOG);
  } else {
    glDisable(GL_FOG);
  }

  Scene_LightSetup(scene);
  glDisable(GL_LIGHTING);

  if (scene->flags & SCENE_FLAG_TINT) DrawTint(scene);
}

void Scene_LightSetup(Scene* scene) {
  const f32 white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const f32 none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glMaterialfv(kMaterialFaces, kMaterialAmbient, white);
  glMaterialfv(kMaterialFaces, GL_DIFFUSE, white);
  glMaterialfv(kMaterialFaces, kMaterialSpecular, white);
  glMaterialfv(kMaterialFaces, kMaterialEmission, none);
  glMaterialf(kMaterialFaces, GL_SHININESS, 10.0f);

  const f32 i = scene->ambientIntensity;
  // Colour is scaled by the intensity, and alpha is the intensity itself: 0.2 at intensity 1 gives
  // (0.2, 0.2, 0.2, 1).
  const f32 ambient[4] = {scene->ambient[0] * i, scene->ambient[1] * i, scene->ambient[2] * i, i};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // Two light-model keys the layer ignores.
  glLightModeli(14, 0);
  glLightModeli(15, 0);
  glDisable(GL_LIGHTING);
  // Takes the view from the global, so Scene_UpdateCam must already have run for this scene.
  glLoadInverseMatrixf(&Nimbra_WorldToCamMtx.m[0][0]);
}

void Scene_SetDefaultLighting(Scene*) {}
