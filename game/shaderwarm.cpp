#include "game/shaderwarm.h"

#include "host/gx/backend.h"
#include "host/gx/gxstate.h"
#include "host/os.h"
#include "render/core/mesh3d.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/lightstate.h"
#include "stream/mesh3dstr.h"
#include "stream/streamfiles.h"
#include "stream/streammgr.h"

namespace {

// Runs draw once for each lighting and fog combination an object can be
// drawn with: fog off and on, lit by lights 0 to n-1 for n of none to all of
// the lights one object takes (as LightState applies them).
template <typename Draw>
void ForEachLightingAndFog(ShaderWarmResult* result, Draw draw) {
  for (const bool fog : {false, true}) {
    fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
    for (int lights = 0; lights <= LIGHTSTATE_MAX_APPLIED; ++lights) {
      for (int i = 0; i < 8; ++i) {
        const u32 light = GL_LIGHT0 + static_cast<u32>(i);
        i < lights ? glEnable(light) : glDisable(light);
      }
      draw();
      ++result->passes;
    }
  }
}

void WarmMesh(StreamDataEntry* entry, void* user) {
  auto* result = static_cast<ShaderWarmResult*>(user);
  Mesh3d* mesh = static_cast<Mesh3dStr*>(entry)->GetMesh();
  if (mesh == nullptr) return;
  ++result->meshes;
  ForEachLightingAndFog(result, [mesh] {
    // The mesh itself switches lighting on when it has normals.
    Mesh3d_Render(mesh);
    // As a character's skin draws it: opaque, and faded (blended, with
    // the alpha test off).
    for (const f32 alpha : {1.0f, 0.5f}) Mesh3d_RenderAlpha_v(mesh, nullptr, alpha, 0);
  });
  // A person's shadow map laid on the ground beneath it: the projection's
  // stages take neither the mesh's lights nor its textures, so one mesh
  // makes its programs for all, with fog off and on.
  if (!result->projection) {
    result->projection = true;
    Mtx_t identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    for (const bool fog : {false, true}) {
      fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
      Mesh3d_RenderProjectiveTexture(mesh, &identity, &identity);
    }
  }
}

}  // namespace

ShaderWarmResult ShaderWarm_LoadedMeshes() {
  ShaderWarmResult result;
  if (StreamMgr::mpMgr == nullptr) return result;
  // The pass changes the drawing layer's cached settings and the GX
  // registers as any drawing does; both are put back whole, so the next
  // frame's calls see (and skip or send) exactly what they would have.
  const GLState savedGl = __gl;
  const gx::GXState savedGx = gx::State();
  gx::SetWarming(true);
  StreamMgr::ForEachEntry(STREAM_TYPE_MESH, WarmMesh, &result);
  gx::SetWarming(false);
  gx::State() = savedGx;
  __gl = savedGl;
  OSReportDetail("ShaderWarm: %d meshes set up for their programs (%d lighting and fog passes)\n", result.meshes,
                 result.passes);
  return result;
}
