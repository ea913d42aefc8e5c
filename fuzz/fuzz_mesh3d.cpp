// A mesh and its mesh data as a dataset or a stream entry would hand them
// over: checked, resolved when they pass, and drawn through every path of the
// drawing layer (over a back end that draws nothing: the vertex assembly
// still reads every array entry and index the draws name), with every
// external light switched on and off between draws.
//
// Input: a big-endian u32 with the mesh data's length, the mesh data, then
// the mesh. Each record lies in the arena with poisoned bytes after it, so a
// read past either is reported.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstring>

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/bigendian.h"
#include "render/core/mesh3d.h"
#include "tests/render/quietlayer.h"

namespace {

constexpr u32 kGuard = 64;

u32 Padded(u32 n) { return (n + 31) & ~31u; }

// A handful of texture names, so that the layer's texture table does not grow
// with every input.
void FoldTextureNames(Mesh3dData* data) {
  Mesh3dGrp* groups = data->groups.get();
  for (u32 g = 0; g < data->numGroups; ++g)
    if (groups[g].texture != 0) groups[g].texture = 0x100 + (groups[g].texture & 3);
}

void DrawEveryPath(Mesh3d* mesh) {
  Mesh3d_Render(mesh);
  Mesh3d_RenderAlpha_v(mesh, nullptr, 0.5f, 0);
  Mesh3d_RenderAlpha_v(mesh, nullptr, 1.0f, 0);
  Mtx_t m;
  Mtx_EulerY(&m, 0.25f);
  Mesh3d_RenderProjectiveTexture(mesh, &m, &m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  Mem_InitCoreHeaps();
  StartQuietDrawingLayer();
  if (size < 4 || size > 0x100000) return 0;
  const u32 dataBytes = host::ReadBig<u32>(input);
  if (dataBytes > size - 4) return 0;
  const u32 meshBytes = static_cast<u32>(size - 4 - dataBytes);
  const u32 meshAt = Padded(dataBytes) + kGuard;
  const u32 total = meshAt + Padded(meshBytes) + kGuard;
  auto* block = static_cast<u8*>(_Mem_AllocAlign(total, ALIGN_32));
  if (block == nullptr) return 0;
  std::memcpy(block, input + 4, dataBytes);
  std::memcpy(block + meshAt, input + 4 + dataBytes, meshBytes);
  ASAN_POISON_MEMORY_REGION(block + dataBytes, meshAt - dataBytes);
  ASAN_POISON_MEMORY_REGION(block + meshAt + meshBytes, total - meshAt - meshBytes);

  auto* data = reinterpret_cast<Mesh3dData*>(block);
  auto* mesh = reinterpret_cast<Mesh3d*>(block + meshAt);
  Mesh3dData* resolved = nullptr;
  if (dataBytes >= sizeof(Mesh3dData) && Mesh3dData_Check(data, dataBytes) == nullptr) {
    Mesh3dData_Resolve(data);
    FoldTextureNames(data);
    resolved = data;
  }
  if (meshBytes >= sizeof(Mesh3d) && Mesh3d_Check(mesh, meshBytes, resolved) == nullptr) {
    Mesh3d_SetPtrs(mesh);
    mesh->meshData.set(resolved);
    DrawEveryPath(mesh);
    for (u8 light = 0; light < 10; ++light) {
      Mesh3d_SetExtLightState(mesh, light, 1);
      DrawEveryPath(mesh);
    }
    for (u8 light = 0; light < 10; light += 2) Mesh3d_SetExtLightState(mesh, light, 0);
    DrawEveryPath(mesh);
  }

  ASAN_UNPOISON_MEMORY_REGION(block, total);
  Mem_Free(block);
  return 0;
}
