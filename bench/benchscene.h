// The scene the drawing benchmarks run in: a 640x480 view over a drawing
// layer whose back end draws nothing (the figures are the CPU's own), and the
// entity managers with the benchmark's archetypes, their containers updated,
// queued and drawn each frame.
#pragma once

#include "core/cam.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "render/core/scene.h"
#include "render/rendermgr.h"
#include "tests/render/quietlayer.h"

// The core heaps, the render manager and a scene whose own camera looks from
// eye at look.
inline Scene* StartBenchScene(V_t eye, V_t look, f32 fovY) {
  Mem_InitCoreHeaps();
  StartQuietDrawingLayer();
  RenderMgr_New();
  Scene* scene = Scene_New(nullptr);
  Cam& cam = scene->ownCamera.cam;
  cam.type = CAM_EYE_TARGET;
  cam.eye = eye;
  cam.look = look;
  cam.fovY = fovY;
  Scene_SetViewport(scene, 0, 0, 640, 480);
  return scene;
}

inline void StopBenchScene(Scene* scene) {
  Scene_Delete(scene);
  RenderMgr_Delete();
}

// The archetype, factory and container managers, with the archetypes of the
// text (size bytes).
inline void StartBenchWorld(const char* archetypes, int size) {
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ArchetypeMgr::ParseFile(archetypes, size, "bench.at");
}

inline void StopBenchWorld() {
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

// One frame of the containers: the component pass, then their drawing.
inline void RunBenchWorldFrame(Scene* scene, f32 dt) {
  Scene_Render(scene);
  ComponentFactoryMgr::Update(dt);
  ComponentContainerMgr::Update(dt);
  ComponentContainerMgr::Render();
  RenderMgr_Render();
}
