#include "render/extlightmgr.h"

namespace {
bool sCreated = false;
int sNumMeshes = 0;
}  // namespace

void ExtLightMgr::Create() { sCreated = true; }
void ExtLightMgr::Destroy() {
  sCreated = false;
  sNumMeshes = 0;
}
bool ExtLightMgr::IsCreated() { return sCreated; }

void ExtLightMgr::AddMesh(Mesh3d*) { ++sNumMeshes; }
void ExtLightMgr::RemoveMesh(Mesh3d*) {
  if (sNumMeshes > 0) --sNumMeshes;
}
int ExtLightMgr::GetNumMeshes() { return sNumMeshes; }
