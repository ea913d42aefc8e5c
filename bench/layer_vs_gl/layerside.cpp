/*
 * Draws the benchmark scene through the engine's own path. Loading writes textures, sphere data
 * and meshes into a dataset image in memory, loads and fixes it up as a dataset, and keeps the
 * mesh pointers in scene order. A frame renders the scene's camera and then the meshes one by one
 * under their placements. Start comes first, then one load, and the scene must outlive the frames,
 * which read its placements.
 */
#include "bench/layer_vs_gl/layerside.h"

#include <cstring>
#include <string>
#include <vector>

#include "bench/layer_vs_gl/benchscene.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/snipheap.h"
#include "host/gx/video.h"
#include "host/os.h"
#include "render/core/mesh3d.h"
#include "render/core/scene.h"
#include "render/datasetfixups.h"
#include "render/gl/gl.h"
#include "render/wiigl.h"
#include "tools/discwriter/vararraywriter.h"

namespace {

const BenchScene* sScene = nullptr;
Scene* sRenderScene = nullptr;
std::vector<Mesh3d*> sMeshes;

// Entries refer to each other by the checksum of their names, so writing and looking up must spell
// a name alike.
u32 Id(const std::string& name) { return Halvoran::Crc32(name.c_str()).Value(); }

}  // namespace

bool LayerSide_Start() {
  Mem_InitCoreHeaps();
  host::SetHeadless(true);
  wiiglInit();
  return gx::Video_IsOpen();
}

void LayerSide_Load(const BenchScene& scene) {
  sScene = &scene;
  Render_InstallDatasetFixers();
  discwriter::DatasetWriter writer;
  discwriter::TexRomSpec spec;
  spec.repeatS = spec.repeatT = true;
  spec.linearMin = true;
  for (int t = 0; t < BenchScene::kTextures; ++t) {
    writer.Add(DATASET_TEXTURE, Id("bench_tex" + std::to_string(t)), discwriter::TexRomBytes(scene.textures[t], spec));
    // The texture belongs to the sphere data, so there is one copy of the sphere per picture. Mesh
    // 5 has picture 5 % 4 = 1 and therefore refers to sphere1.
    discwriter::MeshDescription sphere = scene.sphere;
    sphere.groups[0].texture = Id("bench_tex" + std::to_string(t));
    writer.Add(DATASET_MESH3DDATA, Id("sphere" + std::to_string(t)), discwriter::Mesh3dDataBytes(sphere));
  }
  for (int i = 0; i < BenchScene::kMeshes; ++i)
    writer.Add(DATASET_MESH3D, Id("mesh" + std::to_string(i)),
               discwriter::Mesh3dBytes(scene.sphere, Id("sphere" + std::to_string(scene.textureOf[i]))));
  const std::vector<u8> image = writer.Bytes();
  auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_128));
  std::memcpy(block, image.data(), image.size());
  Dataset* dataset = Dataset_New();
  if (!Dataset_NewROM(dataset, block, static_cast<u32>(image.size()), "bench.wii"))
    OSPanic(__FILE__, __LINE__, "the bench dataset does not load");
  Dataset_Fixup(dataset, nullptr);
  for (int i = 0; i < BenchScene::kMeshes; ++i)
    sMeshes.push_back(static_cast<Mesh3d*>(Dataset_GetMesh3d(dataset, Id("mesh" + std::to_string(i)))));

  sRenderScene = Scene_New(nullptr);
  Cam& cam = sRenderScene->ownCamera.cam;
  cam.type = CAM_EYE_TARGET;
  cam.eye = scene.eye;
  cam.look = scene.target;
  cam.fovY = scene.fovY;
  Scene_SetViewport(sRenderScene, 0, 0, 640, 480);
}

void LayerSide_DrawFrame() {
  glClear(0);
  Scene_Render(sRenderScene);
  const f32 colour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  // This is the direct side's light direction, kept equal so that both sides light the same scene;
  // the last component, 0, marks a direction instead of a point.
  const f32 direction[4] = {-0.4f, 0.6f, 0.7f, 0.0f};
  glLightfv(0, GL_DIFFUSE, colour);
  glLightfv(0, GL_POSITION, direction);
  glEnable(GL_LIGHT0);
  for (int i = 0; i < BenchScene::kMeshes; ++i) {
    glPushMultMatrixf(&sScene->places[i].m[0][0]);
    Mesh3d_Render(sMeshes[i]);
    glPopMatrix();
  }
}
