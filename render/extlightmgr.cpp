#include "render/extlightmgr.h"

#include "host/os.h"

namespace {
bool sCreated = false;
int sNumMeshes = 0;
ExtLightContoller saLights[ExtLightMgr::kMaxLights];
}  // namespace

void ExtLightContoller::SetState(int on) const { mbOn = on != 0; }

void ExtLightMgr::Create() { sCreated = true; }
void ExtLightMgr::Destroy() {
  sCreated = false;
  sNumMeshes = 0;
  for (ExtLightContoller& light : saLights) light = ExtLightContoller{};
}
bool ExtLightMgr::IsCreated() { return sCreated; }

void ExtLightMgr::AddMesh(Mesh3d*) { ++sNumMeshes; }
void ExtLightMgr::RemoveMesh(Mesh3d*) {
  if (sNumMeshes > 0) --sNumMeshes;
}
int ExtLightMgr::GetNumMeshes() { return sNumMeshes; }

ExtLightContoller* ExtLightMgr::AddLight(u32 name) {
  if (!sCreated) return nullptr;
  ExtLightContoller* free = nullptr;
  for (ExtLightContoller& light : saLights) {
    if (light.mbRegistered && light.mnName == name) return &light;
    if (!light.mbRegistered && free == nullptr) free = &light;
  }
  if (free == nullptr) {
    OSReport("ExtLightMgr::AddLight: all %d external lights are known; %08X is ignored\n", kMaxLights, name);
    return nullptr;
  }
  *free = ExtLightContoller{};
  free->mnName = name;
  free->mbRegistered = true;
  return free;
}

void ExtLightMgr::RemoveLight(u32 name) {
  for (ExtLightContoller& light : saLights) {
    if (light.mbRegistered && light.mnName == name) light = ExtLightContoller{};
  }
}

const ExtLightContoller* ExtLightMgr::FindLight(u32 name) {
  for (const ExtLightContoller& light : saLights) {
    if (light.mbRegistered && light.mnName == name) return &light;
  }
  return nullptr;
}
