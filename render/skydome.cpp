/*
 * Queues the dome as a callback and later draws it around the eye. The queue holds a bare pointer
 * to the dome, so it must stay alive until the frame's bins have been drawn.
 */
#include "render/skydome.h"

#include "render/components/meshentry.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

namespace {
void RenderDomeCB(void* dome) { Skydome::RenderCB(static_cast<Skydome*>(dome)); }
}  // namespace

Skydome::Skydome(u32 modelId) : mnModelId(modelId), mpMesh(MeshEntry_Create(modelId)) {}

Skydome::~Skydome() {
  MeshEntry_Release(mpMesh);
  mpMesh = nullptr;
}

void Skydome::Render() {
  const V_t origin{0.0f, 0.0f, 0.0f};
  RenderObj_AddCB(RENDERBIN_SKY, 0, RenderDomeCB, this, &origin);
}

void Skydome::RenderCB(Skydome* dome) {
  if (dome == nullptr || dome->mpMesh == nullptr) return;
  // Remembered so that fog is switched back on only if it was on before.
  const u8 fog = glIsEnabled(GL_FOG);
  glDisable(GL_FOG);
  // The view's rotation only: the dome's centre is the eye.
  Mtx_t view = Nimbra_WorldToCamMtx;
  // Works on a copy, so the shared camera matrix keeps its translation.
  view.m[3][0] = view.m[3][1] = view.m[3][2] = 0.0f;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(&view.m[0][0]);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(0);
  MeshEntry_RenderNow(dome->mpMesh, nullptr);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(1);
  glPopMatrix();
  if (fog != 0) glEnable(GL_FOG);
}
